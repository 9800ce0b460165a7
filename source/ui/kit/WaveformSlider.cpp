/*
 * Draws and drives a vertical selector whose value is a position index. resized lays out one box
 * per position from the bottom up, mouseDown turns a click into the index of the box under it, and
 * paint fills the boxes before stroking each symbol. setColourForRectangle stores the colour that
 * strokePath reads back, so it must run before each symbol is drawn. Subclasses reuse the draw
 * helpers by overriding drawSymbol.
 */
#include "ui/kit/WaveformSlider.h"

#include "ui/kit/KivLookAndFeelBase.h"

#include <cmath>

// Clamped to 1 through maxPositions so positionBoxes is never indexed past its slots; 0 becomes 1
// and 7 becomes 5.
WaveformSlider::WaveformSlider (int positions)
    : numberOfPositions (juce::jlimit (1, maxPositions, positions))
{
}

WaveformSlider::~WaveformSlider() = default;

juce::Rectangle<int> WaveformSlider::getPositionBox (int index) const
{
    return juce::isPositiveAndBelow (index, numberOfPositions) ? positionBoxes[(size_t) index] : juce::Rectangle<int>();
}

void WaveformSlider::resized()
{
    // Always a fifth of the height, whatever the count: with height 100 and 4 positions, box 0
    // sits at y 60, box 3 at y 0, and rows 80 to 100 stay empty.
    const int stepH = getHeight() / 5;
    for (int j = 0; j < numberOfPositions; ++j)
        positionBoxes[(size_t) j] = { 0, stepH * (numberOfPositions - 1 - j), getWidth(), stepH };

    // Runs on every layout, so any double-click return value set before it is switched off again.
    setDoubleClickReturnValue (false, 0.0);
}

void WaveformSlider::mouseDown (const juce::MouseEvent& e)
{
    // Truncated to whole pixels; the first box holding the point wins, and a click outside every
    // box leaves the value unchanged.
    const juce::Point<int> at ((int) e.position.x, (int) e.position.y);
    for (int j = 0; j < numberOfPositions; ++j)
    {
        if (positionBoxes[(size_t) j].contains (at))
        {
            setValue ((double) j, juce::sendNotificationAsync);
            break;
        }
    }

    juce::Slider::mouseDown (e);
}

void WaveformSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    // Never reset a selector, whether or not an attachment set up a
    // double-click value after the last layout.
}

int WaveformSlider::getSelectedPosition() const
{
    const auto v = getValue();
    // NaN, infinities, negatives and values from numberOfPositions up name no position; the rest
    // truncate, so 2.7 gives 2.
    if (! std::isfinite (v) || v < 0.0 || v >= (double) numberOfPositions)
        return -1;
    return (int) v;
}

juce::Colour WaveformSlider::setColourForRectangle (juce::Graphics& g, int index)
{
    const auto v = getValue();
    // The magnitude check keeps the double-to-int cast in range before the value is compared with
    // the index.
    const bool selected = std::isfinite (v) && std::abs (v) < 1.0e9 && index == (int) v;
    symbolColour = selected ? findColour (KivLookAndFeelBase::backgroundColourId, false)
                            : findColour (KivLookAndFeelBase::textColourId, false).withAlpha ((juce::uint8) 0xb2);
    g.setColour (symbolColour);
    return symbolColour;
}

