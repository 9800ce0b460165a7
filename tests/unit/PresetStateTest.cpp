// The preset document and the state road: writer, reader, locks, host state,
// preset files and the default preset.

#include "KivCoreInternals.h"
#include "SynthEngineInternals.h"
#include "processor/KivCore.h"
#include "core/KivMpeProcessor.h"
#include "processor/KivPresetDocument.h"
#include "JucePrinters.h"
#include "ScopedHome.h"
#include "../ParameterWrites.h"

#include <sys/stat.h>
#include "catalogue/KivPresetCatalogue.h"
#include "engine/SynthEngine.h"
#include "ui/eq/IKivEqBands.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
    // Writes a parameter in its real units through the shared test helper, so the tests can state
    // values such as 12 semitones or -1 octave rather than normalised positions.
    void setRealOf (KivCore& core, const juce::String& id, float value) { kivtest::setReal (core.getParams(), id, value); }

    // Reads a parameter back in the same real units that `setRealOf` takes, so expectations can be
    // written as plain numbers.
    float real (KivCore& core, const juce::String& id) { return core.getParams().getValue (id); }

    // Converts the parameter's normalised default into real units, giving the value a parameter
    // shows when nothing has moved it since construction.
    float defaultReal (KivCore& core, const juce::String& id)
    {
        auto* p = core.getParams().getParameter (id);
        return p->convertFrom0to1 (p->getDefaultValue());
    }

    // Builds a one-program preset document around the given attributes and children. For example,
    // `documentText ("Volume=\"0.5\"")` yields `<kiv curprogram="0" version="9"><programs><program
    // Volume="0.5"></program></programs></kiv>`. `programTag` lets a test rename the program
    // element to see how the reader treats an unexpected tag.
    juce::String documentText (const juce::String& programAttributes, const juce::String& programChildren = {},
                               const juce::String& programTag = "program")
    {
        return "<kiv curprogram=\"0\" version=\"9\"><programs><" + programTag + " " + programAttributes + ">"
             + programChildren + "</" + programTag + "></programs></kiv>";
    }

    // Parses the text and hands the root element to the core's XML loader. `name` is passed
    // through unchanged, and an empty name leaves the document's own naming to the loader.
    void applyText (KivCore& core, const juce::String& text, const juce::String& name = {})
    {
        auto document = juce::parseXML (text);
        // In a void helper a failed ASSERT only returns from the helper and records the failure;
        // the calling test still runs to its end.
        ASSERT_NE (document, nullptr) << text;
        core.setStateInformationFromXml (document.get(), name);
    }

    /** A state that differs from the defaults in every kind of value. */
    void makeFixedState (KivCore& core)
    {
        // Every value here differs from its parameter's default, with negative, fractional and
        // large ones among them, so the golden file and the round trips catch any value the writer
        // drops or rounds.
        setRealOf (core, paramVolume, 0.707f);
        setRealOf (core, paramOctave, -1.0f);
        setRealOf (core, paramDco2FineTune, -0.25f);
        setRealOf (core, paramVcfCutoff, 0.70710677f);
        setRealOf (core, paramBendRange, 12.0f);
        setRealOf (core, paramDelayTime, 0.125f);

        auto& params = core.getParams();
        params.setMidiChannel (5);
        // The metadata is chosen to need XML escaping (newline, quotes, ampersand, angle
        // brackets). The tags hold a case-only duplicate, an empty entry and a blank entry, which
        // the writer must clean in its output only.
        auto& record = params.presetData;
        record.author = "Tester";
        record.description = "Two lines\nwith \"quotes\" & <marks>";
        record.bankPath = "Bank A";
        record.tags = juce::StringArray ({ "warm", "WARM", "", "pad", " " });

        // MIDI map slots are indexed by controller number; slots 7 and 74 are bound here so the
        // map section gets written.
        params.midiMap.parameterIds[7] = paramVolume;
        params.midiMap.parameterIds[74] = paramVcfCutoff;

        auto& tuning = core.getEngine().getMicrotuning();
        tuning.tuningName.set ("Just & fair");
        // Stores pitches into two notes of the tuning table so that table differs from its
        // untouched state, where each note holds its own number (see
        // `MissingAttributesTakeDefaults`).
        tuning.noteTable[0].store (0.5f);
        tuning.noteTable[69].store (68.86f);

        // Reaches the engine's shared state through the test-only internals accessor, since chord
        // memory and voice records have no public setters.
        auto& engine = SynthEngineInternals::shared (core.getEngine());
        // -1 marks an empty chord slot, as later loads also show when they clear the chord.
        const int chord[] = { 60, 64, 67, -1, 72, -1 };
        for (int i = 0; i < 6; ++i)
            engine.chordMemory.chordNotes[i] = chord[i];
        VoiceTuning::Values second, sixth;
        second.cutoff = 0.25f;
        sixth.pan = 1.0f;
        // The derived fields are computed before storing, so the stored records are consistent and
        // the writer sees a whole record.
        second.updateDerived();
        sixth.updateDerived();
        engine.voiceTunings->records[1]->store (second);
        engine.voiceTunings->records[5]->store (sixth);

        // Band 0 is set in every stored field. Band 3 differs in type, frequency and mode and
        // carries a dynamic flag that must not reach the file.
        auto& low = engine.eqBands.getReference (0);
        low.setOn (true);
        low.setEnabled (true);
        low.setType (EqSetting::LowShelf);
        low.setGain (-4.5f);
        low.setFrequency (120.0f);
        low.setQ (0.707f);
        low.setDbOctave (2);
        core.getEqBands().setVisibleRange (24.0f);
        auto& notch = engine.eqBands.getReference (3);
        notch.setOn (true);
        notch.setType (EqSetting::Notch);
        notch.setFrequency (3150.5f);
        notch.setMode (4);
        notch.setDynamicEnabled (true); // never stored

        // These MPE values all differ from the defaults that `MissingAttributesTakeDefaults`
        // expects after a load without MPE settings.
        auto& mpe = core.getMpeProcessor().settings;
        mpe.crossfade1 = 0.5f;
        mpe.crossfade2 = 0.25f;
        mpe.rise = 0.3f;
        mpe.fall = 0.0f;
        mpe.bipolarTimbre = false;
        mpe.pressureScale = 0.75f;
    }

    // The golden file lives in the test data folder named by the `KIV_TEST_DATA_DIR` build
    // definition, not in the scoped home.
    juce::File goldenFile() { return juce::File (KIV_TEST_DATA_DIR).getChildFile ("golden.kivq5r"); }

    // Members initialise in declaration order, so the scoped home exists and the factory bank is
    // kept out before `KivCore` is built. The constructor already looks for a default preset there
    // (see the `DefaultPreset` tests).
    struct Fixture : testing::Test
    {
        ScopedHome home;
        bool startsFromDefaults = home.keepFactoryBankOut();
        KivCore core;
        // Bound to the core above; this is valid because `core` is declared, and so constructed,
        // first.
        Params& params = core.getParams();
    };
}

