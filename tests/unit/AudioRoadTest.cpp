// The processor's block and per-sample MIDI dispatch, driven through
// processBlock as a host drives it; the hand-over timer is ticked by hand.

#include "KivCoreInternals.h"
#include "ui/editor/IKivOutputMonitor.h"
#include "SynthEngineInternals.h"
#include "processor/KivCore.h"
#include "core/KivMidiProcessorBase.h"
#include "core/KivMpeProcessor.h"
#include "core/ScopeFifo.h"
#include "core/SysexHandler.h"
#include "effects/DelayEngine.h"
#include "engine/EqFilterAdvanced.h"
#include "effects/KivParametricEq.h"
#include "effects/ReverbEngine.h"
#include "engine/SynthEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    struct AudioRoad : testing::Test
    {
        AudioRoad()
        {
            // Sets the rate and block size and prepares at 48 kHz / 512, as a host does before its
            // first block, so tests start from a prepared processor.
            core.setRateAndBufferSizeDetails (48000.0, 512);
            core.prepareToPlay (48000.0, 512);
        }

        // `processBlock` writes its MIDI output back into the buffer it is given, so the events
        // are copied into the member `midi`, where tests read the output afterwards.
        void run (const juce::MidiBuffer& events, int numSamples = 512)
        {
            midi = events;
            juce::AudioBuffer<float> buffer (2, numSamples);
            core.processBlock (buffer, midi);
        }

        // Calls the MIDI processor's timer callback directly, so a test decides when queued
        // changes are handed over to the parameters.
        void tick() { KivCoreInternals::midiProcessorBase (core).timerCallback(); }

        // The parameter's normalised value, 0 to 1.
        float value (const juce::String& id) { return core.getParams().getParameter (id)->getValue(); }

        static juce::MidiBuffer single (const juce::MidiMessage& m, int position = 0)
        {
            juce::MidiBuffer b;
            b.addEvent (m, position);
            return b;
        }

        // Adds the bytes as they are, so a test can feed sequences that are not well-formed
        // messages.
        static juce::MidiBuffer raw (std::initializer_list<juce::uint8> bytes, int position = 0)
        {
            std::vector<juce::uint8> data (bytes);
            juce::MidiBuffer b;
            b.addEvent (data.data(), (int) data.size(), position);
            return b;
        }

        // Arms learning: the next accepted controller is bound to `target`.
        void armLearning (const juce::String& target)
        {
            core.getParams().midiMap.learning = true;
            core.getParams().midiMap.learnTarget = target;
        }

        KivCore core;
        juce::MidiBuffer midi;
    };

    struct HandOverCase
    {
        juce::MidiMessage message;
        // A reference, so it must name a string that outlives the case; the parameter id constants
        // used below do.
        const juce::String& id;
        float expected;
    };

    const std::vector<HandOverCase>& handOverCases()
    {
        // The pitch wheel maps 0..16383 to value / 16383, CC 64 switches hold at 64 and not at 63,
        // and the modulation wheel maps 100 to 100 / 127. Channels 1, 2, 3 and 5 appear, and every
        // case expects the same result.
        static const std::vector<HandOverCase> cases {
            { juce::MidiMessage::pitchWheel (1, 0), paramPitchWheel, 0.0f },
            { juce::MidiMessage::pitchWheel (3, 16383), paramPitchWheel, 1.0f },
            { juce::MidiMessage::pitchWheel (1, 8192), paramPitchWheel, 8192.0f / 16383.0f },
            { juce::MidiMessage::controllerEvent (1, 64, 64), paramHold, 1.0f },
            { juce::MidiMessage::controllerEvent (2, 64, 63), paramHold, 0.0f },
            { juce::MidiMessage::controllerEvent (5, 1, 100), paramModulationWheel, 100.0f / 127.0f },
        };
        return cases;
    }

    /** Records each value a parameter listener sees, and on which thread state. */
    struct Recorder : juce::AudioProcessorValueTreeState::Listener
    {
        // Appends each value in arrival order, so a test can check both how many changes arrived
        // and their order.
        void parameterChanged (const juce::String&, float v) override { values.push_back (v); }
        std::vector<float> values;
    };

    // Records each program number together with the modulation wheel's value at the moment of
    // selection, which shows whether the changes queued ahead of the program were applied first.
    struct RecordingSelector : IProgramSelector
    {
        explicit RecordingSelector (AudioRoad& f) : fixture (f) {}
        void selectPresetByNumber (int n) override
        {
            programs.push_back (n);
            wheelAtSelection = fixture.value (paramModulationWheel);
        }
        AudioRoad& fixture;
        std::vector<int> programs;
        float wheelAtSelection = -1.0f;
    };

    struct FakePlayHead : juce::AudioPlayHead
    {
        // Reports whatever `set` stored last; an empty optional stands for a host without a
        // position.
        juce::Optional<PositionInfo> getPosition() const override { return position; }
        juce::Optional<PositionInfo> position;

        void set (bool playing, juce::Optional<double> bpm, double ppq = 0.0)
        {
            PositionInfo info;
            info.setIsPlaying (playing);
            info.setBpm (bpm);
            info.setPpqPosition (ppq);
            info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
            position = info;
        }
    };
}

