/*
 * Implements the process-wide saver as one lazily built Saver whose state sits behind a single
 * mutex: a map from each file's full path to the changes still kept for it. A save folds the new
 * changes into that entry and tries a merge at once, without waiting for the cross-process lock.
 * When the lock is busy, a worker thread is started that retries every retryIntervalMs until
 * nothing waits. Notices for the user go through their own mutex and queue, each text at most
 * once. After the Saver is destroyed, the flag saverGone turns the public calls into single direct
 * attempts.
 */
#include "core/KivPendingSaves.h"
#include "core/KivFileLock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

namespace
{
    using Clock = std::chrono::steady_clock;

    // Everything kept for one file between attempts. An entry goes away only once its merge has
    // written the file.
    struct PendingFile
    {
        KivPendingSaves::Kind kind {};
        // changes are laid over the file as it is on disk; whole is the starting point used when
        // the file holds nothing usable.
        KivPendingSaves::Changes changes, whole;
        bool waiting = false;  // for the lock: the saver's thread tries again
        // Set only on the first busy attempt, so a long wait is measured from its start.
        Clock::time_point since {};
        // Keeps the waiting notice to one per wait; it is cleared when the lock is next obtained.
        bool toldWaiting = false;
        int openError = 0;     // why the lock file could not be opened, or 0: another process holds it
    };

    // Set once the saver is gone (the module unloading or the process
    // ending): a host that destroys an instance after that gets one plain try.
    std::atomic<bool> saverGone { false };

    class Saver
    {
    public:
        ~Saver()
        {
            // Set first, so public calls made from here on go the direct way instead of into this
            // Saver.
            saverGone = true;
            {
                const std::lock_guard<std::mutex> guard (lock);
                // Set under the lock, so the worker sees it when it checks after each wait.
                stopping = true;
            }
            // Wakes the worker out of its timed wait, and the join makes sure no merge of it runs
            // alongside the last pass below.
            wake.notify_all();
            if (worker.joinable())
                worker.join();

            // The module is going: one last try, bounded in all, and what
            // still cannot be written is said where it can still be seen.
            const std::lock_guard<std::mutex> guard (lock);
            // One deadline covers all files, so each merge gets only what the earlier ones left.
            // If the first merge spends 700 ms of a 1000 ms budget, the second may wait at most
            // 300 ms.
            const auto deadline = Clock::now() + std::chrono::milliseconds (KivFileLock::unloadTimeoutMs);
            for (auto it = files.begin(); it != files.end();)
            {
                // next is taken before merge, because merge erases the entry on success and that
                // would invalidate it.
                const auto next = std::next (it);
                if (! juce::File (it->first).getParentDirectory().isDirectory())
                {
                    // Its folder is gone (a home removed): nothing to write into.
                    it = next;
                    continue;
                }
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
                juce::String notice;
                // A negative remaining time is clamped to zero, so later files still get one try
                // that does not wait.
                if (merge (it, (int) juce::jmax ((decltype (left)) 0, left), notice) != KivPendingSaves::Outcome::written)
                    std::fprintf (stderr, "KIV-Q5R: %s were not saved as the plug-in was unloaded: %s\n", it->second.kind.what,
                                  (notice.isNotEmpty() ? notice : whyWaiting (it->first, it->second)).toRawUTF8());
                it = next;
            }
            // Whatever could not be written is dropped here.
            files.clear();
        }

