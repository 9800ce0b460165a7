// The preset browser as a user meets it: in the editor of the built module,
// opened by a host in a real window over the installed factory bank, opened
// with the toolbar's browser button, driven with XTest clicks; checked on the
// component tree, on the host's state and on the screen by region.

#include "EditorHarness.h"

#include <gtest/gtest.h>
#include <map>
#include <cstring>
#include <functional>
#include <iostream>

using kivtest::EditorSession;
using kivtest::ModuleFormat;
using kivtest::home;
using kivtest::regionColour;
using kivtest::settingsFile;

namespace
{
    juce::String storedSetting (const juce::String& key)
    {
        if (auto xml = juce::parseXML (settingsFile()))
            for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
                if (value->getStringAttribute ("name") == key)
                    return value->getStringAttribute ("val");
        return {};
    }

    /** Every parameter value the host sees. */
    juce::Array<float> hostValues (EditorSession& editor)
    {
        juce::Array<float> values;
        for (auto* parameter : editor.instance().getParameters())
            values.add (parameter->getValue());
        return values;
    }

    juce::File presetFolder() { return home().getChildFile (".wembrook/KIV-Q5R/presets"); }

    /** A preset file of the user's own with the given root attributes (name="value" pairs). */
    juce::File writePreset (const juce::String& relativePath, const juce::String& attributes)
    {
        const auto file = presetFolder().getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kiv curprogram=\"0\" version=\"9\" " + attributes
                              + "><programs><program programname=\"x\"/></programs></kiv>\n");
        return file;
    }

    /** Opens the options menu from the preset bar and picks an item ("Sub-menu/Item") with the mouse. */
    bool pickMenuItem (EditorSession& e, const juce::String& path)
    {
        auto bar = e.find ("presetBar");
        if (! bar)
            return false;
        e.click (bar->logical.getCentre());
        return e.waitFor ([&] { return e.isMenuOpen(); }) && e.clickMenuItem (path)
               && e.waitFor ([&] { return ! e.isMenuOpen(); });
    }

    /** Answers the open file dialog: clicks the row `rowText`, then the button `verb`. */
    bool answerFileDialog (EditorSession& e, const juce::String& rowText, const juce::String& verb)
    {
        std::optional<kivtest::ProbedComponent> row, button;
        if (! e.waitFor ([&] { row = e.findWithText (rowText, "RowComponent"); return row.has_value() && row->showing; }, 30000))
            return false;
        e.click (row->logical.getCentre());
        if (! e.waitFor ([&] { button = e.findWithText (verb, "TextButton"); return button.has_value() && button->showing; }))
            return false;
        e.click (button->logical.getCentre());
        return e.waitFor ([&] { return ! e.find ("juce::FileChooserDialogBox").has_value(); });
    }

    /** Renames the state's "presetpath" attribute in place to one nobody
        reads, inside whatever the format's hosting wrapped around it (JUCE's
        VST3 hosting keeps the plug-in's state as base64 text in XML of its
        own). Returns how many it renamed. */
    int renamePresetPath (juce::MemoryBlock& block)
    {
        const juce::String from ("presetpath=\""), to ("oldversion=\"");
        auto* bytes = static_cast<char*> (block.getData());
        int found = 0;
        for (size_t i = 0; i + (size_t) from.length() <= block.getSize(); ++i)
            if (std::memcmp (bytes + i, from.toRawUTF8(), (size_t) from.length()) == 0)
                std::memcpy (bytes + i, to.toRawUTF8(), (size_t) to.length()), ++found;
        if (found > 0)
            return found;

        auto outer = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        if (outer == nullptr)
            return 0;
        for (auto* child : outer->getChildIterator())
        {
            juce::MemoryBlock inner;
            if (! inner.fromBase64Encoding (child->getAllSubText().trim()))
                continue;
            if (const int renamed = renamePresetPath (inner); renamed > 0)
            {
                child->deleteAllTextElements();
                child->addTextElement (inner.toBase64Encoding());
                found += renamed;
            }
        }
        juce::AudioProcessor::copyXmlToBinary (*outer, block);
        return found;
    }

    juce::File shotFile (const juce::String& name)
    {
        // Next to the test binary's working folder (the build tree under ctest).
        return juce::File::getCurrentWorkingDirectory().getChildFile (name);
    }
}

