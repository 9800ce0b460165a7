#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Flat combo box that draws its own text and arrow in the theme text colour;
    it never consumes key presses. */
class KivComboBox : public juce::ComboBox
{
public:
    KivComboBox();
    ~KivComboBox() override;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
};
