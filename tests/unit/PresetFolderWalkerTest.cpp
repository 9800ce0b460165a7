// Walks of the preset folder where the folder holds links: loops, ways out,
// files that would block a reader, and a preset folder that is itself a link.

#include "core/ChangePresetUtil.h"
#include "core/PresetFolderWalker.h"
#include "JucePrinters.h"
#include "ScopedHome.h"
#include "../HostileNames.h"
#include "core/FileSystemName.h"
#include "ui/browser/PopupMenuPresets.h"
#include "catalogue/KivPresetCatalogue.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // The parent folder is made first because symlink fails when the folder that should hold the
    // link is missing. The target is stored exactly as given, so a relative target such as ".."
    // resolves from the link's own folder. It returns true only when symlink returns 0.
    bool link (const juce::String& target, const juce::File& at)
    {
        at.getParentDirectory().createDirectory();
        return symlink (target.toRawUTF8(), at.getFullPathName().toRawUTF8()) == 0;
    }

    // Sorts case-sensitively so that comparisons don't depend on the order a walk returns files
    // in; '.' sorts before 'A', which is why ".hid/Three.kivq5r" leads the expected lists.
    juce::StringArray relative (const juce::Array<juce::File>& files, const juce::File& root)
    {
        juce::StringArray names;
        for (auto& f : files)
            names.add (f.getRelativePathFrom (root));
        names.sort (false);
        return names;
    }

    // Real preset files and one file outside "presets", plus links that loop back, climb out,
    // dangle or point at devices; only the names in `expected` may come out of any walk.
    struct HostileFolder : testing::Test
    {
        HostileFolder()
        {
            // Every file holds the same one-program document; notes.txt tests the pattern filter
            // and outside/Stray is what escaping links would reach.
            for (auto name : { "presets/A/One.kivq5r", "presets/A/Deep/Two.kivq5r", "presets/.hid/Three.kivq5r",
                               "presets/Top.kivq5r", "presets/A/notes.txt", "outside/Stray.kivq5r" })
            {
                auto f = base.getChildFile (name);
                f.getParentDirectory().createDirectory();
                f.replaceWithText ("<kiv><programs><program/></programs></kiv>");
            }

            // Loops and ways out through folder links.
            EXPECT_TRUE (link ("/", root.getChildFile ("toRoot")));
            // "A/self" names A again, so a walk that followed it would never end.
            EXPECT_TRUE (link (".", root.getChildFile ("A/self")));
            // From A/Deep, ".." leads back to A (a loop); from A, "../.." leads to `base`, outside
            // the preset folder.
            EXPECT_TRUE (link ("..", root.getChildFile ("A/Deep/up")));
            EXPECT_TRUE (link ("../..", root.getChildFile ("A/upTwo")));
            EXPECT_TRUE (link ("/proc/self/cwd", root.getChildFile ("cwd")));
            // An absolute link straight to the folder that holds Stray.kivq5r.
            EXPECT_TRUE (link (base.getChildFile ("outside").getFullPathName(), root.getChildFile ("Out")));
            // A second path to A: its files must still appear once, under "A/".
            EXPECT_TRUE (link ("A", root.getChildFile ("AliasOfA")));

            // File links: one inside counts, the rest never do.
            EXPECT_TRUE (link ("A/One.kivq5r", root.getChildFile ("Alias.kivq5r")));
            // Resolves to outside/Stray.kivq5r, so it stays out of `expected` although the link
            // itself lies inside.
            EXPECT_TRUE (link ("../outside/Stray.kivq5r", root.getChildFile ("Escape.kivq5r")));
            EXPECT_TRUE (link ("missing.kivq5r", root.getChildFile ("Dangling.kivq5r")));
            // A device that never reaches end of file; the fifo below would block a reader until a
            // writer opens it.
            EXPECT_TRUE (link ("/dev/zero", root.getChildFile ("Zero.kivq5r")));
            EXPECT_EQ (mkfifo (root.getChildFile ("Fifo.kivq5r").getFullPathName().toRawUTF8(), 0600), 0);
        }
        // With deleteRecursively(false), links are removed rather than followed, so "toRoot" and
        // "Out" don't take their targets with them.
        ~HostileFolder() override { base.deleteRecursively (false); }

        // createTempFile returns a fresh path that doesn't exist yet; the constructor's files turn
        // it into a folder.
        const juce::File base { juce::File::createTempFile ("hostile") };
        const juce::File root { base.getChildFile ("presets") };
        const juce::StringArray expected { ".hid/Three.kivq5r", "A/Deep/Two.kivq5r", "A/One.kivq5r",
                                           "Alias.kivq5r", "Top.kivq5r" };
    };

    // Records each path it is asked to load and reports `folder` as the preset directory; it has
    // no current path, and saving, undo and redo do nothing.
    struct ProcessorStub : IKivProcessorInterface
    {
        juce::File folder;
        juce::StringArray loaded;

        void loadPreset (const juce::String& fullPath) override { loaded.add (fullPath); }
        bool savePreset (const juce::String&) override { return false; }
        juce::String getProgramFullPath() override { return {}; }
        juce::String getProgramNameInternal() override { return {}; }
        void setProgramFullPath (const juce::String&) override {}
        void setProgramNameInternal (const juce::String&) override {}
        juce::File getDefaultPresetDirectory() override { return folder; }
        bool undo() override { return false; }
        bool redo() override { return false; }
    };
}

