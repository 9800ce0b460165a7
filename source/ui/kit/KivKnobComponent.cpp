/*
 * Draws a rotary slider as a dark disc with a light ring and pointer line, optionally over a drop
 * shadow, and reports itself to the value display when the pointer enters.
 */
#include "ui/kit/KivKnobComponent.h"

#include <cmath>

KivKnobComponent::KivKnobComponent (bool noShadow)
    : withoutShadow (noShadow)
{
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setWantsKeyboardFocus (false);
    // The knob starts centred without notification, so no listener sees this value.
    setValue (0.5, juce::dontSendNotification);
}

KivKnobComponent::~KivKnobComponent() = default;

void KivKnobComponent::setOnDisplay (KivShowOnDisplayCallback* callback)
{
    onDisplay = callback;
}

void KivKnobComponent::setDefaultRange()
{
    setMouseDragSensitivity (200);
    setRange (0.0, 1.0, 0.0);
}

void KivKnobComponent::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    if (onDisplay != nullptr)
        onDisplay->showSliderValue (this);
}

float KivKnobComponent::getPointerAngle() const
{
    const auto lo = getMinimum(), hi = getMaximum();
    // The position runs from 0 to 1; an empty or reversed range, or a non-finite result, gives 0.
    auto p = hi > lo ? (float) ((getValue() - lo) / (hi - lo)) : 0.0f;
    if (! std::isfinite (p))
        p = 0.0f;

    // The maximum is taken as the top step: a range ending at 2 or 3 gets the narrower sweep,
    // where p = 0 gives -2.093 and p = 1 gives +2.093.
    const auto positions = std::isfinite (hi) && std::abs (hi) < 1.0e9 ? (int) hi : 0;
    if (positions == 2 || positions == 3)
        return p * 4.186666488647461f - 2.0933332443237305f;
    return p * 5.233333587646484f - 2.616666793823242f;
}

void KivKnobComponent::paint (juce::Graphics& g)
{
    const float a = getPointerAngle();
    const int w = getWidth(), h = getHeight();
    const float s = (float) juce::jmin (w, h);
    const float d = 0.66f * s;
    const float r = 0.33f * s;
    const float cx = (float) w * 0.5f;
    const float cy = (float) (h / 2);
    const juce::Rectangle<float> body (cx - r, cy - r, d, d);

    if (! withoutShadow)
    {
        juce::Path shape;
        shape.addEllipse (body);
        knobShadow.render (g, shape);
    }

    g.setColour (juce::Colour (0xff020202));
    g.fillEllipse (body);
    g.setColour (juce::Colour (0xff666666));
    g.fillEllipse (body.reduced (2.0f));
    g.setColour (juce::Colour (0xff323232));
    g.fillEllipse (body.reduced (3.0f));

    const float hr = d * 0.5f;
    const float sx = std::sin (a) * hr;
    // c is the pointer's vertical reach, |cos a| times the radius, and sign turns it upward for
    // angles within about 90 degrees of the top; at a = 0 the line runs straight up from 0.3 to
    // 1.0 of the radius.
    const float c = std::sqrt (juce::jmax (0.0f, hr * hr - sx * sx));
    const float sign = (a > -1.57f && a < 1.57f) ? -1.0f : 1.0f;

    g.setColour (juce::Colour (0xffcccccc));
    g.drawLine (cx + 0.3f * sx, cy + sign * 0.3f * c, cx + sx, cy + sign * c, 3.0f);
}
