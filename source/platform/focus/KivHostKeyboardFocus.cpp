// Xlib's declarations (JUCE loads the library itself, so its calls go through
// JUCE's symbol table) are only needed here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/focus/KivHostKeyboardFocus.h"

#include "platform/screen/KivSharedTicks.h"

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace
{
#if JUCE_LINUX || JUCE_BSD
    ::Display* xDisplay()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    }

    bool hasProperty (::Display* display, ::Window window, ::Atom property)
    {
        ::Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        auto& x = *juce::X11Symbols::getInstance();
        const bool read = x.xGetWindowProperty (display, window, property, 0, 0, False, AnyPropertyType,
                                                &type, &format, &count, &remaining, &data) == Success;
        if (data != nullptr)
            x.xFree (data);
        return read && type != 0;
    }

    // The host's top-level window around ours: the highest ancestor that the
    // window manager keeps as a client, else the one just below the root.
    ::Window hostTopLevel (::Display* display, ::Window window)
    {
        auto& x = *juce::X11Symbols::getInstance();
        const auto wmState = x.xInternAtom (display, "WM_STATE", True);
        ::Window client = 0, top = 0;

        for (int depth = 0; depth < 64 && window != 0; ++depth)
        {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (x.xQueryTree (display, window, &root, &parent, &children, &count) == 0)
                break;
            if (children != nullptr)
                x.xFree (children);
            if (wmState != 0 && hasProperty (display, window, wmState))
                client = window;
            if (parent == 0 || parent == root)
            {
                top = window;
                break;
            }
            window = parent;
        }
        return client != 0 ? client : top;
    }
#endif

    // A pop-up menu (or other temporary window) of this module on screen.
    bool isMenuShowing()
    {
        // Temporary windows only are asked whether they show: isShowing asks
        // the X server whether a window is minimised, and every open editor
        // of the process is a window on the desktop.
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != nullptr)
                if (auto* peer = c->getPeer(); peer != nullptr && (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0
                                               && c->isShowing())
                    return true;
        return false;
    }

    // The field or box that the last click (or a dialog opening) gave the keys
    // to; process-wide, as JUCE's keyboard focus is.
    juce::Component::SafePointer<juce::Component>& heldFocus()
    {
        static juce::Component::SafePointer<juce::Component> held;
        return held;
    }

    // Regaining the focus, JUCE gives it to what held it when the window last
    // lost it, over the field that a click (or a dialog opening) has just
    // focused: the field takes it back. A window of its own (a file chooser
    // just opened) keeps its focus.
    void keepHeldFocus()
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (auto* held = heldFocus().getComponent();
            held != nullptr && focused != nullptr && focused != held && ! held->isParentOf (focused)
            && focused->getTopLevelComponent() == held->getTopLevelComponent()
            && held->isShowing() && held->isEnabled() && ! held->isCurrentlyBlockedByAnotherModalComponent())
            held->grabKeyboardFocus();
    }

    // An Xlib call that waits for a reply (ours, or JUCE's focus query) reads the
    // events that came before it into Xlib's queue. JUCE's loop waits for the
    // connection to turn readable and leaves them there until the next input:
    // the editor under a menu that had just closed stayed unpainted until the
    // mouse moved. This hands them to JUCE now.
    void dispatchQueuedEvents()
    {
#if JUCE_LINUX || JUCE_BSD
        auto* display = xDisplay();
        if (display == nullptr)
            return;
        auto& x = *juce::X11Symbols::getInstance();
        int queued = 0;
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            queued = x.xEventsQueued (display, QueuedAlready);
        }
        if (queued > 0)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x.xConnectionNumber (display));
#endif
    }

    // A focused control of ours whose keys are its use: a box's arrows and Return.
    const juce::ComboBox* comboBoxOf (const juce::Component* component)
    {
        for (auto* c = component; c != nullptr; c = c->getParentComponent())
            if (auto* box = dynamic_cast<const juce::ComboBox*> (c))
                return box;
        return nullptr;
    }

    // Long enough for a menu that a click opens asynchronously (a combo box's) to be on screen.
    constexpr juce::uint32 restAfterClickMs = 80;
}