void WaveformSlider::strokePath (juce::Graphics& g, const juce::Path& path) const
{
    g.setColour (symbolColour);
    g.strokePath (path, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void WaveformSlider::paintBoxes (juce::Graphics& g)
{
    const auto text = findColour (KivLookAndFeelBase::textColourId, false);
    const int selected = getSelectedPosition();

    for (int j = 0; j < numberOfPositions; ++j)
    {
        const auto box = positionBoxes[(size_t) j];
        // The selected box gets a stronger fill beneath the faint fill that every box gets.
        if (j == selected)
        {
            g.setColour (text.withAlpha ((juce::uint8) 0x80));
            g.fillRect (box);
        }
        g.setColour (text.withAlpha ((juce::uint8) 0x1a));
        g.fillRect (box);
    }

    // A second pass, so all fills are finished before any symbol; each symbol area is inset 6 px
    // per side and clamped at zero for boxes under 12 px.
    for (int j = 0; j < numberOfPositions; ++j)
    {
        const auto box = positionBoxes[(size_t) j];
        setColourForRectangle (g, j);
        drawSymbol (g, j, { (float) box.getX() + 6.0f, (float) box.getY() + 6.0f,
                            (float) juce::jmax (box.getWidth() - 12, 0), (float) juce::jmax (box.getHeight() - 12, 0) });
    }
}

void WaveformSlider::paint (juce::Graphics& g)
{
    paintBoxes (g);
}

void WaveformSlider::drawSymbol (juce::Graphics& g, int position, juce::Rectangle<float> area)
{
    // Positions 0 to 3 are noise, square, narrow pulse and sawtooth; any other position draws
    // nothing.
    switch (position)
    {
        case 0: drawNoise (g, area); break;
        case 1: drawPulse1 (g, area, false); break;
        case 2: drawPulse1 (g, area, true); break;
        case 3: drawSaw (g, area); break;
        default: break;
    }
}

void WaveformSlider::drawPulse1 (juce::Graphics& g, juce::Rectangle<float> a, bool narrow)
{
    const float x0 = a.getX(), y0 = a.getY(), w = a.getWidth(), h = a.getHeight();
    juce::Path p;
    // The narrow form stays low for three quarters of the width and high for the last quarter; the
    // other form is high for the first half and low for the second.
    if (narrow)
    {
        p.startNewSubPath (x0, y0);
        p.lineTo (x0, y0 + h);
        p.lineTo (x0 + 0.75f * w, y0 + h);
        p.lineTo (x0 + 0.75f * w, y0);
        p.lineTo (x0 + w, y0);
        p.lineTo (x0 + w, y0 + h);
    }
    else
    {
        p.startNewSubPath (x0, y0 + h);
        p.lineTo (x0, y0);
        p.lineTo (x0 + w / 2, y0);
        p.lineTo (x0 + w / 2, y0 + h);
        p.lineTo (x0 + w, y0 + h);
        p.lineTo (x0 + w, y0);
    }
    strokePath (g, p);
}

void WaveformSlider::drawSaw (juce::Graphics& g, juce::Rectangle<float> a)
{
    juce::Path p;
    p.startNewSubPath (a.getX(), a.getBottom());
    p.lineTo (a.getRight(), a.getY());
    p.lineTo (a.getRight(), a.getBottom());
    strokePath (g, p);
}

void WaveformSlider::drawTriangle (juce::Graphics& g, juce::Rectangle<float> a)
{
    juce::Path p;
    p.startNewSubPath (a.getX(), a.getBottom());
    p.lineTo (a.getCentreX(), a.getY());
    p.lineTo (a.getRight(), a.getBottom());
    strokePath (g, p);
}

void WaveformSlider::drawGate (juce::Graphics& g, juce::Rectangle<float> a)
{
    const float x0 = a.getX(), y0 = a.getY(), w = a.getWidth(), h = a.getHeight();
    juce::Path p;
    p.startNewSubPath (x0 + 0.1f * w, y0 + h);
    p.lineTo (x0 + 0.1f * w, y0);
    p.lineTo (x0 + 0.9f * w, y0);
    p.lineTo (x0 + 0.9f * w, y0 + h);
    strokePath (g, p);
}

void WaveformSlider::drawNoise (juce::Graphics& g, juce::Rectangle<float> a)
{
    const float x0 = a.getX(), y0 = a.getY(), w = a.getWidth(), h = a.getHeight();

    // A fixed sequence, so the symbol is the same on every paint.
    uint32_t s = 261600955u;
    // Multiplies the state modulo 2^32, reads it as signed and clamps the scaled result to -1..1,
    // so -1 lands on the top edge y0 and 1 on the bottom.
    const auto nextLevel = [&]
    {
        s *= 16807u;
        const auto r = juce::jlimit (-1.0f, 1.0f, (float) ((double) (int32_t) s * 1.2 / 2147483648.0));
        return (0.5f * r + 0.5f) * h + y0;
    };

    juce::Path p;
    p.startNewSubPath (x0, y0 + 0.12181744f * h);
    p.lineTo (x0 + 1.0f, y0 + 0.12181744f * h);
    // One level per pixel: for w = 20 the loop runs k = 1 to 19 after the fixed first segment.
    for (int k = 1; (float) k < w; ++k)
    {
        const float y = nextLevel();
        p.lineTo (x0 + (float) k, y);
        p.lineTo (x0 + (float) k + 1.0f, y);
    }
    strokePath (g, p);
}

void WaveformSlider::drawRandomSteps (juce::Graphics& g, juce::Rectangle<float> a)
{
    const float x0 = a.getX(), y0 = a.getY(), w = a.getWidth(), h = a.getHeight();

    uint32_t s = 2939166202u;
    const auto nextLevel = [&]
    {
        s *= 16807u;
        // The low 31 bits divided by 2^31 give a fraction in [0, 1), so levels lie in [y0, y0 +
        // h).
        return (float) ((double) (s & 0x7fffffffu) * h / 2147483648.0) + y0;
    };

    juce::Path p;
    p.startNewSubPath (x0, y0 + 0.36865592f * h);
    p.lineTo (x0 + 6.0f, y0 + 0.36865592f * h);
    // Steps are 6 px wide; for w = 20 the loop sets levels at k = 6, 12 and 18.
    for (int k = 6; (float) k < w; k += 6)
    {
        const float y = nextLevel();
        p.lineTo (x0 + (float) k, y);
        p.lineTo (x0 + (float) k + 6.0f, y);
    }
    strokePath (g, p);
}
