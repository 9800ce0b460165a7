// The editor of the built modules as a user meets it: opened by a host in a
// real window (Xvfb + evilwm), clicked with XTest events, checked on the
// component tree read from the module and on the screen by region.

#include "EditorHarness.h"
#include "Screenshots.h"

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

using kivtest::EditorSession;
using kivtest::ModuleFormat;
using kivtest::formatLabel;
using kivtest::regionColour;
using kivtest::settingsFile;

namespace
{
    class EditorTest : public testing::TestWithParam<ModuleFormat>
    {
    protected:
        void SetUp() override { settingsFile().deleteFile(); }
    };

    using kivtest::dumpOnFailure;
}

TEST_P (EditorTest, OpensAtTheStoredSizeAndTogglesTheKeyboardStrip)
{
    EditorSession editor (GetParam());
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";

    // The editor asks for 1127 x 628; a VST3 host passes the size through the
    // editor's fixed-aspect constrainer, whose rounding may take a pixel off.
    EXPECT_NEAR (editor.windowSize().getWidth(), 1127, 1);
    EXPECT_NEAR (editor.windowSize().getHeight(), 628, 1);
    auto button = editor.find ("keyboardButton");
    ASSERT_TRUE (button.has_value());
    EXPECT_EQ (button->text, "SHOW KEYB");
    EXPECT_NEAR (editor.scale(), 0.7f, 0.001f);
    EXPECT_FALSE (editor.find ("keyboardStrip")->visible);
    // Lit while the keyboard shows, dark while it is hidden (the caption says what a click does).
    const auto buttonFace = [&] { return kivtest::regionColour (editor, editor.find ("keyboardButton")->logical.reduced (2.0f)).getPerceivedBrightness(); };
    editor.settle();
    const auto hiddenFace = buttonFace();

    editor.clickComponent ("keyboardButton");
    EXPECT_TRUE (editor.waitFor ([&] { return std::abs (editor.windowSize().getHeight() - 747) <= 1; }))
        << editor.windowSize().toString();
    EXPECT_NEAR (editor.windowSize().getWidth(), 1127, 1);
    EXPECT_TRUE (editor.waitFor ([&] { return editor.find ("keyboardButton")->text == "HIDE KEYB"; }));
    EXPECT_TRUE (editor.find ("keyboardStrip")->visible);
    EXPECT_TRUE (editor.waitFor ([&] { return buttonFace() > hiddenFace + 0.1f; }))
        << "hidden " << hiddenFace << ", shown " << buttonFace();

    // Both settings land in the settings file.
    EXPECT_TRUE (editor.waitFor ([&] {
        auto xml = juce::XmlDocument::parse (settingsFile());
        if (xml == nullptr)
            return false;
        bool keyboard = false, scale = false;
        for (auto* value : xml->getChildIterator())
        {
            keyboard = keyboard || (value->getStringAttribute ("name") == "keyboardvisible" && value->getStringAttribute ("val") == "1");
            scale = scale || (value->getStringAttribute ("name") == "scale"
                              && std::abs (value->getDoubleAttribute ("val") - 0.7) < 0.0015);
        }
        return keyboard && scale;
    }));
    dumpOnFailure (editor, "editor-keyboard");
}

// A scale stored beyond what the window may be (an old or edited settings
// file) opens within the window's limits from the start; JUCE's VST2 hosting
// applies no limits of its own, so the window used to open 9660 px wide.
TEST_P (EditorTest, ALargeStoredScaleOpensWithinTheWindowLimits)
{
    for (const char* stored : { "6", "10" })
    {
        SCOPED_TRACE (stored);
        settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithText (juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n")
                                                     + "  <VALUE name=\"scale\" val=\"" + stored + "\"/>\n</PROPERTIES>\n"));
        EditorSession editor (GetParam());
        if (! editor.isOpen())
            GTEST_SKIP() << "no X display";

        EXPECT_LE (editor.windowSize().getWidth(), 2000) << editor.windowSize().toString();
        EXPECT_LE (editor.windowSize().getHeight(), 2000) << editor.windowSize().toString();
        EXPECT_LE (editor.scale(), 2000.0f / 1610.0f + 0.001f);
        EXPECT_GT (editor.scale(), 1.2f) << "as large as the limits allow";
    }
    settingsFile().deleteFile();
}

