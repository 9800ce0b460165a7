/*
 * A table of the presets found under a root folder, with a favourite-star column. rescan bumps a
 * scan generation, reads the favourites file and queues a ScanJob on a one-thread pool. The job
 * walks the folder, builds one record per file and publishes under scanLock. handleAsyncUpdate
 * then copies the results on the message thread, but only if the generation still matches.
 * searchFor filters allPresets into the visible rows. Toggling a star merges favourites into the
 * shared file under a cross-process lock, using favoriteBase as the common base.
 */
#include "KivPresetListBox.h"
#include "ui/kit/KivLookAndFeelBase.h"

#include "PresetDataSorter.h"
#include "../core/KivDurableFile.h"
#include "../core/KivFileLock.h"
#include "../core/KivHomeFolder.h"
#include "../core/PresetFileReader.h"
#include "../core/KivPresetNames.h"
#include "../core/PresetFolderWalker.h"

#include <BinaryData.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include <fcntl.h>
#include <stdio.h>

namespace
{
    const juce::Colour selectedRowColour { 0xff3b3f40 };
    const juce::Colour oddRowColour { 0xff1a1a1a };
    const juce::Colour evenRowColour { 0xff1f1f1f };
    const juce::Colour favoriteStarColour { 0xff0ba9e3 };
    const juce::Colour normalStarColour { 0xff565656 };

    // The star comes from embedded SVG with black recoloured. The result may be null, and
    // paintCell checks for that before drawing.
    std::unique_ptr<juce::Drawable> makeStar (juce::Colour colour)
    {
        auto star = juce::Drawable::createFromImageData (BinaryData::star_filled_24dp_svg,
                                                         (size_t) BinaryData::star_filled_24dp_svgSize);
        if (star != nullptr)
            star->replaceColour (juce::Colours::black, colour);
        return star;
    }

    // Favourites file text: UTF-8 as written, UTF-16 with its byte-order mark;
    // a file in another 8-bit encoding is read byte for byte rather than
    // refused, so its lines survive. False when the text cannot be taken
    // whole (a NUL would end it early), so the file is never rewritten from a part.
    bool decodeText (const juce::MemoryBlock& bytes, juce::String& text)
    {
        const auto* data = static_cast<const unsigned char*> (bytes.getData());
        const auto size = bytes.getSize();
        text.clear();

        std::vector<juce::juce_wchar> chars;
        const auto take = [&]
        {
            text = juce::String (juce::CharPointer_UTF32 (chars.data()), chars.size());
            return true;
        };

        // A leading FF FE means UTF-16 little-endian and FE FF means big-endian. Both are decoded
        // by hand here.
        if (size >= 2 && ((data[0] == 0xff && data[1] == 0xfe) || (data[0] == 0xfe && data[1] == 0xff)))
        {
            // An odd byte count would leave half a code unit, so the whole file is refused.
            if (size % 2 != 0)
                return false;
            const bool littleEndian = data[0] == 0xff;
            chars.reserve (size / 2);
            // The loop starts at 2 to skip the byte-order mark.
            for (size_t i = 2; i < size; i += 2)
            {
                const auto unit = littleEndian ? (juce::juce_wchar) (data[i] | (data[i + 1] << 8))
                                               : (juce::juce_wchar) ((data[i] << 8) | data[i + 1]);
                // A NUL unit would cut the text short, so the whole decode fails rather than
                // returning a part.
                if (unit == 0)
                    return false;
                chars.push_back (unit);
            }

            // Surrogate pairs joined; a lone one reads as the replacement character.
            std::vector<juce::juce_wchar> joined;
            joined.reserve (chars.size());
            for (size_t i = 0; i < chars.size(); ++i)
            {
                auto c = chars[i];
                // A high surrogate followed by a low one becomes one code point. D83D DE00 gives
                // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                if (c >= 0xd800 && c < 0xdc00 && i + 1 < chars.size() && chars[i + 1] >= 0xdc00 && chars[i + 1] < 0xe000)
                    c = 0x10000 + ((c - 0xd800) << 10) + (chars[++i] - 0xdc00);
                else if (c >= 0xd800 && c < 0xe000)
                    c = 0xfffd;
                joined.push_back (c);
            }
            chars = std::move (joined);
            return take();
        }

        // An empty file decodes to empty text and counts as whole, meaning no favourites.
        if (size == 0)
            return true;
        // A NUL byte anywhere in 8-bit text fails the decode, for the same reason as in UTF-16.
        if (std::memchr (data, 0, size) != nullptr)
            return false;

        const auto* utf8 = reinterpret_cast<const char*> (data);
        if (juce::CharPointer_UTF8::isValidString (utf8, (int) size))
        {
            // A UTF-8 byte-order mark is skipped so that it doesn't become part of the first line.
            const size_t bom = size >= 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf ? 3 : 0;
            text = juce::String::fromUTF8 (utf8 + bom, (int) (size - bom));
            return true;
        }

        // Each byte becomes the code point of the same value, 0 to 255, so no byte is lost.
        chars.assign (data, data + size);
        return take();
    }

