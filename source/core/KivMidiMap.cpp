#include "core/KivMidiMap.h"

#include <deque>
#include <mutex>

namespace
{
    // Every ID ever stored in a map, kept for the life of the module so that
    // entries can point at them without ownership. Lookups scan the published
    // slots without a lock (the parameter IDs are all known after the first
    // preset), only a new ID takes the lock. A flood of unknown IDs from bad
    // files stops being stored.
    struct InternedIds
    {
        static constexpr int capacity = 1024;

        std::mutex lock;
        std::deque<juce::String> storage;
        std::atomic<const juce::String*> slots[capacity] {};
        std::atomic<int> count { 0 };

        const juce::String* find (const juce::String& id) const
        {
            const int n = count.load (std::memory_order_acquire);
            for (int i = 0; i < n; ++i)
                if (auto* known = slots[i].load (std::memory_order_acquire); known != nullptr && *known == id)
                    return known;
            return nullptr;
        }

        const juce::String* intern (const juce::String& id)
        {
            if (auto* known = find (id))
                return known;

            const std::lock_guard<std::mutex> guard (lock);
            if (auto* known = find (id))
                return known;

            const int n = count.load (std::memory_order_relaxed);
            if (n >= capacity)
                return nullptr;

            storage.push_back (id);
            slots[n].store (&storage.back(), std::memory_order_release);
            count.store (n + 1, std::memory_order_release);
            return &storage.back();
        }
    };

    InternedIds& internedIds()
    {
        static auto* pool = new InternedIds(); // never destroyed: entries may outlive static teardown
        return *pool;
    }

    // Made as the module loads: a function's static would be made at its first
    // use, which can be on the audio thread (a guard, and the exit handler's
    // registration allocates now and then).
    const juce::String emptyId;
}

KivMidiMap::Entry& KivMidiMap::Entry::operator= (const juce::String& id)
{
    text.store (id.isEmpty() ? nullptr : internedIds().intern (id), std::memory_order_release);
    return *this;
}

const juce::String& KivMidiMap::Entry::get() const
{
    if (auto* t = text.load (std::memory_order_acquire))
        return *t;
    return emptyId;
}

void KivMidiMap::intern (const juce::String& id)
{
    if (id.isNotEmpty())
        internedIds().intern (id);
}
