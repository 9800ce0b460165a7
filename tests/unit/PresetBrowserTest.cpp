// The preset browser panel and the preset choosers, driven as the user does
// (button presses, typed fields, dialog answers, the choosers' completion
// handlers) on a preset folder of their own: load on selection, zoom kept in
// the settings, save, rename, copy and soft delete with their file names, and
// hostile names refused with the folder unchanged.

#include "PresetTree.h"
#include "ScopedHome.h"

#include "ui/browser/KivPresetBrowserComponent.h"
#include "catalogue/PresetFileOperations.h"
#include "core/IKivProcessorInterface.h"
#include "core/KivPresetNames.h"
#include "core/KivPropertiesBase.h"
#include "ui/editor/KivComponent.h"
#include "ui/kit/KivLookAndFeel.h"
// Written by the build from the factory bank file (resources/Bank.cmake).
#include "KivBankData.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace
{
    /** The processor's preset side as the browser sees it, recording the calls. */
    struct FakeProcessor : IKivLoadPresetBrowser
    {
        juce::String path, name = "Init";
        juce::StringArray loads, saves;
        bool saveFails = false;
        juce::File folder;

        // How a load fails as the processor's does: a file that is no preset,
        // or any file while MIDI learn is armed, changes nothing at all.
        enum class Load { loads, notAPreset, learnArmed };
        Load load = Load::loads;

        void loadPreset (const juce::String& fullPath) override
        {
            if (fullPath.isEmpty() || ! juce::File (fullPath).existsAsFile() || load == Load::learnArmed)
                return;
            loads.add (fullPath);
            if (load != Load::loads)
                return;
            path = fullPath;
            name = juce::File (fullPath).getFileNameWithoutExtension();
        }

        bool savePreset (const juce::String& fullPath) override
        {
            saves.add (fullPath);
            if (saveFails || ! juce::File (fullPath).replaceWithText (document()))
                return false;
            ++written;
            path = fullPath;
            name = juce::File (fullPath).getFileNameWithoutExtension();
            return true;
        }

        int written = 0;
        int getPresetFilesWritten() override { return written; }
        juce::String getProgramFullPath() override { return path; }
        juce::String getProgramNameInternal() override { return name; }
        void setProgramFullPath (const juce::String& p) override { path = p; }
        void setProgramNameInternal (const juce::String& n) override { name = n; }
        juce::File getDefaultPresetDirectory() override { return folder; }
    };

    /** Every file under the folder with its content: "unchanged" means equal maps. */
    std::map<juce::String, juce::String> snapshot (const juce::File& root)
    {
        std::map<juce::String, juce::String> files;
        for (auto& file : root.findChildFiles (juce::File::findFiles, true, "*"))
            files[file.getRelativePathFrom (root)] = file.loadFileAsString();
        return files;
    }

    void press (juce::Button& button)
    {
        // A momentary icon button: on at the press, off at the release.
        button.setToggleState (true, juce::sendNotification);
        button.setToggleState (false, juce::sendNotification);
    }

    struct BrowserFixture : ::testing::Test
    {
        ScopedHome home;
        bool noBank = home.keepFactoryBankOut();
        PresetTree tree;
        FakeProcessor processor;
        std::unique_ptr<KivPropertiesBase> settings = std::make_unique<KivPropertiesBase>();
        juce::Component parent;
        std::unique_ptr<KivPresetBrowserComponent> browser;

        void SetUp() override
        {
            tree.add ("Factory/Pads/Pad.kivq5r", document ("tags=\"warm\" author=\"A\" soundbank=\"Factory\" description=\"d\""));
            tree.add ("Factory/Pads/Other.kivq5r", document());
            tree.add ("Factory/Bass/Sub.kivq5r", document());
            processor.folder = tree.root;
            parent.setSize (1400, 900);
        }

        void open()
        {
            browser = std::make_unique<KivPresetBrowserComponent> (parent, processor, *settings, tree.rootPath());
            parent.addAndMakeVisible (*browser);
            browser->resized();
            browser->readAllPresets (false);
            settle();
        }

        void settle()
        {
            ASSERT_TRUE (waitFor ([this] { return browser->listBox->loaded || ! browser->listBox->isScanning(); }));
            browser->handleScanResult();
            EXPECT_FALSE (browser->isBusy());
        }

        int rowOf (const juce::String& name) const
        {
            auto& rows = browser->listBox->visiblePresets;
            for (int i = 0; i < rows.size(); ++i)
                if (rows[i].name == name)
                    return i;
            return -1;
        }

        void select (const juce::String& name)
        {
            const int row = rowOf (name);
            ASSERT_GE (row, 0) << name;
            browser->listBox->table.selectRow (row);
            // The table tells the browser through an asynchronous change message.
            ASSERT_TRUE (waitFor ([&] { return browser->listBox->getSelectedPreset().name == name && ! browser->listBox->isScanning()
                                               && processor.path == browser->listBox->getSelectedPreset().filePath; }));
        }

        juce::File file (const juce::String& relative) const { return tree.root.getChildFile (relative); }
    };
}

TEST_F (BrowserFixture, SelectingARowLoadsItAndShowsItsMetadata)
{
    open();
    ASSERT_EQ (browser->listBox->getNumRows(), 3);
    select ("Pad");
    EXPECT_EQ (processor.loads.joinIntoString ("|"), file ("Factory/Pads/Pad.kivq5r").getFullPathName());
    EXPECT_EQ (browser->infoPanel->authorEditor.getText(), "A");
    EXPECT_EQ (browser->infoPanel->soundbankEditor.getText(), "Factory");
    EXPECT_EQ (browser->infoPanel->tagsEditor.getText(), "warm");
    EXPECT_EQ (browser->nameEditor.getText(), "Pad");
    EXPECT_TRUE (browser->saveButton->isVisible() && browser->copyButton->isVisible() && browser->deleteButton->isVisible());
    EXPECT_NEAR (browser->saveButton->getAlpha(), 0.5f, 0.01f);
}

