#pragma once

// Editor harness: opens the editor of a built module (VST3 or VST2, through
// JUCE's hosting, as a DAW does) in a real window and drives it as a user.
//
// How to use it in a test:
//   - Link `kivq5r_editor_harness` and register the test binary with
//     `kiv_add_editor_test (name)` (tests/editor/Editor.cmake): it runs under
//     tests/editor/run_with_x.sh, which starts a private Xvfb (-displayfd) and
//     evilwm. Without an X display EditorSession::isOpen() is false: skip.
//   - kivtest::EditorSession editor (kivtest::Format::vst3);   // own HOME per test
//     ASSERT_TRUE (editor.isOpen());
//   - Component tree (read from inside the module): editor.find ("sysexButton")
//     looks a component up by component ID, name or class name and returns a
//     kivtest::ProbedComponent (bounds in logical surface pixels, visible,
//     toggle state, button/label text). The surface's controls carry IDs such
//     as "fxPanelButton", "dco", "keyboardStrip"; panels by class name work too.
//   - Pop-up menus: clickMenuItem ("Microtuning/Lock tuning") picks an item of
//     an open menu by its text with the mouse; findMenuItem reads its tick.
//   - Input at logical coordinates (the surface's 1610-wide space; the harness
//     applies the window's scale): click, drag, hover, key (XTest events, as
//     from a real mouse and keyboard). clickComponent (id) clicks a centre.
//     Each move and key first waits until the window manager (focus follows
//     the pointer) has acted on what came before, as it has for a user.
//     Before typing into a field, wait until it holds the focus
//     (ProbedComponent::focused).
//   - editor.waitFor ([&] { return ...; }) pumps the message loop until the
//     condition holds (bounded, never a fixed sleep).
//   - editor.hostParameter ("SYSEX") is the value the host sees (by name).
//   - editor.grab (logicalArea) returns the pixels on screen; compare with
//     kivtest::averageColour and kivtest::isNear (tolerances, never exact text).
//   - editor.writePng (file) writes the whole window.
//   - Other windows of the module (JUCE's own file chooser, which opens as a
//     window of its own): findInAnyWindow (key), clickOn (component),
//     typeText ("name.ext").
//   - Each test starts in a fresh HOME (kivtest::HomePerTest, installed by the
//     test program's main): what a test writes there (settings, presets,
//     planted folders) is gone for the next test in the same process.
// By hand: build/tests/editor/kivq5r_editor_shot (see its usage line).

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kivtest
{
    enum class ModuleFormat { vst3, vst2 };

    // Xlib's headers define KeyPress as a macro; the harness's sources name JUCE's class through this.
    using JuceKeyPress = juce::KeyPress;

    struct ProbedComponent
    {
        int depth = 0;
        juce::String className, name, id, text;
        juce::Rectangle<int> windowBounds;   // relative to the module's top-level window, physical pixels
        juce::Rectangle<float> logical;      // in the surface's logical space
        bool visible = false, showing = false;
        int toggle = -1;                     // -1: not a button
        float alpha = 1.0f;
        bool focused = false;                // holds the keyboard focus
        juce::int64 window = 0;              // X window of its top-level component
    };

    struct ProbedWindow
    {
        juce::int64 window = 0;
        juce::String lookAndFeel, defaultLookAndFeel;
        std::vector<ProbedComponent> components;
        float desktopScale = 1.0f;               // window pixels per component unit (pop-up menus follow their target's scale)
    };

    /** Reads every top-level component tree of the loaded module. */
    std::vector<ProbedWindow> probeModule (ModuleFormat format);

    juce::String modulePath (ModuleFormat format);

    /** One plug-in instance with its editor open in a window of its own. */
    class EditorSession
    {
    public:
        explicit EditorSession (ModuleFormat format, double sampleRate = 48000.0);
        ~EditorSession();

        bool isOpen() const noexcept { return editor != nullptr && xDisplay != nullptr; }
        juce::AudioPluginInstance& instance() { return *plugin; }
        juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
        /** Closes the editor (the instance stays). */
        void closeEditor();
        /** Closes the editor and opens a new one of the same instance, as a host does. */
        bool reopenEditor();
        /** Brings this editor's window above the other windows (two sessions open at one place). */
        void raise();

        /** This editor's tree (empty when the probe cannot see it). */
        ProbedWindow probe();
        std::optional<ProbedComponent> find (const juce::String& idNameOrClass);

        /** Screen pixels per logical pixel (the window's scale). */
        float scale();
        juce::Point<int> toScreen (juce::Point<float> logicalPoint);

        void hover (juce::Point<float> logicalPoint);
        void click (juce::Point<float> logicalPoint);
        /** Two clicks within the double-click time. */
        void doubleClick (juce::Point<float> logicalPoint);
        void drag (juce::Point<float> from, juce::Point<float> to, int steps = 8);
        /** Button 1 down at the point, held until release(); hover() meanwhile drags. */
        void press (juce::Point<float> logicalPoint);
        void release();
        bool clickComponent (const juce::String& idNameOrClass);

        /** One block with `message` through the instance, on a thread of its own as a host's audio thread. */
        void sendMidi (const juce::MidiMessage& message);

        /** The first component of this editor whose text is `text` (and whose
            class name contains `classPart`, when given). */
        std::optional<ProbedComponent> findWithText (const juce::String& text, const juce::String& classPart = {});

        /** A pop-up menu item of the module (menus are top-level windows of
            their own), by its text; `toggle` is 1 when it is ticked. */
        std::optional<ProbedComponent> findMenuItem (const juce::String& text);
        /** Waits for the item and clicks it; "Sub-menu/Item" opens the
            sub-menu first by pointing at it. */
        bool clickMenuItem (const juce::String& path);
        /** Opens the sub-menus on the path as clickMenuItem does and returns
            the last item without clicking it. */
        std::optional<ProbedComponent> pointAtMenuItem (const juce::String& path);
        /** True while any pop-up menu of the module is open. */
        bool isMenuOpen();
        void key (const juce::String& keySymbol);
        /** Keys that reached the host's own window (descriptions such as
            "spacebar"), in order; a DAW's shortcuts would see these. */
        juce::StringArray hostKeys() const;
        /** True while the X keyboard focus is on the host's own window. */
        bool hostHasKeyboardFocus();
        /** True while the X keyboard focus is on the given top-level window of the module. */
        bool windowHasKeyboardFocus (juce::int64 window);
        /** The window that holds the X keyboard focus, for failure reports. */
        juce::int64 keyboardFocusWindow();
        /** Gives the X focus to the host's window, as a click into the host does. */
        void focusHost();
        void clearHostKeys();

        /** A component of any top-level window of the module, such as a file chooser. */
        std::optional<ProbedComponent> findInAnyWindow (const juce::String& idNameOrClass);
        /** Clicks the centre of a probed component of any window. */
        void clickOn (const ProbedComponent& component);
        /** Types lower-case letters, digits, "." and "-" as key presses. */
        void typeText (const juce::String& text);
        /** Types `text` (as typeText) at once, the first time the module's
            keyboard focus moves and `ready` holds then, before the module
            reads any further input: a user typing the instant a field shows
            its caret, on a machine too busy to have read more meanwhile. */
        void typeAsFocusArrives (std::function<bool()> ready, const juce::String& text);
        /** True once typeAsFocusArrives has typed. */
        bool typedAsFocusArrived() const noexcept { return focusTyping.typed; }

        /** Value (0..1) of the host parameter with this name; NaN when absent. */
        float hostParameter (const juce::String& name);

        /** Window size as the host sees it. */
        juce::Rectangle<int> windowSize() const;

        /** Where a window of the module (a probed window's X window) is on
            screen, as the X server says. */
        juce::Rectangle<int> screenArea (juce::int64 window);
        /** Where this editor's window is on screen. */
        juce::Rectangle<int> editorScreenArea();
        /** The whole screen. */
        juce::Rectangle<int> screenBounds();
        /** Moves the host's window (and the editor in it) on screen, as a user
            drags a DAW's plug-in window; true once the server shows it there. */
        bool moveHostWindow (juce::Point<int> topLeft);
        /** Hides the host's window with the editor in it, or shows it again,
            as a DAW does with a plug-in window it keeps. */
        bool showHostWindow (bool shown);
        /** How many editor timers of the module run (every open editor's);
            -1 when the module cannot tell. */
        int runningTimers();
        /** What of the module's editors is still there (-1 when the module
            cannot tell): every editor timer, shown or not; the module's
            top-level windows; its window peers. */
        struct Leftovers { int timers = -1, desktopComponents = -1, peers = -1; };
        Leftovers moduleLeftovers();

        juce::Image grab (juce::Rectangle<float> logicalArea);
        juce::Image grabWindow();
        bool writePng (const juce::File& file);

        /** Pumps the message loop until `done` or `timeoutMs` passes. */
        bool waitFor (const std::function<bool()>& done, int timeoutMs = 15000);
        /** As waitFor, without the harmless input that wakes the module's
            windows now and then: for a test of what the module shows while
            no input arrives at all (the pointer resting). */
        bool waitWithoutInput (const std::function<bool()>& done, int timeoutMs = 15000);
        void pump (int ms);

        /** Waits until the window has been painted and the screen holds still. */
        void settle();

    private:
        struct Holder;
        bool openEditor();
        /** Gives the module's windows an input that JUCE ignores (see waitFor). */
        void wakeWindows();
        /** Lets later input wait for the window manager (see waitForWindowManager). */
        void watchWindowManager();
        /** Returns once the window manager has handled what it was sent so far. */
        void waitForWindowManager();
        void moveTo (juce::Point<int> screenPoint);
        void clickScreen (juce::Point<int> screenPoint);
        std::optional<std::pair<ProbedComponent, juce::Point<int>>> menuItemOnScreen (const juce::String& text);
        std::optional<std::pair<ProbedComponent, juce::Point<int>>> showMenuItem (const juce::String& path);
        juce::Point<int> windowOrigin (juce::int64 window);
        /** Presses and releases the keys of `text` in one burst (no waiting). */
        void sendKeys (const juce::String& text);
        static void onModuleFocus (void* session);
        void watchModuleFocus (bool watch);

        ModuleFormat format;
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::unique_ptr<Holder> holder;
        void* xDisplay = nullptr;
        juce::int64 ownWindow = 0;
        juce::int64 managerProbe = 0;   // unmapped window the manager answers on; 0: no waiting
        struct { std::function<bool()> ready; juce::String text; bool typed = false; } focusTyping;
    };

    juce::Colour averageColour (const juce::Image& image, juce::Rectangle<int> area);
    bool isNear (juce::Colour a, juce::Colour b, int tolerance);
    bool writePng (const juce::Image& image, const juce::File& file);

    /** The average colour of a region of the editor, in logical pixels. */
    inline juce::Colour regionColour (EditorSession& e, juce::Rectangle<float> logical)
    {
        const auto image = e.grab (logical);
        return averageColour (image, image.getBounds());
    }

    /** The home the modules run in and their settings file there. */
    inline juce::File home() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }
    inline juce::File settingsFile() { return home().getChildFile (".wembrook/KIV-Q5R.xml"); }
}
