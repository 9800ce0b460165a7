// The processor's own rows beside the engine's: MIDI learn (arm, clear,
// lock, the target) and the single-parameter SysEx echo.

#include "processor/KivCore.h"
#include "core/KivDirectMidiOutput.h"
#include "core/SysexHandler.h"

#include <gtest/gtest.h>

namespace
{
    // Test harness around a KivCore that is prepared at 48 kHz with 256-sample blocks. Members are
    // built in declaration order, so the GUI initialiser exists before the core and is destroyed
    // after it.
    struct Processor
    {
        Processor()
        {
            core.setRateAndBufferSizeDetails (48000.0, 256);
            core.prepareToPlay (48000.0, 256);
        }

        // Takes a value in the parameter's real range and maps it to 0..1 with convertTo0to1
        // before setting it, so listeners see the change as if the host made it. The ASSERT_NE
        // ends only this helper, not the calling test.
        void set (const juce::String& id, float realValue)
        {
            auto* p = core.getParams().getParameter (id);
            ASSERT_NE (p, nullptr) << id;
            p->setValueNotifyingHost (p->convertTo0to1 (realValue));
        }

        // Renders one stereo block of n samples from silence. The MIDI buffer is taken by value,
        // so anything processBlock does to it stays in the copy.
        juce::AudioBuffer<float> block (juce::MidiBuffer midi = {}, int n = 256)
        {
            juce::AudioBuffer<float> buffer (2, n);
            buffer.clear();
            core.processBlock (buffer, midi);
            return buffer;
        }

        juce::ScopedJuceInitialiser_GUI gui;
        KivCore core;
    };
}

TEST (ProcessorRows, LearnArmClearLockAndTarget)
{
    Processor p;
    auto& map = p.core.getParams().midiMap;

    // Setting the learn switch to 1 arms learning, and the switch itself must never become the
    // learn target.
    p.set ("midilearn", 1);
    EXPECT_TRUE (map.learning);
    EXPECT_TRUE (map.learnTarget.isEmpty() || map.learnTarget != "midilearn");

    p.set ("VcfCutoff", 0.3f);
    EXPECT_EQ (map.learnTarget, "VcfCutoff");

    // The next controller binds to the parameter that changed last.
    p.core.setNonRealtime (true);
    // Controller value 64 must give exactly 0.5, and 127 below must give 1.0. A plain division by
    // 127 would give 0.504 here, which is outside the 1e-6 tolerance.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 64), 0);
    p.block (midi);
    EXPECT_EQ (map.parameterIds[74], "VcfCutoff");
    EXPECT_NEAR (p.core.getParams().getValue ("VcfCutoff"), 0.5f, 1e-6f);

    // Disarming learning keeps the binding, so controller 74 still drives the cutoff afterwards.
    p.set ("midilearn", 0);
    juce::MidiBuffer more;
    more.addEvent (juce::MidiMessage::controllerEvent (1, 74, 127), 0);
    p.block (more);
    EXPECT_NEAR (p.core.getParams().getValue ("VcfCutoff"), 1.0f, 1e-6f);

    p.set ("midilock", 1);
    EXPECT_TRUE (map.locked);

    // A clear empties the map whatever its value and drops back to 0 without notifying.
    p.set ("midiclear", 0);
    p.set ("midiclear", 1);
    EXPECT_TRUE (map.parameterIds[74].isEmpty());
    // The normalised value reads 0 right after 1 was written, which shows the switch resets
    // itself.
    EXPECT_EQ (p.core.getParams().getParameter ("midiclear")->getValue(), 0.0f);
}

TEST (ProcessorRows, SingleParameterSysexWhileEnabled)
{
    Processor p;
    auto& handler = p.core.getSysexHandler();
    // What waits, as the audio thread takes it; `m` is its first message.
    juce::MidiMessage m;
    // Moves whatever the handler has queued into a local block and keeps its first message in m.
    // It returns false when nothing was queued.
    const auto take = [&]
    {
        juce::MidiBuffer block;
        handler.takeOutgoing (block);
        if (block.getNumEvents() == 0)
            return false;
        m = (*block.begin()).getMessage();
        return true;
    };
    // Drains anything queued during construction, so each later check sees only the messages its
    // own change caused.
    while (take()) {}

    // With SysEx echo off, a tone change queues nothing.
    p.set ("Dco1Tune", 3);
    EXPECT_FALSE (take());

    p.set ("sysexEnabled", 1);
    EXPECT_TRUE (p.core.getDirectMidiOutput().sendEnabled);
    // Drained again so that the checks below see only the echo of the next Dco1Tune change.
    while (take()) {}

    p.set ("Dco1Tune", 0);
    ASSERT_TRUE (take());
    // A 10-byte message framed by F0 and F7. Byte 3 holds the zero-based MIDI channel and byte 7
    // the parameter's idToSysex1 number; bytes 2, 4, 6 and 8 are not checked.
    ASSERT_EQ (m.getRawDataSize(), 10);
    const auto* d = m.getRawData();
    const int number = p.core.getParams().idToSysex1["Dco1Tune"];
    EXPECT_EQ (d[0], 0xF0);
    EXPECT_EQ (d[1], 0x41);
    EXPECT_EQ (d[3], p.core.getParams().getMidiChannel() - 1);
    EXPECT_EQ (d[5], 0x20);
    EXPECT_EQ (d[7], number);
    EXPECT_EQ (d[9], 0xF7);
    // One change gives exactly one message.
    EXPECT_FALSE (take());

    // Parameters outside the tone numbers 11..58 and the patch numbers 0..8 send nothing.
    for (const juce::String id : { "eqOn", "midilearn", "reverbOn" })
    {
        // Restates the send rule. isPositiveAndNotGreaterThan(x, 47) holds for x in 0..47, so a
        // tone number of 58 gives 47 and is sent, while 10 gives -1 and is not.
        const bool sendable = (p.core.getParams().idToSysex1.contains (id) && juce::isPositiveAndNotGreaterThan (p.core.getParams().idToSysex1[id] - 11, 47))
                              || (p.core.getParams().idToSysex2.contains (id) && juce::isPositiveAndNotGreaterThan (p.core.getParams().idToSysex2[id], 8));
        p.set (id, 1);
        EXPECT_EQ (take(), sendable) << id;
        while (take()) {}
    }
}
