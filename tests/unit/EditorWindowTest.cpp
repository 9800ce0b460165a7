// The editor window and surface built in-process (no window on screen): sizes
// from the settings, the keyboard toggle, layout, status text, colour rules
// and the themes of two editors.

#include "KivCoreInternals.h"
#include "ui/editor/IKivOutputMonitor.h"
#include "SynthEngineInternals.h"
#include "ScopedHome.h"
#include "ui/browser/KivColourDialog.h"
#include "processor/KivCore.h"
#include "core/KivPresetNames.h"
#include "core/KivProperties.h"
#include "engine/shared/ParamIds.h"
#include "core/ScopeFifo.h"
#include "engine/SynthEngine.h"
#include "ui/editor/KivComponent.h"
#include "ui/editor/KivKeyboardComponent.h"
#include "ui/editor/KivScalableComponent.h"
#include "ui/editor/MasterComponent.h"
#include "ui/kit/KivButton.h"
#include "ui/kit/KivDisplayScopeComponent.h"
#include "ui/kit/KivLookAndFeel.h"
#include "ui/kit/KivMeterComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace
{
    // The settings file is written before the core exists, so the core's properties read these
    // values at construction.
    void writeSettings (const ScopedHome& home, const juce::String& values)
    {
        home.settingsFile().getParentDirectory().createDirectory();
        home.settingsFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n" + values
                                             + "</PROPERTIES>\n");
    }

    // Only direct children are searched, so a control inside a panel is found through its panel
    // first.
    juce::Component* childWithId (juce::Component& parent, const juce::String& id)
    {
        for (auto* c : parent.getChildren())
            if (c->getComponentID() == id)
                return c;
        return nullptr;
    }

    // Members are built in declaration order, so the home folder is in place before the core reads
    // its settings.
    struct WindowFixture
    {
        explicit WindowFixture (const juce::String& settings = {})
        {
            home.keepFactoryBankOut();
            if (settings.isNotEmpty())
                writeSettings (home, settings);
            core = std::make_unique<KivCore>();
            // createEditor returns the base editor type, and the cast relies on it being a
            // KivComponent.
            editor.reset (static_cast<KivComponent*> (core->createEditor()));
        }

        ~WindowFixture()
        {
            // The editor is destroyed before the core it was created from, and `home` outlives
            // both as the first member.
            editor.reset();
            core.reset();
        }

        KivScalableComponent& surface() { return editor->getSurface(); }

        ScopedHome home;
        std::unique_ptr<KivCore> core;
        std::unique_ptr<KivComponent> editor;
    };
}

TEST (EditorWindow, FreshSettingsOpenAtScale07WithoutTheKeyboard)
{
    WindowFixture f;
    // The window is the design size of 1610 x 898 scaled by 0.7: 1127 x 628.6, truncated to 628.
    // The surface keeps the design size and is scaled only by its transform.
    EXPECT_EQ (f.editor->getWidth(), 1127);
    EXPECT_EQ (f.editor->getHeight(), 628);
    EXPECT_EQ (f.surface().getWidth(), 1610);
    EXPECT_EQ (f.surface().getHeight(), 898);
    EXPECT_EQ (f.surface().getKeyboardButton().getCaption(), "SHOW KEYB");
    EXPECT_TRUE (f.surface().getKeyboardButton().getToggleState());
    EXPECT_FALSE (f.surface().getKeyboardStrip().isVisible());
    EXPECT_NEAR (f.surface().getTransform().mat00, 0.7f, 1e-6f);
}

