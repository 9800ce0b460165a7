/*
 * Hosts a built plug-in module inside the test process and drives its editor through a real X
 * server. EditorSession loads the module through JUCE's plug-in formats, puts its editor inside a
 * Holder window on the desktop, and then fakes pointer and key input with the XTest extension,
 * pumping JUCE's message loop between steps. What the editor shows is read in two ways:
 * probeModule calls a probe function that the module exports, which writes its component tree as
 * tab-separated lines, and grabScreen copies pixels from the root window. Positions are given in
 * the editor's logical coordinates and turned into screen points through the bounds of the
 * KivScalableComponent surface. Every wait polls a condition while pumping the loop and now and
 * then wakes the module's windows.
 */
#include "EditorHarness.h"

#include <atomic>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <dlfcn.h>

#include <cmath>
#include <limits>
#include <thread>

namespace kivtest
{
    namespace
    {
        // The surface's width in logical units. The ratio of its width in window pixels to this
        // number is the display scale: a surface 3220 pixels wide gives 2, so a logical x of 142
        // lands 284 pixels from the surface's left edge.
        constexpr float logicalWidth = 1610.0f;

        // The session keeps the display as an untyped pointer; this casts it back to Xlib's
        // Display type.
        Display* xd (void* d) { return static_cast<Display*> (d); }

        // Xlib's default handler ends the process on any error, such as one
        // about a window that its owner already destroyed while an editor
        // closes; a host (like a DAW) keeps going. The handler is process-wide
        // and each copy of JUCE sets its own (and restores the default when it
        // shuts down), so the harness puts it back whenever it runs the loop.
        int ignoreXError (Display*, XErrorEvent*) { return 0; }
        void keepXErrorsHarmless() { XSetErrorHandler (ignoreXError); }

        juce::AudioPluginFormatManager& formats()
        {
            // A function-local static, so the whole process shares one manager, built on first
            // use; the count check stops the default formats from being added a second time.
            static juce::AudioPluginFormatManager manager;
            if (manager.getNumFormats() == 0)
                manager.addDefaultFormats();
            return manager;
        }

        // Must equal the name that JUCE's own format reports, because the constructor compares the
        // two; JUCE names its VST2 format "VST".
        juce::String formatName (ModuleFormat f) { return f == ModuleFormat::vst3 ? "VST3" : "VST"; }

