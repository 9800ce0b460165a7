#pragma once

#include "platform/screen/KivSharedTicks.h"
#include "platform/screen/KivWindowOnScreen.h"

#include <functional>

/** Tells an editor when the host hides the window around it and shows it
    again. A host that hides a plug-in window it keeps (Ardour, on the user
    closing it) unmaps its own window, which JUCE 7 never learns of: the
    editor's timers went on painting into the hidden window. Looks at the
    server four times a second; a window not yet shown once counts as shown,
    so an editor is never hidden while it opens. Message thread only. */
class KivShownByHost : private juce::Timer
{
public:
    KivShownByHost (juce::Component& editorToWatch, std::function<void (bool shown)> onChange)
        : editor (editorToWatch), changed (std::move (onChange))
    {
        KivSharedTicks::add (*this, 250);
    }

    ~KivShownByHost() override { KivSharedTicks::remove (*this, 250); }

private:
    void timerCallback() override
    {
        const bool viewable = KivWindowOnScreen::isViewable (editor);
        seen = seen || viewable;
        const bool nowShown = viewable || ! seen;

        if (nowShown != shown)
        {
            shown = nowShown;
            changed (shown);
        }
    }

    juce::Component& editor;
    std::function<void (bool)> changed;
    bool seen = false;   // the window was on screen once
    bool shown = true;

    JUCE_DECLARE_NON_COPYABLE (KivShownByHost)
};
