/*
 * Runs the stereo reverb in place over a block, where each sample goes through a one-second
 * pre-delay, the two-band tone filter and the feedback delay network, then is mixed as dry input
 * plus twice the wet level times the network output. The parameter listener may run on any thread
 * and stores its values in atomics, which the audio thread reads once per block. `prepare`
 * reserves storage off the audio thread, so a later `initialize` on the audio thread need not
 * allocate. A clear request, raised at construction and on every on/off change, empties the
 * network.
 */
#include "effects/ReverbEngine.h"

#include <cmath>

namespace
{
    // A zero, negative, NaN or infinite rate falls back to 44100, so every line length derived
    // from it stays positive.
    float usableRate (float rate) { return rate > 0.0f && std::isfinite (rate) ? rate : 44100.0f; }
}

ReverbEngine::ReverbEngine (Params& p)
    : preDelayLeft (44100.0f),
      preDelayRight (44100.0f),
      tone (0.70710677f, -6.0f),
      params (&p)
{
    // The lines are sized before the listeners exist. Each registration then calls
    // `parameterChanged` with the current value, so the atomics and tone corners start from the
    // parameters rather than from the field defaults.
    initialize (44100.0f);
    registerAndSetDefaultValue (paramReverbOn);
    registerAndSetDefaultValue (paramReverbDryWet);
    registerAndSetDefaultValue (paramReverbDelay);
    registerAndSetDefaultValue (paramReverbSize);
    registerAndSetDefaultValue (paramReverbTone);
}

ReverbEngine::~ReverbEngine()
{
    params->removeListeners (this);
}

void ReverbEngine::registerAndSetDefaultValue (const juce::String& id)
{
    params->treeState->addParameterListener (id, this);
    parameterChanged (id, params->getValue (id));
}

void ReverbEngine::prepare (float sampleRate)
{
    const float rate = usableRate (sampleRate);
    fdn.reserve (rate);
    preDelayLeft.reserve (rate);
    preDelayRight.reserve (rate);
}

void ReverbEngine::initialize (float sampleRate)
{
    const float rate = usableRate (sampleRate);
    fdn.restart (rate);
    preDelayLeft.setSampleRate (rate);
    preDelayRight.setSampleRate (rate);
    tone.setSampleRate (rate);
}

void ReverbEngine::parameterChanged (const juce::String& id, float v)
{
    if (id == paramReverbOn)
    {
        on.store (v >= 0.5f, std::memory_order_relaxed);
        clearRequest.store (true, std::memory_order_relaxed);
    }
    else if (id == paramReverbDryWet)
    {
        // At v = 0 this gives wet 0 and dry 1, at v = 0.5 wet 0.125 and dry 1, and at v = 1 wet
        // 0.5 and dry 0. Since the block applies 2 × wet, full wet gives the network at unity
        // gain.
        wet.store (0.5f * v * v, std::memory_order_relaxed);
        dry.store (v < 0.5f ? 1.0f : 2.0f - 2.0f * v, std::memory_order_relaxed);
    }
    else if (id == paramReverbDelay)
    {
        // Squared for finer control near zero, so v = 0.5 asks for a quarter of the line.
        preDelay.store (v * v, std::memory_order_relaxed);
    }
    else if (id == paramReverbSize)
    {
        size.store (v, std::memory_order_relaxed);
    }
    else if (id == paramReverbTone)
    {
        if (v > 0.5f)
        {
            tone.setLowPassFrequency (30000.0f);
            // Just above v = 0.5 this corner is about 440 × 2^-1.42 ≈ 165 Hz, which matches the
            // fixed high-pass below, so the sweep has no jump.
            tone.setHighPassFrequency (juce::jlimit (10.0f, 30000.0f, 440.0f * std::exp2 (10.666667f * v - 6.75f)));
        }
        else
        {
            tone.setLowPassFrequency (juce::jlimit (10.0f, 30000.0f, 440.0f * std::exp2 (16.0f * v + 1.25f)));
            tone.setHighPassFrequency (164.8138f);
        }
    }
}

int ReverbEngine::getPreDelaySamples() const noexcept
{
    const int n = preDelayLeft.getLength();
    const float amount = juce::jlimit (0.0f, 1.0f, preDelay.load (std::memory_order_relaxed));
    // The result is clamped to 1 .. n - 1, the range `SampleDelay::process` reads. For example, n
    // = 44100 with amount 0.25 gives floor(11024.75) = 11024.
    return (int) std::floor (std::max ((float) (n - 1) * amount, 1.0f));
}

void ReverbEngine::processBlock (float* left, float* right, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    if (numSamples <= 0)
        return;

    // The exchange takes the flag, so each request clears the network once.
    if (clearRequest.load (std::memory_order_relaxed) && clearRequest.exchange (false, std::memory_order_relaxed))
        fdn.clear();
    if (! on.load (std::memory_order_relaxed))
        return; // switched on from another thread: from the next block
    // Fully dry the input passes as it is: the network rests, and comes back
    // empty, as when the reverb is switched on.
    if (wet.load (std::memory_order_relaxed) == 0.0f)
    {
        // The network misses input while resting, so it is cleared on return rather than replaying
        // a stale tail.
        restingDry = true;
        return;
    }
    if (restingDry)
    {
        restingDry = false;
        fdn.clear();
    }

    // The listener's values, once per block: changes from the audio thread
    // (MIDI) land between blocks anyway, others a block later at most.
    const bool toneSettled = tone.settle();
    const int delaySamples = getPreDelaySamples();
    const float networkSize = size.load (std::memory_order_relaxed);
    const float d = dry.load (std::memory_order_relaxed);
    const float w = 2.0f * wet.load (std::memory_order_relaxed);

    for (int i = 0; i < numSamples; ++i)
    {
        // Checked per sample, so an on/off change made mid-block empties the network from that
        // sample.
        if (clearRequest.load (std::memory_order_relaxed) && clearRequest.exchange (false, std::memory_order_relaxed))
            fdn.clear();

        // Once switched off mid-block, the remaining samples stay dry and the network stops
        // advancing.
        if (! on.load (std::memory_order_relaxed))
            continue;

        const float xLeft = left[i];
        const float xRight = right[i];

        float pLeft = preDelayLeft.process (xLeft, delaySamples);
        float pRight = preDelayRight.process (xRight, delaySamples);
        // Silence through a settled, empty filter stays silence.
        if (pLeft != 0.0f || pRight != 0.0f || ! tone.isSteadyAndSilent (0) || ! tone.isSteadyAndSilent (1))
        {
            if (toneSettled)
                tone.processSettled (pLeft, pRight);
            else
                tone.process (pLeft, pRight);
        }

        float accLeft, accRight;
        // The network runs even on silent input, so its tail keeps decaying.
        fdn.process (pLeft, pRight, networkSize, accLeft, accRight);

        left[i] = d * xLeft + w * accLeft;
        right[i] = d * xRight + w * accRight;
    }
}