// A preset listed but too large to read: selecting it says why (once for
// that file) instead of doing nothing.
TEST_F (BrowserFixture, SelectingAPresetThatCannotBeReadSaysWhy)
{
    const auto huge = tree.add ("Factory/Pads/Huge.kivq5r", document());
    ASSERT_EQ (truncate (huge.getFullPathName().toRawUTF8(), 200 << 20), 0);
    open();
    const int row = rowOf ("Huge");
    ASSERT_GE (row, 0);
    browser->listBox->table.selectRow (row);
    ASSERT_TRUE (waitFor ([&] { return browser->dialog != nullptr; }));
    EXPECT_TRUE (browser->dialog->getMessage().contains ("Huge.kivq5r") && browser->dialog->getMessage().contains ("larger"))
        << browser->dialog->getMessage();
    EXPECT_FALSE (processor.loads.contains (huge.getFullPathName()));
}

// A preset edited by hand that the reader refuses: the notice says what the
// reader found and where, so that the player can mend the file.
TEST_F (BrowserFixture, APresetTheReaderRefusesSaysWhatAndWhere)
{
    tree.add ("Factory/Pads/Salt.kivq5r", "<kiv description=\"Salt & pepper\"><programs><program/></programs></kiv>");
    open();
    const int row = rowOf ("Salt");
    ASSERT_GE (row, 0);
    browser->listBox->table.selectRow (row);
    ASSERT_TRUE (waitFor ([&] { return browser->dialog != nullptr; }));
    EXPECT_EQ (browser->dialog->getMessage(), "\"Salt.kivq5r\" is no preset this plug-in can read "
                                              "(line 1, column 25: not well-formed (invalid token)).");
    EXPECT_TRUE (processor.loads.isEmpty());
}

TEST_F (BrowserFixture, ZoomIsLimitedAndKeptInTheSettings)
{
    struct Case { const char* stored; float opened; const char* storedAfter; };
    for (auto c : { Case { nullptr, 1.1f, "1.1" }, Case { "0.2", 0.41f, "0.41" }, Case { "12", 1.1f, "1.1" }, Case { "abc", 0.41f, "0.41" } })
    {
        if (c.stored != nullptr)
            settings->setProperty (browserScaleProperty, c.stored);
        KivPresetBrowserComponent panel (parent, processor, *settings, tree.rootPath());
        EXPECT_FLOAT_EQ (panel.getScaling(), c.opened) << (c.stored != nullptr ? c.stored : "none");
        EXPECT_EQ (settings->getProperty (browserScaleProperty, {}), c.storedAfter);
    }

    open();
    browser->setScaling (1.5f);
    browser->zoomInButton.triggerClick();
    ASSERT_TRUE (waitFor ([&] { return browser->zoomInButton.getToggleState(); }));
    EXPECT_FLOAT_EQ (browser->getScaling(), 1.5f);

    browser->zoomOutButton.triggerClick();
    ASSERT_TRUE (waitFor ([&] { return browser->getScaling() < 1.5f; }));
    EXPECT_FLOAT_EQ (browser->getScaling(), 1.5f * 0.95f);
    EXPECT_EQ (settings->getProperty (browserScaleProperty, {}).getFloatValue(), browser->getScaling());
    EXPECT_EQ (browser->listBox->table.getRowHeight(), (int) (32.0f * browser->getScaling()));

    // A new browser opens at the stored zoom.
    KivPresetBrowserComponent again (parent, processor, *settings, tree.rootPath());
    EXPECT_FLOAT_EQ (again.getScaling(), 1.5f * 0.95f);
}

TEST_F (BrowserFixture, SaveWritesOnlyTheEditedMetadata)
{
    open();
    select ("Pad");
    browser->infoPanel->tagsEditor.setText ("bass, Pad;bass  lead", true);
    // Text-change notes arrive through the message loop, as typing does.
    ASSERT_TRUE (waitFor ([&] { return browser->infoPanel->tagsEdited; }));
    EXPECT_FLOAT_EQ (browser->saveButton->getAlpha(), 1.0f);
    press (*browser->saveButton);

    auto stored = juce::parseXML (file ("Factory/Pads/Pad.kivq5r"));
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getStringAttribute ("tags"), "bass Pad lead");
    EXPECT_EQ (stored->getStringAttribute ("author"), "A");
    EXPECT_EQ (stored->getStringAttribute ("description"), "d");
    EXPECT_NE (stored->getChildByName ("programs"), nullptr) << "the program is written back with the metadata";
    EXPECT_EQ (browser->listBox->getSelectedPreset().tags.joinIntoString ("|"), "bass|Pad|lead");
    EXPECT_NEAR (browser->saveButton->getAlpha(), 0.5f, 0.01f);

    browser->infoPanel->descriptionEditor.setText ("new words", true);
    ASSERT_TRUE (waitFor ([&] { return browser->infoPanel->descriptionEdited; }));
    press (*browser->saveButton);
    stored = juce::parseXML (file ("Factory/Pads/Pad.kivq5r"));
    EXPECT_EQ (stored->getStringAttribute ("description"), "new words");
    EXPECT_EQ (stored->getStringAttribute ("tags"), "bass Pad lead");
    EXPECT_EQ (stored->getStringAttribute ("soundbank"), "Factory");
}

