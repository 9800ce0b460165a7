/*
 * Paints the slope box itself: its selected text centred over the whole box in the component's
 * font, then a small filled down-pointing triangle near the right edge.
 */
#include "ui/eq/KivEqComboBoxComponent.h"

KivEqComboBoxComponent::KivEqComboBoxComponent()
{
    setEditableText (false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

void KivEqComboBoxComponent::paint (juce::Graphics& g)
{
    const auto colour = findColour (juce::ComboBox::textColourId);
    g.setFont (font);
    g.setColour (colour);
    g.drawFittedText (getText(), 0, 0, getWidth(), getHeight(), juce::Justification::centred, 2);

    const float h = (float) getHeight();
    // The arrow sits h/2 + 16 px in from the right. For a height of 24 it spans x from w-25 to
    // w-19 and y from 9 to 15.
    const float x0 = (float) getWidth() - h / 2.0f - 16.0f;
    juce::Path arrow;
    arrow.addTriangle (x0 + h / 8.0f, 3.0f * h / 8.0f, x0 + 3.0f * h / 8.0f, 3.0f * h / 8.0f, x0 + h / 4.0f, 5.0f * h / 8.0f);
    g.fillPath (arrow);
}
