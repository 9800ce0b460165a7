/*
 * Builds the MPE panel's knobs and buttons. Each one writes straight into the processor's settings
 * when the user changes it. Every action message from the processor makes the panel re-read those
 * settings without notification. The ON button switches the processor between a zone and legacy
 * mode, and the close button removes the panel from its parent. The panel is laid out in a fixed
 * 590 x 400 space and drawn at 0.8 through a transform, so centring divides the parent's centre by
 * that scale.
 */
#include "ui/editor/KivMpeSettingsComponent.h"

#include "ui/editor/MpeColors.h"
#include "core/KivMpeProcessor.h"
#include "core/KivPropertiesBase.h"
#include "ui/kit/KivLookAndFeelBase.h"

namespace
{
    // Positions given to setTopLeftPosition are in untransformed units, and the transform
    // multiplies them by this. Centring therefore places the top-left at centre / 0.8 minus half
    // the panel.
    constexpr float panelScale = 0.8f;
    constexpr int panelWidth = 590, panelHeight = 400;
}

KivMpeSettingsComponent::KivMpeSettingsComponent (KivPropertiesBase& s, KivMpeProcessor& p, juce::Component& surface, int, int)
    : settings (s), processor (p), parent (surface)
{
    // Each knob gets its id and a callback that writes its value into the MpeSettings field named
    // by the member pointer. The callback holds the knob's raw pointer, which stays valid as long
    // as the knob that owns the callback.
    const auto addKnob = [this] (auto& knob, auto made, const char* id, float MpeSettings::*field)
    {
        knob = std::move (made);
        knob->setComponentID (id);
        auto* raw = knob.get();
        knob->onValueChange = [this, raw, field] { processor.settings.*field = (float) raw->getValue(); };
        addAndMakeVisible (*knob);
    };
    // Buttons are only made and named here. Each caller sets onClick and then adds the button.
    const auto addButton = [] (auto& button, const juce::String& text, bool momentary, const char* id)
    {
        button = std::make_unique<KivMpeButtonComponent> (text, momentary);
        button->setComponentID (id);
    };

    addKnob (mpe1Knob, std::make_unique<KivMpeSliderComponent> ("MPE 1\nPRESSURE\nTIMBRE MIX"), "mpe1", &MpeSettings::crossfade1);
    addKnob (mpe2Knob, std::make_unique<KivMpeSliderComponent> ("MPE 2\nPRESSURE\nTIMBRE MIX"), "mpe2", &MpeSettings::crossfade2);
    addKnob (riseKnob, std::make_unique<KivMpeSliderComponent> ("RISE\nSPEED"), "mpeRise", &MpeSettings::rise);
    addKnob (fallKnob, std::make_unique<KivMpeSliderComponent> ("FALL\nSPEED"), "mpeFall", &MpeSettings::fall);

    addButton (bipolarButton, "BIPOLAR\nTIMBRE", false, "mpeBipolar");
    bipolarButton->onClick = [this] { processor.settings.bipolarTimbre = bipolarButton->getToggleState(); };
    addAndMakeVisible (*bipolarButton);

    addKnob (skewKnob, std::make_unique<KivSkewKnobComponent> ("PRESSURE\nSKEW"), "mpeSkew", &MpeSettings::pressureScale);
    // A double-click returns the skew to 0.5.
    skewKnob->setDoubleClickReturnValue (true, 0.5);

    addButton (onButton, "ON", false, "mpeOn");
    onButton->onClick = [this] { switchMpe(); };
    addAndMakeVisible (*onButton);

    addButton (closeButton, "X", true, "mpeClose");
    closeButton->onClick = [this]
    {
        // The momentary close button is reset before the panel leaves its parent. The panel itself
        // lives on and can be added again.
        closeButton->setToggleState (false, juce::dontSendNotification);
        parent.removeChildComponent (this);
    };
    addAndMakeVisible (*closeButton);

    addButton (lockButton, "LOCK", false, "mpeLock");
    lockButton->onClick = [this] { processor.lockSettings = lockButton->getToggleState(); };
    addAndMakeVisible (*lockButton);

    setSize (panelWidth, panelHeight);
    // Clicks on the panel's own area fall through to what lies beneath, while its child widgets
    // still receive theirs.
    setInterceptsMouseClicks (false, true);
    // Any action message from the processor triggers updateSettings. The destructor removes the
    // listener.
    processor.addActionListener (this);
    setTransform (juce::AffineTransform::scale (panelScale));

    // Until the surface's first layout: centred on the window's default size.
    const float defaultScale = settings.defaultScale;
    // For example, with defaultScale 1.0, cx is 805 and cy is 534. That gives a top-left of (711,
    // 467) in untransformed units, which the 0.8 transform centres on the default window.
    const int cx = (int) (1610.0f * defaultScale) / 2, cy = (int) (1068.0f * defaultScale) / 2;
    setTopLeftPosition ((int) ((float) cx / panelScale) - panelWidth / 2, (int) ((float) cy / panelScale) - panelHeight / 2);
    layOut();
}