TEST_F (BrowserFixture, TextFieldsTakeAndShowBoundedText)
{
    // A file's long texts show cut to what each field takes; a paste is cut
    // the same way (a paste goes through insertTextAtCaret, as typing does).
    const auto word = juce::String::repeatedString ("w", 300000);
    tree.add ("Factory/Pads/Long.kivq5r", document ("author=\"" + word + "\" description=\"" + word + "\" tags=\"" + word + "\""));
    open();
    select ("Long");
    auto& info = *browser->infoPanel;
    EXPECT_EQ (info.descriptionEditor.getText().length(), PresetInfoComponent::maxDescriptionChars);
    EXPECT_EQ (info.authorEditor.getText().length(), PresetInfoComponent::maxNameChars);
    EXPECT_EQ (info.tagsEditor.getText(), juce::String::repeatedString ("w", PresetData::maxTagLength));

    // Only the edited field is written back: the author keeps its whole text in the file.
    info.descriptionEditor.setText ("short", true);
    ASSERT_TRUE (waitFor ([&] { return info.descriptionEdited; }));
    press (*browser->saveButton);
    const auto stored = juce::parseXML (file ("Factory/Pads/Long.kivq5r"));
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getStringAttribute ("description"), "short");
    EXPECT_EQ (stored->getStringAttribute ("author"), word);

    const auto paste = juce::String::repeatedString ("p", 10000);
    const std::pair<juce::TextEditor*, int> fields[] = {
        { &info.authorEditor, PresetInfoComponent::maxNameChars }, { &info.soundbankEditor, PresetInfoComponent::maxNameChars },
        { &info.tagsEditor, PresetInfoComponent::maxTagsChars }, { &info.descriptionEditor, PresetInfoComponent::maxDescriptionChars },
        { browser->searchEditor.get(), PresetInfoComponent::maxNameChars }, { &browser->nameEditor, PresetInfoComponent::maxNameChars },
    };
    for (auto& [field, limit] : fields)
    {
        field->setText ({}, false);
        field->insertTextAtCaret (paste);
        EXPECT_EQ (field->getText().length(), limit);
    }
}

TEST_F (BrowserFixture, RenameMovesTheFileAndTheCurrentPreset)
{
    open();
    select ("Pad");
    browser->nameEditor.setText ("  Warm Pad  ", true);
    press (*browser->saveButton);

    EXPECT_FALSE (file ("Factory/Pads/Pad.kivq5r").exists());
    EXPECT_TRUE (file ("Factory/Pads/Warm Pad.kivq5r").existsAsFile());
    EXPECT_EQ (processor.name, "Warm Pad");
    EXPECT_EQ (processor.path, file ("Factory/Pads/Warm Pad.kivq5r").getFullPathName());
    EXPECT_EQ (browser->listBox->getSelectedPreset().name, "Warm Pad");
}

TEST_F (BrowserFixture, HostileNamesAreRefusedWithTheFolderUnchanged)
{
    open();
    select ("Pad");
    const auto before = snapshot (tree.root);

    for (const auto* name : { "../Escaped", "Sub/Dir", "..", "a..b", "", "   ", "bad\x01name", "tab\tname", "back\\slash", "Other" })
    {
        SCOPED_TRACE (juce::String (name).quoted());
        browser->nameEditor.setText (name, true);
        press (*browser->saveButton);
        EXPECT_EQ (snapshot (tree.root), before);
        EXPECT_EQ (processor.name, "Pad");
        EXPECT_EQ (browser->nameEditor.getText(), "Pad") << "the field shows the name the file kept";
        ASSERT_NE (browser->dialog, nullptr);
        EXPECT_TRUE (browser->dialog->getMessage().contains (juce::String (name) == "Other" ? "is in this folder already"
                                                                                           : "cannot be a preset name"))
            << browser->dialog->getMessage();
        browser->dialog.reset();
    }
    EXPECT_FALSE (file ("Escaped.kivq5r").exists());
    EXPECT_FALSE (tree.root.getParentDirectory().getChildFile ("Escaped.kivq5r").exists());
}

TEST_F (BrowserFixture, SaveAfterAFailedLoadRenamesNothing)
{
    tree.add ("User/Leads/Broken.kivq5r", "not a preset");
    tree.add ("User/Leads/Odd.kivq5r", "<other><programs><program/></programs></other>");
    open();

    for (auto failure : { FakeProcessor::Load::notAPreset, FakeProcessor::Load::learnArmed })
        for (const juce::String selected : { "Broken", "Odd" })
        {
            SCOPED_TRACE (selected + (failure == FakeProcessor::Load::learnArmed ? " with learn armed" : ""));
            processor.load = FakeProcessor::Load::loads;
            select ("Sub");
            const auto before = snapshot (tree.root);

            processor.load = failure;
            browser->listBox->table.selectRow (rowOf (selected));
            // The field names the selected file, not the sound still playing.
            ASSERT_TRUE (waitFor ([&] { return browser->nameEditor.getText() == selected; })) << browser->nameEditor.getText();
            EXPECT_EQ (processor.name, "Sub") << "the load failed: the sound is still Sub";

            press (*browser->saveButton);
            EXPECT_EQ (snapshot (tree.root), before);
        }
}

