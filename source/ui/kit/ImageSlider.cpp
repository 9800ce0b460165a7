/*
 * A vertical fader that draws itself. The constructor sets the style, drag behaviour and focus
 * handling. Hovering hands the slider to the display callback, if one is set, so the display can
 * show its value. paint places the thumb from getProportion, and the accent colour painted on the
 * thumb is recoloured from the envelope mode.
 */
#include "ui/kit/ImageSlider.h"

#include "ui/kit/KivLookAndFeelBase.h"

#include <cmath>

ImageSlider::ImageSlider()
{
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setSliderStyle (juce::Slider::LinearVertical);
    setMouseDragSensitivity (140);
    setSliderSnapsToMousePosition (false);
    setWantsKeyboardFocus (false);
}

ImageSlider::~ImageSlider() = default;

void ImageSlider::setOnDisplay (KivShowOnDisplayCallback* callback)
{
    onDisplay = callback;
}

void ImageSlider::mouseEnter (const juce::MouseEvent&)
{
    if (onDisplay != nullptr)
        onDisplay->showSliderValue (this);
}

double ImageSlider::getProportion() const
{
    const auto lo = getMinimum(), hi = getMaximum();
    // An empty or inverted range gives 0, which paints the thumb at the bottom.
    const auto p = hi > lo ? (getValue() - lo) / (hi - lo) : 0.0;
    return std::isfinite (p) ? p : 0.0;
}

void ImageSlider::updateColorForEnvelopeSlider (int envelopeMode)
{
    const auto theme = findColour (envelopeMode > 1 ? KivLookAndFeelBase::env1ColourId : KivLookAndFeelBase::env2ColourId);
    // The same conversion as KivColourUtils::accent, applied to the chosen theme colour.
    accentColour = theme.withSaturation (0.6f).withLightness (0.6f);
    repaint();
}

void ImageSlider::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float cx = w * 0.5f;

    // The slot is 6 pixels wide and stops 19 pixels short of the top and bottom.
    const juce::Rectangle<float> slot (cx - 3.0f, 19.0f, 6.0f, h - 38.0f);
    g.setColour (juce::Colour (0x99000000));
    g.fillRect (slot);
    juce::Path slotPath;
    slotPath.addRectangle (slot);
    trackShadow.render (g, slotPath);

    // The thumb travels over h - 44 pixels: proportion 1 puts its top at 13, proportion 0 at h -
    // 31; with h 144 and proportion 0.5 the thumb spans 63 to 81.
    const auto t = (float) ((double) (h - 44.0f) * (1.0 - getProportion()));

    const juce::Rectangle<float> thumb (cx - 19.0f, t + 13.0f, 38.0f, 18.0f);
    juce::Path thumbPath;
    thumbPath.addRectangle (thumb);
    thumbShadow.render (g, thumbPath);

    g.setColour (juce::Colour (0xff444444));
    g.fillRoundedRectangle (thumb, 4.0f);
    g.setColour (juce::Colour (0xff121212));
    g.fillRoundedRectangle ({ cx - 17.5f, t + 14.5f, 35.0f, 15.0f }, 3.0f);
    g.fillRoundedRectangle ({ cx - 19.0f, t + 15.0f, 38.0f, 14.0f }, 2.0f);

    // A translucent 4-pixel band under a solid 2-pixel line draws the thumb's accent stripe with a
    // soft edge.
    g.setColour (accentColour.withAlpha ((juce::uint8) 0x66));
    g.fillRect (juce::Rectangle<float> (cx - 18.0f, t + 20.0f, 36.0f, 4.0f));
    g.setColour (accentColour);
    g.fillRect (juce::Rectangle<float> (cx - 18.0f, t + 21.0f, 36.0f, 2.0f));
}
