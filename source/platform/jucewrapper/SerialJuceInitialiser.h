#pragma once

#include <juce_events/juce_events.h>

#include <mutex>
#include <optional>

/** JUCE's initialiser, one at a time in this module. JUCE counts its
    initialisers in a plain int: a host that makes or deletes instances on
    several threads at once can lose a count, and JUCE then shuts down under a
    live instance (the message thread spins on a deleted run loop, and the next
    MessageManagerLock waits for ever). Host threads only, never audio. */
class SerialJuceInitialiser
{
public:
    SerialJuceInitialiser()
    {
        const std::scoped_lock lock (turn());
        initialiser.emplace();
    }

    ~SerialJuceInitialiser()
    {
        const std::scoped_lock lock (turn());
        initialiser.reset();
    }

    SerialJuceInitialiser (const SerialJuceInitialiser&) = delete;
    SerialJuceInitialiser& operator= (const SerialJuceInitialiser&) = delete;

private:
    static std::mutex& turn()
    {
        static std::mutex mutex;
        return mutex;
    }

    std::optional<juce::ScopedJuceInitialiser_GUI> initialiser;
};
