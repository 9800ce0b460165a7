/*
 * Tests KivMpeProcessor against a logging KivMpeInterface that stands in for the engine, plus
 * MpeNoteState smoothing and a recorded MPE scene. Messages fed through processNextMidiEvent reach
 * the log at once. Notes ended by switching modes, and notes played straight into mpeInstrument,
 * wait until takePendingEvents delivers them. The reverse path runs on the message thread:
 * showIncomingEvents replays recorded incoming events into mpeInstrument, through a bounded record
 * store that drops what does not fit. The fixture links the log as noteInterface before any
 * message is sent.
 */
#include "core/KivMpeProcessor.h"
#include "VoiceGolden.h"
#include "VoiceScenesProcessor.h"

#include <gtest/gtest.h>

namespace
{
    // Records each note-on's channel and note but only counts note-offs, so tests compare totals
    // of ends, not which notes ended.
    struct MpeNoteLog : KivMpeInterface
    {
        std::vector<std::pair<int, int>> ons; // channel, note
        int offs = 0;
        void setNoteOn (int channel, int note, float) override { ons.push_back ({ channel, note }); }
        void setNoteOff (int) override { ++offs; }
        bool isMono() override { return false; }
    };

    struct Mpe : testing::Test
    {
        Mpe() { mpe.noteInterface = &log; }

        // BendRange is sent before mpeEnabled; its value shows up as the zone's master pitch-bend
        // range (12 gives 12 in the switching test).
        void switchOn (int bendRange = 1)
        {
            mpe.parameterChanged ("BendRange", (float) bendRange);
            mpe.parameterChanged ("mpeEnabled", 1.0f);
        }

        // Feeds one message as the audio thread would; the NoteStartsWithItsExpressionUnsmoothed
        // test sees the note-on in the log right after this call.
        void send (const juce::MidiMessage& m) { mpe.processNextMidiEvent (m); }

        KivMpeProcessor mpe;
        MpeNoteLog log;
    };
}

TEST_F (Mpe, OffByDefaultAndLeavesNotesToTheDispatch)
{
    EXPECT_FALSE (mpe.isMpeOn());
    // Channel pressure and a note-on sent while MPE is off reach neither the log nor the note's
    // state.
    send (juce::MidiMessage::channelPressureChange (3, 100));
    send (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100));
    EXPECT_TRUE (log.ons.empty());
    EXPECT_EQ (mpe.getNoteState (60).pressureTarget, 0.0f);

    // Expression from a CLAP host is dropped while MPE is off.
    mpe.setMpePressure (60, 1.0f);
    mpe.setMpeTimbre (60, 1.0f);
    mpe.setMpeNotePitchbend (60, 3.0f);
    EXPECT_EQ (mpe.getNoteState (60).pressureTarget, 0.0f);
    EXPECT_EQ (mpe.getNoteState (60).timbreTarget, 0.0f);
    EXPECT_EQ (mpe.getNoteState (60).noteBendTarget, 0.0f);
}

TEST_F (Mpe, SwitchingBuildsTheZoneAndSilencesEveryNoteOnTheAudioThreadOnce)
{
    switchOn (12);
    EXPECT_TRUE (mpe.isMpeOn());
    EXPECT_EQ (log.offs, 0) << "note-offs from the thread that switched";
    // Switching queues one note-off per MIDI note, 128 in all, delivered by the first
    // takePendingEvents; a second call finds the queue empty.
    mpe.takePendingEvents();
    EXPECT_EQ (log.offs, 128);
    mpe.takePendingEvents();
    EXPECT_EQ (log.offs, 128);

    // The keyboard's instrument follows on the message thread (its timer).
    EXPECT_TRUE (mpe.mpeInstrument.isLegacyModeEnabled());
    // Only after this call does the instrument leave legacy mode: a lower zone of 15 member
    // channels, per-note range 48, master range taken from BendRange.
    mpe.updateKeyboardInstrument();
    auto zone = mpe.mpeInstrument.getZoneLayout().getLowerZone();
    EXPECT_EQ (zone.numMemberChannels, 15);
    EXPECT_EQ (zone.perNotePitchbendRange, 48);
    EXPECT_EQ (zone.masterPitchbendRange, 12);
    EXPECT_FALSE (mpe.mpeInstrument.getZoneLayout().getUpperZone().isActive());

    // Two requests before the next block end the notes once.
    mpe.parameterChanged ("BendRange", 0.0f);
    mpe.updateKeyboardInstrument();
    EXPECT_EQ (mpe.mpeInstrument.getZoneLayout().getLowerZone().masterPitchbendRange, 0);
    // Turning MPE off after the BendRange change queues one batch, not two: a single
    // takePendingEvents brings the total from 128 to 256.
    mpe.parameterChanged ("mpeEnabled", 0.0f);
    EXPECT_FALSE (mpe.isMpeOn());
    EXPECT_EQ (log.offs, 128);
    mpe.takePendingEvents();
    EXPECT_EQ (log.offs, 128 * 2);
}

