// The settings file, the preset folder rule, the factory bank install, unique
// file names and the preset list behind program change and stepping.

#include "core/ChangePresetUtil.h"
#include "core/KivProperties.h"
#include "core/PresetFileReader.h"
#include "JucePrinters.h"
#include "ScopedHome.h"

#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <thread>
#include <filesystem>
#include <unistd.h>
#include <sys/stat.h>

namespace
{
    juce::StringArray relativeFiles (const juce::File& folder)
    {
        juce::StringArray names;
        for (auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
            names.add (f.getRelativePathFrom (folder));
        names.sort (false);
        return names;
    }

    std::unique_ptr<juce::XmlElement> readSettings (const ScopedHome& home)
    {
        return juce::parseXML (home.settingsFile());
    }

    juce::String settingsValue (const juce::XmlElement& settings, const juce::String& key)
    {
        for (auto* value : settings.getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == key)
                return value->getStringAttribute ("val");
        return "<absent>";
    }
}

TEST (Settings, FirstStartWritesKeyAndInstallsBankSecondStartInstallsNothing)
{
    ScopedHome home;
    juce::StringArray firstInstall;
    {
        KivProperties properties;
        auto settings = readSettings (home);
        ASSERT_NE (settings, nullptr) << "the key repair saves at once";
        EXPECT_EQ (settingsValue (*settings, "specialPresetsDirectory"),
                   "enter presets directory path here (needs write permissions)!");

        EXPECT_EQ (properties.getDefaultPresetDirectory(), home.fallbackPresetFolder().getFullPathName() + "/");
        firstInstall = relativeFiles (home.fallbackPresetFolder());
        ASSERT_GE (firstInstall.size(), 3);
        for (auto& name : firstInstall)
            EXPECT_TRUE (name.endsWith (".kivq5r")) << name;

        // Installed files are complete preset documents in the file text form,
        // each where its own "path" says.
        for (auto& name : firstInstall)
        {
            SCOPED_TRACE (name);
            const auto installed = home.fallbackPresetFolder().getChildFile (name).loadFileAsString();
            EXPECT_TRUE (installed.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<kiv "));
            EXPECT_FALSE (installed.replace ("\r\n", "").containsChar ('\n'));
            auto document = juce::parseXML (installed);
            ASSERT_NE (document, nullptr);
            EXPECT_EQ (document->getStringAttribute ("path"), name);
            EXPECT_TRUE (document->getStringAttribute ("presetName").isNotEmpty());
            auto* programs = document->getChildByName ("programs");
            ASSERT_NE (programs, nullptr);
            EXPECT_NE (programs->getChildByName ("program"), nullptr);
        }
    }

    // A user edit and a deletion survive the next start: the folder has sub-folders.
    const auto edited = home.fallbackPresetFolder().getChildFile (firstInstall[0]);
    const auto deleted = home.fallbackPresetFolder().getChildFile (firstInstall[1]);
    ASSERT_TRUE (edited.replaceWithText ("mine"));
    ASSERT_TRUE (deleted.deleteFile());
    {
        KivProperties properties;
        EXPECT_EQ (edited.loadFileAsString(), "mine");
        EXPECT_FALSE (deleted.exists());
    }

    // With every sub-folder gone the bank comes back, without touching loose files.
    for (auto& folder : home.fallbackPresetFolder().findChildFiles (juce::File::findDirectories, false))
        folder.deleteRecursively();
    const auto loose = home.fallbackPresetFolder().getChildFile ("loose.kivq5r");
    ASSERT_TRUE (loose.replaceWithText ("loose"));
    {
        KivProperties properties;
        auto again = relativeFiles (home.fallbackPresetFolder());
        again.removeString ("loose.kivq5r");
        EXPECT_EQ (again, firstInstall);
        EXPECT_EQ (loose.loadFileAsString(), "loose");
    }
}

TEST (Settings, SpecialPresetsDirectoryKeyRepairAndFolderRule)
{
    ScopedHome home;
    const auto custom = home.folder.getChildFile ("my presets");
    custom.createDirectory();
    custom.getChildFile ("sub").createDirectory(); // no bank install there

    struct Case { juce::String stored; juce::String expectedKey; juce::String expectedFolder; };
    const Case cases[] = {
        { "relative/path", "enter presets directory path here (needs write permissions)!", home.fallbackPresetFolder().getFullPathName() + "/" },
        { "~/my presets", "~/my presets", custom.getFullPathName() + "/" },
        { custom.getFullPathName(), custom.getFullPathName(), custom.getFullPathName() + "/" },
        { "/nonexistent/kiv", "/nonexistent/kiv", home.fallbackPresetFolder().getFullPathName() + "/" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        {
            juce::PropertiesFile::Options o;
            o.applicationName = "KIV-Q5R";
            o.filenameSuffix = "xml";
            o.folderName = ".wembrook";
            o.storageFormat = juce::PropertiesFile::storeAsXML;
            juce::PropertiesFile file (o);
            file.setValue ("specialPresetsDirectory", c.stored);
            ASSERT_TRUE (file.save());
        }
        KivProperties properties;
        EXPECT_EQ (properties.getProperty ("specialPresetsDirectory", {}), c.expectedKey);
        EXPECT_EQ (properties.getDefaultPresetDirectory(), c.expectedFolder);
    }
}

TEST (Settings, FileTheReadersCannotTakeIsSetAsideAndDefaultsApply)
{
    // A stray lead byte at the end used to send JUCE's XML reader past the text;
    // so did a value with one, read from a file in JUCE's binary format and
    // parsed as XML when the settings were saved.
    const char text[] = "<PROPERTIES><VALUE name=\"scale\" val=\"1.5\"/><VALUE name=\"midi\xfe";
    const char binary[] = "PROP\x02\0\0\0scale\0" "1.5\0specialPresetsDirectory\0/tmp/\xe4";
    const char compressed[] = "CPRP\x1f\x8b";
    const std::string cases[] = {
        std::string (text, sizeof (text) - 1),
        std::string (binary, sizeof (binary) - 1),
        std::string (compressed, sizeof (compressed) - 1),
    };
    for (const auto& bytes : cases)
    {
        ScopedHome home;
        home.settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (home.settingsFile().replaceWithData (bytes.data(), bytes.size()));

        KivProperties properties;
        EXPECT_EQ (properties.getProperty (KivPropertiesBase::scaleKey, "unset"), "unset");
        properties.setScale (2.0f);
        const auto kept = home.settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.invalid");
        ASSERT_EQ (kept.size(), 1);
        EXPECT_EQ (kept[0].getSize(), (juce::int64) bytes.size());
    }
}

// When no name is left to set a damaged file aside, JUCE's reader must still
// never see it (it ran past such text), and nothing may write over it.
TEST (Settings, DamagedFileThatCannotBeSetAsideIsNeitherReadNorReplaced)
{
    const char text[] = "<PROPERTIES><VALUE name=\"scale\" val=\"1.5\"/><VALUE name=\"midi\xfe";
    ScopedHome home;
    const auto folder = home.settingsFile().getParentDirectory();
    folder.createDirectory();
    ASSERT_TRUE (home.settingsFile().replaceWithData (text, sizeof (text) - 1));
    const auto stem = home.settingsFile().getFileNameWithoutExtension();
    for (int number = 1; number <= 1000; ++number)
        ASSERT_TRUE (folder.getChildFile (stem + (number == 1 ? juce::String() : " (" + juce::String (number) + ")") + ".invalid").create());

    {
        KivProperties properties;
        EXPECT_EQ (properties.getProperty (KivPropertiesBase::scaleKey, "unset"), "unset");
        properties.setScale (2.0f);
    }
    juce::MemoryBlock after;
    ASSERT_TRUE (home.settingsFile().loadFileAsData (after));
    EXPECT_EQ (after, juce::MemoryBlock (text, sizeof (text) - 1));
}

// Whatever sits at the settings file's path is read without blocking and
// within bounds; what cannot be used is kept aside, each under a name of its
// own (a second damaged file never replaces the copy kept of the first), and
// the defaults apply.
TEST (Settings, FilesThatBlockHaveNoEndOrCannotBeReadAreEachKeptAside)
{
    ScopedHome home;
    const auto settings = home.settingsFile();
    const auto path = settings.getFullPathName();
    settings.getParentDirectory().createDirectory();

    const std::vector<std::pair<const char*, std::function<bool()>>> cases = {
        { "fifo", [&] { return mkfifo (path.toRawUTF8(), 0600) == 0; } },
        { "link to /dev/zero", [&] { return juce::File ("/dev/zero").createSymbolicLink (settings, true); } },
        { "2 MB", [&] { return settings.create().wasOk() && truncate (path.toRawUTF8(), 2 << 20) == 0; } },
        { "folder", [&] { return settings.createDirectory().wasOk(); } },
        { "dangling link", [&] { return settings.getSiblingFile ("gone").createSymbolicLink (settings, true); } },
        // Valid UTF-8 that ends mid-element, as a write cut short leaves it.
        { "text cut short", [&] { return settings.replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"scale\" val=\"1.5\"/><VALUE name=\"mi"); } },
    };

    // Listed without following links: a kept dangling link counts too.
    const auto keptNames = [&]
    {
        juce::StringArray names;
        for (const auto& entry : std::filesystem::directory_iterator (std::filesystem::path (settings.getParentDirectory().getFullPathName().toStdString())))
            if (entry.path().extension() == ".invalid")
                names.add (entry.path().filename().string());
        names.sort (true);
        return names;
    };

    int planted = 0;
    for (const auto& [label, plant] : cases)
    {
        SCOPED_TRACE (label);
        ASSERT_TRUE (settings.deleteFile());
        ASSERT_TRUE (plant());

        KivProperties properties;
        EXPECT_EQ (properties.getProperty (KivPropertiesBase::scaleKey, "unset"), "unset");
        properties.setScale (2.0f);
        EXPECT_TRUE (settings.existsAsFile());
        EXPECT_EQ (keptNames().size(), ++planted) << "each case kept aside as it comes";
    }

    // One kept copy per case, of the kind it was.
    const auto kept = keptNames();
    EXPECT_EQ (kept, juce::StringArray ({ "KIV-Q5R (2).invalid", "KIV-Q5R (3).invalid", "KIV-Q5R (4).invalid",
                                          "KIV-Q5R (5).invalid", "KIV-Q5R (6).invalid", "KIV-Q5R.invalid" }))
        << kept.joinIntoString (", ");
    struct stat info {};
    ASSERT_EQ (lstat ((settings.getParentDirectory().getFullPathName() + "/KIV-Q5R.invalid").toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
    ASSERT_EQ (lstat ((settings.getParentDirectory().getFullPathName() + "/KIV-Q5R (4).invalid").toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISDIR (info.st_mode));
}

// A host holds several instances, each with the settings as it read them at
// its start. A save writes what that instance changed over the file as it is
// then: one instance's zoom never undoes the colours another just stored.
TEST (Settings, InstancesSavingInTurnKeepEachOthersChanges)
{
    ScopedHome home;
    KivProperties first, second;

    first.setScale (1.5f);
    second.setProperty ("colours", "scheme A");
    first.getUserSettings()->setValue ("keyboardVisible", true); // as the editor stores it
    ASSERT_TRUE (first.saveSettings().wasOk());
    second.setScale (2.0f);
    first.setProperty ("BrowserScale", "0.9");

    auto settings = readSettings (home);
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settingsValue (*settings, "scale"), "2.0") << "the last change of a key wins";
    EXPECT_EQ (settingsValue (*settings, "colours"), "scheme A");
    EXPECT_EQ (settingsValue (*settings, "keyboardVisible"), "1");
    EXPECT_EQ (settingsValue (*settings, "BrowserScale"), "0.9");
    EXPECT_EQ (settingsValue (*settings, "specialPresetsDirectory"),
               "enter presets directory path here (needs write permissions)!");
    EXPECT_EQ (first.getProperty ("colours", {}), "scheme A") << "a save takes in what others saved";

    // A file removed meanwhile is written again whole, from what the instance holds.
    ASSERT_TRUE (home.settingsFile().deleteFile());
    second.setProperty ("tuningDirectory", "/tmp/");
    settings = readSettings (home);
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settingsValue (*settings, "scale"), "2.0");
    EXPECT_EQ (settingsValue (*settings, "colours"), "scheme A");
    EXPECT_EQ (settingsValue (*settings, "tuningDirectory"), "/tmp/");
}

// An instance reading the file again (an editor opening) takes what another
// saved since, and keeps a change of its own not saved yet.
TEST (Settings, RefreshTakesOthersSavesAndKeepsUnsavedChangesOfItsOwn)
{
    ScopedHome home;
    KivProperties first, second;
    second.setProperty ("colours", "scheme A");
    second.setProperty ("BrowserScale", "0.9");

    first.getUserSettings()->setValue ("BrowserScale", "1.2"); // changed here, not saved
    first.refreshFromFile();
    EXPECT_EQ (first.getProperty ("colours", {}), "scheme A");
    EXPECT_EQ (first.getProperty ("BrowserScale", {}), "1.2");

    second.setProperty ("colours", "scheme B");
    first.refreshFromFile();
    EXPECT_EQ (first.getProperty ("colours", {}), "scheme B") << "a value read before follows the file";
    ASSERT_TRUE (first.saveSettings().wasOk());
    auto settings = readSettings (home);
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settingsValue (*settings, "colours"), "scheme B");
    EXPECT_EQ (settingsValue (*settings, "BrowserScale"), "1.2");
}

TEST (Settings, InstancesSavingAtOnceOnThreadsOfTheirOwnKeepEachOthersChanges)
{
    // Hosts create and delete instances on threads of their own, and each
    // saves as it starts and ends, while another's editor saves on the message
    // thread: every key any of them stored must stay.
    ScopedHome home;
    ASSERT_TRUE (home.keepFactoryBankOut());
    constexpr int writers = 3, keysEach = 25;
    std::vector<std::unique_ptr<KivProperties>> instances;
    for (int w = 0; w < writers; ++w)
        instances.push_back (std::make_unique<KivProperties>());

    std::atomic<int> waiting { writers };
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back ([&, w]
        {
            --waiting;
            while (waiting.load() > 0)
                std::this_thread::yield();
            for (int k = 0; k < keysEach; ++k)
                instances[(size_t) w]->setProperty ("key " + juce::String (w) + "." + juce::String (k), "set");
        });
    for (auto& t : threads)
        t.join();

    const auto settings = readSettings (home);
    ASSERT_NE (settings, nullptr);
    int lost = 0;
    for (int w = 0; w < writers; ++w)
        for (int k = 0; k < keysEach; ++k)
            lost += settingsValue (*settings, "key " + juce::String (w) + "." + juce::String (k)) != "set" ? 1 : 0;
    EXPECT_EQ (lost, 0) << "of " << writers * keysEach << " keys";
}

TEST (Settings, SmallServices)
{
    ScopedHome home;
    KivProperties properties;

    properties.setScale (10.0f);
    EXPECT_EQ (properties.getProperty ("SCALE", {}), "6.0") << "keys ignore case";
    properties.setScale (0.0f);
    EXPECT_EQ (properties.getProperty ("scale", {}).getFloatValue(), 0.1f);

    EXPECT_EQ (properties.addPresetSubFolder ("/a/b"), "/a/b/presets/");
    EXPECT_EQ (properties.addPresetSubFolder ("/a/b/"), "/a/b/presets/");

    // Chooser folders fall back to the preset folder once the stored one is gone.
    const auto sysexFolder = home.folder.getChildFile ("syx");
    sysexFolder.createDirectory();
    properties.setSysexDirectory (sysexFolder);
    EXPECT_EQ (properties.readFileProperty ("sysexDirectory"), sysexFolder.getFullPathName() + "/");
    sysexFolder.deleteRecursively();
    EXPECT_EQ (properties.readFileProperty ("sysexDirectory"), properties.getDefaultPresetDirectory());
    EXPECT_EQ (properties.readFileProperty ("tuningDirectory"), properties.getDefaultPresetDirectory());

    // Saved at once, not after JUCE's delay.
    auto settings = readSettings (home);
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settingsValue (*settings, "sysexDirectory"), sysexFolder.getFullPathName() + "/");
}

TEST (Settings, UniqueFilenameNeverReturnsAnExistingFile)
{
    ScopedHome home;
    KivProperties properties;
    const auto folder = home.folder.getChildFile ("unique");
    folder.createDirectory();
    const auto file = folder.getChildFile ("Pad.kivq5r");

    EXPECT_EQ (properties.getUniqueFilename (file), file);

    file.create();
    EXPECT_EQ (properties.getUniqueFilename (file), folder.getChildFile ("Pad_000.kivq5r"));
    folder.getChildFile ("Pad_000.kivq5r").create();
    EXPECT_EQ (properties.getUniqueFilename (file), folder.getChildFile ("Pad_001.kivq5r"));

    for (int i = 0; i < 1000; ++i)
        folder.getChildFile ("Pad_" + juce::String (i).paddedLeft ('0', 3) + ".kivq5r").create();
    const auto last = properties.getUniqueFilename (file);
    EXPECT_FALSE (last.exists()) << last.getFullPathName();
    EXPECT_EQ (last.getParentDirectory(), folder);
    EXPECT_EQ (last.getFileExtension(), ".kivq5r");
}

// The preset list ------------------------------------------------------------

namespace
{
    /** Records what ChangePresetUtil asks the processor to load. */
    struct ProcessorStub : IKivProcessorInterface
    {
        juce::File folder;
        juce::String current;
        juce::StringArray loaded;

