// The preset browser's catalogue, with no window: the background scan of a
// preset tree into records (banks, tags, keys), the favourites file, renames
// and metadata edits, the bank and tag lists and the search, on a fixture tree
// with nested banks, file metadata, damaged and hostile files and a link loop.

#include "catalogue/KivPresetCatalogue.h"
#include "core/KivXmlReader.h"
#include "core/PresetFileReader.h"

#include "PresetTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    struct Catalogue
    {
        KivPresetCatalogue presets;
        bool loaded = false;

        explicit Catalogue (PresetTree& tree) : presets (tree.rootPath())
        {
            presets.onScanned = [this] { loaded = true; };
        }

        void scan()
        {
            loaded = false;
            presets.rescan();
            ASSERT_TRUE (waitFor ([this] { return loaded; })) << "the scan never handed over";
        }

        const PresetData* find (const juce::String& name) const
        {
            for (auto& record : presets.getAllPresets())
                if (record.name == name)
                    return &record;
            return nullptr;
        }

        /** The star click: toggles the preset's favourite and saves. */
        void star (const juce::String& name)
        {
            const auto* record = find (name);
            ASSERT_NE (record, nullptr) << name;
            presets.setFavorite (record->index, ! record->favorite);
        }

        juce::String names (const KivPresetCatalogue::Filter& filter = {}) const
        {
            juce::StringArray found;
            for (auto& record : presets.search (filter))
                found.add (record.name);
            return found.joinIntoString ("|");
        }
    };
}

TEST (PresetCatalogue, RecordsAndKeysOfTheFixtureTree)
{
    PresetTree tree;
    tree.addFixture();
    Catalogue catalogue (tree);
    catalogue.scan();

    struct Expected { const char* name; const char* relativePath; const char* bankPath; const char* soundbank; const char* tags; const char* key; };
    const Expected expected[] = {
        { "Loose", ".", "", "", "", "  Loose" },
        { "Pad 10", "Factory", "Factory", "Factory", "warm|pad", "Factory warm Pad 10" },
        { "Pad 2", "Factory", "Factory", "Factory", "", "Factory  Pad 2" },
        { "Lead", "Factory/Leads", "Factory", "Factory", "Leads", "Factory Leads Lead" },
        { "Sub", "Factory/Leads/Deep", "Factory Leads", "Leads", "Deep", "Factory Leads Deep Sub" },
        // Damaged, oversized and hostile files keep their folder-derived metadata.
        { "Broken", "Factory/Leads", "Factory", "Factory", "Leads", "Factory Leads Broken" },
        { "Huge", "Factory/Leads", "Factory", "Factory", "Leads", "Factory Leads Huge" },
        { "Nested", "Factory/Leads", "Factory", "Factory", "Leads", "Factory Leads Nested" },
        { "keys 1", "User.Bank/Keys", "Mine", "Mine", "bright|keys", "Mine bright keys 1" }, // empty tags dropped
        { "b", "x/Bass", "x", "x", "<none>", "x  b" },
        { "H", ".hidden/Drums", ".hidden", ".hidden", "k", ".hidden k H" },
    };

    // No fifo, no upper-case extension; the loop adds nothing twice and the link to "/" nothing at all.
    ASSERT_EQ (catalogue.presets.getAllPresets().size(), (int) std::size (expected));
    for (auto& e : expected)
    {
        SCOPED_TRACE (e.name);
        const auto* record = catalogue.find (e.name);
        ASSERT_NE (record, nullptr);
        EXPECT_EQ (record->relativePath, e.relativePath);
        EXPECT_EQ (record->bankPath, e.bankPath);
        EXPECT_EQ (record->soundbank, e.soundbank);
        EXPECT_EQ (record->tags.isEmpty() ? juce::String ("<none>") : record->tags.joinIntoString ("|"), e.tags);
        EXPECT_EQ (record->getUniqueString(), e.key);
        EXPECT_FALSE (record->favorite);
        EXPECT_EQ (record->filePath, tree.root.getFullPathName() + "/" + (juce::String (e.relativePath) == "." ? juce::String() : juce::String (e.relativePath) + "/") + e.name + ".kivq5r");
    }

    EXPECT_EQ (catalogue.find ("Pad 10")->author, "Ann");
    EXPECT_EQ (catalogue.find ("Pad 2")->description, "soft");
    EXPECT_TRUE (catalogue.find ("Broken")->author.isEmpty());

    // Indices follow the natural, case-blind path order; an empty search finds every record.
    for (int i = 0; i < catalogue.presets.getAllPresets().size(); ++i)
        EXPECT_EQ (catalogue.presets.getAllPresets()[i].index, i);
    EXPECT_LT (catalogue.find ("Pad 2")->index, catalogue.find ("Pad 10")->index);
    EXPECT_EQ (catalogue.presets.search ({}).size(), catalogue.presets.getAllPresets().size());
}

