#pragma once

#include <juce_core/juce_core.h>

/** An advisory lock across processes around a read-merge-write of a shared
    file (the settings, the favourites): `flock` on a lock file of its own
    beside it, taken for the life of the object.

    Waiting is bounded: a lock another program keeps (a hung host, something
    foreign that took the same file) is given up on after `timeoutMs`, and the
    caller goes on without it, as it did before there was a lock; the write
    itself stays whole either way. A lock file that cannot be made (a read-only
    folder) is no lock either. The kernel drops the lock of a process that
    ends, so no lock outlives its holder.

    Any thread but the audio thread (it opens a file and may wait). */
class KivFileLock
{
public:
    /** How long a save waits for the lock. A test of saves at once raises it,
        so that a save slowed by a loaded machine is waited for, not gone around. */
    static inline int defaultTimeoutMs = 1000;

    /** Locks `lockFile`, creating it (mode 0666 less the umask) when missing. */
    explicit KivFileLock (const juce::File& lockFile, int timeoutMs = defaultTimeoutMs);
    ~KivFileLock();

    /** True when this object holds the lock. */
    bool isHeld() const noexcept { return held; }

    /** The lock file that guards `file`: a hidden one beside it. */
    static juce::File lockFileFor (const juce::File& file);

private:
    const juce::String path;
    int fd = -1;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (KivFileLock)
};