        KivPendingSaves::Outcome save (const juce::File& file, const KivPendingSaves::Kind& kind,
                                       const KivPendingSaves::Changes& changes, const KivPendingSaves::Changes& whole,
                                       juce::String& notice)
        {
            const std::lock_guard<std::mutex> guard (lock);
            // No new changes and nothing kept means there is nothing to write, and that counts as
            // written.
            if (changes.empty() && files.count (file.getFullPathName()) == 0)
                return KivPendingSaves::Outcome::written; // written meanwhile
            auto& pending = files[file.getFullPathName()];
            pending.kind = kind;
            for (const auto& [key, value] : changes)
            {
                // The map compares keys ignoring case, and emplace would keep an existing entry.
                // Erasing first makes both the new key's spelling and its value win.
                pending.changes.erase (key); // the latest spelling of the key too
                pending.changes.emplace (key, value);
            }
            // An empty whole leaves the earlier kept starting point in place.
            if (! whole.empty())
                pending.whole = whole;

            // Tried with a zero wait, so the caller never blocks on another process's lock.
            const auto outcome = merge (files.find (file.getFullPathName()), 0, notice);
            // At most one worker at a time, and none once stopping.
            if (outcome == KivPendingSaves::Outcome::waiting && ! workerRunning && ! stopping)
            {
                // A worker that ended on its own is still joinable, and assigning over a joinable
                // std::thread calls std::terminate.
                if (worker.joinable())
                    worker.join(); // one that found nothing left and has let go of the lock
                workerRunning = true;
                worker = std::thread ([this] { retry(); });
            }
            return outcome;
        }

        KivPendingSaves::Changes readWithPending (const juce::File& file, const std::function<void()>& read)
        {
            const std::lock_guard<std::mutex> guard (lock);
            // read runs under the saver's lock, so the changes returned are exactly those kept
            // when the read happened.
            read();
            const auto found = files.find (file.getFullPathName());
            return found != files.end() ? found->second.changes : KivPendingSaves::Changes {};
        }

        bool isWaiting (const juce::File& file)
        {
            const std::lock_guard<std::mutex> guard (lock);
            const auto found = files.find (file.getFullPathName());
            return found != files.end() && found->second.waiting;
        }

        void tell (const juce::String& message)
        {
            const std::lock_guard<std::mutex> guard (noticeLock);
            // A text already told once in this process is dropped, even after it was taken.
            if (told.insert (message).second)
                notices.push_back (message);
        }

        juce::String takeNotice()
        {
            const std::lock_guard<std::mutex> guard (noticeLock);
            if (notices.empty())
                return {};
            // Oldest first; an empty string when none is queued.
            auto first = notices.front();
            notices.pop_front();
            return first;
        }

    private:
        using Files = std::map<juce::String, PendingFile>;

        // Under `lock`. Erases the entry once written.
        KivPendingSaves::Outcome merge (Files::iterator it, int lockWaitMs, juce::String& notice)
        {
            const juce::File file (it->first);
            auto& pending = it->second;
            // The lock is held for the whole merge and let go when acrossProcesses leaves scope.
            // lockWaitMs is 0 except in the final pass at unload.
            const KivFileLock acrossProcesses (KivFileLock::lockFileFor (file), lockWaitMs);
            if (acrossProcesses.isBusy())
            {
                // Its holder is writing: merging now would undo that write.
                if (! pending.waiting)
                    pending.since = Clock::now();
                pending.waiting = true;
                // Kept so a later notice can tell a lock file that cannot be opened from one held
                // by another process.
                pending.openError = acrossProcesses.getOpenError();
                return KivPendingSaves::Outcome::waiting;
            }

            pending.waiting = false;
            pending.toldWaiting = false;
            // On failure the changes stay kept with waiting now false, so the worker skips them.
            // The next save of this file tries them again.
            if (pending.kind.merge (file, pending.changes, pending.whole, notice))
            {
                files.erase (it);
                return KivPendingSaves::Outcome::written;
            }
            return KivPendingSaves::Outcome::failed;
        }

        static juce::String whyWaiting (const juce::String& path, const PendingFile& pending)
        {
            const auto lockFile = KivFileLock::lockFileFor (juce::File (path)).getFullPathName();
            // openError is an errno value, turned into text by strerror.
            return pending.openError != 0
                 ? "its lock file \"" + lockFile + "\" cannot be opened just now (" + juce::String (std::strerror (pending.openError)) + ")"
                 : "another program holds \"" + lockFile + "\"";
        }

