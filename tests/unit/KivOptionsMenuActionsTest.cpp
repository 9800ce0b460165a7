#include "KivCoreInternals.h"
#include "SynthEngineInternals.h"
#include "processor/KivCore.h"
#include "processor/KivOptionsMenuActions.h"
#include "core/KivPresetNames.h"
#include "core/KivProperties.h"
#include "FileFaults.h"
#include "ScopedHome.h"
#include "core/SysexHandler.h"
#include "engine/SynthEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    struct MenuActionsFixture : testing::Test
    {
        ScopedHome home;
        std::unique_ptr<KivCore> core = std::make_unique<KivCore>();
        KivOptionsMenuActions actions { *core };
        KivMicrotuning& tuning = core->getEngine().getMicrotuning();
        juce::File presetFolder { core->getProperties().getDefaultPresetDirectory() };
        juce::File work { home.folder.getChildFile ("work") };

        MenuActionsFixture() { work.createDirectory(); }

        juce::String setting (const juce::String& key)
        {
            return core->getProperties().getUserSettings()->getValue (key);
        }

        /** A .syx file of tone dumps, one per name. */
        juce::File writeSyx (const juce::String& fileName, juce::StringArray names)
        {
            juce::MemoryOutputStream bytes;
            for (auto& name : names)
            {
                for (int b : { 0xf0, 0x41, 0x35, 0x00, 0x21, 0x20, 0x01 })
                    bytes.writeByte ((char) b);
                for (int i = 0; i < 59; ++i)
                    bytes.writeByte (i < 10 ? (char) (i < name.length() ? name[i] : ' ') : (char) 0);
                bytes.writeByte ((char) 0xf7);
            }
            auto file = work.getChildFile (fileName);
            file.replaceWithData (bytes.getData(), bytes.getDataSize());
            return file;
        }

        juce::StringArray presetNamesIn (const juce::File& folder)
        {
            juce::StringArray names;
            for (auto& f : folder.findChildFiles (juce::File::findFiles, false, "*." + presetFileNameExtension))
                names.add (f.getFileNameWithoutExtension());
            names.sort (true);
            return names;
        }
    };
}

TEST_F (MenuActionsFixture, TuningItems)
{
    const auto tun = work.getChildFile ("quarter.tun");
    tun.replaceWithText ("[Tuning]\r\nnote 60=6050\r\n");

    tuning.tuningLock = true;
    ASSERT_TRUE (actions.loadTuningFile (tun));
    EXPECT_FLOAT_EQ (tuning.noteTable[60], 60.5f);
    EXPECT_EQ (tuning.tuningName.get(), "quarter.tun");
    EXPECT_FALSE (tuning.tuningLock.load());
    EXPECT_EQ (setting (tuningDirectoryProperty), work.getFullPathName() + "/") << "the folder, not the file";

    // The reset ignores the lock and leaves it as it was.
    actions.toggleTuningLock();
    EXPECT_TRUE (tuning.tuningLock.load());
    actions.resetTuning();
    EXPECT_FLOAT_EQ (tuning.noteTable[60], 60.0f);
    EXPECT_TRUE (tuning.tuningName.get().isEmpty());
    EXPECT_TRUE (tuning.tuningLock.load());

    EXPECT_FALSE (actions.loadTuningFile (work.getChildFile ("missing.tun")));
    EXPECT_EQ (setting (tuningDirectoryProperty), work.getFullPathName() + "/");

    actions.loadTuningText ("[Exact Tuning]\nnote 1=150\n", "remote.tun");
    EXPECT_FLOAT_EQ (tuning.noteTable[1], 1.5f);
    EXPECT_EQ (tuning.tuningName.get(), "remote.tun");
    EXPECT_TRUE (actions.getTuningNotice().isEmpty()) << actions.getTuningNotice();
}

