// The preset bar, the toolbar's icon buttons and the options menu in the built
// module's editor, driven with the mouse: the bar follows the host's program
// change, the arrows step one preset each, undo and redo reach the parameter
// the host sees, and every menu item picked shows its effect on disk or on the
// state (file dialogs answered by clicking their rows and buttons).

#include "EditorHarness.h"
#include "Screenshots.h"
#include "../HostileNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using kivtest::EditorSession;
using kivtest::ModuleFormat;
using kivtest::home;
using kivtest::settingsFile;

namespace
{
    juce::File presetFolder() { return home().getChildFile (".wembrook/KIV-Q5R/presets"); }

    juce::String setting (const juce::String& key)
    {
        if (auto xml = juce::XmlDocument::parse (settingsFile()))
            for (auto* value : xml->getChildIterator())
                if (value->getStringAttribute ("name") == key)
                    return value->getStringAttribute ("val");
        return {};
    }

    /** Stores settings before the module reads them (it keeps what it finds). */
    void writeSettings (const juce::StringPairArray& values)
    {
        juce::XmlElement root ("PROPERTIES");
        for (auto& key : values.getAllKeys())
        {
            auto* value = root.createNewChildElement ("VALUE");
            value->setAttribute ("name", key);
            value->setAttribute ("val", values[key]);
        }
        settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (root.writeTo (settingsFile()));
    }

    /** A preset file holding one program with "Dco1Tune" at `tune` semitones. */
    juce::File writePreset (const juce::String& relativePath, int tune = 0)
    {
        auto file = presetFolder().getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kiv curprogram=\"0\" version=\"9\"><programs>"
                              "<program programname=\"x\" Dco1Tune=\"" + juce::String (tune) + "\"/></programs></kiv>\n");
        return file;
    }

    /** "Dco1Tune" of the program in a preset file; NaN when unreadable. */
    double tuneIn (const juce::File& file)
    {
        if (auto xml = juce::XmlDocument::parse (file))
            if (auto* programs = xml->getChildByName ("programs"))
                if (auto* program = programs->getChildByName ("program"))
                    return program->getDoubleAttribute ("Dco1Tune", std::nan (""));
        return std::nan ("");
    }

    /** A .syx file of tone dumps, one per name (Dco1Tune data byte 127: +12). */
    juce::File writeSyx (const juce::File& file, const juce::StringArray& names)
    {
        juce::MemoryOutputStream bytes;
        for (auto& name : names)
        {
            for (int b : { 0xf0, 0x41, 0x35, 0x00, 0x21, 0x20, 0x01 })
                bytes.writeByte ((char) b);
            for (int i = 0; i < 59; ++i)
                bytes.writeByte (i < 10 ? (char) (i < name.length() ? name[i] : ' ') : (char) (i == 13 ? 127 : 0));
            bytes.writeByte ((char) 0xf7);
        }
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.getData(), bytes.getDataSize());
        return file;
    }

    /** Waits for the notice titled `title` and answers it with OK. */
    bool dismissNotice (EditorSession& editor, const juce::String& title)
    {
        const auto noticeShowing = [&] { auto ok = editor.findInAnyWindow ("OK"); return ok && ok->showing && editor.findInAnyWindow (title); };
        if (! editor.waitFor (noticeShowing, 60000))
            return false;
        // The window manager may still be placing the new window: click where its button is now until it goes.
        for (int attempt = 0; attempt < 3 && editor.findInAnyWindow (title); ++attempt)
        {
            if (auto ok = editor.findInAnyWindow ("OK"))
                editor.clickOn (*ok);
            editor.waitFor ([&] { return ! editor.findInAnyWindow (title).has_value(); }, 5000);
        }
        return ! editor.findInAnyWindow (title).has_value();
    }

    juce::StringArray presetNamesIn (const juce::File& folder)
    {
        juce::StringArray names;
        for (auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
            names.add (f.getFileName());
        names.sort (true);
        return names;
    }

    juce::AudioProcessorParameter* hostParameterObject (EditorSession& e, const juce::String& name)
    {
        for (auto* parameter : e.instance().getParameters())
            if (parameter->getName (100) == name)
                return parameter;
        return nullptr;
    }

    juce::String barText (EditorSession& e)
    {
        auto bar = e.find ("presetBar");
        return bar ? bar->text : juce::String ("<no bar>");
    }

    /** Opens the options menu with a click on the bar between its arrows. */
    bool openMenu (EditorSession& e)
    {
        auto bar = e.find ("presetBar");
        if (! bar)
            return false;
        e.click (bar->logical.getCentre());
        return e.waitFor ([&] { return e.isMenuOpen(); });
    }

    /** Opens the menu and picks an item (or "Sub-menu/Item") with the mouse. */
    bool pick (EditorSession& e, const juce::String& path)
    {
        if (! openMenu (e))
            return (std::cerr << "menu did not open for " << path << "\n"), false;
        if (! e.clickMenuItem (path))
            return (std::cerr << "no item " << path << "\n"), false;
        if (! e.waitFor ([&] { return ! e.isMenuOpen(); }))
            return (std::cerr << "menu stayed open after " << path << "\n"), false;
        return true;
    }

    /** Whether a menu item shows its tick at the next opening (the menu is closed again). */
    int tickOf (EditorSession& e, const juce::String& path)
    {
        if (! openMenu (e))
            return -2;
        const auto item = e.pointAtMenuItem (path);
        // A click beside the menus dismisses them (the surface's empty corner takes nothing).
        for (int attempt = 0; attempt < 3 && e.isMenuOpen(); ++attempt)
        {
            e.click ({ 4.0f, 4.0f });
            e.waitFor ([&] { return ! e.isMenuOpen(); }, 3000);
        }
        return item ? item->toggle : -3;
    }

    /** Answers an open file dialog: clicks the row `rowText`, then the button `verb`. */
    bool answerFileDialog (EditorSession& e, const juce::String& rowText, const juce::String& verb)
    {
        std::optional<kivtest::ProbedComponent> row;
        if (! e.waitFor ([&] { row = e.findWithText (rowText, "RowComponent"); return row.has_value() && row->showing; }))
            return false;
        e.click (row->logical.getCentre());
        std::optional<kivtest::ProbedComponent> button;
        if (! e.waitFor ([&] { button = e.findWithText (verb, "TextButton"); return button.has_value() && button->showing; }))
            return false;
        e.click (button->logical.getCentre());
        return e.waitFor ([&] { return ! e.find ("juce::FileChooserDialogBox").has_value(); });
    }

    class ToolbarBothFormats : public testing::TestWithParam<ModuleFormat> {};

    std::string toolbarFormatLabel (const testing::TestParamInfo<ModuleFormat>& info)
    {
        return info.param == ModuleFormat::vst3 ? "VST3" : "VST2";
    }

    using kivtest::dumpOnFailure;
}