    // Keys are lower-cased so matching ignores case, and empty lines never become keys.
    std::set<juce::String> lowerCaseKeys (const juce::StringArray& lines)
    {
        std::set<juce::String> keys;
        for (auto& line : lines)
            if (line.isNotEmpty())
                keys.insert (line.toLowerCase());
        return keys;
    }
}

//==============================================================================
class KivPresetListBox::ScanJob : public juce::ThreadPoolJob
{
public:
    // The job keeps the generation current when it was queued, and publishScan compares that
    // against the live one. Favourites are lower-cased once here, not once per file.
    ScanJob (KivPresetListBox& listBox, int generationToPublish, const juce::File& folderToWalk,
             juce::Array<juce::File> filesToScan, const juce::StringArray& favoriteLines)
        : juce::ThreadPoolJob ("preset scan"),
          owner (listBox),
          generation (generationToPublish),
          folder (folderToWalk),
          files (std::move (filesToScan)),
          favorites (lowerCaseKeys (favoriteLines))
    {
    }

    // When a folder is given it is walked here. With a default File, the list of files passed in
    // is used instead.
    JobStatus runJob() override
    {
        // The walk and the sort belong here too: with a hundred thousand
        // presets they take seconds the message thread must not wait.
        if (folder != juce::File())
        {
            // The walk checks shouldExit at each file it finds, so a rescan or destruction stops
            // it early.
            files = findPresetFiles (folder, [this] { return ! shouldExit(); });
            if (shouldExit())
                return jobHasFinished;
        }

        juce::Array<PresetData> records;
        records.ensureStorageAllocated (files.size());
        bool complete = true;

        for (int i = 0; i < files.size(); ++i)
        {
            // Checked per file, so closing the editor mid-scan waits for one read at most.
            if (shouldExit())
                return jobHasFinished;

            bool read = false;
            // makeRecord runs on the pool thread. It parses the file and reads only the owner's
            // rootPath.
            records.add (owner.makeRecord (i, files.getReference (i), favorites, &read));
            // One file whose metadata could not be read marks the whole catalogue incomplete,
            // which later stops stale favourites from being dropped.
            complete = complete && read;
        }

        // publishScan drops the records if a newer rescan has bumped the generation in the
        // meantime.
        owner.publishScan (generation, std::move (records), complete);
        return jobHasFinished;
    }

private:
    KivPresetListBox& owner;
    const int generation;
    const juce::File folder;
    juce::Array<juce::File> files;
    const std::set<juce::String> favorites;
};

//==============================================================================
KivPresetListBox::KivPresetListBox (const juce::String& root, float initialScale)
    : scale (initialScale),
      rootPath (root),
      threadPool (std::make_unique<juce::ThreadPool> (1))
{
    font = juce::Font (14.0f, juce::Font::plain);
    font.setStyleFlags (juce::Font::plain);
    // The font is resized to 19 points times the scale, the same rule setScale uses.
    font = KivLookAndFeelBase::withPointHeight (font, 19.0f * scale);

    table.setModel (this);
    table.setOutlineThickness (0);
    table.setMultipleSelectionEnabled (true);
    scaleTable();
    addAndMakeVisible (table);
    // Only the vertical scroll bar shows. The horizontal one is disabled.
    table.getViewport()->setScrollBarsShown (true, true, false, false);

    favoriteStar = makeStar (favoriteStarColour);
    normalStar = makeStar (normalStarColour);

    // The default reporter shows an asynchronous warning box. It is a replaceable function, and
    // every caller checks that it is set.
    reportFavoritesProblem = [] (const juce::String& message)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Favourites", message);
    };
}

