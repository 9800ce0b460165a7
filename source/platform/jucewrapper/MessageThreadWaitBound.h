#pragma once

#include <juce_events/juce_events.h>

#include <pthread.h>
#include <atomic>
#include <thread>

/** MessageManagerLock's wait, given up after a bound: the lock's message then
    finds nobody waiting and lets the message thread go on. The thread that
    gives up is made with the first wrapper (the patched wrappers and the CLAP
    adapter hold one through a SharedResourcePointer), so that a close starts
    none while the host may be taking its side apart. */
class MessageThreadWaitBound : private juce::Thread
{
public:
    MessageThreadWaitBound() : juce::Thread ("VST2 close wait")   { startThread(); }
    explicit MessageThreadWaitBound (const juce::String& name) : juce::Thread (name) { startThread(); }
    ~MessageThreadWaitBound() override                             { stopThread (-1); }

    /** True when `lock` was entered within `milliseconds`. */
    bool lock (const juce::MessageManager::Lock& lock, int milliseconds)
    {
        const juce::ScopedLock oneAtATime (requestLock);
        finished.reset();
        gaveUp = false;
        bound = milliseconds;
        target = &lock;
        notify();

        auto locked = false;

        while (! (locked = lock.tryEnter()) && ! gaveUp.load()) {}

        finished.signal();
        done.wait (-1);
        return locked;
    }

    /** Runs `underLock` with the message thread held off, then `afterwards`
        without it, without waiting long for the message thread: it may be
        inside a call to the host that the host cannot finish until the
        calling thread returns (it holds a lock that call needs). Past the
        bound, a thread of ours named `threadName` runs both once the message
        thread is free, so that nothing is freed under it meanwhile. While one
        such thread waits, later calls go the same way without waiting. */
    template <typename UnderLock, typename Afterwards>
    static void runWithoutWaitingLong (MessageThreadWaitBound& waitBound, const char* threadName,
                                       UnderLock underLock, Afterwards afterwards)
    {
        if (handedOn().load() == 0)
        {
            juce::MessageManager::Lock lock;

            if (waitBound.lock (lock, 3000))
            {
                underLock();
                lock.exit(); // before `afterwards` may stop the message thread
                afterwards();
                return;
            }
        }

        ++handedOn();
        std::thread later ([underLock = std::move (underLock), afterwards = std::move (afterwards)]() mutable
        {
            {
                juce::MessageManagerLock mmLock;
                underLock();
            }

            // Unlocked, as at once above: it may stop the message thread
            // (JUCE's initialisers are counted one at a time).
            afterwards();
            --handedOn();
        });

        pthread_setname_np (later.native_handle(), threadName);
        later.detach();
    }

    /** Closes a VST2 wrapper (`wrapper->shutDown()`, then `delete wrapper`)
        without waiting long for the message thread (runWithoutWaitingLong),
        under its lock as the destructor always does. */
    template <typename Wrapper>
    static void closeWithoutWaitingLong (Wrapper* wrapper, MessageThreadWaitBound& waitBound)
    {
        runWithoutWaitingLong (waitBound, "VST2 close",
                               [wrapper] { wrapper->shutDown(); },
                               [wrapper] { delete wrapper; });
    }

    /** How many runs wait on a thread of ours for the message thread. */
    static std::atomic<int>& handedOn()
    {
        static std::atomic<int> count { 0 };
        return count;
    }

private:
    void run() override
    {
        for (;;)
        {
            wait (-1);

            if (threadShouldExit())
                return;

            if (auto* lock = target.exchange (nullptr))
            {
                if (! finished.wait (bound))
                {
                    gaveUp = true;
                    lock->abort();
                }

                done.signal();
            }
        }
    }

    juce::CriticalSection requestLock;
    juce::WaitableEvent finished { true }, done;
    std::atomic<const juce::MessageManager::Lock*> target { nullptr };
    std::atomic<int> bound { 0 };
    std::atomic<bool> gaveUp { false };
};

/** The patched VST3 wrapper's bound: its threads are named for it. */
struct Vst3ReleaseWaitBound : MessageThreadWaitBound
{
    Vst3ReleaseWaitBound() : MessageThreadWaitBound ("VST3 release wait") {}
};
