// The output EQ seen from a host: bands that arrive with a preset shape the
// instrument's output block by block while "eqOn" is set, on the placement
// they ask for.

#include "PluginHost.h"

using namespace kivtest;

namespace
{
    /** Installs the preset a new instance starts with. */
    void installDefaultPreset (const juce::String& programAttributes, const juce::String& bands)
    {
        const auto file = presetFolder().getChildFile ("default.kivq5r");
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<kiv curprogram=\"0\" version=\"9\"><programs><program " + programAttributes + ">"
                              "<parametriceq>" + bands + "</parametriceq></program></programs></kiv>");
    }

    struct Levels { float left = 0.0f, right = 0.0f; };

    /** A low note held for a second; RMS of each channel after the attack. */
    Levels playLowNote (Format format)
    {
        constexpr double rate = 44100.0;
        constexpr int block = 480;
        auto plugin = load (format, rate, block);
        if (plugin == nullptr)
            return {};
        plugin->prepareToPlay (rate, block);

        juce::AudioBuffer<float> audio (2, block);
        double left = 0.0, right = 0.0;
        int counted = 0;
        for (int b = 0; b < (int) rate / block; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 45, (juce::uint8) 100), 0);
            audio.clear();
            plugin->processBlock (audio, midi);
            if (b < 20)
                continue;
            for (int i = 0; i < block; ++i)
            {
                left += audio.getSample (0, i) * audio.getSample (0, i);
                right += audio.getSample (1, i) * audio.getSample (1, i);
            }
            counted += block;
        }
        plugin->releaseResources();
        return { (float) std::sqrt (left / counted), (float) std::sqrt (right / counted) };
    }

    class EqHost : public BothFormats
    {
    protected:
        void TearDown() override { emptyPresetFolder(); }
    };

    // An eight-stage high pass far above the note.
    const juce::String steepHighPass = "<eq type=\"4\" frequency=\"6000\" q=\"0.7071\" dboctave=\"5\" mode=\"MODE\" on=\"1\" enabled=\"1\"/>";
}

TEST_P (EqHost, PresetBandsShapeTheOutputOnTheirPlacementWhileEqOn)
{
    installDefaultPreset ("eqOn=\"0\"", steepHighPass.replace ("MODE", "0"));
    const auto bypassed = playLowNote (GetParam());
    ASSERT_GT (bypassed.left, 1.0e-3f);
    ASSERT_GT (bypassed.right, 1.0e-3f);

    installDefaultPreset ("eqOn=\"1\"", steepHighPass.replace ("MODE", "0"));
    const auto stereo = playLowNote (GetParam());
    EXPECT_LT (stereo.left, bypassed.left * 0.15f);
    EXPECT_LT (stereo.right, bypassed.right * 0.15f);

    installDefaultPreset ("eqOn=\"1\"", steepHighPass.replace ("MODE", "1"));
    const auto leftOnly = playLowNote (GetParam());
    EXPECT_LT (leftOnly.left, bypassed.left * 0.15f);
    EXPECT_NEAR (leftOnly.right, bypassed.right, bypassed.right * 0.2f);

    // A band that exists but is switched out leaves the sound alone.
    installDefaultPreset ("eqOn=\"1\"", steepHighPass.replace ("MODE", "0").replace ("enabled=\"1\"", "enabled=\"0\""));
    const auto disabled = playLowNote (GetParam());
    EXPECT_NEAR (disabled.left, bypassed.left, bypassed.left * 0.2f);
}

KIV_BOTH_FORMATS (EqHost);
