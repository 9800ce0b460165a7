// The delay and the reverb seen from a host: tempo-synced echoes at the
// stopped transport's tempo, and both effects transparent when off or dry.

#include "PluginHost.h"

#include <cstdlib>

using namespace kivtest;

namespace
{
    constexpr double effectsRate = 48000.0;
    constexpr int effectsBlockSize = 256;

    // A play head that always reports a stopped transport at a settable tempo; the delay test
    // expects synced echo times to follow this tempo even while nothing plays.
    struct StoppedTransport : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (false);
            info.setBpm (bpm);
            return info;
        }
        double bpm = 120.0;
    };

    // Matches the full parameter name (up to 100 characters) and sets only the first match; an
    // unknown name records a non-fatal failure and leaves the instance unchanged, so the test
    // still renders.
    void setByName (juce::AudioPluginInstance& p, const juce::String& name, float normalised)
    {
        for (auto* parameter : p.getParameters())
        {
            if (parameter->getName (100) == name)
            {
                parameter->setValueNotifyingHost (normalised);
                return;
            }
        }
        ADD_FAILURE() << "no parameter " << name;
    }

    /** A short note at `noteBlock`, released a few blocks later. */
    juce::AudioBuffer<float> renderNote (juce::AudioPluginInstance& p, int numBlocks, int noteBlock)
    {
        // Key 57 at velocity 100 starts at the start of `noteBlock` and stops four blocks later,
        // 1024 samples (about 21 ms) at 48 kHz.
        return render (p, numBlocks, effectsBlockSize, [noteBlock] (int b, juce::MidiBuffer& m)
        {
            if (b == noteBlock)
                m.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
            if (b == noteBlock + 4)
                m.addEvent (juce::MidiMessage::noteOff (1, 57), 0);
        });
    }

    // Returns the first sample on channel 0 louder than a tenth of that channel's peak, or -1 when
    // the channel is silent (threshold 0). With the delay fully wet the direct note is absent, so
    // this finds the first echo.
    int onset (const juce::AudioBuffer<float>& b)
    {
        const float threshold = 0.1f * b.getMagnitude (0, 0, b.getNumSamples());
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (std::abs (b.getSample (0, i)) > threshold)
                return i;
        return -1;
    }
}

class Effects : public BothFormats {};

TEST_P (Effects, DelayRepeatsAQuarterLaterAtTheStoppedHostTempo)
{
    for (double bpm : { 120.0, 90.0 })
    {
        SCOPED_TRACE (bpm);
        StoppedTransport transport;
        transport.bpm = bpm;

        // The note starts after the echo time has finished gliding in.
        const int noteBlock = (int) (1.0 * effectsRate) / effectsBlockSize;
        // 48000 / 256 truncates to 187, so the note starts at block 187 and the render runs 374
        // blocks. That leaves about a second after the note, more than the 0.667 s quarter at 90
        // bpm.
        const int numBlocks = noteBlock + (int) (1.0 * effectsRate) / effectsBlockSize;

        auto dry = load (GetParam(), effectsRate, effectsBlockSize);
        ASSERT_NE (dry, nullptr);
        dry->setPlayHead (&transport);
        dry->prepareToPlay (effectsRate, effectsBlockSize);
        const auto direct = renderNote (*dry, numBlocks, noteBlock);

        auto wet = load (GetParam(), effectsRate, effectsBlockSize);
        ASSERT_NE (wet, nullptr);
        wet->setPlayHead (&transport);
        setByName (*wet, "FX Delay On", 1.0f);
        setByName (*wet, "FX Delay Dry / Wet", 1.0f); // echoes only
        setByName (*wet, "FX Delay Feedback", 0.0f);
        wet->prepareToPlay (effectsRate, effectsBlockSize);
        const auto echo = renderNote (*wet, numBlocks, noteBlock); // sync on, "1/4" by default
        ASSERT_TRUE (allFinite (echo));

        // A quarter note in samples: 24000 at 120 bpm and 32000 at 90 bpm; the 0.1% tolerance is
        // 24 or 32 samples.
        const double expected = 60.0 / bpm * effectsRate;
        // A positive onset shows the dry note was found after the silent lead-in, so the
        // difference is measured from a real start.
        ASSERT_GT (onset (direct), 0);
        EXPECT_NEAR (onset (echo) - onset (direct), expected, expected * 0.001);

        dry->setPlayHead (nullptr);
        wet->setPlayHead (nullptr);
    }
}

TEST_P (Effects, OffOrDryEffectsPassTheSynthBitForBit)
{
    // Each case gets a fresh instance and the same seed for the voices' random
    // drift (the module shares the C library with us), so every render starts
    // from the same state.
    const auto renderWith = [this] (std::initializer_list<std::pair<const char*, float>> settings)
    {
        // An empty description list counts as a failure and yields an empty buffer, which then
        // fails the level check on the plain render.
        auto found = describe (GetParam());
        EXPECT_FALSE (found.isEmpty());
        if (found.isEmpty())
            return juce::AudioBuffer<float>();
        juce::String error;
        // Seeded immediately before the instance is created and prepared, so any draws made there
        // start from the same seed.
        std::srand (1);
        auto plugin = formatManager().createPluginInstance (*found[0], effectsRate, effectsBlockSize, error);
        EXPECT_NE (plugin, nullptr) << error;
        if (plugin == nullptr)
            return juce::AudioBuffer<float>();
        // Settings go in before prepareToPlay, so each render starts with them in place.
        for (const auto& [name, value] : settings)
            setByName (*plugin, name, value);
        plugin->prepareToPlay (effectsRate, effectsBlockSize);
        // 200 blocks is 51200 samples (about 1.07 s); the note runs from block 2 to block 6 and
        // leaves a long tail.
        return renderNote (*plugin, 200, 2);
    };

    const auto plain = renderWith ({});
    // Requires real output, so the equality checks below cannot pass on two silent renders.
    ASSERT_GT (plain.getMagnitude (0, 0, plain.getNumSamples()), 0.01f);

    const auto same = [&plain] (const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < plain.getNumSamples(); ++i)
                if (b.getSample (ch, i) != plain.getSample (ch, i))
                    return false;
        return true;
    };

    EXPECT_TRUE (same (renderWith ({})));  // the synth itself repeats
    // Reverb on at its largest size but fully dry must add nothing.
    EXPECT_TRUE (same (renderWith ({ { "FX Reverb On", 1.0f }, { "FX Reverb Dry / Wet", 0.0f }, { "FX Reverb Size", 1.0f } })));
    // Delay on with full feedback but fully dry must add nothing.
    EXPECT_TRUE (same (renderWith ({ { "FX Delay On", 1.0f }, { "FX Delay Dry / Wet", 0.0f }, { "FX Delay Feedback", 1.0f } })));
    // With both effects off, a fully wet mix must have no effect.
    EXPECT_TRUE (same (renderWith ({ { "FX Reverb On", 0.0f }, { "FX Delay On", 0.0f },
                                     { "FX Reverb Dry / Wet", 1.0f }, { "FX Delay Dry / Wet", 1.0f } })));
}

KIV_BOTH_FORMATS (Effects);
