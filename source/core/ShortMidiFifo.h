#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstring>

/** A bounded fifo of short MIDI messages (one to three bytes, each with a
    time stamp), held by value between one writing and one reading thread:
    neither side allocates, locks or waits, so either may be the audio thread.
    A message that does not fit is dropped and the drop remembered, so that
    the reader can set right what it may have missed. */
template <int capacity>
class ShortMidiFifo
{
public:
    struct Record
    {
        juce::uint8 bytes[3] {};
        juce::uint8 size = 0;
        juce::uint32 stamp = 0;

        juce::MidiMessage message() const { return juce::MidiMessage (bytes, size); }
    };

    /** Writer: false when the message is empty or longer than three bytes, or
        when the fifo is full (then the drop is remembered). */
    bool push (const juce::uint8* data, int size, juce::uint32 stamp = 0) noexcept
    {
        if (size < 1 || size > 3)
            return false;

        const auto scope = fifo.write (1);
        if (scope.blockSize1 + scope.blockSize2 == 0)
        {
            dropped.store (true, std::memory_order_relaxed);
            return false;
        }

        auto& record = records[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
        std::memcpy (record.bytes, data, (size_t) size);
        record.size = (juce::uint8) size;
        record.stamp = stamp;
        return true;
    }

    bool push (const juce::MidiMessage& message, juce::uint32 stamp = 0) noexcept
    {
        return push (message.getRawData(), message.getRawDataSize(), stamp);
    }

    /** Reader: calls `use (const Record&)` for every message written so far, oldest first. */
    template <typename Use>
    void drain (Use&& use)
    {
        for (int ready = fifo.getNumReady(); ready > 0; --ready)
        {
            const auto scope = fifo.read (1);
            use (records[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)]);
        }
    }

    /** Reader: true once after one or more messages were dropped. */
    bool takeDropped() noexcept
    {
        return dropped.load (std::memory_order_relaxed) && dropped.exchange (false, std::memory_order_relaxed);
    }

private:
    std::array<Record, (size_t) capacity> records;
    juce::AbstractFifo fifo { capacity };
    std::atomic<bool> dropped { false }; // writer raises, reader takes by exchange
};
