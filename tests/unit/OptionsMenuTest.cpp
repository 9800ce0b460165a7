// The options menu without a window: the preset tree's order, ids and ticks,
// its bound on folders, and what the item ids do to the processor.

#include "SynthEngineInternals.h"
#include "FileFaults.h"
#include "ScopedHome.h"

#include "ui/browser/KivPresetPopupMenu.h"
#include "ui/browser/PopupMenuPresets.h"
#include "processor/KivCore.h"
#include "core/KivProperties.h"
#include "engine/SynthEngine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace
{
    /** One line per item: indentation by depth, text, id, "*" when ticked. */
    juce::StringArray describe (const juce::PopupMenu& menu, int depth = 0)
    {
        juce::StringArray lines;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
            {
                lines.add (juce::String::repeatedString (" ", depth) + "--");
                continue;
            }
            lines.add (juce::String::repeatedString (" ", depth) + item.text + " " + juce::String (item.itemID)
                       + (item.isTicked ? " *" : ""));
            if (item.subMenu != nullptr)
                lines.addArray (describe (*item.subMenu, depth + 1));
        }
        return lines;
    }

    juce::File touch (const juce::File& root, const juce::String& relative)
    {
        auto file = root.getChildFile (relative);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<kiv><programs><program/></programs></kiv>");
        return file;
    }

    struct OptionsMenuFixture : testing::Test
    {
        ScopedHome home;
        bool bankKeptOut = home.keepFactoryBankOut();
        std::unique_ptr<KivCore> core = std::make_unique<KivCore>();
        juce::Component surface;
        KivPresetPopupMenu menu { *core, surface };
        juce::File presets { core->getProperties().getDefaultPresetDirectory() };
    };
}

TEST (PopupMenuPresets, FilesBeforeFoldersInNaturalOrderWithTicksOnThePath)
{
    ScopedHome home;
    const auto root = home.folder.getChildFile ("tree");
    touch (root, "Preset 10.kivq5r");
    touch (root, "Preset 2.kivq5r");
    touch (root, "notes.txt");
    const auto current = touch (root, "Pads/Warm/Deep.kivq5r");
    touch (root, "Pads/Airy.kivq5r");
    root.getChildFile ("Empty").createDirectory();

    juce::PopupMenu menu;
    std::map<int, juce::String> ids;
    int visits = 0, count = 0;
    // The current path differs in case from the file: the item is ticked, the
    // folders (compared case-sensitively) only on an exact prefix.
    PopupMenuPresets::addFilesToMenu (&menu, ids, root.getFullPathName(), "kivq5r",
                                      root.getFullPathName() + "/Pads/Warm/DEEP.kivq5r", visits, count);
    EXPECT_EQ (describe (menu), juce::StringArray ({ "Preset 2 100", "Preset 10 101", "Empty 0", "Pads 0 *",
                                                     " Airy 102", " Warm 0 *", "  Deep 103 *" }));
    EXPECT_EQ (ids.size(), 4u);
    EXPECT_EQ (ids[103], current.getFullPathName());

    juce::PopupMenu exact;
    visits = count = 0;
    ids.clear();
    PopupMenuPresets::addFilesToMenu (&exact, ids, root.getFullPathName() + "/", "kivq5r", current.getFullPathName(), visits, count);
    EXPECT_EQ (describe (exact), juce::StringArray ({ "Preset 2 100", "Preset 10 101", "Empty 0", "Pads 0 *",
                                                      " Airy 102", " Warm 0 *", "  Deep 103 *" }));
}

TEST (PopupMenuPresets, WalkStopsAfterAThousandAndOneFolders)
{
    ScopedHome home;
    const auto root = home.folder.getChildFile ("wide");
    for (int i = 0; i < 1005; ++i)
        touch (root, "F" + juce::String (i).paddedLeft ('0', 4) + "/p.kivq5r");

    juce::PopupMenu menu;
    std::map<int, juce::String> ids;
    int visits = 0, count = 0;
    PopupMenuPresets::addFilesToMenu (&menu, ids, root.getFullPathName(), "kivq5r", {}, visits, count);

    // The root and 1000 sub-folders are listed with their files; the rest are empty sub-menus.
    EXPECT_EQ (ids.size(), 1000u);
    EXPECT_EQ (menu.getNumItems(), 1005);
}