TEST (BrowserInEditor, OpensOverTheFactoryBankLoadsOnClickAndZooms)
{
    EditorSession editor (ModuleFormat::vst3);
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";

    ASSERT_TRUE (editor.clickComponent ("browserButton"));
    ASSERT_TRUE (editor.waitFor ([&] { auto b = editor.find ("presetBrowser"); return b.has_value() && b->showing; }));
    const auto browser = *editor.find ("presetBrowser");
    EXPECT_NEAR (browser.logical.getWidth(), 1610.0f, 2.0f) << "the browser covers the surface";

    // The table's rows appear once the scan of the 710 presets is handed over.
    auto table = *editor.find ("presetTable");
    const float rowHeight = 32.0f * 1.1f;
    const auto secondRow = juce::Rectangle<float> (table.logical.getRight() - 60.0f, table.logical.getY() + 55.0f * 1.1f + rowHeight + 4.0f, 40.0f, rowHeight - 8.0f);
    ASSERT_TRUE (editor.waitFor ([&] { return kivtest::isNear (regionColour (editor, secondRow), juce::Colour (0xff1a1a1a), 4); }, 60000))
        << "no rows in the table";
    editor.settle();
    editor.writePng (shotFile ("browser-editor-1.1.png"));

    // A click on the second row loads that preset: the host sees its values.
    const auto before = hostValues (editor);
    editor.click (secondRow.getCentre());
    ASSERT_TRUE (editor.waitFor ([&] { return hostValues (editor) != before; }));
    EXPECT_TRUE (kivtest::isNear (regionColour (editor, secondRow), juce::Colour (0xff3b3f40), 6)) << "selected row";

    // "-" five times: the zoom is kept in the settings and the rows shrink.
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_TRUE (editor.clickComponent ("browserZoomOut"));
        editor.pump (250); // each text button holds its toggle for 200 ms
    }
    ASSERT_TRUE (editor.waitFor ([&] { return storedSetting ("BrowserScale").getFloatValue() < 0.9f; }));
    EXPECT_NEAR (storedSetting ("BrowserScale").getFloatValue(), 1.1f * std::pow (0.95f, 5.0f), 0.01f);
    editor.settle();
    editor.writePng (shotFile ("browser-editor-0.85.png"));

    // CLOSE hides it again; the surface shows through.
    ASSERT_TRUE (editor.clickComponent ("browserClose"));
    ASSERT_TRUE (editor.waitFor ([&] { auto b = editor.find ("presetBrowser"); return ! b.has_value() || ! b->showing; }));
}

class BrowserBothFormats : public testing::TestWithParam<ModuleFormat> {};