TEST (EditorWindow, StoredScaleIsClampedAndKeyboardSettingRead)
{
    struct Case { const char* stored; bool keyboard; int width, height; };
    const Case cases[] = {
        { "10", false, 2000, 1115 },   // fitted within the 2000-pixel width limit
        { "0.05", false, 478, 267 },   // fitted within the 267-pixel height limit
        { "1", true, 1610, 1068 },
        { "nonsense", false, 478, 267 }, // unreadable: reads as 0, then fitted
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        juce::String settings;
        settings << "  <VALUE name=\"scale\" val=\"" << c.stored << "\"/>\n";
        if (c.keyboard)
            settings << "  <VALUE name=\"keyboardvisible\" val=\"1\"/>\n";
        // Each case gets a fresh fixture, so it starts from its own home folder and settings.
        WindowFixture f (settings);
        EXPECT_EQ (f.editor->getWidth(), c.width);
        EXPECT_EQ (f.editor->getHeight(), c.height);
        EXPECT_EQ (f.surface().getKeyboardStrip().isVisible(), c.keyboard);
        EXPECT_EQ (f.surface().getKeyboardButton().getCaption(), c.keyboard ? "HIDE KEYB" : "SHOW KEYB");
    }
}

TEST (EditorWindow, KeyboardToggleResizesAndStoresBothSettings)
{
    WindowFixture f;
    auto& button = f.surface().getKeyboardButton();

    // triggerClick delivers its click through the message loop, so the loop runs before anything
    // is checked.
    button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_FALSE (button.getToggleState());
    EXPECT_EQ (f.editor->getWidth(), 1127);
    // At the same width of 1127, the taller design gives 1068 x 1127 / 1610 = 747.6, so the height
    // is 747.
    EXPECT_EQ (f.editor->getHeight(), 747);
    EXPECT_EQ (button.getCaption(), "HIDE KEYB");
    EXPECT_TRUE (f.surface().getKeyboardStrip().isVisible());
    EXPECT_EQ (f.surface().getHeight(), 1068);

    auto* settings = f.core->getProperties().getUserSettings();
    EXPECT_TRUE (settings->getBoolValue (keyboardVisibleProperty, false));

    // The 1 ms timer stores the scale derived from the width.
    const auto start = juce::Time::getMillisecondCounter();
    // The scale is polled for up to ten seconds rather than read at once.
    while (! settings->containsKey ("scale") && juce::Time::getMillisecondCounter() - start < 10000)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_NEAR (settings->getDoubleValue ("scale", 0.0), 1127.0 / 1610.0, 1e-5);
    // The keyboard setting is checked in the file itself, not only in memory.
    EXPECT_TRUE (f.home.settingsFile().loadFileAsString().contains ("keyboardvisible"));

    button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // The second click hides the strip again, and the window returns to the height with no
    // keyboard.
    EXPECT_EQ (f.editor->getHeight(), 628);
    EXPECT_EQ (button.getCaption(), "SHOW KEYB");
    EXPECT_FALSE (settings->getBoolValue (keyboardVisibleProperty, true));
}

TEST (EditorWindow, ResizeLimitsAndFixedAspect)
{
    WindowFixture f;
    auto* constrainer = f.editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 402);
    // A window at the 267-pixel minimum height is 478 wide at this aspect ratio, not 402, as the
    // stored-scale cases show.
    EXPECT_EQ (constrainer->getMinimumHeight(), 267);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2000);
    EXPECT_EQ (constrainer->getMaximumHeight(), 2000);
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), 1610.0 / 898.0, 1e-9);

    // A host asking for a wider window gets the height that keeps the aspect.
    juce::Rectangle<int> bounds (0, 0, 1400, 200);
    // The last flag marks a drag on the right edge, so the width leads. At 1400 wide the height
    // becomes 1400 x 898 / 1610 = 780.9.
    constrainer->checkBounds (bounds, f.editor->getBounds(), {}, false, false, false, true);
    EXPECT_EQ (bounds.getWidth(), 1400);
    EXPECT_NEAR (bounds.getHeight(), 1400.0 * 898.0 / 1610.0, 1.0);
}

