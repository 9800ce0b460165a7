/*
 * Runs the plugin editor window. A process-wide look and feel is shared through a weak slot: each
 * editor holds it, it serves as the desktop default while any editor is open, and it is deleted
 * with the last one. Each editor also draws with a theme of its own. The surface is always laid
 * out at its logical size and shown through one scale transform. That scale is read from the user
 * settings, fitted to the constrainer's limits and saved back a moment after each resize. The
 * keyboard button switches between the two logical heights and stores the choice.
 */
#include "ui/editor/KivComponent.h"

#include "ui/editor/KivKeyboardComponent.h"
#include "ui/editor/KivScalableComponent.h"
#include "ui/editor/IKivEditorProcessor.h"
#include "core/Params.h"
#include "engine/shared/KivNumberText.h"
#include "core/KivPresetNames.h"
#include "core/KivProperties.h"
#include "platform/focus/KivHostKeyboardFocus.h"
#include "platform/screen/KivShownByHost.h"
#include "ui/kit/KivButton.h"
#include "ui/kit/KivLookAndFeel.h"

#include <cmath>

namespace
{
    // Message thread only. Weak, so the look and feel lives exactly as long as
    // some editor holds it.
    std::weak_ptr<KivLookAndFeel>& sharedLookAndFeelSlot()
    {
        // A function-local static, so the slot exists before its first use and holds no editor
        // alive by itself.
        static std::weak_ptr<KivLookAndFeel> slot;
        return slot;
    }

    void applyEditorColours (KivLookAndFeel& laf)
    {
        const std::pair<int, juce::uint32> colours[] = {
            { juce::PopupMenu::highlightedBackgroundColourId, 0x80000000 },
            { juce::Label::textColourId, 0x99a0a0a0 },
            { juce::TableHeaderComponent::highlightColourId, 0xff262323 },
            { juce::TableHeaderComponent::textColourId, 0xffaaaaaa },
            { juce::PopupMenu::backgroundColourId, 0xff262626 },
            { juce::PopupMenu::textColourId, 0xffaaaaaa },
            { juce::ResizableWindow::backgroundColourId, 0xff1c1c1e },
            { juce::ComboBox::backgroundColourId, 0xff121212 },
            { juce::ComboBox::textColourId, 0xffaaaaaa },
            { juce::ListBox::backgroundColourId, 0xff121212 },
            { juce::ListBox::textColourId, 0xffaaaaaa },
            { juce::ToggleButton::tickColourId, 0xff77ff77 },
            { juce::ToggleButton::textColourId, 0xffaaaaaa },
            { juce::TextButton::textColourOnId, 0xffaaffaa },
            { juce::TextButton::textColourOffId, 0xffaaaaaa },
            { juce::TextButton::buttonColourId, 0xff888888 },
            { juce::TextButton::buttonOnColourId, 0xff888888 },
            { juce::TextEditor::backgroundColourId, 0x00000000 },
            { juce::TextEditor::textColourId, 0xffaaaaaa },
            { juce::TextEditor::highlightColourId, 0x00262323 },
            { juce::TextEditor::highlightedTextColourId, 0xffaaaaaa },
            { juce::TextEditor::focusedOutlineColourId, 0x22aaaaaa },
        };

        for (const auto& [id, argb] : colours)
            laf.setColour (id, juce::Colour (argb));
    }

    std::shared_ptr<KivLookAndFeel> acquireLookAndFeel()
    {
        auto& slot = sharedLookAndFeelSlot();
        // While any editor still holds the look and feel, lock hands out that same object, so
        // every open editor shares one default.
        if (auto existing = slot.lock())
            return existing;

        // The last editor to let go takes it off the desktop before deleting it,
        // so nothing is left pointing at a deleted theme.
        std::shared_ptr<KivLookAndFeel> created (new KivLookAndFeel(), [] (KivLookAndFeel* laf)
        {
            // The default is cleared only if it is still this object, so a default set elsewhere
            // is left alone.
            if (&juce::LookAndFeel::getDefaultLookAndFeel() == laf)
                KivLookAndFeelBase::makeDefault (nullptr);
            delete laf;
        });

        // Colours are applied once, when the shared object is created, and not again for later
        // editors that share it.
        applyEditorColours (*created);
        slot = created;
        return created;
    }
}

KivLookAndFeel* KivComponent::getSharedLookAndFeel()
{
    return sharedLookAndFeelSlot().lock().get();
}

KivComponent::KivComponent (IKivEditorProcessor& core)
    : juce::AudioProcessorEditor (core.getAudioProcessor()),
      lookAndFeel (acquireLookAndFeel()),
      settings (&core.getProperties())
{
    // Another instance may have saved a colour scheme or size since this one read the file.
    settings->refreshFromFile();
    // Skipped when this object is already the default, which is the case for every editor after
    // the first one still open.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() != lookAndFeel.get())
        KivLookAndFeelBase::makeDefault (lookAndFeel.get());
    // The theme gets the same base colours as the shared default but is a separate object. It is
    // set as this editor's look and feel, so children inherit it.
    themeLookAndFeel = std::make_unique<KivLookAndFeel>();
    applyEditorColours (*themeLookAndFeel);
    setLookAndFeel (themeLookAndFeel.get());
    hostKeyboardFocus = std::make_unique<KivHostKeyboardFocus> (*this);

    surface = std::make_unique<KivScalableComponent> (core, *themeLookAndFeel);
    // The surface starts at the full logical size with the keyboard. setPluginSize below then
    // settles the real height.
    surface->setSize (logicalWidth, heightWithKeyboard);

    setResizable (true, true);
    addAndMakeVisible (*surface);

    const bool keyboardVisible = settings->getUserSettings()->getBoolValue (keyboardVisibleProperty, false);
    auto& keyboardButton = surface->getKeyboardButton();
    // The toggle state means "keyboard hidden", the inverse of the stored visibility.
    // dontSendNotification keeps buttonClicked from running during construction.
    keyboardButton.setToggleState (! keyboardVisible, juce::dontSendNotification);
    keyboardButton.addListener (this);

    // Must come before setPluginSize, which reads these limits from the constrainer to fit the
    // stored scale.
    setResizeLimits (402, 267, 2000, 2000);
    setPluginSize (keyboardVisible ? heightWithKeyboard : heightWithoutKeyboard);

    shownByHost = std::make_unique<KivShownByHost> (*this, [this] (bool shown)
    {
        // Sets both the surface and the keyboard-focus helper, so both must exist before this
        // helper is created.
        surface->setVisible (shown);
        hostKeyboardFocus->setWindowShown (shown);
    });
}

