/*
 * Tests an arpeggiator, an LFO and a pitch drift generator, each driven directly with no host. The
 * arpeggiator runs against a fake voice manager that records every note it is asked to play. The
 * `Arp` fixture forces one step per call by raising `clock.stepRequest` before each `process()`.
 * The LFO and drift tests check rates, rate texts, wave shapes, delay and sample-and-hold. They
 * also check that the span methods (`tickMany`, `tickInto`, `processInto`, `processMany`) and a
 * `motion()`/`setMotion()` rewind leave the same state, bit for bit, as one call per sample.
 */
#include "engine/ArpSeqController.h"
#include "engine/LfoHandler.h"
#include "engine/VcoPitchInstability.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // The smallest voice the controller can drive; `channelPressure` is the only state the
    // `arpTakeOverStep` specialisation below carries from one step's voice to the next.
    struct FakeVoice
    {
        int note = -1;
        float channelPressure = 0.0f;
    };

    // Records the note of every note-on in `played` and counts `allNotesOff` calls in `releases`,
    // so tests can read the step sequence and see when the arpeggiator silences everything.
    struct FakeVoices : ArpVoiceManagerInterface<FakeVoice>
    {
        std::vector<int> played;
        int releases = 0;
        FakeVoice voicePool[2];
        int next = 0;

        void allNotesOff() override { ++releases; }
        void safeResetByAudioThread() override {}
        FakeVoice* setNoteOn (int, int note, int, float, bool) override
        {
            played.push_back (note);
            // The two pool voices are handed out in turn (first call slot 0, second slot 1, third
            // slot 0), so consecutive steps always get different voices.
            auto* v = &voicePool[next++ % 2];
            v->note = note;
            return v;
        }
        void setNoteOff (int) override {}
    };

    struct Arp : testing::Test
    {
        FakeVoices voices;
        // Declared after `voices`, so the voice manager is built before the controller that holds
        // a reference to it.
        ArpSeqController<FakeVoice> arp { voices };

        // Each pass raises the step request and runs one `process()`, so `count` passes ask for
        // `count` steps; only notes played in these steps are returned.
        std::vector<int> steps (int count)
        {
            voices.played.clear();
            for (int i = 0; i < count; ++i)
            {
                arp.clock.stepRequest = true;
                arp.process();
            }
            return voices.played;
        }
    };
}

// Specialised for `FakeVoice`: of a voice's fields, only channel pressure is copied from the
// previous step's voice.
template <>
void arpTakeOverStep (FakeVoice& next, const FakeVoice& previous)
{
    next.channelPressure = previous.channelPressure;
}

TEST_F (Arp, NoteOrderPerModeAndRange)
{
    struct Case { int mode, range; std::vector<int> keys, expected; };
    // Each case is a mode, a range, keys pressed in order, and the notes that as many steps must
    // play. Range 0 plays the keys alone; range 1 adds one octave, so in mode 1, 60 64 67 becomes
    // 60 64 67 72 76 79 and then wraps to 60. Mode 3 turns at 79 and at 60 without repeating them,
    // while mode 5 repeats both ends.
    const Case cases[] = {
        { 1, 1, { 60, 64, 67 }, { 60, 64, 67, 72, 76, 79, 60 } },
        { 3, 1, { 60, 64, 67 }, { 60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60 } },
        { 2, 1, { 60, 64, 67 }, { 72, 67, 64, 60, 79, 76, 72 } },
        { 5, 0, { 60, 64, 67 }, { 60, 60, 64, 67, 67, 64, 60 } },
        { 5, 0, { 60 }, { 60, 60, 60 } },
        { 1, 3, { 96 }, { 96, 96 } },      // octave copies above 96 are left out
        { 1, 0, { 67, 60 }, { 67, 60, 67 } }, // press order, not pitch order
    };

    for (const auto& c : cases)
    {
        // A fresh manager and controller per case, so no held keys or step position leak from one
        // case into the next; the fixture's own `arp` is not used here.
        FakeVoices v;
        ArpSeqController<FakeVoice> a { v };
        a.arpeggiator.mode = c.mode;
        a.arpeggiator.range = c.range;
        for (int k : c.keys)
            a.setNoteOn (1, k, 0.8f);

        // Cleared after the presses, so only the notes played by the stepping loop are compared.
        v.played.clear();
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            a.clock.stepRequest = true;
            a.process();
        }
        EXPECT_EQ (v.played, c.expected) << "mode " << c.mode << " range " << c.range;
    }
}

