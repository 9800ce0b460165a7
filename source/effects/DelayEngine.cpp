/*
 * Runs a stereo delay whose settings arrive from parameter listeners and the host tempo on any
 * thread and are kept in relaxed atomics. Each change recomputes what depends on it (line times,
 * feedback gains or tone corners) and pushes the result into the two DelayFx lines. processBlock,
 * on the audio thread, takes pending clears and mixes both lines into the buffers in place.
 */
#include "effects/DelayEngine.h"

#include "core/AudioUtils.h"

#include <cmath>

namespace
{
    constexpr auto relaxed = std::memory_order_relaxed;

    float clampTime (float t) noexcept
    {
        return t > 0.01f ? (t < 1.0f ? t : 1.0f) : 0.01f;
    }
}

DelayEngine::DelayEngine (Params& p)
    : left (std::make_unique<DelayFx> (44100.0f)),
      right (std::make_unique<DelayFx> (44100.0f)),
      params (&p)
{
    for (const auto* id : { &paramDelayOn, &paramDelayDryWet, &paramDelayTime, &paramDelaySync,
                            &paramDelaySpread, &paramDelayTone, &paramDelayFeedback })
        params->treeState->addParameterListener (*id, this);

    initParams();
    // The first processed block starts from emptied lines.
    clearRequest.store (true, relaxed);
}

DelayEngine::~DelayEngine()
{
    // Listeners go before the lines, since parameterChanged reaches the lines.
    params->removeListeners (this);
    right.reset();
    left.reset();
}

void DelayEngine::prepare (float rate)
{
    left->reserve (rate);
    right->reserve (rate);
}

void DelayEngine::setSampleRate (float rate)
{
    left->setSampleRate (rate);
    right->setSampleRate (rate);
    initParams();
}

void DelayEngine::initParams()
{
    for (const auto* id : { &paramDelayOn, &paramDelayDryWet, &paramDelayTime, &paramDelaySync,
                            &paramDelaySpread, &paramDelayTone, &paramDelayFeedback })
        parameterChanged (*id, params->getValue (*id));
}

float DelayEngine::getBaseTime() const noexcept
{
    if (sync.load (relaxed))
    {
        // A tempo at or below zero has no beat: the longest time, as for a
        // very slow tempo.
        const float tempo = bpm.load (relaxed);
        return tempo > 0.0f ? AudioUtils::getDelaySyncTime (time.load (relaxed)) / tempo : 1.0f;
    }
    // Free time maps 0 ... 1 exponentially onto 0.01 ... 1: 0 gives 0.0521 - 0.0421 = 0.01, and 1
    // gives 20 * 0.0521 - 0.0421 = 1.0.
    return std::exp (2.9957323f * time.load (relaxed)) * 0.052105263f - 0.042105265f;
}

void DelayEngine::updateTimes() noexcept
{
    const float t = getBaseTime();
    left->setDelayTime (clampTime (t * leftFactor.load (relaxed)));
    right->setDelayTime (clampTime (t * rightFactor.load (relaxed)));
}

void DelayEngine::updateFeedbackGains() noexcept
{
    const float f = feedback.load (relaxed);
    const float g = f > 0.0f ? 1.1f * std::sqrt (f) : 0.0f;
    left->setFeedbackGain (g * (0.5f * rightFactor.load (relaxed) + 0.5f));
    right->setFeedbackGain (g * (0.5f * leftFactor.load (relaxed) + 0.5f));
}

void DelayEngine::setToneCorners (float v)
{
    // Both corners meet at 0.5. Below it only the low-pass moves, from about 1 kHz at 0 up to the
    // 30 kHz clamp; above it only the high-pass moves, from about 26 Hz to about 415 Hz at 1.
    const float highPass = juce::jlimit (10.0f, 30000.0f, v > 0.5f ? 440.0f * std::exp2 (8.0f * v - 8.083333f)
                                                                   : 440.0f * std::exp2 (-4.083333f));
    const float lowPass = juce::jlimit (10.0f, 30000.0f, v > 0.5f ? 440.0f * std::exp2 (9.25f)
                                                                  : 440.0f * std::exp2 (16.0f * v + 1.25f));
    for (auto* line : { left.get(), right.get() })
    {
        line->getTone().setHighPassFrequency (highPass);
        line->getTone().setLowPassFrequency (lowPass);
    }
}