KivMpeSettingsComponent::~KivMpeSettingsComponent()
{
    processor.removeActionListener (this);
}

void KivMpeSettingsComponent::updateSettings()
{
    const auto& mpe = processor.settings;
    // With dontSendNotification, neither the knobs' onValueChange nor the buttons' onClick run, so
    // no callback fires while the widgets are refreshed.
    onButton->setToggleState (processor.isMpeOn(), juce::dontSendNotification);
    mpe1Knob->setValue (mpe.crossfade1, juce::dontSendNotification);
    mpe2Knob->setValue (mpe.crossfade2, juce::dontSendNotification);
    riseKnob->setValue (mpe.rise, juce::dontSendNotification);
    fallKnob->setValue (mpe.fall, juce::dontSendNotification);
    bipolarButton->setToggleState (mpe.bipolarTimbre, juce::dontSendNotification);
    skewKnob->setValue (mpe.pressureScale, juce::dontSendNotification);
}

void KivMpeSettingsComponent::actionListenerCallback (const juce::String&)
{
    // The message text is ignored: any message refreshes every widget.
    updateSettings();
}

void KivMpeSettingsComponent::switchCloseButtonOff()
{
    closeButton->setToggleState (false, juce::dontSendNotification);
}

void KivMpeSettingsComponent::switchMpe()
{
    // The toggle has already flipped when onClick runs, so on is the new state.
    const bool on = onButton->getToggleState();

    // Turning on sets a zone with the stored bend range; turning off returns to legacy mode.
    if (on)
        processor.setZone (processor.settings.zoneBendRange);
    else
        processor.enterLegacyMode();

    // The switch callback is optional and is told the new state.
    if (processor.mpeSwitchCallback)
        processor.mpeSwitchCallback (on);

    // The engine's notes end on the audio thread, once, however many of the
    // steps above asked for it.
    if (processor.noteInterface != nullptr)
        processor.requestAllNotesOff();
}

void KivMpeSettingsComponent::resized()
{
    // Centres on the parent's current size, with the same division by the scale as in the
    // constructor.
    const int cx = parent.getWidth() / 2, cy = parent.getHeight() / 2;
    setTopLeftPosition ((int) ((float) cx / panelScale) - panelWidth / 2, (int) ((float) cy / panelScale) - panelHeight / 2);
    layOut();
}

void KivMpeSettingsComponent::layOut()
{
    // All bounds are fixed coordinates in the panel's 590 x 400 space, and the transform scales
    // them with the panel. Knobs are 120 x 160 in two rows: mpe1 and mpe2 sit above rise and fall,
    // and skew sits beside mpe2 on the first row.
    onButton->setBounds (50, 100, 100, 80);
    bipolarButton->setBounds (onButton->getX(), onButton->getY() + 160, 100, 80);
    mpe1Knob->setBounds (onButton->getRight() + 20, onButton->getY() - 30, 120, 160);
    mpe2Knob->setBounds (mpe1Knob->getRight() + 20, mpe1Knob->getY(), 120, 160);
    riseKnob->setBounds (mpe1Knob->getX(), mpe1Knob->getBottom(), 120, 160);
    fallKnob->setBounds (mpe2Knob->getX(), mpe2Knob->getBottom(), 120, 160);
    skewKnob->setBounds (mpe2Knob->getRight() + 20, mpe1Knob->getY(), 120, 160);
    // The close and lock buttons sit at the top right, measured from the panel's width.
    closeButton->setBounds (getWidth() - 90, 20, 50, 50);
    lockButton->setBounds (closeButton->getX() - 114, 20, 110, 50);
}

void KivMpeSettingsComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colour (0xff232323));
    // Draws the fill, then a one-pixel outline inset by one pixel, both with 10-pixel corners.
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 10.0f);
    g.setColour (juce::Colour (0xff666666));
    g.drawRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 10.0f, 1.0f);

    g.setColour (MpeColors::Text);
    g.setFont (KivLookAndFeelBase::getFont (40.0f, juce::Font::plain, "default"));
    g.drawFittedText ("MPE SETTINGS", 50, 20, getWidth(), 60, juce::Justification::topLeft, 2);
}
