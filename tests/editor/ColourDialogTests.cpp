// The colour-scheme dialog in the built modules' editor: shown from the
// options menu's item "Show Colour Dialog...", its buttons clicked, its
// file dialogs (JUCE's own chooser window, as Linux has without zenity or
// kdialog) driven with clicks and typed names, and the scheme checked on the
// screen in the panel headers, in the settings file and in a new editor.

#include "EditorHarness.h"
#include "Screenshots.h"

#include <gtest/gtest.h>

#include <cstdlib>

using kivtest::EditorSession;
using kivtest::ModuleFormat;
using kivtest::formatLabel;
using kivtest::home;
using kivtest::regionColour;
using kivtest::settingsFile;

namespace
{
    juce::File documents() { return home().getChildFile ("Documents"); }

    juce::String storedColours()
    {
        if (auto xml = juce::XmlDocument::parse (settingsFile()))
            for (auto* value : xml->getChildIterator())
                if (value->getStringAttribute ("name") == "Colors")
                    return value->getStringAttribute ("val");
        return {};
    }

    // Header bands beside their titles, outside the dialog's area over the surface.
    struct Headers { juce::uint32 dco, mixer, lfo, master; };
    constexpr Headers defaultHeaders { 0xffb18100, 0xff772815, 0xff772815, 0xff1e6985 };
    constexpr Headers contrastHeaders { 0xffff0000, 0xffffff00, 0xffffff00, 0xffff0000 };
    constexpr Headers darkHeaders { 0xffb18100, 0xff00795f, 0xff1e6985, 0xff1e6985 };
    constexpr Headers lightHeaders { 0xffa17100, 0xff00795f, 0xff1e6985, 0xff1e6985 };

    const juce::String darkText = "ff151515;ffbbbbbb;ffb18100;ff00795f;ff1e6985;ff1e6985;ff00795f;ffb18100;ff772815;"
                                  "ff772815;ff1e6985;ffb18100;ff00795f;ff1e6985;1454545;ff181818;ff33ffff;";
    const juce::String contrastText = "ff121212;ffffffff;ffff0000;ffffff00;ffffff00;ffffff00;ffff0000;ffff0000;ffff0000;"
                                      "ffffff00;ffff0000;ffffff00;ffff0000;ffffff00;0;ff111111;ffffff00;";

    bool showsHeaders (EditorSession& e, const Headers& h, juce::String* report = nullptr)
    {
        const std::pair<juce::Rectangle<float>, juce::uint32> areas[] = {
            { { 30, 54, 24, 28 }, h.dco }, { { 1170, 54, 24, 28 }, h.mixer },
            { { 30, 278, 24, 28 }, h.lfo }, { { 1110, 527, 24, 28 }, h.master },
        };
        bool all = true;
        for (const auto& [area, colour] : areas)
        {
            const auto seen = regionColour (e, area);
            const bool near = kivtest::isNear (seen, juce::Colour (colour), 22);
            all = all && near;
            if (report != nullptr)
                *report << area.toString() << ": " << seen.toDisplayString (false) << " vs "
                        << juce::Colour (colour).toDisplayString (false) << "\n";
        }
        return all;
    }

    ::testing::AssertionResult waitForHeaders (EditorSession& e, const Headers& h)
    {
        if (e.waitFor ([&] { return showsHeaders (e, h); }))
            return ::testing::AssertionSuccess();
        juce::String report;
        showsHeaders (e, h, &report);
        return ::testing::AssertionFailure() << report;
    }

    bool dialogShowing (EditorSession& e)
    {
        auto dialog = e.find ("colourDialog");
        return dialog && dialog->showing;
    }