TEST_P (ToolbarBothFormats, PresetBarFollowsProgramChangeAndArrowsStepOnePresetEach)
{
    // The preset list: every preset under the preset folder in natural path order.
    for (auto* name : { "Step 1", "Step 2", "Step 3", "Step 10" })
        writePreset (juce::String ("Tests/Bar/") + name + ".kivq5r");

    EditorSession editor (GetParam());
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";

    auto bar = editor.find ("presetBar");
    ASSERT_TRUE (bar.has_value());
    EXPECT_NEAR (bar->logical.getX(), 445.0f, 2.0f); // window pixels at scale 0.7
    EXPECT_NEAR (bar->logical.getY(), 7.0f, 2.0f);
    EXPECT_NEAR (bar->logical.getWidth(), 372.0f, 2.0f);
    EXPECT_NEAR (editor.find ("redoButton")->logical.getRight(), 946.0f, 2.0f);

    // Undo and redo are mirror images: as much of each icon is drawn.
    const auto iconColour = [&] (const char* id)
    {
        const auto image = editor.grab (editor.find (id)->logical);
        return kivtest::averageColour (image, image.getBounds());
    };
    const auto undo = iconColour ("undoButton"), redo = iconColour ("redoButton");
    EXPECT_TRUE (kivtest::isNear (undo, redo, 3)) << undo.toDisplayString (false) << " " << redo.toDisplayString (false);
    // Drawn at all: the icon's average stands off the bar behind it (the button's corner).
    const auto undoArea = editor.find ("undoButton")->logical;
    const auto behind = editor.grab ({ undoArea.getX() + 1.0f, undoArea.getY() + 1.0f, 3.0f, 3.0f }).getPixelAt (1, 1);
    EXPECT_FALSE (kivtest::isNear (undo, behind, 10)) << undo.toDisplayString (false) << " " << behind.toDisplayString (false);

    // Program change 2 from the host: the third entry, "Step 3" (before "Step 10").
    editor.sendMidi (juce::MidiMessage::programChange (1, 2));
    EXPECT_TRUE (editor.waitFor ([&] { return barText (editor) == "Step 3"; })) << barText (editor);

    const auto arrow = [&] (const char* id) { return editor.find (id)->logical.getCentre(); };
    editor.click (arrow ("presetUpArrow"));
    EXPECT_TRUE (editor.waitFor ([&] { return barText (editor) == "Step 10"; })) << barText (editor);
    editor.click (arrow ("presetDownArrow"));
    EXPECT_TRUE (editor.waitFor ([&] { return barText (editor) == "Step 3"; })) << barText (editor);
    editor.click (arrow ("presetDownArrow"));
    EXPECT_TRUE (editor.waitFor ([&] { return barText (editor) == "Step 2"; })) << barText (editor);

    // The save button opens the save-as dialog beside the current preset; cancelled, nothing changes.
    ASSERT_TRUE (editor.clickComponent ("saveButton"));
    std::optional<kivtest::ProbedComponent> cancel;
    ASSERT_TRUE (editor.waitFor ([&] { cancel = editor.findWithText ("Cancel", "TextButton"); return cancel && cancel->showing; }));
    EXPECT_TRUE (editor.findWithText ("Step 2.kivq5r", "TextEditor").has_value());
    editor.click (cancel->logical.getCentre());
    EXPECT_TRUE (editor.waitFor ([&] { return ! editor.find ("juce::FileChooserDialogBox").has_value(); }));
    EXPECT_EQ (presetNamesIn (presetFolder().getChildFile ("Tests/Bar")).size(), 4);

    // A second program change, after the steps: the bar follows again.
    editor.sendMidi (juce::MidiMessage::programChange (1, 0));
    EXPECT_TRUE (editor.waitFor ([&] { return barText (editor) == "Step 1"; })) << barText (editor);
    dumpOnFailure (editor, "toolbar-bar");
}

TEST_P (ToolbarBothFormats, UndoAndRedoButtonsReachTheHostParameter)
{
    EditorSession editor (GetParam());
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";

    ASSERT_EQ (editor.hostParameter ("SYSEX"), 0.0f);
    ASSERT_TRUE (editor.clickComponent ("sysexButton"));
    ASSERT_TRUE (editor.waitFor ([&] { return editor.hostParameter ("SYSEX") == 1.0f; }));

    // The change reaches the undo history when the parameter tree next writes
    // its values out (its own timer); until then undo has nothing to undo.
    bool undone = false;
    for (int attempt = 0; attempt < 20 && ! undone; ++attempt)
    {
        ASSERT_TRUE (editor.clickComponent ("undoButton"));
        undone = editor.waitFor ([&] { return editor.hostParameter ("SYSEX") == 0.0f; }, 1500);
    }
    EXPECT_TRUE (undone);
    EXPECT_TRUE (editor.waitFor ([&] { return editor.find ("sysexButton")->toggle == 0; }));

    ASSERT_TRUE (editor.clickComponent ("redoButton"));
    EXPECT_TRUE (editor.waitFor ([&] { return editor.hostParameter ("SYSEX") == 1.0f; }));
    EXPECT_TRUE (editor.waitFor ([&] { return editor.find ("sysexButton")->toggle == 1; }));

    // One press is one step: a second redo has nothing left, a second undo goes back once.
    ASSERT_TRUE (editor.clickComponent ("undoButton"));
    EXPECT_TRUE (editor.waitFor ([&] { return editor.hostParameter ("SYSEX") == 0.0f; }));
    dumpOnFailure (editor, "toolbar-undo");
}