// All 128 keys with a range of 3 would give more notes than a short sequence holds. The second
// mode presses every key again while the first pass's keys are still down, so duplicate presses
// are included too.
TEST_F (Arp, ManyKeysNeverOverrunTheSequence)
{
    arp.arpeggiator.range = 3;
    for (int mode : { 3, 5 })
    {
        arp.arpeggiator.mode = mode;
        for (int k = 0; k < 128; ++k)
            arp.setNoteOn (1, k, 0.5f);
        EXPECT_LE (arp.arpeggiator.sequenceLength, Arpeggiator<FakeVoice>::capacity);
        auto played = steps (600);
        EXPECT_EQ (played.size(), 600u);
        for (int n : played)
            EXPECT_TRUE (n >= 0 && n <= 127);
    }
}

// Two steps first, so the key has sounded before it is released. Releasing the only key empties
// the sequence and calls `allNotesOff` at once; with hold on, the released 62 keeps stepping, and
// 74 is 62 an octave up.
TEST_F (Arp, ReleasingTheLastKeyStopsAtOnceUnlessHeld)
{
    arp.setNoteOn (1, 60, 0.8f);
    steps (2);
    const int before = voices.releases;
    arp.setNoteOff (60);
    EXPECT_EQ (arp.arpeggiator.sequenceLength, 0);
    EXPECT_GT (voices.releases, before);
    EXPECT_TRUE (steps (3).empty());

    arp.arpeggiator.hold = true;
    arp.setNoteOn (1, 62, 0.8f);
    arp.setNoteOff (62);
    EXPECT_EQ (steps (2), (std::vector<int> { 62, 74 }));
}

TEST_F (Arp, RatesFreeAndSynced)
{
    arp.setSampleRate (48000.0f);
    arp.rateValue = 0.5f;
    arp.setTempo (0.5f);
    // Free rate: 0.5 gives an increment of 3.5625 / 48000 per sample, that is 3.5625 steps a
    // second, shown rounded as "3.56 Hz".
    EXPECT_NEAR (arp.clock.increment * 48000.0, 3.5625, 1.0e-4);
    EXPECT_EQ (arp.getRateText(), "3.56 Hz");

    arp.syncOn = true;
    arp.tempo = 120.0f;
    arp.setTempo (9.0f / 17.0f); // "1/16"
    EXPECT_EQ (arp.getRateText(), "1/16");
    // At 120 bpm there are 2 beats a second and four sixteenths a beat, so 8 steps a second; the
    // 1/64 setting's 24 steps a second is 12 per beat.
    EXPECT_NEAR (arp.clock.increment * 48000.0, 8.0, 1.0e-4);
    arp.setTempo (15.0f / 17.0f); // "1/64" runs like "1/32T"
    EXPECT_EQ (arp.getRateText(), "1/64");
    EXPECT_NEAR (arp.clock.increment * 48000.0, 24.0, 1.0e-4);

    // Stepping at 8 per second: 8 steps in one second of samples.
    arp.setTempo (9.0f / 17.0f);
    arp.setNoteOn (1, 60, 0.8f);
    voices.played.clear();
    // No step requests here: the clock runs on its own at 8 steps a second, so 48000 samples at 48
    // kHz should play about 8 notes.
    for (int i = 0; i < 48000; ++i)
        arp.process();
    EXPECT_NEAR ((double) voices.played.size(), 8.0, 1.0);

    // A NaN host tempo must not turn the synced increment into NaN.
    arp.tempo = std::numeric_limits<float>::quiet_NaN();
    arp.setTempo (0.3f);
    EXPECT_TRUE (std::isfinite (arp.clock.increment));
}

TEST (Lfo, RatesAndTexts)
{
    LfoHandler lfo;
    lfo.setSampleRate (48000.0f);
    lfo.setRate (1.0f);
    // Rate 1.0 is 24 Hz; rate 0 is 2048 times slower, eleven octaves down.
    EXPECT_FLOAT_EQ (lfo.rateHz, 24.0f);
    EXPECT_EQ (lfo.getRateText(), "24.00 Hz");
    lfo.setRate (0.0f);
    EXPECT_NEAR (lfo.rateHz, 24.0f / 2048.0f, 1.0e-6f);

    lfo.sync = true;
    lfo.tempo = 120.0f;
    lfo.setRate (0.75f);
    EXPECT_EQ (lfo.getRateText(), "1/4");
    // At 120 bpm a quarter note lasts 0.5 s, giving 2 Hz; a dotted eighth lasts 0.375 s, giving
    // about 2.6667 Hz.
    EXPECT_NEAR (lfo.rateHz, 2.0f, 1.0e-5f);
    lfo.setRate (0.77f);
    EXPECT_EQ (lfo.getRateText(), "1/8.");
    EXPECT_NEAR (lfo.rateHz, 2.6667f, 1.0e-3f);
}