TEST_F (BrowserFixture, FiltersAndReloadKeepTheSortAndTheHighlightedPreset)
{
    tree.add ("Factory/Pads/Zed.kivq5r", document ("tags=\"warm\""));
    tree.add ("Factory/Pads/Alpha.kivq5r", document ("tags=\"warm\""));
    open();
    const auto names = [&]
    {
        juce::StringArray shown;
        for (auto& record : browser->listBox->visiblePresets)
            shown.add (record.name);
        return shown;
    };

    // NAME, descending, as a click on its header leaves it; Other is highlighted.
    browser->listBox->table.getHeader().setSortColumnId (2, false);
    select ("Other");
    EXPECT_EQ (names(), juce::StringArray ({ "Zed", "Sub", "Pad", "Other", "Alpha" }));

    const auto expectKept = [&] (const juce::StringArray& expected)
    {
        EXPECT_EQ (names().joinIntoString (","), expected.joinIntoString (","));
        EXPECT_EQ (browser->listBox->getSelectedPreset().name, "Other");
        EXPECT_EQ (browser->listBox->table.getNumSelectedRows(), 1);
    };

    browser->searchEditor->setText ("e", true); // Zed, Other
    ASSERT_TRUE (waitFor ([&] { return browser->listBox->getNumRows() == 2; }));
    expectKept ({ "Zed", "Other" });
    browser->searchEditor->setText ({}, true);
    ASSERT_TRUE (waitFor ([&] { return browser->listBox->getNumRows() == 5; }));
    expectKept ({ "Zed", "Sub", "Pad", "Other", "Alpha" });

    browser->favoritesOnly = false;
    browser->filterChanged();
    expectKept ({ "Zed", "Sub", "Pad", "Other", "Alpha" });

    press (browser->reloadButton);
    settle();
    expectKept ({ "Zed", "Sub", "Pad", "Other", "Alpha" });

    // The sort moves the rows; the highlight goes with its preset.
    browser->listBox->table.getHeader().setSortColumnId (2, true); // the table hears of it through the message loop
    ASSERT_TRUE (waitFor ([&] { return names()[0] == "Alpha"; }));
    expectKept ({ "Alpha", "Other", "Pad", "Sub", "Zed" });
}

TEST_F (BrowserFixture, PresetsSavedOrLoadedElsewhereShowWithoutReload)
{
    open();
    select ("Pad");
    browser->searchEditor->setText ("pad", true); // a filter the user set stays: Pad and Other (in Pads)
    ASSERT_TRUE (waitFor ([&] { return browser->listBox->getNumRows() == 2; }));

    // Save As from the options menu while the browser is open.
    const auto saved = file ("Factory/Pads/Saved.kivq5r");
    ASSERT_TRUE (processor.savePreset (saved.getFullPathName()));
    browser->followProcessor();
    settle();
    browser->followProcessor();
    ASSERT_TRUE (waitFor ([&] { return browser->listBox->getSelectedPreset().filePath == saved.getFullPathName(); }));
    EXPECT_EQ (browser->searchEditor->getText(), "pad");
    ASSERT_TRUE (waitFor ([&] { return browser->nameEditor.getText() == "Saved"; })) << browser->nameEditor.getText();

    // A preset loaded elsewhere (menu, arrows) is the one the header shows.
    processor.loadPreset (file ("Factory/Pads/Pad.kivq5r").getFullPathName());
    browser->followProcessor();
    ASSERT_TRUE (waitFor ([&] { return browser->nameEditor.getText() == "Pad"; })) << browser->nameEditor.getText();
    EXPECT_EQ (browser->listBox->getSelectedPreset().name, "Pad");
}

TEST_F (BrowserFixture, CutHeaderFieldsEndInAnEllipsisClearOfTheNextLabel)
{
    open();
    select ("Pad");
    auto& info = *browser->infoPanel;

    // The tags field ends within the panel, above "Description:"; the sound bank well before "Author:".
    EXPECT_LE (info.tagsEditor.getRight(), info.getWidth());
    EXPECT_LE (info.tagsEditor.getBottom(), info.descriptionLabel.getY());
    EXPECT_GE (info.authorLabel.getX() - info.soundbankEditor.getRight(), 12);

    // A cut author ends in an ellipsis after its last whole letter: the field's
    // last pixels stay clear, and the ellipsis' dots are ink just before them.
    const auto field = [&] (const juce::String& author)
    {
        info.authorEditor.setText (author, false);
        return info.createComponentSnapshot (info.authorEditor.getBounds(), false);
    };
    const auto inkIn = [] (const juce::Image& image, int fromRight, int columns)
    {
        const auto background = image.getPixelAt (image.getWidth() - 1, 0);
        for (int x = image.getWidth() - fromRight; x < image.getWidth() - fromRight + columns; ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y) != background)
                    return true;
        return false;
    };
    const auto cut = field (juce::String::repeatedString ("W", 200));
    EXPECT_FALSE (inkIn (cut, 3, 3)) << "a letter runs to the edge";
    EXPECT_TRUE (inkIn (cut, 40, 37)) << "no ellipsis";
    EXPECT_FALSE (inkIn (field ("Ann"), 40, 40)) << "a short name gets no ellipsis";
}