        void loadPreset (const juce::String& fullPath) override { loaded.add (fullPath); current = fullPath; }
        bool savePreset (const juce::String&) override { return false; }
        juce::String getProgramFullPath() override { return current; }
        juce::String getProgramNameInternal() override { return {}; }
        void setProgramFullPath (const juce::String& path) override { current = path; }
        void setProgramNameInternal (const juce::String&) override {}
        juce::File getDefaultPresetDirectory() override { return folder; }
        bool undo() override { return false; }
        bool redo() override { return false; }
    };

    struct PresetList : testing::Test
    {
        PresetList()
        {
            processor.folder = juce::File::createTempFile ("presetlist");
            for (auto name : { "b/Pad 10.kivq5r", "b/Pad 2.kivq5r", "a/Lead.kivq5r", "Top.kivq5r",
                               "a/Shout.KIVQ5R", "a/notes.txt", "a/.hidden.kivq5r" })
            {
                auto f = processor.folder.getChildFile (name);
                f.getParentDirectory().createDirectory();
                f.replaceWithText ("<kiv><programs><program/></programs></kiv>");
            }
        }
        ~PresetList() override { processor.folder.deleteRecursively(); }

        juce::String path (const char* relative) { return processor.folder.getChildFile (relative).getFullPathName(); }