// A file that holds no tuning line the import can use (none, or only notes
// out of range and negative cents) leaves equal temperament: the user is told
// so, without being told the file held no note lines when it did, and the
// table is not named after the file (a preset saved then must not claim that
// tuning).
TEST_F (MenuActionsFixture, TuningFileWithoutTuningLinesIsToldAndNotNamed)
{
    const char* texts[] = {
        "[Tuning]\r\nNote 60=6050\r\n",
        "[Exact Tuning]\nnote 128=100\nnote 60=-5\n",
        "note 60=6050\n",
    };
    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        work.getChildFile ("good.tun").replaceWithText ("[Tuning]\nnote 60=6050\n");
        ASSERT_TRUE (actions.loadTuningFile (work.getChildFile ("good.tun")));
        ASSERT_EQ (tuning.tuningName.get(), "good.tun");
        work.getChildFile ("capital.tun").replaceWithText (text);
        tuning.tuningLock = true;
        ASSERT_TRUE (actions.loadTuningFile (work.getChildFile ("capital.tun")));
        EXPECT_FLOAT_EQ (tuning.noteTable[60], 60.0f);
        EXPECT_FALSE (tuning.tuningLock.load());
        EXPECT_TRUE (tuning.tuningName.get().isEmpty()) << tuning.tuningName.get();
        EXPECT_TRUE (actions.getTuningNotice().contains ("\"capital.tun\" holds no tuning line that can be used")) << actions.getTuningNotice();

        const auto saved = core->getCurrentProgramStateInformationAsXml ({}).toString();
        EXPECT_FALSE (saved.contains ("capital.tun")) << "a saved state names the tuning";
    }
}

TEST_F (MenuActionsFixture, SysexFileAndFolderImport)
{
    const auto bank = writeSyx ("Bank A.syx", { "Alpha", "Beta", "Gamma" });
    ASSERT_TRUE (actions.importSysexFile (bank));
    EXPECT_EQ (presetNamesIn (presetFolder.getChildFile ("Bank A")), juce::StringArray ({ "Alpha", "Beta", "Gamma" }));
    EXPECT_EQ (setting (sysexDirectoryProperty), work.getFullPathName() + "/");

    testing::internal::CaptureStdout();
    EXPECT_FALSE (actions.importSysexFile (work.getChildFile ("missing.syx")));
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "Error opening file!\n");

    const auto folder = work.getChildFile ("dumps");
    folder.createDirectory();
    writeSyx ("one.syx", { "One" }).moveFileTo (folder.getChildFile ("one.syx"));
    writeSyx ("two.SYX", { "Two" }).moveFileTo (folder.getChildFile ("two.SYX"));
    writeSyx ("skip.txt", { "Skip" }).moveFileTo (folder.getChildFile ("skip.txt"));
    // The folder is walked as the preset folder is: a link that leads nowhere
    // is left out and the others still come in.
    ASSERT_TRUE (work.getChildFile ("gone.syx").createSymbolicLink (folder.getChildFile ("broken.syx"), true));
    testing::internal::CaptureStdout();
    actions.importSysexFolder (folder);
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "");

    // Every tone of the folder lands in one import folder named after it; the
    // next dialog starts beside the chosen folder.
    EXPECT_EQ (presetNamesIn (presetFolder.getChildFile ("dumps")), juce::StringArray ({ "One", "Two" }));
    EXPECT_FALSE (presetFolder.getChildFile ("one").exists());
    EXPECT_FALSE (presetFolder.getChildFile ("skip").exists());
    EXPECT_EQ (setting (sysexDirectoryProperty), work.getFullPathName() + "/");

    EXPECT_TRUE (actions.getImportNotice().isEmpty());

    // Importing the folder again goes into a fresh folder beside it, and says so.
    actions.importSysexFolder (folder);
    EXPECT_EQ (presetNamesIn (presetFolder.getChildFile ("dumps")), juce::StringArray ({ "One", "Two" }));
    EXPECT_EQ (presetNamesIn (presetFolder.getChildFile ("dumps (2)")), juce::StringArray ({ "One", "Two" }));
    EXPECT_TRUE (actions.getImportNotice().contains ("\"dumps (2)\"")) << actions.getImportNotice();
}

