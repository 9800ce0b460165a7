/*
 * Unit tests for the parameter set a KivCore owns: counts and sysex tables, lookups, start values,
 * shown and typed texts, listener removal, bus layouts, non-finite host values, MIDI map writes
 * under a concurrent reader, the XML reader and the number-text reader. Most tests use
 * ParamsFixture, which builds a fresh KivCore per test, so each test starts from start values. The
 * helpers textOf and realForText move between a real value and the parameter's normalised 0..1
 * range before asking for text or reading it back. Tests that flip sync switches rely on rate
 * texts following the switch's current value.
 */
#include "processor/KivCore.h"
#include "engine/shared/KivNumberText.h"
#include "core/KivXmlReader.h"

#include <gtest/gtest.h>
#include <cstring>
#include <limits>
#include <thread>

namespace
{
    struct ParamsFixture : testing::Test
    {
        KivCore core;
        // core is declared before params, so it is constructed first and getParams() is never
        // called on an unbuilt object; params is valid only while the fixture lives.
        Params& params = core.getParams();
    };

    // Converts the real value into the parameter's 0..1 range and asks for its text with a
    // 100-character limit; p is dereferenced unchecked, so id must exist.
    juce::String textOf (Params& params, const juce::String& id, float realValue)
    {
        auto* p = params.getParameter (id);
        return p->getText (p->convertTo0to1 (realValue), 100);
    }
}

TEST_F (ParamsFixture, CountsTreesAndSysexTables)
{
    // The map holds 101 parameters but the processor only 92; the other 9 live on dummyProcessor
    // (92 + 9 = 101), so parameterMap spans both.
    EXPECT_EQ (params.parameterCount, 101);
    EXPECT_EQ (params.parameterMap.size(), 101);
    EXPECT_EQ (core.getParameters().size(), 92);
    EXPECT_EQ (params.dummyProcessor->getParameters().size(), 9);
    // Both directions of each sysex table have 48 entries, so every numbered id maps to one number
    // and back.
    EXPECT_EQ (params.idToSysex1.size(), 48);
    EXPECT_EQ (params.idToSysex2.size(), 48);
    EXPECT_EQ (params.sysexToId1.size(), 48);
    EXPECT_EQ (params.sysexToId2.size(), 48);
}

TEST_F (ParamsFixture, SysexNumbering)
{
    EXPECT_EQ (params.idToSysex1["Dco1Range"], 11);
    EXPECT_EQ (params.idToSysex1["VcaEnvMode"], 58);
    EXPECT_EQ (params.idToSysex2["BendRange"], 0);
    EXPECT_EQ (params.idToSysex2["eqOn"], 38);
    EXPECT_EQ (params.idToSysex2["pitchwheel"], 39);
    EXPECT_EQ (params.idToSysex2["midilock"], 47);
    EXPECT_EQ (params.sysexToId2[47], "midilock");
    // Global settings such as Volume, Tune and NumberOfVoices carry no sysex number in either
    // table.
    for (auto id : { "Volume", "Tune", "RoundRobin", "Octave", "NumberOfVoices" })
        EXPECT_FALSE (params.idToSysex1.contains (id) || params.idToSysex2.contains (id)) << id;
}

TEST_F (ParamsFixture, LookupAndRealValues)
{
    EXPECT_EQ (params.getValue ("BendRange"), 7.0f);
    EXPECT_EQ (params.getValue ("Dco2FineTune"), 0.0f);
    // Lookup is case-sensitive: "volume" finds nothing, though paramVolume is "Volume" (checked at
    // the end of the MIDI map test).
    EXPECT_EQ (params.getParameter ("volume"), nullptr);
    EXPECT_EQ (params.getParameter ("nonsense"), nullptr);

    // Normalised 0 lands on the bottom of Octave's range, -2.
    params.getParameter ("Octave")->setValueNotifyingHost (0.0f);
    EXPECT_EQ (params.getValue ("Octave"), -2.0f);

    auto* fxLock = params.getParameter (paramFxLock);
    EXPECT_TRUE (fxLock->isAutomatable());
    EXPECT_FALSE (fxLock->isMetaParameter());
    // MIDI learn is a meta parameter the host cannot automate, while the FX lock is an ordinary
    // automatable one.
    EXPECT_FALSE (params.getParameter (paramMidiLearn)->isAutomatable());
    EXPECT_TRUE (params.getParameter (paramMidiLearn)->isMetaParameter());
}