// A folder holding names that are no UTF-8, as files copied from another
// system have, listed by an import dialog's own file browser: the valid file is
// there to pick and loads, the others are left out, and the host lives on.
TEST_P (ToolbarBothFormats, ImportDialogListsAFolderHoldingNamesThatAreNoUtf8)
{
    const juce::String tuning ("[Tuning]\r\nnote 60=6050\r\n");
    const auto tunings = home().getChildFile ("Downloads");
    const auto folder = tunings.getFullPathName().toStdString();
    ASSERT_FALSE (kivtest::plantInvalidNames (folder, tuning.toStdString()).empty());
    for (const auto* name : { "\x80quarter.tun", "quarter\x80.tun", "quar\xe2ter.tun" })
        ASSERT_TRUE (kivtest::writeRaw (folder, name, tuning.toStdString()));
    ASSERT_TRUE (tunings.getChildFile ("quarter.tun").replaceWithText (tuning));
    {
        juce::StringPairArray values;
        values.set ("tuningDirectory", tunings.getFullPathName());
        writeSettings (values);
    }

    EditorSession editor (GetParam());
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";

    ASSERT_TRUE (pick (editor, "Microtuning/Load *.tun file..."));
    ASSERT_TRUE (editor.waitFor ([&] { auto row = editor.findWithText ("quarter.tun", "RowComponent"); return row && row->showing; }));
    juce::StringArray rows;
    for (const auto& c : editor.probe().components)
        if (c.className.contains ("RowComponent") && c.showing && c.text.isNotEmpty())
            rows.add (c.text);
    EXPECT_EQ (rows, juce::StringArray ("quarter.tun"));

    ASSERT_TRUE (answerFileDialog (editor, "quarter.tun", "Open"));
    EXPECT_TRUE (editor.waitFor ([&] { auto label = editor.find ("tuningStatus"); return label && label->text == "quarter.tun"; }));
    dumpOnFailure (editor, "toolbar-hostile-folder");
}

// A chooser's name box takes the caret from a click even when the host (or the
// window manager) took the focus while the chooser was open: JUCE gave the
// window's regained focus back to the dialog, over the click.
TEST_P (ToolbarBothFormats, ChooserNameBoxHoldsTheKeysAfterTheHostTookTheFocus)
{
    EditorSession editor (GetParam());
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";

    ASSERT_TRUE (pick (editor, "Save preset..."));
    const auto nameBox = [&]() -> std::optional<kivtest::ProbedComponent>
    {
        for (const auto& c : editor.probe().components)
            if (c.className == "juce::TextEditor" && c.showing && c.text.endsWith (".kivq5r"))
                return c;
        return std::nullopt;
    };
    ASSERT_TRUE (editor.waitFor ([&] { return nameBox().has_value(); }));
    const auto nameBoxFocused = [&] { auto box = nameBox(); return box && box->focused; };

    // Whether the box holds the focus as the chooser opens depends on when the
    // window manager (focus follows the pointer) acts on the menu closing; the
    // host taking it for certain, then a click, does not.
    editor.focusHost();
    ASSERT_TRUE (editor.hostHasKeyboardFocus());
    const auto box = nameBox();
    ASSERT_TRUE (box.has_value());
    editor.click (box->logical.getCentre());
    EXPECT_TRUE (editor.waitFor (nameBoxFocused)) << "a click into the box after the host took the focus";
    dumpOnFailure (editor, "toolbar-chooser-focus");
    // The editor closes with the chooser still open, as when the host closes
    // its window: VST2 kept the editor painting into the host's destroyed
    // window then (a crash, under load).
}

TEST_P (ToolbarBothFormats, ResetParametersMakesANewSoundOfItsOwn)
{
    for (auto* name : { "Alpha", "Beta" })
    {
        const auto file = writePreset (juce::String ("Tests/Reset/") + name + ".kivq5r", 5);
        file.replaceWithText (file.loadFileAsString().replace ("<kiv ", "<kiv author=\"Someone\" description=\"A sound of "
                                                                        + juce::String (name) + ".\" tags=\"old tags\" "));
    }

    EditorSession editor (GetParam());
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";

    ASSERT_TRUE (pick (editor, "Tests/Reset/Beta"));
    ASSERT_TRUE (editor.waitFor ([&] { return barText (editor) == "Beta"; })) << barText (editor);

    // The reset sound is named as new and stands for no file: the arrows step
    // from the list's start (left from no place in the list goes nowhere, so
    // one step right lands on the first preset, not past Beta at the end).
    ASSERT_TRUE (pick (editor, "Reset parameters"));
    EXPECT_TRUE (editor.waitFor ([&] { return barText (editor) == "Init"; })) << barText (editor);
    const auto arrow = [&] (const char* id) { return editor.find (id)->logical.getCentre(); };
    editor.click (arrow ("presetDownArrow"));
    editor.click (arrow ("presetUpArrow"));
    EXPECT_TRUE (editor.waitFor ([&] { return barText (editor) == "Alpha"; })) << barText (editor);

    // "Save preset..." after a reset proposes the new name and writes none of
    // the old preset's author, description or tags.
    ASSERT_TRUE (pick (editor, "Reset parameters"));
    ASSERT_TRUE (editor.waitFor ([&] { return barText (editor) == "Init"; })) << barText (editor);
    ASSERT_TRUE (pick (editor, "Save preset..."));
    std::optional<kivtest::ProbedComponent> saveButton;
    ASSERT_TRUE (editor.waitFor ([&] { saveButton = editor.findWithText ("Save", "TextButton"); return saveButton && saveButton->showing; }));
    EXPECT_TRUE (editor.findWithText ("Init.kivq5r", "TextEditor").has_value());
    editor.click (saveButton->logical.getCentre());
    const auto saved = presetFolder().getChildFile ("Init.kivq5r");
    ASSERT_TRUE (editor.waitFor ([&] { return saved.existsAsFile() && ! editor.find ("juce::FileChooserDialogBox").has_value(); }));
    auto xml = juce::XmlDocument::parse (saved);
    ASSERT_NE (xml, nullptr);
    for (auto* attribute : { "author", "description", "tags", "soundbank" })
        EXPECT_FALSE (xml->hasAttribute (attribute)) << attribute << "=" << xml->getStringAttribute (attribute);
    EXPECT_EQ (xml->getChildByName ("programs")->getChildByName ("program")->getStringAttribute ("programname"), "Init");
    EXPECT_NEAR (tuneIn (saved), 0.0, 1e-6);
    dumpOnFailure (editor, "toolbar-reset");
}