TEST_F (Fixture, GoldenPresetFileByteForByte)
{
    makeFixedState (core);
    // The preset name contains angle brackets, so the golden bytes also pin how the writer escapes
    // the program name.
    const auto text = KivPresetDocument::toFileText (core.getCurrentProgramStateInformationAsXml ("Golden <Pad>"));

    // To renew it after a deliberate format change, delete the file and run once.
    if (! goldenFile().existsAsFile())
    {
        // The first run writes the file and fails on purpose, so a new golden file is never taken
        // as a pass without being looked at.
        goldenFile().replaceWithText (text);
        FAIL() << "wrote " << goldenFile().getFullPathName() << ": check it by eye";
    }

    juce::MemoryBlock expected;
    ASSERT_TRUE (goldenFile().loadFileAsData (expected));
    // Compares raw UTF-8 bytes rather than parsed XML, so attribute order, escaping, line endings
    // and number formatting all count.
    const juce::MemoryBlock actual (text.toRawUTF8(), text.getNumBytesAsUTF8());
    EXPECT_TRUE (actual == expected) << text;

    // The writer's one side effect is the name; the record's tags are cleaned
    // in what is written only (hosts save state on their own threads).
    EXPECT_EQ (params.getProgramName(), "Golden <Pad>");
    // The record still holds the uncleaned tags, including the empty and blank entries; only the
    // written text was cleaned.
    EXPECT_EQ (params.presetData.tags, juce::StringArray ({ "warm", "WARM", "", "pad", " " }));
}

TEST_F (Fixture, RootMetadataAttributes)
{
    struct Case { juce::StringArray tags; juce::String author; const char* expectedAttributes; const char* tagsWritten; };
    // The first two cases are both "no tags": an empty array and the one-empty-string array a load
    // leaves. Neither writes a tags attribute. In the third, "A" drops as a case-only duplicate of
    // "a", and the empty entry drops, so "a b" is written.
    const Case cases[] = {
        { {}, {}, "curprogram version", "" },
        { juce::StringArray (juce::String()), {}, "curprogram version", "" }, // as a load leaves a file without tags
        { juce::StringArray ({ "a", "A", "", "b" }), "me", "curprogram version author tags", "a b" },
    };

    for (const auto& c : cases)
    {
        params.presetData.reset();
        params.presetData.tags = c.tags;
        params.presetData.author = c.author;
        const auto document = core.getCurrentProgramStateInformationAsXml ({});

        juce::StringArray names;
        // Attribute names are collected in document order, so `expectedAttributes` also pins the
        // order `author` and `tags` are written in.
        for (int i = 0; i < document.getNumAttributes(); ++i)
            names.add (document.getAttributeName (i));
        EXPECT_EQ (names.joinIntoString (" "), c.expectedAttributes);
        EXPECT_EQ (document.getStringAttribute ("tags"), c.tagsWritten);
        EXPECT_EQ (params.presetData.tags, c.tags) << "a save changes nothing it reads";
    }
}

TEST_F (Fixture, LoadingFillsMetadataRecord)
{
    // Stale values are planted so the test can show that a load from text resets the whole record,
    // clearing the file path the text did not come from.
    params.presetData.filePath = "/old";
    params.presetData.author = "old";
    // `soundbank` fills both `bankPath` and `soundbank`, and the double space in "x  y" would
    // produce an empty middle tag that the reader drops.
    applyText (core, "<kiv author=\"A\" soundbank=\"S\" tags=\"x  y\" description=\"\"><programs><program/></programs></kiv>");
    const auto& record = params.presetData;
    EXPECT_EQ (record.filePath, "");
    EXPECT_EQ (record.author, "A");
    EXPECT_EQ (record.bankPath, "S");
    EXPECT_EQ (record.soundbank, "S");
    EXPECT_EQ (record.tags, juce::StringArray ({ "x", "y" })); // empty tags after the first are dropped
    EXPECT_EQ (record.description, "");

    // Absent attributes leave the reset record: one empty tag, empty texts.
    applyText (core, documentText ({}));
    EXPECT_EQ (record.author, "");
    EXPECT_EQ (record.tags, juce::StringArray (juce::String()));

    // A null element must leave the record alone rather than reset it.
    PresetData untouched;
    untouched.author = "kept";
    KivPresetCatalogue::loadXmlData (nullptr, untouched);
    EXPECT_EQ (untouched.author, "kept");
}

TEST_F (Fixture, MissingAttributesTakeDefaults)
{
    // Every parameter is pushed to the end of its range away from its default (a default above 0.5
    // goes to 0, else to 1), so any parameter the load fails to reset fails the exact check below.
    makeFixedState (core);
    for (auto* p : core.getParameters())
        p->setValueNotifyingHost (p->getDefaultValue() > 0.5f ? 0.0f : 1.0f);
    params.setProgramName ("Before");

    // A program element with no attributes and no children: everything must come from defaults.
    applyText (core, documentText ({}));

    for (auto* p : core.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        EXPECT_EQ (p->getValue(), p->getDefaultValue()) << ranged->getParameterID();
    }
    EXPECT_EQ (params.getMidiChannel(), 1);
    // "Not Saved" is the name a load gives when neither the caller nor the document names the
    // program.
    EXPECT_EQ (params.getProgramName(), "Not Saved");

    const auto& mpe = core.getMpeProcessor().settings;
    EXPECT_EQ (mpe.crossfade1, 1.0f);
    EXPECT_EQ (mpe.crossfade2, 0.0f);
    EXPECT_EQ (mpe.rise, 0.1f);
    EXPECT_EQ (mpe.fall, 0.1f);
    EXPECT_TRUE (mpe.bipolarTimbre);
    EXPECT_EQ (mpe.pressureScale, 1.0f);

    const auto& tuning = core.getEngine().getMicrotuning();
    EXPECT_EQ (tuning.tuningName.get(), "");
    // The default table maps each of the 128 notes to its own number, e.g. note 69 holds 69.0,
    // undoing the 68.86 set earlier.
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ (tuning.noteTable[(size_t) n].load(), (float) n) << n;

    // No midimap section: learned controllers stay.
    EXPECT_EQ (params.midiMap.parameterIds[7], paramVolume);
}

