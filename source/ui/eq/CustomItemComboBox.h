#pragma once

#include "ui/eq/FilterTypeComboBoxItem.h"
#include "ui/eq/FilterTypeSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The band editor's type box: shows the band's type as an icon; a click
    opens or closes the type strip instead of the popup, the wheel and the
    arrow keys step through the types, Return opens the popup of icons. */
class CustomItemComboBox : public juce::ComboBox
{
public:
    CustomItemComboBox (const juce::String& name, FilterTypeSlider* strip);

    /** Adds one icon item per type 0 to 7, ids type + 1. */
    void addTypeItems (int itemSize);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void valueChanged (juce::Value&) override { repaint(); }

    juce::ReferenceCountedArray<FilterTypeComboBoxItem> items; // shared with the popup's entries
    float wheelAccumulator = 0.0f;
    FilterTypeSlider* typeStrip;
};