TEST (PresetCatalogue, MissingOrEmptyFolderGivesAnEmptyCatalogue)
{
    PresetTree tree;
    for (auto root : { tree.rootPath(), tree.root.getChildFile ("absent").getFullPathName() })
    {
        KivPresetCatalogue presets (root);
        bool loaded = false;
        presets.onScanned = [&] { loaded = true; };
        presets.rescan();
        ASSERT_TRUE (waitFor ([&] { return loaded; }));
        EXPECT_TRUE (presets.getAllPresets().isEmpty());
        juce::StringArray banks, names, tags;
        presets.getBanks (banks, names);
        presets.getTags (tags);
        EXPECT_TRUE (banks.isEmpty() && tags.isEmpty());
        EXPECT_FALSE (presets.saveRelativeFavoritePresetPaths()) << "nothing to write from an empty catalogue";
    }
    EXPECT_FALSE (tree.favourites().exists());
}

TEST (PresetCatalogue, FavouritesRoundTripInTheFileFormat)
{
    PresetTree tree;
    tree.addFixture();
    // LF line ends, a blank line, another letter case and a key of a preset that is gone.
    tree.favourites().replaceWithText ("factory leads LEAD\n\nGone Away Preset\nMine bright keys 1\n", false, false, nullptr);

    Catalogue catalogue (tree);
    catalogue.scan();
    EXPECT_TRUE (catalogue.find ("Lead")->favorite);
    EXPECT_TRUE (catalogue.find ("keys 1")->favorite);
    EXPECT_FALSE (catalogue.find ("Pad 2")->favorite);

    // A star writes every favourite's key in catalogue order, CRLF between, none at the end.
    catalogue.star ("Pad 2");
    EXPECT_TRUE (catalogue.find ("Pad 2")->favorite);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (tree.favourites().loadFileAsData (bytes));
    // The catalogue is not complete (damaged files), so the line of the preset
    // that is gone stays: it may belong to a preset that could not be read.
    EXPECT_EQ (bytes.toString(), "Factory Leads Lead\r\nFactory  Pad 2\r\nMine bright keys 1\r\nGone Away Preset");

    // Unstarring the last favourites of a complete catalogue leaves an empty file.
    tree.root.getChildFile ("Factory/Leads/Broken.kivq5r").deleteFile();
    tree.root.getChildFile ("Factory/Leads/Huge.kivq5r").deleteFile();
    tree.root.getChildFile ("Factory/Leads/Nested.kivq5r").deleteFile();
    catalogue.scan();
    EXPECT_TRUE (catalogue.find ("Pad 2")->favorite) << "read back after a rescan";
    for (const auto* name : { "Pad 2", "Lead", "keys 1" })
        catalogue.star (name);
    ASSERT_TRUE (tree.favourites().existsAsFile());
    EXPECT_EQ (tree.favourites().getSize(), 0) << "a complete catalogue drops lines that match no preset";
}

// The favourites file holds one key a line: a preset whose name holds a line
// break cannot be written there, and its key must not come back as two, one
// of which names another preset.
TEST (PresetCatalogue, AFavouriteWhoseNameHoldsALineBreakIsNotWrittenAsTwo)
{
    PresetTree tree;
    tree.addFixture();
    juce::File padTwo;
    {
        Catalogue catalogue (tree);
        catalogue.scan();
        padTwo = juce::File (catalogue.find ("Pad 2")->filePath);
    }
    const auto odd = padTwo.getSiblingFile ("X\nFactory  Pad 2.kivq5r");
    ASSERT_TRUE (padTwo.copyFileTo (odd));

    Catalogue catalogue (tree);
    juce::StringArray reports;
    catalogue.presets.reportFavoritesProblem = [&] (const juce::String& message) { reports.add (message); };
    catalogue.scan();
    ASSERT_NE (catalogue.find ("X\nFactory  Pad 2"), nullptr);
    catalogue.star ("X\nFactory  Pad 2");
    catalogue.star ("Lead");

    EXPECT_FALSE (tree.favourites().loadFileAsString().contains ("Pad 2"));
    EXPECT_EQ (reports.size(), 1) << reports.joinIntoString ("\n");
    catalogue.scan();
    EXPECT_FALSE (catalogue.find ("Pad 2")->favorite);
    EXPECT_TRUE (catalogue.find ("Lead")->favorite);
}

