// The settings file and the favourites as a careful desktop program keeps
// them: a passing read failure throws nothing away, two processes keep each
// other's changes, the home comes only from a folder that exists, failures
// are told once, new files honour the umask, read-only files are kept and
// links in a dotfiles folder are written through.

#include "FileFaults.h"
#include "processor/KivCore.h"
#include "core/KivDurableFile.h"
#include "core/KivFileLock.h"
#include "core/KivHomeFolder.h"
#include "core/KivProperties.h"
#include "catalogue/KivPresetCatalogue.h"
#include "catalogue/PresetFileOperations.h"
#include "PresetTree.h"
#include "ScopedHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace
{
    const char goodSettings[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                                "  <VALUE name=\"scale\" val=\"1.5\"/>\n"
                                "  <VALUE name=\"specialPresetsDirectory\" val=\"enter presets directory path here (needs write permissions)!\"/>\n"
                                "  <VALUE name=\"Colors\" val=\"mine\"/>\n"
                                "</PROPERTIES>\n";

    juce::String valueIn (const juce::File& settings, const juce::String& key)
    {
        if (const auto document = juce::parseXML (settings.loadFileAsString()))
            for (auto* value : document->getChildWithTagNameIterator ("VALUE"))
                if (value->getStringAttribute ("name") == key)
                    return value->getStringAttribute ("val");
        return "<absent>";
    }

    juce::StringArray keptAside (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            if (f.getFileName().contains ("invalid") || f.getFileName().contains ("unreadable"))
                names.add (f.getFileName());
        return names;
    }

    juce::String favouriteLines (const juce::File& file)
    {
        juce::StringArray lines;
        lines.addTokens (file.loadFileAsString(), "\r\n", {});
        lines.removeEmptyStrings();
        return lines.joinIntoString (",");
    }

    /** A browser's catalogue over a preset tree, scanned. */
    struct Browser
    {
        KivPresetCatalogue presets;
        juce::StringArray told;

        explicit Browser (const juce::String& root) : presets (root)
        {
            bool loaded = false;
            presets.onScanned = [&loaded] { loaded = true; };
            presets.reportFavoritesProblem = [this] (const juce::String& message) { told.add (message); };
            presets.rescan();
            EXPECT_TRUE (waitFor ([&loaded] { return loaded; })) << "the scan never handed over";
            presets.onScanned = nullptr;
        }

        void star (const juce::String& name)
        {
            for (auto& record : presets.getAllPresets())
                if (record.name == name)
                {
                    presets.setFavorite (record.index, ! record.favorite);
                    return;
                }
            ADD_FAILURE() << "no preset " << name;
        }
    };

    /** A full disk as the kernel reports it to one process: writes past
        `bytes` fail with EFBIG (the signal that would end the process is
        ignored meanwhile). */
    struct FileSizeLimit
    {
        explicit FileSizeLimit (rlim_t bytes)
        {
            getrlimit (RLIMIT_FSIZE, &previous);
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            rlimit limited = previous;
            limited.rlim_cur = bytes;
            setrlimit (RLIMIT_FSIZE, &limited);
        }
        ~FileSizeLimit()
        {
            setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, previousHandler);
        }
        rlimit previous {};
        void (*previousHandler) (int) = nullptr;
    };

    struct WorkingFolder
    {
        explicit WorkingFolder (const juce::File& folder) : previous (juce::File::getCurrentWorkingDirectory())
        {
            folder.setAsCurrentWorkingDirectory();
        }
        ~WorkingFolder() { previous.setAsCurrentWorkingDirectory(); }
        const juce::File previous;
    };
}