KivPresetListBox::~KivPresetListBox()
{
    // The pool goes first: it tells a running job to stop and waits for it,
    // while everything the job may still touch exists.
    threadPool->removeAllJobs (true, -1);
    // Resetting the pool after removeAllJobs waits with no time limit, so no job can call
    // publishScan afterwards.
    threadPool.reset();
    // cancelPendingUpdate comes after the pool stops, so an update triggered by the last publish
    // never reaches a dying object.
    cancelPendingUpdate();
    // Clearing the model stops the table from calling back into this object during teardown.
    table.setModel (nullptr);
}

//==============================================================================
void KivPresetListBox::loadXmlData (juce::XmlElement* root, PresetData& record)
{
    record.applyAttributes (root);
}

bool KivPresetListBox::loadXmlData (PresetData& record)
{
    // Only absolute paths are parsed. On failure the record keeps just the fields derived from its
    // folder.
    if (record.filePath.isEmpty() || ! juce::File::isAbsolutePath (record.filePath))
        return false;

    const auto document = PresetFileReader::parse (juce::File (record.filePath));
    if (document == nullptr)
        return false;

    loadXmlData (document.get(), record);
    return true;
}

juce::String KivPresetListBox::getRelativePresetPath (const juce::File& file) const
{
    // This is the parent folder relative to the root: root/Bass/Deep/x gives "Bass/Deep", and a
    // file directly in root gives ".".
    return file.getParentDirectory().getRelativePathFrom (juce::File (rootPath));
}

PresetData KivPresetListBox::makeRecord (int index, const juce::File& file,
                                         const std::set<juce::String>& favoriteKeys, bool* metadataRead) const
{
    PresetData record;
    record.index = index;
    record.filePath = file.getFullPathName();
    record.relativePath = getRelativePresetPath (file);
    record.name = file.getFileNameWithoutExtension();

    juce::StringArray tokens;
    tokens.addTokens (record.relativePath, "/", {});
    const int n = tokens.size();

    // With "Bass/Deep", n is 2: bankPath and soundbank are both "Bass", and the tag is "Deep".
    // With "Bass" alone, n is 1 and the tag is empty.
    if (n == 1 || n == 2)
    {
        record.bankPath = tokens[0];
        record.soundbank = tokens[0];
    }
    else if (n >= 3)
    {
        // With "A/B/C", n is 3, bankPath becomes "A B", soundbank is "B" and the tag is "C".
        juce::String joined;
        for (int i = 0; i <= n - 2; ++i)
            joined << tokens[i] << " ";
        record.bankPath = joined.trim();
        record.soundbank = tokens[n - 2];
    }

    // A file directly in the root gets "." as its only token, so bank and soundbank are cleared.
    if (record.bankPath == ".")
        record.bankPath.clear();
    if (record.soundbank == ".")
        record.soundbank.clear();

    // One tag entry is always added, even an empty one when the preset is directly in a bank
    // folder.
    record.tags.add (n >= 2 ? tokens[n - 1] : juce::String());

    const bool read = loadXmlData (record);
    if (metadataRead != nullptr)
        *metadataRead = read;

    // The favourite match runs after loadXmlData, so the unique string reflects whatever the
    // file's metadata set.
    record.favorite = favoriteKeys.count (record.getUniqueString().toLowerCase()) > 0;
    return record;
}

PresetData KivPresetListBox::reloadRecord (const PresetData& record) const
{
    // An empty favourites set is passed and the old record's star copied over, so a reload never
    // changes the star.
    auto fresh = makeRecord (record.index, juce::File (record.filePath), {}, nullptr);
    fresh.favorite = record.favorite;
    return fresh;
}

