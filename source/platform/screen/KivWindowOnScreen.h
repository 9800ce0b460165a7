#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** Where a plug-in window is on screen, as the X server knows it.

    Contract: JUCE 7 keeps one screen position for the host window that holds
    an embedded editor, read when our own window was last configured; a host
    that moves or hides its window later leaves it stale. These ask the server
    instead. Without X11 they answer from JUCE's own view. Message thread. */
class KivWindowOnScreen
{
public:
    /** The area of `component` on screen, in JUCE's logical desktop units;
        nothing when it has no window. */
    static std::optional<juce::Rectangle<int>> areaOf (juce::Component& component);

    /** True while the window of `component` is mapped and so are all the
        windows around it (the host shows it). */
    static bool isViewable (juce::Component& component);
};