TEST_F (ParamsFixture, StartValues)
{
    EXPECT_EQ (params.getProgramName(), "Startup");
    EXPECT_TRUE (params.getProgramFullPath().isEmpty());
    EXPECT_EQ (params.getMidiChannel(), 1);
    EXPECT_FALSE (params.midiMap.learning);
    EXPECT_FALSE (params.midiMap.locked);
    for (auto& id : params.midiMap.parameterIds)
        EXPECT_TRUE (id.isEmpty());
}

TEST_F (ParamsFixture, ValueTexts)
{
    struct Case { const char* id; float value; const char* text; };
    // Zero of reverbDryWet has a label of its own, while 0.001 and 0.25 already read as numbers;
    // the expected strings are checked exactly, apostrophes included.
    const Case cases[] = {
        { "Dco1Range", 0, "16'" }, { "Dco1Range", 1, "8'" }, { "Dco1Range", 2, "4'" }, { "Dco1Range", 3, "2'" },
        { "Dco2CrossMod", 0, "OFF'" }, { "Dco2CrossMod", 2, "X MOD SYNC" }, { "VcfDynamics", 0, "OFF'" },
        { "arprange", 0, "1 Octave" }, { "arprange", 3, "4 Octave" }, { "arpmode", 5, "U&D II" },
        { "reverbDryWet", 0.0f, "OFF" }, { "reverbDryWet", 0.001f, "-1.00" }, { "reverbDryWet", 0.25f, "-0.50" },
        { "reverbDelay", 0.5f, "250 ms" }, { "reverbDelay", 1.0f, "1000 ms" },
        { "BankNumber", 127, "1270.00" }, { "Octave", -2, "-2" }, { "Dco2FineTune", -0.5f, "0" },
        { "Dco2FineTune", 0.5f, "126" }, { "VcaEnvMode", 1, "ENV 2" }, { "HpfCutoff", 0, "BASS BOOST" },
        { "LfoWaveform", 0, "S & H" }, { "pitchwheel", 0.0f, "-0.50" }, { "modulationwheel", 1.0f, "1.00" },
    };
    // The id and value are streamed into the failure message so a failing case names itself.
    for (const auto& c : cases)
        EXPECT_EQ (textOf (params, c.id, c.value), c.text) << c.id << " " << c.value;
}

TEST_F (ParamsFixture, DelayTimeTextFollowsSyncSwitch)
{
    // With the sync switch at its start value delayTime shows a division; once paramDelaySync is
    // set to 0 the same value reads in seconds, spanning 0.04 s to 4.00 s.
    EXPECT_EQ (textOf (params, "delayTime", 0.3f), "1/4");
    params.getParameter (paramDelaySync)->setValueNotifyingHost (0.0f);
    EXPECT_EQ (textOf (params, "delayTime", 0.3f), "0.34 s");
    EXPECT_EQ (textOf (params, "delayTime", 0.0f), "0.04 s");
    EXPECT_EQ (textOf (params, "delayTime", 1.0f), "4.00 s");
}

TEST (ParamsRemoveListeners, RemovesOnlyTheGivenListener)
{
    KivCore core;
    auto& params = core.getParams();

    struct Counter : juce::AudioProcessorValueTreeState::Listener
    {
        int calls = 0;
        void parameterChanged (const juce::String&, float) override { ++calls; }
    } a, b;

    params.treeState->addParameterListener (paramVolume, &a);
    params.treeState->addParameterListener (paramVolume, &b);
    // removeListeners takes a listener pointer and detaches only that one, so b still hears the
    // one change made below.
    params.removeListeners (&a);
    params.getParameter (paramVolume)->setValueNotifyingHost (0.9f);
    EXPECT_EQ (a.calls, 0);
    EXPECT_EQ (b.calls, 1);
    // b is detached before the locals leave scope, so treeState keeps no pointer to a destroyed
    // listener.
    params.removeListeners (&b);
}

