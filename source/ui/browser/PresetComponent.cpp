/*
 * Shows the current program name between two arrow buttons and opens the options menu when the bar
 * is pressed elsewhere. The constructor creates the arrows. attachArrows binds them to the
 * preset-down and preset-up parameters once the owner has a tree to give. The timer keeps
 * shownName in step with the processor's program name and repaints only when it changes. The
 * menu's result comes back through optionsMenuStaticCallback, which hands it to the same options
 * menu.
 */
#include "ui/browser/PresetComponent.h"

#include "ui/browser/IKivPresetPopupMenu.h"
#include "ui/browser/KivArrowButtonComponent.h"
#include "core/IKivProcessorInterface.h"
#include "engine/shared/ParamIds.h"
#include "ui/kit/IKivLookAndFeel.h"
#include "ui/kit/KivLookAndFeelBase.h"

PresetComponent::PresetComponent (IKivPresetPopupMenu* menu, IKivLookAndFeel& theme, IKivProcessorInterface& processorToUse)
    : optionsMenu (menu), lookAndFeel (theme), processor (processorToUse)
{
    leftArrow = std::make_unique<KivArrowButtonComponent> (true, true, lookAndFeel);
    rightArrow = std::make_unique<KivArrowButtonComponent> (true, false, lookAndFeel);
    leftArrow->setComponentID ("presetDownArrow");
    rightArrow->setComponentID ("presetUpArrow");
    for (auto* arrow : { leftArrow.get(), rightArrow.get() })
    {
        arrow->setToggleState (false, juce::dontSendNotification);
        addAndMakeVisible (*arrow);
    }

}

PresetComponent::~PresetComponent()
{
    stopTimer();
    // The attachments were built on the arrow buttons, so they are released before the arrows they
    // refer to. The timer is stopped first so that no poll runs during teardown.
    leftAttachment.reset();
    rightAttachment.reset();
    leftArrow.reset();
    rightArrow.reset();
}

void PresetComponent::attachArrows (juce::AudioProcessorValueTreeState& internalTree)
{
    leftAttachment = std::make_unique<ButtonAttachment> (internalTree, paramPresetDown, *leftArrow);
    rightAttachment = std::make_unique<ButtonAttachment> (internalTree, paramPresetUp, *rightArrow);
}

void PresetComponent::resized()
{
    // Each arrow is a square as tall as the bar, one at each end: a 272 x 26 bar puts them at x 0
    // and x 246.
    const int h = getHeight();
    leftArrow->setBounds (0, 0, h, h);
    rightArrow->setBounds (getWidth() - h, 0, h, h);
}

void PresetComponent::paint (juce::Graphics& g)
{
    const auto background = lookAndFeel.getActualBackgroundColour (*this);
    g.setColour (background);
    g.fillRect (getLocalBounds());

    g.setColour (lookAndFeel.getActualTextColour (*this));
    g.setFont (KivLookAndFeelBase::getFont ((float) getHeight() * 0.7f, juce::Font::plain, KivLookAndFeelBase::KivDefaultFontName));
    const int a = leftArrow->getWidth();
    // The name fills the space between the arrows. With 26-wide arrows on a 272-wide bar it gets x
    // 26 to 246, centred and clipped without an ellipsis.
    g.drawText (shownName, a, 0, getWidth() - 2 * a, getHeight(), juce::Justification::centred, false);

    // Rounded ends behind the arrows.
    g.setColour (background);
    // These are painted after the text but before the child arrows, so the arrows draw over them.
    g.fillRoundedRectangle (2.0f, 0.0f, (float) a, (float) getHeight(), 5.0f);
    g.fillRoundedRectangle ((float) (rightArrow->getX() - 2), 0.0f, (float) a, (float) getHeight(), 5.0f);
}

void PresetComponent::timerCallback()
{
    const auto name = processor.getProgramNameInternal();
    // Each poll compares the strings and repaints only when the name differs, so an unchanged name
    // costs no redraw.
    if (name != shownName)
    {
        shownName = name;
        repaint();
    }
}

void PresetComponent::mouseDown (const juce::MouseEvent&)
{
    // With no menu given, a press does nothing.
    if (optionsMenu == nullptr)
        return;

    // The menu is anchored to this bar and is at least as wide as it.
    const auto options = juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (getWidth());
    optionsMenu->getPopupMenu().showMenuAsync (options, juce::ModalCallbackFunction::forComponent (optionsMenuStaticCallback, this));
}

void PresetComponent::optionsMenuStaticCallback (int result, PresetComponent* bar)
{
    // forComponent passes a null bar if this component was deleted while the menu was open, so a
    // late result never reaches a destroyed bar.
    if (bar != nullptr && bar->optionsMenu != nullptr)
        bar->optionsMenu->optionsMenuCallback (result);
}