TEST (PresetCatalogue, FavouritesAreNeverRewrittenFromAPartialCatalogue)
{
    PresetTree tree;
    tree.addFixture();
    const juce::String stored = "Factory Leads Lead\r\nMine bright keys 1";
    tree.favourites().replaceWithText (stored, false, false, nullptr);

    Catalogue catalogue (tree);
    EXPECT_FALSE (catalogue.presets.saveRelativeFavoritePresetPaths()) << "no catalogue yet";
    catalogue.scan();

    // A write while the next scan runs (the catalogue is empty then) is refused.
    catalogue.loaded = false;
    catalogue.presets.rescan();
    EXPECT_TRUE (catalogue.presets.getAllPresets().isEmpty());
    EXPECT_TRUE (catalogue.presets.isScanning());
    EXPECT_FALSE (catalogue.presets.saveRelativeFavoritePresetPaths());
    EXPECT_EQ (tree.favourites().loadFileAsString(), stored);
    ASSERT_TRUE (waitFor ([&] { return catalogue.loaded; }));

    // Once it is back the write goes through with the same keys.
    EXPECT_TRUE (catalogue.presets.saveRelativeFavoritePresetPaths());
    EXPECT_EQ (tree.favourites().loadFileAsString(), stored);
}

// An edit goes into the file and rebuilds the record from folder and file, so
// the star saved afterwards is under the key the next scan computes.
TEST (PresetCatalogue, MetadataEditsKeepTheStarUnderTheKeyTheNextScanComputes)
{
    using Edit = KivPresetCatalogue::MetadataEdit;
    struct Case { const char* what; Edit edit; const char* attribute; const char* stored; const char* key; };
    const Case cases[] = {
        { "a cleared sound bank falls back to the folder's", { {}, juce::String(), {}, {} }, "soundbank", "", "Factory Leads Lead" },
        { "a sound bank", { {}, juce::String (" Mine "), {}, {} }, "soundbank", "Mine", "Mine Leads Lead" },
        { "typed tags: commas, semicolons, blanks, repeats", { {}, {}, juce::String ("bass, Pad;BASS  lead"), {} }, "tags", "bass Pad lead", "Custom bass Lead" },
        { "no tags at all", { {}, {}, juce::String (" ,; "), {} }, "tags", "", "Custom  Lead" },
        { "the author, trimmed", { juce::String ("  Ann "), {}, {}, {} }, "author", "Ann", "Custom Leads Lead" },
        { "the description as typed", { {}, {}, {}, juce::String (" two\nlines ") }, "description", " two\nlines ", "Custom Leads Lead" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PresetTree tree;
        const auto file = tree.add ("Factory/Leads/Lead.kivq5r", document ("soundbank=\"Custom\" author=\"Bo\""));
        tree.favourites().replaceWithText ("Custom Leads Lead", false, false, nullptr);
        Catalogue catalogue (tree);
        catalogue.scan();
        ASSERT_TRUE (catalogue.find ("Lead")->favorite);
        int changes = 0;
        catalogue.presets.onRecordsChanged = [&] { ++changes; };

        juce::String problem;
        ASSERT_TRUE (catalogue.presets.editMetadata (file.getFullPathName(), c.edit, problem));
        EXPECT_TRUE (problem.isEmpty());
        EXPECT_GT (changes, 0) << "the views hear of it";

        const auto stored = juce::parseXML (file);
        ASSERT_NE (stored, nullptr);
        EXPECT_EQ (stored->getStringAttribute (c.attribute), c.stored);
        EXPECT_NE (stored->getChildByName ("programs"), nullptr) << "the program is written back with the metadata";
        if (juce::String (c.attribute) != "author")
        {
            EXPECT_EQ (stored->getStringAttribute ("author"), "Bo") << "only edited fields are written";
        }

        EXPECT_EQ (catalogue.find ("Lead")->getUniqueString(), c.key);
        EXPECT_TRUE (catalogue.find ("Lead")->favorite);
        ASSERT_TRUE (catalogue.presets.saveRelativeFavoritePresetPaths());
        EXPECT_EQ (tree.favourites().loadFileAsString(), c.key);
        catalogue.scan();
        EXPECT_TRUE (catalogue.find ("Lead")->favorite) << "the next scan computes the same key";
    }
}

TEST (PresetCatalogue, MetadataEditsWriteOnlyIntoPresets)
{
    PresetTree tree;
    const auto preset = tree.add ("Bank/Set/Preset.kivq5r", document ("author=\"A\""));
    const auto other = tree.add ("Bank/Set/Other.kivq5r", "<other author=\"A\"><programs/></other>");
    const auto broken = tree.add ("Bank/Set/Broken.kivq5r", "not a preset");
    Catalogue catalogue (tree);
    catalogue.scan();

    KivPresetCatalogue::MetadataEdit edit;
    edit.author = "B";
    juce::String problem;
    for (const auto& file : { other, broken })
    {
        SCOPED_TRACE (file.getFileName());
        const auto before = file.loadFileAsString();
        EXPECT_TRUE (catalogue.presets.editMetadata (file.getFullPathName(), edit, problem)) << "nothing to refuse: the record is built again";
        EXPECT_EQ (file.loadFileAsString(), before) << "a file that is no preset stays byte for byte";
    }

    // No edit writes nothing; a file that is gone is refused without a message.
    const auto before = preset.loadFileAsString();
    EXPECT_TRUE (catalogue.presets.editMetadata (preset.getFullPathName(), {}, problem));
    EXPECT_EQ (preset.loadFileAsString(), before);
    preset.deleteFile();
    EXPECT_FALSE (catalogue.presets.editMetadata (preset.getFullPathName(), edit, problem));
    EXPECT_TRUE (problem.isEmpty());
    EXPECT_FALSE (preset.exists());
    EXPECT_FALSE (catalogue.presets.editMetadata ("relative/Preset.kivq5r", edit, problem));
}

TEST (PresetCatalogue, RenameMovesOnlyOntoAFreePlainNameAndTheStarFollows)
{
    PresetTree tree;
    const auto pad = tree.add ("Factory/Pads/Pad.kivq5r", document ("tags=\"warm\""));
    tree.add ("Factory/Pads/Other.kivq5r", document());
    tree.favourites().replaceWithText ("Factory warm Pad", false, false, nullptr);
    Catalogue catalogue (tree);
    catalogue.scan();

    const auto listing = [&tree]
    {
        juce::StringArray files;
        for (auto& file : tree.root.findChildFiles (juce::File::findFiles, true, "*"))
            files.add (file.getRelativePathFrom (tree.root) + "=" + file.loadFileAsString());
        files.sort (false);
        return files.joinIntoString ("\n");
    };
    const auto before = listing();

    struct Refused { const char* name; const char* says; };
    const Refused refused[] = {
        { "../Escaped", "cannot be a preset name" }, { "Sub/Dir", "cannot be a preset name" }, { "..", "cannot be a preset name" },
        { "a..b", "cannot be a preset name" }, { "", "cannot be a preset name" }, { "   ", "cannot be a preset name" },
        { "bad\x01name", "cannot be a preset name" }, { "back\\slash", "cannot be a preset name" },
        { "Other", "is in this folder already" },
    };
    for (auto& r : refused)
    {
        SCOPED_TRACE (juce::String (r.name).quoted());
        juce::File renamed;
        const auto result = catalogue.presets.rename (pad.getFullPathName(), r.name, renamed);
        ASSERT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (r.says)) << result.getErrorMessage();
        EXPECT_EQ (listing(), before);
        EXPECT_EQ (catalogue.find ("Pad")->filePath, pad.getFullPathName());
    }

    // Done: the file moves, its record follows, and so does its star.
    juce::File renamed;
    ASSERT_TRUE (catalogue.presets.rename (pad.getFullPathName(), "  Warm Pad ", renamed).wasOk());
    EXPECT_EQ (renamed, tree.root.getChildFile ("Factory/Pads/Warm Pad.kivq5r"));
    EXPECT_TRUE (renamed.existsAsFile());
    EXPECT_FALSE (pad.exists());
    const auto* record = catalogue.find ("Warm Pad");
    ASSERT_NE (record, nullptr);
    EXPECT_EQ (record->filePath, renamed.getFullPathName());
    EXPECT_EQ (record->relativePath, "Factory/Pads");
    EXPECT_TRUE (record->favorite);
    EXPECT_EQ (tree.favourites().loadFileAsString(), "Factory warm Warm Pad");
    catalogue.scan();
    EXPECT_TRUE (catalogue.find ("Warm Pad")->favorite);
}

