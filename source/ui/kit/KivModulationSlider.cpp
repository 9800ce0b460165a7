/*
 * A 0..1 wheel on a rotary-drag slider that draws its own strip and thumb. On hover and on every
 * drag step it reports itself to the value display through the callback an attachment hands it.
 * With springBack set it returns to the centre on release. Its drag sensitivity follows its
 * height, so the whole range is one drag of the wheel's length.
 */
#include "ui/kit/KivModulationSlider.h"

#include "ui/kit/KivColourUtils.h"

#include <cmath>

KivModulationSlider::KivModulationSlider()
{
    // A step of 1e-7 leaves the value practically continuous.
    setRange (0.0, 1.0, 0.0000001);
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // Only a start value: resized replaces it with the height once the wheel has a size.
    setMouseDragSensitivity (200);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
}

KivModulationSlider::~KivModulationSlider() = default;

void KivModulationSlider::setOnDisplay (KivShowOnDisplayCallback* callback)
{
    // Not owned; the slider attachment sets it and sets it back to null in its destructor.
    onDisplay = callback;
}

void KivModulationSlider::resized()
{
    // One drag over the wheel's height covers the whole range.
    setMouseDragSensitivity (getHeight() > 0 ? getHeight() : 100);
}

void KivModulationSlider::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    if (onDisplay != nullptr)
        onDisplay->showSliderValue (this);
}

void KivModulationSlider::mouseDrag (const juce::MouseEvent& e)
{
    // A disabled wheel does not move, but it still reports its value while dragged.
    if (isEnabled())
        juce::Slider::mouseDrag (e);
    if (onDisplay != nullptr)
        onDisplay->showSliderValue (this);
}

void KivModulationSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    // Sent with a notification so listeners, and through them an attached parameter, see the
    // return to 0.5.
    if (springBack)
        setValue (0.5, juce::sendNotification);
}

void KivModulationSlider::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    auto v = (float) getValue();
    // A non-finite value is drawn at the centre.
    if (! std::isfinite (v))
        v = 0.5f;

    const juce::Rectangle<float> strip (1.0f, 1.0f, w - 2.0f, h - 2.0f);
    if (outlined)
    {
        // The outlined style fills the strip with the back colour scaled twice and rims it with
        // the accent at half alpha.
        g.setColour (KivColourUtils::scaled (KivColourUtils::scaled (wheelBackColour, 0.9090909f), 0.98039216f));
        g.fillRoundedRectangle (strip, 2.0f);
        g.setColour (accentColour.withAlpha ((juce::uint8) 0x80));
        g.drawRoundedRectangle (strip, 2.0f, 1.0f);
    }
    else
    {
        // The filled style moves the accent 80% of the way towards the back colour.
        g.setColour (accentColour.interpolatedWith (wheelBackColour, 0.8f));
        g.fillRoundedRectangle (strip, 1.0f);
    }

    // 18 px at v = 0.5, shrinking to 10 px at v = 0 or 1.
    const float thumbH = 18.0f - 16.0f * std::abs (v - 0.5f);
    // The thumb travels inside a 3 px inset, with v = 1 at the top. For h = 100 and v = 0.5 its
    // top is (100 - 6 - 18) * 0.5 + 3 = 41, so it spans 41 to 59 around the middle.
    const juce::Rectangle<float> thumb (3.0f, (h - 6.0f - thumbH) * (1.0f - v) + 3.0f, w - 6.0f, thumbH);

    if (outlined)
    {
        g.setColour (accentColour.withAlpha ((juce::uint8) 0x99));
        g.drawRoundedRectangle (thumb, 1.0f, 1.0f);
    }
    else
    {
        g.setColour (accentColour);
        g.fillRoundedRectangle (thumb, 1.0f);
    }
}