// A host that has used up its descriptors, a disk that answered with an I/O
// error, a read cut by a signal: the settings file is good and must stay,
// with every key other instances saved into it.
TEST (UserFiles, PassingReadFailuresKeepTheSettingsFileAndTheKeysInIt)
{
    using kivtest::FileFaults::failOpen;
    using kivtest::FileFaults::failRead;
    struct Case { const char* label; bool onRead; int error; };
    for (const auto& c : { Case { "open: EMFILE", false, EMFILE }, Case { "open: ENFILE", false, ENFILE },
                           Case { "open: ENOMEM", false, ENOMEM }, Case { "open: EACCES", false, EACCES },
                           Case { "read: EIO", true, EIO } })
    {
        SCOPED_TRACE (c.label);
        ScopedHome home;
        ASSERT_TRUE (home.keepFactoryBankOut());
        const auto settings = home.settingsFile();
        ASSERT_TRUE (settings.replaceWithText (goodSettings, false, false, nullptr));
        const auto arm = [&] { c.onRead ? failRead ("/.wembrook/KIV-Q5R.xml", c.error) : failOpen ("/.wembrook/KIV-Q5R.xml", c.error); };

        {
            kivtest::FileFaults::Scope faults;
            arm();
            KivProperties properties;
            EXPECT_EQ (properties.getProperty (KivPropertiesBase::scaleKey, "unset"), "unset") << "the defaults apply meanwhile";
            properties.setScale (2.0f);
            EXPECT_TRUE (properties.takeProblem().contains ("could not be read"));
        }
        EXPECT_EQ (settings.loadFileAsString(), juce::String (goodSettings));
        EXPECT_TRUE (keptAside (settings.getParentDirectory()).isEmpty()) << keptAside (settings.getParentDirectory()).joinIntoString (", ");

        // The same failure in a save: nothing is written rather than only this instance's keys.
        KivProperties properties;
        EXPECT_EQ (properties.getProperty (KivPropertiesBase::scaleKey, "unset"), "1.5");
        {
            kivtest::FileFaults::Scope faults;
            arm();
            properties.setProperty ("tuningDirectory", "/tmp/");
            EXPECT_TRUE (properties.takeProblem().contains ("could not be saved"));
        }
        EXPECT_EQ (settings.loadFileAsString(), juce::String (goodSettings));

        // Once the file reads again, the change waiting in memory goes over it.
        properties.setProperty ("BrowserScale", "0.9");
        EXPECT_EQ (valueIn (settings, "Colors"), "mine");
        EXPECT_EQ (valueIn (settings, "tuningDirectory"), "/tmp/");
        EXPECT_EQ (valueIn (settings, "BrowserScale"), "0.9");
        EXPECT_TRUE (keptAside (settings.getParentDirectory()).isEmpty());
    }

    // A read cut short by a signal is read again.
    ScopedHome home;
    ASSERT_TRUE (home.keepFactoryBankOut());
    ASSERT_TRUE (home.settingsFile().replaceWithText (goodSettings, false, false, nullptr));
    kivtest::FileFaults::Scope faults;
    failRead ("/.wembrook/KIV-Q5R.xml", EINTR, 1);
    KivProperties properties;
    EXPECT_EQ (properties.getProperty (KivPropertiesBase::scaleKey, "unset"), "1.5");
}

TEST (UserFiles, PassingReadFailureOfTheFavouritesKeepsTheFile)
{
    PresetTree tree;
    for (const auto* path : { "Bank/Set/A.kivq5r", "Bank/Set/B.kivq5r", "Bank/Set/C.kivq5r", "Bank/Set/D.kivq5r" })
        tree.add (path, document());
    tree.favourites().replaceWithText ("Bank Set A", false, false, nullptr);
    Browser browser (tree.rootPath());

    {
        kivtest::FileFaults::Scope faults;
        kivtest::FileFaults::failOpen ("/favorite.txt", EMFILE);
        browser.star ("B");
        browser.star ("C");
        browser.star ("C");
    }
    EXPECT_EQ (tree.favourites().loadFileAsString(), "Bank Set A");
    EXPECT_TRUE (keptAside (tree.root).isEmpty()) << keptAside (tree.root).joinIntoString (", ");
    ASSERT_EQ (browser.told.size(), 1) << "told once: " << browser.told.joinIntoString (" | ");
    EXPECT_TRUE (browser.told[0].contains ("could not be saved"));

    browser.star ("D");
    EXPECT_EQ (favouriteLines (tree.favourites()), "Bank Set A,Bank Set B,Bank Set D");
}

// Run by the test below in processes of their own; skipped otherwise.
TEST (UserFilesChild, SavesSettingsAndStars)
{
    const auto* childHome = std::getenv ("KIV_CHILD_HOME");
    if (childHome == nullptr)
        GTEST_SKIP() << "a child of UserFiles.TwoProcessesKeepEachOthersSettingsAndStars";

    const juce::String prefix (std::getenv ("KIV_CHILD_PREFIX"));
    const juce::File home (childHome);
    KivFileLock::unloadTimeoutMs = 60000; // the lock is what is tested here, not the last try's bound
    setenv ("HOME", childHome, 1);
    const juce::String presets (std::getenv ("KIV_CHILD_PRESETS"));
    Browser browser (presets);
    KivProperties properties;

    // Both start together, so that their saves overlap.
    const auto go = home.getChildFile ("go");
    ASSERT_TRUE (waitFor ([&] { return go.exists(); }));
    for (int k = 0; k < 40; ++k)
    {
        properties.setProperty (prefix + " key " + juce::String (k), "set");
        browser.star (prefix + juce::String (k));
    }
}

