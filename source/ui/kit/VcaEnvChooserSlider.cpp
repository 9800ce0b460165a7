/*
 * Draws the VCA envelope selector through the inherited paintBoxes, with a gate symbol at position
 * 0 and drawEnv's symbol labelled "2" at position 1.
 */
#include "ui/kit/VcaEnvChooserSlider.h"

VcaEnvChooserSlider::VcaEnvChooserSlider (int positions) : EnvChooserSlider (positions) {}

VcaEnvChooserSlider::~VcaEnvChooserSlider() = default;

void VcaEnvChooserSlider::paint (juce::Graphics& g)
{
    paintBoxes (g);
}

void VcaEnvChooserSlider::drawSymbol (juce::Graphics& g, int position, juce::Rectangle<float> area)
{
    // Any other position is left without a symbol.
    if (position == 0)
        drawGate (g, area);
    else if (position == 1)
        drawEnv (g, area, false, "2");
}
