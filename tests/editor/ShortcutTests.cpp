// The host's keyboard shortcuts while the editor is used: after a click on a
// control (the pointer still over the editor) a key reaches the host's window,
// as Space reaches a DAW's transport; while a text field is edited the keys go
// to the field, and once a click elsewhere ends the edit they reach the host
// again. Both hosted formats, each in a real window under a window manager.

#include "EditorHarness.h"

#include <gtest/gtest.h>

using kivtest::EditorSession;
using kivtest::ModuleFormat;

class HostShortcuts : public testing::TestWithParam<ModuleFormat> {};

TEST_P (HostShortcuts, KeysReachTheHostAfterClicksAndTheFieldWhileEditing)
{
    EditorSession editor (GetParam());
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";

    const auto pressAndExpectHost = [&] (const char* what, const juce::String& keySymbol, const juce::String& description)
    {
        SCOPED_TRACE (what);
        // The module hands the focus back once the mouse rests (a menu a click
        // opens needs it meanwhile); never while a field is edited.
        EXPECT_TRUE (editor.waitFor ([&] { return editor.hostHasKeyboardFocus(); }));
        editor.clearHostKeys();
        editor.key (keySymbol);
        EXPECT_TRUE (editor.waitFor ([&] { return editor.hostKeys().contains (description); }))
            << "the host saw: " << editor.hostKeys().joinIntoString (", ");
    };

    // A fader, a switch and a knob, each clicked with the pointer left over it.
    for (const char* id : { "VcfCutoff", "ChorusMode", "Dco2Tune" })
    {
        ASSERT_TRUE (editor.clickComponent (id)) << id;
        pressAndExpectHost (id, "space", "spacebar");
    }
    ASSERT_TRUE (editor.clickComponent ("Dco1Range"));
    pressAndExpectHost ("Dco1Range", "s", "S");

    // The browser's search field keeps what is typed and the host sees none of it.
    ASSERT_TRUE (editor.clickComponent ("browserButton"));
    ASSERT_TRUE (editor.waitFor ([&] { auto f = editor.find ("browserSearch"); return f && f->showing; }));
    editor.settle();
    ASSERT_TRUE (editor.clickComponent ("browserSearch"));
    ASSERT_TRUE (editor.waitFor ([&] { auto f = editor.find ("browserSearch"); return f && f->focused; }));
    editor.pump (300); // longer than the module's rest after a click
    EXPECT_FALSE (editor.hostHasKeyboardFocus());
    editor.clearHostKeys();
    editor.typeText ("ab");
    EXPECT_TRUE (editor.waitFor ([&] { auto f = editor.find ("browserSearch"); return f && f->text == "ab"; }));
    EXPECT_TRUE (editor.hostKeys().isEmpty()) << editor.hostKeys().joinIntoString (", ");

    // A click outside the field (on the preset list) ends the edit: the host
    // has the keys again and the field nothing more.
    ASSERT_TRUE (editor.clickComponent ("KivPresetListBox"));
    pressAndExpectHost ("after the edit", "space", "spacebar");
    EXPECT_EQ (editor.find ("browserSearch")->text, "ab");
}

INSTANTIATE_TEST_SUITE_P (Formats, HostShortcuts, testing::Values (ModuleFormat::vst3, ModuleFormat::vst2),
                          [] (const auto& info) { return info.param == ModuleFormat::vst3 ? "vst3" : "vst2"; });