//==============================================================================
juce::Array<juce::File> KivPresetListBox::findPresetFiles (const juce::File& root, const std::function<bool()>& keepGoing)
{
    // The one walk of the preset folder: links neither loop nor lead out of it,
    // and fifos, devices and sockets (which could block a reader) never count.
    juce::Array<juce::File> files;
    PresetFolderWalker::walk (root, "*." + presetFileNameExtension, true, [&] (const juce::File& file)
                              {
                                  files.add (file);
                                  // An empty keepGoing never stops the walk.
                                  return ! keepGoing || keepGoing();
                              });

    // The sort is a natural, case-insensitive order on the full path ("p2" before "p10"). It fixes
    // the record indices that toggleFavorite matches on.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareNatural (b.getFullPathName(), false) < 0; });
    return files;
}

KivPresetListBox::FavoritesFile KivPresetListBox::readFavoriteLines (juce::StringArray& lines, int* error) const
{
    lines.clear();
    const auto file = juce::File (rootPath).getChildFile (favoritesFileName);
    // A link whose target is missing still counts as present. It is read and reported as failed or
    // unreadable, not treated as absent.
    if (! file.exists() && ! file.isSymbolicLink())
        return FavoritesFile::absent;

    juce::MemoryBlock bytes;
    juce::String text;
    const auto outcome = PresetFileReader::readFile (file, bytes, PresetFileReader::maxBytes, error);
    // failed means the read itself went wrong, with errno in error. Any other outcome except read,
    // or text that won't decode whole, counts as unreadable.
    if (outcome == PresetFileReader::Outcome::failed)
        return FavoritesFile::failed;
    if (outcome != PresetFileReader::Outcome::read || ! decodeText (bytes, text))
        return FavoritesFile::unreadable;

    // Splitting on both CR and LF can leave empty lines between CR and LF. Every consumer skips
    // empty lines.
    lines.addTokens (text, "\r\n", {});
    return FavoritesFile::whole;
}

bool KivPresetListBox::setFavoritesAside()
{
    const juce::File root (rootPath);
    const auto file = root.getChildFile (favoritesFileName);
    const auto report = [this] (const juce::String& message)
    {
        if (reportFavoritesProblem)
            reportFavoritesProblem (message);
    };

    for (int n = 1; n <= 100; ++n)
    {
        // The names tried are "favorite (unreadable).txt", then "(unreadable 2)", and so on, up to
        // 100 attempts.
        const auto aside = root.getChildFile ("favorite (unreadable" + (n > 1 ? " " + juce::String (n) : juce::String()) + ").txt");
        const auto from = file.getFullPathName(), to = aside.getFullPathName();
        // RENAME_NOREPLACE keeps an earlier set-aside file from being overwritten. EEXIST moves on
        // to the next name.
        int result = ::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE);
        // The plain rename is used only when the flag is unsupported, and only after checking that
        // the target is absent.
        if (result != 0 && errno == EINVAL && ! aside.exists() && ! aside.isSymbolicLink())
            result = ::rename (from.toRawUTF8(), to.toRawUTF8()); // a file system without the no-replace flag
        if (result == 0)
        {
            report ("The favourites file \"" + favoritesFileName + "\" in the preset folder could not be read whole, so it "
                    "was not rewritten: it is kept as \"" + aside.getFileName() + "\" and a new one is started.");
            return true;
        }
        // Any error other than an existing target ends the attempts and reports failure.
        if (errno != EEXIST)
            break;
    }

    report ("The favourites file \"" + favoritesFileName + "\" in the preset folder could not be read whole and could "
            "not be set aside, so the favourites were not saved.");
    return false;
}

void KivPresetListBox::rescan()
{
    {
        const juce::ScopedLock sl (scanLock);
        // Bumping the generation under the lock makes any job still running publish into nothing.
        // The scanned buffers are emptied too.
        ++scanGeneration;
        scannedPresets.clear();
        scannedVisiblePresets.clear();
    }
    // This drops an update already queued by the old job, so its catalogue never appears.
    cancelPendingUpdate();
    // An older job is told to stop; the pool's one thread runs the new job after it.
    threadPool->removeAllJobs (true, 0);

    allPresets.clear();
    visiblePresets.clear();
    bankFilter.clear();
    tagFilter.clear();
    scanPending = true;
    catalogueReady = false;
    table.updateContent();
    repaint();

    juce::StringArray favoriteLines;
    const auto favorites = readFavoriteLines (favoriteLines);
    // A missing file counts as read whole, because there are no favourites to lose.
    favoritesReadWhole = favorites == FavoritesFile::whole || favorites == FavoritesFile::absent;
    // favoriteBase is the common base that saveRelativeFavoritePresetPaths merges against.
    favoriteBase = favoriteLines;
    queueScan (juce::File (rootPath), {}, favoriteLines);
}