        ProcessorStub processor;
    };
}

TEST_F (PresetList, NaturalPathOrderPresetFilesOnly)
{
    juce::StringArray names;
    for (auto& f : ChangePresetUtil::getAllPresets (processor, true))
        names.add (f.getRelativePathFrom (processor.folder));
    // Natural order of the full paths with case: digit runs by value, capitals before small letters.
    EXPECT_EQ (names, juce::StringArray ({ "Top.kivq5r", "a/.hidden.kivq5r", "a/Lead.kivq5r", "b/Pad 2.kivq5r", "b/Pad 10.kivq5r" }));

    EXPECT_EQ (ChangePresetUtil::getAllPresets (processor, false).size(), 1);

    processor.folder = processor.folder.getChildFile ("missing");
    EXPECT_TRUE (ChangePresetUtil::getAllPresets (processor, true).isEmpty());
}

// Stepping passes over what it cannot read: broken text, a file too large, a
// fifo put where a preset was.
TEST_F (PresetList, SteppingSkipsPresetsItCannotRead)
{
    processor.folder.getChildFile ("b/Pad 2.kivq5r").replaceWithText ("<kiv><programs>");
    const auto large = processor.folder.getChildFile ("b/Pad 10.kivq5r");
    ASSERT_EQ (truncate (large.getFullPathName().toRawUTF8(), PresetFileReader::maxBytes + 1), 0);
    const auto first = processor.folder.getChildFile ("a/.hidden.kivq5r");
    ASSERT_TRUE (first.deleteFile());
    ASSERT_EQ (mkfifo (first.getFullPathName().toRawUTF8(), 0600), 0);

    processor.current = path ("Top.kivq5r");
    ChangePresetUtil::nextPreset (processor, true, 1);
    EXPECT_EQ (processor.current, path ("a/Lead.kivq5r"));
    ChangePresetUtil::nextPreset (processor, true, 1);
    EXPECT_EQ (processor.current, path ("a/Lead.kivq5r")) << "nothing readable after it";
    ChangePresetUtil::nextPreset (processor, true, -1);
    EXPECT_EQ (processor.current, path ("Top.kivq5r"));
    EXPECT_EQ (processor.loaded, juce::StringArray (path ("a/Lead.kivq5r"), path ("Top.kivq5r")));
}

TEST_F (PresetList, ProgramChangeLoadsEntryNOnly)
{
    for (int number : { -1, 5, 127 })
        ChangePresetUtil::selectPresetByNumber (number, 0, processor);
    EXPECT_TRUE (processor.loaded.isEmpty());

    ChangePresetUtil::selectPresetByNumber (0, 0, processor);
    ChangePresetUtil::selectPresetByNumber (4, 0, processor);
    ASSERT_EQ (processor.loaded.size(), 2);
    EXPECT_EQ (processor.loaded[0], path ("Top.kivq5r"));
    EXPECT_EQ (processor.loaded[1], path ("b/Pad 10.kivq5r"));
}

TEST_F (PresetList, SteppingWithoutWrapAround)
{
    struct Case { juce::String current; int step; juce::String expected; };
    const Case cases[] = {
        { {}, 1, path ("Top.kivq5r") },                          // host state: up loads the first
        { {}, -1, {} },                                          // ... and down does nothing
        { "/elsewhere/x.kivq5r", 1, path ("Top.kivq5r") },
        { path ("a/Lead.kivq5r"), 1, path ("b/Pad 2.kivq5r") },
        { path ("b/Pad 10.kivq5r"), -1, path ("b/Pad 2.kivq5r") },
        { path ("a/Lead.kivq5r").toUpperCase(), 1, path ("b/Pad 2.kivq5r") }, // case ignored
        { path ("b/Pad 10.kivq5r"), 1, {} },                     // last: no wrap
        { path ("Top.kivq5r"), -1, {} },                         // first: no wrap
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.current + " step " + juce::String (c.step));
        processor.loaded.clear();
        processor.current = c.current;
        ChangePresetUtil::nextPreset (processor, true, c.step);
        juce::StringArray expected;
        if (c.expected.isNotEmpty())
            expected.add (c.expected);
        EXPECT_EQ (processor.loaded, expected);
    }
}

// The start-up sound at the folder's top sorts after the capital folders, at
// the end of the list: a new instance's right arrow goes on to the first
// preset from there, while the other ends still do not wrap.
TEST_F (PresetList, StartUpSoundAtTheEndStepsOnToTheFirst)
{
    processor.folder.getChildFile ("default.kivq5r").replaceWithText ("<kiv><programs><program/></programs></kiv>");
    ASSERT_EQ (ChangePresetUtil::getAllPresets (processor, true).getLast().getFileName(), "default.kivq5r");

    struct Case { juce::String current; int step; juce::String expected; };
    const Case cases[] = {
        { path ("default.kivq5r"), 1, path ("Top.kivq5r") },
        { path ("default.kivq5r"), -1, path ("b/Pad 10.kivq5r") },
        { path ("b/Pad 10.kivq5r"), 1, path ("default.kivq5r") },
        { path ("Top.kivq5r"), -1, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.current + " step " + juce::String (c.step));
        processor.loaded.clear();
        processor.current = c.current;
        ChangePresetUtil::nextPreset (processor, true, c.step);
        EXPECT_EQ (processor.loaded.joinIntoString ("|"), c.expected);
    }
}