TEST (PresetCatalogue, CopiesAndDeletesNeverReplaceAFile)
{
    PresetTree tree;
    const auto pad = tree.add ("Bank/Pads/Pad.kivq5r", document ("author=\"first\""));
    const auto folderNamedLikeAPreset = tree.root.getChildFile ("Bank/Pads/Folder.kivq5r");
    ASSERT_TRUE (folderNamedLikeAPreset.createDirectory().wasOk());
    Catalogue catalogue (tree);
    auto& presets = catalogue.presets;

    EXPECT_EQ (presets.copyBeside (pad.getFullPathName()), tree.root.getChildFile ("Bank/Pads/Pad_000.kivq5r"));
    EXPECT_EQ (presets.copyBeside (pad.getFullPathName()), tree.root.getChildFile ("Bank/Pads/Pad_001.kivq5r"));
    EXPECT_EQ (tree.root.getChildFile ("Bank/Pads/Pad_001.kivq5r").loadFileAsString(), pad.loadFileAsString());

    // Two presets of one name deleted in turn: each is kept, neither over the other.
    ASSERT_TRUE (presets.setAside (pad.getFullPathName()));
    tree.add ("Bank/Pads/Pad.kivq5r", document ("author=\"second\""));
    ASSERT_TRUE (presets.setAside (pad.getFullPathName()));
    EXPECT_FALSE (pad.exists());
    EXPECT_TRUE (tree.root.getChildFile ("Bank/Pads/Pad.kivq5r.kivq5r.deleted").loadFileAsString().contains ("first"));
    EXPECT_TRUE (tree.root.getChildFile ("Bank/Pads/Pad.kivq5r.kivq5r_000.deleted").loadFileAsString().contains ("second"));

    // Nothing to copy or delete: a file gone, a folder, a path not absolute.
    for (const juce::String& path : { pad.getFullPathName(), folderNamedLikeAPreset.getFullPathName(), juce::String ("Bank/Pads/Pad_000.kivq5r") })
    {
        SCOPED_TRACE (path);
        EXPECT_EQ (presets.copyBeside (path), juce::File());
    }
    EXPECT_FALSE (presets.setAside (pad.getFullPathName()));
    EXPECT_FALSE (presets.setAside ("Bank/Pads/Pad_000.kivq5r"));
    EXPECT_TRUE (tree.root.getChildFile ("Bank/Pads/Pad_000.kivq5r").existsAsFile());
}