        // For VST3, a binary at B.vst3/Contents/x86_64-linux/B.so gives B.vst3, three steps up
        // from the file. For VST2, the module file is hosted as it is.
        juce::String hostedPath (ModuleFormat f)
        {
            if (f == ModuleFormat::vst2)
                return KIV_VST2_PATH;
            // The bundle folder around the binary.
            return juce::File (KIV_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
        }

        using ProbeFn = int (*) (char*, int);

        // RTLD_NOLOAD makes dlopen return null instead of loading a second copy when the module is
        // not yet loaded. dlclose then drops only the reference taken here, while the hosting code
        // keeps the module loaded. The result is nullptr when the module is not loaded or does not
        // export the name, which is the case for a bench build.
        void* moduleSymbol (ModuleFormat f, const char* name)
        {
            // The module is already loaded by the hosting code; only look it up.
            auto* handle = dlopen (modulePath (f).toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
            if (handle == nullptr)
                return nullptr;
            auto* symbol = dlsym (handle, name);
            dlclose (handle);
            return symbol;
        }

        // The probe fills a buffer of the given size and returns the number of bytes its reply
        // needs, so a result at or above the size means the reply did not fit.
        ProbeFn probeFunction (ModuleFormat f)
        {
            return reinterpret_cast<ProbeFn> (moduleSymbol (f, "kivq5r_editor_probe"));
        }

        using WatchFocusFn = void (*) (void (*) (void*), void*);

        // The module's hook takes a callback and a context pointer; watchModuleFocus passes
        // nullptr for both to stop the watch.
        WatchFocusFn watchFocusFunction (ModuleFormat f)
        {
            return reinterpret_cast<WatchFocusFn> (moduleSymbol (f, "kivq5r_editor_watch_focus"));
        }

        // Only '.' and '-' have keysym names that differ from the character itself. Every other
        // character is passed as its own text, which XStringToKeysym accepts for letters and
        // digits. So "dark.kivq5color" becomes d, a, r, k, period, and so on. A character with no
        // keysym by that name maps to keycode 0 and is skipped.
        juce::String keySymbolFor (juce::juce_wchar c)
        {
            if (c == '.')
                return "period";
            if (c == '-')
                return "minus";
            return juce::String::charToString (c);
        }

        // Climbs the parent chain from window and succeeds on reaching ancestor, which includes
        // the case where window is ancestor itself. The climb stops at a child of the root,
        // because top-level windows do not nest. It also stops after 64 steps, and when XQueryTree
        // fails because the window is already gone.
        bool isDescendant (Display* d, Window window, Window ancestor)
        {
            for (int guard = 0; guard < 64 && window != 0; ++guard)
            {
                if (window == ancestor)
                    return true;
                Window root = 0, parent = 0, *children = nullptr;
                unsigned int count = 0;
                if (XQueryTree (d, window, &root, &parent, &children, &count) == 0)
                    return false;
                // Xlib allocates the child list even though only the parent is used, so it is
                // freed here on every step.
                if (children != nullptr)
                    XFree (children);
                if (parent == root)
                    return false;
                window = parent;
            }
            return false;
        }
    }

    // Only moduleSymbol uses this path, so the override changes where probes and counters are
    // looked up and not which module is hosted. An empty variable counts as unset.
    juce::String modulePath (ModuleFormat f)
    {
        // A bench may load another build of the module (an older one, for
        // before and after); it then has no probe.
        if (auto* other = std::getenv (f == ModuleFormat::vst3 ? "KIV_BENCH_VST3" : "KIV_BENCH_VST2"); other != nullptr && *other != 0)
            return juce::String (other);
        return f == ModuleFormat::vst3 ? juce::String (KIV_VST3_BINARY) : juce::String (KIV_VST2_PATH);
    }

    // Returns one entry per window the module reports, each holding its components in the probe's
    // order. The list is empty when the module exports no probe or when its reply cannot be read.
    std::vector<ProbedWindow> probeModule (ModuleFormat format)
    {
        std::vector<ProbedWindow> windows;
        auto fn = probeFunction (format);
        if (fn == nullptr)
            return windows;

        // One walk of the module's tree where the reply fits the buffer kept from
        // the last probe (waits probe every few milliseconds); a larger tree is
        // walked again into a buffer that holds it.
        thread_local std::vector<char> buffer (1 << 18);
        // The buffer is thread_local, so it keeps the size it grew to for later probes on the same
        // thread. Example: a 300000-byte reply does not fit the first 262144 bytes, so the buffer
        // grows to 304096 and the probe runs again. Up to four retries allow for a tree that grows
        // between calls.
        int needed = fn (buffer.data(), (int) buffer.size());
        for (int attempt = 0; attempt < 4 && needed >= (int) buffer.size(); ++attempt)
        {
            buffer.resize ((size_t) needed + 4096);
            needed = fn (buffer.data(), (int) buffer.size());
        }
        // Zero or a negative size means there is nothing to read. A reply that still does not fit
        // after the retries is dropped, and the result stays empty.
        if (needed <= 0 || needed >= (int) buffer.size())
            return windows;

        juce::StringArray lines;
        lines.addLines (juce::String::fromUTF8 (buffer.data(), needed));

        for (const auto& line : lines)
        {
            juce::StringArray f;
            f.addTokens (line, "\t", {});
            // A header line starts with "#" and holds the window id and two text fields, with an
            // optional fifth field for the desktop scale; when that field is missing the scale is
            // 1.
            if (f.size() >= 4 && f[0] == "#")
            {
                windows.push_back ({ f[1].getLargeIntValue(), f[2], f[3], {}, f.size() >= 5 ? f[4].getFloatValue() : 1.0f });
                continue;
            }
            // A component line needs at least ten fields and must follow a header; shorter lines,
            // and lines that come before any header, are dropped.
            if (f.size() < 10 || windows.empty())
                continue;

            ProbedComponent c;
            c.depth = f[0].getIntValue();
            c.className = f[1];
            c.name = f[2];
            c.id = f[3];
            juce::StringArray b;
            // Field 4 holds "x y w h" separated by spaces, relative to the window's own origin.
            b.addTokens (f[4], " ", {});
            c.windowBounds = { b[0].getIntValue(), b[1].getIntValue(), b[2].getIntValue(), b[3].getIntValue() };
            c.visible = f[5] == "1";
            c.showing = f[6] == "1";
            c.toggle = f[7].getIntValue();
            c.text = f[8];
            c.alpha = f[9].getFloatValue();
            // The focus flag is an optional eleventh field; when it is missing the component
            // counts as unfocused.
            c.focused = f.size() > 10 && f[10] == "1";
            // Each component takes the window of the header line above it; clickOn and
            // findInAnyWindow rely on this field.
            c.window = windows.back().window;
            windows.back().components.push_back (c);
        }

        // Logical bounds from the surface of each window.
        for (auto& w : windows)
        {
            // If several components have this class, the last one in the window is used. Windows
            // without one, such as menus and choosers, keep empty logical bounds.
            const ProbedComponent* surface = nullptr;
            for (const auto& c : w.components)
                if (c.className == "KivScalableComponent")
                    surface = &c;
            if (surface == nullptr)
                continue;
            // Example: a surface at window position (10, 20) that is 3220 pixels wide gives s = 2,
            // so a component at (294, 120, 60, 40) gets logical bounds (142, 50, 30, 20).
            const float s = (float) surface->windowBounds.getWidth() / logicalWidth;
            const auto origin = surface->windowBounds.getPosition().toFloat();
            for (auto& c : w.components)
            {
                const auto r = c.windowBounds.toFloat();
                c.logical = { (r.getX() - origin.x) / s, (r.getY() - origin.y) / s, r.getWidth() / s, r.getHeight() / s };
            }
        }
        return windows;
    }

    //==============================================================================
    struct EditorSession::Holder : public juce::Component,
                                   private juce::ComponentListener,
                                   private juce::KeyListener
    {
        // Stands in for a host's window. It points to the editor without owning it, follows the
        // editor's size through the component listener, and records every key that bubbles up to
        // it.
        explicit Holder (juce::Component& e) : editor (&e)
        {
            addAndMakeVisible (e);
            e.addComponentListener (this);
            // JUCE 7's VST3 host window swallows every key that reaches it;
            // a listener on it sees them first, as a DAW's own window would.
            e.addKeyListener (this);
            setSize (e.getWidth(), e.getHeight());
        }

        // Unregisters the listeners first, so no callback can reach a Holder that is being
        // destroyed.
        ~Holder() override { release(); }

        // closeEditor calls this before it deletes the editor, so the Holder never touches the
        // editor afterwards. A second call does nothing, because editor is then null.
        void release()
        {
            if (editor != nullptr)
            {
                editor->removeComponentListener (this);
                editor->removeKeyListener (this);
            }
            editor = nullptr;
        }

        void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
        {
            if (wasResized && editor != nullptr)
                setSize (editor->getWidth(), editor->getHeight());
        }

        // The magenta fill makes any part of the holder that the editor does not cover stand out
        // in screenshots.
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::magenta); }