TEST_F (MenuActionsFixture, SysexImportNeverReplacesAFileItDidNotWrite)
{
    // The user's own preset where the bank's import would go, and files the
    // import must not touch in the folders it could pick next.
    const auto own = presetFolder.getChildFile ("mybank/Lead." + presetFileNameExtension);
    own.getParentDirectory().createDirectory();
    own.replaceWithText ("the user's own preset");
    const auto taken = presetFolder.getChildFile ("mybank (2)");
    taken.createDirectory();
    ASSERT_EQ (symlink ("/nowhere", presetFolder.getChildFile ("mybank (3)").getFullPathName().toRawUTF8()), 0);

    ASSERT_TRUE (actions.importSysexFile (writeSyx ("mybank.syx", { "Lead", "Pad", "Lead", "Lead" })));
    EXPECT_EQ (own.loadFileAsString(), "the user's own preset");
    EXPECT_EQ (presetNamesIn (own.getParentDirectory()), juce::StringArray ({ "Lead" }));
    EXPECT_TRUE (presetNamesIn (taken).isEmpty());

    // A fresh folder, and within it no tone replaces an earlier one.
    const auto fresh = presetFolder.getChildFile ("mybank (4)");
    EXPECT_EQ (presetNamesIn (fresh), juce::StringArray ({ "Lead", "Lead (2)", "Lead (3)", "Pad" }));
    const auto notice = actions.getImportNotice();
    EXPECT_TRUE (notice.contains ("\"mybank\"") && notice.contains ("\"mybank (4)\"")) << notice;
    EXPECT_TRUE (notice.contains ("Lead (2)." + presetFileNameExtension)) << notice;

    // A tone dump from MIDI saved into the dated folder never replaces a file there either.
    KivCoreInternals::importSysexToPresetFiles (*core) = true;
    const auto dated = presetFolder.getChildFile (core->getSysexHandler().importFolderName ({}));
    dated.createDirectory();
    dated.getChildFile ("Lead." + presetFileNameExtension).replaceWithText ("kept");
    juce::MemoryBlock dump;
    writeSyx ("live.syx", { "Lead" }).loadFileAsData (dump);
    core->getSysexHandler().receiveSysex (juce::MidiMessage (dump.getData(), (int) dump.getSize()), true, {});
    EXPECT_EQ (dated.getChildFile ("Lead." + presetFileNameExtension).loadFileAsString(), "kept");
    EXPECT_EQ (presetNamesIn (dated), juce::StringArray ({ "Lead", "Lead (2)" }));
}

// A .syx file may hold thousands of tones: an import is bounded, a name that
// comes again is numbered by a counter (each number looked up about once, not
// all of them again for every tone), and the user learns why nothing came in.
TEST_F (MenuActionsFixture, SysexImportIsBoundedAndNumbersRepeatedNamesOnce)
{
    juce::StringArray many;
    for (int i = 0; i <= SysexHandler::maxTonesPerImport; ++i)
        many.add ("Same");
    EXPECT_TRUE (actions.importSysexFile (writeSyx ("big.syx", many)));
    EXPECT_TRUE (actions.getImportNotice().contains ("Nothing was imported")) << actions.getImportNotice();
    EXPECT_FALSE (presetFolder.getChildFile ("big").exists());

    const auto folder = work.getChildFile ("many files");
    folder.createDirectory();
    for (int i = 0; i <= 256; ++i)
        folder.getChildFile ("f" + juce::String (i) + ".syx").replaceWithText ("");
    actions.importSysexFolder (folder);
    EXPECT_TRUE (actions.getImportNotice().contains ("Nothing was imported")) << actions.getImportNotice();
    EXPECT_FALSE (presetFolder.getChildFile ("many files").exists());

    // End marks without a start: each hands on everything collected since
    // the last start, so the messages grow with the square of the file.
    juce::MemoryOutputStream crafted;
    for (int b : { 0xf0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01 })
        crafted.writeByte ((char) b);
    for (int i = 0; i < 8000; ++i)
    {
        crafted.writeByte (0x10);
        crafted.writeByte ((char) 0xf7);
    }
    const auto runOn = work.getChildFile ("run on.syx");
    runOn.replaceWithData (crafted.getData(), crafted.getDataSize());
    EXPECT_TRUE (actions.importSysexFile (runOn));
    EXPECT_TRUE (actions.getImportNotice().contains ("Nothing was imported")) << actions.getImportNotice();

    constexpr int tones = 300;
    many.clear();
    for (int i = 0; i < tones; ++i)
        many.add ("Same");
    const auto syx = writeSyx ("same.syx", many);
    int lookups = 0;
    std::vector<std::string> synced;
    {
        kivtest::FileFaults::Scope faults;
        kivtest::FileFaults::countLookups ("/same/Same");
        kivtest::FileFaults::recordSyncs();
        ASSERT_TRUE (actions.importSysexFile (syx));
        lookups = kivtest::FileFaults::lookups();
        synced = kivtest::FileFaults::syncedPaths();
    }
    // The disk is waited for once, at the end, not twice for every tone.
    const auto importFolder = presetFolder.getChildFile ("same").getFullPathName().toStdString();
    EXPECT_EQ (std::count_if (synced.begin(), synced.end(), [&] (const std::string& p) { return p.rfind (importFolder, 0) == 0; }), 1)
        << synced.size() << " syncs";
    const auto names = presetNamesIn (presetFolder.getChildFile ("same"));
    ASSERT_EQ (names.size(), tones);
    EXPECT_TRUE (names.contains ("Same") && names.contains ("Same (2)") && names.contains ("Same (300)"));
    EXPECT_LT (lookups, tones * 20) << "a name looked up again for every tone costs " << tones * (tones - 1) / 2;
    EXPECT_TRUE (actions.getImportNotice().contains ("saved under free names")) << "the notice still says where they went";
}

