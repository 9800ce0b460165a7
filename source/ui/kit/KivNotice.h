#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Our message boxes: a notice (information or warning, with OK) or a
    question, each a window of its own that opens centred over the editor and
    inside the screen that shows it, whatever JUCE last knew of where the host
    keeps the editor. Message thread. */
class KivNotice
{
public:
    /** Information tells what was done as asked (an import went into a fresh
        folder); a warning tells of a refusal or failure. */
    enum class Kind { information, warning };

    static void show (Kind kind, const juce::String& title, const juce::String& message, juce::Component* over);

    /** Asks with two buttons; `answer` gets true for the first. */
    static void ask (const juce::String& title, const juce::String& message, const juce::String& yes,
                     const juce::String& no, juce::Component* over, std::function<void (bool)> answer);

    /** Centres a window of its own over the editor that holds `over` and keeps
        it inside that screen, with room for the window manager's frame. */
    static void placeOver (juce::Component& window, juce::Component* over);
};