// At the editor's default size and in its fonts, the header shows every
// author of the factory bank whole (no ellipsis), and its "Author:" caption.
TEST_F (BrowserFixture, HeaderShowsEveryFactoryAuthorWholeAtTheDefaultSize)
{
    juce::StringArray authors;
    const auto bank = juce::parseXML (juce::String::fromUTF8 (KivBankData::factory_KIVQ5R_kivq5rAll,
                                                              KivBankData::factory_KIVQ5R_kivq5rAllSize));
    ASSERT_NE (bank, nullptr);
    std::function<void (const juce::XmlElement&)> collect = [&] (const juce::XmlElement& element)
    {
        if (element.hasAttribute ("author"))
            authors.addIfNotAlreadyThere (element.getStringAttribute ("author"));
        for (auto* child : element.getChildIterator())
            collect (*child);
    };
    collect (*bank);
    ASSERT_TRUE (authors.contains (factoryAuthor)) << authors.joinIntoString ("|");

    // The editor makes its look and feel the default, and so Roboto the fields' face.
    KivLookAndFeel lookAndFeel;
    KivLookAndFeelBase::makeDefault (&lookAndFeel);
    struct Restore { ~Restore() { KivLookAndFeelBase::makeDefault (nullptr); } } restore;

    parent.setSize (KivComponent::logicalWidth, KivComponent::heightWithKeyboard);
    open();
    auto& info = *browser->infoPanel;
    ASSERT_TRUE (info.font.getTypefacePtr() == lookAndFeel.getTypefaceForFont (info.font)) << "not the editor's face";

    const auto& caption = info.authorLabel;
    EXPECT_LE (info.font.getStringWidthFloat (caption.getText()) + (float) caption.getBorderSize().getLeftAndRight(),
               (float) caption.getWidth());
    EXPECT_GE (info.authorEditor.getX(), caption.getRight());
    EXPECT_LE (info.authorEditor.getRight(), info.getWidth());
    for (const auto& author : authors)
    {
        info.authorEditor.setText (author, false);
        EXPECT_LE (info.font.getStringWidthFloat (author) + (float) info.authorEditor.getLeftIndent(),
                   (float) info.authorEditor.getWidth())
            << author;
    }
    browser.reset();
}

TEST_F (BrowserFixture, ANameFieldLeftFromAnotherPresetRenamesNothing)
{
    open();
    select ("Pad");
    const auto before = snapshot (tree.root);

    // A search hides Pad, the sound loaded, and leaves no row selected: the
    // header still shows Pad, so SAVE renames Pad and nothing else.
    browser->searchEditor->setText ("Sub", true);
    ASSERT_TRUE (waitFor ([&] { return browser->listBox->getNumRows() == 1; }));
    ASSERT_EQ (browser->listBox->getSelectedPreset().filePath, juce::String());
    ASSERT_EQ (browser->nameEditor.getText(), "Pad");
    browser->nameEditor.setText ("Renamed", true);
    press (*browser->saveButton);
    auto renamed = before;
    renamed.erase ("Factory/Pads/Pad.kivq5r");
    renamed["Factory/Pads/Renamed.kivq5r"] = before.at ("Factory/Pads/Pad.kivq5r");
    EXPECT_EQ (snapshot (tree.root), renamed);
    EXPECT_EQ (processor.path, file ("Factory/Pads/Renamed.kivq5r").getFullPathName());

    // A row whose file vanished does not refresh the field: it is not renamed either.
    browser->searchEditor->setText ({}, true);
    ASSERT_TRUE (waitFor ([&] { return browser->listBox->getNumRows() == 3; }));
    file ("Factory/Pads/Other.kivq5r").moveFileTo (file ("Other.moved"));
    const auto moved = snapshot (tree.root);
    browser->listBox->table.selectRow (rowOf ("Other"));
    browser->nameEditor.setText ("Renamed", true);
    press (*browser->saveButton);
    EXPECT_EQ (snapshot (tree.root), moved);
}

TEST_F (BrowserFixture, CopyMakesANumberedSibling)
{
    open();
    select ("Pad");
    press (*browser->copyButton);
    EXPECT_TRUE (file ("Factory/Pads/Pad_000.kivq5r").existsAsFile());
    EXPECT_EQ (file ("Factory/Pads/Pad_000.kivq5r").loadFileAsString(), file ("Factory/Pads/Pad.kivq5r").loadFileAsString());
    EXPECT_EQ (processor.path, file ("Factory/Pads/Pad_000.kivq5r").getFullPathName());
    settle();
    EXPECT_EQ (browser->listBox->getNumRows(), 4);

    select ("Pad");
    press (*browser->copyButton);
    EXPECT_TRUE (file ("Factory/Pads/Pad_001.kivq5r").existsAsFile());
    settle();
}

TEST_F (BrowserFixture, DeleteParksTheFileOfThePresetTheDialogNamed)
{
    open();
    select ("Pad");
    press (*browser->deleteButton);
    ASSERT_NE (browser->dialog, nullptr);
    EXPECT_EQ (browser->dialog->getMessage(), "Delete the Preset \"Pad\" ?");
    EXPECT_EQ (browser->dialog->getParentComponent(), browser.get());

    // The selection moves on while the dialog is open: still Pad is deleted.
    select ("Sub");
    press (*browser->dialog->getButton (1));
    EXPECT_EQ (browser->dialog->getParentComponent(), nullptr);
    EXPECT_FALSE (file ("Factory/Pads/Pad.kivq5r").exists());
    EXPECT_TRUE (file ("Factory/Pads/Pad.kivq5r.kivq5r.deleted").existsAsFile());
    EXPECT_TRUE (file ("Factory/Bass/Sub.kivq5r").existsAsFile());
    settle();
    EXPECT_EQ (browser->listBox->getNumRows(), 2);

    // A second preset of that name parks beside the first without replacing it.
    tree.add ("Factory/Pads/Pad.kivq5r", document ("author=\"second\""));
    browser->readAllPresets (true);
    settle();
    select ("Pad");
    press (*browser->deleteButton);
    press (*browser->dialog->getButton (0)); // CANCEL
    EXPECT_TRUE (file ("Factory/Pads/Pad.kivq5r").existsAsFile());
    press (*browser->deleteButton);
    press (*browser->dialog->getButton (1));
    EXPECT_TRUE (file ("Factory/Pads/Pad.kivq5r.kivq5r_000.deleted").existsAsFile());
    EXPECT_FALSE (file ("Factory/Pads/Pad.kivq5r").exists());
    EXPECT_EQ (juce::parseXML (file ("Factory/Pads/Pad.kivq5r.kivq5r.deleted"))->getStringAttribute ("author"), "A");
    settle();
}