TEST_F (AudioRoad, WheelsAndHoldWaitForTheTimerInRealTime)
{
    for (const auto& c : handOverCases())
    {
        SCOPED_TRACE (c.message.getDescription());
        const auto before = value (c.id);
        // In real time a wheel or hold message only queues its change: the parameter stays put
        // until the timer runs.
        run (single (c.message, 17));
        EXPECT_EQ (value (c.id), before);
        tick();
        EXPECT_FLOAT_EQ (value (c.id), c.expected);
    }
}

TEST_F (AudioRoad, WheelsAndHoldApplyWithinTheBlockOffline)
{
    core.setNonRealtime (true);
    for (const auto& c : handOverCases())
    {
        SCOPED_TRACE (c.message.getDescription());
        run (single (c.message, 17));
        EXPECT_FLOAT_EQ (value (c.id), c.expected);
        // Offline, the change is applied inside the block, and nothing is left in the queue for
        // the timer.
        EXPECT_TRUE (KivCoreInternals::midiProcessorBase (core).parameterChanges.isEmpty());
    }
}

TEST_F (AudioRoad, HundredWheelMessagesArriveAsHundredOrderedChanges)
{
    Recorder recorder;
    core.getParams().treeStateNoHost->addParameterListener (paramPitchWheel, &recorder);

    juce::MidiBuffer events;
    // 100 pitch-wheel moves, 5 samples apart, all inside one 512-sample block (the last at sample
    // 495).
    for (int i = 0; i < 100; ++i)
        events.addEvent (juce::MidiMessage::pitchWheel (1, i * 100), i * 5);
    run (events);
    EXPECT_TRUE (recorder.values.empty());

    tick();
    ASSERT_EQ (recorder.values.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_NEAR (recorder.values[(size_t) i], (float) (i * 100) / 16383.0f, 1.0e-6f) << i;

    // Removed before `recorder`, a local, goes out of scope while the core lives on.
    core.getParams().treeStateNoHost->removeParameterListener (paramPitchWheel, &recorder);
}

TEST_F (AudioRoad, ParameterChangesComeBeforeTheProgramChangeOfTheSameTick)
{
    RecordingSelector selector (*this);
    KivCoreInternals::midiProcessorBase (core).programSelector = &selector;

    juce::MidiBuffer events;
    // The program change comes first in the block and the controller 3 samples later. Yet the
    // selection after the tick sees the wheel at 1.0, so the tick applied the parameter change
    // before the program.
    events.addEvent (juce::MidiMessage::programChange (1, 7), 0);
    events.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 3);
    run (events);
    EXPECT_TRUE (selector.programs.empty());

    tick();
    EXPECT_EQ (selector.programs, std::vector<int> { 7 });
    EXPECT_EQ (selector.wheelAtSelection, 1.0f);

    core.setNonRealtime (true);
    // Offline, a program change is selected within the block, whatever its channel.
    run (single (juce::MidiMessage::programChange (9, 3)));
    EXPECT_EQ (selector.programs, (std::vector<int> { 7, 3 }));
}

