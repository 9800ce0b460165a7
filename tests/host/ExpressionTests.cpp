// Per-note expression seen from outside: MPE pitch bend moves only its note; a
// bend sent before MPE is switched on holds for the zone.

#include "PluginHost.h"

using namespace kivtest;

namespace
{
    // Power of one frequency in a mono signal (Goertzel).
    double powerAt (const float* x, int n, double frequency, double rate)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * frequency / rate;
        const double c = 2.0 * std::cos (w);
        double s1 = 0.0, s2 = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double s0 = x[i] + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return (s1 * s1 + s2 * s2 - c * s1 * s2) / ((double) n * n);
    }
}

class Expression : public BothFormats {};

TEST_P (Expression, MpePitchBendMovesOnlyItsNote)
{
    auto plugin = load (GetParam(), 48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    auto* mpe = findParameter (*plugin, "MPE");
    ASSERT_NE (mpe, nullptr);
    mpe->setValueNotifyingHost (1.0f);

    plugin->prepareToPlay (48000.0, 256);
    constexpr int blocks = 150;
    auto out = render (*plugin, blocks, 256, [] (int b, juce::MidiBuffer& m)
    {
        if (b == 1)
        {
            m.addEvent (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100), 0);
            m.addEvent (juce::MidiMessage::noteOn (3, 67, (juce::uint8) 100), 0);
        }
        if (b == 10)
            m.addEvent (juce::MidiMessage::pitchWheel (2, 8192 + 8191 / 48), 0); // +1 semitone on channel 2 only
    });
    ASSERT_TRUE (allFinite (out));

    // Default patch: 16' range, so key 60 sounds at 130.8 Hz and key 67 at 196 Hz.
    const int start = 60 * 256, length = 80 * 256;
    const float* x = out.getReadPointer (0) + start;
    const double rate = 48000.0;
    auto hz = [] (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0) / 2.0; };

    EXPECT_GT (powerAt (x, length, hz (61), rate), 10.0 * powerAt (x, length, hz (60), rate));
    EXPECT_GT (powerAt (x, length, hz (67), rate), 10.0 * powerAt (x, length, hz (68), rate));
}

// A controller sets its master bend, then the player switches MPE on: the next
// note plays bent, as it would had MPE been on all along.
TEST_P (Expression, MasterBendSentBeforeMpeIsOnBendsTheNextNote)
{
    auto plugin = load (GetParam(), 48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    auto* mpe = findParameter (*plugin, "MPE");
    auto* bendRange = findParameter (*plugin, "Bend Range");
    ASSERT_TRUE (mpe != nullptr && bendRange != nullptr);
    bendRange->setValueNotifyingHost (1.0f); // 12 semitones

    plugin->prepareToPlay (48000.0, 256);
    constexpr int blocks = 120;
    juce::AudioBuffer<float> out (2, blocks * 256);
    juce::AudioBuffer<float> block (juce::jmax (2, plugin->getTotalNumOutputChannels()), 256);
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer m;
        if (b == 1)
            m.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 0); // master channel, full up
        if (b == 2)
            mpe->setValueNotifyingHost (1.0f);
        if (b == 4)
            m.addEvent (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100), 0);
        block.clear();
        plugin->processBlock (block, m);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, b * 256, block, ch, 0, 256);
    }
    ASSERT_TRUE (allFinite (out));

    const int start = 40 * 256, length = 80 * 256;
    const float* x = out.getReadPointer (0) + start;
    auto hz = [] (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0) / 2.0; };
    EXPECT_GT (powerAt (x, length, hz (72), 48000.0), 10.0 * powerAt (x, length, hz (60), 48000.0))
        << "key 60 an octave up";
}

KIV_BOTH_FORMATS (Expression);