TEST_P (BrowserBothFormats, HeaderFollowsPresetsLoadedWithTheBarsArrows)
{
    // A small preset folder of the user's own: the scan is quick and the list known.
    const auto presets = home().getChildFile (".wembrook/KIV-Q5R/presets");
    for (auto* name : { "Head 1", "Head 2", "Head 3" })
    {
        const auto file = presets.getChildFile (juce::String ("Tests/Head/") + name + ".kivq5r");
        file.getParentDirectory().createDirectory();
        file.replaceWithText (juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kiv curprogram=\"0\" version=\"9\" "
                                            "author=\"Author of ") + name + "\"><programs><program programname=\"x\"/></programs></kiv>\n");
    }

    EditorSession editor (GetParam());
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";

    const auto text = [&] (const char* id) { auto c = editor.find (id); return c ? c->text : juce::String ("<none>"); };
    const auto browserShowing = [&] { auto b = editor.find ("presetBrowser"); return b.has_value() && b->showing; };
    const auto arrow = [&] (const char* id) { editor.click (editor.find (id)->logical.getCentre()); };

    // The first step from the start-up sound loads the first preset.
    arrow ("presetUpArrow");
    ASSERT_TRUE (editor.waitFor ([&] { return text ("presetBar") == "Head 1"; })) << text ("presetBar");

    ASSERT_TRUE (editor.clickComponent ("browserButton"));
    ASSERT_TRUE (editor.waitFor (browserShowing));
    EXPECT_TRUE (editor.waitFor ([&] { return text ("browserName") == "Head 1"; }, 60000)) << text ("browserName");

    // Closed, a step with the bar's arrow, opened again: the header names the preset now loaded.
    const auto reopen = [&]
    {
        ASSERT_TRUE (editor.clickComponent ("browserClose"));
        ASSERT_TRUE (editor.waitFor ([&] { return ! browserShowing(); }));
    };
    reopen();
    arrow ("presetUpArrow");
    ASSERT_TRUE (editor.waitFor ([&] { return text ("presetBar") == "Head 2"; })) << text ("presetBar");
    ASSERT_TRUE (editor.clickComponent ("browserButton"));
    ASSERT_TRUE (editor.waitFor (browserShowing));
    EXPECT_TRUE (editor.waitFor ([&] { return text ("browserName") == "Head 2"; })) << text ("browserName");
    EXPECT_TRUE (editor.waitFor ([&] { return editor.findWithText ("Author of Head 2", "TextEditor").has_value(); }))
        << "the info panel shows another preset";

    // Only the favourite Head 2 listed; the arrow steps to Head 3, which the
    // table does not show: the header shows it all the same, and no row stays selected.
    auto table = *editor.find ("presetTable");
    const float rowHeight = 32.0f * 1.1f;
    const auto rowCentreY = [&] (int row) { return table.logical.getY() + 55.0f * 1.1f + rowHeight * ((float) row + 0.5f); };
    editor.click ({ table.logical.getX() + 20.0f, rowCentreY (1) });
    ASSERT_TRUE (editor.clickComponent ("browserFavorites"));
    ASSERT_TRUE (editor.waitFor ([&] { auto star = editor.find ("browserFavorites"); return star && star->toggle == 1; }));
    reopen();
    arrow ("presetUpArrow");
    ASSERT_TRUE (editor.waitFor ([&] { return text ("presetBar") == "Head 3"; })) << text ("presetBar");
    ASSERT_TRUE (editor.clickComponent ("browserButton"));
    ASSERT_TRUE (editor.waitFor (browserShowing));
    EXPECT_TRUE (editor.waitFor ([&] { return text ("browserName") == "Head 3"; })) << text ("browserName");
    EXPECT_TRUE (editor.waitFor ([&] { return text ("browserAuthor") == "Author of Head 3"; })) << text ("browserAuthor");
    EXPECT_TRUE (editor.find ("browserSave")->showing) << "SAVE writes into the preset the header shows";
    EXPECT_FALSE (editor.find ("browserDelete")->showing) << "delete acts on selected rows only";

    // "Reset parameters" leaves a sound of no file: the header names it.
    reopen();
    editor.click (editor.find ("presetBar")->logical.getCentre());
    ASSERT_TRUE (editor.waitFor ([&] { return editor.isMenuOpen(); }));
    ASSERT_TRUE (editor.clickMenuItem ("Reset parameters"));
    ASSERT_TRUE (editor.waitFor ([&] { return ! editor.isMenuOpen() && text ("presetBar") == "Init"; })) << text ("presetBar");
    ASSERT_TRUE (editor.clickComponent ("browserButton"));
    ASSERT_TRUE (editor.waitFor (browserShowing));
    EXPECT_TRUE (editor.waitFor ([&] { return text ("browserName") == "Init"; })) << text ("browserName");
    EXPECT_EQ (text ("browserAuthor"), "");
    EXPECT_FALSE (editor.find ("browserSave")->showing) << "a sound of no file has nothing to write into";
    if (testing::Test::HasFailure())
        editor.writePng (shotFile ("browser-header-failure.png"));
}

