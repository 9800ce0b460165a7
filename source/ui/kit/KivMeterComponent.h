#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Two horizontal level bars (left above right); the editor writes the levels
    on its own timer and repaints. Message thread only. */
class KivMeterComponent : public juce::Component
{
public:
    KivMeterComponent();

    void paint (juce::Graphics& g) override;
    void mouseExit (const juce::MouseEvent&) override;

    int margin = 0;
    float leftLevel = 0.0f;
    float rightLevel = 0.0f;
    bool stereo = true;
};