TEST_F (Fixture, ValueTextsAreReadSafely)
{
    struct Case { const char* id; const char* text; float expected; };
    // Value texts that are not plain numbers. Bend range is stepped, so 2.6 rounds to the nearest
    // step, 3, and 40 clamps to the top, 12. Volume has no negative side, so -3 clamps to 0.
    // "1e999" parses to infinity, which the reader replaces with the default 0.5 rather than
    // clamping.
    const Case cases[] = {
        { "BendRange", "1", 1.0f }, { "BendRange", "1.0", 1.0f }, { "BendRange", "1.00", 1.0f },
        { "BendRange", "2.6", 3.0f },   // stepped: nearest step
        { "BendRange", "40", 12.0f },   // clamped into the range
        { "Volume", "-3", 0.0f },
        { "Volume", "nonsense", 0.0f }, // JUCE's number reader gives 0
        { "Volume", "1e999", 0.5f },    // not finite: the default
        { "Dco2FineTune", "-0.25", -0.25f },
    };

    for (const auto& c : cases)
    {
        // Labels each failure with the attribute as written, since all cases share one loop.
        SCOPED_TRACE (juce::String (c.id) + "=" + c.text);
        applyText (core, documentText (juce::String (c.id) + "=\"" + c.text + "\""));
        EXPECT_EQ (real (core, c.id), c.expected);
    }
}

TEST_F (Fixture, MidiChannelIsKeptInRange)
{
    // 0 and 17 clamp to the ends of 1..16, and non-numeric text reads as 0 and lands on 1. 261 and
    // -1 are not simply clamped: the test pins 5 and 16 for them.
    const std::pair<const char*, int> cases[] = { { "5", 5 }, { "16", 16 }, { "0", 1 }, { "17", 16 }, { "261", 5 }, { "-1", 16 }, { "x", 1 } };
    for (auto [text, expected] : cases)
    {
        applyText (core, documentText (juce::String ("sysexMidiChannel=\"") + text + "\""));
        EXPECT_EQ (params.getMidiChannel(), expected) << text;
    }
}

TEST_F (Fixture, MidiMapEntriesReplaceOnlyTheirSlots)
{
    params.midiMap.parameterIds[3] = paramVolume;
    params.midiMap.parameterIds[4] = paramOctave;

    // Slot 3 is replaced and the empty `param` for slot 4 is skipped. Controllers 128 and -1 are
    // outside 0..127 and are ignored. The entry without `controllernumber` lands in slot 0, and
    // its name "Tune" resolves to the `paramFineTune` identifier.
    applyText (core, documentText ({}, "<midimap><map param=\"VcfCutoff\" controllernumber=\"3\"/>"
                                       "<map param=\"\" controllernumber=\"4\"/>"
                                       "<map param=\"Tune\" controllernumber=\"128\"/>"
                                       "<map param=\"Tune\" controllernumber=\"-1\"/>"
                                       "<map param=\"Tune\"/></midimap>"));
    EXPECT_EQ (params.midiMap.parameterIds[3], paramVcfCutoff);
    EXPECT_EQ (params.midiMap.parameterIds[4], paramOctave);
    EXPECT_EQ (params.midiMap.parameterIds[0], paramFineTune);
    // Slots the document does not name, here 5..127, are expected empty.
    for (int i = 5; i < 128; ++i)
        EXPECT_TRUE (params.midiMap.parameterIds[i].isEmpty()) << i;

    // A locked map ignores the document's entries entirely.
    params.midiMap.locked = true;
    applyText (core, documentText ({}, "<midimap><map param=\"Volume\" controllernumber=\"3\"/></midimap>"));
    EXPECT_EQ (params.midiMap.parameterIds[3], paramVcfCutoff);
}

TEST_F (Fixture, TuningTableFillsByPositionWithinTheTable)
{
    juce::String entries;
    // 130 entries: the fourth has no tuning attribute and must fall back to its own note number,
    // 3.0. Entries past index 127 are ignored, since the table has 128 notes.
    for (int n = 0; n < 130; ++n)
        entries << (n == 3 ? "<entry/>" : "<entry tuning=\"" + juce::String (n + 0.25) + "\"/>");
    applyText (core, documentText ({}, "<tuningtable name=\"Wide\">" + entries + "</tuningtable>"));

    auto& tuning = core.getEngine().getMicrotuning();
    EXPECT_EQ (tuning.tuningName.get(), "Wide");
    EXPECT_EQ (tuning.noteTable[0].load(), 0.25f);
    EXPECT_EQ (tuning.noteTable[3].load(), 3.0f);
    EXPECT_EQ (tuning.noteTable[127].load(), 127.25f);

    // With the tuning lock on, even a document without a tuning section leaves the name and table
    // as they are.
    tuning.tuningLock = true;
    applyText (core, documentText ({}));
    EXPECT_EQ (tuning.tuningName.get(), "Wide");
    EXPECT_EQ (tuning.noteTable[0].load(), 0.25f);
}

