/*
 * Draws the symbols of an envelope chooser built on WaveformSlider. Positions 0 and 2 show an
 * inverted envelope shape with no label, and 1 and 3 show an upright one labelled "2" and "1".
 * Each shape is a stroked polyline across the symbol area, with a soft glow behind the label when
 * the symbol colour equals the accent colour.
 */
#include "ui/kit/EnvChooserSlider.h"

#include "ui/kit/KivLookAndFeelBase.h"
#include "ui/kit/StackShadow.h"

EnvChooserSlider::EnvChooserSlider (int positions) : WaveformSlider (positions) {}

EnvChooserSlider::~EnvChooserSlider() = default;

void EnvChooserSlider::paint (juce::Graphics& g)
{
    paintBoxes (g);
}

void EnvChooserSlider::drawSymbol (juce::Graphics& g, int position, juce::Rectangle<float> area)
{
    switch (position)
    {
        case 0: drawEnv (g, area, true, {}); break;
        case 1: drawEnv (g, area, false, "2"); break;
        case 2: drawEnv (g, area, true, {}); break;
        case 3: drawEnv (g, area, false, "1"); break;
        // Positions past 3 draw nothing.
        default: break;
    }
}

void EnvChooserSlider::drawEnv (juce::Graphics& g, juce::Rectangle<float> a, bool inverted, const juce::String& label)
{
    const float x0 = a.getX(), y0 = a.getY(), w = a.getWidth(), h = a.getHeight();
    // The upright shape starts at the bottom and peaks at the top; inverted swaps the two.
    const float yStart = inverted ? y0 : y0 + h;
    const float yPeak = inverted ? y0 + h : y0;

    juce::Path p;
    // Rises to the peak at a quarter of the width, falls to mid height at half, holds to three
    // quarters, then returns to the start level at the right edge.
    p.startNewSubPath (x0, yStart);
    p.lineTo (x0 + 0.25f * w, yPeak);
    p.lineTo (x0 + 0.5f * w, y0 + 0.5f * h);
    p.lineTo (x0 + 0.75f * w, y0 + 0.5f * h);
    p.lineTo (x0 + w, yStart);
    strokePath (g, p);

    g.setFont (KivLookAndFeelBase::getFont (13.0f, juce::Font::plain, KivLookAndFeelBase::KivDefaultFontName));

    // The label box is the symbol area moved up and right by half its size.
    const juce::Rectangle<int> box (juce::roundToInt (x0) + (int) (0.5f * w - 2.0f),
                                    juce::roundToInt (y0) + (int) (2.0f - 0.5f * h),
                                    juce::roundToInt (w), juce::roundToInt (h));

    if (symbolColour == accentColour)
    {
        juce::Path glowShape;
        // The glow is the label box inset by 6 px on each side and 4 px top and bottom, with its
        // size never below 0.
        glowShape.addRoundedRectangle ((float) box.getX() + 6.0f, (float) box.getY() + 4.0f,
                                       (float) juce::jmax (box.getWidth() - 12, 0), (float) juce::jmax (box.getHeight() - 8, 0), 4.0f);
        // Lifts each channel toward white, keeping about 71% of its distance: 100 becomes 255 −
        // 155 × 0.714 ≈ 144. The alpha is a faint 0x33.
        const auto lit = juce::Colour ((juce::uint8) (255.0f - (255.0f - symbolColour.getRed()) * 0.71428573f),
                                       (juce::uint8) (255.0f - (255.0f - symbolColour.getGreen()) * 0.71428573f),
                                       (juce::uint8) (255.0f - (255.0f - symbolColour.getBlue()) * 0.71428573f),
                                       (juce::uint8) 0x33);
        StackShadow (lit, {}, 6, 0).drawForPath (g, glowShape, 2.0f);
    }

    g.setColour (symbolColour);
    g.drawText (label, box, juce::Justification::centred, true);
}
