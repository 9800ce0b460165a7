/*
 * Paints only the boxes, with a symbol for each position: 0 random steps, 1 square, 2 triangle.
 * Any other position gets no symbol.
 */
#include "ui/kit/LfoWaveChooserSlider.h"

LfoWaveChooserSlider::LfoWaveChooserSlider (int positions) : WaveformSlider (positions) {}

LfoWaveChooserSlider::~LfoWaveChooserSlider() = default;

void LfoWaveChooserSlider::paint (juce::Graphics& g)
{
    paintBoxes (g);
}

void LfoWaveChooserSlider::drawSymbol (juce::Graphics& g, int position, juce::Rectangle<float> area)
{
    switch (position)
    {
        case 0: drawRandomSteps (g, area); break;
        case 1: drawSquare (g, area); break;
        case 2: drawTriangle (g, area); break;
        default: break;
    }
}