// The header (name, sound bank, tags, author, description) shows the loaded
// sound's whole record however it was loaded, with the browser closed and
// opened again or while it is open; where the table does not list the sound,
// SAVE writes an edit into the file the header shows.
TEST_P (BrowserBothFormats, HeaderShowsTheWholeRecordWhicheverWayTheSoundWasLoaded)
{
    // In preset-list order: Loose (the folder's top), Head 1, Head 2, Head 3.
    writePreset ("Loose.kivq5r", "soundbank=\"Loose Bank\" author=\"Cy\" description=\"At the top\"");
    writePreset ("Tests/Head/Head 1.kivq5r", "author=\"Ann\" description=\"First\"");
    writePreset ("Tests/Head/Head 2.kivq5r", "soundbank=\"Studio\" tags=\"warm pad\" author=\"Bo\" description=\"Second\"");
    const auto head3 = writePreset ("Tests/Head/Head 3.kivq5r", "description=\"Third\"");

    struct Header { juce::String name, soundbank, tags, author, description; };
    // A file's header takes its folder's bank and tag unless it names its own.
    const Header loose { "Loose", "Loose Bank", "", "Cy", "At the top" };
    const Header head1 { "Head 1", "Tests", "Head", "Ann", "First" };
    const Header head2 { "Head 2", "Studio", "warm pad", "Bo", "Second" };
    const Header head3Header { "Head 3", "Tests", "Head", "", "Third" };

    EditorSession editor (GetParam());
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";

    const auto text = [&] (const char* id) { auto c = editor.find (id); return c ? c->text : juce::String ("<none>"); };
    const auto shown = [&]
    {
        return juce::StringArray { text ("browserName"), text ("browserSoundbank"), text ("browserTags"),
                                   text ("browserAuthor"), text ("browserDescription") }.joinIntoString ("|");
    };
    const auto expected = [] (const Header& h)
    {
        return juce::StringArray { h.name, h.soundbank, h.tags, h.author, h.description }.joinIntoString ("|");
    };
    const auto browserShowing = [&] { auto b = editor.find ("presetBrowser"); return b.has_value() && b->showing; };
    const auto openBrowser = [&]
    {
        ASSERT_TRUE (editor.clickComponent ("browserButton"));
        ASSERT_TRUE (editor.waitFor (browserShowing));
    };
    const auto closeBrowser = [&]
    {
        ASSERT_TRUE (editor.clickComponent ("browserClose"));
        ASSERT_TRUE (editor.waitFor ([&] { return ! browserShowing(); }));
    };
    const auto stateOf = [&]
    {
        juce::MemoryBlock state;
        editor.instance().getStateInformation (state);
        return state;
    };
    const auto restore = [&] (const juce::MemoryBlock& state)
    {
        editor.instance().setStateInformation (state.getData(), (int) state.getSize());
    };

    // Each route loads a sound other than the one before it, with the browser closed.
    const struct
    {
        const char* route;
        std::function<void()> load;
        const Header& header;
    } routes[] = {
        { "program change", [&] { editor.sendMidi (juce::MidiMessage::programChange (1, 1)); }, head1 },
        { "the bar's arrow", [&] { editor.clickComponent ("presetUpArrow"); }, head2 },
        { "the menu's preset tree", [&] { EXPECT_TRUE (pickMenuItem (editor, "Tests/Head/Head 3")); }, head3Header },
        { "the load dialog", [&] { EXPECT_TRUE (pickMenuItem (editor, "Load preset...")); EXPECT_TRUE (answerFileDialog (editor, "Loose.kivq5r", "Open")); }, loose },
    };
    juce::MemoryBlock stateOfHead2;
    for (const auto& route : routes)
    {
        route.load();
        EXPECT_TRUE (editor.waitFor ([&] { auto bar = editor.find ("presetBar"); return bar && bar->text == route.header.name; }))
            << route.route;
        if (route.header.name == "Head 2")
            stateOfHead2 = stateOf();
        openBrowser();
        EXPECT_TRUE (editor.waitFor ([&] { return shown() == expected (route.header); })) << route.route << ": " << shown();
        closeBrowser();
    }

    // A host state, with the browser open: the sound finds its file again, its record and its row.
    openBrowser();
    ASSERT_FALSE (stateOfHead2.isEmpty());
    restore (stateOfHead2);
    EXPECT_TRUE (editor.waitFor ([&] { return shown() == expected (head2); })) << "host state: " << shown();
    EXPECT_TRUE (editor.waitFor ([&] { return editor.find ("browserSave")->showing && editor.find ("browserDelete")->showing; }))
        << "the restored sound's row is selected";

    // A program change while open, the table filtered so that it does not list
    // the sound: the header shows it all the same, and SAVE writes an edit into its file.
    auto search = editor.find ("browserSearch");
    ASSERT_TRUE (search.has_value());
    editor.click (search->logical.getCentre());
    ASSERT_TRUE (editor.waitFor ([&] { auto c = editor.find ("browserSearch"); return c && c->focused; }));
    editor.typeText ("loose");
    ASSERT_TRUE (editor.waitFor ([&] { return text ("browserSearch") == "loose"; }));
    editor.sendMidi (juce::MidiMessage::programChange (1, 3));
    EXPECT_TRUE (editor.waitFor ([&] { return shown() == expected (head3Header); })) << "filtered: " << shown();

    auto author = editor.find ("browserAuthor");
    ASSERT_TRUE (author.has_value());
    editor.click (author->logical.getCentre());
    ASSERT_TRUE (editor.waitFor ([&] { auto c = editor.find ("browserAuthor"); return c && c->focused; }));
    editor.typeText ("dee");
    ASSERT_TRUE (editor.waitFor ([&] { return text ("browserAuthor") == "dee"; }));
    ASSERT_TRUE (editor.find ("browserSave")->showing);
    ASSERT_TRUE (editor.clickComponent ("browserSave"));
    EXPECT_TRUE (editor.waitFor ([&]
    {
        auto xml = juce::parseXML (head3);
        return xml != nullptr && xml->getStringAttribute ("author") == "dee" && xml->getStringAttribute ("description") == "Third";
    })) << head3.loadFileAsString();
    EXPECT_TRUE (editor.waitFor ([&] { return text ("browserAuthor") == "dee" && text ("browserName") == "Head 3"; })) << shown();

    if (testing::Test::HasFailure())
        editor.writePng (shotFile ("browser-header-routes-failure.png"));
}