TEST_F (Mpe, NotesPlayedOutsideTheAudioThreadReachTheEngineAtTheNextBlock)
{
    switchOn (2);
    // Drains the switch's 128 offs first, so offsBefore counts only the offs caused by the played
    // note.
    mpe.takePendingEvents();
    mpe.updateKeyboardInstrument();
    const int offsBefore = log.offs;

    // As the on-screen MPE keyboard plays: straight into the instrument.
    mpe.mpeInstrument.noteOn (3, 62, juce::MPEValue::from7BitInt (90));
    mpe.mpeInstrument.pressure (3, juce::MPEValue::from7BitInt (127));
    mpe.mpeInstrument.timbre (3, juce::MPEValue::from7BitInt (100));
    EXPECT_TRUE (log.ons.empty());

    // Delivers the note-on with its channel and note together with the pressure sent before the
    // take: 127 as a 7-bit value gives a target near 1.
    mpe.takePendingEvents();
    ASSERT_EQ (log.ons.size(), 1u);
    EXPECT_EQ (log.ons[0], std::make_pair (3, 62));
    EXPECT_NEAR (mpe.getNoteState (62).pressureTarget, 1.0f, 1.0e-3f);

    mpe.mpeInstrument.noteOff (3, 62, juce::MPEValue::from7BitInt (0));
    EXPECT_EQ (log.offs, offsBefore);
    mpe.takePendingEvents();
    EXPECT_EQ (log.offs, offsBefore + 1);
    mpe.takePendingEvents();
    EXPECT_EQ (log.offs, offsBefore + 1);
}

TEST_F (Mpe, NoteStartsWithItsExpressionUnsmoothed)
{
    switchOn();
    send (juce::MidiMessage::channelPressureChange (2, 64));
    send (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100));

    ASSERT_EQ (log.ons.size(), 1u);
    EXPECT_EQ (log.ons[0], std::make_pair (2, 60));
    auto& state = mpe.getNoteState (60);
    // 64 as a 7-bit value is about 0.5; the default curve behaves like pressureScale 1 in the
    // table below, giving 1 - (1 - 0.5)^2 = 0.75.
    EXPECT_NEAR (state.pressureTarget, 0.75f, 1.0e-3f); // inverted quadratic curve
    // The note starts at its target rather than ramping up from zero.
    EXPECT_EQ (state.pressure, state.pressureTarget);

    send (juce::MidiMessage::noteOff (2, 60));
    EXPECT_EQ (state.pressureTarget, 0.0f);
    EXPECT_EQ (state.timbreTarget, 0.0f);
}

TEST_F (Mpe, PressureCurvesAndTimbreMapping)
{
    switchOn();
    struct Case { float scale, in, out; };
    // pressureScale 0 squares the input (0.5 gives 0.25), 0.5 passes it through (0.3 gives 0.3), 1
    // gives 1 - (1 - x)^2 (0.5 gives 0.75); full pressure stays 1.
    for (auto c : { Case { 0.5f, 0.3f, 0.3f }, Case { 0.0f, 0.5f, 0.25f }, Case { 1.0f, 0.5f, 0.75f }, Case { 1.0f, 1.0f, 1.0f } })
    {
        mpe.settings.pressureScale = c.scale;
        mpe.setMpePressure (60, c.in);
        EXPECT_NEAR (mpe.getNoteState (60).pressureTarget, c.out, 1.0e-6f) << c.scale << " " << c.in;
    }

    // With bipolarTimbre off, an input of -1 gives a timbre target of 0 and +1 gives 1.
    mpe.settings.bipolarTimbre = false;
    mpe.setMpeTimbre (60, -1.0f);
    EXPECT_EQ (mpe.getNoteState (60).timbreTarget, 0.0f);
    mpe.setMpeTimbre (60, 1.0f);
    EXPECT_EQ (mpe.getNoteState (60).timbreTarget, 1.0f);
}