void DelayEngine::parameterChanged (const juce::String& id, float value)
{
    if (id == paramDelayOn)
    {
        on.store (value >= 0.5f, relaxed);
        // Both switching on and switching off empty the lines, so no old echoes return.
        clearRequest.store (true, relaxed);
    }
    else if (id == paramDelayDryWet)
    {
        wet.store (value, relaxed);
        // Dry stays at 1 up to the middle, then falls to 0 at full wet; 0.75 gives 0.5.
        dry.store (value < 0.5f ? 1.0f : 2.0f - 2.0f * value, relaxed);
    }
    else if (id == paramDelayTime)
    {
        time.store (value, relaxed);
        updateTimes();
    }
    else if (id == paramDelaySync)
    {
        sync.store (value > 0.5f, relaxed);
        updateTimes();
    }
    else if (id == paramDelaySpread)
    {
        // Above 0.5 the right line shortens, its factor reaching 0.5 at 1; below it the left line
        // shortens, its factor reaching 0.5 at 0.
        rightFactor.store (value < 0.5f ? 1.0f : 1.5f - value, relaxed);
        leftFactor.store (value >= 0.5f ? 1.0f : value + 0.5f, relaxed);
        updateTimes();
        updateFeedbackGains();
    }
    else if (id == paramDelayTone)
    {
        setToneCorners (value);
    }
    else if (id == paramDelayFeedback)
    {
        feedback.store (value, relaxed);
        updateFeedbackGains();
    }
}

void DelayEngine::setTempo (float newBpm) noexcept
{
    // A host that sends no usable number keeps the last tempo.
    if (! std::isfinite (newBpm) || newBpm == bpm.load (relaxed))
        return;

    bpm.store (newBpm, relaxed);
    // Other finite tempos are stored, and times follow them at the next time, sync or spread
    // change.
    if (newBpm > 1.0f && newBpm < 1000.0f)
        updateTimes();
}

void DelayEngine::processBlock (float* leftSamples, float* rightSamples, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    if (numSamples <= 0)
        return;

    const auto takeClearRequest = [this]
    {
        // The plain load spares the exchange when nothing is pending.
        if (! (clearRequest.load (relaxed) && clearRequest.exchange (false, relaxed)))
            return false;
        left->clear();
        right->clear();
        return true;
    };

    // A clear resets the tone filters, which then glide back for a sample.
    takeClearRequest();
    if (! on.load (relaxed))
        return; // switched on from another thread: from the next block
    // Fully dry the input passes as it is: the lines rest, and come back
    // empty, as when the delay is switched on.
    if (wet.load (relaxed) == 0.0f)
    {
        restingDry = true;
        return;
    }
    if (restingDry)
    {
        // Back from fully dry, the lines restart empty.
        restingDry = false;
        left->clear();
        right->clear();
    }
    bool tonesSettled = DelayFx::settleTones (*left, *right);
    for (int i = 0; i < numSamples; ++i)
    {
        // A mid-block clear resets the tone filters, so the settled path no longer holds.
        if (i > 0 && takeClearRequest())
            tonesSettled = false;

        // Switched off mid-block, the remaining samples pass unchanged.
        if (! on.load (relaxed))
            continue;

        float delayedLeft, delayedRight;
        // Input enters at 0.2 of its level, and the wet level is multiplied by 5 below, undoing
        // that scale for the delayed signal.
        DelayFx::processSideBySide (*left, *right, leftSamples[i] * 0.2f, rightSamples[i] * 0.2f, delayedLeft, delayedRight,
                                      tonesSettled);
        const float d = dry.load (relaxed);
        const float w = 5.0f * wet.load (relaxed);
        leftSamples[i] = leftSamples[i] * d + delayedLeft * w;
        rightSamples[i] = rightSamples[i] * d + delayedRight * w;
    }
}