KivHostKeyboardFocus::KivHostKeyboardFocus (juce::Component& editorToWatch) : editor (editorToWatch)
{
    juce::Desktop::getInstance().addGlobalMouseListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    setWindowShown (true);
}

KivHostKeyboardFocus::~KivHostKeyboardFocus()
{
    setWindowShown (false);
    if (auto* top = topLevel.getComponent())
        top->removeKeyListener (this);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

bool KivHostKeyboardFocus::isTextField (const juce::Component* component)
{
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (auto* text = dynamic_cast<const juce::TextEditor*> (c))
            return ! text->isReadOnly() && text->isEnabled();
    return false;
}

void KivHostKeyboardFocus::holdFocus (juce::Component& field)
{
    heldFocus() = &field;
    field.grabKeyboardFocus();

    // Taking the focus moves the X focus into the window, or meets it moved
    // there a moment before (a dialog opening takes it), and JUCE's query of the
    // focus read the window's FocusIn into Xlib's queue. Handled with the next
    // input, that FocusIn gave the focus to what held it when the window last
    // lost it: a key typed at once, read along with it, went there before the
    // field took the focus back. Handled now, the field has it back before any
    // key is read. (The field may be gone after the events, a dialog closed.)
    dispatchQueuedEvents();
    keepHeldFocus();
}

bool KivHostKeyboardFocus::isInEditor (const juce::Component* component) const
{
    return component != nullptr && (component == &editor || editor.isParentOf (component));
}

bool KivHostKeyboardFocus::isEditingText() const
{
    // Any field of the module: the editor's own, or one of a dialog that the
    // plug-in's wrapper keeps beside the editor in its window (a file chooser).
    return isTextField (juce::Component::getCurrentlyFocusedComponent());
}

bool KivHostKeyboardFocus::needsKeys() const
{
    if (isEditingText())
        return true;
    // A box holds on to the keys only when the user clicked it: JUCE also
    // focuses one by default after a click on a control that takes no keys.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    auto* box = comboBoxOf (focused);
    return box != nullptr && box == heldFocus().getComponent() && isInEditor (box);
}

void KivHostKeyboardFocus::mouseEnter (const juce::MouseEvent& e)
{
    if (isInEditor (e.eventComponent))
        updateKeyEvents();
}

void KivHostKeyboardFocus::mouseDown (const juce::MouseEvent& e)
{
    lastButtonEvent = juce::Time::getMillisecondCounter();

    // What the click went into: a field or box of ours keeps the keys, whatever
    // JUCE restores when the window regains the focus.
    juce::Component* keyUser = nullptr;
    for (auto* c = e.eventComponent; c != nullptr && keyUser == nullptr; c = c->getParentComponent())
        if ((dynamic_cast<juce::TextEditor*> (c) != nullptr && isTextField (c)) || dynamic_cast<juce::ComboBox*> (c) != nullptr)
            keyUser = c;
    heldFocus() = keyUser;

    if (! isInEditor (e.eventComponent))
        return;

    // A field or box that the click did not go into gives the keys up (an edit
    // ends as on leaving the field; a box JUCE focused by default lets go).
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); isInEditor (focused))
        if ((isTextField (focused) || comboBoxOf (focused) != nullptr)
            && (keyUser == nullptr || (focused != keyUser && ! keyUser->isParentOf (focused))))
            focused->giveAwayKeyboardFocus();

    watchTopLevel();
    updateKeyEvents();
}

void KivHostKeyboardFocus::mouseUp (const juce::MouseEvent& e)
{
    lastButtonEvent = juce::Time::getMillisecondCounter();
    if (isInEditor (e.eventComponent))
        updateKeyEvents();
}