TEST_F (Mpe, PerNoteBendReachesOnlyItsNote)
{
    switchOn (2);
    send (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100));
    send (juce::MidiMessage::noteOn (3, 64, (juce::uint8) 100));
    // Full pitch wheel on member channel 2 bends only note 60, by 48 semitones (the per-note
    // range); masterBendNormalised stays at 0.5 because nothing has moved the master channel.
    send (juce::MidiMessage::pitchWheel (2, 16383));

    EXPECT_NEAR (mpe.getNoteState (60).noteBendTarget, 48.0f, 1.0e-3f);
    EXPECT_EQ (mpe.getNoteState (64).noteBendTarget, 0.0f);
    EXPECT_NEAR (mpe.masterBendNormalised, 0.5f, 1.0e-3f);

    // The zone's master channel bends every note, scaled by its range.
    send (juce::MidiMessage::pitchWheel (1, 16383));
    // Channel 1 is the lower zone's master; full wheel there with BendRange 2 gives masterBend 1.0
    // on note 64, a note on another channel.
    EXPECT_NEAR (mpe.getNoteState (64).masterBend, 1.0f, 1.0e-3f);
}

TEST (MpeNoteStateSmoothing, RatesAndOneAdvancePerSample)
{
    MpeNoteState state;
    // The glide feedback depends on the sample rate passed to prepare; 88200 gives 400.
    state.prepare (88200.0f);
    EXPECT_FLOAT_EQ (state.bendGlideFeedback, 400.0f);

    state.prepare (44100.0f);
    state.pressureTarget = 1.0f;
    // advance takes a sample index; calling it again with the same index leaves pressure
    // unchanged, so several voices on one key smooth once per sample.
    state.advance (1);
    const float afterOne = state.pressure;
    EXPECT_GT (afterOne, 0.0f);
    state.advance (1); // a second voice on the same key, same sample
    EXPECT_EQ (state.pressure, afterOne);
    state.advance (2);
    EXPECT_GT (state.pressure, afterOne);

    state.pressureTarget = 0.0f;
    const float before = state.pressure;
    // Toward a zero target, one step multiplies pressure by pressureFallFactor.
    state.advance (3);
    EXPECT_NEAR (state.pressure, before * state.pressureFallFactor, 1.0e-7f);
}

// What a controller plays reaches the on-screen keyboard's instrument on the
// message thread, with its expression, and does not come back as a second note.
TEST_F (Mpe, IncomingNotesShowOnTheKeyboardsInstrumentWithoutPlayingTwice)
{
    switchOn (2);
    mpe.takePendingEvents();
    send (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100));
    send (juce::MidiMessage::channelPressureChange (2, 127));
    send (juce::MidiMessage::pitchWheel (2, 16383));
    send (juce::MidiMessage::controllerEvent (2, 74, 20));
    send (juce::MidiMessage::noteOn (3, 64, (juce::uint8) 90));
    // The audio thread only records; mpeInstrument shows nothing until the message thread calls
    // showIncomingEvents.
    EXPECT_EQ (mpe.mpeInstrument.getNumPlayingNotes(), 0) << "nothing before the message thread runs";

    // The replay brings two notes, with pressure 127, timbre 20 from controller 74, and 48
    // semitones from full per-note bend on channel 2.
    mpe.showIncomingEvents();
    ASSERT_EQ (mpe.mpeInstrument.getNumPlayingNotes(), 2);
    const auto note = mpe.mpeInstrument.getNote (2, 60);
    EXPECT_EQ (note.initialNote, 60);
    EXPECT_EQ (note.pressure.as7BitInt(), 127);
    EXPECT_EQ (note.timbre.as7BitInt(), 20);
    EXPECT_NEAR (note.totalPitchbendInSemitones, 48.0, 0.01);

    // Notes replayed into the instrument do not come back as pending events: the log keeps exactly
    // the two note-ons sent directly.
    mpe.takePendingEvents();
    EXPECT_EQ (log.ons.size(), 2u);

    send (juce::MidiMessage::noteOff (2, 60));
    send (juce::MidiMessage::noteOff (3, 64));
    const int offs = log.offs;
    mpe.showIncomingEvents();
    EXPECT_EQ (mpe.mpeInstrument.getNumPlayingNotes(), 0);
    mpe.takePendingEvents();
    // The replayed note-offs add no offs to the log.
    EXPECT_EQ (log.offs, offs);
}