TEST (PresetCatalogue, EqualKeysAreFavouritesTogether)
{
    PresetTree tree;
    tree.add ("X/Y/Z/P.kivq5r", document());
    tree.add ("X Y/Z/P.kivq5r", document());
    tree.favourites().replaceWithText ("X Y Z P", false, false, nullptr);
    Catalogue catalogue (tree);
    catalogue.scan();
    ASSERT_EQ (catalogue.presets.getAllPresets().size(), 2);
    EXPECT_TRUE (catalogue.presets.getAllPresets()[0].favorite);
    EXPECT_TRUE (catalogue.presets.getAllPresets()[1].favorite);
}

// Two instances' browsers open on one preset folder: each star click writes
// what that browser changed over the file as it is then, so neither undoes the
// other's stars, and a browser's stars follow the file after its own write.
TEST (PresetCatalogue, TwoBrowsersKeepEachOthersStars)
{
    PresetTree tree;
    for (const auto* path : { "Bank/Set/A.kivq5r", "Bank/Set/B.kivq5r", "Bank/Set/C.kivq5r", "Bank/Set/D.kivq5r" })
        tree.add (path, document());
    tree.favourites().replaceWithText ("Bank Set A", false, false, nullptr);

    Catalogue first (tree), second (tree);
    first.scan();
    second.scan();
    const auto star = [] (Catalogue& c, const char* name) { c.star (name); };
    const auto stored = [&tree]
    {
        juce::StringArray lines;
        lines.addTokens (tree.favourites().loadFileAsString(), "\r\n", {});
        lines.removeEmptyStrings();
        return lines.joinIntoString (",");
    };

    star (first, "B");
    star (second, "C");
    EXPECT_EQ (stored(), "Bank Set A,Bank Set B,Bank Set C");
    EXPECT_TRUE (second.find ("B")->favorite) << "the other browser's star shows after a write";

    star (first, "A"); // off
    EXPECT_EQ (stored(), "Bank Set B,Bank Set C");

    // A preset saved after the second browser's scan, starred in the first:
    // the second has no record of it and keeps its line.
    tree.add ("Bank/Set/E.kivq5r", document());
    first.scan();
    star (first, "E");
    star (second, "D");
    EXPECT_EQ (stored(), "Bank Set B,Bank Set C,Bank Set D,Bank Set E");
    EXPECT_FALSE (second.find ("A")->favorite);

    // A line the scan found without a preset is still dropped.
    tree.root.getChildFile ("Bank/Set/E.kivq5r").deleteFile();
    second.scan();
    star (second, "B"); // off
    EXPECT_EQ (stored(), "Bank Set C,Bank Set D");
}

