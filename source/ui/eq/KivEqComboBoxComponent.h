#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The band editor's slope box: its selected text and a small down arrow,
    no frame; ignores keys and never takes the keyboard focus. */
class KivEqComboBoxComponent : public juce::ComboBox
{
public:
    KivEqComboBoxComponent();

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress&) override { return false; }
    void resized() override {}

    juce::Font font { 14.0f };
};
