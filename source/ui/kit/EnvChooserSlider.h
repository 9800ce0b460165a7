#pragma once

#include "ui/kit/WaveformSlider.h"

/** Envelope source and polarity selector: ENV 2 inverted, ENV 2, ENV 1
    inverted, ENV 1 (bottom to top). */
class EnvChooserSlider : public WaveformSlider
{
public:
    explicit EnvChooserSlider (int numberOfPositions);
    ~EnvChooserSlider() override;

    void paint (juce::Graphics& g) override;

protected:
    void drawSymbol (juce::Graphics& g, int position, juce::Rectangle<float> area) override;
    void drawEnv (juce::Graphics& g, juce::Rectangle<float> area, bool inverted, const juce::String& label);
};
