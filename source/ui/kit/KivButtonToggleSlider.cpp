/*
 * A horizontal slider whose value is an index into labels, painted as one 74-pixel box per label.
 * Its two mapping overrides translate between mouse proportions and box indices. They read the
 * track as the look and feel lays it out. getSelectedPosition decides which box paint lights.
 */
#include "ui/kit/KivButtonToggleSlider.h"

#include "ui/kit/KivLookAndFeelBase.h"

#include <cmath>

KivButtonToggleSlider::KivButtonToggleSlider (juce::Array<juce::String> labelsToUse, juce::Colour colour)
    : boxColour (colour), labels (std::move (labelsToUse))
{
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setWantsKeyboardFocus (false);
    // Snapping makes a click jump to the box under the pointer instead of dragging from the
    // current value.
    setSliderSnapsToMousePosition (true);
    setSize (74 * labels.size(), 68);
    setSliderStyle (juce::Slider::LinearHorizontal);
}

KivButtonToggleSlider::~KivButtonToggleSlider() = default;

void KivButtonToggleSlider::setOnDisplay (KivShowOnDisplayCallback* callback)
{
    onDisplay = callback;
}

void KivButtonToggleSlider::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    if (onDisplay != nullptr)
        onDisplay->showSliderValue (this);
}

int KivButtonToggleSlider::getSelectedPosition() const
{
    const auto v = (float) getValue();
    // A value that is not finite or lies outside 0 to the label count names no box; others are
    // truncated, so 1.7 lights box 1.
    if (! std::isfinite (v) || v < 0.0f || v >= (float) labels.size())
        return -1;
    return (int) v;
}

juce::Range<double> KivButtonToggleSlider::trackPixels()
{
    // The track bounds the look and feel gives this slider, the same ones the slider's mouse
    // handling turns into proportions.
    const auto track = getLookAndFeel().getSliderLayout (*this).sliderBounds;
    return { (double) track.getX(), (double) track.getRight() };
}

double KivButtonToggleSlider::proportionOfLengthToValue (double proportion)
{
    const auto track = trackPixels();
    // Turns the proportion back into a pixel position on the track, e.g. track 10 to 286 and
    // proportion 0.5 give x 148, which falls in box floor(148 / 74) = 2.
    double x = track.getStart() + proportion * track.getLength();
    if (! std::isfinite (x))
        x = track.getStart();
    // Positions past either end pick the first or last box; with no labels the box is always 0.
    const int last = juce::jmax (0, labels.size() - 1);
    const int box = juce::jlimit (0, last, (int) std::floor (x / boxWidth));
    return juce::jlimit (getMinimum(), getMaximum(), getMinimum() + (double) box);
}

double KivButtonToggleSlider::valueToProportionOfLength (double value)
{
    const auto track = trackPixels();
    if (track.getLength() <= 0.0)
        return 0.0;
    // A value is placed at the centre of its box: value 2 gives pixel 185, and on a track from 10
    // to 286 that is (185 - 10) / 276, about 0.63.
    const double centre = (value - getMinimum() + 0.5) * boxWidth;
    return juce::jlimit (0.0, 1.0, (centre - track.getStart()) / track.getLength());
}

void KivButtonToggleSlider::paint (juce::Graphics& g)
{
    const int selected = getSelectedPosition();
    const auto font = KivLookAndFeelBase::getFont (14.0f, juce::Font::plain, "OxaniumMedium");

    for (int i = 0; i < labels.size(); ++i)
    {
        const float ox = 74.0f * (float) i;

        g.setColour (juce::Colour (0xff121212));
        // Each box is a dark rim with the accent face inset one pixel inside it.
        g.fillRoundedRectangle ({ ox + 4.0f, 23.0f, 66.0f, 36.0f }, 4.5f);
        g.setColour (boxColour);
        g.fillRoundedRectangle ({ ox + 5.0f, 24.0f, 64.0f, 34.0f }, 4.0f);

        const juce::Rectangle<float> housing (ox + 27.0f, 7.0f, 20.0f, 8.0f);
        g.setColour (juce::Colour (0xff121212));
        g.fillRect (housing);

        // Only the lit position's light gets the glow, drawn before the light so the light paints
        // over it.
        if (i == selected)
        {
            juce::Path led;
            led.addRectangle (housing);
            ledShadow.render (g, led);
        }

        g.setColour (juce::Colour (i == selected ? 0xffff5512 : 0xff444444));
        g.fillRect (juce::Rectangle<float> (ox + 29.0f, 9.0f, 16.0f, 4.0f));

        g.setColour (juce::Colour (0xff121212));
        g.setFont (font);
        // The label is drawn in the same dark as the rim, on the accent face, wrapping onto at
        // most two lines.
        g.drawFittedText (labels[i], { juce::roundToInt (ox + 5.0f), 28, 64, 26 }, juce::Justification::centredTop, 2);
    }
}