TEST (EditorSurface, PanelsSitWhereTheLayoutPutsThem)
{
    WindowFixture f;
    auto& s = f.surface();
    // Bounds are in the surface's own 1610 x 898 design coordinates, unaffected by the window's
    // scale. The MPE settings trigger lies exactly over the MPE button, and the keyboard strip
    // starts at y = 908, below the 898-pixel surface it has when hidden.
    const std::pair<const char*, juce::Rectangle<int>> expected[] = {
        { "dco", { 20, 48, 1140, 220 } },     { "mixer", { 1160, 48, 430, 220 } },
        { "lfo", { 20, 272, 240, 245 } },     { "env1", { 260, 272, 360, 245 } },
        { "env2", { 620, 272, 360, 245 } },   { "vcf", { 980, 272, 610, 245 } },
        { "vca", { 530, 521, 260, 245 } },    { "control", { 790, 521, 310, 245 } },
        { "master", { 1100, 521, 490, 245 } }, { "bottomRow", { 20, 770, 1570, 110 } },
        { "display", { 40, 702, 470, 60 } },  { "displayScope", { 72, 710, 140, 44 } },
        { "tuningStatus", { 40, 672, 470, 30 } }, { "keyboardStrip", { 20, 908, 1570, 150 } },
        { "fxPanelButton", { 20, 8, 80, 26 } }, { "fxLockButton", { 102, 8, 80, 26 } },
        { "holdButton", { 188, 8, 80, 26 } }, { "mpeButton", { 270, 8, 80, 26 } },
        { "mpeSettingsButton", { 270, 8, 80, 26 } }, { "keyboardButton", { 352, 8, 80, 26 } },
        { "calibrationButton", { 967, 8, 30, 26 } }, { "calibrationLockButton", { 999, 8, 50, 26 } },
        { "midiLearnButton", { 1059, 8, 83, 26 } }, { "midiLockButton", { 1144, 8, 50, 26 } },
        { "midiClearButton", { 1196, 8, 50, 26 } }, { "sysexButton", { 1262, 8, 60, 26 } },
        { "sendButton", { 1324, 8, 40, 26 } }, { "midiSelector", { 1366, 8, 170, 26 } },
        { "meter", { 1548, 8, 42, 26 } },       { "toolbar", { 0, 1, 1610, 898 } },
    };
    for (const auto& [id, bounds] : expected)
    {
        auto* c = childWithId (s, id);
        ASSERT_NE (c, nullptr) << id;
        EXPECT_EQ (c->getBounds(), bounds) << id;
    }

    // Overlays are built but not children until opened.
    for (auto* id : { "fxPanel", "calibrationDialog", "mpeSettings" })
        EXPECT_EQ (childWithId (s, id), nullptr) << id;

    // The tuning label lies behind everything else.
    EXPECT_EQ (s.getChildComponent (0), childWithId (s, "tuningStatus"));
}

TEST (EditorSurface, OverlaysOpenOnTopAndFxPanelFlagReopensIt)
{
    WindowFixture f;
    auto& s = f.surface();
    // The engine's shared state outlives any editor, so it carries the FX panel flag to the next
    // editor.
    auto& shared = SynthEngineInternals::shared (f.core->getEngine());

    auto* fxButton = dynamic_cast<juce::Button*> (childWithId (s, "fxPanelButton"));
    ASSERT_NE (fxButton, nullptr);
    fxButton->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_NE (childWithId (s, "fxPanel"), nullptr);
    // The last child is drawn on top of all the others.
    EXPECT_EQ (s.getChildComponent (s.getNumChildComponents() - 1), childWithId (s, "fxPanel"));
    EXPECT_TRUE (shared.fxPanelShown);

    // A new editor opens with the FX panel shown again.
    f.editor.reset();
    f.editor.reset (static_cast<KivComponent*> (f.core->createEditor()));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    auto& s2 = f.editor->getSurface();
    EXPECT_NE (childWithId (s2, "fxPanel"), nullptr);
    EXPECT_TRUE (dynamic_cast<juce::Button*> (childWithId (s2, "fxPanelButton"))->getToggleState());

    // While the calibration dialog is open FX PANEL changes only its own state.
    auto* vt = dynamic_cast<juce::Button*> (childWithId (s2, "calibrationButton"));
    vt->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_NE (childWithId (s2, "calibrationDialog"), nullptr);
    auto* fx2 = dynamic_cast<juce::Button*> (childWithId (s2, "fxPanelButton"));
    fx2->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // The button turns off, but the panel and the shared flag stay as they were.
    EXPECT_FALSE (fx2->getToggleState());
    EXPECT_NE (childWithId (s2, "fxPanel"), nullptr);
    EXPECT_TRUE (shared.fxPanelShown);

    // MPE settings trigger: opens the panel, a second click closes it.
    auto* mpe = dynamic_cast<juce::Button*> (childWithId (s2, "mpeSettingsButton"));
    mpe->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_NE (childWithId (s2, "mpeSettings"), nullptr);
    mpe->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (childWithId (s2, "mpeSettings"), nullptr);
}