// The routes that write files or restore a sound: the header shows the whole
// record of what is loaded (SAVE then writes into it), the bank chips list a
// bank an import made, and a sound restored from host state has its place in
// the list again (its row, its icons, the arrow's next preset), also from a
// state written before states named their preset file.
TEST_P (BrowserBothFormats, HeaderAndPlaceFollowSaveAsImportAndRestore)
{
    writePreset ("Tests/Head/Head 1.kivq5r", "author=\"Ann\" description=\"First\"");
    writePreset ("Tests/Head/Head 2.kivq5r", "tags=\"warm pad\" author=\"Bo\" description=\"Second\"");
    writePreset ("Tests/Head/Head 3.kivq5r", "description=\"Third\"");
    writePreset ("default.kivq5r", "soundbank=\"Start Bank\" tags=\"init soft\" author=\"Cy\" description=\"Start-up\"");
    // One tone dump named "Dumped", where the import's dialog starts (the preset folder).
    const auto syx = presetFolder().getChildFile ("Dump Bank.syx");
    {
        juce::MemoryOutputStream bytes;
        for (int b : { 0xf0, 0x41, 0x35, 0x00, 0x21, 0x20, 0x01 })
            bytes.writeByte ((char) b);
        const juce::String name ("Dumped");
        for (int i = 0; i < 59; ++i)
            bytes.writeByte (i < 10 ? (char) (i < name.length() ? name[i] : ' ') : (char) 0);
        bytes.writeByte ((char) 0xf7);
        syx.getParentDirectory().createDirectory();
        ASSERT_TRUE (syx.replaceWithData (bytes.getData(), bytes.getDataSize()));
    }

    EditorSession editor (GetParam());
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";

    const auto text = [&] (const char* id) { auto c = editor.find (id); return c ? c->text : juce::String ("<none>"); };
    const auto shown = [&]
    {
        return juce::StringArray { text ("browserName"), text ("browserSoundbank"), text ("browserTags"),
                                   text ("browserAuthor"), text ("browserDescription") }.joinIntoString ("|");
    };
    const auto showing = [&] (const char* id) { auto c = editor.find (id); return c.has_value() && c->showing; };
    const auto barIs = [&] (const juce::String& name) { return editor.waitFor ([&] { return text ("presetBar") == name; }); };
    const auto openBrowser = [&]
    {
        ASSERT_TRUE (editor.clickComponent ("browserButton"));
        ASSERT_TRUE (editor.waitFor ([&] { return showing ("presetBrowser"); }));
    };
    const auto closeBrowser = [&]
    {
        ASSERT_TRUE (editor.clickComponent ("browserClose"));
        ASSERT_TRUE (editor.waitFor ([&] { return ! showing ("presetBrowser"); }));
    };
    // Shown, and still so a while later: a rescan that empties the header comes after the first look.
    const auto headerHolds = [&] (const juce::String& expected)
    {
        if (! editor.waitFor ([&] { return shown() == expected; }, 30000))
            return false;
        editor.pump (1200);
        return shown() == expected;
    };
    const auto chipNamed = [&] (const juce::String& name)
    {
        for (auto& c : editor.probe().components)
            if (c.className == "FilterComponent" && c.text == name)
                return true;
        return false;
    };

    // "Save preset..." under a new name beside the current file, through its dialog.
    const auto saveAsTyped = [&] (const juce::String& proposed, const juce::String& typed)
    {
        ASSERT_TRUE (pickMenuItem (editor, "Save preset..."));
        std::optional<kivtest::ProbedComponent> nameBox;
        ASSERT_TRUE (editor.waitFor ([&] { nameBox = editor.findWithText (proposed, "TextEditor"); return nameBox && nameBox->showing; }));
        ASSERT_TRUE (editor.waitFor ([&] { auto row = editor.findWithText (proposed, "RowComponent"); return row && row->showing && row->toggle == 1; }, 30000));
        editor.click (nameBox->logical.getCentre());
        ASSERT_TRUE (editor.waitFor ([&] { auto box = editor.findWithText (proposed, "TextEditor"); return box && box->focused; }));
        editor.key ("End");
        for (int i = 0; i < 20; ++i)
            editor.key ("BackSpace");
        editor.typeText (typed);
        ASSERT_TRUE (editor.waitFor ([&] { return editor.findWithText (typed, "TextEditor").has_value(); }));
        auto saveAs = editor.findWithText ("Save", "TextButton");
        ASSERT_TRUE (saveAs.has_value());
        editor.click (saveAs->logical.getCentre());
        ASSERT_TRUE (barIs (typed));
    };

    // From the start-up sound, with the browser never opened yet.
    ASSERT_TRUE (barIs ("default"));
    saveAsTyped ("default.kivq5r", "mine");
    ASSERT_TRUE (presetFolder().getChildFile ("mine.kivq5r").existsAsFile());
    openBrowser();
    EXPECT_TRUE (headerHolds ("mine|Start Bank|init soft|Cy|Start-up")) << "after save-as from the start-up sound: " << shown();
    closeBrowser();

    ASSERT_TRUE (pickMenuItem (editor, "Tests/Head/Head 2"));
    ASSERT_TRUE (barIs ("Head 2"));
    openBrowser();
    EXPECT_TRUE (headerHolds ("Head 2|Tests|warm pad|Bo|Second")) << shown();
    closeBrowser();

    // Beside it: the header shows the copy whole.
    saveAsTyped ("Head 2.kivq5r", "copy");
    const auto copy = presetFolder().getChildFile ("Tests/Head/copy.kivq5r");
    ASSERT_TRUE (copy.existsAsFile());
    openBrowser();
    EXPECT_TRUE (headerHolds ("copy|Tests|warm pad|Bo|Second")) << "after save-as: " << shown();

    // Its SAVE writes an edit into the copy.
    auto author = editor.find ("browserAuthor");
    ASSERT_TRUE (author.has_value());
    editor.click (author->logical.getCentre());
    ASSERT_TRUE (editor.waitFor ([&] { auto c = editor.find ("browserAuthor"); return c && c->focused; }));
    editor.key ("End");
    editor.typeText ("x");
    ASSERT_TRUE (editor.waitFor ([&] { return text ("browserAuthor") == "Box"; })) << text ("browserAuthor");
    ASSERT_TRUE (editor.clickComponent ("browserSave"));
    EXPECT_TRUE (editor.waitFor ([&] { auto xml = juce::parseXML (copy); return xml != nullptr && xml->getStringAttribute ("author") == "Box"; }))
        << copy.loadFileAsString();
    closeBrowser();

    // A SysEx import: its bank has a chip, and the header names the sound's bank.
    ASSERT_TRUE (pickMenuItem (editor, "Import sysex preset or bank..."));
    ASSERT_TRUE (answerFileDialog (editor, "Dump Bank.syx", "Open"));
    ASSERT_TRUE (editor.waitFor ([&] { return presetFolder().getChildFile ("Dump Bank/Dumped.kivq5r").existsAsFile(); }, 30000));
    ASSERT_TRUE (barIs ("Dumped"));
    openBrowser();
    EXPECT_TRUE (editor.waitFor ([&] { return chipNamed ("Dump Bank"); }, 30000)) << "no chip of the imported bank";
    EXPECT_TRUE (editor.waitFor ([&] { return text ("browserName") == "Dumped" && text ("browserSoundbank") == "Dump Bank"; }))
        << "after the import: " << shown();
    closeBrowser();

    // Host state of Head 2, restored over another sound: the row, its icons and the next step.
    ASSERT_TRUE (pickMenuItem (editor, "Tests/Head/Head 2"));
    ASSERT_TRUE (barIs ("Head 2"));
    juce::MemoryBlock state;
    editor.instance().getStateInformation (state);
    // The same state as an older version wrote it: no file named in it. The
    // attribute's name is changed in place to one nobody reads, whatever
    // wrapping the format's host put around the document.
    juce::MemoryBlock olderState (state);
    ASSERT_EQ (renamePresetPath (olderState), 1) << "the state names its preset file once";

    for (const auto* which : { "this version's state", "an older version's state" })
    {
        const auto& restored = juce::String (which).startsWith ("this") ? state : olderState;
        ASSERT_TRUE (pickMenuItem (editor, "Tests/Head/Head 3"));
        ASSERT_TRUE (barIs ("Head 3"));
        editor.instance().setStateInformation (restored.getData(), (int) restored.getSize());
        ASSERT_TRUE (barIs ("Head 2")) << which;
        openBrowser();
        EXPECT_TRUE (headerHolds ("Head 2|Tests|warm pad|Bo|Second")) << which << ": " << shown();
        for (auto* icon : { "browserSave", "browserCopy", "browserDelete" })
            EXPECT_TRUE (showing (icon)) << which << ": " << icon;
        closeBrowser();
        editor.clickComponent ("presetUpArrow");
        EXPECT_TRUE (barIs ("Head 3")) << which << ": the step after Head 2, not the first preset: " << text ("presetBar");
    }

    if (testing::Test::HasFailure())
        editor.writePng (shotFile (juce::String ("browser-write-routes-failure-") + (GetParam() == ModuleFormat::vst3 ? "vst3" : "vst2") + ".png"));
}