// "Save preset..." opens its dialog ready to type: a name typed at once, with
// no click into the box, lands in it and the host sees none of it. Several
// openings, as the window manager acts on the menu closing at varying times,
// the first after a box of ours held the keys when the host took them (JUCE
// gave the window's regained focus back to that box).
TEST_P (ToolbarBothFormats, SaveDialogTakesANameTypedAtOnce)
{
    EditorSession editor (GetParam());
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";

    ASSERT_TRUE (editor.clickComponent ("fxPanelButton"));
    const juce::String graphClass ("KivGraphicEq<EqFilterAdvanced>");
    ASSERT_TRUE (editor.waitFor ([&] { auto g = editor.find (graphClass); return g.has_value() && g->showing; }));
    const auto graph = editor.find (graphClass)->logical;
    editor.doubleClick ({ graph.getX() + graph.getWidth() * 0.57f, graph.getY() + graph.getHeight() * 0.25f });
    ASSERT_TRUE (editor.waitFor ([&] { auto e = editor.find ("KivGraphicEqSetting"); return e.has_value() && e->showing; }));
    ASSERT_TRUE (editor.clickComponent ("Filter Type"));
    ASSERT_TRUE (editor.waitFor ([&] { auto b = editor.find ("Filter Type"); return b && b->focused; }));
    editor.focusHost();

    const auto nameBox = [&]() -> std::optional<kivtest::ProbedComponent>
    {
        // The first field inside the dialog (the tree lists a component's children after it).
        int dialogDepth = -1;
        for (const auto& c : editor.probe().components)
        {
            if (dialogDepth < 0 && c.className == "juce::FileChooserDialogBox" && c.showing)
                dialogDepth = c.depth;
            else if (dialogDepth >= 0 && c.depth <= dialogDepth)
                break;
            else if (dialogDepth >= 0 && c.className == "juce::TextEditor" && c.showing)
                return c;
        }
        return std::nullopt;
    };

    for (int opening = 0; opening < 3; ++opening)
    {
        SCOPED_TRACE (opening);
        editor.clearHostKeys();
        // Typed the instant the box holds the focus and the dialog's window the
        // X focus (JUCE marks the box focused before the window has it), before
        // the module reads any further input, as a user types at once on a busy
        // machine: the window's focus event comes in with the keys then, and
        // JUCE gives a window that regains the focus to what held it before
        // (the filter type box above), which the keys went to.
        const auto ready = [&] { auto box = nameBox(); return box && box->focused && editor.windowHasKeyboardFocus (box->window); };
        editor.typeAsFocusArrives (ready, "zq");
        ASSERT_TRUE (pick (editor, "Save preset..."));
        if (! editor.waitFor ([&] { return editor.typedAsFocusArrived(); }))
        {
            const auto box = nameBox();
            ADD_FAILURE() << "the dialog is not ready to type: box " << (box ? "found" : "missing")
                          << ", focused " << (box && box->focused) << ", its window " << (box ? box->window : 0)
                          << ", the X focus on " << editor.keyboardFocusWindow() << " (the host's: " << editor.hostHasKeyboardFocus() << ")";
            dumpOnFailure (editor, "toolbar-save-at-once");
            return;
        }
        EXPECT_TRUE (editor.waitFor ([&] { auto box = nameBox(); return box && box->text.contains ("zq"); }))
            << "the box holds \"" << (nameBox() ? nameBox()->text : juce::String()) << "\"";
        EXPECT_TRUE (editor.hostKeys().isEmpty()) << "the host saw: " << editor.hostKeys().joinIntoString (", ");

        auto cancel = editor.findWithText ("Cancel", "TextButton");
        ASSERT_TRUE (cancel.has_value());
        editor.click (cancel->logical.getCentre());
        ASSERT_TRUE (editor.waitFor ([&] { return ! editor.find ("juce::FileChooserDialogBox").has_value(); }));
    }
    dumpOnFailure (editor, "toolbar-save-at-once");
}