TEST (EditorSurface, TopBarButtonsDriveTheirParameters)
{
    WindowFixture f;
    auto& s = f.surface();
    auto& params = f.core->getParams();
    const std::pair<const char*, juce::String> bindings[] = {
        { "midiLearnButton", "midilearn" }, { "midiLockButton", "midilock" }, { "mpeButton", "mpeEnabled" },
        { "holdButton", "hold" },           { "fxLockButton", "paramfxlock" }, { "sysexButton", "sysexEnabled" },
    };
    // Each parameter starts at 0, goes to 1 with the first click and back to 0 with the second.
    // This happens through the message loop, which is why it runs after every click.
    for (const auto& [id, parameter] : bindings)
    {
        auto* button = dynamic_cast<juce::Button*> (childWithId (s, id));
        ASSERT_NE (button, nullptr) << id;
        auto* p = params.getParameter (parameter);
        ASSERT_NE (p, nullptr) << parameter;
        EXPECT_EQ (p->getValue(), 0.0f) << id;
        button->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        EXPECT_EQ (p->getValue(), 1.0f) << id;
        button->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        EXPECT_EQ (p->getValue(), 0.0f) << id;
    }

    // The calibration LOCK writes the calibration set's flag.
    auto* lock = dynamic_cast<juce::Button*> (childWithId (s, "calibrationLockButton"));
    lock->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // The calibration lock is checked in the engine's tuning set, not in a parameter.
    EXPECT_TRUE (f.core->getEngine().getVoiceTunings().flag);
}

TEST (EditorSurface, StatusLineAndMeterRules)
{
    EXPECT_FLOAT_EQ (KivScalableComponent::meterLevelForPeak (0.0f), 0.0f);
    // Peaks of 0, 0.5 and 1 map to levels of 0, 0.875 and 1, and a peak above 1 gives a level
    // above 1.
    EXPECT_FLOAT_EQ (KivScalableComponent::meterLevelForPeak (0.5f), 0.875f);
    EXPECT_FLOAT_EQ (KivScalableComponent::meterLevelForPeak (1.0f), 1.0f);
    EXPECT_GT (KivScalableComponent::meterLevelForPeak (1.2f), 1.0f);

    // The cases show the first argument choosing MTS text and the second choosing between
    // connected and not connected. The third is the name shown while connected. With the first
    // argument false, the fourth is shown, or "No Microtuning" when it is empty.
    EXPECT_EQ (KivScalableComponent::tuningStatusText (true, false, {}, "x"), "MTS server not connected!");
    EXPECT_EQ (KivScalableComponent::tuningStatusText (true, true, {}, "x"), "MTS server connected: ");
    EXPECT_EQ (KivScalableComponent::tuningStatusText (true, true, "Pelog", {}), "MTS server connected: Pelog");
    EXPECT_EQ (KivScalableComponent::tuningStatusText (false, true, "Pelog", {}), "No Microtuning");
    EXPECT_EQ (KivScalableComponent::tuningStatusText (false, false, {}, "Just 5"), "Just 5");

    // The surface's own timer: a tuning name and the engine's peaks.
    WindowFixture f;
    f.core->getEngine().getMicrotuning().tuningName.set ("Werckmeister III");
    SynthEngineInternals::setPeaks (f.core->getEngine(), 0.5f, f.core->getEngine().getPeakRight());
    // The timer callback is called directly, with no message loop. MTS is off by default, so the
    // engine's tuning name is shown as it is.
    f.surface().timerCallback();
    EXPECT_EQ (f.surface().getTuningStatusLabel().getText(), "Werckmeister III");
    // A left peak of 0.5 gives 0.875, as the rule above shows. The right level stays at 0.
    EXPECT_FLOAT_EQ (f.surface().getMeter().leftLevel, 0.875f);
    EXPECT_FLOAT_EQ (f.surface().getMeter().rightLevel, 0.0f);
}

