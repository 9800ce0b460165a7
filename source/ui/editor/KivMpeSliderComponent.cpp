/*
 * Paints the MPE panel's rotary knob. It draws a faint track over about 270 degrees, then a value
 * arc from the start angle in proportion to the value. On top go a shaded disc with a shadow, a
 * gradient face and a rim, and the caption goes under the knob. The knob is a circle centred at
 * half the width both across and down, with a radius of 0.32 of the smaller side. The mouse wheel
 * acts only inside that circle. The component paints into a cached image, and a colour change is
 * passed on as a look-and-feel change.
 */
#include "ui/editor/KivMpeSliderComponent.h"

#include "ui/editor/MpeColors.h"
#include "ui/kit/KivLookAndFeelBase.h"

#include <cmath>

namespace
{
    // Angles are in radians, measured clockwise from straight up (see at() in paint). The span
    // between them is 4.71, about 270 degrees.
    constexpr float startAngle = -2.355f;
    constexpr float endAngle = 2.355f;
}

KivMpeSliderComponent::KivMpeSliderComponent (juce::String text)
    : caption (std::move (text))
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Steps of 0.01; the literal is a float widened to double.
    setRange (0.0, 1.0, (double) 0.01f);
    setBufferedToImage (true);
}

KivMpeSliderComponent::~KivMpeSliderComponent() = default;

void KivMpeSliderComponent::colourChanged()
{
    sendLookAndFeelChange();
}

void KivMpeSliderComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The centre uses the width for both coordinates, as paint does: the knob sits in the top
    // square of the component and the caption below it.
    const auto centre = juce::Point<float> ((float) getWidth() / 2.0f, (float) getWidth() / 2.0f);
    // Wheel events outside the circle are not handled at all, neither here nor by the base slider.
    if (e.position.getDistanceFrom (centre) <= radius())
        juce::Slider::mouseWheelMove (e, wheel);
}

void KivMpeSliderComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // The value is rounded through float and then mapped to a proportion 0 to 1 of the range.
    const float p = (float) valueToProportionOfLength ((double) (float) getValue());

    g.setColour (MpeColors::Text);
    g.setFont (KivLookAndFeelBase::getFont (18.0f, juce::Font::plain, KivLookAndFeelBase::KivDefaultFontName));
    // The caption sits in the bottom 60 pixels, up to three lines. Its 80-pixel box reaches past
    // the bottom edge.
    g.drawFittedText (caption, 0, h - 60, w, 80, juce::Justification::centredTop, 3);

    const float cx = (float) w / 2.0f, cy = (float) w / 2.0f;
    const float r = radius();
    // Gives the point on the circle at angle a, clockwise from the top: a = 0 is straight up, and
    // pi/2 is to the right.
    const auto at = [cx, cy, r] (float a) { return juce::Point<float> (cx + r * std::sin (a), cy - r * std::cos (a)); };
    const juce::PathStrokeType stroke (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    // A zero-size knob skips the track.
    if (r > 0.0f)
    {
        juce::Path track;
        track.startNewSubPath (at (startAngle));
        // The track is built from short segments every 0.05 rad between the start and end angles.
        for (float a = -2.305f; a < endAngle; a += 0.05f)
            track.lineTo (at (a));
        track.lineTo (at (endAngle));
        g.setColour (MpeColors::Text.withAlpha ((juce::uint8) 0x33));
        g.strokePath (track, stroke);
    }

    juce::Path arc;
    // 4.71 is the full sweep, so p = 0.5 ends the arc at angle 0, straight up.
    arc.addCentredArc (cx, cy, r, r, 0.0f, startAngle, startAngle + 4.71f * p, true);
    g.setColour (MpeColors::SliderValueColor);
    g.strokePath (arc, stroke);

    const auto text = findColour (juce::Slider::textBoxTextColourId);
    const auto background = findColour (juce::Slider::backgroundColourId);

    // The disc's radius is 9 less than the arc's, leaving room for the 6-pixel arc stroke.
    const float k = r - 9.0f;
    juce::Path body;
    body.addEllipse (cx - k, cy - k, 2.0f * k, 2.0f * k);
    g.setColour (text.interpolatedWith (background, 0.5f));
    g.fillPath (body);
    shadow.render (g, body);

    const float k2 = r - 9.5f;
    const auto brightest = [] (juce::Colour c) { return juce::jmax (c.getRed(), c.getGreen(), c.getBlue()); };
    // Compares the brightest channel of the background with that of the text to tell which is
    // darker. The gradient weights below depend on the result, and both ends then lose a tenth of
    // their saturation.
    const bool darkBackground = brightest (background) <= brightest (text);
    auto a = text.interpolatedWith (background, darkBackground ? 0.8f : 0.9f);
    auto b = text.interpolatedWith (background, darkBackground ? 0.9f : 0.7f);
    a = a.withSaturation (a.getSaturation() * 0.9f);
    b = b.withSaturation (b.getSaturation() * 0.9f);
    // A vertical gradient from the top of the face to its bottom.
    g.setGradientFill (juce::ColourGradient (a, 0.0f, cy - k2, b, 0.0f, cy + k2, false));
    g.fillEllipse (cx - k2, cy - k2, 2.0f * k2, 2.0f * k2);

    // The rim is stroked with a top-to-bottom gradient between two fixed colours.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x99ffffff), 0.0f, cy - k2, juce::Colour (0x99121212), 0.0f, cy + k2, false));
    g.strokePath (body, juce::PathStrokeType (1.0f));
}