    /** Opens the options menu with a click on the preset bar and picks "Show Colour Dialog...". */
    ::testing::AssertionResult showDialog (EditorSession& e)
    {
        auto bar = e.find ("presetBar");
        if (! bar)
            return ::testing::AssertionFailure() << "no preset bar";
        e.click (bar->logical.getCentre());
        if (! e.waitFor ([&] { return e.isMenuOpen(); }))
            return ::testing::AssertionFailure() << "the options menu did not open";
        if (! e.clickMenuItem ("Show Colour Dialog..."))
            return ::testing::AssertionFailure() << "no item \"Show Colour Dialog...\"";
        if (! e.waitFor ([&] { return dialogShowing (e); }))
            return ::testing::AssertionFailure() << "the dialog is not shown";
        return ::testing::AssertionSuccess();
    }

    using kivtest::dumpOnFailure;

    // JUCE's chooser window: its file-name box and its action button.
    struct ChooserParts
    {
        std::optional<kivtest::ProbedComponent> nameBox, actionButton;
    };

    ChooserParts chooserParts (ModuleFormat format, const juce::String& verb)
    {
        ChooserParts parts;
        for (const auto& w : kivtest::probeModule (format))
        {
            const bool isChooser = std::any_of (w.components.begin(), w.components.end(), [] (const auto& c)
                                                { return c.className == "juce::FileChooserDialogBox" && c.showing; });
            if (! isChooser)
                continue;
            for (const auto& c : w.components)
            {
                if (c.className == "juce::TextEditor" && c.showing)
                    parts.nameBox = c;
                if (c.className == "juce::TextButton" && c.text == verb && c.showing)
                    parts.actionButton = c;
            }
        }
        return parts;
    }

    bool chooserOpen (ModuleFormat format)
    {
        return chooserParts (format, "x").nameBox.has_value();
    }

    // Types a file name into the open chooser and presses its action button.
    ::testing::AssertionResult chooseFile (EditorSession& e, ModuleFormat format, const juce::String& verb,
                                           const juce::String& name)
    {
        ChooserParts parts;
        if (! e.waitFor ([&] { parts = chooserParts (format, verb); return parts.nameBox && parts.actionButton; }))
            return ::testing::AssertionFailure() << "no chooser with \"" << verb << "\" opened";
        e.clickOn (*parts.nameBox);
        // Keys typed before the click has given the box the focus go elsewhere.
        if (! e.waitFor ([&] { auto p = chooserParts (format, verb); return p.nameBox && p.nameBox->focused; }))
            return ::testing::AssertionFailure() << "the name box does not take the focus";
        e.typeText (name);
        if (! e.waitFor ([&] { auto p = chooserParts (format, verb); return p.nameBox && p.nameBox->text == name; }))
            return ::testing::AssertionFailure() << "the name box does not hold " << name;
        e.clickOn (*chooserParts (format, verb).actionButton);
        if (! e.waitFor ([&] { return ! chooserOpen (format); }))
            return ::testing::AssertionFailure() << "the chooser stays open";
        return ::testing::AssertionSuccess();
    }

    class ColourDialogTest : public testing::TestWithParam<ModuleFormat>
    {
    protected:
        void SetUp() override
        {
            settingsFile().deleteFile();
            documents().deleteRecursively();
            documents().createDirectory();
        }
    };

}