TEST_F (OptionsMenuFixture, ItemsActOnTheProcessor)
{
    ASSERT_TRUE (bankKeptOut);
    auto& shared = SynthEngineInternals::shared (core->getEngine());
    const auto preset = touch (presets, "Tests/One.kivq5r");

    // The menu lists the preset; its id loads it and ticks it next time.
    auto lines = describe (menu.getPopupMenu());
    ASSERT_TRUE (lines.contains (" One 100"));
    menu.optionsMenuCallback (100);
    EXPECT_EQ (core->getProgramFullPath(), preset.getFullPathName());
    lines = describe (menu.getPopupMenu());
    EXPECT_TRUE (lines.contains (" One 100 *")) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("Tests 0 *"));

    // Channel 16, ticked alone.
    menu.optionsMenuCallback (66);
    EXPECT_EQ (core->getParams().getMidiChannel(), 16);
    lines = describe (menu.getPopupMenu());
    EXPECT_TRUE (lines.contains (" 16 66 *"));
    EXPECT_TRUE (lines.contains (" 1 51"));

    // MTS twice returns the parameter; its tick follows the engine's flag.
    auto* mts = core->getParams().getParameter ("mpsEnabled");
    const auto before = mts->getValue();
    menu.optionsMenuCallback (11);
    EXPECT_NE (mts->getValue(), before);
    EXPECT_EQ (describe (menu.getPopupMenu()).contains (" MTS 11 *"), shared.mtsEnabled.load());
    menu.optionsMenuCallback (11);
    EXPECT_EQ (mts->getValue(), before);

    // Reset tuning works under the lock and keeps it.
    menu.optionsMenuCallback (13);
    shared.microtuning.noteTable[60] = 60.5f;
    menu.optionsMenuCallback (12);
    EXPECT_FLOAT_EQ (shared.microtuning.noteTable[60], 60.0f);
    EXPECT_TRUE (describe (menu.getPopupMenu()).contains (" Lock tuning 13 *"));

    // Locks and the import flag are ticked once set.
    menu.optionsMenuCallback (6);
    menu.optionsMenuCallback (3);
    lines = describe (menu.getPopupMenu());
    EXPECT_TRUE (lines.contains ("Lock SEND SYSEX 6 *"));
    EXPECT_TRUE (lines.contains ("MIDI sysex to preset files 3 *"));

    int saveAsOpened = 0;
    menu.saveAs = [&] { ++saveAsOpened; };

    // "Save" overwrites the current file.
    auto* tune = core->getParams().getParameter ("Dco1Tune");
    tune->setValueNotifyingHost (1.0f);
    menu.optionsMenuCallback (8);
    auto saved = juce::parseXML (preset);
    ASSERT_NE (saved, nullptr);
    EXPECT_DOUBLE_EQ (saved->getChildByName ("programs")->getChildByName ("program")->getDoubleAttribute ("Dco1Tune"), 12.0);
    EXPECT_EQ (saveAsOpened, 0);

    // Reset parameters: every parameter back to its default, and the init sound
    // has no file: "Save" asks for a name and leaves the preset byte for byte.
    juce::MemoryBlock presetBytes;
    ASSERT_TRUE (preset.loadFileAsData (presetBytes));
    menu.optionsMenuCallback (21);
    EXPECT_EQ (tune->getValue(), tune->getDefaultValue());
    EXPECT_EQ (core->getProgramFullPath(), juce::String());
    menu.optionsMenuCallback (8);
    EXPECT_EQ (saveAsOpened, 1);
    juce::MemoryBlock after;
    ASSERT_TRUE (preset.loadFileAsData (after));
    EXPECT_TRUE (after == presetBytes);

    // A current file that is gone: "Save" asks too.
    menu.optionsMenuCallback (100);
    preset.deleteFile();
    menu.optionsMenuCallback (8);
    EXPECT_FALSE (preset.exists());
    EXPECT_EQ (saveAsOpened, 2);

    // Ids no row lists do nothing.
    const auto channel = core->getParams().getMidiChannel();
    for (int id : { 0, 14, 19, 22, 50, 67, 99, 100000 })
        menu.optionsMenuCallback (id);
    EXPECT_EQ (core->getParams().getMidiChannel(), channel);
}

