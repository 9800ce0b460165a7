#pragma once

#include <juce_core/juce_core.h>

/** An advisory lock across processes around a read-merge-write of a shared
    file (the settings, the favourites): `flock` on a lock file of its own
    beside it, taken for the life of the object.

    Waiting is bounded, so that the message thread is never held for long: a
    lock that another process still holds after `timeoutMs` is busy, and the
    caller must not write (its merge would undo the holder's write), but keep
    its change and try again later. The kernel drops the lock of a process
    that ends, so a busy lock always has a living holder. Where no lock can be
    had at all (a lock file that cannot be made in a read-only folder, a file
    system without locks) no process can hold one either, and the caller goes
    on without it.

    Any thread but the audio thread (it opens a file and may wait). */
class KivFileLock
{
public:
    /** How long a save waits for the lock before it keeps its change for later. */
    static inline int defaultTimeoutMs = 1000;

    /** How long a last save (an instance or a browser closing, when no later
        try will come) waits for a holder to let go. */
    static inline int finalTimeoutMs = 5000;

    /** Locks `lockFile`, creating it (mode 0666 less the umask) when missing. */
    explicit KivFileLock (const juce::File& lockFile, int timeoutMs = defaultTimeoutMs);
    ~KivFileLock();

    /** True when this object holds the lock. */
    bool isHeld() const noexcept { return held; }

    /** True when another process held the lock for the whole wait: nothing
        may be written now. */
    bool isBusy() const noexcept { return busy; }

    /** The lock file that guards `file`: a hidden one beside it. */
    static juce::File lockFileFor (const juce::File& file);

private:
    const juce::String path;
    int fd = -1;
    bool held = false;
    bool busy = false;

    JUCE_DECLARE_NON_COPYABLE (KivFileLock)
};