TEST (KivCoreBuses, LayoutRules)
{
    KivCore core;
    using Set = juce::AudioChannelSet;
    // Builds a layout from lists of output and input sets; inputs default to none.
    auto layoutWith = [] (std::initializer_list<Set> outputs, std::initializer_list<Set> inputs = {})
    {
        juce::AudioProcessor::BusesLayout l;
        for (auto& s : outputs) l.outputBuses.add (s);
        for (auto& s : inputs) l.inputBuses.add (s);
        return l;
    };
    // A stereo output is required and a mono input beside it is allowed; no output, mono output
    // and 5.1 are refused.
    EXPECT_TRUE (core.isBusesLayoutSupported (layoutWith ({ Set::stereo() })));
    EXPECT_TRUE (core.isBusesLayoutSupported (layoutWith ({ Set::stereo() }, { Set::mono() })));
    EXPECT_FALSE (core.isBusesLayoutSupported (layoutWith ({})));
    EXPECT_FALSE (core.isBusesLayoutSupported (layoutWith ({ Set::mono() })));
    EXPECT_FALSE (core.isBusesLayoutSupported (layoutWith ({ Set::create5point1() })));
    // Output channel names are 1-based numbers.
    EXPECT_EQ (core.getOutputChannelName (0), "1");
    EXPECT_EQ (core.getOutputChannelName (1), "2");
    // Any program index, here 7, reports "default".
    EXPECT_EQ (core.getProgramName (7), "default");
}

TEST (ParamsBadValues, NonFiniteHostValuesKeepThePreviousValue)
{
    KivCore core;
    auto& params = core.getParams();

    struct Last : juce::AudioProcessorValueTreeState::Listener
    {
        float value = 0.0f;
        void parameterChanged (const juce::String&, float v) override { value = v; }
    } listener;
    params.treeState->addParameterListener (paramVcfCutoff, &listener);

    auto* cutoff = params.getParameter (paramVcfCutoff);
    cutoff->setValueNotifyingHost (0.25f);
    // A NaN from the host leaves both the stored value and what the listener last heard at 0.25,
    // not NaN.
    cutoff->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (params.getValue (paramVcfCutoff), 0.25f);
    EXPECT_FLOAT_EQ (listener.value, 0.25f);

    // Out of range, infinity included: clamped.
    cutoff->setValueNotifyingHost (std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ (params.getValue (paramVcfCutoff), 1.0f);
    cutoff->setValueNotifyingHost (-7.0f);
    EXPECT_FLOAT_EQ (params.getValue (paramVcfCutoff), 0.0f);

    auto* octave = params.getParameter (paramOctave);
    octave->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    // For Octave only the range is checked after a NaN, not which value it lands on.
    const float o = params.getValue (paramOctave);
    EXPECT_TRUE (o >= -2.0f && o <= 2.0f);
    // Detached before listener leaves scope.
    params.treeState->removeParameterListener (paramVcfCutoff, &listener);
}

TEST (MidiMapEntries, ReplacedOnOneThreadWhileReadOnAnother)
{
    KivMidiMap map;
    std::atomic<bool> stop { false };
    std::atomic<int> passes { 0 };
    // The reader copies every entry the way the audio thread does, racing the writes below.
    std::thread reader ([&]
    {
        size_t seen = 0;
        while (! stop.load())
        {
            for (const auto& entry : map.parameterIds)
                seen += (size_t) juce::String (entry).length(); // a copy, as the audio thread takes
            ++passes;
        }
        // seen only gives the copies a use; the check itself always holds.
        EXPECT_GE (seen, 0u);
    });

    // At least 2000 writes, continuing until the reader has made 200 passes so the threads truly
    // overlap; every 100th round also clears the map.
    for (int round = 0; round < 2000 || passes.load() < 200; ++round)
    {
        // Cycles through all 128 slots, alternating paramVolume with the names Some0 to Some6.
        map.parameterIds[round % 128] = round % 2 == 0 ? paramVolume : juce::String ("Some" + juce::String (round % 7));
        if (round % 100 == 0)
            map.clear();
    }
    map.parameterIds[1] = paramVolume;
    stop = true;
    reader.join();

    EXPECT_EQ (map.parameterIds[1], "Volume");
    // A learn target stored in slot 74 reads back, and an empty string empties the slot again.
    map.learnTarget = paramVcfCutoff;
    map.parameterIds[74] = map.learnTarget;
    EXPECT_EQ (map.parameterIds[74], paramVcfCutoff);
    map.parameterIds[74] = juce::String();
    EXPECT_TRUE (map.parameterIds[74].isEmpty());
}

TEST (XmlReader, ReadsOrRefusesTextJucesReaderCouldNotHandle)
{
    struct Case { const char* text; bool read; };
    const Case cases[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<kiv a=\"1\"/>", true },
        { "  <kiv a=\"1\"><programs/></kiv>", true },
        // A processing instruction inside content used to hang JUCE's reader.
        { "<?xml version=\"1.0\"?><kiv a=\"1\">x<?xml version=\"1.0\"?>y</kiv>", false },
        { "<kiv>|||<?pi?>text</kiv>", true },
        { "<?xml version=\"1.0\"", false },
        { "<kiv a=\"\xc3\"/>", false }, // a lead byte without its continuation
    };
    // parse takes a pointer and a byte length and returns null for text it refuses.
    for (const auto& c : cases)
        EXPECT_EQ (KivXmlReader::parse (c.text, std::strlen (c.text)) != nullptr, c.read) << c.text;

    // Through the preset loader: returns at once and changes nothing.
    KivCore core;
    // Volume is set to 0.9 first, so any change made by the broken preset, such as the 0.1 in its
    // text, would show.
    core.getParams().getParameter (paramVolume)->setValueNotifyingHost (0.9f);
    core.loadPresetByString ("<?xml version=\"1.0\"?>\r\n<kiv curprogram=\"0\" version=\"9\">\r\n"
                             "  <programs><program Volume=\"0.1\" |||  Undefined1=\"0.0\" <?xml version=\"1.0\"?>\r\n"
                             "Undefined2=\"0<kiv curprogram=\"0", "/tmp/x.kivq5r", "x");
    EXPECT_NEAR (core.getParams().getValue (paramVolume), 0.9f, 1.0e-6f);
}