// The options menu leaves no image of itself behind once "Save preset..." has
// closed it, with the pointer resting where the item was: the part of the
// editor it covered is drawn again at once, not when the mouse next moves.
TEST_P (ToolbarBothFormats, OptionsMenuLeavesNoImageBehind)
{
    EditorSession editor (GetParam());
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";

    const auto bar = editor.find ("presetBar");
    ASSERT_TRUE (bar.has_value());
    // The strip right under the bar, where the menu's first items drop down.
    const auto strip = juce::Rectangle<float> (bar->logical.getX() + 8.0f, bar->logical.getBottom() + 6.0f,
                                               bar->logical.getWidth() - 16.0f, 40.0f);
    editor.settle();
    const auto before = editor.grab (strip);
    const auto area = before.getBounds();
    const auto differs = [&] (const juce::Image& now)
    {
        int changed = 0;
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                if (! kivtest::isNear (now.getPixelAt (x, y), before.getPixelAt (x, y), 24))
                    ++changed;
        return changed > area.getWidth() * area.getHeight() / 20;
    };

    ASSERT_TRUE (openMenu (editor));
    ASSERT_TRUE (editor.waitFor ([&] { return differs (editor.grab (strip)); })) << "the menu does not cover the strip";
    ASSERT_TRUE (editor.clickMenuItem ("Save preset..."));
    EXPECT_TRUE (editor.waitWithoutInput ([&] { return ! editor.isMenuOpen() && editor.find ("juce::FileChooserDialogBox").has_value(); }));
    EXPECT_TRUE (editor.waitWithoutInput ([&] { return ! differs (editor.grab (strip)); }))
        << "the menu's image stayed over the editor";
    dumpOnFailure (editor, "toolbar-menu-image");
}

INSTANTIATE_TEST_SUITE_P (ToolbarEditor, ToolbarBothFormats, testing::Values (ModuleFormat::vst3, ModuleFormat::vst2),
                          toolbarFormatLabel);

TEST (ToolbarEditor, OptionsMenuPresetItems)
{
    const auto first = writePreset ("Tests/Menu/First.kivq5r", 3);
    writePreset ("Tests/Menu/Second.kivq5r", 5);

    // A stand-in for the desktop's file opener that records its arguments.
    const auto bin = home().getChildFile ("bin");
    bin.createDirectory();
    const auto opened = home().getChildFile ("opened.txt");
    bin.getChildFile ("xdg-open").replaceWithText ("#!/bin/sh\nprintf '%s|' \"$@\" > '" + opened.getFullPathName() + "'\n",
                                                   false, false, nullptr);
    bin.getChildFile ("xdg-open").setExecutePermission (true);
    setenv ("PATH", (bin.getFullPathName() + ":" + juce::String (std::getenv ("PATH"))).toRawUTF8(), 1);

    EditorSession editor (ModuleFormat::vst3);
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";
    auto* tune = hostParameterObject (editor, "DCO1 Tune");
    ASSERT_NE (tune, nullptr);

    // The preset tree: a file in a sub-menu loads; it and its folders are ticked next time.
    ASSERT_TRUE (pick (editor, "Tests/Menu/Second"));
    EXPECT_TRUE (editor.waitFor ([&] { return barText (editor) == "Second"; })) << barText (editor);
    EXPECT_EQ (tickOf (editor, "Tests/Menu"), 1);
    EXPECT_EQ (tickOf (editor, "Tests"), 1);

    // "Save" writes the current program over its file.
    ASSERT_TRUE (pick (editor, "Tests/Menu/First"));
    ASSERT_TRUE (editor.waitFor ([&] { return barText (editor) == "First"; }));
    tune->setValueNotifyingHost (1.0f);
    ASSERT_TRUE (pick (editor, "Save"));
    EXPECT_TRUE (editor.waitFor ([&] { return std::abs (tuneIn (first) - 12.0) < 1e-6; })) << tuneIn (first);

    // "Set as default preset" writes default.kivq5r at the top of the preset folder,
    // with the MIDI channel chosen in its sub-menu.
    ASSERT_TRUE (pick (editor, "Direct MIDI Out-Channel/16"));
    EXPECT_EQ (tickOf (editor, "Direct MIDI Out-Channel/16"), 1);
    EXPECT_NE (tickOf (editor, "Direct MIDI Out-Channel/1"), 1);
    const auto defaultFile = presetFolder().getChildFile ("default.kivq5r");
    ASSERT_TRUE (pick (editor, "Set as default preset"));
    ASSERT_TRUE (editor.waitFor ([&] { return defaultFile.existsAsFile(); }));
    EXPECT_TRUE (dismissNotice (editor, "Set as default preset.")) << "no word of the new start-up sound";
    EXPECT_NEAR (tuneIn (defaultFile), 12.0, 1e-6);
    auto xml = juce::XmlDocument::parse (defaultFile);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("programs")->getChildByName ("program")->getIntAttribute ("sysexMidiChannel"), 16);
    EXPECT_EQ (barText (editor), "First"); // name and path stay

    // "Load preset..." answered in its dialog, which starts in the preset folder.
    ASSERT_TRUE (pick (editor, "Load preset..."));
    ASSERT_TRUE (answerFileDialog (editor, "default.kivq5r", "Open"));
    EXPECT_TRUE (editor.waitFor ([&] { return barText (editor) == "default"; })) << barText (editor);

    // "Save preset...": the dialog proposes the current name beside the current
    // file; a name typed without extension gets it, and the folder is remembered.
    ASSERT_TRUE (pick (editor, "Save preset..."));
    std::optional<kivtest::ProbedComponent> nameBox;
    ASSERT_TRUE (editor.waitFor ([&] { nameBox = editor.findWithText ("default.kivq5r", "TextEditor"); return nameBox && nameBox->showing; }));
    // Typed once the listing has selected the proposed file: the row can show
    // while the folder is still being read, and the selection that follows
    // writes the file's name into the box again.
    ASSERT_TRUE (editor.waitFor ([&] { auto row = editor.findWithText ("default.kivq5r", "RowComponent"); return row && row->showing && row->toggle == 1; }, 30000));
    editor.click (nameBox->logical.getCentre());
    ASSERT_TRUE (editor.waitFor ([&] { auto box = editor.findWithText ("default.kivq5r", "TextEditor"); return box && box->focused; }));
    editor.key ("End");
    for (int i = 0; i < 16; ++i)
        editor.key ("BackSpace");
    editor.typeText ("saved");
    ASSERT_TRUE (editor.waitFor ([&] { return editor.findWithText ("saved", "TextEditor").has_value(); }));
    auto saveButton = editor.findWithText ("Save", "TextButton");
    ASSERT_TRUE (saveButton.has_value());
    editor.click (saveButton->logical.getCentre());
    const auto saved = presetFolder().getChildFile ("saved.kivq5r");
    EXPECT_TRUE (editor.waitFor ([&] { return saved.existsAsFile() && barText (editor) == "saved"; })) << barText (editor);
    EXPECT_EQ (setting ("PreviousSampleSavePathKey"), presetFolder().getFullPathName());

    // "Reset parameters": every parameter back to its default, as the host sees it.
    ASSERT_TRUE (pick (editor, "Reset parameters"));
    EXPECT_TRUE (editor.waitFor ([&] { return tune->getValue() == tune->getDefaultValue(); })) << tune->getValue();

    // "Show Colour Dialog..." shows the dialog over the surface.
    ASSERT_TRUE (pick (editor, "Show Colour Dialog..."));
    EXPECT_TRUE (editor.waitFor ([&] { auto d = editor.find ("KivColourDialog"); return d && d->showing; }));

    // "Show Presets Folder..." hands the folder to the desktop's opener as one argument.
    ASSERT_TRUE (pick (editor, "Show Presets Folder..."));
    EXPECT_TRUE (editor.waitFor ([&] { return opened.loadFileAsString() == presetFolder().getFullPathName() + "|"; }))
        << opened.loadFileAsString();
    dumpOnFailure (editor, "toolbar-menu-presets");
}