TEST_P (EditorTest, FramesAndHeadersInTheDefaultScheme)
{
    EditorSession editor (GetParam());
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";

    // Panels in the tree where the layout puts them (logical pixels; the probe
    // reads whole screen pixels, so each edge may be off by 1 / scale).
    const std::pair<const char*, juce::Rectangle<float>> frames[] = {
        { "dco", { 20, 48, 1140, 220 } },  { "mixer", { 1160, 48, 430, 220 } }, { "lfo", { 20, 272, 240, 245 } },
        { "vcf", { 980, 272, 610, 245 } }, { "master", { 1100, 521, 490, 245 } }, { "bottomRow", { 20, 770, 1570, 110 } },
    };
    for (const auto& [id, bounds] : frames)
    {
        auto c = editor.find (id);
        ASSERT_TRUE (c.has_value()) << id;
        EXPECT_NEAR (c->logical.getX(), bounds.getX(), 3.0f) << id;
        EXPECT_NEAR (c->logical.getY(), bounds.getY(), 3.0f) << id;
        EXPECT_NEAR (c->logical.getWidth(), bounds.getWidth(), 3.0f) << id;
        EXPECT_NEAR (c->logical.getHeight(), bounds.getHeight(), 3.0f) << id;
    }

    // Header bands, sampled beside their titles; the noise overlay moves
    // colours a little, so compare with a tolerance.
    const std::pair<juce::Rectangle<float>, juce::uint32> headers[] = {
        { { 30, 54, 24, 28 }, 0xffb18100 },   // DCO 1
        { { 1170, 54, 24, 28 }, 0xff772815 }, // MIXER
        { { 30, 278, 24, 28 }, 0xff772815 },  // LFO
        { { 270, 278, 24, 28 }, 0xff1e6985 }, // ENV 1
        { { 630, 278, 24, 28 }, 0xff00795f }, // ENV 2
        { { 990, 278, 24, 28 }, 0xffb18100 }, // VCF
        { { 540, 527, 24, 28 }, 0xff772815 }, // VCA
        { { 800, 527, 24, 28 }, 0xff772815 }, // CONTROL
        { { 1110, 527, 24, 28 }, 0xff1e6985 }, // MASTER
        { { 500, 2, 300, 4 }, 0xff282828 },   // top bar
    };
    for (const auto& [area, colour] : headers)
    {
        const auto seen = regionColour (editor, area);
        EXPECT_TRUE (kivtest::isNear (seen, juce::Colour (colour), 22))
            << area.toString() << ": " << seen.toDisplayString (false) << " vs " << juce::Colour (colour).toDisplayString (false);
    }
    dumpOnFailure (editor, "editor-frames");
}

TEST_P (EditorTest, TopBarButtonsChangeTheParametersTheHostSees)
{
    EditorSession editor (GetParam());
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";

    ASSERT_EQ (editor.hostParameter ("SYSEX"), 0.0f);
    ASSERT_TRUE (editor.clickComponent ("sysexButton"));
    EXPECT_TRUE (editor.waitFor ([&] { return editor.hostParameter ("SYSEX") == 1.0f; }));
    EXPECT_EQ (editor.find ("sysexButton")->toggle, 1);

    // MPE's clicks go to the transparent trigger on top: it opens the MPE
    // panel and leaves the host's MPE switch alone.
    ASSERT_TRUE (editor.clickComponent ("mpeSettingsButton"));
    EXPECT_TRUE (editor.waitFor ([&] { return editor.find ("mpeSettings").has_value(); }));
    EXPECT_EQ (editor.hostParameter ("MPE"), 0.0f);

    // Internal switches: the button shows the parameter's state.
    ASSERT_TRUE (editor.clickComponent ("holdButton"));
    EXPECT_TRUE (editor.waitFor ([&] { return editor.find ("holdButton")->toggle == 1; }));

    ASSERT_TRUE (editor.clickComponent ("sysexButton"));
    EXPECT_TRUE (editor.waitFor ([&] { return editor.hostParameter ("SYSEX") == 0.0f; }));
    dumpOnFailure (editor, "editor-topbar");
}