// Text typed back into a parameter gives the value whose text it is.
namespace
{
    // getValueForText yields a normalised value; convertFrom0to1 turns it back into the real one.
    float realForText (Params& params, const juce::String& id, const juce::String& text)
    {
        auto* p = params.getParameter (id);
        return p->convertFrom0to1 (p->getValueForText (text));
    }

    // Sets the value first: the rate texts are those of the current value.
    juce::String textAfterSetting (juce::RangedAudioParameter& p, float normalised)
    {
        p.setValueNotifyingHost (normalised);
        return p.getCurrentValueAsText();
    }
}

TEST_F (ParamsFixture, EveryParameterTextReadsBackToItsValue)
{
    for (auto sync : { 0.0f, 1.0f })
    {
        // All three sync switches are put in the same state for a pass, so rate texts are read
        // both synced and unsynced.
        for (auto id : { paramDelaySync, paramLfoSync, paramArpSyncMode })
            params.getParameter (id)->setValueNotifyingHost (sync);

        for (juce::HashMap<juce::String, juce::RangedAudioParameter*>::Iterator it (params.parameterMap); it.next();)
        {
            auto& p = *it.getValue();
            // The sync switches are skipped because stepping them would change the state this pass
            // is testing.
            if (p.getParameterID() == paramMidiClear || p.getParameterID() == paramDelaySync
                || p.getParameterID() == paramLfoSync || p.getParameterID() == paramArpSyncMode)
                continue;
            // Discrete parameters are walked over each step (4 steps gives k 0..3 at 0, 1/3, 2/3,
            // 1); those with 200 or more steps over 201 evenly spaced points.
            const int steps = p.getNumSteps() < 200 ? p.getNumSteps() - 1 : 200;
            for (int k = 0; k <= steps; ++k)
            {
                const float normalised = (float) k / (float) steps;
                const auto text = textAfterSetting (p, normalised);
                const auto back = p.getValueForText (text);
                // Texts are compared rather than values, since several normalised values may share
                // one text.
                EXPECT_EQ (textAfterSetting (p, back), text)
                    << p.getParameterID() << " at " << normalised << " sync " << sync;
            }
        }
    }
}