TEST (UserFiles, TwoProcessesKeepEachOthersSettingsAndStars)
{
    ScopedHome home;
    ASSERT_TRUE (home.keepFactoryBankOut());
    PresetTree tree;
    for (const auto* prefix : { "first", "second" })
        for (int k = 0; k < 40; ++k)
            tree.add (juce::String ("Bank/Set/") + prefix + juce::String (k) + ".kivq5r", document());

    setenv ("KIV_CHILD_HOME", home.folder.getFullPathName().toRawUTF8(), 1);
    setenv ("KIV_CHILD_PRESETS", tree.rootPath().toRawUTF8(), 1);
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    juce::ChildProcess first, second;
    setenv ("KIV_CHILD_PREFIX", "first", 1);
    ASSERT_TRUE (first.start (juce::StringArray { self, "--gtest_filter=UserFilesChild.*" }));
    setenv ("KIV_CHILD_PREFIX", "second", 1);
    ASSERT_TRUE (second.start (juce::StringArray { self, "--gtest_filter=UserFilesChild.*" }));
    unsetenv ("KIV_CHILD_HOME");
    unsetenv ("KIV_CHILD_PRESETS");
    unsetenv ("KIV_CHILD_PREFIX");
    home.folder.getChildFile ("go").create();

    const auto firstOutput = first.readAllProcessOutput();
    const auto secondOutput = second.readAllProcessOutput();
    ASSERT_EQ (first.getExitCode(), 0u) << firstOutput;
    ASSERT_EQ (second.getExitCode(), 0u) << secondOutput;
    ASSERT_TRUE (firstOutput.contains ("[  PASSED  ] 1 test")) << firstOutput;
    ASSERT_TRUE (secondOutput.contains ("[  PASSED  ] 1 test")) << secondOutput;

    int lostKeys = 0, lostStars = 0;
    juce::StringArray stars;
    stars.addTokens (tree.favourites().loadFileAsString(), "\r\n", {});
    for (const auto* prefix : { "first", "second" })
        for (int k = 0; k < 40; ++k)
        {
            lostKeys += valueIn (home.settingsFile(), juce::String (prefix) + " key " + juce::String (k)) != "set" ? 1 : 0;
            lostStars += stars.contains ("Bank Set " + juce::String (prefix) + juce::String (k)) ? 0 : 1;
        }
    EXPECT_EQ (lostKeys, 0) << "of 80";
    EXPECT_EQ (lostStars, 0) << "of 80";
}

// A lock another program keeps is never waited for, and never gone around:
// the change is kept, unsaved, the user is told once it has waited, and it
// is written once the lock is free.
TEST (UserFiles, ALockKeptElsewhereKeepsTheChangeUntilItIsFree)
{
    ScopedHome home;
    ASSERT_TRUE (home.keepFactoryBankOut());
    KivProperties properties;
    while (properties.takeProblem().isNotEmpty()) {}
    const auto lockFile = KivFileLock::lockFileFor (home.settingsFile());
    const int fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::flock (fd, LOCK_EX), 0);
    {
        const KivFileLock other (lockFile, 0);
        EXPECT_FALSE (other.isHeld());
        EXPECT_TRUE (other.isBusy());
    }
    properties.getUserSettings()->setValue ("Colors", "while locked");
    const auto result = properties.saveSettings();
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (properties.isWaitingForLock());
    EXPECT_EQ (valueIn (home.settingsFile(), "Colors"), "<absent>");
    properties.setScale (2.0f); // joins the waiting change
    juce::StringArray told;
    EXPECT_TRUE (waitFor ([&]
    {
        for (auto problem = properties.takeProblem(); problem.isNotEmpty(); problem = properties.takeProblem())
            told.add (problem);
        return told.joinIntoString (" | ").contains ("not saved yet");
    }));
    const auto tellings = std::count_if (told.begin(), told.end(), [&] (const juce::String& t) { return t.contains (lockFile.getFullPathName()); });
    EXPECT_EQ (tellings, 1) << "told once, naming the lock: " << told.joinIntoString (" | ");
    EXPECT_EQ (valueIn (home.settingsFile(), "Colors"), "<absent>");

    ::close (fd);
    EXPECT_TRUE (waitFor ([&] { return ! properties.isWaitingForLock(); }));
    EXPECT_EQ (valueIn (home.settingsFile(), "Colors"), "while locked");
    EXPECT_EQ (valueIn (home.settingsFile(), "scale"), "2.0");
    const KivFileLock free (lockFile, 0);
    EXPECT_TRUE (free.isHeld());
}