TEST_F (Fixture, EqBandsFromDocumentWithDefaultsAndLimits)
{
    auto& bands = core.getEngine().getEqBands();
    // Each band is given dynamic settings away from the defaults and a cleared `dirty` flag, so
    // the test can see an empty element reset them and the load mark every band.
    for (auto& band : bands)
    {
        band.setDynamicEnabled (true);
        band.setDynamicRange (-20.0f);
        band.dirty = false;
    }

    // Band 0 goes out of range in every field. q 100 clamps to 40, gain 99 to 36 and frequency 1
    // to 10. dboctave 2.9 is read as 2, and type 3 is `HighShelf`. Its own `visibledecibelrange`
    // 48 overrides the section's 12. Band 2 reads `on="yes"` as on and clamps gain -99 to -36,
    // frequency 1e9 to 30000, q 0 to 0.025 and DynamicRange -50 to -36.
    applyText (core, documentText ({}, "<parametriceq visibledecibelrange=\"12\">"
                                       "<eq type=\"3\" q=\"100\" gain=\"99\" frequency=\"1\" dboctave=\"2.9\" mode=\"1\" on=\"1\" enabled=\"0\" visibledecibelrange=\"48\"/>"
                                       "<eq/>"
                                       "<eq on=\"yes\" gain=\"-99\" frequency=\"1e9\" q=\"0\" DynamicEnabled=\"1\" DynamicSideChain=\"2\" DynamicRange=\"-50\"/>"
                                       "<eq/><eq/><eq/><eq on=\"1\"/></parametriceq>"));

    const auto& shelf = bands.getReference (0);
    EXPECT_EQ (shelf.type, EqSetting::HighShelf);
    EXPECT_EQ (shelf.q, 40.0f);
    EXPECT_EQ (shelf.gain, 36.0f);
    EXPECT_EQ (shelf.frequency, 10.0f);
    EXPECT_EQ (shelf.dbOctave, 2);
    EXPECT_EQ (shelf.mode, 1);
    EXPECT_TRUE (shelf.on);
    EXPECT_FALSE (shelf.enabled);
    EXPECT_EQ (core.getEqBands().getVisibleRange(), 48.0f) << "the first band's own range wins";

    // An empty element: the defaults, not what the band held before.
    const auto& empty = bands.getReference (1);
    EXPECT_EQ (empty.type, EqSetting::Bell);
    EXPECT_FLOAT_EQ (empty.q, 0.707f);
    EXPECT_EQ (empty.gain, 0.0f);
    EXPECT_EQ (empty.frequency, 1000.0f);
    EXPECT_FALSE (empty.on);
    EXPECT_TRUE (empty.enabled);
    EXPECT_FALSE (empty.dynamicEnabled);
    EXPECT_TRUE (empty.dynamicAutoThreshold);
    EXPECT_EQ (empty.dynamicRange, 0.0f);
    EXPECT_EQ (empty.dynamicThreshold, 0.5f);
    EXPECT_EQ (empty.dynamicAttack, 0.05f);
    EXPECT_EQ (empty.dynamicRelease, 0.3f);

    const auto& wild = bands.getReference (2);
    EXPECT_TRUE (wild.on);
    EXPECT_EQ (wild.gain, -36.0f);
    EXPECT_EQ (wild.frequency, 30000.0f);
    EXPECT_EQ (wild.q, 0.025f);
    EXPECT_TRUE (wild.dynamicEnabled);
    EXPECT_TRUE (wild.dynamicSideChain);
    EXPECT_EQ (wild.dynamicRange, -36.0f);

    // Seven elements are given but there are only six bands, and the extra element must not grow
    // the list.
    EXPECT_EQ (bands.size(), 6) << "a seventh element is ignored";
    for (auto& band : bands)
        EXPECT_TRUE (band.dirty.load());

    // The FX lock keeps every band.
    setRealOf (core, paramFxLock, 1.0f);
    applyText (core, documentText ({}));
    EXPECT_EQ (bands.getReference (0).type, EqSetting::HighShelf);
}

