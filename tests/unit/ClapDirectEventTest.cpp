// CLAP note expressions handed to KivCore through the capability mixin, as
// the CLAP adapter does on the audio thread.

#include "KivCoreInternals.h"
#include "processor/KivCore.h"
#include "core/KivMpeProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    // One recorded MPE call: the kind of call, the key and the value.
    struct Call
    {
        // 'm' marks a master pitchbend call, recorded below.
        char what; // 'p'ressure, 'b'end, 't'imbre
        int key;
        float value;
    };

    // Replaces every MPE setter with one that only records its arguments, so a test can see
    // exactly what KivCore forwarded.
    struct RecordingMpe : KivMpeProcessor
    {
        void setMpePressure (int key, float v) override { calls.push_back ({ 'p', key, v }); }
        void setMpeNotePitchbend (int key, float v) override { calls.push_back ({ 'b', key, v }); }
        void setMpeMasterPitchbend (int key, float v) override { calls.push_back ({ 'm', key, v }); }
        void setMpeTimbre (int key, float v) override { calls.push_back ({ 't', key, v }); }
        std::vector<Call> calls;
    };

    struct DirectEvents : testing::Test
    {
        // Moves KivCore's own MPE processor into `original` and installs the recorder in its place
        // through the internals accessor. The core's unique_ptr owns the recorder from then on.
        DirectEvents()
        {
            // The original stays alive for whoever holds it; only KivCore's
            // forwarding target changes.
            original = std::move (KivCoreInternals::mpeProcessorOwner (core));
            KivCoreInternals::mpeProcessorOwner (core).reset (recorder = new RecordingMpe());
        }

        // Restoring `original` frees the recorder, so `recorder` must not be used once the fixture
        // is torn down.
        ~DirectEvents() override { KivCoreInternals::mpeProcessorOwner (core) = std::move (original); }

        clap_event_note_expression expression (int32_t id, int16_t key, double value)
        {
            clap_event_note_expression e {};
            // Header fields in order: size of the whole event, time 7, core space, note-expression
            // type and no flags.
            e.header = { sizeof (e), 7, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_EXPRESSION, 0 };
            e.expression_id = id;
            // With a note id of −1, the note is identified only by port, channel and key.
            e.note_id = -1;
            e.port_index = 0;
            e.channel = 0;
            e.key = key;
            e.value = value;
            return e;
        }

        KivCore core;
        std::unique_ptr<KivMpeProcessor> original;
        RecordingMpe* recorder = nullptr;
    };
}

TEST_F (DirectEvents, TakesOnlyCoreNoteExpressions)
{
    // Only note expressions in the core event space are accepted. Space 1 is refused even for the
    // same event type.
    EXPECT_TRUE (core.supportsDirectEvent (CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_EXPRESSION));
    EXPECT_FALSE (core.supportsDirectEvent (CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON));
    EXPECT_FALSE (core.supportsDirectEvent (CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE));
    EXPECT_FALSE (core.supportsDirectEvent (1, CLAP_EVENT_NOTE_EXPRESSION));
}

TEST_F (DirectEvents, ForwardsPressureTuningAndBrightness)
{
    struct Case { int32_t id; int16_t key; double value; char what; float expected; };
    // Pressure passes through unchanged and tuning keeps its semitone value. Brightness is moved
    // down by 0.5, so 0.5→0, 1.0→0.5 and 0.0→−0.5.
    const Case cases[] = {
        { CLAP_NOTE_EXPRESSION_PRESSURE, 60, 0.75, 'p', 0.75f },
        { CLAP_NOTE_EXPRESSION_TUNING, 61, -2.5, 'b', -2.5f },     // semitones as they come
        { CLAP_NOTE_EXPRESSION_TUNING, 0, 120.0, 'b', 120.0f },
        { CLAP_NOTE_EXPRESSION_BRIGHTNESS, 62, 0.5, 't', 0.0f },   // centred
        { CLAP_NOTE_EXPRESSION_BRIGHTNESS, 127, 1.0, 't', 0.5f },
        { CLAP_NOTE_EXPRESSION_BRIGHTNESS, 5, 0.0, 't', -0.5f },
    };

    for (const auto& c : cases)
    {
        recorder->calls.clear();
        auto e = expression (c.id, c.key, c.value);
        // The event's header pointer is handed over together with the same 7 as its time.
        core.handleDirectEvent (&e.header, 7);

        // Each event must produce exactly one call, carrying the event's key.
        ASSERT_EQ (recorder->calls.size(), 1u) << "expression " << c.id;
        EXPECT_EQ (recorder->calls[0].what, c.what);
        EXPECT_EQ (recorder->calls[0].key, c.key);
        EXPECT_FLOAT_EQ (recorder->calls[0].value, c.expected);
    }
}

TEST_F (DirectEvents, IgnoresOtherExpressionsAndBadEvents)
{
    std::vector<clap_event_note_expression> ignored;
    // Volume, pan, vibrato and expression, as well as the unknown ids 7 and −1, must all be
    // dropped.
    for (int32_t id : std::initializer_list<int32_t> { CLAP_NOTE_EXPRESSION_VOLUME, CLAP_NOTE_EXPRESSION_PAN, CLAP_NOTE_EXPRESSION_VIBRATO,
                        CLAP_NOTE_EXPRESSION_EXPRESSION, 7, -1 })
        ignored.push_back (expression (id, 60, 0.5));

    // Wildcard and stray keys have no note record; NaN would poison a voice.
    ignored.push_back (expression (CLAP_NOTE_EXPRESSION_PRESSURE, -1, 0.5));
    // Key 128 lies above the MIDI range of 0–127, and −1 is the wildcard key. Neither reaches the
    // recorder.
    ignored.push_back (expression (CLAP_NOTE_EXPRESSION_PRESSURE, 128, 0.5));
    ignored.push_back (expression (CLAP_NOTE_EXPRESSION_TUNING, 60, std::numeric_limits<double>::quiet_NaN()));
    ignored.push_back (expression (CLAP_NOTE_EXPRESSION_BRIGHTNESS, 60, std::numeric_limits<double>::infinity()));

    auto otherSpace = expression (CLAP_NOTE_EXPRESSION_PRESSURE, 60, 0.5);
    otherSpace.header.space_id = 3;
    ignored.push_back (otherSpace);

    auto truncated = expression (CLAP_NOTE_EXPRESSION_PRESSURE, 60, 0.5);
    // The header claims fewer bytes than a full note-expression event, so the event must be
    // refused rather than read past its size.
    truncated.header.size = sizeof (clap_event_header) + 8;
    ignored.push_back (truncated);

    for (auto& e : ignored)
        core.handleDirectEvent (&e.header, 0);
    // A null header must also be ignored without any call.
    core.handleDirectEvent (nullptr, 0);

    EXPECT_TRUE (recorder->calls.empty());
}
