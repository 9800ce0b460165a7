#pragma once

// Watches what a thread does while a scope is open: heap allocations, mutex
// locks that another thread also takes (so they can wait), file access, and
// writes to descriptors (a JUCE MessageManager post wakes the message thread
// by writing to its socket, under the message queue's lock). The test
// programs replace malloc, pthread_mutex_lock, open, stat, write and friends
// to see them, including calls made inside a loaded plug-in module.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>

namespace kivtest
{
    struct AudioThreadCounts
    {
        size_t allocations = 0, locks = 0, files = 0, writes = 0;
        size_t framework = 0; // in allowFrameworkIn's functions: reported, not a fault

        AudioThreadCounts& operator+= (const AudioThreadCounts& o)
        {
            allocations += o.allocations; locks += o.locks; files += o.files; writes += o.writes;
            framework += o.framework;
            return *this;
        }

        bool isZero() const { return allocations + locks + files + writes == 0; }
        std::string describe() const;
    };

    /** Counts what the calling thread does between construction and
        destruction. Locks are remembered by mutex; `counts()` counts only
        those that some other thread has taken since `watchOtherThreads()`. */
    class AudioThreadScope
    {
    public:
        AudioThreadScope();
        ~AudioThreadScope();
        AudioThreadCounts counts() const;
    };

    /** Counts only what happens with the code of a module loaded from `path`
        on the stack (call after loading it). Before any module is named,
        everything counts. */
    void watchModule (const char* path);

    /** Allocations and locks whose innermost module frame lies in one of these
        functions of the module at `path` (mangled names from its symbol table)
        are the framework's own, which no plug-in built on it avoids: counted as
        `framework`, not as faults. Call after watchModule. */
    struct FrameworkFunction
    {
        const char* function;
        const char* caller = nullptr; // only when called from this one
    };
    void allowFrameworkIn (const char* path, std::initializer_list<FrameworkFunction> functions);

    /** Starts remembering the mutexes other threads lock (and forgets what was
        seen before). A host never prepares or releases a plug-in while a block
        runs, so a lock taken only inside `hostCallThatNeverOverlapsABlock`
        cannot make a block wait and is not remembered. */
    void watchOtherThreads();
    void hostCallThatNeverOverlapsABlock (const std::function<void()>& call);

    /** KIV_AUDIO_THREAD_TRAP=1 stops in a debugger at each counted event. */

    /** A thread of its own that runs one job at a time inside an
        AudioThreadScope, as a host's audio thread runs blocks. */
    class AudioThread
    {
    public:
        AudioThread();
        ~AudioThread();

        /** Runs `block` on the audio thread and returns what it counted. */
        AudioThreadCounts run (const std::function<void()>& block);

    private:
        void loop();

        std::mutex mutex;
        std::condition_variable wake;
        const std::function<void()>* job = nullptr;
        AudioThreadCounts result;
        bool done = false, quit = false;
        std::thread thread;
    };
}