TEST_F (OptionsMenuFixture, UndoAfterResetReturnsTheSoundBeforeIt)
{
    ASSERT_TRUE (bankKeptOut);
    auto* tune = core->getParams().getParameter ("Dco1Tune");
    auto* arp = core->getParams().getParameter ("arpmode");
    ASSERT_NE (arp, nullptr);

    // Two presets as a user makes them: A with the arpeggiator on, B with it off.
    arp->setValueNotifyingHost (1.0f);
    tune->setValueNotifyingHost (0.75f);
    const auto a = presets.getChildFile ("Tests/A.kivq5r"), b = presets.getChildFile ("Tests/B.kivq5r");
    ASSERT_TRUE (core->savePreset (a.getFullPathName()));
    arp->setValueNotifyingHost (0.0f);
    tune->setValueNotifyingHost (0.25f);
    ASSERT_TRUE (core->savePreset (b.getFullPathName()));
    juce::MemoryBlock aBytes, bBytes;
    ASSERT_TRUE (a.loadFileAsData (aBytes) && b.loadFileAsData (bBytes));

    core->loadPreset (a.getFullPathName());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100); // the tree state's timer records what moved
    core->loadPreset (b.getFullPathName());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    std::vector<float> soundOfB;
    for (auto* parameter : core->getParameters())
        soundOfB.push_back (parameter->getValue());

    menu.optionsMenuCallback (21);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (tune->getValue(), tune->getDefaultValue());

    ASSERT_TRUE (core->undo());
    std::vector<float> afterUndo;
    for (auto* parameter : core->getParameters())
        afterUndo.push_back (parameter->getValue());
    EXPECT_EQ (afterUndo, soundOfB) << "undo returns B, not A";
    EXPECT_FLOAT_EQ (arp->getValue(), 0.0f);

    // Nothing reached the files.
    juce::MemoryBlock aAfter, bAfter;
    ASSERT_TRUE (a.loadFileAsData (aAfter) && b.loadFileAsData (bAfter));
    EXPECT_TRUE (aAfter == aBytes && bAfter == bBytes);
}

TEST_F (OptionsMenuFixture, ShowPresetsFolderWithoutAnOpenerSaysWhereTheyAre)
{
    juce::StringArray told;
    menu.tellUser = [&] (KivNotice::Kind, const juce::String& title, const juce::String& message) { told.add (title + ": " + message); };

    const auto previousPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    setenv ("PATH", home.folder.getChildFile ("no-bin").getFullPathName().toRawUTF8(), 1);
    menu.optionsMenuCallback (KivPresetPopupMenu::showPresetsFolderId);
    setenv ("PATH", previousPath.toRawUTF8(), 1);

    ASSERT_EQ (told.size(), 1);
    EXPECT_TRUE (told[0].contains (presets.getFullPathName())) << told[0];
}

// A preset listed in the menu but unreadable (too large, no permission): a
// click says why instead of doing nothing.
TEST_F (OptionsMenuFixture, APresetThatCannotBeReadSaysWhyOnAClick)
{
    juce::StringArray told;
    menu.tellUser = [&] (KivNotice::Kind, const juce::String& title, const juce::String& message) { told.add (title + ": " + message); };
    const auto huge = touch (presets, "Tests/Huge.kivq5r");
    ASSERT_EQ (truncate (huge.getFullPathName().toRawUTF8(), 200 << 20), 0);
    touch (presets, "Tests/Locked.kivq5r");
    const auto fine = touch (presets, "Tests/Fine.kivq5r");

    const auto idOf = [&] (const juce::String& name)
    {
        for (const auto& line : describe (menu.getPopupMenu()))
            if (line.trim().startsWith (name + " "))
                return line.trim().fromLastOccurrenceOf (" ", false, false).getIntValue();
        return 0;
    };

    menu.optionsMenuCallback (idOf ("Huge"));
    {
        kivtest::FileFaults::Scope faults;
        kivtest::FileFaults::failOpen ("/Locked.kivq5r", EACCES);
        menu.optionsMenuCallback (idOf ("Locked"));
    }
    ASSERT_EQ (told.size(), 2) << told.joinIntoString (" | ");
    EXPECT_TRUE (told[0].contains ("Huge") && told[0].contains ("larger")) << told[0];
    EXPECT_TRUE (told[1].contains ("Locked") && told[1].contains (std::strerror (EACCES))) << told[1];
    EXPECT_NE (core->getProgramFullPath(), huge.getFullPathName());

    menu.optionsMenuCallback (idOf ("Fine"));
    EXPECT_EQ (told.size(), 2);
    EXPECT_EQ (core->getProgramFullPath(), fine.getFullPathName());

    // Typed by hand: the reader's reason and place, and the current preset stays.
    const auto salt = touch (presets, "Tests/Salt.kivq5r");
    ASSERT_TRUE (salt.replaceWithText ("<kiv description=\"Salt & pepper\">\n<programs><program/></programs></kiv>"));
    menu.optionsMenuCallback (idOf ("Salt"));
    ASSERT_EQ (told.size(), 3);
    EXPECT_EQ (told[2], "Load preset.: \"Salt.kivq5r\" is no preset this plug-in can read "
                        "(line 1, column 25: not well-formed (invalid token)).");
    EXPECT_EQ (core->getProgramFullPath(), fine.getFullPathName());
}