// The editor reaches the engine through small views only; what each view does
// must still land in the engine. The two LOCK switches open as the engine
// holds them and a click writes the engine's switch; the scope is the reader
// of the engine's output ring; the status line follows the MTS switch.
TEST (EditorSurface, LocksScopeAndStatusLineReachTheEngine)
{
    WindowFixture f;
    auto& shared = SynthEngineInternals::shared (f.core->getEngine());
    // The old editor is destroyed before the new one is built from the same core. Whatever the new
    // one shows must therefore come from the engine.
    const auto reopen = [&f]
    {
        f.editor.reset();
        f.editor.reset (static_cast<KivComponent*> (f.core->createEditor()));
    };

    struct Lock
    {
        const char* panel; // null: the top bar
        const char* id;
        std::function<bool()> engineHolds;
    };
    const Lock locks[] = {
        { "master", "chordLock", [&] { return shared.chordMemory.chordSwitch.load(); } },
        { nullptr, "calibrationLockButton", [&] { return shared.voiceTunings->flag.load(); } },
    };
    for (const auto& lock : locks)
    {
        // The button is looked up again on every use, because `reopen` replaces every component
        // and an older pointer would dangle.
        const auto button = [&]() -> juce::Button*
        {
            auto* parent = lock.panel != nullptr ? childWithId (f.surface(), lock.panel) : &f.surface();
            return parent != nullptr ? dynamic_cast<juce::Button*> (childWithId (*parent, lock.id)) : nullptr;
        };
        for (const bool on : { true, false })
        {
            ASSERT_NE (button(), nullptr) << lock.id;
            // A synchronous notification makes the click's effect reach the engine before the next
            // line.
            button()->setToggleState (on, juce::sendNotificationSync);
            EXPECT_EQ (lock.engineHolds(), on) << lock.id;
            reopen();
            ASSERT_NE (button(), nullptr) << lock.id;
            EXPECT_EQ (button()->getToggleState(), on) << lock.id;
        }
    }

    auto* scope = dynamic_cast<KivDisplayScopeComponent*> (childWithId (f.surface(), "displayScope"));
    ASSERT_NE (scope, nullptr);
    std::vector<float> sine (400);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.8f * std::sin (0.2f * (float) i);
    // The scope's tick takes all 400 samples out of the output ring, so nothing is left for a
    // later read.
    f.core->getOutputMonitor().getScopeFifo().write (sine.data(), (int) sine.size());
    scope->tick();
    EXPECT_FALSE (scope->getTrace().isEmpty());
    float left[8];
    EXPECT_EQ (f.core->getOutputMonitor().getScopeFifo().read (left, 8), 0);

    // A new editor's first tick writes the status line.
    const auto status = [&]
    {
        reopen();
        f.surface().timerCallback();
        return f.surface().getTuningStatusLabel().getText();
    };
    shared.microtuning.tuningName.set ("Kirnberger");
    auto* mts = f.core->getParams().getParameter (paramMtsEnabled);
    ASSERT_NE (mts, nullptr);
    mts->setValueNotifyingHost (1.0f);
    // No MTS master runs here; a machine with one would name its scale.
    EXPECT_TRUE (status().startsWith ("MTS server ")) << status();
    mts->setValueNotifyingHost (0.0f);
    EXPECT_EQ (status(), "Kirnberger");
}