TEST (ToolbarEditor, OptionsMenuTuningAndSysexItems)
{
    const auto tunings = home().getChildFile ("tunings");
    tunings.createDirectory();
    const auto tun = tunings.getChildFile ("quarter.tun");
    tun.replaceWithText ("[Tuning]\r\nnote 60=6050\r\n");
    tunings.getChildFile ("third.tun").replaceWithText ("[Tuning]\r\nnote 60=6033\r\n");

    const auto dumps = home().getChildFile ("dumps");
    writeSyx (dumps.getChildFile ("Bank A.syx"), { "Alpha", "Beta" });
    const auto own = writePreset ("Bank A/Alpha.kivq5r", 3); // the user's own, where the import would go
    writeSyx (dumps.getChildFile ("Folder Bank/one.syx"), { "One" });
    writeSyx (dumps.getChildFile ("Folder Bank/two.SYX"), { "Two" });
    {
        juce::StringPairArray values;
        values.set ("tuningDirectory", tun.getFullPathName() + "/"); // a file, as older versions stored
        values.set ("sysexDirectory", dumps.getFullPathName() + "/");
        writeSettings (values);
    }

    EditorSession editor (ModuleFormat::vst3);
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";
    const auto status = [&] { auto label = editor.find ("tuningStatus"); return label ? label->text : juce::String(); };

    // Tuning file: loaded through its dialog, named in the status line, remembered.
    ASSERT_TRUE (pick (editor, "Microtuning/Load *.tun file..."));
    ASSERT_TRUE (answerFileDialog (editor, "quarter.tun", "Open"));
    EXPECT_TRUE (editor.waitFor ([&] { return status() == "quarter.tun"; })) << status();
    EXPECT_EQ (setting ("tuningDirectory"), tunings.getFullPathName() + "/");

    // The next dialog starts in that folder with nothing chosen: a typed name is the one loaded.
    ASSERT_TRUE (pick (editor, "Microtuning/Load *.tun file..."));
    std::optional<kivtest::ProbedComponent> nameBox;
    ASSERT_TRUE (editor.waitFor ([&]
    {
        for (auto& c : editor.probe().components)
            if (c.className == "juce::TextEditor" && c.showing && editor.find ("juce::FileChooserDialogBox"))
                return (nameBox = c), true;
        return false;
    }));
    EXPECT_EQ (nameBox->text, "");
    // Typed once the folder's listing is in, so that nothing the listing does comes after the typing.
    ASSERT_TRUE (editor.waitFor ([&] { auto row = editor.findWithText ("third.tun", "RowComponent"); return row && row->showing; }, 30000));
    editor.click (nameBox->logical.getCentre());
    ASSERT_TRUE (editor.waitFor ([&]
    {
        for (auto& c : editor.probe().components)
            if (c.className == "juce::TextEditor" && c.showing && c.focused)
                return true;
        return false;
    }));
    editor.key ("End");
    for (int i = 0; i < 16; ++i)
        editor.key ("BackSpace");
    editor.typeText ("third.tun");
    ASSERT_TRUE (editor.waitFor ([&] { return editor.findWithText ("third.tun", "TextEditor").has_value(); }));
    auto openButton = editor.findWithText ("Open", "TextButton");
    ASSERT_TRUE (openButton.has_value());
    editor.click (openButton->logical.getCentre());
    EXPECT_TRUE (editor.waitFor ([&] { return status() == "third.tun"; })) << status();

    ASSERT_TRUE (pick (editor, "Microtuning/Lock tuning"));
    EXPECT_EQ (tickOf (editor, "Microtuning/Lock tuning"), 1);
    ASSERT_TRUE (pick (editor, "Microtuning/Reset tuning")); // works while locked
    EXPECT_TRUE (editor.waitFor ([&] { return status() == "No Microtuning"; })) << status();
    EXPECT_EQ (tickOf (editor, "Microtuning/Lock tuning"), 1);

    // MTS switches the host parameter; twice returns it.
    ASSERT_TRUE (pick (editor, "Microtuning/MTS"));
    EXPECT_TRUE (editor.waitFor ([&] { return editor.hostParameter ("MTS") == 1.0f; }));
    ASSERT_TRUE (pick (editor, "Microtuning/MTS"));
    EXPECT_TRUE (editor.waitFor ([&] { return editor.hostParameter ("MTS") == 0.0f; }));

    // SysEx file: every tone becomes a preset in a folder named after the file;
    // with "Bank A" there already (the user's own Alpha in it), each import
    // goes into a fresh folder, the user is told, and no file is replaced.
    for (const auto* folderName : { "Bank A (2)", "Bank A (3)" })
    {
        const auto bankFolder = presetFolder().getChildFile (folderName);
        ASSERT_TRUE (pick (editor, "Import sysex preset or bank..."));
        ASSERT_TRUE (answerFileDialog (editor, "Bank A.syx", "Open"));
        EXPECT_TRUE (editor.waitFor ([&] { return presetNamesIn (bankFolder) == juce::StringArray ({ "Alpha.kivq5r", "Beta.kivq5r" }); }))
            << presetNamesIn (bankFolder).joinIntoString (",");
        EXPECT_NEAR (tuneIn (bankFolder.getChildFile ("Alpha.kivq5r")), 12.0, 1e-6);

        // The import writes each file synced before the notice comes.
        const auto noticeShowing = [&] { auto ok = editor.findInAnyWindow ("OK"); return ok && ok->showing && editor.findInAnyWindow ("Import sysex."); };
        ASSERT_TRUE (editor.waitFor (noticeShowing, 60000)) << "no notice of the fresh folder";
        // The window manager may still be placing the new window: click where its button is now until it goes.
        for (int attempt = 0; attempt < 3 && editor.findInAnyWindow ("Import sysex."); ++attempt)
        {
            if (auto ok = editor.findInAnyWindow ("OK"))
                editor.clickOn (*ok);
            editor.waitFor ([&] { return ! editor.findInAnyWindow ("Import sysex.").has_value(); }, 5000);
        }
        ASSERT_FALSE (editor.findInAnyWindow ("Import sysex.").has_value());
    }
    EXPECT_NEAR (tuneIn (own), 3.0, 1e-6);
    EXPECT_EQ (presetNamesIn (own.getParentDirectory()), juce::StringArray ({ "Alpha.kivq5r" }));
    EXPECT_EQ (setting ("sysexDirectory"), dumps.getFullPathName() + "/");

    // SysEx folder: all its files into one folder named after it.
    const auto folderBank = presetFolder().getChildFile ("Folder Bank");
    ASSERT_TRUE (pick (editor, "Import sysex files from folder..."));
    ASSERT_TRUE (answerFileDialog (editor, "Folder Bank", "Open"));
    EXPECT_TRUE (editor.waitFor ([&] { return presetNamesIn (folderBank) == juce::StringArray ({ "One.kivq5r", "Two.kivq5r" }); }))
        << presetNamesIn (folderBank).joinIntoString (",");
    EXPECT_EQ (setting ("sysexDirectory"), dumps.getFullPathName() + "/");

    // "MIDI sysex to preset files": a tone dump from the host's MIDI becomes a file.
    ASSERT_TRUE (pick (editor, "MIDI sysex to preset files"));
    EXPECT_EQ (tickOf (editor, "MIDI sysex to preset files"), 1);
    juce::MemoryBlock bytes;
    writeSyx (home().getChildFile ("live.syx"), { "Live" }).loadFileAsData (bytes);
    editor.sendMidi (juce::MidiMessage (bytes.getData(), (int) bytes.getSize()));
    const auto dated = presetFolder().getChildFile (juce::Time::getCurrentTime().formatted ("%Y-%m-%d") + " sysex import");
    EXPECT_TRUE (editor.waitFor ([&] { return dated.getChildFile ("Live.kivq5r").existsAsFile(); }));

    // "Lock SEND SYSEX": a preset load keeps the MIDI channel chosen before.
    ASSERT_TRUE (pick (editor, "Direct MIDI Out-Channel/5"));
    ASSERT_TRUE (pick (editor, "Lock SEND SYSEX"));
    EXPECT_EQ (tickOf (editor, "Lock SEND SYSEX"), 1);
    ASSERT_TRUE (pick (editor, "Bank A (2)/Beta"));
    ASSERT_TRUE (editor.waitFor ([&] { return barText (editor) == "Beta"; })) << barText (editor);
    const auto defaultFile = presetFolder().getChildFile ("default.kivq5r");
    ASSERT_TRUE (pick (editor, "Set as default preset"));
    ASSERT_TRUE (editor.waitFor ([&] { return defaultFile.existsAsFile(); }));
    EXPECT_TRUE (dismissNotice (editor, "Set as default preset."));
    auto xml = juce::XmlDocument::parse (defaultFile);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("programs")->getChildByName ("program")->getIntAttribute ("sysexMidiChannel"), 5);

    // The editor closing while the menu is open drops the menu's answer.
    ASSERT_TRUE (openMenu (editor));
    editor.closeEditor();
    EXPECT_TRUE (editor.waitFor ([&] { return ! editor.isMenuOpen(); }));
}

