#pragma once

#include <juce_events/juce_events.h>

#include <pthread.h>
#include <atomic>
#include <thread>

/** MessageManagerLock's wait, given up after a bound: the lock's message then
    finds nobody waiting and lets the message thread go on. The thread that
    gives up is made with the first wrapper (the patched VST2 wrapper holds one
    through a SharedResourcePointer), so that a close starts none while the
    host may be taking its side apart. */
class MessageThreadWaitBound : private juce::Thread
{
public:
    MessageThreadWaitBound() : juce::Thread ("VST2 close wait")  { startThread(); }
    ~MessageThreadWaitBound() override                            { stopThread (-1); }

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

    /** Closes a VST2 wrapper (`wrapper->shutDown()`, then `delete wrapper`)
        without waiting long for the message thread, which may be inside a call
        to the host made before effClose that the host cannot finish until the
        close returns (it holds a lock that call needs). Past the bound, a
        thread of ours shuts the wrapper down once the message thread is free,
        under its lock as the destructor always does, and then frees it:
        nothing is freed under the message thread meanwhile. While one such
        shut-down waits, later closes go the same way without waiting. */
    template <typename Wrapper>
    static void closeWithoutWaitingLong (Wrapper* wrapper, MessageThreadWaitBound& waitBound)
    {
        static std::atomic<int> shutDownsWaiting { 0 };

        if (shutDownsWaiting.load() == 0)
        {
            juce::MessageManager::Lock lock;

            if (waitBound.lock (lock, 3000))
            {
                wrapper->shutDown();
                lock.exit(); // before the last wrapper's members stop the message thread
                delete wrapper;
                return;
            }
        }

        ++shutDownsWaiting;
        std::thread shutDownThread ([wrapper]
        {
            {
                juce::MessageManagerLock mmLock;
                wrapper->shutDown();
            }

            // Unlocked, as at once above: the last wrapper's members stop the
            // message thread (JUCE's initialisers are counted one at a time).
            delete wrapper;
            --shutDownsWaiting;
        });

        pthread_setname_np (shutDownThread.native_handle(), "VST2 close");
        shutDownThread.detach();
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