TEST_P (ColourDialogTest, BuiltInSchemeRecoloursTheHeadersAndCloseStoresIt)
{
    EditorSession editor (GetParam());
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";

    EXPECT_TRUE (waitForHeaders (editor, defaultHeaders));
    EXPECT_FALSE (editor.find ("colourDialog").has_value()); // not a child until shown

    ASSERT_TRUE (showDialog (editor));
    const auto dialog = *editor.find ("colourDialog");
    EXPECT_NEAR (dialog.logical.getX(), 585, 3);
    EXPECT_NEAR (dialog.logical.getY(), 219, 3);
    EXPECT_NEAR (dialog.logical.getWidth(), 440, 3);
    EXPECT_TRUE (editor.find ("colourText")->text.startsWith ("FF191919"));
    EXPECT_TRUE (editor.find ("colourRowLabels")->text.startsWith ("BACKGROUND TEXT DCO MIXER"));

    // The dialog on screen: its dark face left of the row names, and the
    // colour text's grey right of the entries.
    EXPECT_TRUE (editor.waitFor ([&] {
        return kivtest::isNear (regionColour (editor, { 590, 260, 30, 100 }), juce::Colour (0xff121212), 22)
            && kivtest::isNear (regionColour (editor, { 842, 300, 16, 250 }), juce::Colour (0xff898989), 22);
    })) << regionColour (editor, { 590, 260, 30, 100 }).toDisplayString (false) << " "
        << regionColour (editor, { 842, 300, 16, 250 }).toDisplayString (false);

    ASSERT_TRUE (editor.clickComponent ("colourContrast"));
    EXPECT_TRUE (waitForHeaders (editor, contrastHeaders));
    EXPECT_TRUE (editor.waitFor ([&] { return editor.find ("colourText")->text.startsWith ("FF121212"); }));
    EXPECT_TRUE (storedColours().isEmpty()); // stored only when closed

    ASSERT_TRUE (editor.clickComponent ("colourClose"));
    EXPECT_TRUE (editor.waitFor ([&] { return ! dialogShowing (editor); }));
    EXPECT_TRUE (editor.waitFor ([&] { return storedColours() == contrastText; })) << storedColours();
    EXPECT_TRUE (showsHeaders (editor, contrastHeaders));
    dumpOnFailure (editor, "colour-builtin");
}

INSTANTIATE_TEST_SUITE_P (Modules, ColourDialogTest, testing::Values (ModuleFormat::vst3, ModuleFormat::vst2), formatLabel);

TEST (ColourDialogFiles, SavedAndLoadedThroughTheFileDialogs)
{
    settingsFile().deleteFile();
    documents().deleteRecursively();
    documents().createDirectory();
    const auto format = ModuleFormat::vst3;

    EditorSession editor (format);
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";

    ASSERT_TRUE (showDialog (editor));
    ASSERT_TRUE (editor.clickComponent ("colourDark"));
    ASSERT_TRUE (waitForHeaders (editor, darkHeaders));

    // SAVE: the chooser opens in the documents folder; the typed name is used as it is.
    ASSERT_TRUE (editor.clickComponent ("colourSave"));
    ASSERT_TRUE (chooseFile (editor, format, "Save", "dark.kivq5color"));
    const auto saved = documents().getChildFile ("dark.kivq5color");
    EXPECT_TRUE (editor.waitFor ([&] { return saved.loadFileAsString() == darkText; })) << saved.loadFileAsString();

    ASSERT_TRUE (editor.clickComponent ("colourDefault"));
    ASSERT_TRUE (waitForHeaders (editor, defaultHeaders));

    // LOAD of the saved file brings the dark scheme back.
    ASSERT_TRUE (editor.clickComponent ("colourLoad"));
    ASSERT_TRUE (chooseFile (editor, format, "Open", "dark.kivq5color"));
    EXPECT_TRUE (waitForHeaders (editor, darkHeaders));
    EXPECT_TRUE (editor.waitFor ([&] { return editor.find ("colourText")->text.startsWith ("FF151515"); }));

    // A file that is not a whole scheme (16 entries) changes nothing.
    documents().getChildFile ("short.kivq5color").replaceWithText (contrastText.fromFirstOccurrenceOf (";", false, false));
    ASSERT_TRUE (editor.clickComponent ("colourLoad"));
    ASSERT_TRUE (chooseFile (editor, format, "Open", "short.kivq5color"));
    // The user is warned, over the editor; once that is read, the dark scheme is still there.
    std::optional<kivtest::ProbedComponent> notice;
    ASSERT_TRUE (editor.waitFor ([&] { notice = editor.findInAnyWindow ("Colors"); return notice && notice->showing; }));
    EXPECT_EQ (notice->text, "icon:warning");
    for (int attempt = 0; attempt < 3 && editor.findInAnyWindow ("Colors"); ++attempt)
    {
        if (auto ok = editor.findInAnyWindow ("OK"))
            editor.clickOn (*ok);
        editor.waitFor ([&] { return ! editor.findInAnyWindow ("Colors").has_value(); }, 5000);
    }
    ASSERT_FALSE (editor.findInAnyWindow ("Colors").has_value());
    editor.settle();
    EXPECT_TRUE (showsHeaders (editor, darkHeaders));
    EXPECT_TRUE (editor.find ("colourText")->text.startsWith ("FF151515"));
    dumpOnFailure (editor, "colour-files");
}

