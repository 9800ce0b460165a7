#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps the host's keyboard shortcuts (transport, save, quit) working while
    the editor is played with the mouse.

    Contract: the editor's window takes keys only while one of its text fields
    is being edited. JUCE 7 on X11 moves the keyboard focus into the plug-in's
    window on every button press and selects key events on that window, so
    after any click the host's keys would land in the editor. This stops the
    editor's window from taking key events unless a field is edited (keys typed
    with the pointer over the editor then travel up to the host's window), and
    hands the focus back to the host's top-level window once the mouse has
    rested a moment, no field is edited and none of the module's pop-up menus
    is open (JUCE closes a menu as soon as its process loses the focus).
    A click elsewhere in the editor ends an edit the way leaving the field does.
    Without X11 it does nothing. Message thread only. */
class KivHostKeyboardFocus : private juce::MouseListener,
                             private juce::FocusChangeListener,
                             private juce::Timer
{
public:
    explicit KivHostKeyboardFocus (juce::Component& editor);
    ~KivHostKeyboardFocus() override;

    /** True when `component` is an editable text field, or inside one. */
    static bool isTextField (const juce::Component* component);

private:
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void globalFocusChanged (juce::Component* focused) override;
    void timerCallback() override;

    bool isInEditor (const juce::Component* component) const;
    bool isEditingText() const;
    /** Key events on the editor's window only while a field is edited (or a menu is open). */
    void updateKeyEvents();
    /** Gives the focus back to the host when nothing of the module needs it. */
    void handBackWhenIdle();

    juce::Component& editor;
    juce::uint32 lastButtonEvent = 0;   // any of the module's windows, ms counter
    bool hadFocus = false;              // the module held the focus at the last check

    JUCE_DECLARE_NON_COPYABLE (KivHostKeyboardFocus)
};
