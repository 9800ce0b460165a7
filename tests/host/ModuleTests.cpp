// The built VST3 and VST2 modules, seen from outside: exports, identity,
// parameters, buses, state and rendering.

#include "PluginHost.h"
#include "../HostStateDocument.h"

#include <dlfcn.h>

using namespace kivtest;

namespace
{
    // Path of the VST3 binary inside its bundle, from the build definition; the dlopen tests open
    // this file directly, while load() goes through the bundle folder.
    juce::String vst3Binary()
    {
        return KIV_VST3_BINARY;
    }

    // Opens a module with RTLD_NOW, so every undefined symbol must resolve at open and any miss
    // leaves handle null, and RTLD_LOCAL, so its symbols stay out of later lookups; closes it on
    // destruction.
    struct Dl
    {
        explicit Dl (const juce::String& path) : handle (dlopen (path.toRawUTF8(), RTLD_NOW | RTLD_LOCAL)) {}
        ~Dl() { if (handle != nullptr) dlclose (handle); }
        // Returns null when the open failed, so a missing module reads as missing symbols rather
        // than a crash.
        void* symbol (const char* name) const { return handle != nullptr ? dlsym (handle, name) : nullptr; }
        // Null after a failed dlopen; dlerror then holds the reason, which the assertions print.
        void* handle;
    };

    // The few VST3 factory slots we need, declared by their ABI positions.
    struct ClassInfo
    {
        // Filled through a raw pointer by the module's getClassInfo, so field order and sizes must
        // match what it writes; a wrong size shifts category and name.
        char cid[16];
        int32_t cardinality;
        char category[32];
        char name[64];
    };

    struct Factory
    {
        // Calls go by slot position, so queryInterface, addRef and getFactoryInfo stay as untyped
        // placeholders only to keep release, countClasses and getClassInfo at their offsets.
        struct VTable
        {
            void* queryInterface;
            void* addRef;
            uint32_t (*release) (Factory*);
            void* getFactoryInfo;
            int32_t (*countClasses) (Factory*);
            int32_t (*getClassInfo) (Factory*, int32_t, ClassInfo*);
        };
        // The factory object starts with a pointer to its table; nothing else of it is read.
        VTable* vtable;
    };

    // Example: classId ("T") builds "VSTQ5R1kiv-q5r", 14 characters, and the resize pads it to 16
    // with two zero bytes.
    std::string classId (const char* prefix)
    {
        // "VS" + "T"/"E" + plug-in code + the first nine characters of the
        // lower-cased name, zero-padded.
        std::string id = std::string ("VS") + prefix + "Q5R1" + "kiv-q5r";
        // Exactly 16 bytes, trailing zeros included, because the test compares against std::string
        // (info.cid, 16), which keeps them.
        id.resize (16, '\0');
        return id;
    }

    struct ParameterRow
    {
        const char* name;
        // Rows with null are only checked by name.
        const char* defaultText; // null: depends on the engine
    };

