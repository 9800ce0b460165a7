// A parameter's own text, typed back through the host, gives that text again:
// VST3 through the controller's string-to-value, VST2 through the
// effString2Parameter opcode (JUCE's VST2 hosting parses text itself).

#include "PluginHost.h"
#include "pluginterfaces/vst2.x/aeffect.h"

using namespace kivtest;

namespace
{
    class ParameterText : public BothFormats {};

    /** The normalised value the plug-in gives `text` for parameter `index`. */
    float valueForText (juce::AudioPluginInstance& plugin, Format format, int index, const juce::String& text)
    {
        // JUCE's VST3 hosting answers this through the controller's string-to-value conversion.
        if (format == Format::vst3)
            return plugin.getParameters()[index]->getValueForText (text);

        // getExtensions calls visitVSTClient only for a VST2 instance; it hands over the raw
        // AEffect.
        struct EffectOf : juce::ExtensionsVisitor
        {
            void visitVSTClient (const VSTClient& client) override { effect = client.getAEffectPtr(); }
            AEffect* effect = nullptr;
        } visitor;
        plugin.getExtensions (visitor);
        auto* effect = visitor.effect;
        // The dispatcher takes a writable char*, so the text is copied with its terminating zero.
        juce::HeapBlock<char> copy (text.getNumBytesAsUTF8() + 1);
        text.copyToUTF8 (copy.get(), text.getNumBytesAsUTF8() + 1);
        // A non-zero return means the plug-in accepted the text; getParameter then reads the
        // normalised value it set.
        EXPECT_NE (effect->dispatcher (effect, effString2Parameter, index, 0, copy.get(), 0.0f), 0) << text;
        return effect->getParameter (effect, index);
    }

    // Sets, then reads back, so the text is the plug-in's own for that value.
    juce::String textAt (juce::AudioProcessorParameter& p, float normalised)
    {
        p.setValueNotifyingHost (normalised);
        return p.getCurrentValueAsText();
    }

    int indexOf (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        for (int i = 0; i < 92; ++i)
            if (plugin.getParameters()[i]->getName (100) == name)
                return i;
        // On a miss, records a failure and returns 0 so the test carries on.
        ADD_FAILURE() << name;
        return 0;
    }
}

TEST_P (ParameterText, EveryParameterTextTypedBackGivesTheSameText)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    const auto& parameters = plugin->getParameters();
    ASSERT_GE (parameters.size(), 92);

    // The three sync switches are left out of the sweep and set to each end, so every other
    // parameter is checked under both settings.
    const int switches[] = { indexOf (*plugin, "FX Delay Sync"), indexOf (*plugin, "LFO Sync"), indexOf (*plugin, "Arp Sync Mode") };
    for (float sync : { 0.0f, 1.0f })
    {
        for (int s : switches)
            parameters[s]->setValueNotifyingHost (sync);

        for (int i = 0; i < 92; ++i)
        {
            if (std::find (std::begin (switches), std::end (switches), i) != std::end (switches))
                continue;
            auto& p = *parameters[i];
            // Eleven... 41 points from 0 to 1 in steps of 0.025; texts are compared rather than
            // values, since several values can show the same text.
            for (int k = 0; k <= 40; ++k)
            {
                const auto text = textAt (p, (float) k / 40.0f);
                const auto back = valueForText (*plugin, GetParam(), i, text);
                EXPECT_EQ (textAt (p, back), text) << p.getName (100) << " at " << k << "/40, sync " << sync;
            }
        }
    }
    plugin->releaseResources();
}

TEST_P (ParameterText, WhatAPersonTypes)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    // Sync off makes FX Delay Time read seconds; the sync case itself comes last.
    plugin->getParameters()[indexOf (*plugin, "FX Delay Sync")]->setValueNotifyingHost (0.0f);

    struct Case { const char* name; const char* typed; const char* shown; };
    const Case cases[] = {
        { "DCO1 Range", "16'", "16'" }, { "DCO1 Range", "8'", "8'" }, { "DCO1 Range", "4", "4'" }, { "DCO2 Range", "2'", "2'" },
        { "Arp Range", "3 Octave", "3 Octave" }, { "Arp Range", "2", "2 Octave" }, { "VCA Env Mode", "ENV 2", "ENV 2" },
        { "VCA Env Mode", "gate", "GATE" }, { "DCO2 CrossMod", "x mod sync", "X MOD SYNC" }, { "HP Cutoff", "hp 1", "HP 1" },
        { "LFO Waveform", "s&h", "S & H" }, { "Arp Mode", "u&d ii", "U&D II" },
        { "Volume", "2.5", "2.50" }, { "FX Reverb Delay", "250 ms", "250 ms" }, { "FX Reverb Delay", "0.25 s", "250 ms" },
        { "FX Delay Time", "0.34 s", "0.34 s" }, { "FX Reverb Dry / Wet", "off", "OFF" }, { "DCO2 Fine Tune", "63", "63" },
        { "FX Delay Sync", "on", "ON" }, // last: the delay time above reads seconds
    };
    for (const auto& c : cases)
    {
        const int i = indexOf (*plugin, c.name);
        auto& p = *plugin->getParameters()[i];
        // Typed text goes to a value, then that value is shown; both must give the expected text.
        EXPECT_EQ (textAt (p, valueForText (*plugin, GetParam(), i, c.typed)), juce::String (c.shown)) << c.name << " \"" << c.typed << "\"";
    }
    plugin->releaseResources();
}

KIV_BOTH_FORMATS (ParameterText);
