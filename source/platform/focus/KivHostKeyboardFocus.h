#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps the host's keyboard shortcuts (transport, save, quit) working while
    the editor is played with the mouse, and gives our own fields and boxes
    the keys they use.

    Contract: the editor's window takes keys while it holds the X focus, while
    a text field is edited or while a pop-up menu of the module is open. JUCE 7
    on X11 moves the focus into the plug-in's window on every button press; a
    key that nothing of ours uses then goes on to the host's top-level window,
    as a key pressed there would (none is lost between a click and the focus
    going back). Without the focus our window takes no key events, so keys
    typed with the pointer over the editor travel up to the host's window.
    The focus goes back to the host's top-level window once the mouse has
    rested a moment, unless a field is edited, a box that the user clicked
    holds the focus (a combo box takes arrows and Return), or a pop-up menu or
    dialog of the module is open (JUCE closes a menu as soon as its process
    loses the focus). A click elsewhere in the editor ends an edit the way
    leaving the field does.

    A click into a field (or a dialog opening with its field ready) gives that
    field the keys: when the window then regains the focus, JUCE would hand it
    to whatever held it before the window last lost it.

    Without X11 it does nothing. Message thread only. */
class KivHostKeyboardFocus : private juce::MouseListener,
                             private juce::FocusChangeListener,
                             private juce::KeyListener,
                             private juce::Timer
{
public:
    explicit KivHostKeyboardFocus (juce::Component& editor);
    ~KivHostKeyboardFocus() override;

    /** True when `component` is an editable text field, or inside one. */
    static bool isTextField (const juce::Component* component);

    /** Gives `field` the keyboard focus and keeps it there when its window
        (re)gains the focus, until the next click or until the field hands the
        focus on itself. On return the field holds the keys: a focus change of
        the window that came before is handled already. */
    static void holdFocus (juce::Component& field);

    /** Looks after the focus only while the host shows the editor's window. */
    void setWindowShown (bool shown);

private:
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void globalFocusChanged (juce::Component* focused) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    void timerCallback() override;

    bool isInEditor (const juce::Component* component) const;
    bool isEditingText() const;
    /** A field edited, or a box of ours that the user clicked holding the focus. */
    bool needsKeys() const;
    /** Key events on the editor's window only while it holds the focus or something of ours needs keys. */
    void updateKeyEvents();
    /** Gives the focus back to the host when nothing of the module needs it. */
    void handBackWhenIdle();
    void handBack();
    /** Listens for keys nothing of ours uses on the window's top component. */
    void watchTopLevel();
    /** Sends a key to the host's top-level window as if pressed there. */
    bool forwardToHost (const juce::KeyPress& key);

    juce::Component& editor;
    juce::Component::SafePointer<juce::Component> topLevel;   // the window's component, holding our key listener
    juce::uint32 lastButtonEvent = 0;   // any of the module's windows, ms counter
    bool hadFocus = false;              // the module held the focus at the last check
    juce::uint64 restingFocus = 0;      // X window holding the focus at a check that found nothing to do; 0: none
    juce::uint64 restingWindow = 0;     // our window at that check
    bool ticking = false;               // at the module's shared 40 ms tick
    static constexpr int tickMs = 40;

    JUCE_DECLARE_NON_COPYABLE (KivHostKeyboardFocus)
};
