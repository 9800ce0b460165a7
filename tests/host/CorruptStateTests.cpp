// A corrupted project file must not take the host down: damaged state handed to
// the VST3 module (through its wrapper's own framing) is refused or ignored.

#include "../HiddenNesting.h"
#include "../HostStateDocument.h"
#include "PluginHost.h"

#include <random>

// The component's own face, to read the answer that JUCE's host drops.
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstcomponent.h"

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

    /** The bytes of a state as a host's stream that cannot tell its size. */
    struct BytesStream : Steinberg::IBStream
    {
        explicit BytesStream (std::vector<uint8_t> b) : bytes (std::move (b)) {}

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
        {
            if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::IBStream_iid)
                || Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown_iid))
            {
                *object = this;
                return Steinberg::kResultOk;
            }
            *object = nullptr;
            return Steinberg::kNoInterface;
        }
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

        Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
        {
            const auto n = (Steinberg::int32) std::min<size_t> ((size_t) std::max (0, numBytes), bytes.size() - position);
            std::memcpy (buffer, bytes.data() + position, (size_t) n);
            position += (size_t) n;
            if (numBytesRead != nullptr)
                *numBytesRead = n;
            return Steinberg::kResultOk;
        }
        Steinberg::tresult PLUGIN_API write (void*, Steinberg::int32, Steinberg::int32*) override { return Steinberg::kResultFalse; }
        Steinberg::tresult PLUGIN_API seek (Steinberg::int64 to, Steinberg::int32 mode, Steinberg::int64* result) override
        {
            if (mode != kIBSeekSet || to < 0 || (size_t) to > bytes.size())
                return Steinberg::kResultFalse;
            position = (size_t) to;
            if (result != nullptr)
                *result = to;
            return Steinberg::kResultOk;
        }
        Steinberg::tresult PLUGIN_API tell (Steinberg::int64* at) override
        {
            if (at != nullptr)
                *at = (Steinberg::int64) position;
            return Steinberg::kResultOk;
        }

        std::vector<uint8_t> bytes;
        size_t position = 0;
    };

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

// The host hears from setState whether the state was applied: one that the
// processor refuses whole (too large, not UTF-8, not its document) is no
// success, where JUCE's wrapper said success for every state it could read.
TEST_F (Vst3CorruptState, SetStateSaysWhenTheStateWasNotApplied)
{
    struct ComponentOf : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    plugin->getExtensions (visitor);
    auto* component = visitor.component;
    ASSERT_NE (component, nullptr);
    const auto setState = [&] (std::vector<uint8_t> bytes)
    {
        BytesStream stream (std::move (bytes));
        return component->setState (&stream);
    };

    const auto* first = static_cast<const uint8_t*> (original.getData());
    EXPECT_EQ (setState ({ first, first + original.getSize() }), Steinberg::kResultTrue);
    const std::string body = "><programs><program Volume=\"0.7\"/></programs>";
    EXPECT_EQ (setState (kivtest::stateContainer ("<kiv" + body + "</kiv>")), Steinberg::kResultTrue);

    const std::pair<const char*, std::string> refused[] = {
        { "over 1 MB", "<kiv pad=\"" + std::string (1200 * 1024, 'x') + "\"" + body + "</kiv>" },
        { "no UTF-8", "<kiv author=\"\xc3\x28\"" + body + "</kiv>" },
        { "another root", "<other" + body + "</other>" },
        { "no programs", "<kiv version=\"9\"/>" },
    };
    for (const auto& [what, text] : refused)
        EXPECT_EQ (setState (kivtest::stateContainer (text)), Steinberg::kResultFalse) << what;
    EXPECT_EQ (setState (std::vector<uint8_t> (300, 0xa5)), Steinberg::kResultFalse);
    expectStillPlays();
}

// The bypass the host switched travels in the wrapper's private data and comes
// back with the state, either way.
TEST (Vst3State, BypassComesBackWithTheState)
{
    const auto bypassOf = [] (juce::AudioPluginInstance& p) -> juce::AudioProcessorParameter*
    {
        for (auto* parameter : p.getParameters())
            if (parameter->getName (100).equalsIgnoreCase ("Bypass"))
                return parameter;
        return nullptr;
    };

    for (const float bypassed : { 1.0f, 0.0f })
    {
        auto saved = load (Format::vst3);
        ASSERT_NE (saved, nullptr);
        ASSERT_NE (bypassOf (*saved), nullptr);
        bypassOf (*saved)->setValueNotifyingHost (bypassed);
        juce::MemoryBlock state;
        saved->getStateInformation (state);

        auto restored = load (Format::vst3);
        ASSERT_NE (restored, nullptr);
        bypassOf (*restored)->setValueNotifyingHost (1.0f - bypassed);
        restored->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (bypassOf (*restored)->getValue(), bypassed);
    }
}