        static juce::String waitingNotice (const juce::String& path, const PendingFile& pending)
        {
            return juce::String (pending.kind.what) + " are not saved yet: " + whyWaiting (path, pending) + ". They are "
                   "saved as soon as that passes, while the plug-in stays loaded; what still waits when the host unloads "
                   "it or quits is lost.";
        }

        void retry()
        {
            // wait_for releases the lock while it waits, so saves and reads from other threads run
            // between tries.
            std::unique_lock<std::mutex> guard (lock);
            while (! stopping)
            {
                wake.wait_for (guard, std::chrono::milliseconds (KivPendingSaves::retryIntervalMs));
                if (stopping)
                    break;

                bool anyWaiting = false;
                for (auto it = files.begin(); it != files.end();)
                {
                    auto next = std::next (it);
                    if (it->second.waiting)
                    {
                        const auto path = it->first;
                        juce::String notice;
                        // A zero wait, so the worker never blocks on another process while holding
                        // this mutex.
                        const auto outcome = merge (it, 0, notice);
                        if (notice.isNotEmpty())
                            tell (notice);
                        if (outcome == KivPendingSaves::Outcome::waiting)
                        {
                            anyWaiting = true;
                            auto& pending = it->second;
                            // The notice goes out on the first try after the wait has lasted
                            // noticeAfterMs. It is not repeated until the lock has been obtained
                            // once.
                            if (! pending.toldWaiting && Clock::now() - pending.since >= std::chrono::milliseconds (KivFileLock::noticeAfterMs))
                            {
                                pending.toldWaiting = true;
                                tell (waitingNotice (path, pending));
                            }
                        }
                    }
                    it = next;
                }
                // With nothing left waiting the thread ends; the next busy save starts a new one.
                if (! anyWaiting)
                    break;
            }
            // Cleared while still holding the lock, so save sees either a running worker or a
            // finished one it may join.
            workerRunning = false;
        }

        // files is keyed by full path name, and an entry is created by a save and erased when its
        // merge writes the file.
        std::mutex lock; // one merge at a time in this process; guards all below but the notices
        Files files;
        std::condition_variable wake;
        std::thread worker;
        bool workerRunning = false, stopping = false;

        std::mutex noticeLock;
        std::set<juce::String> told;
        std::deque<juce::String> notices;
    };

    // Made at the first save, so that it goes before the statics it uses as
    // the module is unloaded.
    Saver& saver()
    {
        // A function-local static is built on first use, thread-safely by the language's rules,
        // and destroyed in reverse order of construction.
        static Saver instance;
        return instance;
    }
}

KivPendingSaves::Outcome KivPendingSaves::save (const juce::File& file, const Kind& kind, const Changes& changes,
                                                const Changes& whole, juce::String& notice)
{
    if (saverGone.load())
    {
        // Nothing is kept any more: one attempt with KivFileLock's default wait.
        const KivFileLock acrossProcesses (KivFileLock::lockFileFor (file));
        if (acrossProcesses.isBusy())
            return Outcome::waiting; // and lost: nothing keeps it any more
        return kind.merge (file, changes, whole, notice) ? Outcome::written : Outcome::failed;
    }
    return saver().save (file, kind, changes, whole, notice);
}

KivPendingSaves::Changes KivPendingSaves::readWithPending (const juce::File& file, const std::function<void()>& read)
{
    if (saverGone.load())
    {
        // No changes are kept any more, so none are returned.
        read();
        return {};
    }
    return saver().readWithPending (file, read);
}

bool KivPendingSaves::isWaiting (const juce::File& file)
{
    // Once the saver is gone nothing is kept, so nothing waits.
    return ! saverGone.load() && saver().isWaiting (file);
}

juce::String KivPendingSaves::takeNotice()
{
    // An empty string after the saver is gone, because its queued notices went with it.
    return saverGone.load() ? juce::String() : saver().takeNotice();
}