        // Keys that reach the host's window, as a DAW's shortcuts would see them.
        bool keyPressed (const JuceKeyPress& key) override
        {
            // The text description of each key is recorded for hostKeys(). Returning true consumes
            // the key, so it goes no further up the component hierarchy.
            hostKeys.add (key.getTextDescription());
            return true;
        }

        // The KeyListener form of the callback shares the same record.
        bool keyPressed (const JuceKeyPress& key, juce::Component*) override { return keyPressed (key); }

        // A plain pointer: the session's editor member owns the editor, and release() clears this
        // pointer before that editor is deleted.
        juce::Component* editor;
        juce::StringArray hostKeys;
    };

    // Each step can fail and leave the session unopened: no matching plug-in type, no instance, or
    // no X display. The first description that was found is used, and it is prepared at the given
    // rate with 512-sample blocks before any editor exists.
    EditorSession::EditorSession (ModuleFormat f, double sampleRate) : format (f)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        for (auto* pluginFormat : formats().getFormats())
            if (pluginFormat->getName() == formatName (f))
                pluginFormat->findAllTypesForFile (found, hostedPath (f));
        if (found.isEmpty())
            return;

        juce::String error;
        plugin = formats().createPluginInstance (*found[0], sampleRate, 512, error);
        if (plugin == nullptr)
            return;
        plugin->prepareToPlay (sampleRate, 512);

        // The handler is set before the connection opens, so that an error on this connection
        // cannot end the process.
        keepXErrorsHarmless();
        xDisplay = XOpenDisplay (nullptr);
        if (xDisplay == nullptr)
            return;
        // Needs the open display; it sets managerProbe, which waitForWindowManager later uses.
        watchWindowManager();

