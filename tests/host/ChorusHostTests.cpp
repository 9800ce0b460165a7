// The chorus seen from a host: its mode parameter switches a stereo
// modulated delay in and out of the engine's output.

#include "PluginHost.h"

#include <cmath>

using namespace kivtest;

namespace
{
    struct Energies { double total = 0.0, side = 0.0; };

    /** Plays one note for `seconds` and sums the output's energy and its L-R energy after the attack. */
    Energies playNote (Format format, float chorusValue, double seconds)
    {
        constexpr double rate = 44100.0;
        constexpr int block = 512;
        auto plugin = load (format, rate, block);
        if (plugin == nullptr)
            return {};
        plugin->prepareToPlay (rate, block);
        if (auto* mode = findParameter (*plugin, "Chorus Mode"))
            mode->setValueNotifyingHost (chorusValue);

        Energies e;
        juce::AudioBuffer<float> audio (2, block);
        const int blocks = (int) (seconds * rate / block);
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
            audio.clear();
            plugin->processBlock (audio, midi);
            if (b * block < rate * 0.3)
                continue;
            for (int i = 0; i < block; ++i)
            {
                const double l = audio.getSample (0, i), r = audio.getSample (1, i);
                e.total += l * l + r * r;
                e.side += (l - r) * (l - r);
            }
        }
        plugin->releaseResources();
        return e;
    }
}

class ChorusHost : public BothFormats {};

TEST_P (ChorusHost, ModesOneAndTwoSpreadTheNoteModeZeroLeavesItAlone)
{
    const auto off = playNote (GetParam(), 0.0f, 1.5);
    ASSERT_GT (off.total, 1.0e-3);

    for (float value : { 0.5f, 1.0f })
    {
        const auto on = playNote (GetParam(), value, 1.5);
        ASSERT_GT (on.total, 1.0e-3) << value;
        EXPECT_GT (on.side / on.total, 10.0 * off.side / off.total + 1.0e-3) << value;
    }
}

KIV_BOTH_FORMATS (ChorusHost);