TEST_F (ParamsFixture, TypedVariantsPerKindOfText)
{
    // With delaySync off, delayTime reads in seconds, yet the synced divisions below must still be
    // accepted as typed.
    params.getParameter (paramDelaySync)->setValueNotifyingHost (0.0f);
    struct Case { const char* id; const char* typed; float real; };
    // Volume's text is ten times its value (5.00 reads as 0.5), and the four reverbDelay spellings
    // of 250 ms all land on the square root of 0.2505.
    const Case cases[] = {
        // feet
        { "Dco1Range", "16'", 0 }, { "Dco1Range", "8'", 1 }, { "Dco1Range", "4'", 2 }, { "Dco1Range", "2'", 3 },
        { "Dco2Range", " 8 ", 1 }, { "Dco2Range", "2", 3 },
        // labels: case, spaces, a missing apostrophe, an index
        { "Dco1Waveform", "noise", 0 }, { "Dco1Waveform", "Pulse", 2 }, { "Dco1Waveform", "1", 1 },
        { "Dco2CrossMod", "off", 0 }, { "Dco2CrossMod", "x mod sync", 2 }, { "Dco2CrossMod", "XMOD", 3 },
        { "VcfDynamics", "OFF'", 0 }, { "VcfDynamics", "linear", 2 },
        { "VcfEnvMode", "env 2", 1 }, { "VcfEnvMode", "ENV1 INVERTED", 2 }, { "VcfEnvMode", "ENV 1", 3 },
        { "VcaEnvMode", "ENV 2", 1 }, { "VcaEnvMode", "gate", 0 },
        { "HpfCutoff", "bass boost", 0 }, { "HpfCutoff", "hp2", 3 }, { "HpfCutoff", "OFF", 1 },
        { "LfoWaveform", "s&h", 0 }, { "LfoWaveform", "Triangle", 2 },
        { "arpmode", "u&d ii", 5 }, { "arpmode", "U & D", 3 }, { "arpmode", "random", 4 },
        { "arpsyncmode", "sync host", 2 }, { "arpsyncmode", "No Sync", 0 },
        { "delaySync", "on", 1 }, { "delaySync", "OFF", 0 }, { "delaySync", "1", 1 }, { "paramfxlock", "On", 1 },
        // octaves
        { "arprange", "3 Octave", 2 }, { "arprange", "1 octaves", 0 }, { "arprange", "4", 3 },
        // numbers shown scaled or shifted
        { "Volume", "5.00", 0.5f }, { "Volume", "2.5", 0.25f }, { "Octave", "-2", -2 },
        { "NumberOfVoices", "60.00", 6 }, { "UnisonDetune", "-2", 0.3f }, { "Tune", "-0.25", 0.25f },
        { "pitchwheel", "0.5", 1.0f }, { "modulationwheel", "0.3", 0.3f }, { "BendRange", "12", 12 },
        { "reverbDryWet", "off", 0 }, { "reverbDryWet", "0", 0.5f }, { "reverbDryWet", "1.00", 1.0f },
        // times with and without their unit
        { "reverbDelay", "250 ms", std::sqrt (0.2505f) }, { "reverbDelay", "250ms", std::sqrt (0.2505f) },
        { "reverbDelay", "0.25 s", std::sqrt (0.2505f) }, { "reverbDelay", "250", std::sqrt (0.2505f) },
        { "delayTime", "4.00 s", 1.0f }, { "delayTime", "0.04", 0.0f }, { "delayTime", "4000 ms", 1.0f },
        // synced divisions
        { "delayTime", "1/16", 0.0f }, { "delayTime", "1/4", 0.3f }, { "delayTime", "4/1.", 1.0f },
        { "LfoRate", "1/16T", 1.0f }, { "LfoRate", "16/1", 0.0f }, { "LfoRate", "24 Hz", 1.0f }, { "LfoRate", "24.00hz", 1.0f },
        { "arprate", "1/2", 0.0f }, { "arprate", "1/64t", 1.0f }, { "arprate", "25.00 Hz", 1.0f }, { "arprate", "0.5", 0.0f },
    };
    // A tolerance of 1e-4 absorbs the float rounding of the real-value conversions.
    for (const auto& c : cases)
        EXPECT_NEAR (realForText (params, c.id, c.typed), c.real, 1.0e-4f) << c.id << " \"" << c.typed << "\"";

    // The fine tune's steps: the text of the value read back is the text typed.
    for (auto typed : { "0", "1", "63", "64", "125", "126" })
        EXPECT_EQ (textOf (params, "Dco2FineTune", realForText (params, "Dco2FineTune", typed)), typed);
}