TEST_F (BrowserFixture, OpenFolderPassesThePathAsOneArgument)
{
    // A stand-in opener first on PATH writes each argument it gets on a line.
    const auto bin = tree.root.getSiblingFile (tree.root.getFileName() + "-bin");
    bin.createDirectory();
    const auto log = bin.getChildFile ("args.txt");
    const auto opener = bin.getChildFile ("xdg-open");
    opener.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log.getFullPathName() + "'; done\n", false, false, nullptr);
    opener.setExecutePermission (true);
    const auto previousPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    setenv ("PATH", (bin.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);

    const auto odd = tree.root.getChildFile ("odd $(touch pwned); name 'x'");
    odd.createDirectory();
    KivPresetBrowserComponent panel (parent, processor, *settings, odd.getFullPathName() + "/");
    panel.openPresetFolder();
    const bool written = waitFor ([&] { return log.existsAsFile() && log.loadFileAsString().endsWithChar ('\n'); });
    setenv ("PATH", previousPath.toRawUTF8(), 1);

    ASSERT_TRUE (written);
    EXPECT_EQ (log.loadFileAsString(), odd.getFullPathName() + "\n");
    EXPECT_FALSE (tree.root.getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());

    // Without an opener the browser says where the presets are.
    setenv ("PATH", bin.getChildFile ("empty").getFullPathName().toRawUTF8(), 1);
    panel.openPresetFolder();
    setenv ("PATH", previousPath.toRawUTF8(), 1);
    ASSERT_NE (panel.dialog, nullptr);
    EXPECT_TRUE (panel.dialog->getMessage().contains (odd.getFullPathName())) << panel.dialog->getMessage();
    EXPECT_EQ (panel.dialog->getParentComponent(), &panel);
    bin.deleteRecursively();
}

TEST_F (BrowserFixture, SaveAsChooserAddsTheExtensionAndChecksAgain)
{
    PresetAccessUtility chooser ("PreviousSampleSavePathKey", processor, parent, *settings, tree.rootPath(), "kivq5r");
    juce::StringArray asked, failures;
    bool answer = false;
    chooser.confirmReplace = [&] (const juce::File& f, std::function<void (bool)> reply) { asked.add (f.getFileName()); reply (answer); };
    chooser.reportSaveFailure = [&] (const juce::File& f, const juce::String&) { failures.add (f.getFileName()); };

    const auto folder = tree.root.getChildFile ("Chosen");
    folder.createDirectory();
    chooser.saveChosenFile (folder.getChildFile ("Plain"));
    chooser.saveChosenFile (folder.getChildFile ("CAPS.KIVQ5R"));
    chooser.saveChosenFile (folder.getChildFile ("notes.txt"));
    EXPECT_EQ (processor.saves.joinIntoString ("|"),
               folder.getChildFile ("Plain.kivq5r").getFullPathName() + "|" + folder.getChildFile ("CAPS.KIVQ5R").getFullPathName()
                   + "|" + folder.getChildFile ("notes.txt.kivq5r").getFullPathName());
    EXPECT_EQ (settings->getProperty ("PreviousSampleSavePathKey", {}), folder.getFullPathName());
    EXPECT_TRUE (asked.isEmpty());

    // The dialog warned about "Plain"; "Plain.kivq5r" exists: asked again, kept on "no".
    const auto stored = folder.getChildFile ("Plain.kivq5r").loadFileAsString();
    folder.getChildFile ("Plain.kivq5r").replaceWithText ("mine");
    chooser.saveChosenFile (folder.getChildFile ("Plain"));
    EXPECT_EQ (asked.joinIntoString ("|"), "Plain.kivq5r");
    EXPECT_EQ (folder.getChildFile ("Plain.kivq5r").loadFileAsString(), "mine");
    answer = true;
    chooser.saveChosenFile (folder.getChildFile ("Plain"));
    EXPECT_EQ (folder.getChildFile ("Plain.kivq5r").loadFileAsString(), stored);

    // A failed save is reported and changes nothing, the remembered folder included.
    processor.saveFails = true;
    const auto elsewhere = tree.root.getChildFile ("Elsewhere");
    elsewhere.createDirectory();
    chooser.saveChosenFile (elsewhere.getChildFile ("Fails"));
    EXPECT_EQ (failures.joinIntoString ("|"), "Fails.kivq5r");
    EXPECT_EQ (settings->getProperty ("PreviousSampleSavePathKey", {}), folder.getFullPathName());

    // Cancelled: nothing.
    const auto count = processor.saves.size();
    chooser.saveChosenFile ({});
    EXPECT_EQ (processor.saves.size(), count);
}

