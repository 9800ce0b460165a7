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
        EXPECT_TRUE (editor.waitFor ([&] { return editor.hostHasKeyboardFocus(); }, 5000));
        editor.clearHostKeys();
        editor.key (keySymbol);
        EXPECT_TRUE (editor.waitFor ([&] { return editor.hostKeys().contains (description); }, 5000))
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
    EXPECT_TRUE (editor.waitFor ([&] { auto f = editor.find ("browserSearch"); return f && f->text == "ab"; }, 5000));
    EXPECT_TRUE (editor.hostKeys().isEmpty()) << editor.hostKeys().joinIntoString (", ");

    // A click outside the field (on the preset list) ends the edit: the host
    // has the keys again and the field nothing more.
    ASSERT_TRUE (editor.clickComponent ("KivPresetListBox"));
    pressAndExpectHost ("after the edit", "space", "spacebar");
    EXPECT_EQ (editor.find ("browserSearch")->text, "ab");
}

INSTANTIATE_TEST_SUITE_P (Formats, HostShortcuts, testing::Values (ModuleFormat::vst3, ModuleFormat::vst2),
                          [] (const auto& info) { return info.param == ModuleFormat::vst3 ? "vst3" : "vst2"; });
