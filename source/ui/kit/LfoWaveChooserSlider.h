/*
 * Declares the LFO wave chooser, a WaveformSlider that supplies its own paint and a symbol for
 * each position.
 */
#pragma once

#include "ui/kit/WaveformSlider.h"

/** LFO waveform: random steps, square, triangle. */
class LfoWaveChooserSlider : public WaveformSlider
{
public:
    explicit LfoWaveChooserSlider (int numberOfPositions);
    ~LfoWaveChooserSlider() override;

    void paint (juce::Graphics& g) override;

protected:
    void drawSymbol (juce::Graphics& g, int position, juce::Rectangle<float> area) override;
};