    // Row i must describe host parameter i: the tests compare by index, so inserting a row shifts
    // every check after it.
    const ParameterRow hostParameters[] = {
        { "Volume", "5.00" }, { "FineTune", "0.00" }, { "Round Robin", "OFF" }, { "Octave", "0" },
        { "Number of Voices", "50.00" }, { "DCO1 Range", "16'" }, { "DCO1 Waveform", "SAW" },
        { "DCO1 Tune", "0" }, { "DCO1 LFO Depth", "0.00" }, { "DCO1 Env Depth", "0.00" },
        { "DCO2 Range", "16'" }, { "DCO2 Waveform", "SAW" }, { "DCO2 CrossMod", "OFF'" },
        { "DCO2 Tune", "0" }, { "DCO2 Fine Tune", "63" }, { "DCO2 LFO Depth", "0.00" },
        { "DCO2 ENV Depth", "0.00" }, { "Undefined 1", "0.00" }, { "Undefined 2", "0.00" },
        { "Undefined 3", "0.00" }, { "DCO Dynamics", "OFF'" }, { "DCO Env Mode", "ENV 1" },
        { "DCO1 MIX", "7.00" }, { "DCO2 MIX", "7.00" }, { "MIX Env Depth", "0.00" },
        { "MIX Dynamics", "OFF'" }, { "MIX Env Mode", "ENV 1" }, { "HP Cutoff", "OFF" },
        { "VCF Cutoff", "10.00" }, { "VCF Resonance", "0.00" }, { "VCF LFO", "0.00" },
        { "VCF ENV", "0.00" }, { "VCF Key Follow", "0.00" }, { "VCF Dynamics", "OFF'" },
        { "VCF Env Mode", "ENV 1" }, { "VCA LEVEL", "10.00" }, { "VCA Dynamics", "OFF'" },
        { "Chorus Mode", "0.00" }, { "LFO Waveform", "TRIANGLE" }, { "LFO Delay Time", "0.00" },
        { "LFO Rate", nullptr }, { "ENV1 Attack", "0.00" }, { "ENV1 Decay", "0.00" },
        { "ENV1 Sustain", "10.00" }, { "ENV1 Release", "0.00" }, { "ENV1 Key Follow", "0" },
        { "ENV2 Attack", "0.00" }, { "ENV2 Decay", "0.00" }, { "ENV2 Sustain", "10.00" },
        { "ENV2 Release", "0.00" }, { "ENV2 Key Follow", "0" }, { "Undefined 4", "0.00" },
        { "VCA Env Mode", "GATE" }, { "Bend Range", "7" }, { "Portamento Time", "0.00" },
        { "Portamento Mode", "0.00" }, { "Assign Mode", "0" }, { "Aftertouch Mode", "0.00" },
        { "Bend LFO", "0.00" }, { "Unison Detune", "-2.00" }, { "Tone Number", "0.00" },
        { "Bank Number", "0.00" }, { "AT Amount", "10.00" }, { "Unison Stereo", "0.00" },
        { "LFO Invert", "0" }, { "LFO Trigger", "0" }, { "LFO Sync", "0" }, { "MOD VCF", "0.00" },
        { "MW DCO LFO", "1.00" }, { "MW VCO LFO", "0.00" }, { "ResonanceBoost", "0.00" },
        { "Portamento Mode II", "0" }, { "MTS", "0" }, { "MPE", "0" }, { "SYSEX", "0" },
        { "Arp Rate", nullptr }, { "Arp Range", "2 Octave" }, { "Arp Mode", "OFF" },
        { "Arp Sync Mode", "NO SYNC" }, { "FX Reverb On", "0" }, { "FX Reverb Dry / Wet", "-0.60" },
        { "FX Reverb Size", "3.00" }, { "FX Reverb Delay", "0 ms" }, { "FX Reverb Tone", "0.00" },
        { "FX Delay On", "0" }, { "FX Delay Dry / Wet", "-0.60" }, { "FX Delay Time", "1/4" },
        { "FX Delay Sync", "ON" }, { "FX Delay Spread", "0.00" }, { "FX Delay Tone", "0.00" },
        { "FX Delay Feedback", "2.00" }, { "FX Eq On", "0" },
    };
    // Keeps the table in step with the 92 the tests loop over.
    static_assert (std::size (hostParameters) == 92);

