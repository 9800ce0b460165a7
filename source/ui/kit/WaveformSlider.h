#pragma once

#include "ui/kit/ImageSlider.h"

#include <array>

/** A column of boxes, one per position (position 0 at the bottom), each with
    a symbol; a click on a box selects its position. The oscillator waveform
    selector (noise, square, pulse, sawtooth); subclasses draw other symbols. */
class WaveformSlider : public ImageSlider
{
public:
    static constexpr int maxPositions = 5;

    explicit WaveformSlider (int numberOfPositions);
    ~WaveformSlider() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    virtual juce::Colour setColourForRectangle (juce::Graphics& g, int index);

    int getNumberOfPositions() const noexcept { return numberOfPositions; }
    juce::Rectangle<int> getPositionBox (int index) const;

protected:
    /** Fills the boxes and calls drawSymbol for each position's inner area. */
    void paintBoxes (juce::Graphics& g);
    virtual void drawSymbol (juce::Graphics& g, int position, juce::Rectangle<float> area);

    void strokePath (juce::Graphics& g, const juce::Path& path) const;
    void drawPulse1 (juce::Graphics& g, juce::Rectangle<float> area, bool narrow);
    void drawSquare (juce::Graphics& g, juce::Rectangle<float> area) { drawPulse1 (g, area, false); }
    void drawNoise (juce::Graphics& g, juce::Rectangle<float> area);
    void drawRandomSteps (juce::Graphics& g, juce::Rectangle<float> area);
    void drawSaw (juce::Graphics& g, juce::Rectangle<float> area);
    void drawTriangle (juce::Graphics& g, juce::Rectangle<float> area);
    void drawGate (juce::Graphics& g, juce::Rectangle<float> area);

    /** The selected position, or -1 when the value names none. */
    int getSelectedPosition() const;

    int numberOfPositions;
    std::array<juce::Rectangle<int>, maxPositions> positionBoxes {};
    juce::Colour symbolColour;
};