TEST (ColourDialogFiles, ChoosersStartInDocumentsOnAFreshHome)
{
    // A home without a documents folder, as a fresh account or a container has.
    settingsFile().deleteFile();
    documents().deleteRecursively();
    const auto format = ModuleFormat::vst2;

    EditorSession editor (format);
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";

    ASSERT_TRUE (showDialog (editor));
    ASSERT_TRUE (editor.clickComponent ("colourDark"));
    ASSERT_TRUE (waitForHeaders (editor, darkHeaders));

    // SAVE opens in the documents folder with no name proposed (not a file named "Documents" in the home).
    ASSERT_TRUE (editor.clickComponent ("colourSave"));
    ChooserParts parts;
    ASSERT_TRUE (editor.waitFor ([&] { parts = chooserParts (format, "Save"); return parts.nameBox && parts.actionButton; }));
    EXPECT_EQ (parts.nameBox->text, "");
    ASSERT_TRUE (chooseFile (editor, format, "Save", "fresh.kivq5color"));
    const auto saved = documents().getChildFile ("fresh.kivq5color");
    EXPECT_TRUE (editor.waitFor ([&] { return saved.loadFileAsString() == darkText; })) << saved.loadFileAsString();

    // LOAD starts there too.
    ASSERT_TRUE (editor.clickComponent ("colourDefault"));
    ASSERT_TRUE (waitForHeaders (editor, defaultHeaders));
    ASSERT_TRUE (editor.clickComponent ("colourLoad"));
    ASSERT_TRUE (chooseFile (editor, format, "Open", "fresh.kivq5color"));
    EXPECT_TRUE (waitForHeaders (editor, darkHeaders));
    dumpOnFailure (editor, "colour-fresh-home");
}

TEST (ColourDialogFiles, SchemeRestoredFromTheSettingsInANewEditor)
{
    settingsFile().deleteFile();
    {
        EditorSession editor (ModuleFormat::vst3);
        if (! editor.isOpen())
            GTEST_SKIP() << "no X display";
        ASSERT_TRUE (showDialog (editor));
        ASSERT_TRUE (editor.clickComponent ("colourLight"));
        ASSERT_TRUE (waitForHeaders (editor, lightHeaders));
        ASSERT_TRUE (editor.clickComponent ("colourClose"));
        ASSERT_TRUE (editor.waitFor ([&] { return storedColours().startsWith ("ff888888;ff121212;ffa17100;"); }));
    }

    // A new instance and editor: the light scheme from "Colors", dialog closed.
    EditorSession editor (ModuleFormat::vst2);
    ASSERT_TRUE (editor.isOpen());
    EXPECT_TRUE (waitForHeaders (editor, lightHeaders));
    EXPECT_FALSE (dialogShowing (editor));
    // The light scheme's grey background between the panels' frames.
    EXPECT_TRUE (kivtest::isNear (regionColour (editor, { 300, 140, 20, 20 }), juce::Colour (0xff888888), 30))
        << regionColour (editor, { 300, 140, 20, 20 }).toDisplayString (false);
    dumpOnFailure (editor, "colour-restored");
}