// What a user would not want to happen without a word: "Save" over a factory
// preset asks first, a copy of one saved under a new name is no longer the
// factory team's, "Set as default preset" says what it did, and "Reset
// tuning" leaves no master retuning the sound.
TEST_F (OptionsMenuFixture, FactorySoundsDefaultAndTuningResetAreAskedOrTold)
{
    ASSERT_TRUE (bankKeptOut);
    juce::StringArray told, asked;
    std::function<void (bool)> answer;
    menu.tellUser = [&] (KivNotice::Kind kind, const juce::String& title, const juce::String& message)
    {
        told.add (juce::String (kind == KivNotice::Kind::information ? "info " : "warning ") + title + ": " + message);
    };
    menu.askUser = [&] (const juce::String& title, const juce::String& question, std::function<void (bool)> reply)
    {
        asked.add (title + ": " + question);
        answer = std::move (reply);
    };
    int saveAsOpened = 0;
    menu.saveAs = [&] { ++saveAsOpened; };

    const auto factory = presets.getChildFile ("Factory/Lead.kivq5r");
    factory.getParentDirectory().createDirectory();
    ASSERT_TRUE (factory.replaceWithText ("<kiv author=\"" + factoryAuthor + "\" description=\"A lead.\"><programs><program programname=\"Lead\"/></programs></kiv>"));
    const auto own = touch (presets, "Mine/Own.kivq5r");
    core->loadPreset (factory.getFullPathName());
    ASSERT_EQ (core->getProgramFullPath(), factory.getFullPathName());

    const auto tuneIn = [] (const juce::File& file)
    {
        auto xml = juce::parseXML (file);
        auto* program = xml != nullptr && xml->getChildByName ("programs") != nullptr ? xml->getChildByName ("programs")->getChildByName ("program") : nullptr;
        return program != nullptr ? program->getDoubleAttribute ("Dco1Tune", -99.0) : -99.0;
    };
    core->getParams().getParameter ("Dco1Tune")->setValueNotifyingHost (1.0f);

    // "Save" over the factory preset: asked, and nothing written until the answer is yes.
    const auto factoryText = factory.loadFileAsString();
    menu.optionsMenuCallback (8);
    ASSERT_EQ (asked.size(), 1);
    EXPECT_TRUE (asked[0].contains ("Lead") && asked[0].contains ("factory")) << asked[0];
    EXPECT_EQ (factory.loadFileAsString(), factoryText);
    answer (false);
    EXPECT_EQ (factory.loadFileAsString(), factoryText);
    menu.optionsMenuCallback (8);
    ASSERT_EQ (asked.size(), 2);
    answer (true);
    EXPECT_DOUBLE_EQ (tuneIn (factory), 12.0);
    EXPECT_EQ (saveAsOpened, 0);

    // Saved under a new name, the copy has no author; the factory file keeps its own.
    const auto copy = presets.getChildFile ("Mine/My Lead.kivq5r");
    ASSERT_TRUE (core->savePreset (copy.getFullPathName()));
    auto copied = juce::parseXML (copy);
    ASSERT_NE (copied, nullptr);
    EXPECT_FALSE (copied->hasAttribute ("author")) << copied->getStringAttribute ("author");
    EXPECT_EQ (copied->getStringAttribute ("description"), "A lead.");
    EXPECT_EQ (core->getProgramRecord().author, "");
    EXPECT_EQ (juce::parseXML (factory)->getStringAttribute ("author"), factoryAuthor);

    // The user's own preset is saved over without a question.
    core->loadPreset (own.getFullPathName());
    core->getParams().getParameter ("Dco1Tune")->setValueNotifyingHost (1.0f);
    menu.optionsMenuCallback (8);
    EXPECT_EQ (asked.size(), 2);
    EXPECT_DOUBLE_EQ (tuneIn (own), 12.0);

    // "Set as default preset" tells what it did.
    told.clear();
    menu.optionsMenuCallback (20);
    ASSERT_TRUE (presets.getChildFile ("default.kivq5r").existsAsFile());
    ASSERT_EQ (told.size(), 1);
    EXPECT_TRUE (told[0].startsWith ("info ") && told[0].contains ("default.kivq5r")) << told[0];

    // "Reset tuning" switches MTS off with the table.
    auto* mts = core->getParams().getParameter ("mpsEnabled");
    mts->setValueNotifyingHost (1.0f);
    menu.optionsMenuCallback (12);
    EXPECT_EQ (mts->getValue(), 0.0f);
    EXPECT_FALSE (describe (menu.getPopupMenu()).contains (" MTS 11 *"));
}
