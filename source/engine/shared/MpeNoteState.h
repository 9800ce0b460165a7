#pragma once

#include "engine/shared/MpeSettings.h"

#include <cmath>
#include <cstdint>

/** Per-note MPE expression: targets written by the MPE processor on the audio
    thread, smoothed values advanced by the voice playing the note (also audio
    thread). Several voices can play one key (unison), so the smoothing advances
    at most once per engine sample. */
struct MpeNoteState
{
    MpeSettings* settings = nullptr;

    float timbreSampleRate = 44100.0f;
    float timbreRiseMs = 10.0f, timbreFallMs = 100.0f;
    float timbreRiseStep = 0.0f;
    float timbreFallFactor = 0.0f;
    float timbre = 0.0f;

    float pressureSampleRate = 44100.0f;
    float pressureRiseMs = 10.0f, pressureFallMs = 100.0f;
    float pressureRiseStep = 0.0f;
    float pressureFallFactor = 0.0f;
    float pressure = 0.0f;

    float bendGlideSamples = 200.0f;
    float bendGlideFeedback = 200.0f;
    float bendGlideGain = 1.0f / 201.0f;
    float bendSampleRate = 44100.0f;
    float noteBend = 0.0f;

    float pressureTarget = 0.0f;
    float timbreTarget = 0.0f;
    float masterBend = 0.0f;
    float noteBendTarget = 0.0f;
    bool starting = false;

    uint64_t lastAdvancedSample = ~uint64_t (0);

    static void smoothing (float sampleRate, float riseMs, float fallMs, float& riseStep, float& fallFactor)
    {
        const float k = sampleRate * 0.001f;
        riseStep = k * riseMs > 0.0f ? 1.0f / (k * riseMs) : 1.0f;
        fallFactor = k * fallMs > 0.0f ? std::exp (-1.0f / (k * fallMs)) : std::exp (-1.0f);
    }

    void prepare (float sampleRate)
    {
        timbreSampleRate = sampleRate;
        smoothing (sampleRate, timbreRiseMs, timbreFallMs, timbreRiseStep, timbreFallFactor);
        pressureSampleRate = sampleRate;
        smoothing (sampleRate, pressureRiseMs, pressureFallMs, pressureRiseStep, pressureFallFactor);
        bendSampleRate = sampleRate;
        noteBend = 0.0f;
        bendGlideFeedback = bendGlideSamples * sampleRate / 44100.0f;
        bendGlideGain = 1.0f / (bendGlideFeedback + 1.0f);
    }

    /** One sample of smoothing; `sampleCounter` is the engine's running sample
        count, so a second voice on the same key in the same sample does nothing. */
    void advance (uint64_t sampleCounter)
    {
        if (sampleCounter == lastAdvancedSample)
            return;
        lastAdvancedSample = sampleCounter;

        advanceOne (timbre, timbreTarget, timbreRiseStep, timbreFallFactor);
        advanceOne (pressure, pressureTarget, pressureRiseStep, pressureFallFactor);
        noteBend = (noteBend * bendGlideFeedback + noteBendTarget) * bendGlideGain;
    }

private:
    static void advanceOne (float& value, float target, float riseStep, float fallFactor)
    {
        if (value < target)
            value = std::min (value + riseStep, target);
        else if (value > target)
            value = (value - target) * fallFactor + target;
    }
};
