// Which voice gets which note: poly, round robin, mono and legato, unison
// modes, chord memory, hold, pressure and resets.

#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

using namespace kivtest;

namespace
{
    // One key event for a case: on presses the key with channel 1 and velocity 0.8, off releases
    // it by key number alone.
    struct Press { bool on; int key; };

    // A single table row: the mode, voice count and round-robin flag go straight into the rig's
    // parameters, and the chord is copied by index into chord memory before any key is played.
    struct AllocationCase
    {
        const char* name;
        int assignMode;
        int voiceCount;
        bool roundRobin;
        std::vector<int> chord;      // empty: no chord
        std::vector<Press> presses;
        std::vector<int> gatedNotes; // note per voice 0..11 that is gated, -1 otherwise
    };

    // Voice index maps to vector position, so the result shows which voice holds which note, with
    // -1 for any voice whose gate is off.
    std::vector<int> gatedNotes (VoiceManager& m)
    {
        std::vector<int> notes;
        for (auto& v : m.voices)
            notes.push_back (v->gate ? v->note : -1);
        return notes;
    }

    // Pads the expected list to twelve entries with -1, so a case lists only its leading voices
    // and an empty list expects every voice ungated.
    std::vector<int> pad (std::vector<int> v)
    {
        v.resize (12, -1);
        return v;
    }
}

class Allocation : public testing::TestWithParam<AllocationCase> {};

TEST_P (Allocation, VoicesAndNotes)
{
    const auto& c = GetParam();
    VoiceRig rig;
    rig.paramHelper.assignMode = c.assignMode;
    rig.paramHelper.roundRobin = c.roundRobin;
    rig.manager.setVoiceCount (c.voiceCount);
    for (size_t j = 0; j < c.chord.size(); ++j)
        rig.paramHelper.chordMemory.chordNotes[j] = c.chord[j];

    for (const auto& p : c.presses)
    {
        if (p.on)
            rig.manager.setNoteOn (1, p.key, 0.8f);
        else
            rig.manager.setNoteOff (p.key);
        // Advances the engine by 64 samples after each event so that events are processed one at a
        // time rather than all at once.
        rig.render (64);
    }
    // The comparison covers all twelve voices, so voices beyond voiceCount must stay ungated too.
    EXPECT_EQ (gatedNotes (rig.manager), pad (c.gatedNotes));
}

// Traced examples: in PolyFirstVoiceThenFromTheTop, 60 lands on voice 0, 62 on voice 3 and 64 on
// voice 2. In ChordPoly, chord 57, 64, 60 played from key 62 is shifted by +2 to 59, 66, 62. In
// ChordLowKeyClampsToZero, key 2 gives a shift of -58, so 57 would become -1 and is clamped to 0,
// while 64 and 60 give 6 and 2.
INSTANTIATE_TEST_SUITE_P (Engine, Allocation, testing::Values (
    AllocationCase { "PolyFirstVoiceThenFromTheTop", 0, 4, false, {}, { { true, 60 }, { true, 62 }, { true, 64 } }, { 60, -1, 64, 62 } },
    AllocationCase { "PolyFifthKeyStealsOldest", 0, 4, false, {}, { { true, 60 }, { true, 62 }, { true, 64 }, { true, 65 }, { true, 67 } }, { 67, 65, 64, 62 } },
    AllocationCase { "PolyReleaseOnlyMatchingKey", 0, 4, false, {}, { { true, 60 }, { true, 62 }, { false, 60 } }, { -1, -1, -1, 62 } },
    AllocationCase { "RoundRobinOrder", 0, 4, true, {}, { { true, 60 }, { true, 62 }, { true, 64 }, { true, 65 } }, { 65, 60, 62, 64 } },
    AllocationCase { "MonoLastNote", 2, 6, false, {}, { { true, 60 }, { true, 64 } }, { 64 } },
    AllocationCase { "MonoReturnsToHeldKey", 2, 6, false, {}, { { true, 60 }, { true, 64 }, { false, 64 } }, { 60 } },
    AllocationCase { "MonoDoublePressOneRelease", 2, 6, false, {}, { { true, 60 }, { true, 60 }, { false, 60 } }, {} },
    AllocationCase { "OneVoiceIsMono", 0, 1, false, {}, { { true, 60 }, { true, 64 }, { false, 64 } }, { 60 } },
    AllocationCase { "UnisonIIsPoly", 1, 3, false, {}, { { true, 60 }, { true, 64 } }, { 60, -1, 64 } },
    AllocationCase { "SoloIIIsMono", 5, 6, false, {}, { { true, 60 }, { true, 64 } }, { 64 } },
    AllocationCase { "ChordPoly", 0, 6, false, { 57, 64, 60 }, { { true, 62 } }, { 59, -1, -1, -1, 62, 66 } },
    AllocationCase { "ChordLowKeyClampsToZero", 0, 6, false, { 57, 64, 60 }, { { true, 2 } }, { 0, -1, -1, -1, 2, 6 } },
    AllocationCase { "ChordWithGapCountsTwo", 0, 6, false, { 60, -1, 64 }, { { true, 62 } }, { 62, -1, -1, -1, -1, 1 } },
    AllocationCase { "ChordMono", 2, 6, false, { 57, 64, 60 }, { { true, 62 } }, { 59, 66, 62 } },
    AllocationCase { "ChordMonoReturnsToHeldKey", 2, 6, false, { 57, 64, 60 }, { { true, 62 }, { true, 70 }, { false, 70 } }, { 59, 66, 62 } }),
    [] (const testing::TestParamInfo<AllocationCase>& testInfo) { return std::string (testInfo.param.name); });