    // Block 0 gets four note-ons at sample 3 and block 20 their note-offs at sample 0; with
    // 256-sample blocks the notes sound for 20 × 256 − 3 = 5117 samples, and a 40-block render
    // leaves 20 blocks of release.
    juce::MidiBuffer chord (int blockIndex)
    {
        juce::MidiBuffer midi;
        if (blockIndex == 0)
            for (int note : { 48, 55, 60, 64 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 3);
        if (blockIndex == 20)
            for (int note : { 48, 55, 60, 64 })
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        return midi;
    }
}

TEST (ModuleExports, Vst3ModuleExportsFactoryAndModuleCalls)
{
    Dl module (vst3Binary());
    // ASSERT stops here on a failed open, so the symbol lookups never run on a null handle.
    ASSERT_NE (module.handle, nullptr) << dlerror();
    EXPECT_NE (module.symbol ("GetPluginFactory"), nullptr);
    EXPECT_NE (module.symbol ("ModuleEntry"), nullptr);
    EXPECT_NE (module.symbol ("ModuleExit"), nullptr);
}

TEST (ModuleExports, Vst2ModuleExportsMainEntries)
{
    Dl module (KIV_VST2_PATH);
    ASSERT_NE (module.handle, nullptr) << dlerror();
    EXPECT_NE (module.symbol ("VSTPluginMain"), nullptr);
    EXPECT_NE (module.symbol ("main"), nullptr);
}

TEST (ModuleExports, ModulesStayLoadedAfterTheHostClosesThem)
{
    // Linked with -z nodelete: JUCE's wrappers and our statics have only ever
    // run in a module that outlives the host's dlclose.
    for (const juce::String path : { vst3Binary(), juce::String (KIV_VST2_PATH) })
    {
        {
            Dl module (path);
            ASSERT_NE (module.handle, nullptr) << dlerror();
        }
        // RTLD_NOLOAD returns a handle only if the module is still resident, so non-null means the
        // Dl's dlclose did not unload it.
        auto* again = dlopen (path.toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE (again, nullptr) << path;
        // That handle added a reference, so it is closed again.
        if (again != nullptr)
            dlclose (again);
    }
}

TEST (ModuleExports, Vst3ClassIdsAreVst2Compatible)
{
    Dl module (vst3Binary());
    ASSERT_NE (module.handle, nullptr);

    using ModuleEntryFn = bool (*) (void*);
    using ModuleExitFn = bool (*)();
    auto entry = (ModuleEntryFn) module.symbol ("ModuleEntry");
    auto exit = (ModuleExitFn) module.symbol ("ModuleExit");
    auto getFactory = (Factory* (*)()) module.symbol ("GetPluginFactory");
    ASSERT_TRUE (entry != nullptr && exit != nullptr && getFactory != nullptr);
    // ModuleEntry gets the dlopen handle and must succeed before the factory is fetched;
    // ModuleExit runs only after the factory is released.
    ASSERT_TRUE (entry (module.handle));

    auto* factory = getFactory();
    ASSERT_NE (factory, nullptr);

    std::map<std::string, std::string> idsByCategory;
    // The factory is used without JUCE, as the class IDs a host stores come from these raw
    // entries.
    const auto count = factory->vtable->countClasses (factory);
    for (int32_t i = 0; i < count; ++i)
    {
        ClassInfo info {};
        // Zero is the VST3 success result.
        ASSERT_EQ (factory->vtable->getClassInfo (factory, i, &info), 0);
        // Keyed by category, so a second class of the same category would overwrite the first; the
        // count check below still catches it.
        idsByCategory[info.category] = std::string (info.cid, 16);
        EXPECT_STREQ (info.name, "KIV-Q5R");
    }
    factory->vtable->release (factory);
    exit();

    EXPECT_EQ (count, 2);
    // The processor must carry the "T" ID and the controller the "E" ID.
    EXPECT_EQ (idsByCategory["Audio Module Class"], classId ("T"));
    EXPECT_EQ (idsByCategory["Component Controller Class"], classId ("E"));
}

// Runs every TEST_P below once per format, as instantiated at the end.
class HostFaces : public BothFormats {};

// VST2 has no layout negotiation of its own (JUCE's host only compares channel
// counts), so the layout rules are checked through VST3.
TEST (Vst3Buses, OnlyStereoMainOutputIsAccepted)
{
    auto plugin = load (Format::vst3);
    ASSERT_NE (plugin, nullptr);
    // Captured so the check below proves that rejected layouts leave the current one unchanged.
    const auto before = plugin->getBusesLayout();

    juce::AudioProcessor::BusesLayout mono;
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (mono));

    juce::AudioProcessor::BusesLayout surround;
    surround.outputBuses.add (juce::AudioChannelSet::create5point1());
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (surround));

