#pragma once

#include <juce_core/juce_core.h>

/** An advisory lock across processes around a read-merge-write of a shared
    file (the settings, the favourites): `flock` on a lock file of its own
    beside it, taken for the life of the object.

    Waiting is bounded: a lock that another process still holds after
    `timeoutMs` is busy, and the caller must not write (its merge would undo
    the holder's write), but keep its change and try again later. The kernel
    drops the lock of a process that ends, so a busy lock always has a living
    holder. A lock file that cannot be opened just now (no descriptors or
    memory left, an I/O error) says nothing of other processes: that is busy
    too. Where no lock can be had at all (a lock file that cannot be made in a
    read-only folder, a file system without locks) no process can hold one
    either, and the caller goes on without it.

    Any thread but the audio thread (it opens a file and may wait). */
class KivFileLock
{
public:
    /** How long a change may wait for the lock before the user is told. */
    static inline int noticeAfterMs = 1000;

    /** How long the last try, as the module is unloaded, waits for a holder to let go. */
    static inline int unloadTimeoutMs = 1000;

    /** Locks `lockFile`, creating it (mode 0666 less the umask) when missing. */
    explicit KivFileLock (const juce::File& lockFile, int timeoutMs = 0);
    ~KivFileLock();

    /** True when this object holds the lock. */
    bool isHeld() const noexcept { return held; }

    /** True when another process held the lock for the whole wait, or the
        lock file could not be opened just now: nothing may be written now. */
    bool isBusy() const noexcept { return busy; }

    /** Why the lock file could not be opened just now (an errno), or 0 when
        the lock is busy because another process holds it. */
    int getOpenError() const noexcept { return openError; }

    /** The lock file that guards `file`: a hidden one beside it. */
    static juce::File lockFileFor (const juce::File& file);

private:
    const juce::String path;
    int fd = -1;
    bool held = false;
    bool busy = false;
    int openError = 0;

    JUCE_DECLARE_NON_COPYABLE (KivFileLock)
};