// Two instances open side by side: a scheme picked in one editor recolours only
// that editor (its theme's background, text and envelope accents, which the
// panels and widgets read), never the other one's.
TEST (ColourSchemes, TwoInstancesKeepTheirOwnScheme)
{
    settingsFile().deleteFile(); // both open on the default scheme
    EditorSession first (ModuleFormat::vst3);
    if (! first.isOpen())
        GTEST_SKIP() << "no X display";
    EditorSession second (ModuleFormat::vst3);
    ASSERT_TRUE (second.isOpen());
    const auto theme = [] (EditorSession& e) { auto s = e.find ("KivScalableComponent"); return s ? s->text : juce::String(); };
    const juce::String defaultTheme = "ff191919 ffcccccc ff1e6985 ff00795f";
    ASSERT_EQ (theme (first), defaultTheme);

    // The window opened last is on top: the scheme is picked there.
    ASSERT_TRUE (showDialog (second));
    ASSERT_TRUE (second.clickComponent ("colourContrast"));
    EXPECT_TRUE (waitForHeaders (second, contrastHeaders));
    ASSERT_TRUE (second.clickComponent ("colourClose"));
    EXPECT_TRUE (second.waitFor ([&] { return ! dialogShowing (second); }));
    EXPECT_EQ (theme (second), "ff121212 ffffffff ffffff00 ffff0000");
    // Pictures of both windows for a person to look at, when asked for.
    const auto* shots = std::getenv ("KIV_SHOT_DIR");
    if (shots != nullptr)
        second.writePng (juce::File (shots).getChildFile ("scheme-second.png"));

    first.raise(); // on screen, in its own scheme
    EXPECT_EQ (theme (first), defaultTheme);
    EXPECT_TRUE (showsHeaders (first, defaultHeaders));
    if (shots != nullptr)
        first.writePng (juce::File (shots).getChildFile ("scheme-first.png"));

    // The first instance's next editor opens in the scheme the settings file
    // holds now, the one picked in the second.
    ASSERT_TRUE (first.reopenEditor());
    EXPECT_EQ (theme (first), "ff121212 ffffffff ffffff00 ffff0000");
    EXPECT_TRUE (waitForHeaders (first, contrastHeaders));
    dumpOnFailure (first, "schemes-first");
}

// A host that hides an editor and shows it again keeps the editor: a scheme
// stored meanwhile by another instance shows then, as in a new editor.
TEST (ColourSchemes, EditorShownAgainTakesTheSchemeStoredMeanwhile)
{
    settingsFile().deleteFile(); // both open on the default scheme
    // JUCE's VST3 hosting keeps the hidden editor, as such a host does (its
    // VST2 hosting closes and reopens it).
    EditorSession first (ModuleFormat::vst3);
    if (! first.isOpen())
        GTEST_SKIP() << "no X display";
    const auto theme = [] (EditorSession& e) { auto s = e.find ("KivScalableComponent"); return s ? s->text : juce::String(); };
    ASSERT_EQ (theme (first), "ff191919 ffcccccc ff1e6985 ff00795f");
    ASSERT_TRUE (first.showHostWindow (false));

    {
        EditorSession second (ModuleFormat::vst2);
        ASSERT_TRUE (second.isOpen());
        ASSERT_TRUE (showDialog (second));
        ASSERT_TRUE (second.clickComponent ("colourContrast"));
        ASSERT_TRUE (waitForHeaders (second, contrastHeaders));
        ASSERT_TRUE (second.clickComponent ("colourClose"));
        ASSERT_TRUE (second.waitFor ([&] { return storedColours().startsWith ("ff121212;ffffffff;"); })) << storedColours();
    }

    ASSERT_TRUE (first.showHostWindow (true));
    EXPECT_TRUE (first.waitFor ([&] { return theme (first) == "ff121212 ffffffff ffffff00 ffff0000"; })) << theme (first);
    EXPECT_TRUE (waitForHeaders (first, contrastHeaders));
    dumpOnFailure (first, "scheme-shown-again");
}
