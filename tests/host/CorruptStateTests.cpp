// A corrupted project file must not take the host down: damaged state handed to
// the VST3 module (through its wrapper's own framing) is refused or ignored.

#include "../HiddenNesting.h"
#include "../HostStateDocument.h"
#include "PluginHost.h"

#include <random>

using namespace kivtest;

namespace
{
    // JUCE's host keeps the component's bytes base64-encoded in an XML wrapper.
    juce::MemoryBlock componentBytes (const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock bytes;
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (auto* component = xml->getChildByName ("IComponent"))
                bytes.fromBase64Encoding (component->getAllSubText());
        return bytes;
    }

    juce::MemoryBlock withComponentBytes (const juce::MemoryBlock& hostState, const juce::MemoryBlock& bytes)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        xml->deleteAllChildElementsWithTagName ("IEditController");
        auto* component = xml->getChildByName ("IComponent");
        component->deleteAllTextElements();
        component->addTextElement (bytes.toBase64Encoding());
        juce::MemoryBlock out;
        juce::AudioProcessor::copyXmlToBinary (*xml, out);
        return out;
    }

    struct Vst3CorruptState : testing::Test
    {
        void SetUp() override
        {
            plugin = load (Format::vst3);
            ASSERT_NE (plugin, nullptr);
            plugin->getParameters()[0]->setValueNotifyingHost (0.8f);
            plugin->getStateInformation (hostState);
            original = componentBytes (hostState);
            ASSERT_GT (original.getSize(), 200u);
        }

        std::vector<float> values() const
        {
            std::vector<float> v;
            for (auto* p : plugin->getParameters())
                v.push_back (p->getValue());
            return v;
        }

        void feed (const juce::MemoryBlock& bytes)
        {
            auto state = withComponentBytes (hostState, bytes);
            plugin->setStateInformation (state.getData(), (int) state.getSize());
        }

        void expectStillPlays()
        {
            plugin->prepareToPlay (48000.0, 128);
            auto out = render (*plugin, 4, 128, [] (int b, juce::MidiBuffer& m)
            {
                if (b == 0)
                    m.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            });
            EXPECT_TRUE (allFinite (out));
        }

        std::unique_ptr<juce::AudioPluginInstance> plugin;
        juce::MemoryBlock hostState, original;
    };
}

TEST_F (Vst3CorruptState, FlippedBytesInWrapperFramingAreRefused)
{
    const auto before = values();
    const auto size = (int) original.getSize();

    // The wrapper's own framing: the VST2 bank header at the front and the
    // private-data trailer with its size field at the back.
    std::vector<int> positions;
    for (int i = 0; i < 200; ++i)
        positions.push_back (i);
    for (int i = std::max (200, size - 80); i < size; ++i)
        positions.push_back (i);

    for (int position : positions)
    {
        for (uint8_t mask : { (uint8_t) 0xff, (uint8_t) 0x80, (uint8_t) 0x01 })
        {
            auto damaged = original;
            static_cast<uint8_t*> (damaged.getData())[position] ^= mask;
            feed (damaged);
        }
    }

    // Flips in the framing never reach the preset data, so nothing changed.
    EXPECT_EQ (values(), before);
    expectStillPlays();
}

TEST_F (Vst3CorruptState, TruncatedAndRandomStatesAreHarmless)
{
    const auto size = original.getSize();
    for (size_t length : { size_t (0), size_t (1), size_t (4), size_t (8), size_t (12), size_t (100), size_t (159),
                           size_t (160), size_t (161), size / 2, size - 24, size - 16, size - 1 })
        feed (juce::MemoryBlock (original.getData(), std::min (length, size)));

    std::mt19937 random (1234);
    for (int i = 0; i < 200; ++i)
    {
        juce::MemoryBlock junk ((size_t) (random() % 600));
        for (size_t b = 0; b < junk.getSize(); ++b)
            static_cast<uint8_t*> (junk.getData())[b] = (uint8_t) random();

        // Half of them keep a valid-looking header so the deeper paths run.
        if (i % 2 == 0 && junk.getSize() > 8)
            std::memcpy (junk.getData(), original.getData(), 8);
        feed (junk);
    }

    expectStillPlays();
}

// The wrapper's private-data trailer, read by JUCE's ValueTree reader once the
// wrapper's check passes: a value whose byte count disagrees with its type
// (an int said to be one byte long) made the check and the reader part ways,
// and the reader took the bytes after it for a chain of children, one level of
// recursion each.
TEST_F (Vst3CorruptState, PrivateDataReadOtherwiseThanTheReaderReadsIsRefused)
{
    const std::string document = "<kiv><programs><program Volume=\"0.7\"/></programs></kiv>";
    const auto container = kivtest::stateContainer (document);

    juce::MemoryOutputStream tree;
    tree.writeString ("JUCEPrivateData");
    tree.writeCompressedInt (1);
    tree.writeString ("Bypass");
    tree.writeCompressedInt (1); // one byte, then an int's four
    tree.writeByte (1);
    tree.writeByte (0);          // where a one-byte value would end: no children
    for (int i = 0; i < 3; ++i)
        tree.writeByte (0);
    tree.writeCompressedInt (1); // what the reader takes for the count of children
    for (int level = 0; level < 20000; ++level)
    {
        tree.writeString ("a");
        tree.writeCompressedInt (0);
        tree.writeCompressedInt (1);
    }
    tree.writeString ("a");
    tree.writeCompressedInt (0);
    tree.writeCompressedInt (0);

    juce::MemoryOutputStream bytes;
    bytes.write (container.data(), container.size());
    bytes.writeInt64 (0);
    bytes << tree.getMemoryBlock();
    bytes.writeInt64 ((juce::int64) tree.getDataSize());
    bytes << "JUCEPrivateData";

    {
        const kivtest::SmallStack stack;
        feed (bytes.getMemoryBlock());
    }

    // The trailer is ignored; the state before it loads.
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    const auto inner = kivtest::innerDocument (state);
    ASSERT_NE (inner, nullptr);
    auto* program = kivtest::findTag (*inner, "program");
    ASSERT_NE (program, nullptr);
    EXPECT_NEAR (program->getDoubleAttribute ("Volume"), 0.7, 1.0e-6);
    expectStillPlays();
}