TEST_F (HostileFolder, EachRealFolderOnceNothingOutsideNothingThatBlocks)
{
    EXPECT_EQ (relative (PresetFolderWalker::findFiles (root, "*.kivq5r", true), root), expected);
    // Without recursion only top-level entries count: Alias points inside, while Escape, Dangling,
    // Zero and Fifo are left out.
    EXPECT_EQ (relative (PresetFolderWalker::findFiles (root, "*.kivq5r", false), root),
               juce::StringArray ({ "Alias.kivq5r", "Top.kivq5r" }));
    // A semicolon separates patterns; matching is on the file name, so "Top.*" finds only the top
    // file.
    EXPECT_EQ (relative (PresetFolderWalker::findFiles (root, "*.txt;Top.*", true), root),
               juce::StringArray ({ "A/notes.txt", "Top.kivq5r" }));
    EXPECT_TRUE (PresetFolderWalker::findFiles (root, "*.KIVQ5R", true).isEmpty()) << "names match with case";
    EXPECT_TRUE (PresetFolderWalker::findFiles (root.getChildFile ("missing"), "*", true).isEmpty());
    // A root that is a file, not a folder, yields nothing rather than the file itself.
    EXPECT_TRUE (PresetFolderWalker::findFiles (root.getChildFile ("Top.kivq5r"), "*", true).isEmpty());

    EXPECT_EQ (PresetFolderWalker::findFirst (root, "Two.kivq5r"), root.getChildFile ("A/Deep/Two.kivq5r"));
    // Stray is reachable only through Out or Escape, so a search by name must not find it.
    EXPECT_FALSE (PresetFolderWalker::findFirst (root, "Stray.kivq5r").exists());
    EXPECT_FALSE (PresetFolderWalker::findFirst (root, "Zero.kivq5r").exists());
}

// A folder swapped for a link to elsewhere after the walk looked at it and
// before it opened it: opened without following links, it is not entered.
TEST_F (HostileFolder, AFolderSwappedForALinkMidWalkIsNotEntered)
{
    const auto a = root.getChildFile ("A");
    // Called for each folder before the walk opens it; when it meets A it moves the real folder
    // away and puts a link to "outside" in its place, then returns true so the walk goes on.
    const std::function<bool (const juce::File&)> swap = [&] (const juce::File& folder)
    {
        if (folder == a)
        {
            EXPECT_TRUE (a.moveFileTo (base.getChildFile ("A moved")));
            EXPECT_TRUE (link (base.getChildFile ("outside").getFullPathName(), a));
        }
        return true;
    };
    juce::StringArray found;
    PresetFolderWalker::walk (root, "*.kivq5r", true, [&] (const juce::File& f) { found.add (f.getFullPathName()); return true; }, &swap);
    EXPECT_FALSE (found.joinIntoString ("|").contains ("Stray")) << found.joinIntoString ("\n");
    // The swap must not end the walk: files in other folders are still reported.
    EXPECT_TRUE (found.contains (root.getChildFile ("Top.kivq5r").getFullPathName()));
}