void KivPresetListBox::loadList (const juce::Array<juce::File>& files, const juce::StringArray& favoriteLines)
{
    // The current generation is used unchanged, and favoriteBase is taken from the caller's lines.
    favoriteBase = favoriteLines;
    queueScan ({}, files, favoriteLines);
}

void KivPresetListBox::queueScan (const juce::File& folderToWalk, const juce::Array<juce::File>& files, const juce::StringArray& favoriteLines)
{
    int generation;
    {
        const juce::ScopedLock sl (scanLock);
        // The generation is read under scanLock because publishScan compares it from the pool
        // thread.
        generation = scanGeneration;
    }
    scanPending = true;
    // The pool owns the job and deletes it once it finishes.
    threadPool->addJob (new ScanJob (*this, generation, folderToWalk, files, favoriteLines), true);
}

void KivPresetListBox::publishScan (int generation, juce::Array<PresetData>&& records, bool complete)
{
    {
        const juce::ScopedLock sl (scanLock);
        // A stale generation is dropped here on the pool thread, before anything is copied.
        if (generation != scanGeneration)
            return;

        scannedPresets = std::move (records);
        scannedVisiblePresets = scannedPresets;
        scannedComplete = complete;
        publishedGeneration = generation;
    }
    // The hand-off to the message thread is asynchronous. handleAsyncUpdate checks the generation
    // again.
    triggerAsyncUpdate();
}

void KivPresetListBox::handleAsyncUpdate()
{
    bool complete;
    {
        const juce::ScopedLock sl (scanLock);
        // This second check covers a rescan that happened between publish and delivery.
        if (publishedGeneration != scanGeneration)
            return;

        allPresets = scannedPresets;
        visiblePresets = scannedVisiblePresets;
        complete = scannedComplete;
        // Resetting to -1 makes a repeated update without a new publish do nothing.
        publishedGeneration = -1;
    }

    scanPending = false;
    catalogueReady = true;
    catalogueComplete = complete;
    loaded = true;
    // The new catalogue is sorted to the column the header already shows.
    sortAsTheHeaderShows();
    table.updateContent();
    repaint();
}

void KivPresetListBox::sortAsTheHeaderShows()
{
    const auto& header = table.getHeader();
    // Column id 0 means the header shows no sort.
    if (header.getSortColumnId() == 0 || visiblePresets.size() < 2)
        return;

    PresetDataSorter sorter (header.getSortColumnId(), header.isSortedForwards() ? 1 : -1);
    visiblePresets.sort (sorter, true);
}

