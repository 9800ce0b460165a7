// The EQ panel inside the built modules' FX panel, driven with XTest mouse
// events: each gesture changes the band it makes, and the rendered sound
// follows.

#include "EditorHarness.h"
#include "Screenshots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using kivtest::EditorSession;
using kivtest::ModuleFormat;
using kivtest::formatLabel;

namespace
{
    /** A held note through the instance; the level (dB) of its partial nearest `hz`. */
    double partialLevel (juce::AudioPluginInstance& plugin, double hz)
    {
        constexpr double rate = 48000.0;
        constexpr int block = 480, length = 1 << 15;
        plugin.prepareToPlay (rate, block);
        juce::AudioBuffer<float> audio (2, block);
        std::vector<float> steady;
        const int blocks = (int) (rate * 0.4) / block + length / block + 1;
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 45, (juce::uint8) 100), 0);
            if (b == blocks - 1)
                midi.addEvent (juce::MidiMessage::noteOff (1, 45), block - 1);
            audio.clear();
            plugin.processBlock (audio, midi);
            if (b >= blocks - length / block - 1)
                steady.insert (steady.end(), audio.getReadPointer (0), audio.getReadPointer (0) + block);
        }
        plugin.releaseResources();

        // Energy of the 110 Hz note's partial nearest hz, summed over +-40 Hz.
        const double partial = std::round (hz / 110.0) * 110.0;
        double energy = 0.0;
        for (double f = partial - 40.0; f <= partial + 40.0; f += rate / (double) steady.size())
        {
            std::complex<double> sum;
            const double w = 2.0 * juce::MathConstants<double>::pi * f / rate;
            for (size_t i = 0; i < steady.size(); ++i)
            {
                const double window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) i / (double) steady.size());
                sum += (double) steady[i] * window * std::polar (1.0, -w * (double) i);
            }
            energy += std::norm (sum);
        }
        return 10.0 * std::log10 (energy + 1.0e-30);
    }

    class EqEditorTest : public testing::TestWithParam<ModuleFormat> {};
}

TEST_P (EqEditorTest, GesturesEditTheBandsAndTheSoundFollows)
{
    EditorSession editor (GetParam());
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";

    ASSERT_TRUE (editor.clickComponent ("fxPanelButton"));
    const juce::String graphClass ("KivGraphicEq<EqFilterAdvanced>");
    ASSERT_TRUE (editor.waitFor ([&] { auto g = editor.find (graphClass); return g.has_value() && g->showing; }));
    const auto graph = editor.find (graphClass)->logical;
    const float range = 34.0f; // a fresh instance's visible range

    // The EQ's switch: the host sees "eqOn" and the graph turns opaque.
    auto onButton = editor.find ("EqComponent");
    ASSERT_TRUE (onButton.has_value());
    editor.click ({ onButton->logical.getX() + 30.0f, onButton->logical.getY() + 21.0f });
    ASSERT_TRUE (editor.waitFor ([&] { return editor.find (graphClass)->alpha > 0.99f; }));

    const auto before = partialLevel (editor.instance(), 990.0);

    // Double click in the middle, a quarter from the top: a bell near 1 kHz at
    // about +R/2, and the band editor opens beside it.
    const juce::Point<float> spot { graph.getX() + graph.getWidth() * 0.57f, graph.getY() + graph.getHeight() * 0.25f };
    editor.doubleClick (spot);
    ASSERT_TRUE (editor.waitFor ([&] { auto e = editor.find ("KivGraphicEqSetting"); return e.has_value() && e->showing; }));
    const auto boosted = partialLevel (editor.instance(), 990.0);
    EXPECT_NEAR (boosted - before, range / 2.0f, 1.5);

    // Drag the handle down by a third of the half height: the gain falls by R / 3.
    editor.drag (spot, spot + juce::Point<float> (0.0f, graph.getHeight() / 6.0f));
    editor.pump (200);
    const auto lowered = partialLevel (editor.instance(), 990.0);
    EXPECT_NEAR (lowered - boosted, -(range / 3.0f), 1.5);

    // Double click on the handle frees the band: the sound is back as it was.
    const juce::Point<float> handle { spot.x, spot.y + graph.getHeight() / 6.0f };
    editor.doubleClick (handle);
    editor.pump (200);
    EXPECT_NEAR (partialLevel (editor.instance(), 990.0), before, 1.0);

    kivtest::dumpOnFailure (editor, "eq-editor");
}

INSTANTIATE_TEST_SUITE_P (Modules, EqEditorTest, testing::Values (ModuleFormat::vst3, ModuleFormat::vst2), formatLabel);