// A lock file that cannot be opened just now (the host out of descriptors,
// the kernel out of memory, an I/O error) says nothing of the other process
// that may hold the lock meanwhile: nothing is written past it, and the
// change, a setting or a star, is saved once the lock can be had.
TEST (UserFiles, ALockFileThatCannotBeOpenedJustNowIsNotGoneAround)
{
    for (const int error : { EMFILE, ENFILE, ENOMEM, EIO })
    {
        SCOPED_TRACE (std::strerror (error));
        ScopedHome home;
        ASSERT_TRUE (home.keepFactoryBankOut());
        PresetTree tree;
        for (const auto* path : { "Bank/Set/A.kivq5r", "Bank/Set/B.kivq5r" })
            tree.add (path, document());
        tree.favourites().replaceWithText ("Bank Set A", false, false, nullptr);
        KivProperties properties;
        Browser browser (tree.rootPath());
        ASSERT_TRUE (properties.saveSettings().wasOk());

        // Another process holds both locks while this one cannot open them.
        std::vector<int> held;
        for (const auto& file : { home.settingsFile(), tree.favourites() })
        {
            const int fd = ::open (KivFileLock::lockFileFor (file).getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE (fd, 0);
            ASSERT_EQ (::flock (fd, LOCK_EX), 0);
            held.push_back (fd);
        }
        {
            kivtest::FileFaults::Scope faults;
            kivtest::FileFaults::failOpen (".lock", error);
            properties.setProperty ("Colors", "while unopenable");
            browser.star ("B");
            EXPECT_EQ (valueIn (home.settingsFile(), "Colors"), "<absent>") << "written past the holder";
            EXPECT_EQ (favouriteLines (tree.favourites()), "Bank Set A") << "written past the holder";
            EXPECT_TRUE (properties.isWaitingForLock());
            EXPECT_TRUE (browser.presets.areFavoritesWaiting());
        }

        for (const int fd : held)
            ::close (fd);
        EXPECT_TRUE (waitFor ([&] { return ! properties.isWaitingForLock() && ! browser.presets.areFavoritesWaiting(); }));
        EXPECT_EQ (valueIn (home.settingsFile(), "Colors"), "while unopenable");
        EXPECT_EQ (favouriteLines (tree.favourites()), "Bank Set A,Bank Set B");
    }
}

// A browser closed while its stars wait for another process's lock, also in
// the middle of a scan (a rescan had just begun): the stars show in the next
// browser meanwhile and reach the file once the lock is free.
TEST (UserFiles, StarsWaitingForTheLockOutliveTheBrowserThatSetThem)
{
    for (const bool duringScan : { false, true })
    {
        SCOPED_TRACE (duringScan ? "closed during a scan" : "closed");
        PresetTree tree;
        for (const auto* path : { "Bank/Set/A.kivq5r", "Bank/Set/B.kivq5r", "Bank/Set/C.kivq5r" })
            tree.add (path, document());
        tree.favourites().replaceWithText ("Bank Set A\r\nBank Set C", false, false, nullptr);
        const int fd = ::open (KivFileLock::lockFileFor (tree.favourites()).getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE (fd, 0);
        ASSERT_EQ (::flock (fd, LOCK_EX), 0);

        {
            auto browser = std::make_unique<Browser> (tree.rootPath());
            browser->star ("B");
            browser->star ("C");
            ASSERT_TRUE (browser->presets.areFavoritesWaiting());
            if (duringScan)
                browser->presets.rescan();
            browser.reset();
        }
        EXPECT_EQ (favouriteLines (tree.favourites()), "Bank Set A,Bank Set C");

        {
            Browser reopened (tree.rootPath());
            juce::StringArray starred;
            for (auto& record : reopened.presets.getAllPresets())
                if (record.favorite)
                    starred.add (record.name);
            EXPECT_EQ (starred.joinIntoString (","), "A,B");
        }

        ::close (fd);
        EXPECT_TRUE (waitFor ([&] { return favouriteLines (tree.favourites()) == "Bank Set A,Bank Set B"; }))
            << favouriteLines (tree.favourites());
    }
}

// Files the older reader took and the XML reader refuses: set aside as
// before, and now the user hears where the file went.
TEST (UserFiles, ASettingsFileSetAsideIsTold)
{
    ScopedHome scoped;
    int number = 0;
    for (const char* text : { "<PROPERTIES><VALUE name=\"scale\" val=\"1.5\" val=\"2\"/></PROPERTIES>",
                              "<PROPERTIES><VALUE name=\"scale\" val=\"1.5\"/></PROPERTIES>trailing text" })
    {
        SCOPED_TRACE (text);
        const auto home = scoped.folder.getChildFile ("user " + juce::String (++number)); // each told once a process
        ASSERT_TRUE (home.getChildFile (".wembrook/KIV-Q5R/presets/Tests").createDirectory());
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        const auto settings = home.getChildFile (".wembrook/KIV-Q5R.xml");
        ASSERT_TRUE (settings.replaceWithText (text, false, false, nullptr));
        KivProperties properties;
        const auto aside = settings.getSiblingFile ("KIV-Q5R.invalid");
        EXPECT_EQ (aside.loadFileAsString(), juce::String (text));
        juce::StringArray told; // of this file (the process's saver may tell of earlier tests' files)
        for (auto problem = properties.takeProblem(); problem.isNotEmpty(); problem = properties.takeProblem())
            if (problem.contains (settings.getFullPathName()))
                told.add (problem);
        ASSERT_EQ (told.size(), 1) << told.joinIntoString (" | ");
        EXPECT_TRUE (told[0].contains (aside.getFullPathName())) << told[0];
        EXPECT_EQ (properties.getProperty (KivPropertiesBase::scaleKey, "unset"), "unset");
    }
    setenv ("HOME", scoped.folder.getFullPathName().toRawUTF8(), 1);
}

// Run by the test below in a process of its own; skipped otherwise.
TEST (UserFilesChild, SavesOnASlowDisk)
{
    const auto* childHome = std::getenv ("KIV_SLOW_HOME");
    if (childHome == nullptr)
        GTEST_SKIP() << "a child of UserFiles.ASaveMeetingAnotherProcessesSlowWriteWaitsAndLosesNothing";

    setenv ("HOME", childHome, 1);
    const juce::String what (std::getenv ("KIV_SLOW_SAVE"));
    const auto marker = juce::File (childHome).getChildFile ("writing").getFullPathName();
    kivtest::FileFaults::Scope faults;
    if (what == "settings")
    {
        KivProperties properties;
        properties.getUserSettings()->setValue ("theirs", "set");
        kivtest::FileFaults::slowSyncs (2000, marker.toRawUTF8());
        EXPECT_TRUE (properties.saveSettings().wasOk());
    }
    else
    {
        Browser browser (std::getenv ("KIV_SLOW_PRESETS"));
        kivtest::FileFaults::slowSyncs (2000, marker.toRawUTF8());
        browser.star ("theirs");
    }
}

// A slow disk under another process's save (its syncs run under the lock)
// outlasts the lock's bound: this process's change must neither undo that
// save nor be lost, and a save that says it saved has saved.
TEST (UserFiles, ASaveMeetingAnotherProcessesSlowWriteWaitsAndLosesNothing)
{
    for (const juce::String what : { "settings", "stars" })
    {
        SCOPED_TRACE (what);
        ScopedHome home;
        ASSERT_TRUE (home.keepFactoryBankOut());
        PresetTree tree;
        for (const auto* name : { "mine", "theirs", "more" })
            tree.add (juce::String ("Bank/Set/") + name + ".kivq5r", document());
        auto core = std::make_unique<KivCore>(); // its timer tries again
        auto& properties = core->getProperties();
        Browser browser (tree.rootPath());
        while (properties.takeProblem().isNotEmpty()) {}

        setenv ("KIV_SLOW_HOME", home.folder.getFullPathName().toRawUTF8(), 1);
        setenv ("KIV_SLOW_PRESETS", tree.rootPath().toRawUTF8(), 1);
        setenv ("KIV_SLOW_SAVE", what.toRawUTF8(), 1);
        juce::ChildProcess other;
        ASSERT_TRUE (other.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                      "--gtest_filter=UserFilesChild.SavesOnASlowDisk" }));
        unsetenv ("KIV_SLOW_HOME");
        unsetenv ("KIV_SLOW_PRESETS");
        unsetenv ("KIV_SLOW_SAVE");
        ASSERT_TRUE (waitFor ([&] { return home.folder.getChildFile ("writing").exists() || ! other.isRunning(); }));

        const auto star = [&] (const juce::String& name)
        {
            for (auto& record : browser.presets.getAllPresets())
                if (record.name == name)
                    return browser.presets.setFavorite (record.index, true);
            ADD_FAILURE() << "no preset " << name;
            return false;
        };
        const auto saved = [&] (const juce::String& name)
        {
            return what == "settings" ? valueIn (home.settingsFile(), name) == "set"
                                      : tree.favourites().loadFileAsString().contains ("Bank Set " + name);
        };

        bool ok;
        if (what == "settings")
        {
            properties.getUserSettings()->setValue ("mine", "set");
            ok = properties.saveSettings().wasOk();
        }
        else
            ok = star ("mine");
        EXPECT_EQ (ok, saved ("mine")) << "success means saved";
        // (The settings' message is told once a process, maybe by a test before.)
        if (what == "settings")
        {
            EXPECT_EQ (ok, ! properties.isWaitingForLock());
            const auto told = properties.takeProblem();
            EXPECT_TRUE (told.isEmpty() || (! ok && told.contains ("not saved yet"))) << told;
        }
        else
            EXPECT_TRUE (! ok || ! browser.told.joinIntoString (" | ").contains ("not saved yet")) << browser.told.joinIntoString (" | ");

        // A second change meanwhile joins the first without a second message.
        if (what == "settings")
        {
            properties.setProperty ("more", "set");
            EXPECT_TRUE (properties.takeProblem().isEmpty());
        }
        else
        {
            star ("more");
            EXPECT_LE (browser.told.size(), 1) << browser.told.joinIntoString (" | ");
        }

        const auto output = other.readAllProcessOutput();
        ASSERT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
        EXPECT_TRUE (waitFor ([&] { return ! properties.isWaitingForLock() && ! browser.presets.areFavoritesWaiting(); }));
        for (const auto* name : { "mine", "theirs", "more" })
            EXPECT_TRUE (saved (name)) << name << " was lost";
    }
}