// The audio thread may go on queueing while a tick runs (here the first load
// stands in for it: a hundred wheel moves and program changes, more programs
// than their queue holds): each program loads after every parameter change
// queued before it, the last one too, so none of those comes after it.
TEST_F (AudioRoad, AProgramLoadsAfterEveryParameterChangeQueuedBeforeItWhileATickRuns)
{
    struct QueueingSelector : IProgramSelector
    {
        QueueingSelector (AudioRoad& f, KivMidiProcessorBase& b) : fixture (f), base (b) {}
        void selectPresetByNumber (int n) override
        {
            programs.push_back (n);
            wheelAtSelection.push_back (fixture.value (paramModulationWheel));
            // Only program 1 queues more. Wheel change k, worth k / 99, goes in before program 10
            // + k, so the last change (99 / 99 = 1.0) precedes program 109.
            if (n != 1)
                return;
            for (int k = 0; k < 100; ++k)
            {
                base.notifyHostAboutParameterChange (paramModulationWheel, (float) k / 99.0f, true);
                base.queueProgramChange (10 + k);
            }
        }
        AudioRoad& fixture;
        KivMidiProcessorBase& base;
        std::vector<int> programs;
        std::vector<float> wheelAtSelection;
    };

    auto& base = KivCoreInternals::midiProcessorBase (core);
    QueueingSelector selector (*this, base);
    base.programSelector = &selector;

    run (single (juce::MidiMessage::programChange (1, 1)));
    tick();
    // Not all hundred programs fit their queue, so only the last, 109, is required. Every program
    // after the first must see the wheel at 1.0, the final queued change, so none runs before any
    // change queued ahead of it.
    ASSERT_GE (selector.programs.size(), 2u);
    EXPECT_EQ (selector.programs.back(), 109);
    for (size_t i = 1; i < selector.programs.size(); ++i)
        EXPECT_EQ (selector.wheelAtSelection[i], 1.0f) << "program " << selector.programs[i];
    // A second tick must select nothing new.
    tick();
    EXPECT_EQ (selector.programs.back(), 109) << "nothing after the last program";
}

TEST_F (AudioRoad, EventsAreDispatchedAtTheirOwnSample)
{
    core.setNonRealtime (true);
    juce::MidiBuffer events;
    events.addEvent (juce::MidiMessage::pitchWheel (1, 0), 5);
    events.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 5);

    KivMidiProcessorBase::EventIterator iterator { events.cbegin(), events.cend() };
    // Per-sample dispatch is driven by hand: `beginBlock` takes the block's events, and each
    // `processMidiPerSample` call handles the events due at that sample.
    KivCoreInternals::midiProcessorBase (core).beginBlock (iterator);

    KivCoreInternals::processMidiPerSample (core, 4);
    // At sample 4 neither event at sample 5 has been dispatched: the pitch wheel is still at rest
    // (0.5) and the modulation wheel at 0.
    EXPECT_EQ (value (paramPitchWheel), 0.5f);
    EXPECT_EQ (value (paramModulationWheel), 0.0f);

    KivCoreInternals::processMidiPerSample (core, 5);
    EXPECT_EQ (value (paramPitchWheel), 0.0f);
    EXPECT_EQ (value (paramModulationWheel), 1.0f);
    EXPECT_FALSE (KivCoreInternals::midiProcessorBase (core).hasPendingEvent);
    KivCoreInternals::midiProcessorBase (core).endBlock();
}

TEST_F (AudioRoad, EventsPastTheBlockEndAreNeverDispatched)
{
    core.setNonRealtime (true);
    // A 64-sample block has positions 0 to 63, so an event at 64 lies past its end.
    run (single (juce::MidiMessage::pitchWheel (1, 0), 64), 64);
    EXPECT_EQ (midi.getNumEvents(), 1); // still part of the block's MIDI output
    run (juce::MidiBuffer(), 64);
    // Not even the next block dispatches it: the pitch wheel stays at rest.
    EXPECT_EQ (value (paramPitchWheel), 0.5f);
}