bool KivPresetListBox::saveRelativeFavoritePresetPaths()
{
    // Saving before a catalogue exists would write an empty set and wipe every star, so it is
    // refused.
    if (scanPending || ! catalogueReady || allPresets.isEmpty())
        return false;

    const auto file = juce::File (rootPath).getChildFile (favoritesFileName);
    const auto tell = [this] (const juce::String& message)
    {
        // Each distinct message is shown only once per list box, through toldProblems.
        if (reportFavoritesProblem && toldProblems.insert (message).second)
            reportFavoritesProblem (message);
    };

    // Other processes' browsers merge into the same file: one at a time.
    const KivFileLock acrossProcesses (KivFileLock::lockFileFor (file));

    juce::StringArray storedLines;
    int error = 0;
    const auto stored = readFavoriteLines (storedLines, &error);
    if (stored == FavoritesFile::failed)
    {
        // Writing now would drop the stars another browser saved.
        tell ("The favourites could not be saved: \"" + favoritesFileName + "\" in the preset folder could not be read ("
              + juce::String (std::strerror (error)) + ").");
        return false;
    }
    // After the file is set aside, storedLines is empty and fileWhole is false, so only this
    // browser's own stars are written.
    if (stored == FavoritesFile::unreadable && ! setFavoritesAside())
        return false;

    const auto lowerSet = [] (const juce::StringArray& lines)
    {
        std::set<juce::String> set;
        for (auto& line : lines)
            if (line.isNotEmpty())
                set.insert (line.toLowerCase());
        return set;
    };
    // base is what the file said at the last read or save, and now is what it says at this moment.
    const auto base = lowerSet (favoriteBase), now = lowerSet (storedLines);
    const bool fileWhole = stored == FavoritesFile::whole;

    std::set<juce::String> ours, known;
    for (auto& record : allPresets)
    {
        const auto key = record.getUniqueString().toLowerCase();
        known.insert (key);
        if (record.favorite)
            ours.insert (key);
    }

    juce::StringArray keys;
    std::set<juce::String> written;
    const auto add = [&] (const juce::String& line)
    {
        if (written.insert (line.toLowerCase()).second)
            keys.add (line);
    };

    // Another instance's browser may have written the file since this one read
    // it: a star this browser did not change keeps what the file says now.
    for (auto& record : allPresets)
    {
        const auto key = record.getUniqueString();
        const auto lower = key.toLowerCase();
        const bool mine = ours.count (lower) > 0;
        const bool changedHere = mine != (base.count (lower) > 0);
        // This is a three-way merge. If a preset starred in base was unstarred here, changedHere
        // is true and it is dropped. If it was unchanged here but removed by another browser, now
        // decides and it is also dropped. When the file wasn't whole, this browser's state wins.
        if ((fileWhole && ! changedHere) ? now.count (lower) > 0 : mine)
            add (key);
    }

    // Lines no record produces stay: a preset whose file could not be read has
    // only its folder-derived key, and a preset saved elsewhere since the scan
    // is not in this catalogue. A line the scan already found without a preset
    // is dropped once both the catalogue and the favourites read whole.
    if (fileWhole)
        for (auto& line : storedLines)
        {
            const auto lower = line.toLowerCase();
            // A line counts as stale when it was in base, no record produces it, and both the
            // catalogue and the favourites read whole.
            const bool stale = catalogueComplete && favoritesReadWhole && base.count (lower) > 0;
            if (line.isNotEmpty() && known.count (lower) == 0 && ! stale)
                add (line);
        }

    const auto text = keys.joinIntoString ("\r\n");
    juce::MemoryBlock current;
    // The write is skipped when the file already holds exactly these bytes.
    const bool same = PresetFileReader::readBytes (file, current) && current.getSize() == (size_t) text.getNumBytesAsUTF8()
                   && (current.getSize() == 0 || std::memcmp (current.getData(), text.toRawUTF8(), current.getSize()) == 0);
    // A missing file with nothing to write stays missing rather than being created empty.
    if (! same && ! (text.isEmpty() && ! file.exists()))
        if (const auto result = KivDurableFile::writeText (KivDurableFile::throughOwnLink (file, KivHomeFolder::find()), text, nullptr);
            result.failed())
        {
            tell ("The favourites could not be saved: " + result.getErrorMessage());
            return false;
        }

    // The stars show what the file now says.
    favoriteBase = keys;
    for (auto* records : { &allPresets, &visiblePresets })
        for (auto& record : *records)
            record.favorite = written.count (record.getUniqueString().toLowerCase()) > 0;
    repaint();
    return true;
}

void KivPresetListBox::getBanks (juce::StringArray& bankPaths, juce::StringArray& names) const
{
    juce::Array<BankDescription> banks;
    for (auto& record : allPresets)
    {
        // Bank paths shorter than 2 characters are skipped, which covers the empty ones.
        if (record.bankPath.length() < 2)
            continue;

        bool known = false;
        for (auto& bank : banks)
            known = known || bank.bankPath.equalsIgnoreCase (record.bankPath);
        if (! known)
            banks.add ({ record.bankPath, record.soundbank });
    }

    // A stable sort by soundbank name keeps first-seen order for equal names. The two output
    // arrays stay parallel.
    std::stable_sort (banks.begin(), banks.end(), [] (const BankDescription& a, const BankDescription& b)
                      { return a.soundbank.compareIgnoreCase (b.soundbank) < 0; });

    bankPaths.clear();
    names.clear();
    for (auto& bank : banks)
    {
        bankPaths.add (bank.bankPath);
        names.add (bank.soundbank);
    }
}