TEST (UserFiles, HomeIsAnAbsoluteExistingFolderOrNone)
{
    ScopedHome scoped;
    const auto real = scoped.folder.getChildFile ("real"), other = scoped.folder.getChildFile ("other");
    real.createDirectory();
    other.createDirectory();
    const auto aFile = scoped.folder.getChildFile ("file");
    aFile.create();
    const auto path = [] (const juce::File& f) { return f.getFullPathName(); };
    struct Case { bool set; juce::String environment, entry; juce::File expected; };
    for (const auto& c : { Case { true, path (real), path (other), real }, Case { true, "", path (other), other },
                           Case { false, {}, path (other), other }, Case { true, "relative", path (other), other },
                           Case { true, path (aFile), path (other), other },
                           Case { true, path (scoped.folder.getChildFile ("missing")), {}, {} },
                           Case { true, "", "relative", {} }, Case { true, "", {}, {} } })
        EXPECT_EQ (KivHomeFolder::choose (c.set ? c.environment.toRawUTF8() : nullptr, [&c] { return c.entry; }), c.expected)
            << (c.set ? c.environment : "(unset)") << " / " << c.entry;

    EXPECT_EQ (KivHomeFolder::expandTilde ("~", real), path (real));
    EXPECT_EQ (KivHomeFolder::expandTilde ("~/presets", real), path (real) + "/presets");
    EXPECT_EQ (KivHomeFolder::expandTilde ("~bob/x", real), "~bob/x");
    EXPECT_EQ (KivHomeFolder::expandTilde ("/abs", real), "/abs");
    EXPECT_EQ (KivHomeFolder::expandTilde ("~/presets", {}), "");

    // A relative HOME: the password database's home, never the host's working folder.
    const auto working = scoped.folder.getChildFile ("working");
    working.createDirectory();
    const auto previousEntry = KivHomeFolder::passwordEntry;
    ASSERT_TRUE (other.getChildFile (".wembrook/KIV-Q5R/presets/Tests").createDirectory()); // no factory bank
    {
        WorkingFolder cwd (working);
        setenv ("HOME", "relative", 1);
        KivHomeFolder::passwordEntry = [&] { return path (other); };
        {
            KivProperties properties;
            properties.setScale (2.0f);
            EXPECT_EQ (valueIn (other.getChildFile (".wembrook/KIV-Q5R.xml"), "scale"), "2.0");
        }

        // No home at all: the defaults, nothing written, and the user is told.
        KivHomeFolder::passwordEntry = [] { return juce::String(); };
        {
            KivProperties properties;
            properties.setScale (3.0f);
            EXPECT_EQ (properties.getProperty (KivPropertiesBase::scaleKey, {}), "3.0");
            EXPECT_TRUE (properties.getDefaultPresetDirectory().isEmpty());
            EXPECT_TRUE (properties.takeProblem().contains ("No home folder"));
        }
    }
    KivHomeFolder::passwordEntry = previousEntry;
    setenv ("HOME", path (scoped.folder).toRawUTF8(), 1);
    EXPECT_TRUE (working.findChildFiles (juce::File::findFilesAndDirectories, true, "*").isEmpty());
}