TEST_F (AudioRoad, LearnedControllerBindsAndMovesItsParameter)
{
    armLearning (paramVcfCutoff);
    run (single (juce::MidiMessage::controllerEvent (1, 74, 64)));
    EXPECT_EQ (core.getParams().midiMap.parameterIds[74], paramVcfCutoff);
    tick();
    // Value 64 gives exactly 0.5 rather than 64 / 127 (about 0.504), while 127, 0 and 100 below
    // give 1, 0 and 100 / 127.
    EXPECT_EQ (value (paramVcfCutoff), 0.5f); // exactly

    core.getParams().midiMap.learning = false;
    for (auto [cc, expected] : { std::pair { 127, 1.0f }, { 0, 0.0f }, { 100, 100.0f / 127.0f } })
    {
        run (single (juce::MidiMessage::controllerEvent (1, 74, cc)));
        tick();
        EXPECT_FLOAT_EQ (value (paramVcfCutoff), expected) << cc;
    }

    // A new controller replaces nothing else, and an unknown binding is skipped.
    core.getParams().midiMap.parameterIds[20] = "NoSuchParameter";
    run (single (juce::MidiMessage::controllerEvent (1, 20, 5)));
    tick();
    EXPECT_EQ (core.getParams().midiMap.parameterIds[74], paramVcfCutoff);
}

TEST_F (AudioRoad, WithMpeOnOnlyChannelOneControllersAreLearned)
{
    // Enables MPE through the processor's own parameter callback, as a change of its setting
    // would.
    core.getMpeProcessor().parameterChanged ("mpeEnabled", 1.0f);
    armLearning (paramVcfResonance);

    // Channel 2 must neither bind nor move the target: no binding appears, and resonance stays at
    // 0.
    run (single (juce::MidiMessage::controllerEvent (2, 71, 127)));
    tick();
    EXPECT_TRUE (core.getParams().midiMap.parameterIds[71].isEmpty());
    EXPECT_EQ (value (paramVcfResonance), 0.0f);

    run (single (juce::MidiMessage::controllerEvent (1, 71, 127)));
    tick();
    EXPECT_EQ (core.getParams().midiMap.parameterIds[71], paramVcfResonance);
    EXPECT_EQ (value (paramVcfResonance), 1.0f);

    // The modulation wheel listens on every channel.
    run (single (juce::MidiMessage::controllerEvent (7, 1, 127)));
    tick();
    EXPECT_EQ (value (paramModulationWheel), 1.0f);

    // The pitch wheel follows the MPE master bend (at rest here).
    run (single (juce::MidiMessage::pitchWheel (1, 0)));
    tick();
    EXPECT_EQ (value (paramPitchWheel), core.getMpeProcessor().masterBendNormalised);
}

TEST_F (AudioRoad, MalformedMidiIsIgnoredButPassesThrough)
{
    core.setNonRealtime (true);
    // Learning is armed, so any malformed controller accepted as valid would show up as a binding.
    armLearning (paramVcfCutoff);

    const std::vector<std::vector<juce::uint8>> garbage {
        { 0xb0, 0xc8, 0x40 },             // controller number 200
        { 0xb0, 0x4a, 0xff },             // value byte with the top bit set
        { 0xe0, 0x00 },                   // truncated pitch wheel
        { 0x90 },                         // status alone
        { 0x90, 0xc8, 0x64 },             // note 200
        { 0xf0, 0x41, 0x35, 0x00, 0x21 }, // SysEx without its end byte
        { 0xff },                         // lone meta/reset byte
    };

    for (const auto& bytes : garbage)
    {
        juce::MidiBuffer events;
        events.addEvent (bytes.data(), (int) bytes.size(), 3);
        run (events);
        // Each malformed message stays in the block's MIDI output, at its single position.
        EXPECT_EQ (midi.getNumEvents(), 1) << (int) bytes[0];
    }

    // Running-status data never makes it into a MidiBuffer at all.
    run (raw ({ 0x40, 0x40 }));
    EXPECT_EQ (midi.getNumEvents(), 0);

    for (const auto& id : core.getParams().midiMap.parameterIds)
        EXPECT_TRUE (id.isEmpty());
    EXPECT_EQ (value (paramPitchWheel), 0.5f);
    // After all of it, no binding exists, the pitch wheel is at rest and cutoff is unchanged, so
    // no malformed message was acted on.
    EXPECT_EQ (value (paramVcfCutoff), 1.0f);
}