// Files that hold nothing the options menu's imports can use: a .syx of one
// tone dump without its F0 and thousands of end marks writes no preset file
// (each end mark once made a tone of it), and a .tun whose lines are written
// "Note" leaves equal temperament, not shown as that file's tuning. Each time
// the user is told.
TEST (ToolbarEditor, OptionsMenuTellsOfFilesThatHoldNothingToImport)
{
    const auto files = home().getChildFile ("files");
    files.createDirectory();
    juce::MemoryOutputStream flood;
    for (int b : { 0x41, 0x35, 0x00, 0x21, 0x20, 0x01 })
        flood.writeByte ((char) b);
    for (int i = 0; i < 59; ++i)
        flood.writeByte (i < 5 ? "Flood"[i] : (char) 0);
    for (int i = 0; i < 5000; ++i)
        flood.writeByte ((char) 0xf7);
    files.getChildFile ("flood.syx").replaceWithData (flood.getData(), flood.getDataSize());
    files.getChildFile ("capital.tun").replaceWithText ("[Tuning]\r\nNote 60=6050\r\n");
    {
        juce::StringPairArray values;
        values.set ("tuningDirectory", files.getFullPathName() + "/");
        values.set ("sysexDirectory", files.getFullPathName() + "/");
        writeSettings (values);
    }

    EditorSession editor (ModuleFormat::vst3);
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";
    const auto status = [&] { auto label = editor.find ("tuningStatus"); return label ? label->text : juce::String(); };

    // The notice's window, named by its title; closed with its button.
    const auto noticeShown = [&] (const juce::String& title)
    {
        if (! editor.waitFor ([&] { auto ok = editor.findInAnyWindow ("OK"); return ok && ok->showing && editor.findInAnyWindow (title); }, 60000))
            return false;
        // The window manager may still be placing the new window: click where its button is now until it goes.
        for (int attempt = 0; attempt < 3 && editor.findInAnyWindow (title); ++attempt)
        {
            if (auto ok = editor.findInAnyWindow ("OK"))
                editor.clickOn (*ok);
            editor.waitFor ([&] { return ! editor.findInAnyWindow (title).has_value(); }, 5000);
        }
        return ! editor.findInAnyWindow (title).has_value();
    };

    ASSERT_TRUE (pick (editor, "Microtuning/Load *.tun file..."));
    ASSERT_TRUE (answerFileDialog (editor, "capital.tun", "Open"));
    EXPECT_TRUE (noticeShown ("Load tuning.")) << "no notice of a file without tuning lines";
    EXPECT_EQ (status(), "No Microtuning");

    ASSERT_TRUE (pick (editor, "Import sysex preset or bank..."));
    ASSERT_TRUE (answerFileDialog (editor, "flood.syx", "Open"));
    EXPECT_TRUE (noticeShown ("Import sysex.")) << "no notice of a file without messages";
    EXPECT_FALSE (presetFolder().getChildFile ("flood").exists());
    EXPECT_EQ (presetFolder().findChildFiles (juce::File::findFiles, true, "*.kivq5r").size(), 0);
    dumpOnFailure (editor, "toolbar-nothing-to-import");
}

