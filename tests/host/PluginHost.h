#pragma once

// Loads the built plug-in modules through JUCE's own hosting, as a DAW does.

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace kivtest
{
    enum class Format { vst3, vst2 };

    inline const char* formatName (Format f) { return f == Format::vst3 ? "VST3" : "VST"; }
    /** The VST3 bundle folder (NAME.vst3) around the built binary. */
    inline juce::String vst3BundlePath()
    {
        return juce::File (KIV_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
    }

    inline juce::String modulePath (Format f) { return f == Format::vst3 ? vst3BundlePath() : juce::String (KIV_VST2_PATH); }

    inline juce::AudioPluginFormatManager& formatManager()
    {
        static juce::AudioPluginFormatManager manager;
        if (manager.getNumFormats() == 0)
            manager.addDefaultFormats();
        return manager;
    }

    inline juce::AudioPluginFormat* findFormat (Format f)
    {
        for (auto* format : formatManager().getFormats())
            if (format->getName() == formatName (f))
                return format;
        return nullptr;
    }

    /** Scans the module file and returns its descriptions. */
    inline juce::OwnedArray<juce::PluginDescription> describe (Format f)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        if (auto* format = findFormat (f))
            format->findAllTypesForFile (found, modulePath (f));
        return found;
    }

    inline std::unique_ptr<juce::AudioPluginInstance> load (Format f, double rate = 48000.0, int block = 512)
    {
        auto found = describe (f);
        if (found.isEmpty())
            return {};

        juce::String error;
        auto instance = formatManager().createPluginInstance (*found[0], rate, block, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    /** Renders `numBlocks` blocks; `midiAt` may add events per block. */
    template <typename MidiFn>
    juce::AudioBuffer<float> render (juce::AudioPluginInstance& p, int numBlocks, int blockSize, MidiFn&& midiAt)
    {
        juce::AudioBuffer<float> out (2, numBlocks * blockSize);
        juce::AudioBuffer<float> block (juce::jmax (2, p.getTotalNumOutputChannels()), blockSize);

        for (int b = 0; b < numBlocks; ++b)
        {
            juce::MidiBuffer midi;
            midiAt (b, midi);
            block.clear();
            p.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
        }
        return out;
    }

    inline bool allFinite (const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (! std::isfinite (b.getSample (ch, i)))
                    return false;
        return true;
    }

    /** `inner` (the processor's own state) framed as the host of `format`
        hands it back; `saved` is a state that host saved from the module. */
    inline juce::MemoryBlock hostStateHolding (Format format, const juce::MemoryBlock& saved, const juce::MemoryBlock& inner)
    {
        juce::MemoryBlock out;
        if (format == Format::vst3)
        {
            // JUCE's VST3 host keeps the component's bytes base64 inside its own XML.
            juce::XmlElement state ("VST3PluginState");
            state.createNewChildElement ("IComponent")->addTextElement (inner.toBase64Encoding());
            juce::AudioProcessor::copyXmlToBinary (state, out);
            return out;
        }

        // JUCE's VST2 host keeps a bank chunk: its header, then the chunk; both sizes big-endian.
        const char magic[] = { 'V', 'C', '2', '!' };
        const auto* bytes = static_cast<const char*> (saved.getData());
        size_t at = 0;
        while (at + 4 <= saved.getSize() && std::memcmp (bytes + at, magic, 4) != 0)
            ++at;
        EXPECT_TRUE (at >= 8 && at + 4 <= saved.getSize());
        out.append (bytes, at);
        out.append (inner.getData(), inner.getSize());
        const auto putBigEndian = [&out] (size_t offset, size_t value)
        {
            const auto v = juce::ByteOrder::swapIfLittleEndian ((juce::uint32) value);
            out.copyFrom (&v, (int) offset, 4);
        };
        putBigEndian (at - 4, inner.getSize());
        putBigEndian (4, out.getSize() - 8);
        return out;
    }

    /** A block's MIDI: each message at its sample position. */
    /** The host-side parameter whose name is `name`, or nullptr. */
    inline juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& p, const juce::String& name)
    {
        for (auto* parameter : p.getParameters())
            if (parameter->getName (100) == name)
                return parameter;
        return nullptr;
    }

    using Bytes = std::vector<juce::uint8>;

    /** A whole-tone SysEx dump named `name` (padded with spaces to ten bytes);
        every tone byte 0 except those in `tone`. */
    inline Bytes toneDump (const char* name, std::initializer_list<std::pair<int, juce::uint8>> tone = {})
    {
        Bytes m { 0xf0, 0x41, 0x35, 0x00, 0x21, 0x20, 0x01 };
        Bytes data (59, 0);
        for (int i = 0; i < 10; ++i)
            data[(size_t) i] = (juce::uint8) (i < (int) std::strlen (name) ? name[i] : ' ');
        for (auto [number, value] : tone)
            data[(size_t) number] = value;
        m.insert (m.end(), data.begin(), data.end());
        m.push_back (0xf7);
        return m;
    }

    inline juce::MidiBuffer events (std::initializer_list<std::pair<juce::MidiMessage, int>> list)
    {
        juce::MidiBuffer b;
        for (const auto& [message, position] : list)
            b.addEvent (message, position);
        return b;
    }

    /** The preset folder of the test home. */
    inline juce::File presetFolder() { return juce::File ("~/.wembrook/KIV-Q5R/presets"); }

    /** Empties the test home's preset folder but for the sub-folder that keeps
        the factory bank (and its default patch) out of the tests after it. */
    inline void emptyPresetFolder()
    {
        const juce::File folder = presetFolder();
        folder.deleteRecursively();
        folder.getChildFile ("Tests").createDirectory();
    }

    /** Parameterises a test over both formats. */
    class BothFormats : public testing::TestWithParam<Format> {};

    inline std::string formatLabel (const testing::TestParamInfo<Format>& info)
    {
        return info.param == Format::vst3 ? "VST3" : "VST2";
    }
}

#define KIV_BOTH_FORMATS(suite) \
    INSTANTIATE_TEST_SUITE_P (Modules, suite, testing::Values (kivtest::Format::vst3, kivtest::Format::vst2), kivtest::formatLabel)
