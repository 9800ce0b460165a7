#pragma once

#include <juce_core/juce_core.h>
#include <atomic>

/** The MIDI-learn map: which parameter each controller number drives.

    The audio thread reads entries and binds them while learning; the engine's
    listener and the state loader replace them on other threads. Each entry is
    an atomic pointer to an interned, never-freed ID string, so a reader never
    sees a string being released and the audio thread neither locks nor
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

        /** Any thread but the audio thread: may intern a new string. */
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