TEST (VoiceManager, RepressingAReleasingKeyReusesItsVoice)
{
    VoiceRig rig;
    // These settings must keep voice 60 out of the free state 2000 samples after its release,
    // otherwise the reuse check below proves nothing.
    rig.paramHelper.env2.release = 0.8;
    rig.paramHelper.vcaEnvMode = 1;
    // This five-argument form returns the chosen voice, which lets the test compare voice pointers
    // later.
    auto* before = rig.manager.setNoteOn (1, 60, 60, 0.8f, false);
    rig.manager.setNoteOn (1, 64, 0.8f);
    rig.render (2000);
    rig.manager.setNoteOff (60);
    rig.render (2000);

    // Confirms the voice is still releasing before the same key is pressed again.
    ASSERT_FALSE (before->isFree());
    EXPECT_EQ (rig.manager.setNoteOn (1, 60, 60, 0.8f, false), before);
}

TEST (VoiceManager, MonoLegatoKeepsEnvelopes)
{
    VoiceRig rig;
    rig.paramHelper.assignMode = 2;
    rig.paramHelper.env1.attack = 0.7;
    auto& v = *rig.manager.voices[0];
    rig.manager.setNoteOn (1, 60, 0.8f);
    rig.render (4000);
    // After 4000 samples of a slow attack the level is partway up. Pressing 64 must not retrigger
    // it, so the level may only stay or grow.
    const auto levelBefore = v.envelopes.envelope1.level;
    ASSERT_GT (levelBefore, 0);
    rig.manager.setNoteOn (1, 64, 0.8f);
    rig.manager.setNoteOff (64);
    // Releasing 64 while 60 is still held returns the voice to 60 with its gate kept on.
    EXPECT_EQ (v.note, 60);
    EXPECT_GE (v.envelopes.envelope1.level, levelBefore);
    EXPECT_TRUE (v.gate);
    rig.manager.setNoteOff (60);
    EXPECT_FALSE (v.gate);
    EXPECT_FALSE (v.tuning->flag);
}

TEST (VoiceManager, HoldKeepsReleasedVoicesSoundingUntilPedalUp)
{
    VoiceRig rig;
    rig.manager.setSustain (true);
    auto* v = rig.manager.setNoteOn (1, 60, 60, 0.8f, false);
    rig.render (1000);
    rig.manager.setNoteOff (60);
    rig.render (1000);
    EXPECT_FALSE (v->gate);
    // With the pedal down, a released key loses its gate but keeps sounding. Lifting the pedal
    // lets it decay to silence within 2000 samples.
    EXPECT_TRUE (v->isSounding());
    rig.manager.setSustain (false);
    rig.render (2000);
    EXPECT_FALSE (v->isSounding());
}

TEST (VoiceManager, PressureResetAndBoundedLists)
{
    VoiceRig rig;
    rig.paramHelper.assignMode = 2;
    // In mode 2, pressure on channel 5 reaches voice 0 even though no note was played on that
    // channel.
    rig.manager.setChannelPressureValue (5, 0.7f);
    EXPECT_EQ (rig.manager.voices[0]->channelPressure, 0.7f);

    rig.paramHelper.assignMode = 0;
    auto* v = rig.manager.setNoteOn (3, 60, 60, 0.8f, false);
    // In mode 0, pressure is applied only to voices started on the same channel (3), so channel 4
    // leaves this voice unchanged.
    rig.manager.setChannelPressureValue (4, 0.2f);
    EXPECT_NE (v->channelPressure, 0.2f);
    rig.manager.setChannelPressureValue (3, 0.4f);
    EXPECT_EQ (v->channelPressure, 0.4f);

    // Reset requested from any thread, performed by the audio thread.
    rig.manager.allNotesOff();
    // allNotesOff alone leaves the gate set. The voice is cleared only when safeResetByAudioThread
    // runs.
    EXPECT_TRUE (v->gate);
    rig.manager.safeResetByAudioThread();
    EXPECT_FALSE (v->gate);

    // Round robin with notes that never end must not grow the recent list.
    rig.paramHelper.roundRobin = true;
    const auto capacity = rig.manager.recentVoices.capacity();
    // A thousand presses cycle over 60 keys without any release, so the voices are stolen again
    // and again. The recent list must stay at 12 or fewer entries and keep its capacity, which
    // means it is never reallocated.
    for (int i = 0; i < 1000; ++i)
        rig.manager.setNoteOn (1, 30 + i % 60, 0.5f);
    EXPECT_LE (rig.manager.recentVoices.size(), 12u);
    EXPECT_EQ (rig.manager.recentVoices.capacity(), capacity);

    rig.paramHelper.assignMode = 2;
    const auto heldCapacity = rig.manager.heldKeys.capacity();
    // Pressing the same key a thousand times in mode 2 must not reallocate the held-key list.
    for (int i = 0; i < 1000; ++i)
        rig.manager.setNoteOn (1, 60, 0.5f);
    EXPECT_EQ (rig.manager.heldKeys.capacity(), heldCapacity);
}