void KivPresetListBox::getTags (juce::StringArray& tags) const
{
    tags.clear();
    std::set<juce::String> seen; // lower case: a set, so many distinct tags stay cheap
    for (auto& record : allPresets)
        for (auto& tag : record.tags)
            if (tag.length() >= 2 && seen.insert (tag.toLowerCase()).second)
                tags.add (tag);

    tags.sort (true);
}

//==============================================================================
void KivPresetListBox::setScale (float newScale)
{
    scale = newScale;
    font = KivLookAndFeelBase::withPointHeight (font, 19.0f * scale);
    scaleTable();
    resized();
}

void KivPresetListBox::scaleTable()
{
    const auto s = scale;
    // Row height is at least 1 pixel, however small the scale.
    table.setRowHeight (juce::jmax (1, (int) (32.0f * s)));
    table.updateContent();

    auto& header = table.getHeader();
    // The columns are rebuilt with ids 1 to 4, for star, name, tags and soundbank, which paintCell
    // and PresetDataSorter use.
    header.removeAllColumns();
    const auto columnFlags = juce::TableHeaderComponent::defaultFlags;
    header.addColumn (" ", 1, (int) (40.0f * s), (int) (40.0f * s), (int) (70.0f * s), columnFlags);
    header.addColumn ("NAME", 2, (int) (400.0f * s), (int) (100.0f * s), (int) (1000.0f * s), columnFlags);
    header.addColumn ("TAGS", 3, (int) (120.0f * s), (int) (120.0f * s), (int) (500.0f * s), columnFlags);
    header.addColumn ("SOUNDBANK", 4, (int) (200.0f * s), (int) (50.0f * s), (int) (800.0f * s), columnFlags);

    table.getViewport()->setScrollBarThickness ((int) (20.0f * s));
    table.setHeaderHeight ((int) (50.0f * s));
    table.resized();
}

void KivPresetListBox::resized()
{
    table.setBounds (getLocalBounds());

    const float s = scale;
    const int star = (int) (40.0f * s);
    // The layout never uses less than 600 times the scale. At scale 1 and width 800: star 40, name
    // 360, tags 200, soundbank 400, which adds up to 1000.
    const int w = (int) juce::jmax (600.0f * s, (float) getWidth());

    auto& header = table.getHeader();
    header.setColumnWidth (1, star);
    header.setColumnWidth (2, w / 2 - star);
    header.setColumnWidth (3, w / 4);
    header.setColumnWidth (4, w / 2);
}

int KivPresetListBox::getNumRows()
{
    return visiblePresets.size();
}

void KivPresetListBox::paintRowBackground (juce::Graphics& g, int rowNumber, int, int, bool rowIsSelected)
{
    // Rows alternate by parity, and selection overrides both colours.
    g.fillAll (rowIsSelected ? selectedRowColour : ((rowNumber % 2) != 0 ? oddRowColour : evenRowColour));
}

void KivPresetListBox::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
{
    g.setColour (findColour (juce::Label::textColourId));
    g.setFont (font);

    // An out-of-range row paints as an empty record instead of reading past the array.
    const auto record = juce::isPositiveAndBelow (rowNumber, visiblePresets.size())
                            ? visiblePresets.getReference (rowNumber)
                            : PresetData();

    if (columnId == 1)
    {
        auto* star = record.favorite ? favoriteStar.get() : normalStar.get();
        if (star != nullptr)
            star->drawWithin (g, juce::Rectangle<float> (5.0f, 0.0f, (float) (width - 4), (float) height),
                              juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid,
                              record.favorite ? 1.0f : 0.8f);
        return;
    }

    juce::String text;
    if (columnId == 2)
        text = record.name;
    else if (columnId == 3)
        text = record.tags.joinIntoString (" ");
    else if (columnId == 4)
        text = record.soundbank;

    // Text starts 20 pixels into the cell and is clipped with an ellipsis.
    g.drawText (text, 20, 0, width - 4, height, juce::Justification::centredLeft, true);
}