    EXPECT_TRUE (plugin->getBusesLayout() == before);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);
}

TEST_P (HostFaces, IdentityProgramsAndDescription)
{
    auto found = describe (GetParam());
    // describe scans the module file itself; exactly one description is expected.
    ASSERT_EQ (found.size(), 1);
    // JUCE names a VST2 after its file and keeps the plug-in's own name apart.
    EXPECT_EQ (found[0]->name, "KIV-Q5R");
    EXPECT_EQ (found[0]->descriptiveName, "KIV-Q5R");
    if (GetParam() == Format::vst2)
    {
        // bigEndianInt packs the four characters with the first in the high byte.
        EXPECT_EQ (found[0]->uniqueId, (int) juce::ByteOrder::bigEndianInt ("Q5R1"));
        // JUCE's hosting reads the VST2 version with a build number.
        EXPECT_EQ (found[0]->version, juce::String (KIV_PROJECT_VERSION) + ".0");
    }
    EXPECT_TRUE (found[0]->isInstrument);
    EXPECT_EQ (found[0]->numInputChannels, 0);
    EXPECT_EQ (found[0]->numOutputChannels, 2);

    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "KIV-Q5R");
    // VST3 hosts pass program changes to a program list: the module's is the
    // first 128 entries of the preset list (Vst3Programs below).
    EXPECT_EQ (plugin->getNumPrograms(), GetParam() == Format::vst2 ? 1 : 128);
    if (GetParam() == Format::vst2)
        EXPECT_EQ (plugin->getProgramName (0), "default");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_TRUE (plugin->producesMidi());
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
}

// JUCE's VST3 hosting sets a program through the program-change parameter, as
// Ardour does for a MIDI program change: program n is entry n of the preset
// list (natural order), loaded on the module's message thread after the next
// block; a program with no entry behind it loads nothing.
TEST (Vst3Programs, ProgramNLoadsEntryNOfThePresetList)
{
    // Presets go into the Tests sub-folder, which emptyPresetFolder keeps, leaving the factory
    // bank out.
    emptyPresetFolder();
    for (const auto* name : { "Zap", "Pad 10", "Bass", "Pad 2" })
        presetFolder().getChildFile ("Tests").getChildFile (juce::String (name) + ".kivq5r")
            .replaceWithText ("<kiv><programs><program VcfCutoff=\"0.3\"/></programs></kiv>");

    auto plugin = load (Format::vst3);
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getNumPrograms(), 128);
    // Natural order sorts the digits as numbers, so "Pad 2" comes before "Pad 10"; slots past the
    // four presets read "(empty)".
    const juce::StringArray expected { "Bass", "Pad 2", "Pad 10", "Zap", "(empty)" };
    for (int n = 0; n < expected.size(); ++n)
        EXPECT_EQ (plugin->getProgramName (n), expected[n]) << n;
    EXPECT_EQ (plugin->getProgramName (127), "(empty)");

    // Needed because a program only loads after a processed block.
    plugin->prepareToPlay (48000.0, 512);
    // Name of the loaded program: the programname attribute of the first "program" tag in the
    // saved state's inner document, or an empty string when there is none.
    const auto loadedName = [&]
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        const auto document = innerDocument (state);
        const auto* program = document != nullptr ? findTag (std::as_const (*document), "program") : nullptr;
        return program != nullptr ? program->getStringAttribute ("programname") : juce::String();
    };
    // Alternates one silent block with 10 ms of the message loop, since the load runs on the
    // message thread after a block, until done or 15 s pass; returns a final check of done.
    const auto blocksUntil = [&] (const std::function<bool()>& done)
    {
        for (const auto end = juce::Time::getMillisecondCounter() + 15000;
             ! done() && juce::Time::getMillisecondCounter() < end;)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            buffer.clear();
            juce::MidiBuffer midi;
            plugin->processBlock (buffer, midi);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
        return done();
    };

    // Order 2, 1, 3, 0 makes each program differ from the one before, so a match can only come
    // from a fresh load.
    for (int n : { 2, 1, 3, 0 })
    {
        plugin->setCurrentProgram (n);
        EXPECT_TRUE (blocksUntil ([&] { return loadedName() == expected[n]; })) << n << ": " << loadedName();
    }

    // Nothing behind program 4: the last entry stays loaded. Program 1 after
    // it shows the blocks ran.
    plugin->setCurrentProgram (4);
    plugin->setCurrentProgram (1);
    EXPECT_TRUE (blocksUntil ([&] { return loadedName() == expected[1]; })) << loadedName();
    plugin->releaseResources();
    // Emptied again so these presets do not reach later tests.
    emptyPresetFolder();
}

