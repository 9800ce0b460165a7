#pragma once

#include <juce_core/juce_core.h>
#include <atomic>

/** The MIDI-learn map: which parameter each controller number drives.

    The audio thread reads entries and binds them while learning. The
    processor's parameter listener, on whichever thread changes a parameter
    (the audio thread too, in an offline render), sets the learn target and
    empties the map on "midiclear"; the state loader replaces the entries.
    Each entry is an atomic pointer to an interned, never-freed ID string, so
    a reader never sees a string being released; assigning an ID interned
    already (the store interns every parameter's) neither locks nor
    allocates. */
class KivMidiMap
{
public:
    /** One ID: reads and assigns like a juce::String. */
    class Entry
    {
    public:
        Entry() = default;
        Entry (const Entry& other) : text (other.text.load (std::memory_order_acquire)) {}

        /** Any thread for an ID interned already (every parameter's); an ID
            met for the first time (from a file) is interned under a lock. */
        Entry& operator= (const juce::String& id);
        Entry& operator= (const char* id) { return *this = juce::String (id); }

        /** Lock-free and allocation-free: copies the other entry's pointer. */
        Entry& operator= (const Entry& other)
        {
            text.store (other.text.load (std::memory_order_acquire), std::memory_order_release);
            return *this;
        }

        const juce::String& get() const;
        operator const juce::String&() const { return get(); }

        bool isEmpty() const { return get().isEmpty(); }
        bool isNotEmpty() const { return get().isNotEmpty(); }
        bool operator== (const juce::String& other) const { return get() == other; }
        bool operator== (const char* other) const { return get() == other; }
        bool operator!= (const juce::String& other) const { return get() != other; }
        bool operator!= (const char* other) const { return get() != other; }

        friend std::ostream& operator<< (std::ostream& s, const Entry& e) { return s << e.get(); }

    private:
        std::atomic<const juce::String*> text { nullptr };
    };

    virtual ~KivMidiMap() = default;

    /** Makes later assignments of `id` lock-free (the store does it for every parameter). */
    static void intern (const juce::String& id);

    static constexpr int numControllers = 128;

    Entry parameterIds[numControllers];
    std::atomic<bool> learning { false };
    std::atomic<bool> locked { false };
    Entry learnTarget;

    void clear()
    {
        for (auto& id : parameterIds)
            id = Entry();
    }
};