void KivHostKeyboardFocus::globalFocusChanged (juce::Component*)
{
    keepHeldFocus();
    updateKeyEvents();
}

bool KivHostKeyboardFocus::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Tab moves between fields, as JUCE does after every listener has passed.
    if (key.isKeyCode (juce::KeyPress::tabKey))
    {
        heldFocus() = nullptr;
        return false;
    }

    // Keys that nothing of ours used while our window held the focus (a click
    // put it there) are the host's: a DAW's shortcuts.
    if (isEditingText() || isMenuShowing() || juce::Component::getNumCurrentlyModalComponents() > 0)
        return false;
    if (! forwardToHost (key))
        return false;
    if (! needsKeys())
        handBack();
    return true;
}

void KivHostKeyboardFocus::setWindowShown (bool shown)
{
    if (shown == ticking)
        return;
    ticking = shown;
    if (shown)
        KivSharedTicks::add (*this, tickMs);
    else
        KivSharedTicks::remove (*this, tickMs);
}

void KivHostKeyboardFocus::timerCallback()
{
    handBackWhenIdle();
    dispatchQueuedEvents();
}

void KivHostKeyboardFocus::watchTopLevel()
{
    auto* top = editor.getPeer() != nullptr ? &editor.getPeer()->getComponent() : nullptr;
    if (top == topLevel.getComponent())
        return;
    if (auto* old = topLevel.getComponent())
        old->removeKeyListener (this);
    topLevel = top;
    if (top != nullptr)
        top->addKeyListener (this);
}

void KivHostKeyboardFocus::updateKeyEvents()
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = editor.getPeer();
    auto* display = xDisplay();
    if (peer == nullptr || display == nullptr)
        return;

    auto& x = *juce::X11Symbols::getInstance();
    const auto window = (::Window) peer->getNativeHandle();
    // Holding the focus, the window takes keys too: the X server would send
    // them to no other window, and the host hears those we do not use.
    const bool wantsKeys = needsKeys() || isMenuShowing() || peer->isFocused();

    juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes {};
    if (x.xGetWindowAttributes (display, window, &attributes) == 0)
        return;
    constexpr long keyEvents = KeyPressMask | KeyReleaseMask;
    const long wanted = wantsKeys ? (attributes.your_event_mask | keyEvents) : (attributes.your_event_mask & ~keyEvents);
    if (wanted != attributes.your_event_mask)
    {
        x.xSelectInput (display, window, wanted);
        x.xFlush (display);
    }
#endif
}

void KivHostKeyboardFocus::handBackWhenIdle()
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = editor.getPeer();
    auto* display = xDisplay();
    if (peer == nullptr || display == nullptr)
        return;

    watchTopLevel();

    auto& x = *juce::X11Symbols::getInstance();
    ::Window focus = 0;
    int revert = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x.xGetInputFocus (display, &focus, &revert);
    }
    // At rest (the focus elsewhere, on the window that held it at the last
    // check, and nothing of ours wanting keys) the last check's outcome holds:
    // no more questions to the server, as every open editor would ask them
    // at each tick.
    const auto window = (juce::uint64) peer->getNativeHandle();
    if (! hadFocus && restingFocus != 0 && (juce::uint64) focus == restingFocus && window == restingWindow
        && ! needsKeys() && ! isMenuShowing())
        return;
    restingFocus = 0;

    updateKeyEvents();

    // Another window of the module holding the focus (a file dialog) keeps it.
    const auto otherWindowFocused = [peer]
    {
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
            if (auto* other = juce::ComponentPeer::getPeer (i); other != nullptr && other != peer && other->isFocused())
                return true;
        return false;
    };
    // So does a modal dialog of the module (a file chooser beside the editor).
    const bool keysWanted = needsKeys();
    const bool busy = keysWanted || isMenuShowing() || otherWindowFocused()
                   || juce::Component::getNumCurrentlyModalComponents() > 0
                   || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown()
                   || juce::Time::getMillisecondCounter() - lastButtonEvent < restAfterClickMs;

    const auto root = x.xDefaultRootWindow (display);
    const bool focused = peer->isFocused();
    const bool ours = focused || isMenuShowing();
    // A menu window that took the focus and closed leaves it nowhere.
    const bool nowhere = focus == 0 || focus == (::Window) PointerRoot || focus == root;
    const bool wasOurs = hadFocus;
    hadFocus = ours;
    if (! ours && ! keysWanted)
    {
        restingFocus = (juce::uint64) focus;
        restingWindow = window;
    }

    // A box of ours whose menu just closed takes its keys again.
    if (keysWanted && wasOurs && nowhere && ! isMenuShowing())
    {
        peer->grabFocus();
        return;
    }

    if (! busy && (focused || (wasOurs && nowhere)))
        handBack();
