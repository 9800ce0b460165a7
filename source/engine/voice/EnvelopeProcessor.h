#pragma once

#include "engine/voice/EnvelopeControlRate.h"
#include "engine/voice/EnvelopeDelay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

/** Runs the gate envelope and envelopes 1 and 2 at the 172 Hz control rate,
    steps their outputs between ticks and delays them so that pitch, mixer,
    filter and amplifier modulation arrive with fixed latencies. Audio thread only. */
class EnvelopeProcessor
{
public:
    struct Settings
    {
        double attack, decay, release, keyFollowSteps;
        double sustain; // 0..1
    };

    EnvelopeProcessor() { setSampleRate (44100.0f); }

    void setSampleRate (float rate)
    {
        catchUp();
        samplesPerTick = rate / controlRate;
        delays.setSampleRate (rate, { gateValue, env1Value, env2Value });
        publishDelayed();
    }

    /** Note start: all three envelopes restart their attack. */
    void noteStart (bool fromZero) noexcept
    {
        catchUp();
        gateEnvelope.start (fromZero);
        envelope1.start (fromZero);
        envelope2.start (fromZero);
        tickPending = true;
        holdPhase = false;
        countdown = 0.0f;
    }

    /** One host sample; `gate` gives the gate and `settings` fills envelope 1's and
        envelope 2's settings, both asked only when the envelopes tick. True when an
        output (the pitch values or a delayed value) may have changed. */
    template <typename GateSource, typename SettingsSource>
    bool process (GateSource&& gate, SettingsSource&& settings) noexcept
    {
        catchUp();
        countdown -= 1.0f;
        if (tickPending || countdown < 0.0f)
        {
            control (gate, settings);
            return true;
        }

        // Between control periods only the delayed values can move.
        if (! delays.step())
            return false;
        publishDelayed();
        return true;
    }

    /** How many samples from now on process() would only count: no tick, no delayed value
        changing, every output as it is. */
    int quietSamples() const noexcept
    {
        if (tickPending || ! (countdown >= 1.0f))
            return 0;
        // Sample j counts the countdown down to countdown - j, which stays at or above zero for j <= countdown.
        const int64_t byCount = (int64_t) std::min (countdown, 1.0e6f);
        return (int) std::min (byCount, delays.quietSteps());
    }

    /** Lets the caller skip up to `samples` quiet samples with skipQuiet(); any other step ends that. */
    void beginQuiet (int samples) noexcept
    {
        quiet = (int32_t) std::min (samples, quietLimit) * quietUnit + (quiet & (quietUnit - 1));
    }
    bool mayStayQuiet() const noexcept { return quiet >= quietUnit; }
    /** One quiet sample left out: process() catches up with it (the countdown moves by whole
        samples while at or above one, so one subtraction gives what the single steps give). */
    void skipQuiet() noexcept { quiet += 1 - quietUnit; }

    float controlRate = 172.0f;
    bool tickPending = true;
    bool holdPhase = false;
    float samplesPerTick = 44100.0f / 172.0f;
    float countdown = 0.0f;
    float gateValue = 0.0f, env1Value = 0.0f, env2Value = 0.0f;
    float env1Pitch = 0.0f, env2Pitch = 0.0f;
    // The amplifier and mixer delay (gate, envelopes 1 and 2) and the filter delay (envelopes 1 and 2).
    EnvelopeDelay delays { 1000.0f / 172.0f * 1.25f, 1000.0f / 172.0f * 0.9f };
    EnvelopeControlRate gateEnvelope, envelope1, envelope2;

    // Outputs of the delay lines for this sample.
    float gateDelayed = 0.0f, env1MixDelayed = 0.0f, env2MixDelayed = 0.0f;
    float env1FilterDelayed = 0.0f, env2FilterDelayed = 0.0f;

private:
    // Quiet samples that skipQuiet() may still take (in units of quietUnit) and those
    // taken and not yet counted (below quietUnit): one field, so a step looks at one.
    static constexpr int32_t quietUnit = 1 << 15;
    static constexpr int quietLimit = (1 << 15) - 1;
    int32_t quiet = 0;

    void catchUp() noexcept
    {
        if (quiet != 0)
        {
            const int skipped = quiet & (quietUnit - 1);
            quiet = 0;
            countdown -= (float) skipped;
            delays.skip (skipped);
        }
    }

    // The samples that tick or hold: rare, kept out of the per-sample path.
    template <typename GateSource, typename SettingsSource>
    __attribute__ ((noinline)) void control (GateSource& gateSource, SettingsSource& settings) noexcept
    {
        const bool gate = gateSource();
        if (tickPending)
        {
            countdown = samplesPerTick * 0.82f;
            tickPending = false;
            tick (gate, settings);
            gateValue = (float) gateEnvelope.output() / 255.0f;
            env1Value = (float) envelope1.output() / 255.0f;
            env2Value = (float) envelope2.output() / 255.0f;
            env1Pitch = env1Value;
            env2Pitch = env2Value;
        }
        else
        {
            countdown = samplesPerTick;
            if (holdPhase)
            {
                gateValue = (float) gateEnvelope.output() / 255.0f;
                env1Value = (float) envelope1.output() / 255.0f;
                env2Value = (float) envelope2.output() / 255.0f;
                holdPhase = false;
                env1Pitch = env1Value;
                env2Pitch = env2Value;
            }
            else
            {
                tick (gate, settings);
                gateValue = 0.0015686274f * (float) gateEnvelope.output() + 0.6f * gateValue;
                env1Value = 0.0015686274f * (float) envelope1.output() + 0.6f * env1Value;
                env2Value = 0.0015686274f * (float) envelope2.output() + 0.6f * env2Value;
                holdPhase = true;
            }
        }
        delays.write ({ gateValue, env1Value, env2Value });
        delays.step();
        publishDelayed();
    }

    void publishDelayed() noexcept
    {
        gateDelayed = delays.longOut.gate;
        env1MixDelayed = delays.longOut.env1;
        env2MixDelayed = delays.longOut.env2;
        env1FilterDelayed = delays.shortOut.env1;
        env2FilterDelayed = delays.shortOut.env2;
    }

    template <typename SettingsSource>
    void tick (bool gate, SettingsSource& settings) noexcept
    {
        Settings s1, s2;
        settings (s1, s2);

        for (auto* e : { &gateEnvelope, &envelope1, &envelope2 })
            if (! gate && e->state != EnvelopeControlRate::finishedState)
                e->state = EnvelopeControlRate::releaseState;

        gateEnvelope.sustain = 255;
        gateEnvelope.sustainLevel = 255 * 256;
        gateEnvelope.egTick (0.0, 0.0, 0.0, 1.0, gate);

        tickOne (envelope1, s1, gate);
        tickOne (envelope2, s2, gate);
    }

    static void tickOne (EnvelopeControlRate& e, const Settings& s, bool gate) noexcept
    {
        double sus = s.sustain;
        sus = sus < 0.0 ? 0.0 : (sus > 1.0 ? 1.0 : sus);
        if (! (sus == sus))
            sus = 0.0;
        e.sustain = (uint8_t) std::lround (sus * 255.0);
        e.sustainLevel = (uint16_t) (e.sustain * 256);
        e.egTick (s.attack, s.decay, s.release, s.keyFollowSteps, gate);
    }
};
