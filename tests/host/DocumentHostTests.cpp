// What the module hands a host it takes back: a state saved after a program
// change to a preset whose name or texts JUCE's writer escaped past what the
// reader takes reopens with its sound; a state that would be too large to
// read back is refused to the host, not handed out; and a state answered
// false leaves the instance as it was.

#include "../HiddenNesting.h"
#include "../HostStateDocument.h"
#include "PluginHost.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstcomponent.h"

using namespace kivtest;

namespace
{
    struct HostDocuments : BothFormats
    {
        void TearDown() override { emptyPresetFolder(); }
    };

    juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        return state;
    }

    juce::String rootAttribute (juce::AudioPluginInstance& plugin, const char* name)
    {
        const auto document = innerDocument (stateOf (plugin));
        return document != nullptr ? document->getStringAttribute (name, "(none)") : "(no document)";
    }

    double volumeOf (juce::AudioPluginInstance& plugin)
    {
        const auto document = innerDocument (stateOf (plugin));
        const auto* program = document == nullptr ? nullptr
                            : findElement (std::as_const (*document), [] (const juce::XmlElement& e) { return e.hasAttribute ("Volume"); });
        return program != nullptr ? program->getDoubleAttribute ("Volume", -1.0) : -1.0;
    }

    juce::String repeated (const juce::String& unit, int times)
    {
        std::string bytes;
        const std::string one (unit.toRawUTF8());
        bytes.reserve (one.size() * (size_t) times);
        for (int i = 0; i < times; ++i)
            bytes += one;
        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    }
}

TEST_P (HostDocuments, AStateSavedAfterAProgramChangeReopensWithItsSound)
{
    struct Case { const char* what; juce::String name; juce::String description; };
    const Case cases[] = {
        { "U+FFFF in the file name", "Lead " + juce::String::charToString (0xffff), "short" },
        { "U+FFFE in the file name", juce::String::charToString (0xfffe) + "Pad", "short" },
        // 406 KB as UTF-8, 1.2 MB written as references.
        { "a long description in \xc3\xa9", "Long", repeated (juce::String::charToString (0xe9), 203000) },
    };
    for (const auto& c : cases)
    {
        emptyPresetFolder();
        // Written as UTF-8, as a player's editor writes it.
        const auto file = presetFolder().getChildFile ("Tests/" + c.name + ".kivq5r");
        ASSERT_TRUE (file.replaceWithText ("<kiv description=\"" + c.description
                                           + "\"><programs><program Volume=\"0.375\"/></programs></kiv>")) << c.what;

        auto source = load (GetParam());
        ASSERT_NE (source, nullptr);
        source->setNonRealtime (true);
        source->prepareToPlay (48000.0, 64);
        render (*source, 1, 64, [] (int, juce::MidiBuffer& m) { m.addEvent (juce::MidiMessage::programChange (1, 0), 0); });
        ASSERT_NEAR (volumeOf (*source), 0.375, 1.0e-6) << c.what;
        const auto saved = stateOf (*source);
        source->releaseResources();

        auto reopened = load (GetParam());
        ASSERT_NE (reopened, nullptr);
        reopened->setStateInformation (saved.getData(), (int) saved.getSize());
        const auto document = innerDocument (stateOf (*reopened));
        ASSERT_NE (document, nullptr) << c.what;
        const auto* program = findTag (std::as_const (*document), "program");
        ASSERT_NE (program, nullptr) << c.what;
        EXPECT_NEAR (program->getDoubleAttribute ("Volume"), 0.375, 1.0e-6) << c.what;
        EXPECT_TRUE (document->getStringAttribute ("description") == c.description) << c.what;
    }
}

// A document without a program is refused (CLAP false, VST3 kResultFalse) and
// so must leave the instance as it was: the preset record too.
TEST_P (HostDocuments, AStateWithoutAProgramLeavesThePresetRecord)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    const auto saved = stateOf (*plugin);
    const auto withDocument = [&] (const std::string& text)
    {
        const auto bytes = stateContainer (text);
        return hostStateHolding (GetParam(), saved, juce::MemoryBlock (bytes.data(), bytes.size()));
    };

    const auto good = withDocument ("<kiv author=\"Before\"><programs><program Volume=\"0.25\"/></programs></kiv>");
    plugin->setStateInformation (good.getData(), (int) good.getSize());
    ASSERT_EQ (rootAttribute (*plugin, "author"), "Before");

    for (const auto* text : { "<kiv author=\"Thief\" description=\"taken\"/>",
                              "<kiv author=\"Thief\" description=\"taken\"><programs/></kiv>" })
    {
        const auto bad = withDocument (text);
        plugin->setStateInformation (bad.getData(), (int) bad.getSize());
        EXPECT_EQ (rootAttribute (*plugin, "author"), "Before") << text;
        EXPECT_EQ (rootAttribute (*plugin, "description"), "(none)") << text;
        EXPECT_NEAR (volumeOf (*plugin), 0.25, 1.0e-6) << text;
    }
}

KIV_BOTH_FORMATS (HostDocuments);

namespace
{
    /** A host's stream that takes what the component writes. */
    struct WrittenStream : Steinberg::IBStream
    {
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
        Steinberg::tresult PLUGIN_API read (void*, Steinberg::int32, Steinberg::int32*) override { return Steinberg::kResultFalse; }
        Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* written) override
        {
            bytes.append (buffer, (size_t) std::max (0, numBytes));
            if (written != nullptr)
                *written = numBytes;
            return Steinberg::kResultOk;
        }
        Steinberg::tresult PLUGIN_API seek (Steinberg::int64, Steinberg::int32, Steinberg::int64*) override { return Steinberg::kResultFalse; }
        Steinberg::tresult PLUGIN_API tell (Steinberg::int64* at) override
        {
            if (at != nullptr)
                *at = (Steinberg::int64) bytes.getSize();
            return Steinberg::kResultOk;
        }

        juce::MemoryBlock bytes;
    };
}

// 400,000 quotes read as 400 KB and would be written as 2.4 MB (each one
// "&quot;"), which the reader refuses: the host is told the state could not
// be saved instead of being handed one that reopens without its sound.
TEST (Vst3Document, AStateTooLargeToReadBackIsRefusedToTheHost)
{
    auto plugin = load (Format::vst3);
    ASSERT_NE (plugin, nullptr);
    struct ComponentOf : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    plugin->getExtensions (visitor);
    ASSERT_NE (visitor.component, nullptr);

    const auto saved = stateOf (*plugin);
    const auto withDocument = [&] (const std::string& text)
    {
        const auto bytes = stateContainer (text);
        return hostStateHolding (Format::vst3, saved, juce::MemoryBlock (bytes.data(), bytes.size()));
    };
    const std::string program = "<programs><program Volume=\"0.25\"/></programs></kiv>";

    const auto quotes = withDocument ("<kiv description='" + std::string (400000, '"') + "'>" + program);
    plugin->setStateInformation (quotes.getData(), (int) quotes.getSize());
    WrittenStream refused;
    EXPECT_EQ (visitor.component->getState (&refused), Steinberg::kResultFalse);

    const auto fits = withDocument ("<kiv description='" + std::string (100000, '"') + "'>" + program);
    plugin->setStateInformation (fits.getData(), (int) fits.getSize());
    WrittenStream written;
    EXPECT_EQ (visitor.component->getState (&written), Steinberg::kResultOk);
    EXPECT_GT (written.bytes.getSize(), (size_t) 600000);
}