// The bound is kept by the reading that imports: what is counted is what is
// handed on. A message begins at F0; end marks before any F0 make nothing, so a
// tone dump without its F0 followed by thousands of F7 writes no file at all.
TEST_F (MenuActionsFixture, SysexImportCountsTheMessagesItHandsOn)
{
    using Bytes = std::vector<int>;
    const auto dump = [] (const char* name, bool withStart)
    {
        Bytes bytes;
        if (withStart)
            bytes.push_back (0xf0);
        bytes.insert (bytes.end(), { 0x41, 0x35, 0x00, 0x21, 0x20, 0x01 });
        for (int i = 0; i < 59; ++i)
            bytes.push_back (i < (int) std::strlen (name) ? name[i] : (i < 10 ? ' ' : 0));
        bytes.push_back (0xf7);
        return bytes;
    };
    const auto join = [] (std::initializer_list<Bytes> parts, int trailingEnds)
    {
        Bytes all;
        for (const auto& part : parts)
            all.insert (all.end(), part.begin(), part.end());
        all.insert (all.end(), (size_t) trailingEnds, 0xf7);
        return all;
    };

    struct Case
    {
        const char* name;
        Bytes bytes;
        juce::StringArray imported;
        const char* notice; // what the notice holds; empty when there is none
    };
    const Case cases[] = {
        { "no start", join ({ dump ("Flood", false) }, 5000), {}, "no sysex message" },
        { "one start many ends", join ({ dump ("Flood", true) }, 5000), {}, "5001 tones" },
        { "a dump before the first start", join ({ dump ("Lost", false), dump ("Kept", true) }, 0), { "Kept" }, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryOutputStream bytes;
        for (auto b : c.bytes)
            bytes.writeByte ((char) b);
        const auto file = work.getChildFile (juce::String (c.name) + ".syx");
        file.replaceWithData (bytes.getData(), bytes.getDataSize());

        EXPECT_TRUE (actions.importSysexFile (file));
        const auto folder = presetFolder.getChildFile (c.name);
        EXPECT_EQ (presetNamesIn (folder), c.imported);
        EXPECT_EQ (folder.isDirectory(), ! c.imported.isEmpty());
        if (juce::String (c.notice).isEmpty())
            EXPECT_TRUE (actions.getImportNotice().isEmpty()) << actions.getImportNotice();
        else
            EXPECT_TRUE (actions.getImportNotice().contains ("Nothing was imported") && actions.getImportNotice().contains (c.notice))
                << actions.getImportNotice();
    }
}

// The menu runs an import in steps, so that the editor keeps painting and
// shows the progress: each step hands on a few messages and says how far.
TEST_F (MenuActionsFixture, SysexImportRunsInStepsThatShowTheProgress)
{
    juce::StringArray bank;
    for (int i = 0; i < 128; ++i)
        bank.add ("Tone " + juce::String (i));
    ASSERT_TRUE (actions.beginSysexFileImport (writeSyx ("steps.syx", bank)));
    EXPECT_EQ (actions.getImportTones(), 128);
    EXPECT_EQ (actions.getImportProgress(), 0.0);

    int steps = 0;
    double last = 0.0;
    while (actions.continueSysexImport (8))
    {
        ++steps;
        EXPECT_GT (actions.getImportProgress(), last);
        last = actions.getImportProgress();
        EXPECT_LT (last, 1.0);
        EXPECT_LE (presetNamesIn (presetFolder.getChildFile ("steps")).size(), 8 * steps);
    }
    EXPECT_EQ (steps, 128 / 8 - 1);
    EXPECT_EQ (presetNamesIn (presetFolder.getChildFile ("steps")).size(), 128);
    EXPECT_EQ (actions.getImportProgress(), 1.0);
    EXPECT_EQ (setting ("sysexDirectory"), work.getFullPathName() + "/");
}

// "Save" over a preset the user made read-only: refused, and the reason given.
TEST_F (MenuActionsFixture, SaveRefusesAReadOnlyPresetAndSaysWhy)
{
    const auto preset = presetFolder.getChildFile ("Kept.kivq5r");
    ASSERT_TRUE (core->savePreset (preset.getFullPathName()));
    const auto before = preset.loadFileAsString();
    ASSERT_EQ (::chmod (preset.getFullPathName().toRawUTF8(), 0444), 0);
    core->getParams().setProgramName ("Changed");
    EXPECT_FALSE (core->savePreset (preset.getFullPathName()));
    EXPECT_TRUE (core->getLastSaveError().contains ("read-only")) << core->getLastSaveError();
    EXPECT_EQ (preset.loadFileAsString(), before);
}

TEST_F (MenuActionsFixture, SwitchesAndChannel)
{
    actions.toggleImportSysexToPresetFiles();
    EXPECT_TRUE (KivCoreInternals::importSysexToPresetFiles (*core).load());
    actions.toggleImportSysexToPresetFiles();
    EXPECT_FALSE (KivCoreInternals::importSysexToPresetFiles (*core).load());

    actions.toggleSysexLock();
    EXPECT_TRUE (SynthEngineInternals::shared (core->getEngine()).sysexLock);

    actions.setMidiChannel (16);
    EXPECT_EQ (core->getParams().getMidiChannel(), 16);
}

TEST_F (MenuActionsFixture, SetAsDefaultPresetReplacesTopLevelFile)
{
    const auto defaultFile = presetFolder.getChildFile ("default." + presetFileNameExtension);
    defaultFile.replaceWithText ("old");

    core->getParams().setProgramName ("Current");
    core->getParams().getParameter ("Dco1Tune")->setValueNotifyingHost (1.0f);
    ASSERT_TRUE (actions.setAsDefaultPreset());
    EXPECT_EQ (core->getParams().getProgramName(), "Current");

    auto xml = juce::parseXML (defaultFile);
    ASSERT_NE (xml, nullptr);

    // A new instance starts from it.
    actions.setMidiChannel (1);
    core.reset();
    KivCore fresh;
    EXPECT_FLOAT_EQ (fresh.getParams().getValue ("Dco1Tune"), 12.0f);
}

// Imports chosen in the options menu read as every file is read: a fifo, a
// link to /dev/zero or a file far larger than any bank or tuning is refused
// at once, leaving the tuning and the preset folder as they were.
TEST_F (MenuActionsFixture, ImportsRefuseFilesThatWouldBlockOrHaveNoEnd)
{
    const auto fifo = work.getChildFile ("fifo");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zero = work.getChildFile ("zero");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zero, true));
    const auto huge = work.getChildFile ("huge");
    ASSERT_TRUE (huge.create());
    ASSERT_EQ (truncate (huge.getFullPathName().toRawUTF8(), 64 << 20), 0); // sparse: costs no disk

    for (const auto& source : { fifo, zero, huge })
        for (const auto& extension : { ".syx", ".tun" })
        {
            const auto file = work.getChildFile (source.getFileName() + extension);
            ASSERT_TRUE (source.moveFileTo (file)) << file.getFullPathName();
            SCOPED_TRACE (file.getFileName());

            testing::internal::CaptureStdout();
            EXPECT_FALSE (actions.importSysexFile (file));
            EXPECT_EQ (testing::internal::GetCapturedStdout(), "Error opening file!\n");
            EXPECT_FALSE (actions.loadTuningFile (file));
            EXPECT_FLOAT_EQ (tuning.noteTable[60], 60.0f);

            ASSERT_TRUE (file.moveFileTo (source));
        }

    const auto folder = work.getChildFile ("dumps");
    ASSERT_TRUE (folder.createDirectory());
    for (const auto& source : { fifo, zero, huge })
        ASSERT_TRUE (source.moveFileTo (folder.getChildFile (source.getFileName() + ".syx")));
    writeSyx ("one.syx", { "One" }).moveFileTo (folder.getChildFile ("one.syx"));
    testing::internal::CaptureStdout();
    actions.importSysexFolder (folder);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ (presetNamesIn (presetFolder.getChildFile ("dumps")), juce::StringArray ({ "One" }));
}

// A folder import takes what its files hold and names each file that gave
// nothing, so none is skipped without a word.
TEST_F (MenuActionsFixture, SysexFolderImportNamesTheFilesItSkipped)
{
    const auto folder = work.getChildFile ("mixed");
    folder.createDirectory();
    writeSyx ("one.syx", { "One" }).moveFileTo (folder.getChildFile ("one.syx"));
    folder.getChildFile ("notes.syx").replaceWithText ("no sysex in here");
    folder.getChildFile ("empty.syx").create();

    actions.importSysexFolder (folder);
    EXPECT_EQ (presetNamesIn (presetFolder.getChildFile ("mixed")), juce::StringArray ({ "One" }));
    const auto notice = actions.getImportNotice();
    EXPECT_TRUE (notice.contains ("\"notes.syx\"") && notice.contains ("\"empty.syx\"")) << notice;
    EXPECT_FALSE (notice.contains ("one.syx")) << notice;
}
