// Every file the instrument writes, written on a full disk: a child process
// whose files may not grow past a few bytes (RLIMIT_FSIZE) makes each write
// fail half-way. The files on disk must be byte for byte what they were, no
// temporary may be left behind, and the failure must be reported.

#include "processor/KivCore.h"
#include "core/KivDurableFile.h"
#include "processor/KivOptionsMenuActions.h"
#include "core/KivPresetNames.h"
#include "core/KivProperties.h"
#include "ScopedHome.h"
#include "core/SysexHandler.h"
#include "ui/browser/KivColourDialog.h"
#include "catalogue/KivPresetCatalogue.h"
#include "ui/browser/IColourChanged.h"

#include "PresetTree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    // Any file the child writes may grow to this many bytes and no further, so each document
    // written below fails part-way. The 10,000-character text, a saved preset and a 200-character
    // setting all pass it, which gives the half-written file a full disk would leave.
    constexpr rlim_t fullDiskBytes = 64;

    // These are the child's exit codes, so a write that reports failure exits with 0. A child
    // killed by a signal returns more than 100 and is never taken for either outcome.
    enum Outcome { reportedFailure = 0, reportedSuccess = 1 };

    /** Runs `write` in a child process on a "full disk"; what the write
        reported, or 100 + signal when the child died. */
    int writeOnFullDisk (const std::function<bool()>& write)
    {
        // The child is a copy of the whole process, so `write` acts on copies of the caller's
        // objects. Only what reaches the disk is shared, and nothing the child changes in memory,
        // such as destroying the core, reaches the parent.
        const pid_t child = fork();
        if (child == 0)
        {
            // By default a write past RLIMIT_FSIZE raises SIGXFSZ, which ends the process.
            // Ignored, the write instead returns an error, and the code under test must handle it.
            std::signal (SIGXFSZ, SIG_IGN); // as on a full disk: write fails, nothing is killed
            const rlimit limit { fullDiskBytes, fullDiskBytes };
            setrlimit (RLIMIT_FSIZE, &limit);
            // _exit runs no static destructors or atexit handlers, so the child's copies of the
            // parent's objects write nothing more on the way out. Only what `write` itself did is
            // judged.
            _exit (write() ? reportedSuccess : reportedFailure);
        }

        int status = 0;
        waitpid (child, &status, 0);
        // The exit status is unpacked; a signal death maps to 100 plus the signal number.
        return WIFEXITED (status) ? WEXITSTATUS (status) : 100 + WTERMSIG (status);
    }

    /** Every file under `folder` (hidden ones too) with its bytes. */
    std::map<juce::String, juce::MemoryBlock> snapshotOf (const juce::File& folder)
    {
        // Files are keyed by their path relative to `folder`, so two snapshots of one folder
        // compare name by name. `operator[]` creates the empty block that loadFileAsData then
        // fills.
        std::map<juce::String, juce::MemoryBlock> files;
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
            file.loadFileAsData (files[file.getRelativePathFrom (folder)]);
        return files;
    }

    // Every file from before must still be there with the same bytes, and any file that is new
    // afterwards counts as a leftover temporary. A failed ASSERT here returns from this helper
    // only, and the caller carries on.
    void expectUnchanged (const std::map<juce::String, juce::MemoryBlock>& before, const juce::File& folder)
    {
        const auto after = snapshotOf (folder);
        for (const auto& [name, bytes] : before)
        {
            const auto found = after.find (name);
            ASSERT_NE (found, after.end()) << name << " is gone";
            EXPECT_TRUE (found->second == bytes) << name << " changed";
        }
        for (const auto& [name, bytes] : after)
            EXPECT_TRUE (before.count (name) == 1) << name << " was left behind";
    }

    // The colour dialog needs a listener for scheme changes, and this one throws every update
    // away.
    struct RecordingTarget : public IColourChanged
    {
        void updateColours (juce::Array<juce::Colour>) override {}
    };
}