TEST_F (AudioRoad, AllNotesOffResetsTheVoicesAndTheArpeggiator)
{
    // Cleared first, so a reset request left over from construction cannot make the test pass.
    SynthEngineInternals::arpeggiator (core.getEngine()).resetRequest = false;
    run (single (juce::MidiMessage::allNotesOff (4)));
    EXPECT_TRUE (SynthEngineInternals::arpeggiator (core.getEngine()).resetRequest);
}

TEST_F (AudioRoad, QueuedSysexFollowsThePositionZeroEventsEvenInAOneChannelBlock)
{
    // Queues one outgoing parameter-change SysEx, which the next block must emit.
    ASSERT_TRUE (core.getSysexHandler().sendParameterChange ("Dco1Tune"));

    midi = single (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    juce::AudioBuffer<float> mono (1, 64);
    mono.clear();
    core.processBlock (mono, midi);

    std::vector<juce::MidiMessage> out;
    for (const auto event : midi)
    {
        EXPECT_EQ (event.samplePosition, 0);
        out.push_back (event.getMessage());
    }
    ASSERT_EQ (out.size(), 2u);
    EXPECT_TRUE (out[0].isNoteOn());
    // The queued SysEx is placed after the block's own event at position 0, and the handler's
    // outgoing queue is empty afterwards.
    ASSERT_TRUE (out[1].isSysEx());
    EXPECT_EQ (out[1].getRawDataSize(), 10);
    EXPECT_FALSE (core.getSysexHandler().hasOutgoing());
}

TEST_F (AudioRoad, ScopeGetsTheLeftChannelUpToItsFreeSpace)
{
    auto& fifo = core.getOutputMonitor().getScopeFifo();
    run ({}, 700);
    EXPECT_EQ (fifo.getNumReady(), 700);
    run ({}, 700);
    // The second 700-sample block adds only 299 samples, the space left, for 999 in all; the rest
    // of its samples are dropped.
    EXPECT_EQ (fifo.getNumReady(), 999);
}

TEST_F (AudioRoad, VoiceResetRestartsTheIdleCounters)
{
    // Idle voices keep counting each sample; a reset starts them from 0.
    auto& voices = SynthEngineInternals::voices (core.getEngine()).voices;
    for (auto& voice : voices)
        voice->idleCount = 50000;

    run ({}, 16);
    // A block without a reset keeps the counters running from 50000 rather than restarting them.
    EXPECT_GE (voices[7]->idleCount, 50000);

    KivCoreInternals::voiceResetPending (core) = true;
    run ({}, 16);
    EXPECT_FALSE (KivCoreInternals::voiceResetPending (core));
    // The reset clears the pending flag and restarts every counter at 0, so a 16-sample block
    // leaves each at 16 or less.
    for (auto& voice : voices)
        EXPECT_LE (voice->idleCount, 16);
}

TEST_F (AudioRoad, SampleRateIsPreparedBeforeTheFirstBlockFollowsTheBlockAndBadRatesAreIgnored)
{
    // prepareToPlay set the rate up: the first block has nothing to prepare.
    EXPECT_EQ (KivCoreInternals::currentSampleRate (core), 48000.0f);
    run ({}, 8);
    EXPECT_EQ (KivCoreInternals::currentSampleRate (core), 48000.0f);

    // Zero, negative, NaN and absurdly high rates are each ignored, and the prepared 48 kHz stays.
    for (double bad : { 0.0, -44100.0, std::nan (""), 1.0e12 })
    {
        core.setRateAndBufferSizeDetails (bad, 512);
        run ({}, 8);
        EXPECT_EQ (KivCoreInternals::currentSampleRate (core), 48000.0f) << bad;
    }

    // A host that changes the rate without preparing again.
    core.setRateAndBufferSizeDetails (96000.0, 512);
    // A new valid rate without `prepareToPlay` is picked up by the next block.
    run ({}, 8);
    EXPECT_EQ (KivCoreInternals::currentSampleRate (core), 96000.0f);

    core.setRateAndBufferSizeDetails (44100.0, 512);
    core.prepareToPlay (44100.0, 512);
    // `prepareToPlay` applies the rate at once, with no block run.
    EXPECT_EQ (KivCoreInternals::currentSampleRate (core), 44100.0f);
}

TEST_F (AudioRoad, HostTempoReachesLfoArpeggiatorEngineAndDelay)
{
    FakePlayHead head;
    core.setPlayHead (&head);
    auto& engine = core.getEngine();
    auto& lfo = *SynthEngineInternals::shared (engine).lfo;
    auto& arp = SynthEngineInternals::arpeggiator (engine);
    auto& delay = KivCoreInternals::delayEngine (core);
    arp.syncMode = 1;

    struct Step
    {
        bool playing;
        juce::Optional<double> bpm;
        float lfoTempo, arpTempo, engineTempo, delayTempo;
    };

    // The rows run in order on one core, so each starts from the state of the row before. As
    // tabled, the LFO and the arpeggiator take the host tempo, or 120 without one, in every block.
    // The engine and the delay move only in stopped blocks whose tempo differs from the last one
    // seen; row four keeps 100 because 140 had already been seen while playing.
    const Step steps[] = {
        { false, {}, 120, 120, 120, 120 },                 // stopped, no tempo
        { false, 100.0, 100, 100, 100, 100 },              // stopped at 100
        { true, 140.0, 140, 140, 100, 100 },               // playing: the delay keeps its tempo
        { false, 140.0, 140, 140, 100, 100 },              // stopped, unchanged tempo
        { false, 100.0, 100, 100, 100, 100 },              // stopped at 100 again
        { true, {}, 120, 120, 100, 100 },                  // playing without tempo
        { false, std::nan (""), 120, 120, 120, 120 },      // a NaN tempo counts as none
    };

    for (const auto& s : steps)
    {
        head.set (s.playing, s.bpm);
        run ({}, 32);
        SCOPED_TRACE (s.lfoTempo);
        EXPECT_EQ (lfo.tempo, s.lfoTempo);
        EXPECT_EQ (arp.tempo, s.arpTempo);
        EXPECT_EQ (SynthEngineInternals::shared (engine).tempo, s.engineTempo);
        EXPECT_EQ (delay.getBpm(), s.delayTempo);
    }

    // In sync mode 0 a playing host leaves the arpeggiator alone.
    arp.syncMode = 0;
    head.set (true, 90.0);
    run ({}, 32);
    EXPECT_EQ (arp.tempo, 120.0f);
    EXPECT_EQ (lfo.tempo, 90.0f);
    // The play head is a local, so the core must not keep a pointer to it after the test.
    core.setPlayHead (nullptr);
}

TEST_F (AudioRoad, PlayingHostLocksLfoAndArpeggiatorPhases)
{
    FakePlayHead head;
    core.setPlayHead (&head);
    auto& lfo = *SynthEngineInternals::shared (core.getEngine()).lfo;
    auto& clock = SynthEngineInternals::arpeggiator (core.getEngine()).clock;
    // Sync mode 2 locks the arpeggiator's phase to the host position. A factor of 1.0 gives one
    // step per sixteenth, as the increment below, 120 × 4 / (48000 × 60) per sample, shows.
    lfo.sync = true;
    lfo.rateValue = 23.0f / 31.0f; // "1/4": 2 Hz at 120 bpm
    SynthEngineInternals::arpeggiator (core.getEngine()).syncMode = 2;
    clock.factor = 1.0;
    clock.sampleRate = 48000.0f;

    // 1.25 quarter notes at 120 bpm = 0.625 s: 1.25 LFO cycles, 5.0 arp steps.
    head.set (true, 120.0, 1.25);
    run ({}, 32);
    // Locked at the block's start, then advanced by the block's samples.
    EXPECT_NEAR (lfo.rateHz, 2.0f, 1.0e-5f);
    // 1.25 quarters is 1.25 LFO cycles, so a fraction of 0.25 of the 255 phase span. The 32
    // samples of the block are added on top.
    EXPECT_NEAR (lfo.oscillator.phase, 0.25 * 255.0 + 32.0 * lfo.oscillator.increment, 1.0e-3);
    EXPECT_DOUBLE_EQ (clock.tempo, 120.0);
    EXPECT_DOUBLE_EQ (clock.increment, 120.0 * 4.0 / (48000.0 * 60.0));
    // 1.25 quarters × 4 steps is 5.0 steps, a whole number, so the arpeggiator's phase is 0.0 with
    // no step pending.
    EXPECT_DOUBLE_EQ (clock.phase, 0.0);
    EXPECT_FALSE (clock.stepRequest);

    // Just before the end of a step the host lands early in the next one.
    clock.phase = 0.97;
    head.set (true, 120.0, 1.3);
    run ({}, 32);
    EXPECT_NEAR (clock.phase, 0.2, 1.0e-9);
    // 1.3 quarters is 5.2 steps, so the phase lands at 0.2 in the next step. Because the old phase
    // of 0.97 had not finished its step, a step request is raised and the step is not lost.
    EXPECT_TRUE (clock.stepRequest);

    // Garbage song positions do not reach the phases.
    head.set (true, 120.0, std::nan (""));
    run ({}, 32);
    EXPECT_TRUE (std::isfinite (lfo.oscillator.phase));
    EXPECT_TRUE (std::isfinite (clock.phase));
    core.setPlayHead (nullptr);
}

TEST_F (AudioRoad, ANoteOnTheFirstSampleOfTheFirstBlockSounds)
{
    // Construction leaves a voice reset pending; it must not eat this note.
    juce::MidiBuffer events = single (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100));
    juce::AudioBuffer<float> buffer (2, 4096);
    midi = events;
    core.processBlock (buffer, midi);
    // The note must be sounding by the second half of the 4096 samples; without the pending reset
    // eating it, its RMS clears 0.01.
    EXPECT_GT (buffer.getRMSLevel (0, 2048, 2048), 0.01f);
}

