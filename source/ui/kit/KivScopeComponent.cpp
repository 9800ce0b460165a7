/*
 * Each tick drains up to 4096 samples from the scope ring into a buffer. It then rebuilds a path
 * with one point per pixel column and repaints only if the path changed. The window shown is the
 * last n / zoom samples or, with the trigger on, the window ending at the last rising crossing.
 */
#include "ui/kit/KivScopeComponent.h"

#include "core/ScopeFifo.h"

#include <cmath>

namespace
{
    constexpr int maxSamplesPerTick = 4096;
}

KivScopeComponent::KivScopeComponent (ScopeFifo* f)
    : fifo (f), samples ((size_t) maxSamplesPerTick, 0.0f)
{
    setOpaque (true);
}

KivScopeComponent::~KivScopeComponent()
{
    stopTimer();
}

void KivScopeComponent::timerCallback()
{
    if (fifo == nullptr)
        return;

    const int n = fifo->read (samples.data(), maxSamplesPerTick);
    if (n <= 0)
        return;

    // A host running with the transport stopped feeds the scope silence:
    // the same flat trace each tick, painted once.
    auto previous = trace;
    rebuildTrace (n);
    if (trace != previous)
        repaint();
}

void KivScopeComponent::rebuildTrace (int n)
{
    trace.clear();

    const int width = getWidth();
    const int height = getHeight();
    if (n < 2 || width < 2 || height < 2)
        return;

    const float halfH = (float) height * 0.5f;
    // n = 1000 and zoom = 2 give span = 500 and start = 500. At zoom 1 the span is all n samples,
    // so start can only be 0 whatever the trigger finds.
    const int span = juce::jlimit (2, n, (int) std::round ((float) n / juce::jmax (1.0e-6f, zoom)));
    int start = n - span;

    if (triggerEnabled)
    {
        // Searches up to four windows back; the latest crossing wins.
        const int from = juce::jmin (juce::jmax (0, n - 4 * span), n - 2);
        int crossing = -1;
        for (int i = from; i <= n - 2; ++i)
            if (samples[(size_t) i] < triggerLevel && samples[(size_t) i + 1] >= triggerLevel)
                crossing = i + 1;

        if (crossing >= 0)
            start = juce::jlimit (0, n - span, crossing - span + 1);
    }

    auto clipped = [this] (float s) { return juce::jlimit (-1.0f, 1.0f, gain * s); };

    trace.startNewSubPath (0.0f, halfH - clipped (samples[(size_t) start]) * halfH);

    for (int x = 0; x < width; ++x)
    {
        // Column x covers samples a up to b, and at least one even when columns outnumber samples.
        // The 64-bit product keeps x * span from overflowing.
        const int a = start + juce::jlimit (0, span - 1, (int) ((int64_t) x * span / width));
        int b = start + juce::jlimit (1, span, (int) ((int64_t) (x + 1) * span / width));
        if (b <= a)
            b = a + 1;

        float lo = 1.0e9f, hi = -1.0e9f;
        for (int i = a; i < b; ++i)
        {
            lo = juce::jmin (lo, samples[(size_t) i]);
            hi = juce::jmax (hi, samples[(size_t) i]);
        }

        // Plots the midpoint of the column's clipped maximum and minimum, with +1 at the top edge
        // and -1 at the bottom.
        trace.lineTo ((float) x + 0.5f, halfH * (2.0f - clipped (hi) - clipped (lo)) * 0.5f);
    }
}

void KivScopeComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::lime);
    g.strokePath (trace, juce::PathStrokeType (2.0f));
    g.setColour (juce::Colours::darkgrey);
    g.fillRect (0, getHeight() / 2, getWidth(), 1);
}