TEST (Lfo, WavesDelayAndSampleAndHold)
{
    LfoHandler lfo;
    lfo.setSampleRate (1000.0f);
    lfo.setRate (1.0f); // 24 Hz

    // A triangle at 24 Hz, smoothed at 40 Hz: it swings both ways and stays in range.
    float lo = 0.0f, hi = 0.0f;
    // 2000 samples at 1000 Hz is 48 cycles at 24 Hz. `lo` and `hi` start at 0, so they record only
    // how far the output swings on each side.
    for (int i = 0; i < 2000; ++i)
    {
        const float v = lfo.tick();
        lo = std::min (lo, v);
        hi = std::max (hi, v);
    }
    EXPECT_LT (lo, -0.3f);
    EXPECT_GT (hi, 0.3f);
    EXPECT_GE (lo, -1.01f);
    EXPECT_LE (hi, 1.01f);

    // Inverted square starts at -1 after a trigger.
    LfoHandler sq;
    sq.setSampleRate (48000.0f);
    sq.wave = LfoHandler::square;
    sq.sign = -1.0f;
    sq.setRate (0.0f);
    sq.restart();
    // 4800 samples at 48 kHz is 0.1 s, a small part of one cycle at the slowest rate, so the
    // inverted square must still be in its first, negative half.
    for (int i = 0; i < 4800; ++i)
        sq.tick();
    EXPECT_LT (sq.output, -0.9f);

    // Delay: silent for 7 * delayFactor seconds, then rising.
    LfoHandler delayed;
    delayed.setSampleRate (1000.0f);
    delayed.setDelayValue (1.0f);
    delayed.restartDelay();
    // 6990 ticks at 1000 Hz is 6.99 s, just short of the 7 s of silence expected for a delay value
    // of 1.0. The next second must start the fade-in while staying below 0.1.
    for (int i = 0; i < 6990; ++i)
        delayed.tick();
    EXPECT_EQ (delayed.delayGain, 0.0f);
    for (int i = 0; i < 1000; ++i)
        delayed.tick();
    EXPECT_GT (delayed.delayGain, 0.0f);
    EXPECT_LT (delayed.delayGain, 0.1f);

    // Sample and hold: the first value after a trigger within +-2, later ones within +-1.
    LfoHandler sh;
    sh.setSampleRate (1000.0f);
    sh.wave = LfoHandler::sampleAndHold;
    sh.setRate (1.0f);
    sh.restart();
    // Read right after `restart()`, before any tick, so this is the draw made by the trigger
    // itself.
    const float first = sh.oscillator.heldValue;
    EXPECT_LE (std::abs (first), 2.0f);
    int steps = 0;
    for (int i = 0; i < 1000; ++i)
    {
        const float before = sh.oscillator.heldValue;
        sh.tick();
        if (sh.oscillator.heldValue != before)
        {
            ++steps;
            EXPECT_LE (std::abs (sh.oscillator.heldValue), 1.0f);
        }
    }
    // 1000 ticks at 1000 Hz is 24 cycles; at four steps a cycle that is about 96 new values, and
    // more than 50 are required.
    EXPECT_GT (steps, 50); // four steps per cycle at 24 Hz
}

TEST_F (Arp, KeysPressedRightAfterSwitchingOnAreKept)
{
    // The listener asks for a reset when the arpeggiator comes on; keys that
    // arrive before the next sample must survive it.
    arp.resetRequest = true;
    arp.setNoteOn (1, 60, 0.8f);
    arp.setNoteOn (1, 64, 0.8f);
    arp.arpeggiator.range = 0;
    arp.resortRequest = true;
    // Range 0 limits the sequence to the two keys, so the third step wraps back to 60.
    EXPECT_EQ (steps (3), (std::vector<int> { 60, 64, 60 }));
}