KivComponent::~KivComponent()
{
    // The timer goes first, so timerCallback cannot reach a surface that is being torn down.
    stopTimer();
    // Reset before the surface and the focus helper, since its callback uses both.
    shownByHost.reset();
    hostKeyboardFocus.reset();
    surface->getKeyboardButton().removeListener (this);
    surface.reset();
    // The component lets go of its theme before the theme is deleted. The shared look and feel
    // goes last, and if this was the final holder its deleter also clears the desktop default.
    setLookAndFeel (nullptr);
    themeLookAndFeel.reset();
    lookAndFeel.reset();
}

float KivComponent::readStoredScale() const
{
    auto& user = *settings->getUserSettings();
    // A missing key reads as the default scale. A stored value is parsed and then checked below.
    const auto stored = user.containsKey (KivPropertiesBase::scaleKey)
                          ? (float) KivNumberText::toDouble (user.getValue (KivPropertiesBase::scaleKey))
                          : KivPropertiesBase::defaultScale;
    // A damaged value (NaN) reads as the default rather than poisoning the size.
    if (! std::isfinite (stored))
        return KivPropertiesBase::defaultScale;
    // Clamped to 0.1 ... 6.0.
    return juce::jlimit (minimumScale, maximumScale, stored);
}

void KivComponent::setPluginSize (int height)
{
    auto& keyboardButton = surface->getKeyboardButton();
    // The toggle state means "hidden", so a hidden keyboard offers SHOW KEYB.
    keyboardButton.setCaption (keyboardButton.getToggleState() ? "SHOW KEYB" : "HIDE KEYB");

    float scale = readStoredScale();

    // Visibility comes from the stored setting, so buttonClicked must save before calling this.
    surface->getKeyboardStrip().setVisible (settings->getUserSettings()->getBoolValue (keyboardVisibleProperty, false));

    if (auto* bounds = getConstrainer())
    {
        // Width over logical height: 1610 / 1068 is about 1.51 with the keyboard, and 1610 / 898
        // is about 1.79 without it.
        bounds->setFixedAspectRatio (juce::jmax (0.0, (double) logicalWidth / (double) height));

        // Fitted within the window's limits before the first size is set: a
        // large stored scale would otherwise make a window (and its backing
        // image) of hundreds of MB until the host or the constrainer shrinks it.
        const auto fit = [&] (int limit, int logical) { return (float) limit / (float) logical; };
        // Worked through with the limits 402 ... 2000 by 267 ... 2000 at height 1068: largest =
        // min(2000/1610, 2000/1068) ≈ 1.242 and smallest = max(402/1610, 267/1068) = 0.25. A
        // stored scale of 3 therefore becomes 1.242.
        const float largest = juce::jmin (fit (bounds->getMaximumWidth(), logicalWidth), fit (bounds->getMaximumHeight(), height));
        const float smallest = juce::jmax (fit (bounds->getMinimumWidth(), logicalWidth), fit (bounds->getMinimumHeight(), height));
        // If the limits contradict each other, the stored scale is kept as read.
        if (smallest <= largest)
            scale = juce::jlimit (smallest, largest, scale);
    }

    // Only the window takes the scaled size, truncated to whole pixels. The surface keeps its
    // logical size and is scaled by the transform.
    setSize ((int) ((float) logicalWidth * scale), (int) ((float) height * scale));
    surface->setSize (logicalWidth, height);
    surface->setTransform (juce::AffineTransform::scale (scale));
}

void KivComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff121212));
}

void KivComponent::resized()
{
    // Each resize restarts the 100 ms timer, so during a drag the scale is saved once, after the
    // size stops changing.
    startTimer (100);
}

void KivComponent::timerCallback()
{
    stopTimer();
    // Taken from the width alone, since the fixed aspect ratio ties the height to it. For example,
    // a width of 805 gives a scale of 0.5.
    const float scale = (float) getWidth() * (1.0f / (float) logicalWidth);
    settings->setScale (scale);
    surface->setTransform (juce::AffineTransform::scale (scale));
}

void KivComponent::buttonClicked (juce::Button*)
{
    // By now the click has flipped the toggle, so true means the user has just hidden the
    // keyboard.
    const bool hidden = surface->getKeyboardButton().getToggleState();

    auto* userSettings = settings->getUserSettings();
    userSettings->setValue (keyboardVisibleProperty, ! hidden);
    // Saved before setPluginSize, which reads the visibility back from the settings.
    settings->saveSettings();

    setPluginSize (hidden ? heightWithoutKeyboard : heightWithKeyboard);
    // A 1 ms timer runs timerCallback almost at once, which stores the scale and re-applies the
    // transform for the new size.
    startTimer (1);
}