#endif
}

void KivHostKeyboardFocus::handBack()
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = editor.getPeer();
    auto* display = xDisplay();
    if (peer == nullptr || display == nullptr)
        return;

    auto& x = *juce::X11Symbols::getInstance();
    const auto window = (::Window) peer->getNativeHandle();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto host = hostTopLevel (display, window);
    XWindowAttributes hostAttributes {};
    if (host != 0 && host != window && x.xGetWindowAttributes (display, host, &hostAttributes) != 0
        && hostAttributes.map_state == IsViewable)
    {
        x.xSetInputFocus (display, host, RevertToParent, CurrentTime);
        x.xFlush (display);
        hadFocus = false;
    }
#endif
}

bool KivHostKeyboardFocus::forwardToHost (const juce::KeyPress& key)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = editor.getPeer();
    auto* display = xDisplay();
    if (peer == nullptr || display == nullptr)
        return false;

    // JUCE's key codes back to key symbols, as its own key-state query does.
    const int code = key.getKeyCode();
    ::KeySym symbol = 0;
    if ((code & 0x10000000) != 0)
        symbol = (::KeySym) (0xff00 | (code & 0xff));
    else if (code == juce::KeyPress::tabKey || code == juce::KeyPress::returnKey
             || code == juce::KeyPress::escapeKey || code == juce::KeyPress::backspaceKey)
        symbol = (::KeySym) (0xff00 | code);
    else if (code > 0 && code < 0x100)
        symbol = (::KeySym) code;
    else if (code >= 0x100)
        symbol = (::KeySym) (0x01000000 | code);

    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto keycode = symbol != 0 ? x.xKeysymToKeycode (display, symbol) : 0;
    const auto window = (::Window) peer->getNativeHandle();
    const auto host = hostTopLevel (display, window);
    if (keycode == 0 || host == 0 || host == window)
        return false;

    const auto modifiers = key.getModifiers();
    unsigned int state = 0;
    if (modifiers.isShiftDown())
        state |= (unsigned int) ShiftMask;
    if (modifiers.isCtrlDown())
        state |= (unsigned int) ControlMask;
    if (modifiers.isAltDown())
        state |= (unsigned int) Mod1Mask;

    // Xlib's KeyPress and KeyRelease event types (JUCE takes back the names).
    constexpr int keyPressEvent = 2, keyReleaseEvent = 3;

    XEvent event {};
    event.xkey.type = keyPressEvent;
    event.xkey.display = display;
    event.xkey.window = host;
    event.xkey.root = x.xDefaultRootWindow (display);
    event.xkey.subwindow = None;
    event.xkey.time = CurrentTime;
    event.xkey.state = state;
    event.xkey.keycode = (unsigned int) keycode;
    event.xkey.same_screen = True;
    x.xSendEvent (display, host, True, KeyPressMask, &event);
    event.xkey.type = keyReleaseEvent;
    x.xSendEvent (display, host, True, KeyReleaseMask, &event);
    x.xFlush (display);
    return true;
#else
    juce::ignoreUnused (key);
    return false;
#endif
}
