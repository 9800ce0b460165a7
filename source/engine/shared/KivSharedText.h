#pragma once

#include <juce_core/juce_core.h>
#include <array>
#include <atomic>
#include <cstring>
#include <thread>

/** A short text written on one thread and read on others without locks or
    allocation on the writer's side (a sequence lock over a fixed UTF-8 buffer).
    The writer never waits; a reader retries while a write is in progress.
    Texts longer than the buffer are cut at a character boundary. */
template <size_t Capacity>
class KivSharedText
{
public:
    KivSharedText() { bytes[0].store (0, std::memory_order_relaxed); }

    explicit KivSharedText (const juce::String& initial) { set (initial); }

    /** Writer side: one writer at a time (the threads that write a given text
        take turns by design). Does not allocate. */
    void set (const juce::String& text) noexcept { set (text.toRawUTF8()); }

    /** Writer side, from a UTF-8 C string; does not allocate. */
    void set (const char* utf8) noexcept
    {
        if (utf8 == nullptr)
            utf8 = "";

        auto length = std::min (std::strlen (utf8), Capacity - 1);

        // Do not cut a multi-byte character in half.
        while (length > 0 && length < std::strlen (utf8) && (static_cast<unsigned char> (utf8[length]) & 0xc0) == 0x80)
            --length;

        sequence.fetch_add (1, std::memory_order_acq_rel);
        for (size_t i = 0; i < length; ++i)
            bytes[i].store (utf8[i], std::memory_order_relaxed);
        bytes[length].store (0, std::memory_order_relaxed);
        sequence.fetch_add (1, std::memory_order_release);
    }

    /** Reader side: any thread; allocates the returned string. */
    juce::String get() const
    {
        std::array<char, Capacity> copy {};
        read (copy.data(), copy.size());
        return juce::String::fromUTF8 (copy.data());
    }

    /** Reader side into a caller's buffer of `size` bytes (cut to fit, always
        terminated); any thread, allocates nothing. */
    void read (char* out, size_t size) const noexcept
    {
        if (size == 0)
            return;
        const size_t n = std::min (size, Capacity);

        for (;;)
        {
            const auto before = sequence.load (std::memory_order_acquire);

            if ((before & 1u) == 0)
            {
                for (size_t i = 0; i < n; ++i)
                {
                    out[i] = bytes[i].load (std::memory_order_relaxed);
                    if (out[i] == 0)
                        break;
                }

                std::atomic_thread_fence (std::memory_order_acquire);

                if (sequence.load (std::memory_order_relaxed) == before)
                    break;
            }

            std::this_thread::yield();
        }

        out[n - 1] = 0;
    }

private:
    std::array<std::atomic<char>, Capacity> bytes {};
    std::atomic<uint32_t> sequence { 0 };
};
