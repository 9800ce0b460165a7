/*
 * Declares an EnvChooserSlider subclass that replaces only paint and drawSymbol, keeping the
 * base's construction and layout.
 */
#pragma once

#include "ui/kit/EnvChooserSlider.h"

/** VCA envelope mode: gate or ENV 2. */
class VcaEnvChooserSlider : public EnvChooserSlider
{
public:
    explicit VcaEnvChooserSlider (int numberOfPositions);
    ~VcaEnvChooserSlider() override;

    void paint (juce::Graphics& g) override;

protected:
    void drawSymbol (juce::Graphics& g, int position, juce::Rectangle<float> area) override;
};