TEST_F (HostileFolder, PresetFolderThatIsItselfALinkIsWalkedUnderItsOwnPath)
{
    const auto linkedRoot = base.getChildFile ("mine");
    // ASSERT stops here, because every check below needs the link.
    ASSERT_TRUE (link (root.getFullPathName(), linkedRoot));

    const auto files = PresetFolderWalker::findFiles (linkedRoot, "*.kivq5r", true);
    EXPECT_EQ (relative (files, linkedRoot), expected);
    for (auto& f : files)
        EXPECT_TRUE (f.isAChildOf (linkedRoot)) << f.getFullPathName();
}

TEST_F (HostileFolder, ProgramChangeAndSteppingUseTheSameWalk)
{
    ProcessorStub processor;
    processor.folder = root;

    EXPECT_EQ (relative (ChangePresetUtil::getAllPresets (processor, true), root), expected);
    // Index 4 of the sorted list is Top.kivq5r; index 5 is past the end and loads nothing, as the
    // two-entry result shows.
    ChangePresetUtil::selectPresetByNumber (expected.size() - 1, 0, processor);
    ChangePresetUtil::selectPresetByNumber (expected.size(), 0, processor);
    // With no current path reported, stepping forward loads the list's first entry,
    // ".hid/Three.kivq5r".
    ChangePresetUtil::nextPreset (processor, true, 1);
    EXPECT_EQ (processor.loaded, juce::StringArray (root.getChildFile ("Top.kivq5r").getFullPathName(),
                                                    root.getChildFile (".hid/Three.kivq5r").getFullPathName()));
}

TEST_F (HostileFolder, TheBrowsersScanUsesTheSameWalk)
{
    EXPECT_EQ (relative (KivPresetCatalogue::findPresetFiles (root), root), expected);
}

TEST (PresetFolderWalker, StopsAtItsDepth)
{
    const auto root = juce::File::createTempFile ("deep");
    auto folder = root;
    // One file per level, maxDepth + 4 levels deep; level L's file sits L folders below root.
    for (int level = 0; level <= PresetFolderWalker::maxDepth + 3; ++level)
    {
        folder.createDirectory();
        folder.getChildFile ("P" + juce::String (level) + ".kivq5r").replaceWithText ("x");
        folder = folder.getChildFile ("d");
    }

    const auto files = PresetFolderWalker::findFiles (root, "*.kivq5r", true);
    // Only levels 0 to maxDepth are reached; P1 shows the shallow levels are among them.
    EXPECT_EQ (files.size(), PresetFolderWalker::maxDepth + 1);
    EXPECT_TRUE (files.contains (root.getChildFile ("d").getChildFile ("P1.kivq5r")));
    root.deleteRecursively (false);
}

// Names copied from another system: every walk lists what juce::File can name
// and leaves the rest out; none crashes or touches them.
TEST (PresetFolderWalker, NamesThatAreNoUtf8AreLeftOutOfEveryWalk)
{
    ScopedHome home;
    const auto root = home.folder.getChildFile ("presets");
    // Entries whose names aren't valid UTF-8, each written with "x"; the last loop checks that no
    // walk altered them.
    const auto planted = kivtest::plantInvalidNames (root.getFullPathName().toStdString(), "x");
    ASSERT_FALSE (planted.empty());
    root.getChildFile ("Good.kivq5r").replaceWithText ("x");
    const auto accented = juce::String::fromUTF8 ("Caf\xc3\xa9/\xe2\x82\xac Lead.kivq5r");
    // create() also makes the missing "Café" folder, so it becomes the one folder findFolders
    // counts.
    ASSERT_TRUE (root.getChildFile (accented).create());

    const juce::StringArray expected { accented, "Good.kivq5r" };
    EXPECT_EQ (relative (PresetFolderWalker::findFiles (root, "*", true), root), expected);
    EXPECT_EQ (relative (KivPresetCatalogue::findPresetFiles (root), root), expected);
    EXPECT_EQ (PresetFolderWalker::findFolders (root).size(), 1);
    EXPECT_FALSE (PresetFolderWalker::findFirst (root, "Inside.kivq5r").exists());

    juce::PopupMenu menu;
    std::map<int, juce::String> ids;
    int visits = 0, count = 0;
    // `ids` gets one entry per file added to the menu: the accented file and Good.kivq5r.
    PopupMenuPresets::addFilesToMenu (&menu, ids, root.getFullPathName(), "kivq5r", {}, visits, count);
    EXPECT_EQ (ids.size(), 2u);

    for (const auto& name : planted)
        EXPECT_EQ (kivtest::readRaw (root.getFullPathName().toStdString(), name), "x") << name;
}