TEST_F (Fixture, ChordAndCalibrationRecords)
{
    auto& engine = SynthEngineInternals::shared (core.getEngine());
    engine.chordMemory.chordCount = 3;
    engine.chordMemory.chordRecording = true;
    // The chord names slots 0 and 2 only; the rest must become -1. Voice 0 gets cutoff 1 and pan
    // 0, and voice 1 gets out-of-range detune2 and attack. A seventh `voicetuning` is included
    // past the six records.
    applyText (core, documentText ({}, "<Chord midiNote0=\"48\" midiNote2=\"55\"/>"
                                       "<voicetunings><voicetuning cutoff=\"1\" pan=\"0\"/><voicetuning detune2=\"7\" attack=\"-2\"/>"
                                       "<voicetuning/><voicetuning/><voicetuning/><voicetuning/><voicetuning cutoff=\"0\"/></voicetunings>"));

    const int expectedChord[] = { 48, -1, 55, -1, -1, -1 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (engine.chordMemory.chordNotes[i].load(), expectedChord[i]) << i;
    // Loading a chord also stops any chord recording and zeroes its count.
    EXPECT_EQ (engine.chordMemory.chordCount.load(), 0);
    EXPECT_FALSE (engine.chordMemory.chordRecording.load());

    const auto first = engine.voiceTunings->records[0]->load();
    EXPECT_EQ (first.cutoff, 1.0f);
    EXPECT_EQ (first.cutoffOffset, 0.5f);
    // Derived from the stored cutoff and pan: cutoff 1 gives a cutoff offset of 0.5, and pan 0
    // gives a left gain of 4/3 and a right gain of 0.
    EXPECT_EQ (first.gainLeft, 4.0f / 3.0f);
    EXPECT_EQ (first.gainRight, 0.0f);
    const auto second = engine.voiceTunings->records[1]->load();
    // detune2 7 clamps to 1 and attack -2 to 0; attackScale is derived from the clamped attack.
    EXPECT_EQ (second.detune2, 1.0f) << "knob values stay within 0...1";
    EXPECT_EQ (second.attack, 0.0f);
    EXPECT_EQ (second.attackScale, 0.5f);

    // The keep switches.
    engine.chordMemory.chordSwitch = true;
    engine.voiceTunings->flag = true;
    applyText (core, documentText ({}));
    EXPECT_EQ (engine.chordMemory.chordNotes[0].load(), 48);
    EXPECT_EQ (engine.voiceTunings->records[0]->load().cutoff, 1.0f);

    engine.chordMemory.chordSwitch = false;
    engine.voiceTunings->flag = false;
    applyText (core, documentText ({}));
    EXPECT_EQ (engine.chordMemory.chordNotes[0].load(), -1);
    EXPECT_EQ (engine.voiceTunings->records[0]->load().cutoff, 0.5f);
    EXPECT_EQ (engine.voiceTunings->records[0]->load().cutoffOffset, 0.0f);
}

TEST_F (Fixture, FadeOnlyWhileAVoiceSoundsOnTheMessageThread)
{
    auto& fade = SynthEngineInternals::fade (core.getEngine());
    // With no voice sounding, a load starts no fade.
    applyText (core, documentText ({}));
    EXPECT_EQ (fade.muteCount.load(), 0);

    // With a voice sounding, the load mutes through the fade and leaves a voice reset pending
    // instead of cutting the sound mid-block.
    SynthEngineInternals::voices (core.getEngine()).anyVoiceActive = true;
    applyText (core, documentText ({}));
    EXPECT_GT (fade.muteCount.load(), 0);
    EXPECT_TRUE (KivCoreInternals::voiceResetPending (core).load());
}

TEST_F (Fixture, LocksKeepTheirPartOfTheState)
{
    // A document that touches every locked part at once: channel, FX values, EQ switch, volume,
    // MPE and sysex switches, and MPE rise.
    const auto loadAll = [this]
    {
        applyText (core, documentText ("sysexMidiChannel=\"9\" delayTime=\"0.9\" reverbSize=\"0.9\" eqOn=\"1\" Volume=\"0.9\" mpeEnabled=\"1\" sysexEnabled=\"1\"",
                                       "<MpeSettings rise=\"0.9\"/>"));
    };

    // FX lock: delay, reverb and the EQ switch keep what they held, here their defaults, while
    // volume, outside the lock, still loads.
    setRealOf (core, paramFxLock, 1.0f);
    loadAll();
    EXPECT_EQ (real (core, paramDelayTime), defaultReal (core, paramDelayTime));
    EXPECT_EQ (real (core, paramReverbSize), defaultReal (core, paramReverbSize));
    EXPECT_EQ (real (core, paramEqOn), 0.0f);
    EXPECT_FLOAT_EQ (real (core, paramVolume), 0.9f);
    setRealOf (core, paramFxLock, 0.0f);

    auto& engine = SynthEngineInternals::shared (core.getEngine());
    // Sysex lock: both the channel and the sysex switch keep their values.
    engine.sysexLock = true;
    setRealOf (core, paramSysexEnabled, 0.0f);
    params.setMidiChannel (2);
    loadAll();
    EXPECT_EQ (params.getMidiChannel(), 2);
    EXPECT_EQ (real (core, paramSysexEnabled), 0.0f);
    engine.sysexLock = false;

    // MPE lock keeps the settings and the MPE switch. With the FX lock now off, delay time does
    // load.
    setRealOf (core, paramMpeEnabled, 0.0f);
    core.getMpeProcessor().lockSettings = true;
    core.getMpeProcessor().settings.rise = 0.5f;
    loadAll();
    EXPECT_EQ (core.getMpeProcessor().settings.rise, 0.5f);
    EXPECT_EQ (real (core, paramMpeEnabled), 0.0f);
    EXPECT_FLOAT_EQ (real (core, paramDelayTime), 0.9f);
}

TEST_F (Fixture, ProgramElementWithOtherTagAppliesOnlyChannelAndSections)
{
    params.setProgramName ("Kept");
    // Under a "patch" tag only the channel and the child sections apply: the program name and
    // volume stay, and volume keeps its default 0.5.
    applyText (core, documentText ("sysexMidiChannel=\"3\" Volume=\"0.1\" programname=\"New\"",
                                   "<midimap><map param=\"Volume\" controllernumber=\"9\"/></midimap>", "patch"));
    EXPECT_EQ (params.getMidiChannel(), 3);
    EXPECT_EQ (params.getProgramName(), "Kept");
    EXPECT_EQ (real (core, paramVolume), 0.5f);
    EXPECT_EQ (params.midiMap.parameterIds[9], paramVolume);
}

TEST_F (Fixture, PresetTextsAndNames)
{
    const auto lead = documentText ("programname=\"Lead\" Volume=\"0.25\"");

    // The caller's name, "Pad", wins over the document's `programname` "Lead", and the path is
    // recorded.
    core.loadPresetByString (lead, "/p/Pad.kivq5r", "Pad");
    EXPECT_EQ (params.getProgramName(), "Pad");
    EXPECT_EQ (params.getProgramFullPath(), "/p/Pad.kivq5r");
    EXPECT_EQ (real (core, paramVolume), 0.25f);

    // An empty caller name with no name in the document gives "Not Saved".
    core.loadPresetByString (documentText ("Volume=\"0.75\""), "/p/x.kivq5r", {});
    EXPECT_EQ (params.getProgramName(), "Not Saved");

    // Broken text: nothing moves, the path neither (stepping goes on from the last preset that loaded).
    core.loadPresetByString ("<kiv><programs>", "/p/broken.kivq5r", "Broken");
    EXPECT_EQ (params.getProgramFullPath(), "/p/x.kivq5r");
    EXPECT_EQ (params.getProgramName(), "Not Saved");
    EXPECT_EQ (real (core, paramVolume), 0.75f);

    // While MIDI learn is armed nothing loads at all.
    params.midiMap.learning = true;
    // The path also stays, so preset stepping continues from the last real load.
    core.loadPresetByString (lead, "/p/learn.kivq5r", "Learn");
    EXPECT_EQ (params.getProgramFullPath(), "/p/x.kivq5r");
    EXPECT_EQ (real (core, paramVolume), 0.75f);
}

TEST_F (Fixture, HostStateRoundTripAndBadBlocks)
{
    makeFixedState (core);
    core.changeProgramName (0, "Host");
    params.setProgramFullPath ("/p/current.kivq5r");
    juce::MemoryBlock state;
    // Host state carries the preset document plus the `presetpath` attribute naming the current
    // file.
    core.getStateInformation (state);

    // The preset document, and the file the sound came from beside it.
    auto document = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getStringAttribute ("presetpath"), "/p/current.kivq5r");
    document->removeAttribute ("presetpath");
    // Without `presetpath`, the host state equals the current program document, so the sound in
    // both is the same.
    EXPECT_TRUE (document->isEquivalentTo (std::make_unique<juce::XmlElement> (core.getCurrentProgramStateInformationAsXml ({})).get(), false));
    juce::MemoryBlock stateOfNoFile;
    juce::AudioProcessor::copyXmlToBinary (*document, stateOfNoFile);

    // No such file here: the restored sound is one of no file.
    KivCore fresh;
    // The fresh core starts with another path and learning armed, to show a host restore replaces
    // the path and is not blocked by MIDI learn.
    fresh.getParams().setProgramFullPath ("/p/other.kivq5r");
    fresh.getParams().midiMap.learning = true; // host state loads even while learning
    fresh.setStateInformation (state.getData(), (int) state.getSize());
    juce::MemoryBlock again;
    fresh.getStateInformation (again);
    // The path "/p/current.kivq5r" does not exist here, so the restored core names no file, and
    // its own state equals the original with the path removed.
    EXPECT_TRUE (again == stateOfNoFile);
    EXPECT_EQ (fresh.getParams().getProgramFullPath(), "");
    EXPECT_EQ (fresh.getParams().getProgramName(), "Host");

    // Random, truncated and empty blocks are refused and change nothing.
    juce::Random random (7);
    juce::MemoryBlock noise (state.getSize());
    random.fillBitsRandomly (noise.getData(), noise.getSize());
    // Cut inside an attribute name and ended by a UTF-8 lead byte whose
    // continuation is missing: the XML reader used to run past the text.
    juce::MemoryBlock badUtf8 (state.getData(), 300);
    static_cast<char*> (badUtf8.getData())[299] = (char) 0xfe;
    // Random bytes, a cut with a broken UTF-8 tail, half a block, a 9-byte block and a null empty
    // block: each must be refused.
    const std::pair<const void*, int> blocks[] = {
        { noise.getData(), (int) noise.getSize() },
        { badUtf8.getData(), (int) badUtf8.getSize() },
        { state.getData(), (int) state.getSize() / 2 },
        { state.getData(), 9 },
        { nullptr, 0 },
    };
    for (auto [data, size] : blocks)
    {
        params.setProgramFullPath ("/p/current.kivq5r");
        // Records an undoable change before each attempt, so the `canUndo` check shows a refused
        // load leaves the undo history in place.
        params.treeState->state.setProperty ("undoable", size, &params.undoManager);
        EXPECT_FALSE (core.applyStateInformation (data, size)) << size;

        juce::MemoryBlock after;
        core.getStateInformation (after);
        EXPECT_TRUE (after == state) << size;
        EXPECT_EQ (params.getProgramFullPath(), "/p/current.kivq5r");
        EXPECT_TRUE (params.undoManager.canUndo());
    }
}

