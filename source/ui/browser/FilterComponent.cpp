/*
 * A clickable chip that draws its shortened name in a font sized by the scale, fills itself with
 * the label colour while selected, and at each mouse-up flips its selection, repaints and
 * broadcasts a change.
 */
#include "ui/browser/FilterComponent.h"
#include "ui/kit/KivLookAndFeelBase.h"

FilterComponent::FilterComponent (const juce::String& filter, const juce::String& name, float scale)
    : filterString (filter),
      displayName (shortenName (name)),
      font (14.0f, juce::Font::plain)
{
    setScale (scale);
}

juce::String FilterComponent::shortenName (const juce::String& name)
{
    // For example, a 40-character name becomes "..." and its last 28 characters, trimmed; names of
    // 28 characters or fewer are shown whole.
    if (name.length() >= 29)
        return "..." + name.getLastCharacters (28).trim();
    return name;
}

void FilterComponent::setScale (float scale)
{
    font = KivLookAndFeelBase::withPointHeight (font, 19.0f * scale);
    setSize ((int) ((float) font.getStringWidthFloat (displayName) + 40.0f * scale), (int) (32.0f * scale));
}

void FilterComponent::paint (juce::Graphics& g)
{
    const auto labelColour = findColour (juce::Label::textColourId);
    g.fillAll (selected ? labelColour : juce::Colour (0x33aaaaaa));

    g.setColour (selected ? juce::Colour (0xff121212) : labelColour);
    g.setFont (font);
    g.drawText (displayName, getLocalBounds(), juce::Justification::centred, true);
}

void FilterComponent::mouseUp (const juce::MouseEvent&)
{
    selected = ! selected;
    repaint();
    sendChangeMessage();
}