TEST_P (HostFaces, NinetyTwoParametersInOrderWithDefaultTexts)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);

    const auto& parameters = plugin->getParameters();
    // At least 92, since VST3 adds parameters after them.
    ASSERT_GE (parameters.size(), 92);

    for (int i = 0; i < 92; ++i)
    {
        auto* p = parameters[i];
        SCOPED_TRACE (i);
        // A 100-character limit leaves even the longest name whole.
        EXPECT_EQ (p->getName (100), hostParameters[i].name);
        if (hostParameters[i].defaultText != nullptr)
            EXPECT_EQ (p->getCurrentValueAsText(), hostParameters[i].defaultText);
    }

    // Beyond the 92: VST3 adds its bypass and MIDI controller parameters, VST2 nothing.
    if (GetParam() == Format::vst2)
        EXPECT_EQ (parameters.size(), 92);
    else
        EXPECT_TRUE (parameters[92]->getName (100).containsIgnoreCase ("bypass"));
}

TEST_P (HostFaces, StateRoundTripRestoresParameters)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);

    auto& parameters = plugin->getParameters();
    // Indexes are Volume, DCO1 Waveform, VCF Cutoff, Bend Range and FX Delay Time; 0.0 and 1.0
    // test both ends.
    const std::pair<int, float> changes[] = { { 0, 0.8f }, { 6, 0.0f }, { 28, 0.25f }, { 53, 1.0f }, { 86, 0.9f } };
    for (auto [index, value] : changes)
        parameters[index]->setValueNotifyingHost (value);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    // A fresh instance starts at defaults, so matching values can only come from the restored
    // state.
    auto fresh = load (GetParam());
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (state.getData(), (int) state.getSize());

    for (auto [index, value] : changes)
        EXPECT_NEAR (fresh->getParameters()[index]->getValue(), value, 1.0e-6f) << index;
}

TEST_P (HostFaces, RenderedBlocksWithNotesAreFinite)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    auto out = render (*plugin, 40, 256, [] (int b, juce::MidiBuffer& m) { m = chord (b); });
    // Checks every sample of both channels over all 40 blocks for NaN or infinity.
    EXPECT_TRUE (allFinite (out));
    plugin->releaseResources();
}

TEST_P (HostFaces, OutOfOrderCallsAndOddBlockSizesAreHarmless)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);

    // Release twice before any prepare, then prepare with an odd maximum block size.
    plugin->releaseResources();
    plugin->releaseResources();
    plugin->prepareToPlay (44100.0, 4097);

    // Sizes 1 and 7 are odd, 4097 equals the prepared maximum and 0 is empty.
    for (int size : { 1, 7, 4097, 0, 64 })
    {
        juce::AudioBuffer<float> buffer (2, size);
        buffer.clear();
        juce::MidiBuffer midi;
        // The note goes on the last sample; a 0-sample block has no valid position, so it gets no
        // MIDI.
        if (size > 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), size - 1);
        plugin->processBlock (buffer, midi);
        EXPECT_TRUE (allFinite (buffer)) << size;
    }
    plugin->releaseResources();
    plugin->releaseResources();
}

KIV_BOTH_FORMATS (HostFaces);