// A restored state finds its preset file again, as a load leaves it: by the
// file it names while that file still holds that preset (name and metadata;
// the values may have moved since the load), else by name and metadata in the
// preset list (a state of an older version, a folder moved); a file that holds
// another preset now is not taken. A sound without tags keeps none.
TEST_F (Fixture, RestoredStateFindsItsPresetFileAgain)
{
    const auto folder = juce::File (core.getProperties().getDefaultPresetDirectory());
    // Writes a preset file into the default preset folder with the given root metadata and a fixed
    // program named "x" at volume 0.5, creating subfolders as needed.
    const auto write = [&] (const juce::String& relative, const juce::String& rootAttributes)
    {
        const auto file = folder.getChildFile (relative);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText ("<kiv curprogram=\"0\" version=\"9\" " + rootAttributes
                                           + "><programs><program programname=\"x\" Volume=\"0.5\"/></programs></kiv>"));
        return file;
    };
    const auto pad = write ("Bank/Pads/Pad.kivq5r", "author=\"Ann\" description=\"Soft\"");
    write ("Another/Pads/Pad.kivq5r", "author=\"Someone else\""); // first in the list, not this preset

    core.loadPreset (pad.getFullPathName());
    // The state's volume now differs from the file's 0.5, so the restore can be seen to take the
    // sound from the state rather than from the file it finds.
    setRealOf (core, paramVolume, 0.25f); // played with after the load
    juce::MemoryBlock state;
    core.getStateInformation (state);
    auto document = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (document, nullptr);
    EXPECT_FALSE (document->hasAttribute ("tags")) << "no tags loaded, none written";

    // Round-trips an XML state through the binary host format into a new core. It checks that the
    // sound and the absence of tags survive, then returns which preset file the new core found.
    const auto restoredPath = [&] (const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        KivCore other;
        other.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ (real (other, paramVolume), 0.25f) << "the sound is the state's";
        juce::MemoryBlock again;
        other.getStateInformation (again);
        auto reread = juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize());
        EXPECT_FALSE (reread != nullptr && reread->hasAttribute ("tags")) << "a restore adds no tags";
        return other.getProgramFullPath();
    };

    EXPECT_EQ (restoredPath (*document), pad.getFullPathName());

    auto older = std::make_unique<juce::XmlElement> (*document);
    older->removeAttribute ("presetpath");
    // Without `presetpath`, the file is found by matching name and metadata in the preset list,
    // skipping the same-named file by another author.
    EXPECT_EQ (restoredPath (*older), pad.getFullPathName()) << "found by name and metadata";

    auto moved = std::make_unique<juce::XmlElement> (*document);
    moved->setAttribute ("presetpath", "/nowhere/Bank/Pads/Pad.kivq5r");
    // The named path does not exist, so the search falls back to the list and finds the file at
    // its real place.
    EXPECT_EQ (restoredPath (*moved), pad.getFullPathName());

    // The file now has a different description, so it no longer counts as this preset, either at
    // its path or in the list.
    write ("Bank/Pads/Pad.kivq5r", "author=\"Ann\" description=\"Rewritten since\"");
    EXPECT_EQ (restoredPath (*document), "") << "the file holds another preset now";

    // A state that names a file of another kind (which "Save" would then write over) finds nothing.
    const auto notes = folder.getChildFile ("Pad.xml");
    ASSERT_TRUE (notes.replaceWithText ("<notes author=\"Ann\" description=\"Soft\"/>"));
    auto elsewhere = std::make_unique<juce::XmlElement> (*older);
    elsewhere->setAttribute ("presetpath", notes.getFullPathName());
    write ("Bank/Pads/Pad.kivq5r", "author=\"Ann\" description=\"Soft\"");
    EXPECT_EQ (restoredPath (*elsewhere), pad.getFullPathName());
    ASSERT_TRUE (pad.deleteFile());
    EXPECT_EQ (restoredPath (*elsewhere), "");

    auto renamed = std::make_unique<juce::XmlElement> (*older);
    // Changing the program name alone is enough to break the match.
    renamed->getChildByName ("programs")->getChildByName ("program")->setAttribute ("programname", "Gone");
    EXPECT_EQ (restoredPath (*renamed), "");
}