TEST (EditorSurface, ColourSchemeSetsThemeIdsAndKeyboardColours)
{
    WindowFixture f;
    auto& s = f.surface();
    // The stored scheme is the default one: first run, nothing under "Colors".
    ASSERT_EQ (s.getColourScheme().size(), 17);
    EXPECT_EQ (s.getColourScheme()[0], juce::Colour (0xff191919));
    auto& laf = s.getLookAndFeel();
    EXPECT_EQ (laf.findColour (94001), juce::Colour (0xff191919));
    EXPECT_EQ (laf.findColour (94002), juce::Colour (0xffcccccc));
    EXPECT_EQ (laf.findColour (94003), juce::Colour (0xff1e6985));
    EXPECT_EQ (laf.findColour (94004), juce::Colour (0xff00795f));

    // A short scheme: missing entries are transparent black.
    s.updateColours ({ juce::Colour (0xffeeeeee), juce::Colour (0xff111111) });
    EXPECT_EQ (laf.findColour (94003), juce::Colour (0x00000000));
    EXPECT_EQ (s.schemeEntry (16), juce::Colour (0x00000000));
    EXPECT_EQ (laf.findColour (94001), juce::Colour (0xffeeeeee));

    // Keyboard strip: a light background is darkened to lightness 0.2; a dark one is kept.
    auto [base, light] = KivScalableComponent::keyboardColoursFor (juce::Colour (0xffeeeeee));
    // For a grey the HSL lightness (max + min) / 2 is red / 255, so the darkened base has red near
    // 51. The light shade then lies a third of the way from the base to white.
    EXPECT_NEAR ((base.getRed() + base.getRed()) / 510.0, 0.2, 0.01);
    EXPECT_EQ (light.getRed(), (juce::uint8) (255.0f - (255.0f - base.getRed()) * 0.6666667f));
    // The base 0xff191919 has a lightness of 25 / 255, or about 0.1, which is under 0.2, so it is
    // kept.
    auto [darkBase, darkLight] = KivScalableComponent::keyboardColoursFor (juce::Colour (0xff191919));
    EXPECT_EQ (darkBase, juce::Colour (0xff191919));
    EXPECT_EQ (darkLight, juce::Colour (0xff656565)); // 255 - (255 - 25) x 2/3, truncated
}

TEST (EditorSurface, StoredColourSchemeDrivesTheEditor)
{
    // The scheme has 17 entries, one for each default colour. The "0" at index 14 reads as
    // transparent black.
    const juce::String contrast = "ff121212;ffffffff;ffff0000;ffffff00;ffffff00;ffffff00;ffff0000;ffff0000;ffff0000;"
                                  "ffffff00;ffff0000;ffffff00;ffff0000;ffffff00;0;ff111111;ffffff00;";
    WindowFixture f ("  <VALUE name=\"Colors\" val=\"" + contrast + "\"/>\n");
    EXPECT_EQ (f.surface().getColourScheme()[0], juce::Colour (0xff121212));
    EXPECT_EQ (f.surface().getLookAndFeel().findColour (94002), juce::Colour (0xffffffff));

    // A damaged value falls back to the default scheme.
    WindowFixture damaged ("  <VALUE name=\"Colors\" val=\"ff121212;ffffffff;\"/>\n");
    // A stored scheme of two entries is replaced whole by the default, unlike the short scheme
    // passed to updateColours.
    EXPECT_EQ (damaged.surface().getColourScheme(), KivColourDialog::DefaultColours);
}