// Numbers in outside text: the same value JUCE reads for ordinary text, and a
// sound one where JUCE 7's readers overflow (long exponents, huge digit runs).
TEST (NumberText, ReadsOrdinaryTextAsJuceAndAbsurdTextSoundly)
{
    for (auto text : { "0", "-0.5", "+3.25e-2", "  12abc", ".5", "1e308", "-1e-320", "inf", "1.7976931348623157e308",
                       "0.30000000000000004", "123456789012345678901234567890", "", "abc", "1e", "-.e5", "7E+0004" })
    {
        const auto expected = juce::String (text).getDoubleValue();
        const auto read = KivNumberText::toDouble (text);
        // memcmp compares bit for bit, so -0.0 against 0.0 or differing NaN bits would fail where
        // == might pass.
        EXPECT_EQ (std::memcmp (&read, &expected, sizeof read), 0) << '"' << text << "\": " << read << " vs " << expected;
    }

    const auto inf = std::numeric_limits<double>::infinity();
    const auto manyDigits = juce::String::repeatedString ("9", 2000);
    struct Case { juce::String text; double value; };
    // Overflow reads as plus or minus infinity and underflow as 0; 2000 nines (about 1e2000) times
    // 1e-1990 gives about 1e10.
    const Case absurd[] = {
        { "1e99999999999", inf }, { "-1e+0000099999999999", -inf }, { "1e-99999999999", 0.0 },
        { "0.0001e99999999999999999999", inf }, { manyDigits, inf }, { "-" + manyDigits + ".5", -inf },
        { manyDigits + "e-99999999999", 0.0 }, { manyDigits + "e-1990", 1.0e10 },
    };
    for (const auto& c : absurd)
        EXPECT_DOUBLE_EQ (KivNumberText::toDouble (c.text), c.value) << c.text.substring (0, 40);

    struct IntCase { const char* text; int value; };
    // toInt saturates at the int limits, truncates "2.9" to 2, tolerates leading spaces and
    // trailing junk, and reads "+5" as 0.
    const IntCase ints[] = {
        { "42", 42 }, { " -7x", -7 }, { "+5", 0 }, { "2.9", 2 }, { "-2147483648", std::numeric_limits<int>::min() },
        { "2147483647", std::numeric_limits<int>::max() }, { "99999999999999999999", std::numeric_limits<int>::max() },
        { "-99999999999999999999", std::numeric_limits<int>::min() }, { "", 0 },
    };
    for (const auto& c : ints)
        EXPECT_EQ (KivNumberText::toInt (c.text), c.value) << c.text;
}

// Absurd numbers typed into a parameter read as the nearest ordinary ones do,
// with and without a text kind of its own.
TEST_F (ParamsFixture, AbsurdTypedNumbersReadAsTheirOrdinaryNeighbours)
{
    struct Case { const char* id; const char* absurd; const char* ordinary; };
    // Integer-valued parameters saturate, so a huge digit run must read like 2147483647 and a huge
    // exponent like plain 1.
    const Case cases[] = {
        { "Volume", "1e99999999999", "1e400" }, { "Volume", "-1e99999999999", "-1e400" },
        { "Volume", "1e-99999999999", "0" }, { "reverbDelay", "1e99999999999 ms", "1e400 ms" },
        { "reverbOn", "99999999999999", "2147483647" }, { "reverbOn", "-2147483648", "-2147483647" },
        { "reverbOn", "1e99999999999", "1" }, { "Octave", "-99999999999999999", "-2147483647" },
    };
    for (const auto& c : cases)
    {
        const auto real = realForText (params, c.id, c.absurd);
        EXPECT_TRUE (std::isfinite (real)) << c.id << " \"" << c.absurd << "\"";
        // Exact equality: the absurd text must land on the very value its ordinary neighbour
        // gives.
        EXPECT_EQ (real, realForText (params, c.id, c.ordinary)) << c.id << " \"" << c.absurd << "\"";
    }
}