TEST_F (Fixture, SavePresetWritesFileTextAndMarksOnlySuccess)
{
    makeFixedState (core);
    const auto file = home.folder.getChildFile ("Saved Pad.kivq5r");
    // The program name comes from the file name without its extension, and the file text is
    // exactly what `toFileText` makes of the current document.
    ASSERT_TRUE (core.savePreset (file.getFullPathName()));
    EXPECT_EQ (params.getProgramName(), "Saved Pad");
    EXPECT_EQ (params.getProgramFullPath(), file.getFullPathName());
    EXPECT_EQ (file.loadFileAsString(), KivPresetDocument::toFileText (core.getCurrentProgramStateInformationAsXml ({})));

    KivCore other;
    other.loadPreset (file.getFullPathName());
    EXPECT_EQ (other.getParams().getProgramFullPath(), file.getFullPathName());
    EXPECT_EQ (other.getParams().getProgramName(), "Saved Pad");
    EXPECT_EQ (real (other, paramOctave), -1.0f);

    // A folder that does not exist: no file, and the current preset stays.
    const auto missing = home.folder.getChildFile ("no such folder/Lost.kivq5r");
    // A save into a missing folder fails without creating anything, and without changing the
    // current name or path.
    EXPECT_FALSE (core.savePreset (missing.getFullPathName()));
    EXPECT_FALSE (missing.exists());
    EXPECT_EQ (params.getProgramName(), "Saved Pad");
    EXPECT_EQ (params.getProgramFullPath(), file.getFullPathName());

    // Loading a folder or a missing file does nothing.
    for (auto path : { home.folder.getFullPathName(), missing.getFullPathName(), juce::String ("relative.kivq5r") })
    {
        other.loadPreset (path);
        EXPECT_EQ (other.getParams().getProgramFullPath(), file.getFullPathName()) << path;
    }
}

TEST_F (Fixture, DeepNestingAndSpecialFilesChangeNothing)
{
    makeFixedState (core);
    const auto file = home.folder.getChildFile ("Kept.kivq5r");
    ASSERT_TRUE (core.savePreset (file.getFullPathName()));
    juce::MemoryBlock before;
    core.getStateInformation (before);

    // Well under a megabyte, yet deep enough to exhaust the stack of JUCE's
    // recursive XML reader.
    const auto deep = "<kiv><programs><program Volume=\"0.9\">" + juce::String::repeatedString ("<a>", 300000);
    // The bytes are laid out as `AudioProcessor::copyXmlToBinary` lays them out: a header int, the
    // text's byte count including its terminating zero, the text, then that zero. This lets the
    // block pass the header checks and reach the XML reader.
    juce::MemoryBlock deepState;
    {
        juce::MemoryOutputStream out (deepState, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) deep.getNumBytesAsUTF8() + 1);
        out << deep;
        out.writeByte (0);
    }
    core.setStateInformation (deepState.getData(), (int) deepState.getSize());

    const auto deepFile = home.folder.getChildFile ("Deep.kivq5r");
    ASSERT_TRUE (deepFile.replaceWithText (deep));
    // The same text is offered as a preset file and as a preset string, so every loading path
    // meets the deep document.
    core.loadPreset (deepFile.getFullPathName());
    core.loadPresetByString (deep, "/p/deep.kivq5r", "Deep");

    // A fifo in the preset folder must not hold the thread that loads it.
    const auto fifo = home.folder.getChildFile ("Fifo.kivq5r");
    // Opening a fifo for reading blocks until a writer appears, so a load that opened it plainly
    // would hang here.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    core.loadPreset (fifo.getFullPathName());

    // The sound is unchanged; which file it is taken for is not part of it.
    const auto sound = [] (const juce::MemoryBlock& state)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        if (xml == nullptr)
            return juce::String();
        xml->removeAttribute ("presetpath");
        return xml->toString();
    };
    juce::MemoryBlock after;
    core.getStateInformation (after);
    EXPECT_EQ (sound (after), sound (before));
    // The octave of -1 set by `makeFixedState` is checked directly as well, in case both states
    // came out empty.
    EXPECT_EQ (real (core, paramOctave), -1.0f);
}

TEST (DefaultPreset, LoadedAtConstructionFromAnySubFolder)
{
    ScopedHome home;
    // The default preset sits one folder down, in "Mine". It must be found by searching subfolders
    // and loaded by the constructor.
    const auto file = home.fallbackPresetFolder().getChildFile ("Mine/default.kivq5r");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (documentText ("Volume=\"0.125\" programname=\"Start\"")));

    KivCore core;
    EXPECT_EQ (core.getParams().getValue (paramVolume), 0.125f);
    EXPECT_EQ (core.getParams().getProgramFullPath(), file.getFullPathName());
    // The name comes from the file name, "default", not from the document's `programname` "Start".
    EXPECT_EQ (core.getParams().getProgramName(), "default");
}

// Links in the preset folder that loop or lead to "/" never hold up
// construction: the default preset is still found inside the folder.
TEST (DefaultPreset, FoundPastLinksThatLoopOrLeadOut)
{
    ScopedHome home;
    const auto folder = home.fallbackPresetFolder();
    const auto file = folder.getChildFile ("Mine/default.kivq5r");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (documentText ("Volume=\"0.25\"")));
    // Links to the root, to the process's working directory (through Linux `/proc`), to the folder
    // itself and two levels up. A search that followed links would loop or wander outside the
    // folder.
    for (auto [target, name] : { std::pair { "/", "toRoot" }, { "/proc/self/cwd", "cwd" }, { ".", "self" }, { "../..", "up" } })
        ASSERT_EQ (symlink (target, folder.getChildFile (name).getFullPathName().toRawUTF8()), 0) << name;

    KivCore core;
    EXPECT_EQ (core.getParams().getValue (paramVolume), 0.25f);
    EXPECT_EQ (core.getParams().getProgramFullPath(), file.getFullPathName());
}