// A resting engine runs the LFO with its state in registers: the state after
// any number of samples must be tick()'s bit for bit (waves, delay and fade-in,
// sample-and-hold draws).
TEST (Lfo, TickManyMatchesTick)
{
    struct Case { int wave; float rate; float delay; float sign; };
    // Every wave is covered, with and without delay, with the sign inverted, and at rate 0.
    const Case cases[] = {
        { LfoHandler::triangle, 0.5f, 0.0f, 1.0f }, { LfoHandler::square, 0.9f, 0.3f, -1.0f },
        { LfoHandler::sampleAndHold, 1.0f, 0.6f, 1.0f }, { LfoHandler::triangle, 0.0f, 0.2f, 1.0f },
    };
    // The spans run one after another on the same three LFOs, so each check starts from the state
    // the previous span left: single samples, odd lengths and long runs alike.
    const int spans[] = { 1, 2, 511, 4096, 37, 30000 };

    // Floats and doubles are compared with `memcmp` so that matching means bit for bit: `-0.0`
    // against `0.0`, or differing NaN bits, count as a mismatch, which `==` would miss.
    const auto same = [] (const LfoHandler& a, const LfoHandler& b)
    {
        const auto& p = a.oscillator;
        const auto& q = b.oscillator;
        return std::memcmp (&a.output, &b.output, sizeof (float)) == 0 && std::memcmp (&a.smoothState, &b.smoothState, sizeof (float)) == 0
            && std::memcmp (&a.delayGain, &b.delayGain, sizeof (float)) == 0 && a.delayCounter == b.delayCounter
            && std::memcmp (&p.phase, &q.phase, sizeof (double)) == 0 && std::memcmp (&p.phase4, &q.phase4, sizeof (double)) == 0
            && std::memcmp (&p.value, &q.value, sizeof (double)) == 0 && std::memcmp (&p.fraction, &q.fraction, sizeof (double)) == 0
            && p.index == q.index && std::memcmp (&p.heldValue, &q.heldValue, sizeof (float)) == 0 && p.seed == q.seed;
    };
    for (const auto& c : cases)
    {
        LfoHandler single, many, kept;
        for (auto* lfo : { &single, &many, &kept })
        {
            lfo->setSampleRate (48000.0f);
            lfo->setRate (c.rate);
            lfo->setDelayValue (c.delay);
            lfo->wave = c.wave;
            lfo->sign = c.sign;
            // A fixed seed gives the sample-and-hold draws of all three LFOs the same random
            // sequence.
            lfo->oscillator.seed = 12345u;
            lfo->restart();
        }
        for (int n : spans)
        {
            std::vector<float> outputs ((size_t) n), gains ((size_t) n);
            for (int i = 0; i < n; ++i)
            {
                single.tick();
                outputs[(size_t) i] = single.output;
                gains[(size_t) i] = single.delayGain;
            }
            many.tickMany (n);
            ASSERT_TRUE (same (single, many)) << "wave " << c.wave << " rate " << c.rate << " after a span of " << n;

            // The engine runs it ahead with each step's values kept, and may go back.
            const LfoHandler::Motion before = kept.motion();
            std::vector<float> keptOutputs ((size_t) n), keptGains ((size_t) n);
            kept.tickInto (n, keptOutputs.data(), keptGains.data());
            ASSERT_TRUE (same (single, kept)) << "wave " << c.wave << " rate " << c.rate << " after a kept span of " << n;
            ASSERT_EQ (std::memcmp (outputs.data(), keptOutputs.data(), outputs.size() * sizeof (float)), 0);
            ASSERT_EQ (std::memcmp (gains.data(), keptGains.data(), gains.size() * sizeof (float)), 0);
            kept.setMotion (before);
            kept.tickMany (n);
            ASSERT_TRUE (same (single, kept)) << "wave " << c.wave << " rate " << c.rate << " after going back";
        }
    }
}

// The drift runs ahead over a span in the engine: the same sums and state as
// sample by sample, across its redraws.
TEST (Lfo, DriftOverASpanMatchesSampleBySample)
{
    VcoPitchInstability single, kept, many;
    for (auto* d : { &single, &kept, &many })
    {
        d->setSampleRate (48000.0f);
        d->seed = 4321;
    }
    for (const int n : { 1, 2, 63, 64, 5000, 48000, 7 })
    {
        std::vector<float> sums ((size_t) n), keptSums ((size_t) n);
        for (int i = 0; i < n; ++i)
            sums[(size_t) i] = single.process();
        kept.processInto (n, keptSums.data());
        many.processMany (n);
        // `processInto` must store exactly the values that `process()` returns sample by sample;
        // the state of both span runs is then compared field by field.
        ASSERT_EQ (std::memcmp (sums.data(), keptSums.data(), sums.size() * sizeof (float)), 0) << "span of " << n;
        for (const auto* d : { &kept, &many })
        {
            ASSERT_EQ (std::memcmp (d->phases, single.phases, sizeof (single.phases)), 0) << "span of " << n;
            ASSERT_EQ (std::memcmp (d->increments, single.increments, sizeof (single.increments)), 0) << "span of " << n;
            ASSERT_EQ (d->seed, single.seed);
            ASSERT_EQ (std::memcmp (&d->sum, &single.sum, sizeof (float)), 0);
        }
    }
}
