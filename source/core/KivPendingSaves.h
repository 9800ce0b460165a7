#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <optional>

/** The process's one saver of the files that all instances share (the
    settings, the favourites): every change goes through it as the keys it
    changes, and is merged into the file as it is on disk under the file's
    lock (KivFileLock), one merge at a time in the process.

    Nobody waits for the lock: a merge that finds it held by another process
    (or its lock file not openable just now) keeps the change here, not in the
    instance or browser that made it, and a thread of the saver tries again
    every retryIntervalMs for as long as the module is loaded, whoever has
    closed meanwhile. The user is told once a change has waited
    KivFileLock::noticeAfterMs. A merge that failed otherwise (a disk error)
    is told and kept for the next change to that file.

    When the module is unloaded (or the process ends) the saver makes a last
    try, waiting at most KivFileLock::unloadTimeoutMs for the lock in all;
    whatever is still kept then is lost, and said so on the standard error.

    Any thread but the audio thread. */
class KivPendingSaves
{
public:
    struct IgnoreCase
    {
        bool operator() (const juce::String& a, const juce::String& b) const { return a.compareIgnoreCase (b) < 0; }
    };

    /** Keys, ignoring case, to their new value, or to none for a key that goes. */
    using Changes = std::map<juce::String, std::optional<juce::String>, IgnoreCase>;

    /** Reads `file`, lays `changes` over it and writes it back, with its lock
        held; `whole` is what to start from when the file holds nothing
        usable. `notice` takes what the user should be told (a failure, a file
        set aside). True once written. */
    using Merge = bool (*) (const juce::File& file, const Changes& changes, const Changes& whole, juce::String& notice);

    /** What a kind of file is called in the user's notices ("The settings") and how it is merged. */
    struct Kind
    {
        const char* what;
        Merge merge;
    };

    enum class Outcome
    {
        written, // on disk
        waiting, // kept: another process holds the lock, the saver tries again
        failed   // kept: told in `notice`, tried again with the next change
    };

    /** Adds `changes` to those kept for `file` (a later value wins) and merges
        them now when the lock is free. `whole` replaces the kept starting
        point when not empty. No changes and none kept: written. */
    static Outcome save (const juce::File& file, const Kind& kind, const Changes& changes, const Changes& whole,
                         juce::String& notice);

    /** Runs `read` (of `file`) while no merge of this process runs, and
        returns the changes still kept for the file, to be laid over it. */
    static Changes readWithPending (const juce::File& file, const std::function<void()>& read);

    /** True while changes to `file` wait for the lock. */
    static bool isWaiting (const juce::File& file);

    /** A notice of the saver's own (a change still waiting, a failure of a
        later try), for whichever editor asks first; each text once a process. */
    static juce::String takeNotice();

    static constexpr int retryIntervalMs = 250;
};