// A click into a field of ours gives it the keys whatever was clicked before
// (a row of the preset list, which loads it) and whatever is shown (the
// on-screen keyboard): when the window regains the focus, JUCE hands it to
// what held it when the window lost it, over the field just clicked.
TEST_P (HostShortcuts, AClickIntoAFieldAlwaysGivesItTheKeys)
{
    // A few presets for the list (the test's home keeps the factory bank out).
    const auto presets = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".wembrook/KIV-Q5R/presets/Keys");
    ASSERT_TRUE (presets.createDirectory());
    for (const char* name : { "Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot" })
        ASSERT_TRUE (presets.getChildFile (juce::String (name) + ".kivq5r")
                         .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kiv curprogram=\"0\" version=\"9\">"
                                           "<programs><program programname=\"" + juce::String (name) + "\"/></programs></kiv>\n"));

    EditorSession editor (GetParam());
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";

    const auto textOf = [&] (const char* id) { auto f = editor.find (id); return f ? f->text : juce::String ("<none>"); };
    const auto typeInto = [&] (const char* id, const juce::String& typed)
    {
        SCOPED_TRACE (id);
        const auto before = textOf (id);
        ASSERT_TRUE (editor.clickComponent (id));
        ASSERT_TRUE (editor.waitFor ([&] { auto f = editor.find (id); return f && f->focused; }));
        editor.key ("End");
        editor.clearHostKeys();
        editor.typeText (typed);
        EXPECT_TRUE (editor.waitFor ([&] { return textOf (id) == before + typed; }))
            << "the field holds \"" << textOf (id) << "\"";
        EXPECT_TRUE (editor.hostKeys().isEmpty()) << "the host saw: " << editor.hostKeys().joinIntoString (", ");
    };
    // A row of the list loads its preset; the host then has the keys again.
    const auto clickRow = [&] (float fromTop)
    {
        const auto table = editor.find ("presetTable");
        ASSERT_TRUE (table.has_value());
        const auto name = textOf ("browserName");
        editor.click ({ table->logical.getCentreX(), table->logical.getY() + fromTop });
        EXPECT_TRUE (editor.waitFor ([&] { return textOf ("browserName") != name; }, 10000)) << "no preset loaded";
        EXPECT_TRUE (editor.waitFor ([&] { return editor.hostHasKeyboardFocus(); }));
    };

    const auto openBrowser = [&]
    {
        ASSERT_TRUE (editor.clickComponent ("browserButton"));
        ASSERT_TRUE (editor.waitFor ([&] { auto f = editor.find ("browserSearch"); return f && f->showing; }));
        // Rows are there once the scan of the factory bank is handed over.
        ASSERT_TRUE (editor.waitFor ([&] { auto row = editor.findWithText ("Row 4", "RowComponent"); return row && row->showing; }, 60000));
        editor.settle();
    };
    const auto clearField = [&] (const char* id, int count)
    {
        for (int i = 0; i < count; ++i)
            editor.key ("BackSpace");
        EXPECT_TRUE (editor.waitFor ([&] { return textOf (id).isEmpty(); })) << textOf (id);
    };

    openBrowser();
    typeInto ("browserSearch", "ab");
    clearField ("browserSearch", 2);
    clickRow (120.0f);
    typeInto ("browserSearch", "c");
    clearField ("browserSearch", 1);
    clickRow (160.0f);
    typeInto ("browserName", "x");

    // With the on-screen keyboard shown.
    ASSERT_TRUE (editor.clickComponent ("browserClose"));
    ASSERT_TRUE (editor.waitFor ([&] { auto b = editor.find ("presetBrowser"); return ! b || ! b->showing; }));
    ASSERT_TRUE (editor.clickComponent ("keyboardButton"));
    ASSERT_TRUE (editor.waitFor ([&] { auto k = editor.find ("midiKeyboard"); return k && k->showing; }));
    openBrowser();
    typeInto ("browserSearch", "d");
    clearField ("browserSearch", 1);
    clickRow (120.0f);
    typeInto ("browserSearch", "e");
}

// A key pressed right after a click, before the module has handed the focus
// back, still reaches the host; a box of ours that the user clicked keeps the
// keys it uses (the EQ band editor's type box: arrows step the type, Return
// opens its menu) and the host has the rest.
TEST_P (HostShortcuts, KeysRightAfterAClickReachTheHostAndAClickedBoxKeepsItsKeys)
{
    EditorSession editor (GetParam());
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";

    for (const char* id : { "VcfCutoff", "ChorusMode", "Dco2Tune", "Dco1Range", "VcfResonance", "LfoRate" })
    {
        SCOPED_TRACE (id);
        editor.clearHostKeys();
        ASSERT_TRUE (editor.clickComponent (id));
        editor.key ("space");
        EXPECT_TRUE (editor.waitFor ([&] { return editor.hostKeys().contains ("spacebar"); }))
            << "the host saw: " << editor.hostKeys().joinIntoString (", ");
    }

    // A band made in the EQ graph opens its editor; its type box is clicked.
    ASSERT_TRUE (editor.clickComponent ("fxPanelButton"));
    const juce::String graphClass ("KivGraphicEq<EqFilterAdvanced>");
    ASSERT_TRUE (editor.waitFor ([&] { auto g = editor.find (graphClass); return g.has_value() && g->showing; }));
    const auto graph = editor.find (graphClass)->logical;
    editor.doubleClick ({ graph.getX() + graph.getWidth() * 0.57f, graph.getY() + graph.getHeight() * 0.25f });
    ASSERT_TRUE (editor.waitFor ([&] { auto e = editor.find ("KivGraphicEqSetting"); return e.has_value() && e->showing; }));
    const auto slopeShown = [&] { auto s = editor.find ("KivEqComboBoxComponent"); return s && s->visible; };
    ASSERT_FALSE (slopeShown()) << "a bell has a gain, no slope";

    ASSERT_TRUE (editor.clickComponent ("Filter Type"));
    ASSERT_TRUE (editor.waitFor ([&] { auto b = editor.find ("Filter Type"); return b && b->focused; }));
    editor.pump (300); // longer than the module's rest after a click
    editor.clearHostKeys();
    editor.key ("Down"); // low shelf
    editor.key ("Down"); // low pass: a slope, no gain
    EXPECT_TRUE (editor.waitFor (slopeShown)) << "the type box did not step";
    editor.key ("Return");
    EXPECT_TRUE (editor.waitFor ([&] { return editor.isMenuOpen(); })) << "Return did not open the type menu";
    editor.key ("Escape");
    EXPECT_TRUE (editor.waitFor ([&] { return ! editor.isMenuOpen(); }));
    EXPECT_TRUE (editor.hostKeys().isEmpty()) << "the host saw: " << editor.hostKeys().joinIntoString (", ");

    // The box lets the host have what it does not use.
    editor.key ("space");
    EXPECT_TRUE (editor.waitFor ([&] { return editor.hostKeys().contains ("spacebar"); }))
        << "the host saw: " << editor.hostKeys().joinIntoString (", ");
}