        openEditor();
    }

    // The caller must already have a plugin and a display, as the constructor and reopenEditor
    // make sure. The result is false when the plug-in gives no editor.
    bool EditorSession::openEditor()
    {
        editor.reset (plugin->createEditorIfNeeded());
        if (editor == nullptr)
            return false;

        holder = std::make_unique<Holder> (*editor);
        holder->setTopLeftPosition (0, 0);
        holder->addToDesktop (0);
        holder->setVisible (true);
        holder->toFront (false);
        // ownWindow is the X window of the holder's peer. probe, raise, focus and grab use it to
        // tell this session's editor apart from the other windows on the screen.
        if (auto* peer = holder->getPeer())
            ownWindow = (juce::int64) (juce::pointer_sized_uint) peer->getNativeHandle();

        // First waits until the module reports components under this window, then waits until the
        // picture stops changing.
        waitFor ([this] { return ! probe().components.empty(); });
        settle();
        return true;
    }

    // Returns false without touching anything when the session never opened.
    bool EditorSession::reopenEditor()
    {
        if (plugin == nullptr || xDisplay == nullptr)
            return false;
        closeEditor();
        return openEditor();
    }

    // The focus watch stops first, so the module cannot call back into a dying session. The editor
    // closes before the plug-in releases its resources, and the probe window is destroyed before
    // the display closes.
    EditorSession::~EditorSession()
    {
        watchModuleFocus (false);
        closeEditor();
        if (plugin != nullptr)
            plugin->releaseResources();
        plugin.reset();
        keepXErrorsHarmless();
        if (xDisplay != nullptr)
        {
            if (managerProbe != 0)
                XDestroyWindow (xd (xDisplay), (Window) managerProbe);
            XCloseDisplay (xd (xDisplay));
        }
    }

    void EditorSession::closeEditor()
    {
        // JUCE 7's host-side X embedding answers a plug-in window's resize with
        // an asynchronous call on itself, which must run before it is deleted.
        // A marker posted after them runs after them (the queue is in order);
        // a second round catches calls posted by events read meanwhile.
        if (editor != nullptr)
        {
            pump (100);
            for (int round = 0; round < 2; ++round)
            {
                // The flag is shared, so it still exists if the marker runs only after waitFor has
                // given up after its 60 seconds.
                auto reached = std::make_shared<std::atomic<bool>> (false);
                juce::MessageManager::callAsync ([reached] { reached->store (true); });
                waitFor ([reached] { return reached->load(); }, 60000);
                pump (50);
            }
        }

        // As a host does: the editor goes first, then the window that held it.
        if (holder != nullptr)
            holder->release();
        // The editor is deleted while the holder is still on the desktop, and only then is the
        // window removed.
        editor.reset();
        if (holder != nullptr)
            holder->removeFromDesktop();
        holder.reset();
        keepXErrorsHarmless();
        // Lets events for the destroyed windows be handled while the harmless error handler is in
        // place.
        pump (50);
    }

    // Raises the window both through JUCE and directly in X, then waits until the repainted
    // picture holds still.
    void EditorSession::raise()
    {
        if (holder != nullptr)
            holder->toFront (true);
        if (xDisplay != nullptr && ownWindow != 0)
        {
            XRaiseWindow (xd (xDisplay), (Window) ownWindow);
            XSync (xd (xDisplay), False);
        }
        pump (100);
        settle();
    }

    // Runs the message loop for about ms milliseconds, with the harmless handler set before and
    // after, because each copy of JUCE may change it.
    void EditorSession::pump (int ms)
    {
        keepXErrorsHarmless();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
        keepXErrorsHarmless();
    }

    // Like waitFor, but it never sends wake messages, so no extra X events reach the module while
    // it waits. The counter difference is unsigned before the cast, so a wrap of the millisecond
    // counter does not break the timeout.
    bool EditorSession::waitWithoutInput (const std::function<bool()>& done, int timeoutMs)
    {
        const auto start = juce::Time::getMillisecondCounter();
        while (! done())
        {
            if ((int) (juce::Time::getMillisecondCounter() - start) > timeoutMs)
                return false;
            pump (20);
        }
        return true;
    }

    // The condition is checked before the first pump, so a condition that is already true returns
    // at once. After every fifth round, at least 100 ms of pumping, the module's windows are
    // woken.
    bool EditorSession::waitFor (const std::function<bool()>& done, int timeoutMs)
    {
        const auto start = juce::Time::getMillisecondCounter();
        for (int round = 1;; ++round)
        {
            if (done())
                return true;
            if ((int) (juce::Time::getMillisecondCounter() - start) > timeoutMs)
                return false;
            pump (20);
            if (round % 5 == 0)
                wakeWindows();
        }
    }

    void EditorSession::wakeWindows()
    {
        // JUCE reads X events when the connection's socket turns readable. An
        // Xlib call that waits for a reply (a pointer query from a timer, say)
        // can pull events into the queue first, and they then sit there until
        // more input arrives: a user's next mouse move. A client message, which
        // JUCE ignores, is that next input for every window of the module.
        if (xDisplay == nullptr)
            return;
        keepXErrorsHarmless();
        auto* d = xd (xDisplay);
        // With only_if_exists False, the atom is created on first use, so every session sends the
        // same message type.
        const auto atom = XInternAtom (d, "KIV_TEST_WAKE", False);
        // The holder's window is included as well as every window the module reports.
        std::vector<juce::int64> windows { ownWindow };
        for (const auto& w : probeModule (format))
            windows.push_back (w.window);
        for (auto w : windows)
        {
            if (w == 0)
                continue;
            XEvent e {};
            e.xclient.type = ClientMessage;
            e.xclient.window = (Window) w;
            e.xclient.message_type = atom;
            e.xclient.format = 32;
            // With propagate False and no event mask, the message goes only to the client that
            // created the window.
            XSendEvent (d, (Window) w, False, NoEventMask, &e);
        }
        // Flushes the messages to the server before returning, so they are already on their way
        // when the next pump reads the socket.
        XSync (d, False);
    }

    // Each round pumps for 120 ms, then compares every seventh pixel in both directions. A change
    // in size or a failed grab counts as not settled. After 10 seconds it returns anyway, without
    // any report.
    void EditorSession::settle()
    {
        // The screen holds still once two grabs some frames apart agree.
        juce::Image last;
        waitFor ([&]
        {
            pump (120);
            auto now = grabWindow();
            if (now.isNull())
                return false;
            const bool same = last.isValid() && last.getBounds() == now.getBounds()
                              && [&] {
                                     for (int y = 0; y < now.getHeight(); y += 7)
                                         for (int x = 0; x < now.getWidth(); x += 7)
                                             if (now.getPixelAt (x, y) != last.getPixelAt (x, y))
                                                 return false;
                                     return true;
                                 }();
            last = now;
            return same;
        }, 10000);
    }

    // Returns the first module window that lies under the holder's own window, or an empty window
    // when the session is not open. Pop-up menus and choosers are separate top-level windows and
    // are not found here; findInAnyWindow and menuItemOnScreen search every window.
    ProbedWindow EditorSession::probe()
    {
        if (xDisplay == nullptr || ownWindow == 0)
            return {};
        for (auto& w : probeModule (format))
            if (w.window != 0 && isDescendant (xd (xDisplay), (Window) w.window, (Window) ownWindow))
                return w;
        return {};
    }

    // Takes the first component in tree order whose id, name or class name equals key, so find
    // ("KivScalableComponent") matches by class.
    std::optional<ProbedComponent> EditorSession::find (const juce::String& key)
    {
        for (const auto& c : probe().components)
            if (c.id == key || c.name == key || c.className == key)
                return c;
        return std::nullopt;
    }

    // Gives where the window's own (0, 0) lies on the root window, which includes any offset from
    // a window manager's frame.
    juce::Point<int> EditorSession::windowOrigin (juce::int64 window)
    {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates (xd (xDisplay), (Window) window, DefaultRootWindow (xd (xDisplay)), 0, 0, &x, &y, &child);
        return { x, y };
    }

    // XGetGeometry gives the size, but its position is relative to the parent, which can be a
    // manager's frame, so the position comes from windowOrigin. The result is empty for window 0
    // or a window that is gone.
    juce::Rectangle<int> EditorSession::screenArea (juce::int64 window)
    {
        Window root = 0;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        if (window == 0 || XGetGeometry (xd (xDisplay), (Window) window, &root, &x, &y, &width, &height, &border, &depth) == 0)
            return {};
        return juce::Rectangle<int> ((int) width, (int) height).withPosition (windowOrigin (window));
    }

    // Returns the screen area of the whole window that holds the surface, not the surface's own
    // bounds.
    juce::Rectangle<int> EditorSession::editorScreenArea()
    {
        if (auto surface = find ("KivScalableComponent"))
            return screenArea (surface->window);
        return {};
    }

    juce::Rectangle<int> EditorSession::screenBounds()
    {
        auto* display = xd (xDisplay);
        return { DisplayWidth (display, DefaultScreen (display)), DisplayHeight (display, DefaultScreen (display)) };
    }

    // Returns false without a holder. Otherwise it succeeds once the window is within 8 pixels of
    // the requested point.
    bool EditorSession::moveHostWindow (juce::Point<int> topLeft)
    {
        if (holder == nullptr)
            return false;
        holder->setTopLeftPosition (topLeft);
        // The window manager's frame may move the window by its border.
        return waitFor ([&] { return windowOrigin (ownWindow).getDistanceFrom (topLeft) <= 8; });
    }

    // Waits for the X map state: IsViewable when shown, which also needs every ancestor to be
    // mapped, and IsUnmapped when hidden.
    bool EditorSession::showHostWindow (bool shown)
    {
        if (holder == nullptr)
            return false;
        holder->setVisible (shown);
        const auto state = shown ? IsViewable : IsUnmapped;
        return waitFor ([&]
        {
            XWindowAttributes attributes {};
            return XGetWindowAttributes (xd (xDisplay), (Window) ownWindow, &attributes) != 0 && attributes.map_state == state;
        });
    }

    // Returns -1 when the module does not export the counter, for example a bench build.
    int EditorSession::runningTimers()
    {
        using CountFn = int (*)();
        auto fn = reinterpret_cast<CountFn> (moduleSymbol (format, "kivq5r_editor_timers_running"));
        return fn != nullptr ? fn() : -1;
    }

    // Calls the exported counter with 0, 1 and 2 and packs the three results in that order. The
    // result is the default Leftovers when the counter is not exported.
    EditorSession::Leftovers EditorSession::moduleLeftovers()
    {
        using CountFn = int (*) (int);
        auto fn = reinterpret_cast<CountFn> (moduleSymbol (format, "kivq5r_editor_count"));
        if (fn == nullptr)
            return {};
        return { fn (0), fn (1), fn (2) };
    }

    // Example: a surface 2415 pixels wide gives 1.5. The result is 1 when no surface is found, so
    // the caption test then divides by 1.
    float EditorSession::scale()
    {
        if (auto surface = find ("KivScalableComponent"))
            return (float) surface->windowBounds.getWidth() / logicalWidth;
        return 1.0f;
    }

    // Adds up the window's screen origin, the surface's offset inside the window, and the scaled
    // logical point. Example: at scale 1.5, with the surface at (0, 0) in a window at (100, 50),
    // logical (142, 352) becomes (313, 578). Without a surface the result is (0, 0).
    juce::Point<int> EditorSession::toScreen (juce::Point<float> p)
    {
        auto surface = find ("KivScalableComponent");
        if (! surface)
            return {};
        const float s = (float) surface->windowBounds.getWidth() / logicalWidth;
        const auto origin = windowOrigin (surface->window);
        return { origin.x + surface->windowBounds.getX() + juce::roundToInt (p.x * s),
                 origin.y + surface->windowBounds.getY() + juce::roundToInt (p.y * s) };
    }

    // Reads up to 1024 atoms from the root's _NET_SUPPORTED list. Without a manager, or when the
    // request is not in the list, managerProbe stays 0 and every manager wait is skipped.
    void EditorSession::watchWindowManager()
    {
        // Only a manager that announces frame-extent requests answers them.
        auto* d = xd (xDisplay);
        const auto root = DefaultRootWindow (d);
        const auto request = XInternAtom (d, "_NET_REQUEST_FRAME_EXTENTS", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        bool announced = false;
        if (XGetWindowProperty (d, root, XInternAtom (d, "_NET_SUPPORTED", False), 0, 1024, False, XA_ATOM,
                                &type, &format, &count, &remaining, &data) == Success && data != nullptr)
        {
            const auto* atoms = reinterpret_cast<const Atom*> (data);
            for (unsigned long i = 0; i < count; ++i)
                announced = announced || atoms[i] == request;
        }
        if (data != nullptr)
            XFree (data);
        if (! announced)
            return;

        // Never mapped: the manager writes its frame extents there and does nothing else with it.
        const auto window = XCreateSimpleWindow (d, root, 0, 0, 1, 1, 0, 0, 0);
        // PropertyChangeMask is what lets the manager's _NET_FRAME_EXTENTS writes reach this
        // connection as PropertyNotify events.
        XSelectInput (d, window, PropertyChangeMask);
        XSync (d, False);
        managerProbe = (juce::int64) window;
    }

    void EditorSession::waitForWindowManager()
    {
        // The manager gives the focus to the window under the pointer as it
        // enters, and to new windows. It reads its events in order, so once it
        // has answered a request sent now it has acted on every crossing and
        // mapping before: a press or key that follows meets the focus a user
        // would (a late focus change closes a pop-up menu just opened).
        if (managerProbe == 0)
            return;
        auto* d = xd (xDisplay);
        const auto window = (Window) managerProbe;
        const auto extents = XInternAtom (d, "_NET_FRAME_EXTENTS", False);
        XEvent e {};
        // Drains answers left from earlier requests, so that only an answer to this request
        // counts.
        while (XCheckTypedWindowEvent (d, window, PropertyNotify, &e)) {}

        XEvent request {};
        request.xclient.type = ClientMessage;
        request.xclient.window = window;
        request.xclient.message_type = XInternAtom (d, "_NET_REQUEST_FRAME_EXTENTS", False);
        request.xclient.format = 32;
        // Sent to the root with the substructure masks, which is how client messages reach the
        // window manager.
        XSendEvent (d, DefaultRootWindow (d), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
        XSync (d, False);

        bool answered = false;
        // Uses waitFor, which pumps JUCE between checks, so the module keeps running while the
        // manager answers.
        const bool done = waitFor ([&]
        {
            while (XCheckTypedWindowEvent (d, window, PropertyNotify, &e))
                answered = answered || e.xproperty.atom == extents;
            return answered;
        }, 30000);
        if (! done)
            managerProbe = 0; // a manager that does not answer is not waited for again
    }

    // Every pointer move goes through here, so each press that follows meets the focus that the
    // window manager has settled on by then.
    void EditorSession::moveTo (juce::Point<int> screenPoint)
    {
        XTestFakeMotionEvent (xd (xDisplay), -1, screenPoint.x, screenPoint.y, CurrentTime);
        XSync (xd (xDisplay), False);
        waitForWindowManager();
        pump (60);
    }

    // The extra 100 ms lets the module react to the pointer resting there before the next step.
    void EditorSession::hover (juce::Point<float> p)
    {
        moveTo (toScreen (p));
        pump (100);
    }

    // Presses and releases button 1 with 80 ms between them, then pumps for 120 ms so the module
    // can handle the click.
    void EditorSession::click (juce::Point<float> p)
    {
        moveTo (toScreen (p));
        XTestFakeButtonEvent (xd (xDisplay), 1, True, CurrentTime);
        XSync (xd (xDisplay), False);
        pump (80);
        XTestFakeButtonEvent (xd (xDisplay), 1, False, CurrentTime);
        XSync (xd (xDisplay), False);
        pump (120);
    }

    void EditorSession::doubleClick (juce::Point<float> p)
    {
        moveTo (toScreen (p));
        // Sent in one burst: the server stamps the clicks with its own time,
        // and a test process held up between them (a loaded machine) made two
        // clicks further apart than a double click.
        for (int i = 0; i < 2; ++i)
        {
            XTestFakeButtonEvent (xd (xDisplay), 1, True, CurrentTime);
            XTestFakeButtonEvent (xd (xDisplay), 1, False, CurrentTime);
        }
        XSync (xd (xDisplay), False);
        pump (120);
    }

    // Moves in evenly spaced steps: from (100, 100) to (100, 200) in 4 steps passes 125, 150, 175
    // and 200. With zero steps the loop does not run, and the release happens at from.
    void EditorSession::drag (juce::Point<float> from, juce::Point<float> to, int steps)
    {
        moveTo (toScreen (from));
        XTestFakeButtonEvent (xd (xDisplay), 1, True, CurrentTime);
        XSync (xd (xDisplay), False);
        pump (60);
        for (int i = 1; i <= steps; ++i)
            moveTo (toScreen (from + (to - from) * ((float) i / (float) steps)));
        // The module must have seen the last move before the server sees the
        // release: once JUCE 7 has read the pointer's state directly (which it
        // does for a modifier query), a move it handles after the release has
        // happened reads the button as up and ends the drag where it stands.
        wakeWindows();
        pump (60);
        XTestFakeButtonEvent (xd (xDisplay), 1, False, CurrentTime);
        XSync (xd (xDisplay), False);
        pump (120);
    }

    // Leaves the button held down so a test can look at the editor mid-press; release() ends the
    // press wherever the pointer is then.
    void EditorSession::press (juce::Point<float> p)
    {
        moveTo (toScreen (p));
        XTestFakeButtonEvent (xd (xDisplay), 1, True, CurrentTime);
        XSync (xd (xDisplay), False);
        pump (80);
    }

    void EditorSession::release()
    {
        XTestFakeButtonEvent (xd (xDisplay), 1, False, CurrentTime);
        XSync (xd (xDisplay), False);
        pump (120);
    }

    // Runs one 512-sample block with at least two channels on a thread other than the message
    // thread. It joins before returning, because the lambda refers to the message and the plug-in
    // by reference.
    void EditorSession::sendMidi (const juce::MidiMessage& message)
    {
        std::thread audio ([&] {
            juce::AudioBuffer<float> buffer (juce::jmax (2, plugin->getTotalNumOutputChannels()), 512);
            buffer.clear();
            juce::MidiBuffer events;
            events.addEvent (message, 0);
            plugin->processBlock (buffer, events);
        });
        audio.join();
    }

    // Returns false when nothing matches. It clicks the centre of the logical bounds, so it only
    // reaches components inside this editor.
    bool EditorSession::clickComponent (const juce::String& key)
    {
        auto c = find (key);
        if (! c)
            return false;
        click (c->logical.getCentre());
        return true;
    }

    // classPart is matched as a substring of the class name, and an empty one matches any class.
    std::optional<ProbedComponent> EditorSession::findWithText (const juce::String& text, const juce::String& classPart)
    {
        for (const auto& c : probe().components)
            if (c.text == text && (classPart.isEmpty() || c.className.contains (classPart)))
                return c;
        return std::nullopt;
    }

    // Only windows whose first component is a menu window are searched. The item's centre in
    // window pixels is multiplied by the desktop scale: at scale 2, a centre of (40, 12) in a
    // window at (500, 300) gives (580, 324).
    std::optional<std::pair<ProbedComponent, juce::Point<int>>> EditorSession::menuItemOnScreen (const juce::String& text)
    {
        for (const auto& w : probeModule (format))
        {
            if (w.components.empty() || ! w.components.front().className.contains ("MenuWindow"))
                continue;
            for (const auto& c : w.components)
                if (c.className.endsWith ("ItemComponent") && c.text == text && c.showing)
                {
                    const auto centre = c.windowBounds.toFloat().getCentre() * (w.desktopScale > 0.0f ? w.desktopScale : 1.0f);
                    return std::make_pair (c, windowOrigin (w.window) + centre.roundToInt());
                }
        }
        return std::nullopt;
    }

    std::optional<ProbedComponent> EditorSession::findMenuItem (const juce::String& text)
    {
        if (auto found = menuItemOnScreen (text))
            return found->first;
        return std::nullopt;
    }

    // Counts a menu as open only when its top component is showing.
    bool EditorSession::isMenuOpen()
    {
        for (const auto& w : probeModule (format))
            if (! w.components.empty() && w.components.front().className.contains ("MenuWindow") && w.components.front().showing)
                return true;
        return false;
    }

    // The path is split on "/", so "A/B" waits for A, points at it to open its sub-menu, and then
    // waits for B. Moving 3 pixels left and back makes the menu see movement onto the item. The
    // result is nullopt when any step never appears.
    std::optional<std::pair<ProbedComponent, juce::Point<int>>> EditorSession::showMenuItem (const juce::String& path)
    {
        juce::StringArray steps;
        steps.addTokens (path, "/", {});
        std::optional<std::pair<ProbedComponent, juce::Point<int>>> item;
        for (int i = 0; i < steps.size(); ++i)
        {
            if (! waitFor ([&] { item = menuItemOnScreen (steps[i]); return item.has_value(); }))
                return std::nullopt;
            if (i + 1 < steps.size())
            {
                // Pointing at a sub-menu's item opens it (after the menu's own delay).
                moveTo (item->second + juce::Point<int> (-3, 0));
                moveTo (item->second);
                pump (150);
            }
        }
        return item;
    }

    std::optional<ProbedComponent> EditorSession::pointAtMenuItem (const juce::String& path)
    {
        if (auto item = showMenuItem (path))
            return item->first;
        return std::nullopt;
    }

    bool EditorSession::clickMenuItem (const juce::String& path)
    {
        auto item = showMenuItem (path);
        if (! item)
            return false;
        // A menu window ignores a release within its first 250 ms (measured
        // from its creation, which the probe saw only after it happened).
        pump (400);
        // Clicks a screen point, because menu windows lie outside the editor's logical space.
        clickScreen (item->second);
        return true;
    }

    void EditorSession::clickScreen (juce::Point<int> screenPoint)
    {
        moveTo (screenPoint);
        XTestFakeButtonEvent (xd (xDisplay), 1, True, CurrentTime);
        XSync (xd (xDisplay), False);
        pump (80);
        XTestFakeButtonEvent (xd (xDisplay), 1, False, CurrentTime);
        XSync (xd (xDisplay), False);
        pump (120);
    }

    // keySymbol is an X keysym name such as "Return" or "a". An unknown name maps to keycode 0,
    // and nothing is sent.
    void EditorSession::key (const juce::String& keySymbol)
    {
        const auto code = XKeysymToKeycode (xd (xDisplay), XStringToKeysym (keySymbol.toRawUTF8()));
        if (code == 0)
            return;
        waitForWindowManager();
        XTestFakeKeyEvent (xd (xDisplay), code, True, CurrentTime);
        XSync (xd (xDisplay), False);
        pump (60);
        XTestFakeKeyEvent (xd (xDisplay), code, False, CurrentTime);
        XSync (xd (xDisplay), False);
        pump (100);
    }

    // Returns a copy of the keys recorded since the holder was made or last cleared. After
    // reopenEditor a new Holder starts with an empty list.
    juce::StringArray EditorSession::hostKeys() const
    {
        return holder != nullptr ? holder->hostKeys : juce::StringArray();
    }

    // True only when the X focus is exactly the holder's window, not one of its children.
    bool EditorSession::hostHasKeyboardFocus()
    {
        if (xDisplay == nullptr || ownWindow == 0)
            return false;
        Window focus = 0;
        int revert = 0;
        XGetInputFocus (xd (xDisplay), &focus, &revert);
        return focus == (Window) ownWindow;
    }

    bool EditorSession::windowHasKeyboardFocus (juce::int64 window)
    {
        return window != 0 && keyboardFocusWindow() == window;
    }

    juce::int64 EditorSession::keyboardFocusWindow()
    {
        if (xDisplay == nullptr)
            return 0;
        Window focus = 0;
        int revert = 0;
        XGetInputFocus (xd (xDisplay), &focus, &revert);
        return (juce::int64) focus;
    }

    void EditorSession::focusHost()
    {
        if (xDisplay == nullptr || ownWindow == 0)
            return;
        // A window mapped just before (a dialog the window manager focuses as
        // it appears) can take the focus back after the host took it: take it
        // again until it stays through a pump.
        waitFor ([this]
                 {
                     if (hostHasKeyboardFocus())
                     {
                         pump (100);
                         if (hostHasKeyboardFocus())
                             return true;
                     }
                     XSetInputFocus (xd (xDisplay), (Window) ownWindow, RevertToParent, CurrentTime);
                     XSync (xd (xDisplay), False);
                     return false;
                 });
    }

    void EditorSession::clearHostKeys()
    {
        if (holder != nullptr)
            holder->hostKeys.clear();
    }

    // Searches every module window, including menus and dialogs, and returns the first match in
    // window order, then tree order.
    std::optional<ProbedComponent> EditorSession::findInAnyWindow (const juce::String& key)
    {
        for (const auto& w : probeModule (format))
            for (const auto& c : w.components)
                if (c.id == key || c.name == key || c.className == key)
                    return c;
        return std::nullopt;
    }

    // Uses the component's own window origin plus its window-relative centre, so it works for
    // chooser and alert windows as well as the editor.
    void EditorSession::clickOn (const ProbedComponent& c)
    {
        const auto origin = windowOrigin (c.window);
        moveTo (origin + c.windowBounds.getCentre());
        XTestFakeButtonEvent (xd (xDisplay), 1, True, CurrentTime);
        XSync (xd (xDisplay), False);
        pump (80);
        XTestFakeButtonEvent (xd (xDisplay), 1, False, CurrentTime);
        XSync (xd (xDisplay), False);
        pump (120);
    }

    // Types one key per character through key(), so each key waits for the window manager and
    // pumps the loop.
    void EditorSession::typeText (const juce::String& text)
    {
        for (auto c : text)
            key (keySymbolFor (c));
    }

    // Sends every key in one burst, with no pumping and no manager wait, because onModuleFocus
    // calls it from inside the module's callback.
    void EditorSession::sendKeys (const juce::String& text)
    {
        auto* d = xd (xDisplay);
        for (auto c : text)
        {
            const auto code = XKeysymToKeycode (d, XStringToKeysym (keySymbolFor (c).toRawUTF8()));
            if (code == 0)
                continue;
            XTestFakeKeyEvent (d, code, True, CurrentTime);
            XTestFakeKeyEvent (d, code, False, CurrentTime);
        }
        XSync (d, False);
    }

    // Arms a one-shot action: the first focus callback in which ready returns true types text. The
    // watch is installed only when there is a display.
    void EditorSession::typeAsFocusArrives (std::function<bool()> ready, const juce::String& text)
    {
        focusTyping.ready = std::move (ready);
        focusTyping.text = text;
        focusTyping.typed = false;
        watchModuleFocus (xDisplay != nullptr);
    }

    // The typed flag makes this one-shot; a later callback returns at once even before the watch
    // is removed.
    void EditorSession::onModuleFocus (void* session)
    {
        // Inside the module's focus callback: nothing here may run the message loop.
        auto& self = *static_cast<EditorSession*> (session);
        auto& typing = self.focusTyping;
        if (typing.typed || typing.ready == nullptr || ! typing.ready())
            return;
        typing.typed = true;
        self.sendKeys (typing.text);
        self.watchModuleFocus (false);
    }

    // A null callback with a null context stops the watch. A module without the export is left
    // alone.
    void EditorSession::watchModuleFocus (bool watch)
    {
        if (auto fn = watchFocusFunction (format))
            fn (watch ? &EditorSession::onModuleFocus : nullptr, watch ? this : nullptr);
    }

    // Compares names cut to 100 characters and returns the parameter's normalised value from 0 to
    // 1. It returns NaN when no name matches, and NaN never compares equal, so callers have to
    // test for it.
    float EditorSession::hostParameter (const juce::String& name)
    {
        for (auto* parameter : plugin->getParameters())
            if (parameter->getName (100) == name)
                return parameter->getValue();
        return std::numeric_limits<float>::quiet_NaN();
    }

    // The editor's own size, or an empty rectangle while no editor is open.
    juce::Rectangle<int> EditorSession::windowSize() const
    {
        return editor != nullptr ? editor->getLocalBounds() : juce::Rectangle<int>();
    }

    namespace
    {
        // The area is clipped to the root window, so the result is empty when the area lies off
        // the screen or XGetImage fails. Each pixel's red, green and blue are read as 8-bit fields
        // at bits 16, 8 and 0, and every pixel comes out opaque.
        juce::Image grabScreen (Display* d, juce::Rectangle<int> area)
        {
            const auto root = DefaultRootWindow (d);
            XWindowAttributes attributes {};
            XGetWindowAttributes (d, root, &attributes);
            area = area.getIntersection ({ 0, 0, attributes.width, attributes.height });
            if (area.isEmpty())
                return {};

            // Syncs so the server handles every drawing request already sent before the pixels are
            // read.
            XSync (d, False);
            auto* xi = XGetImage (d, root, area.getX(), area.getY(), (unsigned) area.getWidth(), (unsigned) area.getHeight(),
                                  AllPlanes, ZPixmap);
            if (xi == nullptr)
                return {};

            juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), false);
            {
                // One view of the pixels for the whole image (Image::setPixelAt makes one per pixel).
                juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
                for (int y = 0; y < area.getHeight(); ++y)
                    for (int x = 0; x < area.getWidth(); ++x)
                    {
                        const auto pixel = XGetPixel (xi, x, y);
                        pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff),
                                                                   (juce::uint8) (pixel & 0xff), (juce::uint8) 0xff));
                    }
            }
            XDestroyImage (xi);
            return image;
        }
    }

    juce::Image EditorSession::grab (juce::Rectangle<float> logicalArea)
    {
        // Both corners go through toScreen and are rounded separately. At scale 1.5, logical (142,
        // 322, 48, 38) spans screen x from 213 to 285 plus the origin.
        const auto topLeft = toScreen (logicalArea.getTopLeft());
        const auto bottomRight = toScreen (logicalArea.getBottomRight());
        return grabScreen (xd (xDisplay), juce::Rectangle<int>::leftTopRightBottom (topLeft.x, topLeft.y, bottomRight.x, bottomRight.y));
    }

    juce::Image EditorSession::grabWindow()
    {
        if (xDisplay == nullptr || ownWindow == 0 || editor == nullptr)
            return {};
        // Grabs the holder window from its X origin at the editor's size.
        const auto origin = windowOrigin (ownWindow);
        return grabScreen (xd (xDisplay), { origin.x, origin.y, editor->getWidth(), editor->getHeight() });
    }

    bool EditorSession::writePng (const juce::File& file)
    {
        return kivtest::writePng (grabWindow(), file);
    }

    //==============================================================================
    juce::Colour averageColour (const juce::Image& image, juce::Rectangle<int> area)
    {
        // The area is clipped to the image. An empty area gives transparent black. Integer
        // division truncates, so reds of 10 and 11 average to 10.
        area = area.getIntersection (image.getBounds());
        if (area.isEmpty())
            return {};
        juce::int64 r = 0, g = 0, b = 0, a = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                r += c.getRed();
                g += c.getGreen();
                b += c.getBlue();
                a += c.getAlpha();
            }
        const auto n = (juce::int64) area.getWidth() * area.getHeight();
        return juce::Colour ((juce::uint8) (r / n), (juce::uint8) (g / n), (juce::uint8) (b / n), (juce::uint8) (a / n));
    }

    bool isNear (juce::Colour a, juce::Colour b, int tolerance)
    {
        // Alpha is ignored, and each channel may differ by at most tolerance, inclusive. Example:
        // a seen colour of 30 69 85 matches 1e6985 at 22, because the red difference is 18.
        return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
            && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
            && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
    }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        // A null image returns false and leaves the file untouched.
        if (image.isNull())
            return false;
        // JUCE's FileOutputStream appends to an existing file, so the old file is deleted first;
        // otherwise the new picture would follow the old bytes.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream (image, out);
    }
}
