// JUCE's own directory listings inside our code, over a folder holding names
// that are no UTF-8. JUCE 7 turns each entry's bytes into a juce::String
// unchecked and under-sizes the copy, so such a folder corrupted the heap of
// whoever listed it (an import dialog's file browser, a font scan). Our
// readdir() leaves those entries out; the valid names, however exotic, stay.
// Also built on its own with JUCE's core under AddressSanitizer.

#include "HostileNames.h"

#include <juce_core/juce_core.h>
#if JUCE_MODULE_AVAILABLE_juce_gui_basics
 #include <juce_gui_basics/juce_gui_basics.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>

namespace
{
    using Names = std::set<std::string>;

    // Valid UTF-8 of every length a code point takes, a hidden file and a long name.
    std::vector<std::string> validNames()
    {
        return {
            "Plain.tun",
            "Gr\xc3\xb6\xc3\x9f" "e.syx",                 // two-byte letters
            "\xe9\x9f\xb3\xe8\x89\xb2 \xe2\x82\xac.kivq5r", // three-byte, a real euro sign
            "\xf0\x9f\x8e\xb9 Keys.tun",                  // four-byte
            "\xc2\x80.syx",                               // U+0080, the smallest two-byte form
            ".hidden.tun",
            std::string (200, 'v') + ".kivq5r",
        };
    }

    class HostileListingFolder
    {
    public:
        HostileListingFolder()
        {
            auto pattern = (std::filesystem::temp_directory_path() / "kiv-listing-XXXXXX").string();
            if (mkdtemp (pattern.data()) == nullptr)
                return;
            root = pattern;

            const auto invalid = kivtest::plantInvalidNames (root + "/list", "x");
            if (invalid.empty())
                return;
            for (const auto& name : validNames())
            {
                const auto folder = "F" + name;
                if (! kivtest::writeRaw (root + "/list", name, "x")
                    || ::mkdir ((root + "/list/" + folder).c_str(), 0755) != 0
                    || ! kivtest::writeRaw (root + "/list/" + folder, "Inside.kivq5r", "x"))
                    return;
                topFiles.insert (name);
                topFolders.insert (folder);
                innerFiles.insert (folder + "/Inside.kivq5r");
            }
            // Each name planted as a file, a folder and the file inside it.
            planted = 3 * (kivtest::invalidUtf8Names().size() + validNames().size());
        }

        ~HostileListingFolder()
        {
            std::error_code error;
            if (! root.empty())
                std::filesystem::remove_all (root, error);
        }

        bool isValid() const { return planted > 0; }
        juce::File folder() const { return juce::File (juce::String::fromUTF8 ((root + "/list").c_str())); }

        /** Name relative to the listed folder, as UTF-8 bytes. */
        std::string relative (const juce::File& file) const
        {
            return file.getRelativePathFrom (folder()).toStdString();
        }

        Names topLevel() const
        {
            auto all = topFiles;
            all.insert (topFolders.begin(), topFolders.end());
            return all;
        }

        std::string root;
        Names topFiles, topFolders, innerFiles;
        std::size_t planted = 0;
    };

    Names listed (const HostileListingFolder& folder, bool recursive, const juce::String& wildcard, int types)
    {
        Names names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder.folder(), recursive, wildcard, types))
        {
            EXPECT_TRUE (entry.getFile().exists()) << folder.relative (entry.getFile());
            names.insert (folder.relative (entry.getFile()));
        }
        return names;
    }
}

TEST (DirectoryListing, JuceIteratorsListTheValidNamesAndLeaveTheOthersOut)
{
    HostileListingFolder folder;
    ASSERT_TRUE (folder.isValid());

    EXPECT_EQ (listed (folder, false, "*", juce::File::findFilesAndDirectories), folder.topLevel());

    auto everything = folder.topLevel();
    everything.insert (folder.innerFiles.begin(), folder.innerFiles.end());
    EXPECT_EQ (listed (folder, true, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles),
               [&] { auto shown = everything; shown.erase (".hidden.tun"); return shown; }());

    Names presets;
    for (const auto& name : folder.topFiles)
        if (name.size() > 7 && name.compare (name.size() - 7, 7, ".kivq5r") == 0)
            presets.insert (name);
    EXPECT_EQ (listed (folder, false, "*.kivq5r", juce::File::findFiles), presets);

    Names children;
    for (const auto& file : folder.folder().findChildFiles (juce::File::findFiles, true))
        children.insert (folder.relative (file));
    auto files = folder.topFiles;
    files.insert (folder.innerFiles.begin(), folder.innerFiles.end());
    EXPECT_EQ (children, files);

    EXPECT_EQ (folder.folder().getNumberOfChildFiles (juce::File::findDirectories), (int) folder.topFolders.size());
}

// The definition is hidden in this program: libstdc++'s listing still reaches
// the C library's readdir() and sees every entry.
TEST (DirectoryListing, StandardLibraryListingStillSeesEveryEntry)
{
    HostileListingFolder folder;
    ASSERT_TRUE (folder.isValid());

    std::size_t seen = 0;
    for (auto it = std::filesystem::recursive_directory_iterator (folder.root + "/list");
         it != std::filesystem::recursive_directory_iterator(); ++it)
        ++seen;
    EXPECT_EQ (seen, folder.planted);
}

#if JUCE_MODULE_AVAILABLE_juce_gui_basics
// What the file browser of an import dialog lists, filtered as the dialogs filter.
TEST (DirectoryListing, FileBrowserContentsListTheValidNames)
{
    HostileListingFolder folder;
    ASSERT_TRUE (folder.isValid());

    juce::TimeSliceThread thread ("listing");
    thread.startThread();
    juce::WildcardFileFilter filter ("*.tun;*.syx", "*", "tuning and SysEx files");

    for (const auto showHidden : { false, true })
    {
        juce::DirectoryContentsList list (&filter, thread);
        list.setIgnoresHiddenFiles (! showHidden);
        list.setDirectory (folder.folder(), true, true);
        // A bound on a hang, not a timing check.
        for (int i = 0; i < 6000 && list.isStillLoading(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        ASSERT_FALSE (list.isStillLoading());

        Names names;
        for (int i = 0; i < list.getNumFiles(); ++i)
            names.insert (folder.relative (list.getFile (i)));

        Names expected = folder.topFolders;
        for (const auto& name : folder.topFiles)
            if (juce::String::fromUTF8 (name.c_str()).matchesWildcard ("*.tun", true)
                || juce::String::fromUTF8 (name.c_str()).matchesWildcard ("*.syx", true))
                expected.insert (name);
        if (! showHidden)
            expected.erase (".hidden.tun");
        EXPECT_EQ (names, expected);
    }
    thread.stopThread (10000);
}
#endif