TEST_F (BrowserFixture, SaveAsStartsBesideTheCurrentPresetOrInTheRememberedFolder)
{
    PresetAccessUtility chooser ("PreviousSampleSavePathKey", processor, parent, *settings, tree.rootPath(), "kivq5r");
    processor.name = "Lead";
    EXPECT_EQ (chooser.getInitialSaveFile(), tree.root.getChildFile ("Lead.kivq5r")) << "nothing remembered: the preset folder";

    const auto some = tree.root.getChildFile ("some/folder");
    some.createDirectory();
    settings->setProperty ("PreviousSampleSavePathKey", some.getFullPathName());
    processor.path = "/nowhere/gone.kivq5r";
    EXPECT_EQ (chooser.getInitialSaveFile(), some.getChildFile ("Lead.kivq5r"));

    processor.path = file ("Factory/Bass/Sub.kivq5r").getFullPathName();
    EXPECT_EQ (chooser.getInitialSaveFile(), file ("Factory/Bass/Lead.kivq5r"));

    // Loading through the dialog leaves the remembered folder alone.
    chooser.loadChosenUrl (juce::URL (file ("Factory/Pads/Pad.kivq5r")));
    EXPECT_EQ (processor.path, file ("Factory/Pads/Pad.kivq5r").getFullPathName());
    EXPECT_EQ (settings->getProperty ("PreviousSampleSavePathKey", {}), some.getFullPathName());

    // A file that is no well-formed preset (JUCE's reader took this one) is
    // not loaded, and the user is told.
    juce::StringArray told;
    chooser.reportLoadFailure = [&] (const juce::File& f, const juce::String& why) { told.add (f.getFileName() + ": " + why); };
    const auto junk = tree.root.getChildFile ("Junk.kivq5r");
    ASSERT_TRUE (junk.replaceWithText ("<kiv curprogram=\"0\" version=\"9\"><programs><program Volume=\"0.1\"/></programs></kiv>junk"));
    chooser.loadChosenUrl (juce::URL (junk));
    EXPECT_EQ (processor.path, file ("Factory/Pads/Pad.kivq5r").getFullPathName());
    EXPECT_EQ (told.joinIntoString ("|"), "Junk.kivq5r: \"Junk.kivq5r\" is no preset this plug-in can read "
                                          "(line 1, column 83: junk after document element).");
}

// A program name comes from presets, host state and SysEx: whatever it holds,
// the dialog proposes one plain file name inside its start folder.
TEST_F (BrowserFixture, SaveAsProposesOnlyASafeNameInsideTheFolder)
{
    PresetAccessUtility chooser ("PreviousSampleSavePathKey", processor, parent, *settings, tree.rootPath(), "kivq5r");
    struct Case { const char* name; const char* proposed; };
    for (const auto& c : { Case { "../../etc/cron.d/x", "etccron.dx" }, Case { "~/.bashrc", "bashrc" }, Case { "/tmp/abs", "tmpabs" },
                           Case { "..", "Preset" }, Case { "~", "Preset" }, Case { "", "Preset" }, Case { "a\\b\tc", "abc" },
                           Case { "Warm Pad 2", "Warm Pad 2" } })
    {
        processor.name = juce::String::fromUTF8 (c.name);
        const auto proposed = chooser.getInitialSaveFile();
        EXPECT_EQ (proposed.getParentDirectory(), tree.root) << c.name << " -> " << proposed.getFullPathName();
        EXPECT_EQ (proposed.getFileName(), juce::String (c.proposed) + ".kivq5r") << c.name;
    }
}

TEST (PresetFileOperations, NeverReplaceAndRefuseOddNames)
{
    PresetTree tree;
    const auto a = tree.add ("a.kivq5r", "A");
    const auto b = tree.add ("b.kivq5r", "B");
    EXPECT_FALSE (PresetFileOperations::moveWithoutReplacing (a, b));
    EXPECT_FALSE (PresetFileOperations::copyWithoutReplacing (a, b));
    EXPECT_EQ (b.loadFileAsString(), "B");
    EXPECT_TRUE (PresetFileOperations::copyWithoutReplacing (a, tree.root.getChildFile ("c.kivq5r")));
    EXPECT_TRUE (PresetFileOperations::moveWithoutReplacing (a, tree.root.getChildFile ("d.kivq5r")));
    EXPECT_FALSE (a.exists());
    EXPECT_EQ (tree.root.getChildFile ("d.kivq5r").loadFileAsString(), "A");

    for (auto* good : { "Pad", "Warm Pad 2", "a.b", ".hidden", "Ünïcode" })
        EXPECT_TRUE (PresetFileOperations::isValidPresetName (juce::CharPointer_UTF8 (good))) << good;
    for (auto* bad : { "", "  ", "..", "../x", "a/b", "a\\b", "x..y", "new\nline", "del\x7f" })
        EXPECT_FALSE (PresetFileOperations::isValidPresetName (bad)) << bad;
    EXPECT_FALSE (PresetFileOperations::isValidPresetName (juce::String::repeatedString ("x", 250)));
}