TEST_F (AudioRoad, OnScreenKeyboardNotesJoinTheNextBlockAndPlay)
{
    run ({}, 64);
    // The on-screen keyboard state is written between blocks; the next block must merge the note
    // into its MIDI and play it.
    core.getKeyboardState().noteOn (1, 57, 0.8f); // a click on the editor's keyboard

    juce::AudioBuffer<float> buffer (2, 4096);
    midi.clear();
    core.processBlock (buffer, midi);

    ASSERT_EQ (midi.getNumEvents(), 1);
    const auto event = (*midi.cbegin()).getMessage();
    EXPECT_TRUE (event.isNoteOn());
    EXPECT_EQ (event.getNoteNumber(), 57);
    EXPECT_GT (buffer.getRMSLevel (0, 2048, 2048), 0.01f);
}

TEST_F (AudioRoad, ARateChangeReachesEngineMpeEqReverbAndDelayBeforeTheBlock)
{
    std::vector<int> reverbLines;
    for (const double rate : { 88200.0, 44100.0 })
    {
        SCOPED_TRACE (rate);
        core.setRateAndBufferSizeDetails (rate, 512);
        // Only the rate is set, with no `prepareToPlay`; a one-sample block must carry the new
        // rate to every part.
        run ({}, 1);

        // Four seconds of delay plus one sample: 352801 at 88.2 kHz and 176401 at 44.1 kHz.
        EXPECT_EQ (KivCoreInternals::delayEngine (core).getLeft().getLength(), (int) (4.0 * rate + 1.0));
        EXPECT_EQ (KivCoreInternals::delayEngine (core).getRight().getSampleRate(), (float) rate);
        for (auto* filter : KivCoreInternals::parametricEq (core).filters)
            EXPECT_EQ (filter->sampleRate, (float) rate);
        // The glide feedback scales with the rate relative to 44.1 kHz: 400 at 88.2 kHz and 200 at
        // 44.1 kHz.
        EXPECT_FLOAT_EQ (core.getMpeProcessor().noteStates[60].bendGlideFeedback, (float) (200.0 * rate / 44100.0));
        reverbLines.push_back (KivCoreInternals::reverbEngine (core).getFdn().getLineLength (0, 0));
    }
    // The reverb's first delay line is about twice as long at 88.2 kHz as at 44.1 kHz, so its
    // lengths follow the rate.
    EXPECT_NEAR ((double) reverbLines[0] / reverbLines[1], 2.0, 0.01);
}