TEST (DurableWrite, ReplacesWholeOrNotAtAll)
{
    ScopedHome home;
    const auto folder = home.folder.getChildFile ("files");
    folder.createDirectory();
    const auto target = folder.getChildFile ("a.txt");
    ASSERT_TRUE (target.replaceWithText ("old contents", false, false, nullptr));
    // The file is given a mode unlikely to be a default, so the check after a good write shows the
    // mode was carried over to the replacement.
    ASSERT_EQ (chmod (target.getFullPathName().toRawUTF8(), 0640), 0);

    // The text is 10,000 bytes, far past the 64-byte limit, so the write always breaks off
    // part-way.
    const juce::String big = juce::String::repeatedString ("0123456789", 1000);
    auto before = snapshotOf (folder);
    for (auto sync : { KivDurableFile::Sync::waitForDisk, KivDurableFile::Sync::leaveToSystem })
    {
        // Both sync modes must report the failure and leave `a.txt` as it was, with no temporary
        // beside it.
        EXPECT_EQ (writeOnFullDisk ([&] { return KivDurableFile::writeText (target, big, nullptr, sync).wasOk(); }), reportedFailure);
        expectUnchanged (before, folder);
    }

    // The failure names the file and the cause.
    const auto failed = KivDurableFile::writeText (folder.getChildFile ("missing/b.txt"), "x", nullptr);
    EXPECT_TRUE (failed.failed());
    EXPECT_TRUE (failed.getErrorMessage().contains (folder.getChildFile ("missing/b.txt").getFullPathName()));
    EXPECT_TRUE (KivDurableFile::writeText (folder, "x", nullptr).failed()) << "a folder is no file";

    // A good write replaces the file, keeps its mode and converts line breaks only when asked.
    ASSERT_TRUE (KivDurableFile::writeText (target, "a\nb\r\nc", "\r\n").wasOk());
    // When converting, a lone "\n" becomes "\r\n" and an existing "\r\n" is not doubled.
    EXPECT_EQ (target.loadFileAsString(), "a\r\nb\r\nc");
    struct stat info {};
    ASSERT_EQ (stat (target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0640u);
    ASSERT_TRUE (KivDurableFile::writeText (target, "a\nb", nullptr).wasOk());
    EXPECT_EQ (target.loadFileAsString(), "a\nb");
    // A zero-length write with no data still replaces the file, which leaves it empty.
    ASSERT_TRUE (KivDurableFile::write (target, nullptr, 0).wasOk());
    EXPECT_EQ (target.getSize(), 0);
    // Only `a.txt` remains after all these writes.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1) << "no temporary left";
}

TEST (DurableWrite, EveryFileTheInstrumentWritesSurvivesAFullDisk)
{
    ScopedHome home;
    home.keepFactoryBankOut();
    // The core is held by pointer so the "settings at the end" case can destroy it, and it does so
    // in the child only.
    auto core = std::make_unique<KivCore>();
    KivOptionsMenuActions actions (*core);
    const juce::File presetFolder (core->getProperties().getDefaultPresetDirectory());

    // Files as a user has them before the failing write.
    const auto preset = presetFolder.getChildFile ("Tests/Mine.kivq5r");
    ASSERT_TRUE (core->savePreset (preset.getFullPathName()));
    ASSERT_TRUE (actions.setAsDefaultPreset());
    core->getProperties().setProperty ("someSetting", "1");
    ASSERT_TRUE (home.settingsFile().existsAsFile());

    // The sysex file is 7 header bytes, 59 data bytes and the closing 0xf7. The first ten data
    // bytes are "Alpha" padded with spaces, and importing it writes `Bank A/Alpha.kivq5r`.
    juce::MemoryOutputStream syx;
    for (int b : { 0xf0, 0x41, 0x35, 0x00, 0x21, 0x20, 0x01 })
        syx.writeByte ((char) b);
    for (int i = 0; i < 59; ++i)
        syx.writeByte (i < 10 ? (i < 5 ? "Alpha"[i] : ' ') : (char) 0);
    syx.writeByte ((char) 0xf7);
    const auto syxFile = home.folder.getChildFile ("Bank A.syx");
    ASSERT_TRUE (syxFile.replaceWithData (syx.getData(), syx.getDataSize()));
    ASSERT_TRUE (actions.importSysexFile (syxFile));
    ASSERT_TRUE (presetFolder.getChildFile ("Bank A/Alpha.kivq5r").existsAsFile());

    juce::Component parent;
    RecordingTarget colourTarget;
    KivColourDialog colourDialog (core->getProperties(), parent, colourTarget);
    const auto scheme = home.folder.getChildFile ("mine.kivq5color");
    ASSERT_TRUE (scheme.replaceWithText ("old scheme", false, false, nullptr));

    PresetTree tree;
    tree.add ("Factory/Leads/A lead with a long name.kivq5r", document());
    tree.add ("Factory/Pads/A pad with a long name.kivq5r", document());
    // The favourites file stars the lead only, so the pad is the preset left to star in the
    // failing write.
    ASSERT_TRUE (tree.favourites().replaceWithText ("Factory Leads A lead with a long name", false, false, nullptr));
    KivPresetCatalogue presets (tree.rootPath());
    bool loaded = false;
    presets.onScanned = [&] { loaded = true; };
    // The scan runs in the background, and onScanned marks when the records can be looked up.
    presets.rescan();
    ASSERT_TRUE (waitFor ([&] { return loaded; }));
    const auto* unstarred = presets.findRecord (tree.root.getChildFile ("Factory/Pads/A pad with a long name.kivq5r").getFullPathName());
    ASSERT_NE (unstarred, nullptr);

    struct Case { const char* what; juce::File folder; std::function<bool()> write; };
    // Each case names the folder to compare, and that folder must hold every file its write could
    // touch, temporaries included.
    const Case cases[] = {
        { "preset save", presetFolder, [&] { return core->savePreset (preset.getFullPathName()); } },
        { "default preset", presetFolder, [&] { return actions.setAsDefaultPreset().wasOk(); } },
        { "sysex import over an earlier one", presetFolder, [&]
          {
              actions.importSysexFile (syxFile);
              // The import reports success only through the handler's list of files it could not
              // write.
              return core->getSysexHandler().unwrittenFiles.isEmpty();
          } },
        { "settings after a change", home.settingsFile().getParentDirectory(), [&]
          {
              core->getProperties().setProperty ("someSetting", juce::String::repeatedString ("2", 200));
              // The case counts as reported success only if the settings no longer need saving.
              // The 200-character value makes the file too large to save.
              return ! core->getProperties().getUserSettings()->needsToBeSaved();
          } },
        { "settings at the end", home.settingsFile().getParentDirectory(), [&]
          {
              core->getProperties().getUserSettings()->setValue ("someSetting", juce::String::repeatedString ("3", 200));
              // Destroying the core in the child must save the changed setting, and that save
              // fails. The parent's core lives on for the cases that follow.
              core.reset();
              return false; // nothing to report at the end; the file must simply stay
          } },
        { "colour scheme", home.folder, [&] { return colourDialog.saveToFile (scheme).wasOk(); } },
        { "favourites", tree.root, [&] { return presets.setFavorite (unstarred->index, true); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The snapshot is taken in the parent before each child runs, and the check runs in the
        // parent after it.
        const auto before = snapshotOf (c.folder);
        EXPECT_EQ (writeOnFullDisk (c.write), reportedFailure);
        expectUnchanged (before, c.folder);
    }
}