TEST (PresetCatalogue, FavouritesThatCannotBeReadWholeAreSetAsideNeverRewritten)
{
    const auto utf16 = [] (const juce::String& text, bool bom, bool littleEndian)
    {
        juce::MemoryBlock bytes;
        if (bom)
            bytes.append (littleEndian ? "\xff\xfe" : "\xfe\xff", 2);
        for (auto c : text)
        {
            const char pair[2] = { (char) (littleEndian ? c : 0), (char) (littleEndian ? 0 : c) };
            bytes.append (pair, 2);
        }
        return bytes;
    };
    const auto bytesOf = [] (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); };
    const juce::String lines = "Factory Leads Lead\r\nMine bright keys 1\r\n";

    struct Case { const char* what; juce::MemoryBlock bytes; bool directory; };
    const Case unreadable[] = {
        { "over the size limit", bytesOf (lines + juce::String::repeatedString ("x", (int) PresetFileReader::maxBytes)), false },
        { "a NUL byte", [&] { auto b = bytesOf ("Factory Leads Lead\r\n"); b.append ("\0", 1); b.append (lines.toRawUTF8(), 10); return b; }(), false },
        { "UTF-16 without its mark", utf16 (lines, false, true), false },
        { "UTF-16 of odd length", [&] { auto b = utf16 (lines, true, true); b.append ("x", 1); return b; }(), false },
        { "a folder in its place", {}, true },
    };

    for (const auto& c : unreadable)
    {
        SCOPED_TRACE (c.what);
        PresetTree tree;
        tree.addFixture();
        if (c.directory)
            ASSERT_TRUE (tree.favourites().getChildFile ("inside.txt").create().wasOk());
        else
            ASSERT_TRUE (tree.favourites().replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        // A file left aside by an earlier time is kept too.
        tree.root.getChildFile ("favorite (unreadable).txt").replaceWithText ("earlier", false, false, nullptr);

        Catalogue catalogue (tree);
        juce::StringArray reports;
        catalogue.presets.reportFavoritesProblem = [&] (const juce::String& message) { reports.add (message); };
        catalogue.scan();
        EXPECT_FALSE (catalogue.find ("Lead")->favorite);

        // The star click keeps the file whole under a free name, tells the
        // user once, and starts a new file with the one star.
        catalogue.star ("Pad 2");
        const auto aside = tree.root.getChildFile ("favorite (unreadable 2).txt");
        if (c.directory)
            EXPECT_TRUE (aside.getChildFile ("inside.txt").existsAsFile());
        else
        {
            juce::MemoryBlock kept;
            ASSERT_TRUE (aside.loadFileAsData (kept));
            EXPECT_TRUE (kept == c.bytes);
        }
        EXPECT_EQ (tree.root.getChildFile ("favorite (unreadable).txt").loadFileAsString(), "earlier");
        ASSERT_EQ (reports.size(), 1);
        EXPECT_TRUE (reports[0].contains ("favorite (unreadable 2).txt")) << reports[0];
        EXPECT_EQ (tree.favourites().loadFileAsString(), "Factory  Pad 2");

        catalogue.star ("Lead");
        EXPECT_EQ (reports.size(), 1);
        EXPECT_EQ (tree.favourites().loadFileAsString(), "Factory Leads Lead\r\nFactory  Pad 2"); // catalogue order
    }

    // UTF-16 with its byte-order mark reads whole: every line counts and stays.
    for (const bool littleEndian : { true, false })
    {
        PresetTree tree;
        tree.addFixture();
        const auto bytes = utf16 (lines + "Gone Away Preset", true, littleEndian);
        ASSERT_TRUE (tree.favourites().replaceWithData (bytes.getData(), bytes.getSize()));
        Catalogue catalogue (tree);
        catalogue.presets.reportFavoritesProblem = [] (const juce::String& message) { ADD_FAILURE() << message; };
        catalogue.scan();
        EXPECT_TRUE (catalogue.find ("Lead")->favorite);
        EXPECT_TRUE (catalogue.find ("keys 1")->favorite);
        catalogue.star ("Pad 2");
        EXPECT_EQ (tree.favourites().loadFileAsString(), "Factory Leads Lead\r\nFactory  Pad 2\r\nMine bright keys 1\r\nGone Away Preset");
    }
}