// CLEAR sent by SysEx lights the button only while it clears: afterwards the
// button is dark, every time, and a click after it still clears.
TEST_P (EditorTest, MidiClearButtonShowsTheClearWasDoneEveryTime)
{
    EditorSession editor (GetParam());
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";
    ASSERT_TRUE (editor.clickComponent ("sysexButton"));
    ASSERT_TRUE (editor.waitFor ([&] { return editor.hostParameter ("SYSEX") == 1.0f; }));

    // One block on a thread of its own, as a host's audio thread runs it.
    const auto block = [&editor] (std::vector<juce::uint8> bytes)
    {
        std::thread audio ([&]
        {
            auto& plugin = editor.instance();
            juce::AudioBuffer<float> buffer (juce::jmax (2, plugin.getTotalNumOutputChannels()), 256);
            buffer.clear();
            juce::MidiBuffer midi;
            midi.addEvent (bytes.data(), (int) bytes.size(), 0);
            plugin.processBlock (buffer, midi);
        });
        audio.join();
    };

    for (int round = 1; round <= 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        if (round == 3)
        {
            ASSERT_TRUE (editor.clickComponent ("midiClearButton"));
        }
        else
        {
            block ({ 0xf0, 0x41, 0x36, 0x00, 0x21, 0x30, 0x01, 0x2e, 0x7f, 0xf7 });
        }
        // The cutoff, sent after the CLEAR, arrives after it.
        const auto cutoff = (juce::uint8) (round * 20);
        block ({ 0xf0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, 0x22, cutoff, 0xf7 });
        ASSERT_TRUE (editor.waitFor ([&] { return std::abs (editor.hostParameter ("VCF Cutoff") - cutoff / 127.0f) < 1.0e-4f; }));
        EXPECT_TRUE (editor.waitFor ([&] { return editor.find ("midiClearButton")->toggle == 0; }))
            << "the button stays lit after the clear";
    }
    dumpOnFailure (editor, "editor-midi-clear");
}

// A host that keeps a closed plug-in window hides it (Ardour does): the editor
// then ticks and paints nothing until the window shows again, and a closed
// editor leaves nothing running.
TEST_P (EditorTest, TimersStopWhileTheHostHidesTheWindowAndWhenTheEditorCloses)
{
    EditorSession editor (GetParam());
    ASSERT_TRUE (editor.isOpen());
    int shown = 0;
    ASSERT_TRUE (editor.waitFor ([&] { shown = editor.runningTimers(); return shown > 0; })) << shown;

    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE (editor.showHostWindow (false));
        EXPECT_TRUE (editor.waitFor ([&] { return editor.runningTimers() == 0; })) << editor.runningTimers();
        ASSERT_TRUE (editor.showHostWindow (true));
        EXPECT_TRUE (editor.waitFor ([&] { return editor.runningTimers() == shown; })) << editor.runningTimers();
    }

    editor.closeEditor();
    EXPECT_TRUE (editor.waitFor ([&] { return editor.runningTimers() == 0; })) << editor.runningTimers();
}

namespace
{
    // The process's threads and resident memory, from /proc.
    int threadsNow()
    {
        int n = 0;
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*",
                                                                juce::File::findDirectories))
            n += entry.getFile().getFileName().containsOnly ("0123456789") ? 1 : 0;
        return n;
    }

    juce::int64 residentBytes()
    {
        const auto fields = juce::StringArray::fromTokens (juce::File ("/proc/self/statm").loadFileAsString(), false);
        return fields.size() > 1 ? fields[1].getLargeIntValue() * (juce::int64) sysconf (_SC_PAGESIZE) : 0;
    }
}

