/*
 * Draws the MPE panel's toggle as a filled box with centred text. When on, the fill leans toward
 * the text colour and the text takes the background colour, which inverts the off look.
 */
#include "ui/editor/KivMpeButtonComponent.h"

#include "ui/editor/MpeColors.h"
#include "ui/kit/KivLookAndFeelBase.h"

KivMpeButtonComponent::KivMpeButtonComponent (const juce::String& buttonText, bool isMomentary)
    : KivMomentaryButton (buttonText, isMomentary)
{
    setButtonText (buttonText);
    // Clicking flips the toggle state, and paintButton reads that state for its colours.
    setClickingTogglesState (true);
}

KivMpeButtonComponent::~KivMpeButtonComponent() = default;

void KivMpeButtonComponent::paintButton (juce::Graphics& g, bool, bool)
{
    const bool on = getToggleState();
    // When on, the fill lies 30% of the way from the text colour toward the background; when off,
    // 80% of the way.
    g.setColour (MpeColors::Text.interpolatedWith (MpeColors::ButtonBackground, on ? 0.3f : 0.8f));
    g.fillRect (getLocalBounds());
    g.setColour (on ? MpeColors::ButtonBackground : MpeColors::Text);
    g.setFont (KivLookAndFeelBase::getFont (18.0f, juce::Font::plain, KivLookAndFeelBase::KivDefaultFontName));
    // Allows two lines, which captions such as "BIPOLAR\nTIMBRE" need.
    g.drawFittedText (getButtonText(), getLocalBounds(), juce::Justification::centred, 2);
}