TEST (PresetCatalogue, TagsOfOneFileAreBoundedAndCollectedInLinearTime)
{
    PresetTree tree;
    // 116,000 distinct tags in one file just under the size limit.
    juce::StringArray manyTags;
    for (int i = 0; i < 116000; ++i)
        manyTags.add ("t" + juce::String::toHexString (i));
    const auto many = manyTags.joinIntoString (" ");
    tree.add ("Big/Tags/many.kivq5r", document ("tags=\"" + many + "\""));
    // Blanks, one huge word, and a leading blank (its empty first tag is part of the favourites key).
    const auto blanks = juce::String::repeatedString (" ", (int) PresetFileReader::maxBytes - 400);
    for (int i = 0; i < 5; ++i)
        tree.add ("Big/Blank/b" + juce::String (i) + ".kivq5r", document ("tags=\"" + blanks + "\""));
    tree.add ("Big/Word/w.kivq5r", document ("tags=\"" + juce::String::repeatedString ("w", 500000) + " x\""));
    tree.add ("Big/Lead/l.kivq5r", document ("tags=\" lead  warm\""));
    tree.favourites().replaceWithText ("Big  l", false, false, nullptr);

    Catalogue catalogue (tree);
    catalogue.scan();

    const auto* many1 = catalogue.find ("many");
    ASSERT_NE (many1, nullptr);
    ASSERT_EQ (many1->tags.size(), PresetData::maxTags);
    EXPECT_EQ (many1->tags[0], "t0");
    EXPECT_EQ (many1->tags[63], "t3f");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (catalogue.find ("b" + juce::String (i))->tags, juce::StringArray (juce::String()));
    EXPECT_EQ (catalogue.find ("w")->tags, juce::StringArray (juce::String::repeatedString ("w", PresetData::maxTagLength), juce::String ("x")));
    EXPECT_EQ (catalogue.find ("l")->tags, juce::StringArray (juce::String(), juce::String ("lead"), juce::String ("warm")));
    EXPECT_TRUE (catalogue.find ("l")->favorite) << "the empty first tag keeps its place in the key";

    juce::StringArray tags;
    catalogue.presets.getTags (tags);
    EXPECT_EQ (tags.size(), PresetData::maxTags + 3); // many's, "lead", "warm", the cut word; "x" is too short
}

TEST (PresetCatalogue, BankAndTagLists)
{
    PresetTree tree;
    tree.add ("zeta/pad/a.kivq5r", document());
    tree.add ("Alpha/pad/b.kivq5r", document ("tags=\"Pad lead x\""));
    tree.add ("ALPHA/c.kivq5r", document ("tags=\"bass\""));
    tree.add ("beta/Q/R/d.kivq5r", document());
    tree.add ("q/e.kivq5r", document ("soundbank=\"Mid\""));
    tree.add ("k/f.kivq5r", document());
    Catalogue catalogue (tree);
    catalogue.scan();

    juce::StringArray paths, names, tags;
    catalogue.presets.getBanks (paths, names);
    // One entry per bank path ignoring case (the first met), none of one character, sorted by name.
    EXPECT_EQ (paths.joinIntoString ("|"), "ALPHA|Mid|beta Q|zeta");
    EXPECT_EQ (names.joinIntoString ("|"), "ALPHA|Mid|Q|zeta");

    catalogue.presets.getTags (tags);
    EXPECT_EQ (tags.joinIntoString ("|"), "bass|lead|Pad") << "first form met, case-blind, none of one character";
}

