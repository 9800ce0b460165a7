#pragma once

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

/** Runs timers of the same interval from one JUCE timer for the whole module:
    an editor's hundred-odd timers (a control binding each, the scope, the
    value display) wake the message thread once per interval, not each at a
    phase of its own. A timer given to it is never started itself; its
    callback runs at the shared tick until it is taken out. Message thread
    only; a callback may add or take out any timer, its own too. */
class KivSharedTicks : private juce::Timer
{
public:
    static void add (juce::Timer& timer, int intervalMs) { forInterval (intervalMs).insert (timer); }
    static void remove (juce::Timer& timer, int intervalMs) { forInterval (intervalMs).erase (timer); }

    /** How many timers tick at the shared ticks now: none once every editor
        of the module is closed. */
    static int inUse()
    {
        int n = 0;
        for (auto& ticks : all())
            n += ticks->live;
        return n;
    }

    explicit KivSharedTicks (int intervalMs) : interval (intervalMs) {}
    ~KivSharedTicks() override { stopTimer(); }

private:
    // A handful of intervals; kept until the module unloads, stopped once
    // their last timer is out.
    static std::vector<std::unique_ptr<KivSharedTicks>>& all()
    {
        static std::vector<std::unique_ptr<KivSharedTicks>> intervals;
        return intervals;
    }

    static KivSharedTicks& forInterval (int intervalMs)
    {
        for (auto& ticks : all())
            if (ticks->interval == intervalMs)
                return *ticks;
        all().push_back (std::make_unique<KivSharedTicks> (intervalMs));
        return *all().back();
    }

    void insert (juce::Timer& timer)
    {
        timers.push_back (&timer);
        if (++live == 1)
            startTimer (interval);
    }

    void erase (juce::Timer& timer)
    {
        for (auto& t : timers)
        {
            if (t == &timer)
            {
                t = nullptr;   // dropped after the running tick, if one runs
                --live;
                break;
            }
        }
        if (! ticking)
            compact();
        if (live == 0)
            stopTimer();
    }

    void timerCallback() override
    {
        ticking = true;
        // By index: a callback may add (it ticks now too) or take out timers.
        for (size_t i = 0; i < timers.size(); ++i)
            if (auto* timer = timers[i])
                timer->timerCallback();
        ticking = false;
        compact();
    }

    void compact() { std::erase (timers, nullptr); }

    const int interval;
    std::vector<juce::Timer*> timers;
    int live = 0;
    bool ticking = false;

    JUCE_DECLARE_NON_COPYABLE (KivSharedTicks)
};