// A full disk (the kernel's file size limit stands for it) while the
// settings change on every resize and a star is clicked twice: each failure
// is told, once per cause, and nothing waiting is lost when space returns.
TEST (UserFiles, FailedSavesAreToldOncePerCause)
{
    ScopedHome home;
    ASSERT_TRUE (home.keepFactoryBankOut());
    KivProperties properties;
    PresetTree tree;
    for (const auto* path : { "Bank/Set/A.kivq5r", "Bank/Set/B.kivq5r", "Bank/Set/C.kivq5r" })
        tree.add (path, document());
    Browser browser (tree.rootPath());
    while (properties.takeProblem().isNotEmpty()) {}

    const auto before = home.settingsFile().loadFileAsString();
    {
        FileSizeLimit full (8);
        properties.setProperty ("Colors", juce::String::repeatedString ("scheme ", 40));
        properties.setScale (1.25f);
        properties.setScale (1.5f);
        browser.star ("A");
        browser.star ("B");
    }
    EXPECT_EQ (home.settingsFile().loadFileAsString(), before);
    EXPECT_TRUE (properties.takeProblem().contains ("could not be saved"));
    EXPECT_TRUE (properties.takeProblem().isEmpty()) << "the same cause is told once";
    ASSERT_EQ (browser.told.size(), 1) << browser.told.joinIntoString (" | ");
    EXPECT_TRUE (browser.told[0].contains ("could not be saved"));

    properties.setProperty ("BrowserScale", "0.9");
    EXPECT_EQ (valueIn (home.settingsFile(), "scale"), "1.5");
    EXPECT_EQ (valueIn (home.settingsFile(), "Colors"), juce::String::repeatedString ("scheme ", 40));
    browser.star ("C");
    EXPECT_EQ (favouriteLines (tree.favourites()), "Bank Set A,Bank Set B,Bank Set C");
}