// The search finds a preset by any word the table or the header shows of it,
// says so when nothing matches, and goes on filtering after RELOAD while its
// text stays; TAGS orders by the whole tag list; the description shows lines of it.
TEST_F (BrowserFixture, SearchReloadTagSortAndDescriptionAsTheyShow)
{
    tree.add ("Mine/Keys/Bell.kivq5r", document ("tags=\"pad warm\" description=\"Glassy tines over a slow swell of strings\""));
    tree.add ("Mine/Keys/Organ.kivq5r", document ("tags=\"pad bright\" author=\"Dee\""));
    open();
    const auto names = [&]
    {
        juce::StringArray shown;
        for (auto& record : browser->listBox->visiblePresets)
            shown.add (record.name);
        return shown.joinIntoString ("|");
    };
    const auto noMatchShowing = [&]
    {
        auto* label = browser->listBox->findChildWithID ("presetNoMatch");
        return label != nullptr && label->isVisible() ? label : nullptr;
    };
    // The field tells the table through the message loop.
    const auto search = [&] (const juce::String& text, const juce::String& expected)
    {
        browser->searchEditor->setText (text, true);
        return waitFor ([&] { return names() == expected; });
    };

    const struct { const char* text; const char* expected; } cases[] = {
        { "tines", "Bell" },          // description
        { "dee", "Organ" },           // author
        { "bright", "Organ" },        // a tag
        { "mine", "Bell|Organ" },     // the sound bank
        { "pads", "Other" },          // the folder's tag (Pad names its own)
    };
    for (auto& c : cases)
    {
        EXPECT_TRUE (search (c.text, c.expected)) << c.text << ": " << names();
        EXPECT_EQ (noMatchShowing(), nullptr) << c.text;
    }

    ASSERT_TRUE (search ("zzz", ""));
    auto* noMatch = noMatchShowing();
    ASSERT_NE (noMatch, nullptr) << "a blank list for no match";
    EXPECT_EQ (dynamic_cast<juce::Label*> (noMatch)->getText(), "no preset matches");

    // RELOAD: the text stays in the field, and it still filters.
    press (browser->reloadButton);
    settle();
    EXPECT_EQ (browser->searchEditor->getText(), "zzz");
    EXPECT_EQ (names(), "");
    EXPECT_NE (noMatchShowing(), nullptr);
    ASSERT_TRUE (search ("mine", "Bell|Organ"));
    press (browser->reloadButton);
    settle();
    EXPECT_EQ (names(), "Bell|Organ");

    ASSERT_TRUE (search ({}, "Sub|Other|Pad|Bell|Organ"));
    EXPECT_EQ (noMatchShowing(), nullptr);

    // TAGS: "pad bright" before "pad warm", whichever comes first in the folder.
    browser->listBox->sortOrderChanged (3, true);
    EXPECT_LT (rowOf ("Organ"), rowOf ("Bell"));
    browser->listBox->sortOrderChanged (3, false);
    EXPECT_GT (rowOf ("Organ"), rowOf ("Bell"));

    // The description field: the panel's width and three lines, where it had one short line.
    auto& info = *browser->infoPanel;
    EXPECT_GE (info.descriptionEditor.getHeight(), 3 * info.authorEditor.getHeight());
    EXPECT_GE (info.descriptionEditor.getWidth(), info.getWidth() / 2);
    EXPECT_LE (info.descriptionEditor.getRight(), info.getWidth());
    EXPECT_LE (info.getBottom(), browser->searchEditor->getY());
}

// A preset saved elsewhere under a name the search leaves out: after the
// rescan the header shows its whole record (not the name alone), and SAVE
// writes an edit into it.
TEST_F (BrowserFixture, APresetSavedElsewhereThatTheSearchHidesIsShownWhole)
{
    open();
    select ("Pad");
    browser->searchEditor->setText ("pad", true); // Pad, and Other in Pads
    ASSERT_TRUE (waitFor ([&] { return browser->listBox->getNumRows() == 2; }));

    // "Save preset..." from the menu with the browser closed: the file, with the metadata the sound carried.
    const auto saved = file ("Factory/Pads/Mine.kivq5r");
    ASSERT_TRUE (saved.replaceWithText (document ("tags=\"warm\" author=\"A\" soundbank=\"Factory\" description=\"d\"")));
    processor.path = saved.getFullPathName();
    processor.name = "Mine";
    ++processor.written;
    // The browser opened again (the toolbar's button) before its rescan has seen the file.
    browser->showCurrentProgram();

    auto& info = *browser->infoPanel;
    const auto header = [&]
    {
        return juce::StringArray { browser->nameEditor.getText(), info.soundbankEditor.getText(), info.tagsEditor.getText(),
                                   info.authorEditor.getText(), info.descriptionEditor.getText() }.joinIntoString ("|");
    };
    for (int i = 0; i < 3; ++i)
    {
        browser->followProcessor();
        settle();
    }
    ASSERT_TRUE (waitFor ([&] { return header() == "Mine|Factory|warm|A|d"; })) << header();
    EXPECT_EQ (browser->searchEditor->getText(), "pad");
    EXPECT_EQ (browser->listBox->getNumRows(), 2);

    info.authorEditor.setText ("B", true);
    ASSERT_TRUE (waitFor ([&] { return info.authorEdited; })); // the field tells through the message loop
    press (*browser->saveButton);
    auto xml = juce::parseXML (saved);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("author"), "B");
}

// Scrolled to its end, the tag chips' last row shows whole inside the browser.
TEST_F (BrowserFixture, TheLastRowOfTagChipsShowsWholeWhenScrolled)
{
    juce::StringArray tags;
    for (int i = 0; i < 60; ++i)
        tags.add ("tag" + juce::String (i).paddedLeft ('0', 3));
    tree.add ("Many/Tags/Many.kivq5r", document ("tags=\"" + tags.joinIntoString (" ") + "\""));
    open();

    auto& view = *browser->tagChips;
    auto& list = view.getList();
    ASSERT_GT (list.getHeight(), view.viewport.getHeight()) << "the chips need scrolling";
    view.viewport.setViewPosition (0, list.getHeight());

    const auto visible = view.viewport.getViewArea();
    const auto browserArea = browser->getLocalBounds();
    for (auto* chip : list.getChildren())
    {
        const auto inBrowser = browser->getLocalArea (&list, chip->getLocalBounds());
        if (chip->getBottom() > visible.getY())
        {
            EXPECT_LE (chip->getBottom(), visible.getBottom()) << "a chip's foot is under the view's edge";
            EXPECT_LE (inBrowser.getBottom(), browserArea.getBottom()) << "a chip ends below the browser";
            EXPECT_LE (chip->getRight(), visible.getRight()) << "a chip runs under the scroll bar";
        }
    }
}
