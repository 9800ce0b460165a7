#pragma once

#include "engine/EqSetting.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One filter type as an icon item of the type box's popup; also the
    drawing of the type icons that the type box and the type strip share. */
class FilterTypeComboBoxItem : public juce::PopupMenu::CustomComponent
{
public:
    FilterTypeComboBoxItem (EqSetting::Type typeToShow, int width, int height);

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void getIdealSize (int& width, int& height) override;

    /** The icon of a type (0 to 7) stretched over r and stroked; other types draw nothing. */
    static void paintType (juce::Graphics& g, EqSetting::Type type, juce::Rectangle<float> r, juce::Colour colour);

    EqSetting::Type type;
    bool hovered = false;
    int idealWidth, idealHeight;
};