TEST (UserFiles, NewFilesHonourTheUmaskAndReadOnlyFilesAreNotReplaced)
{
    ScopedHome home;
    const auto folder = home.folder.getChildFile ("files");
    ASSERT_TRUE (folder.createDirectory());
    const auto source = folder.getChildFile ("source");
    ASSERT_TRUE (source.replaceWithText ("x"));
    for (const auto& [mask, expected] : { std::pair<mode_t, mode_t> { 022, 0644 }, { 027, 0640 }, { 077, 0600 }, { 002, 0664 } })
    {
        const auto file = folder.getChildFile ("new " + juce::String (mask));
        const auto copy = folder.getChildFile ("copy " + juce::String (mask)); // the browser's COPY
        const auto previous = ::umask (mask);
        const auto written = KivDurableFile::writeText (file, "x", nullptr);
        const bool copied = PresetFileOperations::copyWithoutReplacing (source, copy);
        ::umask (previous);
        ASSERT_TRUE (written.wasOk()) << written.getErrorMessage();
        ASSERT_TRUE (copied);
        for (const auto& made : { file, copy })
        {
            struct stat info {};
            ASSERT_EQ (::stat (made.getFullPathName().toRawUTF8(), &info), 0);
            EXPECT_EQ (info.st_mode & 0777, expected) << made.getFileName() << ", umask 0" << std::oct << mask;
        }
    }

    // Made read-only by the user: kept, and the reason given (root could write it anyway).
    const auto kept = folder.getChildFile ("kept.kivq5r");
    ASSERT_TRUE (kept.replaceWithText ("mine"));
    ASSERT_EQ (::chmod (kept.getFullPathName().toRawUTF8(), 0444), 0);
    const auto refused = KivDurableFile::writeText (kept, "theirs", nullptr);
    EXPECT_TRUE (refused.failed());
    EXPECT_TRUE (refused.getErrorMessage().contains ("read-only")) << refused.getErrorMessage();
    EXPECT_EQ (kept.loadFileAsString(), "mine");
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no temporary left";
}