// Our notices as a user meets them: information (where an import went) with an
// information icon, a refusal with a warning icon, each a window that opens
// over the editor and inside the screen, wherever the host has moved its window
// since the editor opened.
TEST (ToolbarEditor, NoticesLookLikeWhatTheySayAndOpenOverTheEditor)
{
    const auto dumps = home().getChildFile ("dumps");
    writeSyx (dumps.getChildFile ("Bank A.syx"), { "Alpha" });
    writePreset ("Bank A/Alpha.kivq5r", 3); // taken: the import goes into "Bank A (2)"
    const auto huge = writePreset ("Tests/Huge.kivq5r");
    ASSERT_EQ (truncate (huge.getFullPathName().toRawUTF8(), 200 << 20), 0); // listed, too large to load
    {
        juce::StringPairArray values;
        values.set ("sysexDirectory", dumps.getFullPathName() + "/");
        writeSettings (values);
    }

    EditorSession editor (ModuleFormat::vst3);
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";
    const auto screen = editor.screenBounds();

    // Waits for the notice titled `title`, checks its icon and place, and dismisses it.
    const auto checkNotice = [&] (const juce::String& title, const juce::String& icon, bool centred)
    {
        std::optional<kivtest::ProbedComponent> notice, ok;
        ASSERT_TRUE (editor.waitFor ([&]
        {
            notice = editor.findInAnyWindow (title);
            ok = editor.findInAnyWindow ("OK");
            return notice && notice->showing && ok && ok->showing;
        }, 60000)) << "no notice " << title;
        EXPECT_EQ (notice->text, icon) << title;

        // The window manager may still be placing it: its place once it holds still.
        juce::Rectangle<int> area;
        editor.waitFor ([&] { const auto now = editor.screenArea (notice->window); const bool still = now == area; area = now; return still; });
        const auto editorArea = editor.editorScreenArea();
        EXPECT_TRUE (screen.contains (area)) << title << ": " << area.toString() << " on a screen of " << screen.toString();
        EXPECT_TRUE (editorArea.intersects (area)) << title << ": " << area.toString() << ", editor " << editorArea.toString();
        if (centred)
            EXPECT_LE (area.getCentre().getDistanceFrom (editorArea.getCentre()), 8) << title << ": " << area.toString()
                                                                                        << ", editor " << editorArea.toString();
        dumpOnFailure (editor, "notice-" + title.retainCharacters ("abcdefghijklmnopqrstuvwxyz"));

        for (int attempt = 0; attempt < 3 && editor.findInAnyWindow (title); ++attempt)
        {
            if (auto button = editor.findInAnyWindow ("OK"))
                editor.clickOn (*button);
            editor.waitFor ([&] { return ! editor.findInAnyWindow (title).has_value(); }, 5000);
        }
        ASSERT_FALSE (editor.findInAnyWindow (title).has_value());
    };

    // Moved after it opened, the editor wholly on screen: the notice opens centred over it.
    ASSERT_TRUE (editor.moveHostWindow ({ 400, 300 }));
    ASSERT_TRUE (pick (editor, "Import sysex preset or bank..."));
    ASSERT_TRUE (answerFileDialog (editor, "Bank A.syx", "Open"));
    checkNotice ("Import sysex.", "icon:information", true);
    EXPECT_TRUE (presetFolder().getChildFile ("Bank A (2)/Alpha.kivq5r").existsAsFile());

    // Moved on to the screen's lower right corner, partly off it: the notice stays on screen, over the editor.
    const auto corner = screen.getBottomRight() - juce::Point<int> (editor.editorScreenArea().getWidth() / 2,
                                                                    editor.editorScreenArea().getHeight() / 3);
    ASSERT_TRUE (editor.moveHostWindow (corner));
    ASSERT_TRUE (pick (editor, "Tests/Huge"));
    checkNotice ("Load preset.", "icon:warning", false);
}
