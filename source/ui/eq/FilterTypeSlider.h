#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The type strip: a row of type icons under or over the band editor; a
    click on an offered slot picks that type and closes the strip. The slot
    is the one under the last pointer move. */
class FilterTypeSlider : public juce::Slider
{
public:
    explicit FilterTypeSlider (int slots = 8);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    int numSlots;
    int hoverX = -1;
    int numOfferedTypes;
    std::function<void()> onTypeChosen;
};