void KivPresetListBox::cellClicked (int rowNumber, int columnId, const juce::MouseEvent&)
{
    if (columnId == 1)
        toggleFavorite (rowNumber);
}

void KivPresetListBox::toggleFavorite (int rowNumber)
{
    // An out-of-range row is ignored.
    if (! juce::isPositiveAndBelow (rowNumber, visiblePresets.size()))
        return;

    auto& row = visiblePresets.getReference (rowNumber);
    row.favorite = ! row.favorite;

    // The matching record in allPresets is found by index, which is unique within one scan's file
    // order.
    for (auto& record : allPresets)
        if (record.index == row.index)
        {
            record.favorite = ! record.favorite;
            break;
        }

    // A successful save resets every star from what was written. If the save fails, the flipped
    // star stays only in memory.
    saveRelativeFavoritePresetPaths();
    repaint();
}

void KivPresetListBox::cellDoubleClicked (int, int, const juce::MouseEvent&)
{
    // The flag is set before the change message so that listeners can tell a double-click from a
    // selection change.
    doubleClicked = true;
    sendChangeMessage();
}

void KivPresetListBox::selectedRowsChanged (int)
{
    sendChangeMessage();
}

void KivPresetListBox::sortOrderChanged (int newSortColumnId, bool isForwards)
{
    if (visiblePresets.size() < 2)
        return;

    // The highlight stays on its preset, wherever the sort moves it.
    const auto selected = getSelectedPreset().filePath;
    PresetDataSorter sorter (newSortColumnId, isForwards ? 1 : -1);
    visiblePresets.sort (sorter, true);
    table.updateContent();
    reselect (selected);
    repaint();
}

void KivPresetListBox::reselect (const juce::String& filePath)
{
    for (int row = 0; row < visiblePresets.size(); ++row)
        if (visiblePresets.getReference (row).filePath == filePath)
        {
            // The row is selected again only when needed, which avoids an extra selection-change
            // message.
            if (! table.isRowSelected (row) || table.getNumSelectedRows() != 1)
                table.selectRow (row);
            return;
        }
}

void KivPresetListBox::searchFor (const juce::String& text)
{
    const auto selected = getSelectedPreset().filePath;
    table.deselectAllRows();
    visiblePresets.clearQuick();

    // Filters combine with AND. Within the bank or tag filter, any one entry matching is enough.
    // Bank and name compare ignoring case, and tags through contains with case ignored.
    for (auto& record : allPresets)
    {
        if (showFavoritesOnly && ! record.favorite)
            continue;

        if (! bankFilter.isEmpty())
        {
            const auto bank = record.bankPath.toLowerCase();
            bool match = false;
            for (auto& wanted : bankFilter)
                match = match || wanted.toLowerCase() == bank;
            if (! match)
                continue;
        }

        if (! tagFilter.isEmpty())
        {
            bool match = false;
            for (auto& wanted : tagFilter)
                match = match || record.tags.contains (wanted, true);
            if (! match)
                continue;
        }

        // Empty search text matches every name.
        if (text.isNotEmpty() && ! record.name.containsIgnoreCase (text))
            continue;

        visiblePresets.add (record);
    }

    sortAsTheHeaderShows();
    table.updateContent();
    if (selected.isNotEmpty())
        reselect (selected);
    repaint();
}

PresetData KivPresetListBox::getSelectedPreset() const
{
    const auto row = table.getLastRowSelected();
    // The last selected row is used. Without a valid selection, an empty record comes back.
    if (row >= 0 && table.isRowSelected (row) && row < visiblePresets.size())
        return visiblePresets[row];
    return {};
}

bool KivPresetListBox::selectPresetByPath (const juce::String& filePath)
{
    if (filePath.isEmpty())
        return false;

    // The path must match exactly, case included, and the first matching row is selected.
    for (int row = 0; row < visiblePresets.size(); ++row)
        if (visiblePresets.getReference (row).filePath == filePath)
        {
            table.selectRow (row);
            return true;
        }
    return false;
}
