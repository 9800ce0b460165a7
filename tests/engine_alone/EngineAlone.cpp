// The engine library on its own, as a program links it: JUCE's core and audio
// basics and nothing of the processor, the editor or the other JUCE modules.
// It plays one note; the exit status says whether it was heard.

#include <juce_core/juce_core.h>

#include "engine/IKivEngineHost.h"
#include "engine/SynthEngine.h"
#include "engine/shared/ParamIds.h"

#include <atomic>
#include <cmath>
#include <cstdio>

namespace
{
struct QuietHost final : IKivEngineHost
{
    void lfoRateTextChanged (const char*) noexcept override {}
    void arpRateTextChanged (const char*) noexcept override {}
};

struct Level
{
    double sumOfSquares = 0.0;
    float peak = 0.0f;
    bool finite = true;
    int samples = 0;

    void add (float sample)
    {
        finite = finite && std::isfinite (sample);
        sumOfSquares += (double) sample * sample;
        peak = std::max (peak, std::abs (sample));
        ++samples;
    }

    double rms() const { return samples > 0 ? std::sqrt (sumOfSquares / samples) : 0.0; }
};

Level render (SynthEngine& engine, int samples)
{
    Level level;
    for (int i = 0; i < samples; ++i)
    {
        float left = 0.0f, right = 0.0f;
        engine.process (&left, &right);
        level.add (left);
        level.add (right);
    }
    return level;
}
} // namespace

int main()
{
    constexpr float sampleRate = 48000.0f;
    QuietHost host;
    SynthEngine engine (host);
    // The host side's real value, which outlives the engine.
    std::atomic<float> volume { 0.5f };
    engine.bindParameter (paramVolume, volume);
    engine.setSampleRate (sampleRate);
    engine.applyParameterChanges();

    const auto before = render (engine, (int) sampleRate / 10);
    engine.setNoteOn (1, 60, 1.0f);
    const auto held = render (engine, (int) sampleRate / 2);

    std::printf ("before the note: peak %g; note held: rms %g, peak %g\n",
                 (double) before.peak, held.rms(), (double) held.peak);
    if (! before.finite || ! held.finite || before.peak != 0.0f)
    {
        std::printf ("FAILED: the engine was not silent and finite before the note\n");
        return 1;
    }
    if (held.rms() < 0.01 || held.peak > 4.0f)
    {
        std::printf ("FAILED: the note was not heard at a sane level\n");
        return 1;
    }
    return 0;
}
