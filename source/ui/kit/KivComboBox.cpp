/*
 * A non-editable combo box that paints its own face, text and arrow. The constructor makes JUCE's
 * own label and outline transparent so only paint shows. It takes no keyboard focus.
 */
#include "ui/kit/KivComboBox.h"

#include "ui/kit/KivLookAndFeelBase.h"

KivComboBox::KivComboBox()
    : juce::ComboBox (juce::String())
{
    setEditableText (false);
    // The label JUCE keeps inside stays invisible; only our drawing shows.
    setColour (juce::ComboBox::textColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    setWantsKeyboardFocus (false);
}

KivComboBox::~KivComboBox() = default;

bool KivComboBox::keyPressed (const juce::KeyPress&)
{
    // Returning false leaves every key press to the parent components.
    return false;
}

void KivComboBox::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto text = findColour (KivLookAndFeelBase::textColourId);

    g.setColour (text.withAlpha ((juce::uint8) 0x1a));
    g.fillRect (getLocalBounds());
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.5f);

    g.setColour (text);
    g.setFont (KivLookAndFeelBase::getFont (16.0f, juce::Font::plain, "OxaniumBold"));
    // The text shows only while an item is selected; its box starts 4 pixels in and stops short of
    // the arrow by two thirds of the height.
    g.drawText (getSelectedId() != 0 ? getText() : juce::String(),
                juce::Rectangle<int> (4, 0, (int) (w - 2.0f * h / 3.0f), (int) h), juce::Justification::centred, false);

    juce::Path arrow;
    // A downward triangle in the right end: with h 24 and w 100 its top edge runs from 88 to 96 at
    // y 8 and its tip is at (92, 16).
    arrow.addTriangle (w - h / 2.0f, h / 3.0f, w - h / 6.0f, h / 3.0f, w - h / 3.0f, 2.0f * h / 3.0f);
    g.fillPath (arrow);
}
