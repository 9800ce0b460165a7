#pragma once

#include "platform/screen/KivSharedTicks.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Runs a component's timer only while the component is showing: it stops
    when the component or any parent is hidden or leaves its window, and
    starts again when all of them show. The editor hides its surface while
    the host keeps the editor's window hidden (KivShownByHost), so nothing
    under it ticks or paints then. The timers of one interval tick together
    (KivSharedTicks). Message thread only. */
class KivTimerWhileShowing : private juce::ComponentMovementWatcher
{
public:
    KivTimerWhileShowing (juce::Component& componentToWatch, juce::Timer& timerToRun, int intervalMs)
        : juce::ComponentMovementWatcher (&componentToWatch), watched (componentToWatch), timer (timerToRun),
          interval (intervalMs)
    {
        update();
    }

    ~KivTimerWhileShowing() override { setRunning (false); }

    /** How many of these timers run in this module now: none once every
        editor is hidden or gone. */
    static int running() { return count(); }

private:
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    // A move or a resize changes nothing of it; being added or taken out does.
    void componentMovedOrResized (bool, bool) override {}
    void componentParentHierarchyChanged (juce::Component& changed) override
    {
        juce::ComponentMovementWatcher::componentParentHierarchyChanged (changed);
        update();
    }
    void componentPeerChanged() override { update(); }
    void componentVisibilityChanged() override { update(); }

    void update() { setRunning (isShownInAWindow (watched)); }

    // As isShowing, without asking the X server whether the top-level window
    // is minimised (an editor in a host's window never is; hundreds of these
    // look at once when the surface shows).
    static bool isShownInAWindow (const juce::Component& component)
    {
        for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        {
            if (! c->isVisible())
                return false;
            if (c->getParentComponent() == nullptr)
                return c->isOnDesktop();
        }
        return false;
    }

    void setRunning (bool run)
    {
        if (run == isRunning)
            return;

        isRunning = run;
        count() += run ? 1 : -1;

        if (run)
            KivSharedTicks::add (timer, interval);
        else
            KivSharedTicks::remove (timer, interval);
    }

    static int& count()
    {
        static int n = 0;
        return n;
    }

    juce::Component& watched;
    juce::Timer& timer;
    const int interval;
    bool isRunning = false;

    JUCE_DECLARE_NON_COPYABLE (KivTimerWhileShowing)
};