TEST (FileSystemName, OnlyValidUtf8BecomesText)
{
    for (const auto& name : kivtest::invalidUtf8Names())
        EXPECT_FALSE (FileSystemName::toText (name.c_str())) << name;

    // ASCII, "~", and two-, three- and four-byte sequences must come back byte for byte.
    for (const char* name : { "Lead.kivq5r", "~", "\xc3\xa9t\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x8e\xb9", "\xf4\x8f\xbf\xbf" })
    {
        const auto text = FileSystemName::toText (name);
        ASSERT_TRUE (text) << name;
        EXPECT_EQ (text->toStdString(), name);
    }
    // With an explicit length all three bytes are read, so the NUL inside them rejects the name.
    EXPECT_FALSE (FileSystemName::toText ("a\0b", 3)) << "a NUL inside the given length";
    // Zero bytes give an empty string that still counts as valid.
    EXPECT_EQ (FileSystemName::toText ("", 0), juce::String());
}

// A sub-folder named "~" (mkdir '~') is a folder like any other: no walk and
// no child path reaches the home folder, nor a user's home through "~name".
TEST (PresetFolderWalker, AFolderNamedTildeIsNeverTheHomeFolder)
{
    ScopedHome home;
    // A walk that treated "~" as the home folder would find this file.
    home.folder.getChildFile ("Stray.kivq5r").replaceWithText ("x");
    const auto root = home.folder.getChildFile ("presets");
    ASSERT_TRUE (root.getChildFile ("Tests").createDirectory());
    // mkdir takes the raw path, so "~" and "~root" are literal names, never expanded.
    ASSERT_EQ (mkdir ((root.getFullPathName() + "/~").toRawUTF8(), 0755), 0);
    ASSERT_EQ (mkdir ((root.getFullPathName() + "/~root").toRawUTF8(), 0755), 0);
    kivtest::writeRaw (root.getFullPathName().toStdString() + "/~", "Tilde.kivq5r", "x");
    kivtest::writeRaw (root.getFullPathName().toStdString() + "/~root", "T.kivq5r", "x");
    kivtest::writeRaw (root.getFullPathName().toStdString(), "~.kivq5r", "x");

    const juce::StringArray expected { "~.kivq5r", "~/Tilde.kivq5r", "~root/T.kivq5r" };
    const auto files = PresetFolderWalker::findFiles (root, "*.kivq5r", true);
    EXPECT_EQ (relative (files, root), expected);
    for (const auto& f : files)
        EXPECT_TRUE (f.isAChildOf (root) && f.existsAsFile()) << f.getFullPathName();
    EXPECT_EQ (relative (KivPresetCatalogue::findPresetFiles (root), root), expected);
    // Tests, "~" and "~root": the root itself is not counted.
    EXPECT_EQ (PresetFolderWalker::findFolders (root).size(), 3);

    juce::PopupMenu menu;
    std::map<int, juce::String> ids;
    int visits = 0, count = 0;
    PopupMenuPresets::addFilesToMenu (&menu, ids, root.getFullPathName(), "kivq5r", {}, visits, count);
    EXPECT_EQ (ids.size(), 3u);
    for (const auto& [id, path] : ids)
        EXPECT_TRUE (juce::File (path).isAChildOf (root)) << path;

    EXPECT_EQ (FileSystemName::child (root, "~").getFullPathName(), root.getFullPathName() + "/~");
    EXPECT_EQ (FileSystemName::child (root, "~root").getParentDirectory(), root);
    // ".." and a name holding a separator would leave root, so child gives an empty File for them.
    EXPECT_EQ (FileSystemName::child (root, ".."), juce::File());
    EXPECT_EQ (FileSystemName::child (root, "a/b"), juce::File());
}