TEST (EditorWindow, TwoEditorsEachDrawWithTheirOwnSchemeOverOneDesktopTheme)
{
    for (const bool firstClosesFirst : { true, false })
    {
        SCOPED_TRACE (firstClosesFirst ? "first closes first" : "second closes first");
        ScopedHome home;
        home.keepFactoryBankOut();
        {
            KivCore coreA, coreB;
            std::unique_ptr<KivComponent> a (static_cast<KivComponent*> (coreA.createEditor()));
            std::unique_ptr<KivComponent> b (static_cast<KivComponent*> (coreB.createEditor()));
            // One look-and-feel is installed as the desktop default while any editor exists. Each
            // surface draws with a theme of its own.
            auto* shared = KivComponent::getSharedLookAndFeel();
            ASSERT_NE (shared, nullptr);
            EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), shared);
            auto* themeA = dynamic_cast<KivLookAndFeel*> (&a->getSurface().getLookAndFeel());
            auto* themeB = dynamic_cast<KivLookAndFeel*> (&b->getSurface().getLookAndFeel());
            ASSERT_NE (themeA, nullptr);
            ASSERT_NE (themeB, nullptr);
            EXPECT_NE (themeA, themeB);

            // A scheme change in one editor leaves the other's colours alone, and
            // the theme's colour queries (the toolbar's and preset bar's) follow it.
            const juce::Colour background (0xff2a0a3c), text (0xfff0e060);
            auto scheme = a->getSurface().getColourScheme();
            scheme.set (0, background);
            scheme.set (1, text);
            scheme.set (5, juce::Colour (0xffff0000));
            a->getSurface().updateColours (scheme);
            EXPECT_EQ (themeA->findColour (KivLookAndFeelBase::backgroundColourId), background);
            EXPECT_EQ (themeA->getActualTextColour (*a), text);
            EXPECT_EQ (themeA->getActualBackgroundColour (*a), background);
            EXPECT_EQ (themeB->findColour (KivLookAndFeelBase::backgroundColourId), juce::Colour (0xff191919));
            EXPECT_EQ (themeB->findColour (KivLookAndFeelBase::textColourId), juce::Colour (0xffcccccc));
            EXPECT_EQ (themeB->findColour (KivLookAndFeelBase::env1ColourId), juce::Colour (0xff1e6985));
            EXPECT_EQ (themeB->getActualTextColour (*b), juce::Colour (0xffcccccc));
            // On screen: the surface's margin (background under the noise texture) differs.
            const auto pixelA = a->getSurface().createComponentSnapshot ({ 5, 300, 4, 4 }).getPixelAt (1, 1);
            const auto pixelB = b->getSurface().createComponentSnapshot ({ 5, 300, 4, 4 }).getPixelAt (1, 1);
            EXPECT_NEAR (pixelB.getRed(), 0x19, 8);
            EXPECT_NEAR (pixelB.getBlue(), 0x19, 8);
            EXPECT_GT (pixelA.getBlue() - pixelA.getGreen(), 20);

            // Both orders of closing are run, so neither editor alone can be what keeps the
            // desktop theme alive.
            auto& closing = firstClosesFirst ? a : b;
            auto& staying = firstClosesFirst ? b : a;
            closing.reset();

            // The desktop keeps its theme while one editor is open.
            EXPECT_EQ (KivComponent::getSharedLookAndFeel(), shared);
            EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), shared);
            EXPECT_NE (dynamic_cast<KivLookAndFeel*> (&staying->getLookAndFeel()), nullptr);
            auto image = staying->createComponentSnapshot ({ 0, 0, 200, 100 });
            EXPECT_TRUE (image.isValid());

            staying.reset();
            // With the last editor gone, the shared theme is released and the default
            // look-and-feel is no longer a Kiv theme.
            EXPECT_EQ (KivComponent::getSharedLookAndFeel(), nullptr);
            EXPECT_EQ (dynamic_cast<KivLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
        }
    }
}

namespace
{
    // The MASTER panel of an editor on a prepared processor. Notes are played
    // through the processor's MIDI input on a thread of their own, as a host's
    // audio thread does; no message loop runs, so no timer of the panel can
    // stand in for the recording.
    struct ChordFixture : WindowFixture
    {
        ChordFixture()
        {
            // The processor is prepared so processBlock can run.
            core->prepareToPlay (48000.0, blockSize);
            master = dynamic_cast<MasterComponent*> (childWithId (surface(), "master"));
            if (master != nullptr)
            {
                rec = dynamic_cast<juce::Button*> (childWithId (*master, "chordRec"));
                reset = dynamic_cast<juce::Button*> (childWithId (*master, "chordReset"));
            }
        }

        // The derived destructor runs first, so resources are released before the base class
        // destroys the editor and the core.
        ~ChordFixture() { core->releaseResources(); }

        // If any control is not found, a test's ASSERT on this fails instead of the test
        // dereferencing null.
        bool ready() const { return master != nullptr && rec != nullptr && reset != nullptr; }
        ChordMemory& chord() { return core->getEngine().getChordMemory(); }

        std::vector<int> notes()
        {
            // Each slot is an atomic read. A slot with no note reads -1.
            std::vector<int> v;
            for (const auto& n : chord().chordNotes)
                v.push_back (n.load());
            return v;
        }

        // A synchronous notification runs the panel's listener before flip returns, with no
        // message loop needed.
        static void flip (juce::Button& b) { b.setToggleState (! b.getToggleState(), juce::sendNotificationSync); }