TEST (PresetCatalogue, FilterCombinations)
{
    PresetTree tree;
    tree.add ("Factory/Pads/Warm.kivq5r", document ("tags=\"pad warm\""));
    tree.add ("Factory/Bass/Sub.kivq5r", document());
    tree.add ("Factory/Bass/Warm Bass.kivq5r", document());
    tree.add ("User/Pads/My Pad.kivq5r", document());
    tree.add ("User/Keys/Keys.kivq5r", document ("tags=\"keys warm\""));
    tree.favourites().replaceWithText ("User Pads My Pad\r\nFactory Bass Sub", false, false, nullptr);
    Catalogue catalogue (tree);
    catalogue.scan();

    struct Case { bool favouritesOnly; juce::StringArray banks; juce::StringArray tags; const char* search; const char* expected; };
    const Case cases[] = {
        { false, {}, {}, "", "Sub|Warm Bass|Warm|Keys|My Pad" },
        { true, {}, {}, "", "Sub|My Pad" },
        { false, { "factory" }, {}, "", "Sub|Warm Bass|Warm" },              // bank chip, case-blind
        { false, { "Factory", "User" }, {}, "", "Sub|Warm Bass|Warm|Keys|My Pad" }, // more banks widen
        { false, {}, { "PADS" }, "", "My Pad" },                             // folder tag, case-blind
        { false, {}, { "pad", "keys" }, "", "Warm|Keys" },                   // more tags widen
        { false, { "Factory" }, { "warm" }, "", "Warm" },                    // kinds narrow each other
        { false, {}, {}, "warm", "Warm Bass|Warm" },                         // by name only, case-blind
        { false, {}, {}, "keys", "Keys" },
        { false, {}, {}, "pads", "" },                                       // a tag is not a name
        { true, { "User" }, {}, "pad", "My Pad" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        EXPECT_EQ (catalogue.names ({ c.favouritesOnly, c.banks, c.tags, c.search }), c.expected);
    }
}

// A rescan while a scan runs, and closing while one runs: the stale job never
// hands over, and destruction ends (the job stops between files).
TEST (PresetCatalogue, RescanAndCloseWhileScanning)
{
    PresetTree tree;
    for (int i = 0; i < 400; ++i)
        tree.add ("Bank" + juce::String (i % 7) + "/Cat/P" + juce::String (i) + ".kivq5r", document ("author=\"a\""));

    {
        Catalogue catalogue (tree);
        catalogue.presets.rescan();
        tree.add ("Late/Cat/New.kivq5r", document());
        catalogue.presets.rescan();
        ASSERT_TRUE (waitFor ([&] { return catalogue.loaded; }));
        EXPECT_EQ (catalogue.presets.getAllPresets().size(), 401);
        EXPECT_NE (catalogue.find ("New"), nullptr);

        // Nothing else arrives later from the first job.
        catalogue.loaded = false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_FALSE (catalogue.loaded);
    }

    for (int round = 0; round < 5; ++round)
    {
        KivPresetCatalogue presets (tree.rootPath());
        presets.rescan();
    }
}

TEST (PresetFileReader, RefusesWhatTheXmlReaderMustNotSee)
{
    PresetTree tree;
    const auto good = tree.add ("good.kivq5r", document ("author=\"A\""));
    ASSERT_NE (PresetFileReader::parse (good), nullptr);

    struct Case { const char* what; juce::String text; };
    const Case cases[] = {
        { "nested past the limit", juce::String::repeatedString ("<a>", KivXmlReader::Limits().maxDepth + 1) },
        { "entity expansion", "<!DOCTYPE kiv [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]><kiv author=\"&b;\"/>" },
        { "a declaration inside", "<kiv><?xml version=\"1.0\"?></kiv>" },
        { "too large", "<kiv d=\"" + juce::String::repeatedString ("x", (int) PresetFileReader::maxBytes) + "\"/>" },
        { "not XML", "<kiv <<<" },
    };
    for (auto& c : cases)
        EXPECT_EQ (PresetFileReader::parse (tree.add ("bad.kivq5r", c.text)), nullptr) << c.what;

    // Deep but within the limit still parses; self-closed elements open no level.
    const auto deep = juce::String::repeatedString ("<a>", KivXmlReader::Limits().maxDepth) + juce::String::repeatedString ("</a>", KivXmlReader::Limits().maxDepth);
    EXPECT_NE (PresetFileReader::parse (tree.add ("deep.kivq5r", deep)), nullptr);
    EXPECT_NE (PresetFileReader::parse (tree.add ("flat.kivq5r", "<kiv>" + juce::String::repeatedString ("<a x=\"/>\"/>", 1000) + "</kiv>")), nullptr);
    EXPECT_NE (PresetFileReader::parse (tree.add ("instruction.kivq5r", "<kiv><?x y?></kiv>")), nullptr);

    // Invalid UTF-8, a folder, a fifo (no writer: a blocking open would hang) and a missing file.
    const auto broken = tree.root.getChildFile ("utf.kivq5r");
    const char bytes[] = { '<', 'k', ' ', 'a', '=', '"', (char) 0xc3, '"', '/', '>' };
    broken.replaceWithData (bytes, sizeof (bytes));
    EXPECT_EQ (PresetFileReader::parse (broken), nullptr);
    EXPECT_EQ (PresetFileReader::parse (tree.root), nullptr);
    const auto fifo = tree.root.getChildFile ("fifo.kivq5r");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (PresetFileReader::parse (fifo), nullptr);
    EXPECT_EQ (PresetFileReader::parse (tree.root.getChildFile ("absent.kivq5r")), nullptr);
}
