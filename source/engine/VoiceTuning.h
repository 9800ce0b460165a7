#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <thread>

/** Calibration of one voice: seven knob values and the offsets and scales the
    voice reads, derived from them.

    Threads: the calibration dialog and the state loader write whole records
    (store); the voices copy whole records on the audio thread (refresh), so a
    voice never mixes fields of two writes. A sequence counter, odd while a
    write is in progress, tells a reader whether its copy is whole; the audio
    thread never waits for it: a copy that raced a write is dropped and the
    voice keeps its previous one until its next step. */
class VoiceTuning
{
public:
    /** A record's plain values. */
    struct Values
    {
        float cutoff = 0.5f, detune1 = 0.5f, detune2 = 0.5f, attack = 0.5f, decay = 0.5f, release = 0.5f;
        float pan = 0.5f;

        float cutoffOffset = 0.0f;
        float dco1Offset = 0.0f, dco2Offset = 0.0f;
        float attackScale = 1.0f, decayScale = 1.0f, releaseScale = 1.0f;
        float gainLeft = 1.0f, gainRight = 1.0f;

        /** Recomputes every derived field from the knob values. */
        void updateDerived() noexcept
        {
            const auto cube = [] (float v) { const float x = 2.0f * v - 1.0f; return 0.5f * x * x * x; };
            cutoffOffset = cube (cutoff);
            dco1Offset = cube (detune1);
            dco2Offset = cube (detune2);
            attackScale = 1.0f + cube (attack);
            decayScale = 1.0f + cube (decay);
            releaseScale = 1.0f + cube (release);
            gainLeft = (4.0f / 3.0f) * (1.0f - pan * pan);
            gainRight = (4.0f / 3.0f) * (1.0f - (1.0f - pan) * (1.0f - pan));
        }
    };

    VoiceTuning() noexcept { write (Values {}); }

    /** A whole copy; waits out a write in progress, so not for the audio thread. */
    Values load() const noexcept
    {
        Values copy;
        std::uint32_t seen = unread;
        while (! refresh (copy, seen))
            std::this_thread::yield();
        return copy;
    }

    /** Audio thread: copies the record into `copy` when it changed since `seen`
        (the sequence of the last copy; start with `unread`) and no write is in
        progress or raced the copy. Returns true when `copy` was renewed.
        Never waits. */
    bool refresh (Values& copy, std::uint32_t& seen) const noexcept
    {
        const auto before = sequence.load (std::memory_order_acquire);
        if (before == seen || (before & 1u) != 0)
            return false;

        // Acquire loads of the fields: a field value from a later write brings that
        // write's odd sequence with it, so the second look below sees the change.
        Fields taken;
        for (size_t i = 0; i < fieldCount; ++i)
            taken[i] = fields[i].load (std::memory_order_acquire);
        if (sequence.load (std::memory_order_relaxed) != before)
            return false;

        copy = std::bit_cast<Values> (taken);
        seen = before;
        return true;
    }

    /** Audio thread: true when refresh() with `seen` would find nothing new (no write since). */
    bool unchangedSince (std::uint32_t seen) const noexcept { return sequence.load (std::memory_order_acquire) == seen; }

    /** Replaces the whole record (message thread or the host's state thread;
        concurrent writers take turns). */
    void store (const Values& values) noexcept { write (values); }

    /** Changes the record through `change (Values&)` in one write, so a change
        of one knob cannot undo another writer's record. */
    template <typename Change>
    void update (Change&& change) noexcept
    {
        const auto turn = beginWrite();
        Fields current;
        for (size_t i = 0; i < fieldCount; ++i)
            current[i] = fields[i].load (std::memory_order_relaxed);
        auto values = std::bit_cast<Values> (current);
        change (values);
        writeFields (values);
        sequence.store (turn + 2, std::memory_order_release);
    }

    /** Sequence value that no whole record carries (whole records have even ones). */
    static constexpr std::uint32_t unread = 1;

    std::atomic<bool> flag { false }; // gate: the audio thread sets it on a note and clears it on reset; the dialog polls it

private:
    static constexpr size_t fieldCount = sizeof (Values) / sizeof (float);
    using Fields = std::array<float, fieldCount>;
    static_assert (sizeof (Fields) == sizeof (Values));
    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<std::uint32_t>::is_always_lock_free);

    /** Makes the sequence odd for this writer; returns the even value before. */
    std::uint32_t beginWrite() noexcept
    {
        auto current = sequence.load (std::memory_order_relaxed);
        for (;;)
        {
            if ((current & 1u) == 0
                && sequence.compare_exchange_weak (current, current + 1, std::memory_order_acquire, std::memory_order_relaxed))
                break;
            if ((current & 1u) != 0)
            {
                std::this_thread::yield();
                current = sequence.load (std::memory_order_relaxed);
            }
        }
        return current;
    }

    void writeFields (const Values& values) noexcept
    {
        // Release stores: each field value carries the odd sequence written before it.
        const auto given = std::bit_cast<Fields> (values);
        for (size_t i = 0; i < fieldCount; ++i)
            fields[i].store (given[i], std::memory_order_release);
    }

    void write (const Values& values) noexcept
    {
        const auto turn = beginWrite();
        writeFields (values);
        sequence.store (turn + 2, std::memory_order_release);
    }

    std::atomic<std::uint32_t> sequence { 0 }; // writers (odd while writing); readers compare before and after a copy
    std::array<std::atomic<float>, fieldCount> fields {};
};