// A message thread that falls behind loses records, never blocks the audio
// thread; the keyboard then shows no note held rather than one stuck.
TEST_F (Mpe, RecordsThatDoNotFitAreDroppedAndTheKeyboardLetsGo)
{
    switchOn();
    mpe.takePendingEvents();
    send (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100));
    // Ten thousand pressure records exceed what the record store holds, so the later note-off is
    // dropped; showIncomingEvents still leaves no note playing.
    for (int i = 0; i < 10000; ++i)
        send (juce::MidiMessage::channelPressureChange (2, i % 128));
    send (juce::MidiMessage::noteOff (2, 60)); // lost

    mpe.showIncomingEvents();
    EXPECT_EQ (mpe.mpeInstrument.getNumPlayingNotes(), 0);

    // The way is clear again.
    send (juce::MidiMessage::noteOn (4, 67, (juce::uint8) 100));
    mpe.showIncomingEvents();
    EXPECT_EQ (mpe.mpeInstrument.getNumPlayingNotes(), 1);
    EXPECT_TRUE (mpe.mpeInstrument.getNote (4, 67).isValid());
}

namespace
{
    // Recorded from the straightforward control code, as the engine's scenes (VoiceGoldenTest).
    const voicegolden::Recorded mpeGolden {
        { "mpe_bend_pressure_timbre_48000",
          { 0.0141317714f, 0.0141317714f, -0.0409162305f, -0.0409162305f, -0.0204504095f, -0.0204504095f,
            -0.0932120308f, -0.0932120308f, -0.0281623099f, -0.0281623099f, 0.171625599f, 0.171625599f,
            0.10599906f, 0.10599906f, 0.018440349f, 0.018440349f, 0.0289124958f, 0.0289124958f,
            0.0693797767f, 0.0693797767f, 0.0617216974f, 0.0617216974f, 0.00589170214f, 0.00589170214f,
            -0.0053278883f, -0.0053278883f, 0.173217818f, 0.173217818f, 0.0320009254f, 0.0320009254f,
            -0.115465805f, -0.115465805f, 0.00651694182f, 0.00651694182f, 0.0951899961f, 0.0951899961f,
            -0.122990072f, -0.122990072f, -0.055230964f, -0.055230964f, 0.247215807f, 0.247215807f,
            0.0863396004f, 0.0863396004f, 0.200207964f, 0.200207964f, 0.240459591f, 0.240459591f } },
    };
}

// The golden scene of MPE notes, bends, pressure and timbre, which the
// processor's MPE instrument plays.
TEST (VoiceGolden, MpeSceneMatchesTheRecordedOutput)
{
    // Counted so that the test fails when no scene plays MPE.
    int played = 0;
    const voicegolden::FilterFormRestore restore;
    for (const bool fused : voicegolden::filterForms())
    {
        SCOPED_TRACE (fused ? "filter fused" : "filter unfused");
        FilterHandler::fuseByDefault (fused);
        for (const auto& scene : voicescenes::scenes())
            if (scene.playsMpe)
            {
                // Each scene is rendered in both filter forms, and each form has its own tolerance
                // against the recorded samples.
                voicegolden::expectRecorded (scene.name, voicescenes::render<voicescenes::ProcessorPlayer> (scene), mpeGolden,
                                             voicegolden::tolerance (fused));
                ++played;
            }
    }
    EXPECT_GT (played, 0);
}