// A host opens and closes an editor of one instance as often as the user
// likes: each closed editor leaves no timer, window or thread behind, and
// the memory stays where it was after the first few.
TEST_P (EditorTest, AnEditorOpenedAndClosedManyTimesLeavesNothingBehind)
{
    EditorSession editor (GetParam());
    ASSERT_TRUE (editor.isOpen());
    ASSERT_TRUE (editor.waitFor ([&] { return editor.runningTimers() > 0; }));
    const auto open = editor.moduleLeftovers();
    ASSERT_GT (open.timers, 0);

    editor.closeEditor();
    const auto closed = [&] { return editor.moduleLeftovers().timers == 0 && editor.runningTimers() == 0; };
    ASSERT_TRUE (editor.waitFor (closed)) << editor.moduleLeftovers().timers;
    const auto none = editor.moduleLeftovers();
    const int threads = threadsNow();

    juce::int64 settled = 0;
    constexpr int warmUp = 3, cycles = 25;
    for (int cycle = 0; cycle < warmUp + cycles; ++cycle)
    {
        ASSERT_TRUE (editor.reopenEditor()) << "cycle " << cycle;
        ASSERT_TRUE (editor.waitFor ([&] { return editor.runningTimers() > 0; })) << "cycle " << cycle;
        editor.pump (100);   // its timers tick and its windows paint
        const auto shown = editor.moduleLeftovers();
        EXPECT_EQ (shown.timers, open.timers) << "cycle " << cycle;
        EXPECT_EQ (shown.desktopComponents, open.desktopComponents) << "cycle " << cycle;

        editor.closeEditor();
        ASSERT_TRUE (editor.waitFor (closed)) << "cycle " << cycle << ": " << editor.moduleLeftovers().timers
                                              << " timers left";
        const auto left = editor.moduleLeftovers();
        EXPECT_EQ (left.desktopComponents, none.desktopComponents) << "cycle " << cycle;
        EXPECT_EQ (left.peers, none.peers) << "cycle " << cycle;
        if (cycle == warmUp - 1)
            settled = residentBytes();
    }

    // A thread of an editor may take a moment to end after it closes.
    EXPECT_TRUE (editor.waitFor ([&] { return threadsNow() <= threads; })) << threadsNow() << " threads, " << threads
                                                                           << " before";
    // An editor kept alive by anything costs megabytes (its images and
    // fonts); 25 of them would far pass this.
    const auto grown = residentBytes() - settled;
    EXPECT_LT (grown, (juce::int64) 40 << 20) << "grew by " << (grown >> 20) << " MB over " << cycles << " editors";
}

INSTANTIATE_TEST_SUITE_P (Modules, EditorTest, testing::Values (ModuleFormat::vst3, ModuleFormat::vst2), formatLabel);

TEST (EditorTwoWindows, ClosingEitherKeepsTheOtherOnItsTheme)
{
    for (const bool firstClosesFirst : { true, false })
    {
        SCOPED_TRACE (firstClosesFirst ? "first closes first" : "second closes first");
        auto a = std::make_unique<EditorSession> (ModuleFormat::vst3);
        if (! a->isOpen())
            GTEST_SKIP() << "no X display";
        auto b = std::make_unique<EditorSession> (ModuleFormat::vst3);
        ASSERT_TRUE (b->isOpen());

        auto& closing = firstClosesFirst ? a : b;
        auto& staying = firstClosesFirst ? b : a;
        closing.reset();

        auto tree = staying->probe();
        EXPECT_EQ (tree.lookAndFeel, "KivLookAndFeel");
        EXPECT_EQ (tree.defaultLookAndFeel, "KivLookAndFeel");

        // It still paints in its scheme after a fresh repaint.
        staying->clickComponent ("holdButton");
        staying->settle();
        EXPECT_TRUE (kivtest::isNear (regionColour (*staying, { 30, 54, 24, 28 }), juce::Colour (0xffb18100), 22));
        dumpOnFailure (*staying, "editor-two");
        staying.reset();
    }
}