// Reals that are finite as text but not as the float they are kept in, or far
// outside their range: the load keeps going, the values land in range, and
// notes played with every expression stay finite.
namespace
{
    // Renders eight 256-sample blocks at 48 kHz. Block 0 starts notes 55, 62 and 69 on channels 1
    // to 3, each with channel pressure, a pitch bend above centre, controller 74 and poly
    // aftertouch. Block 5 releases them. Returns false as soon as any output sample is not finite.
    bool rendersFinite (KivCore& core)
    {
        constexpr int block = 256;
        core.prepareToPlay (48000.0, block);
        juce::AudioBuffer<float> buffer (2, block);
        bool finite = true;
        for (int b = 0; b < 8; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                for (int channel : { 1, 2, 3 })
                {
                    midi.addEvent (juce::MidiMessage::noteOn (channel, 48 + 7 * channel, (juce::uint8) 100), 0);
                    midi.addEvent (juce::MidiMessage::channelPressureChange (channel, 90), 1);
                    midi.addEvent (juce::MidiMessage::pitchWheel (channel, 12000), 2);
                    midi.addEvent (juce::MidiMessage::controllerEvent (channel, 74, 100), 3);
                    midi.addEvent (juce::MidiMessage::aftertouchChange (channel, 48 + 7 * channel, 70), 4);
                }
            if (b == 5)
                for (int channel : { 1, 2, 3 })
                    midi.addEvent (juce::MidiMessage::noteOff (channel, 48 + 7 * channel), 0);
            buffer.clear();
            core.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    finite = finite && std::isfinite (buffer.getSample (ch, i));
        }
        return finite;
    }
}

TEST (HostileState, RealsBeyondTheirTypeOrRangeKeepTheOutputFinite)
{
    // Switches on MPE, EQ, reverb and delay so that each hostile value reaches a sound path.
    const juce::String on = "mpeEnabled=\"1\" eqOn=\"1\" reverbOn=\"1\" delayOn=\"1\" arpmode=\"0\"";
    const juce::String eqBand = "<parametriceq><eq type=\"0\" q=\"1\" gain=\"6\" frequency=\"1000\" on=\"1\" enabled=\"1\" DynamicEnabled=\"1\" ";
    // 1e39 and -1e39 are beyond float's range, and 3.5e38 is just past float's largest value, so
    // all three become infinite when narrowed. ±1e30 stay finite but lie far outside any range,
    // and 0 probes the lower bound.
    const char* huge[] = { "1e39", "-1e39", "3.5e38", "1e30", "-1e30", "0" };

    juce::StringArray children;
    for (auto* v : huge)
    {
        // Pressure reaches the sound through each of the three aftertouch modes.
        for (auto* a : { "pressureScale", "crossfade1", "crossfade2", "rise", "fall" })
            for (auto* mode : { "1", "2", "3" })
                children.add (juce::String ("<MpeSettings ") + a + "=\"" + v + "\" mode=\"" + mode + "\"/>");
        juce::String table ("<tuningtable>");
        for (int note = 0; note < 128; ++note)
            table << "<entry tuning=\"" << v << "\"/>";
        children.add (table + "</tuningtable>");
        children.add (juce::String ("<Chord midiNote0=\"") + v + "\" midiNote1=\"" + v + "\"/>");
        children.add (juce::String ("<voicetunings><voicetuning cutoff=\"") + v + "\" detune1=\"" + v + "\" attack=\"" + v + "\"/></voicetunings>");
        for (auto* a : { "DynamicThreshold", "DynamicAttack", "DynamicRelease", "DynamicRange", "q", "gain", "frequency", "dboctave", "mode", "type" })
            children.add (eqBand.replace (juce::String (a) + "=\"", "x=\"") + a + "=\"" + v + "\"/></parametriceq>");
        children.add (eqBand + "visibledecibelrange=\"" + v + "\"/></parametriceq>");
    }

    // Each child runs in a fresh home and a fresh core, so one hostile section cannot mask
    // another.
    for (auto& child : children)
    {
        SCOPED_TRACE (child.toStdString());
        ScopedHome home;
        home.keepFactoryBankOut();
        KivCore core;
        // MPE children set the aftertouch source to their own mode, so the damaged setting is on
        // the path the pressure takes; other children use mode 3.
        const auto mode = child.startsWith ("<MpeSettings")
                              ? child.fromFirstOccurrenceOf ("mode=\"", false, false).upToFirstOccurrenceOf ("\"", false, false)
                              : juce::String ("3");
        // Full volume and aftertouch intensity let any non-finite value reach the output.
        applyText (core, documentText (on + " Volume=\"1\" AftertouchIntensity=\"1\" AftertouchSelect=\"" + mode + "\"", child));

        const auto& mpe = core.getMpeProcessor().settings;
        // The checks pin the reader's guarantees: MPE settings within 0..1, finite tuning and EQ
        // values, and chord notes between -1 and 127.
        for (float v : { mpe.crossfade1, mpe.crossfade2, mpe.rise, mpe.fall, mpe.pressureScale })
            EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << v;
        for (auto& note : core.getEngine().getMicrotuning().noteTable)
            EXPECT_TRUE (std::isfinite (note.load()));
        for (int note : core.getEngine().getChordMemory().chordNotes)
            EXPECT_TRUE (note >= -1 && note <= 127) << note;
        for (auto& band : core.getEngine().getEqBands())
            for (float v : { band.q, band.gain, band.frequency, band.dynamicThreshold, band.dynamicAttack,
                             band.dynamicRelease, band.dynamicRange })
                EXPECT_TRUE (std::isfinite (v)) << v;
        EXPECT_TRUE (std::isfinite (core.getEqBands().getVisibleRange()));

        EXPECT_TRUE (rendersFinite (core));
    }
}