        // Plays the notes (and lets them go) in one block.
        void playOnAudioThread (const std::vector<int>& played)
        {
            std::thread audio ([&] {
                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::MidiBuffer midi;
                // Each note's on and off share one sample offset. The offsets count up and wrap at
                // the block size, which keeps events in playing order within the one block.
                int t = 0;
                for (int note : played)
                {
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), t);
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), t);
                    t = (t + 1) % blockSize;
                }
                core->processBlock (buffer, midi);
            });
            // Joining makes everything the audio thread wrote visible before the notes are read.
            audio.join();
        }

        static constexpr int blockSize = 512;
        MasterComponent* master = nullptr;
        juce::Button* rec = nullptr;
        juce::Button* reset = nullptr;
    };
}

// A burst of note-ons while REC is lit (one block holding far more notes than
// the panel ever sees between two timer ticks) keeps the first six, and every
// later recording still captures its notes in order.
TEST (EditorSurface, ChordMemoryRecordsABurstAndEveryRecordingAfter)
{
    ChordFixture f;
    ASSERT_TRUE (f.ready());

    f.flip (*f.rec); // REC on
    ASSERT_TRUE (f.rec->getToggleState());
    std::vector<int> burst;
    // The burst covers 30 to 119 and then starts again from 30, so only the first six notes, 30 to
    // 35, may be kept.
    for (int i = 0; i < 200; ++i)
        burst.push_back (30 + i % 90);
    f.playOnAudioThread (burst);
    EXPECT_EQ (f.notes(), (std::vector<int> { 30, 31, 32, 33, 34, 35 }));
    EXPECT_EQ (f.chord().chordCount.load(), 6);
    f.flip (*f.rec); // off
    EXPECT_TRUE (f.chord().isChordActive());
    EXPECT_EQ (f.master->getStatusText(), "ACTIVE");

    for (int round = 0; round < 3; ++round)
    {
        // Each REC press clears the active chord before the next recording.
        f.flip (*f.rec);
        EXPECT_FALSE (f.chord().isChordActive());
        f.playOnAudioThread ({ 60 + round, 64, 67 });
        // Three notes fill the first three slots, and the other three read -1.
        EXPECT_EQ (f.notes(), (std::vector<int> { 60 + round, 64, 67, -1, -1, -1 })) << round;
        f.flip (*f.rec);
        EXPECT_TRUE (f.chord().isChordActive()) << round;
    }
}

// RESET while recording clears the chord and the recording flag and leaves
// REC lit; the next notes, from MIDI or the on-screen keyboard, are stored
// from the first slot at once and are the chord the engine plays.
TEST (EditorSurface, ChordMemoryAfterResetDuringRecordingTakesNotesAtOnce)
{
    ChordFixture f;
    ASSERT_TRUE (f.ready());

    f.flip (*f.rec);
    f.playOnAudioThread ({ 50, 52 });
    f.reset->setToggleState (true, juce::sendNotificationSync);
    // RESET empties all six slots at once.
    EXPECT_EQ (f.notes(), (std::vector<int> (6, -1)));
    f.reset->setToggleState (false, juce::sendNotificationSync);
    EXPECT_TRUE (f.rec->getToggleState());
    EXPECT_EQ (f.master->getStatusText(), "-");

    f.playOnAudioThread ({ 62 });
    // The note is stored in slot 0 while REC is still lit, and the chord is active at once.
    EXPECT_EQ (f.notes(), (std::vector<int> { 62, -1, -1, -1, -1, -1 }));
    EXPECT_TRUE (f.chord().isChordActive());
    f.core->getKeyboardState().noteOn (1, 65, 0.8f);
    f.core->getKeyboardState().noteOff (1, 65, 0.0f);
    f.playOnAudioThread ({}); // the block that plays the key records it
    EXPECT_EQ (f.notes(), (std::vector<int> { 62, 65, -1, -1, -1, -1 }));
    EXPECT_EQ (f.chord().chordCount.load(), 2);
    EXPECT_EQ (f.master->getStatusText(), "ACTIVE");
}