INSTANTIATE_TEST_SUITE_P (BrowserInEditor, BrowserBothFormats, testing::Values (ModuleFormat::vst3, ModuleFormat::vst2),
                          [] (const testing::TestParamInfo<ModuleFormat>& info) { return info.param == ModuleFormat::vst3 ? "VST3" : "VST2"; });

TEST (BrowserInEditor, HostileFavouritesAndTagsCostLittleAndLoseNothing)
{
    // A preset folder of the user's own (no factory bank then): one preset with
    // 116,000 distinct tags, presets whose tags are a megabyte of blanks, and a
    // favourites file too large to read whole.
    const auto presets = home().getChildFile (".wembrook/KIV-Q5R/presets");
    const auto write = [&] (const juce::String& path, const juce::String& rootAttributes)
    {
        const auto file = presets.getChildFile (path);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kiv curprogram=\"0\" version=\"9\" " + rootAttributes
                              + "><programs><program programname=\"x\"/></programs></kiv>\n");
    };
    juce::StringArray manyTags;
    for (int i = 0; i < 116000; ++i)
        manyTags.add ("t" + juce::String::toHexString (i));
    const auto many = manyTags.joinIntoString (" ");
    write ("Big/Many.kivq5r", "tags=\"" + many + "\"");
    for (int i = 0; i < 4; ++i)
        write ("Big/Blank " + juce::String (i) + ".kivq5r", "tags=\"" + juce::String::repeatedString (" ", 1000000) + "\"");
    const auto favourites = presets.getChildFile ("favorite.txt");
    const auto stored = "Big  Blank 1\r\n" + juce::String::repeatedString ("Some Bank Some Preset\r\n", 50000);
    ASSERT_TRUE (favourites.replaceWithText (stored, false, false, nullptr));

    EditorSession editor (ModuleFormat::vst3);
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";

    ASSERT_TRUE (editor.clickComponent ("browserButton"));
    ASSERT_TRUE (editor.waitFor ([&] { auto b = editor.find ("presetBrowser"); return b.has_value() && b->showing; }));
    auto table = *editor.find ("presetTable");
    const float rowHeight = 32.0f * 1.1f;
    const auto secondRow = juce::Rectangle<float> (table.logical.getRight() - 60.0f, table.logical.getY() + 55.0f * 1.1f + rowHeight + 4.0f, 40.0f, rowHeight - 8.0f);
    ASSERT_TRUE (editor.waitFor ([&] { return kivtest::isNear (regionColour (editor, secondRow), juce::Colour (0xff1a1a1a), 4); }, 60000))
        << "no rows in the table";

    // The tag chips (built by the browser's timer after the rows): at most the
    // bounded tags of the one preset, and the bank's chip.
    const auto countChips = [&]
    {
        int n = 0;
        for (auto& c : editor.probe().components)
            n += c.className == "FilterComponent" ? 1 : 0;
        return n;
    };
    int chips = 0;
    EXPECT_TRUE (editor.waitFor ([&] { return (chips = countChips()) > 0; }));
    EXPECT_LE (chips, 64 + 1);

    // A star click: the file that could not be read whole is kept aside, the
    // user is told, and the new file holds the one star.
    editor.click ({ table.logical.getX() + 20.0f, secondRow.getCentreY() });
    std::optional<kivtest::ProbedComponent> ok;
    ASSERT_TRUE (editor.waitFor ([&] { auto d = editor.find ("KivDialogComponent"); ok = editor.findWithText ("OK", "KivButton");
                                       return d && d->showing && ok && ok->showing; }))
        << "no word about the favourites file";
    EXPECT_EQ (editor.find ("KivDialogComponent")->text, "icon:warning") << "a file set aside is told as a warning";
    EXPECT_EQ (presets.getChildFile ("favorite (unreadable).txt").loadFileAsString(), stored);
    EXPECT_EQ (favourites.loadFileAsString(), "Big  Blank 1");
    editor.click (ok->logical.getCentre());
    EXPECT_TRUE (editor.waitFor ([&] { auto d = editor.find ("KivDialogComponent"); return ! d || ! d->showing; }));
}