// Settings and favourites kept in a dotfiles folder as links: written through
// to the user's own file inside the home; a link leading elsewhere is replaced.
TEST (UserFiles, LinksToOwnFilesInTheHomeAreWrittenThrough)
{
    ScopedHome home;
    ASSERT_TRUE (home.keepFactoryBankOut());
    const auto dotfiles = home.folder.getChildFile ("dotfiles");
    ASSERT_TRUE (dotfiles.createDirectory());
    const auto ownSettings = dotfiles.getChildFile ("KIV-Q5R.xml");
    ASSERT_TRUE (ownSettings.replaceWithText (goodSettings, false, false, nullptr));
    ASSERT_TRUE (ownSettings.createSymbolicLink (home.settingsFile(), true));
    {
        KivProperties properties;
        EXPECT_EQ (properties.getProperty (KivPropertiesBase::scaleKey, {}), "1.5");
        properties.setScale (3.0f);
    }
    EXPECT_TRUE (home.settingsFile().isSymbolicLink());
    EXPECT_EQ (valueIn (ownSettings, "scale"), "3.0");
    EXPECT_EQ (valueIn (ownSettings, "Colors"), "mine");

    PresetTree tree;
    tree.add ("Bank/Set/A.kivq5r", document());
    const auto ownFavourites = dotfiles.getChildFile ("favorite.txt");
    ASSERT_TRUE (ownFavourites.replaceWithText ("", false, false, nullptr));
    ASSERT_TRUE (ownFavourites.createSymbolicLink (tree.favourites(), true));
    {
        Browser browser (tree.rootPath());
        browser.star ("A");
    }
    EXPECT_TRUE (tree.favourites().isSymbolicLink());
    EXPECT_EQ (ownFavourites.loadFileAsString(), "Bank Set A");

    // Outside the home: the link is replaced by a file of its own, the target untouched.
    const PresetTree elsewhere;
    const auto outside = elsewhere.root.getChildFile ("KIV-Q5R.xml");
    ASSERT_TRUE (outside.replaceWithText (goodSettings, false, false, nullptr));
    ASSERT_TRUE (home.settingsFile().deleteFile());
    ASSERT_TRUE (outside.createSymbolicLink (home.settingsFile(), true));
    {
        KivProperties properties;
        properties.setScale (4.0f);
    }
    EXPECT_FALSE (home.settingsFile().isSymbolicLink());
    EXPECT_EQ (valueIn (home.settingsFile(), "scale"), "4.0");
    EXPECT_EQ (outside.loadFileAsString(), juce::String (goodSettings));
}

// A folder made for a durable write is only on disk once its parent's entry
// is: the first start syncs the home (for .wembrook) and .wembrook in turn.
TEST (UserFiles, FoldersMadeForTheSettingsAreSyncedInTheirParents)
{
    ScopedHome home;
    kivtest::FileFaults::Scope faults;
    kivtest::FileFaults::recordSyncs();
    KivProperties properties;
    const auto synced = kivtest::FileFaults::syncedPaths();
    const auto wasSynced = [&] (const juce::File& f)
    { return std::find (synced.begin(), synced.end(), f.getFullPathName().toStdString()) != synced.end(); };
    EXPECT_TRUE (wasSynced (home.folder));
    EXPECT_TRUE (wasSynced (home.folder.getChildFile (".wembrook")));
    EXPECT_TRUE (wasSynced (home.folder.getChildFile (".wembrook/KIV-Q5R")));
}
