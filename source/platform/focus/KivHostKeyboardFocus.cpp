// Xlib's declarations (JUCE loads the library itself, so its calls go through
// JUCE's symbol table) are only needed here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "KivHostKeyboardFocus.h"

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
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != nullptr && c->isShowing())
                if (auto* peer = c->getPeer(); peer != nullptr && (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0)
                    return true;
        return false;
    }

    // Long enough for a menu that a click opens asynchronously (a combo box's) to be on screen.
    constexpr juce::uint32 restAfterClickMs = 80;
}

KivHostKeyboardFocus::KivHostKeyboardFocus (juce::Component& editorToWatch) : editor (editorToWatch)
{
    juce::Desktop::getInstance().addGlobalMouseListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    startTimer (40);
}

KivHostKeyboardFocus::~KivHostKeyboardFocus()
{
    stopTimer();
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

void KivHostKeyboardFocus::mouseEnter (const juce::MouseEvent& e)
{
    if (isInEditor (e.eventComponent))
        updateKeyEvents();
}

void KivHostKeyboardFocus::mouseDown (const juce::MouseEvent& e)
{
    lastButtonEvent = juce::Time::getMillisecondCounter();
    if (! isInEditor (e.eventComponent))
        return;

    if (! isTextField (e.eventComponent))
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); isInEditor (focused) && isTextField (focused))
            focused->giveAwayKeyboardFocus();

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
    updateKeyEvents();
}

void KivHostKeyboardFocus::timerCallback()
{
    handBackWhenIdle();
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
    const bool wantsKeys = isEditingText() || isMenuShowing();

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
    const bool busy = isEditingText() || isMenuShowing() || otherWindowFocused()
                   || juce::Component::getNumCurrentlyModalComponents() > 0
                   || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown()
                   || juce::Time::getMillisecondCounter() - lastButtonEvent < restAfterClickMs;

    auto& x = *juce::X11Symbols::getInstance();
    const auto window = (::Window) peer->getNativeHandle();

    juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Window focus = 0;
    int revert = 0;
    x.xGetInputFocus (display, &focus, &revert);
    const auto root = x.xDefaultRootWindow (display);
    const bool ours = peer->isFocused() || isMenuShowing();
    // A menu window that took the focus and closed leaves it nowhere.
    const bool nowhere = focus == 0 || focus == (::Window) PointerRoot || focus == root;
    const bool handBack = ! busy && (peer->isFocused() || (hadFocus && nowhere));
    hadFocus = ours;
    if (! handBack)
        return;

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
