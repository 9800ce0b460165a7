#include "catalogue/KivPresetCatalogue.h"

#include "catalogue/PresetFileOperations.h"
#include "core/KivDurableFile.h"
#include "core/KivXmlWriter.h"
#include "core/KivFileLock.h"
#include "core/KivHomeFolder.h"
#include "core/KivPendingSaves.h"
#include "core/KivPropertiesBase.h"
#include "core/KivPresetNames.h"
#include "core/PresetFileReader.h"
#include "core/PresetFolderWalker.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include <fcntl.h>
#include <stdio.h>

namespace
{
    std::set<juce::String> lowerKeys (const juce::StringArray& lines)
    {
        std::set<juce::String> set;
        for (auto& line : lines)
            if (line.isNotEmpty())
                set.insert (line.toLowerCase());
        return set;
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

        if (size >= 2 && ((data[0] == 0xff && data[1] == 0xfe) || (data[0] == 0xfe && data[1] == 0xff)))
        {
            if (size % 2 != 0)
                return false;
            const bool littleEndian = data[0] == 0xff;
            chars.reserve (size / 2);
            for (size_t i = 2; i < size; i += 2)
            {
                const auto unit = littleEndian ? (juce::juce_wchar) (data[i] | (data[i + 1] << 8))
                                               : (juce::juce_wchar) ((data[i] << 8) | data[i + 1]);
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
                if (c >= 0xd800 && c < 0xdc00 && i + 1 < chars.size() && chars[i + 1] >= 0xdc00 && chars[i + 1] < 0xe000)
                    c = 0x10000 + ((c - 0xd800) << 10) + (chars[++i] - 0xdc00);
                else if (c >= 0xd800 && c < 0xe000)
                    c = 0xfffd;
                joined.push_back (c);
            }
            chars = std::move (joined);
            return take();
        }

        if (size == 0)
            return true;
        if (std::memchr (data, 0, size) != nullptr)
            return false;

        const auto* utf8 = reinterpret_cast<const char*> (data);
        if (juce::CharPointer_UTF8::isValidString (utf8, (int) size))
        {
            const size_t bom = size >= 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf ? 3 : 0;
            text = juce::String::fromUTF8 (utf8 + bom, (int) (size - bom));
            return true;
        }

        chars.assign (data, data + size);
        return take();
    }

    std::set<juce::String> lowerCaseKeys (const juce::StringArray& lines)
    {
        std::set<juce::String> keys;
        for (auto& line : lines)
            if (line.isNotEmpty())
                keys.insert (line.toLowerCase());
        return keys;
    }

    using FavoritesFile = KivPresetCatalogue::FavoritesFile;

    FavoritesFile readStarLines (const juce::File& file, juce::StringArray& lines, int* error)
    {
        lines.clear();
        if (! file.exists() && ! file.isSymbolicLink())
            return FavoritesFile::absent;

        juce::MemoryBlock bytes;
        juce::String text;
        const auto outcome = PresetFileReader::readFile (file, bytes, PresetFileReader::maxBytes, error);
        if (outcome == PresetFileReader::Outcome::failed)
            return FavoritesFile::failed;
        if (outcome != PresetFileReader::Outcome::read || ! decodeText (bytes, text))
            return FavoritesFile::unreadable;

        lines.addTokens (text, "\r\n", {});
        return FavoritesFile::whole;
    }

    // Renames a favourites file that cannot be read whole to the first free
    // "favorite (unreadable N).txt"; the user's message either way.
    juce::String setStarsFileAside (const juce::File& file, bool& done)
    {
        const auto root = file.getParentDirectory();
        for (int n = 1; n <= 100; ++n)
        {
            const auto aside = root.getChildFile ("favorite (unreadable" + (n > 1 ? " " + juce::String (n) : juce::String()) + ").txt");
            const auto from = file.getFullPathName(), to = aside.getFullPathName();
            int result = ::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE);
            if (result != 0 && errno == EINVAL && ! aside.exists() && ! aside.isSymbolicLink())
                result = ::rename (from.toRawUTF8(), to.toRawUTF8()); // a file system without the no-replace flag
            if (result == 0)
            {
                done = true;
                return "The favourites file \"" + file.getFileName() + "\" in the preset folder could not be read whole, so it "
                       "was not rewritten: it is kept as \"" + aside.getFileName() + "\" and a new one is started.";
            }
            if (errno != EEXIST)
                break;
        }

        done = false;
        return "The favourites file \"" + file.getFileName() + "\" in the preset folder could not be read whole and could "
               "not be set aside, so the favourites were not saved.";
    }

    // Writes the lines unless the file holds them already; an empty list makes no file.
    juce::Result writeStarLines (const juce::File& file, const juce::StringArray& keys)
    {
        const auto text = keys.joinIntoString ("\r\n");
        // The reader would refuse the whole file at the next start.
        if ((juce::int64) text.getNumBytesAsUTF8() > PresetFileReader::maxBytes)
            return juce::Result::fail ("the list would be larger than the " + juce::String (PresetFileReader::maxBytes / (1 << 20))
                                       + " MB it can be read back from.");
        juce::MemoryBlock current;
        const bool same = PresetFileReader::readBytes (file, current) && current.getSize() == (size_t) text.getNumBytesAsUTF8()
                       && (current.getSize() == 0 || std::memcmp (current.getData(), text.toRawUTF8(), current.getSize()) == 0);
        if (same || (text.isEmpty() && ! file.exists()))
            return juce::Result::ok();
        return KivDurableFile::writeText (KivDurableFile::throughOwnLink (file, KivHomeFolder::find()), text, nullptr);
    }

    // Stars handed to the process's saver by a browser that closed while they
    // waited for the lock: each key starred (a value) or not (none), laid
    // over the file as it is then.
    bool mergeStars (const juce::File& file, const KivPendingSaves::Changes& stars, const KivPendingSaves::Changes&,
                     juce::String& notice)
    {
        juce::StringArray lines;
        int error = 0;
        const auto stored = readStarLines (file, lines, &error);
        if (stored == FavoritesFile::failed)
        {
            notice = "The favourites could not be saved: \"" + file.getFileName() + "\" in the preset folder could not be read ("
                   + juce::String (std::strerror (error)) + ").";
            return false;
        }
        if (stored == FavoritesFile::unreadable)
        {
            bool setAside = false;
            notice = setStarsFileAside (file, setAside);
            if (! setAside)
                return false;
            lines.clear();
        }

        juce::StringArray keys;
        std::set<juce::String> written;
        for (auto& line : lines)
            if (line.isNotEmpty() && stars.count (line) == 0 && written.insert (line.toLowerCase()).second)
                keys.add (line);
        for (const auto& [key, starred] : stars)
            if (starred && written.insert (key.toLowerCase()).second)
                keys.add (key);

        const auto result = writeStarLines (file, keys);
        if (result.failed())
            notice = "The favourites could not be saved: " + result.getErrorMessage();
        return result.wasOk();
    }

    const KivPendingSaves::Kind starsKind { "The favourites", &mergeStars };
}


//==============================================================================
class KivPresetCatalogue::ScanJob : public juce::ThreadPoolJob
{
public:
    ScanJob (KivPresetCatalogue& catalogue, int generationToPublish, const juce::File& folderToWalk,
             juce::Array<juce::File> filesToScan, const juce::StringArray& favoriteLines)
        : juce::ThreadPoolJob ("preset scan"),
          owner (catalogue),
          generation (generationToPublish),
          folder (folderToWalk),
          files (std::move (filesToScan)),
          favorites (lowerCaseKeys (favoriteLines))
    {
    }

    JobStatus runJob() override
    {
        // The walk and the sort belong here too: with a hundred thousand
        // presets they take seconds the message thread must not wait.
        if (folder != juce::File())
        {
            files = findPresetFiles (folder, [this] { return ! shouldExit(); });
            if (shouldExit())
                return jobHasFinished;
        }

        juce::Array<PresetData> scanned;
        scanned.ensureStorageAllocated (files.size());
        bool allRead = true;

        for (int i = 0; i < files.size(); ++i)
        {
            // Checked per file, so closing the editor mid-scan waits for one read at most.
            if (shouldExit())
                return jobHasFinished;

            bool read = false;
            scanned.add (owner.makeRecord (i, files.getReference (i), favorites, &read));
            allRead = allRead && read;
        }

        owner.publishScan (generation, std::move (scanned), allRead);
        return jobHasFinished;
    }

private:
    KivPresetCatalogue& owner;
    const int generation;
    const juce::File folder;
    juce::Array<juce::File> files;
    const std::set<juce::String> favorites;
};

//==============================================================================
KivPresetCatalogue::KivPresetCatalogue (const juce::String& root)
    : rootPath (root),
      threadPool (std::make_unique<juce::ThreadPool> (1))
{
}

KivPresetCatalogue::~KivPresetCatalogue()
{
    stopTimer();
    // The pool goes first: it tells a running job to stop and waits for it,
    // while everything the job may still touch exists.
    threadPool->removeAllJobs (true, -1);
    threadPool.reset();
    cancelPendingUpdate();

    // Stars still waiting for another process's lock go to the process's
    // saver, which writes them once it is free; also when a scan was under
    // way and there are no records to take them from.
    if (favoritesWaiting)
    {
        keepWaitingStars();
        KivPendingSaves::Changes stars;
        for (const auto& [key, starred] : waitingStars)
            stars[key] = starred ? std::optional<juce::String> (juce::String()) : std::nullopt;
        juce::String notice;
        KivPendingSaves::save (juce::File (rootPath).getChildFile (favoritesFileName), starsKind, stars, {}, notice);
    }
}

//==============================================================================
void KivPresetCatalogue::loadXmlData (const juce::XmlElement* root, PresetData& record)
{
    record.applyAttributes (root);
}

bool KivPresetCatalogue::loadXmlData (PresetData& record)
{
    if (record.filePath.isEmpty() || ! juce::File::isAbsolutePath (record.filePath))
        return false;

    const auto document = PresetFileReader::parse (juce::File (record.filePath));
    if (document == nullptr)
        return false;

    loadXmlData (document.get(), record);
    return true;
}

juce::String KivPresetCatalogue::getRelativePresetPath (const juce::File& file) const
{
    return file.getParentDirectory().getRelativePathFrom (juce::File (rootPath));
}

PresetData KivPresetCatalogue::makeRecord (int index, const juce::File& file,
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

    if (n == 1 || n == 2)
    {
        record.bankPath = tokens[0];
        record.soundbank = tokens[0];
    }
    else if (n >= 3)
    {
        juce::String joined;
        for (int i = 0; i <= n - 2; ++i)
            joined << tokens[i] << " ";
        record.bankPath = joined.trim();
        record.soundbank = tokens[n - 2];
    }

    if (record.bankPath == ".")
        record.bankPath.clear();
    if (record.soundbank == ".")
        record.soundbank.clear();

    record.tags.add (n >= 2 ? tokens[n - 1] : juce::String());

    const bool read = loadXmlData (record);
    if (metadataRead != nullptr)
        *metadataRead = read;

    record.favorite = favoriteKeys.count (record.getUniqueString().toLowerCase()) > 0;
    return record;
}

PresetData KivPresetCatalogue::reloadRecord (const PresetData& record) const
{
    auto fresh = makeRecord (record.index, juce::File (record.filePath), {}, nullptr);
    fresh.favorite = record.favorite;
    return fresh;
}

//==============================================================================
juce::Array<juce::File> KivPresetCatalogue::findPresetFiles (const juce::File& root, const std::function<bool()>& keepGoing)
{
    // The one walk of the preset folder: links neither loop nor lead out of it,
    // and fifos, devices and sockets (which could block a reader) never count.
    juce::Array<juce::File> files;
    PresetFolderWalker::walk (root, "*." + presetFileNameExtension, true, [&] (const juce::File& file)
                              {
                                  files.add (file);
                                  return ! keepGoing || keepGoing();
                              });

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareNatural (b.getFullPathName(), false) < 0; });
    return files;
}

KivPresetCatalogue::FavoritesFile KivPresetCatalogue::readFavoriteLines (juce::StringArray& lines, int* error) const
{
    return readStarLines (juce::File (rootPath).getChildFile (favoritesFileName), lines, error);
}

void KivPresetCatalogue::rescan()
{
    {
        const juce::ScopedLock sl (scanLock);
        ++scanGeneration;
        scannedPresets.clear();
    }
    cancelPendingUpdate();
    // An older job is told to stop; the pool's one thread runs the new job after it.
    threadPool->removeAllJobs (true, 0);

    keepWaitingStars();
    allPresets.clear();
    scanPending = true;
    ready = false;

    // Stars that a browser closed before they could be written still show.
    juce::StringArray favoriteLines;
    auto favorites = FavoritesFile::absent;
    const auto handedOver = KivPendingSaves::readWithPending (juce::File (rootPath).getChildFile (favoritesFileName),
                                                              [&] { favorites = readFavoriteLines (favoriteLines); });
    for (const auto& [key, starred] : handedOver)
        waitingStars.emplace (key, starred.has_value());
    favoritesReadWhole = favorites == FavoritesFile::whole || favorites == FavoritesFile::absent;
    favoriteBase = favoriteLines;
    queueScan (juce::File (rootPath), {}, favoriteLines);
}

void KivPresetCatalogue::queueScan (const juce::File& folderToWalk, const juce::Array<juce::File>& files, const juce::StringArray& favoriteLines)
{
    int generation;
    {
        const juce::ScopedLock sl (scanLock);
        generation = scanGeneration;
    }
    scanPending = true;
    threadPool->addJob (new ScanJob (*this, generation, folderToWalk, files, favoriteLines), true);
}

void KivPresetCatalogue::publishScan (int generation, juce::Array<PresetData>&& scanned, bool scanComplete)
{
    {
        const juce::ScopedLock sl (scanLock);
        if (generation != scanGeneration)
            return;

        scannedPresets = std::move (scanned);
        scannedComplete = scanComplete;
        publishedGeneration = generation;
    }
    triggerAsyncUpdate();
}

void KivPresetCatalogue::handleAsyncUpdate()
{
    {
        const juce::ScopedLock sl (scanLock);
        if (publishedGeneration != scanGeneration)
            return;

        allPresets = scannedPresets;
        complete = scannedComplete;
        publishedGeneration = -1;
    }

    // Stars not saved yet show as set here, and the retry saves them.
    for (auto& record : allPresets)
        if (const auto kept = waitingStars.find (record.getUniqueString()); kept != waitingStars.end())
            record.favorite = kept->second;
    waitingStars.clear();

    scanPending = false;
    ready = true;
    if (onScanned)
        onScanned();
}

//==============================================================================
const PresetData* KivPresetCatalogue::getRecord (int index) const noexcept
{
    if (! juce::isPositiveAndBelow (index, allPresets.size()) || allPresets.getReference (index).index != index)
        return nullptr;
    return &allPresets.getReference (index);
}

const PresetData* KivPresetCatalogue::findRecord (const juce::String& filePath) const noexcept
{
    for (auto& record : allPresets)
        if (record.filePath == filePath)
            return &record;
    return nullptr;
}

PresetData* KivPresetCatalogue::findRecordToEdit (const juce::String& filePath) noexcept
{
    return const_cast<PresetData*> (std::as_const (*this).findRecord (filePath));
}

void KivPresetCatalogue::recordsChanged()
{
    if (onRecordsChanged)
        onRecordsChanged();
}

//==============================================================================
bool KivPresetCatalogue::setFavorite (int index, bool favorite)
{
    if (getRecord (index) == nullptr)
        return false;

    allPresets.getReference (index).favorite = favorite;
    if (saveRelativeFavoritePresetPaths())
        return true;
    recordsChanged(); // the flag shows, whether or not the file took it
    return false;
}

bool KivPresetCatalogue::setFavoritesAside()
{
    bool done = false;
    const auto message = setStarsFileAside (juce::File (rootPath).getChildFile (favoritesFileName), done);
    if (reportFavoritesProblem)
        reportFavoritesProblem (message);
    return done;
}

void KivPresetCatalogue::keepWaitingStars()
{
    // Without records (a scan still running) the stars kept before stay kept.
    if (! favoritesWaiting || ! ready)
        return;
    waitingStars.clear();
    const auto base = lowerKeys (favoriteBase);
    for (auto& record : allPresets)
    {
        const auto key = record.getUniqueString();
        if (record.favorite != (base.count (key.toLowerCase()) > 0))
            waitingStars[key] = record.favorite;
    }
}

void KivPresetCatalogue::timerCallback()
{
    if (! favoritesWaiting)
        stopTimer();
    else if (! scanPending && ready)
        saveFavorites();

    if (favoritesWaiting && ! waitingTold
        && juce::Time::getMillisecondCounter() - waitingSinceMs >= (juce::uint32) KivFileLock::noticeAfterMs)
    {
        waitingTold = true;
        const auto why = waitingOpenError != 0
                       ? "the lock file of \"" + favoritesFileName + "\" in the preset folder cannot be opened just now ("
                             + juce::String (std::strerror (waitingOpenError)) + ")"
                       : "another program holds the lock of \"" + favoritesFileName + "\" in the preset folder";
        if (reportFavoritesProblem && toldProblems.insert (why).second)
            reportFavoritesProblem ("The favourites are not saved yet: " + why + ". They are saved as soon as that passes, "
                                    "while the plug-in stays loaded; what still waits when the host unloads it or quits is lost.");
    }
}

bool KivPresetCatalogue::saveRelativeFavoritePresetPaths()
{
    return saveFavorites();
}

bool KivPresetCatalogue::saveFavorites()
{
    if (scanPending || ! ready || allPresets.isEmpty())
        return false;

    const auto file = juce::File (rootPath).getChildFile (favoritesFileName);
    const auto tell = [this] (const juce::String& message)
    {
        if (reportFavoritesProblem && toldProblems.insert (message).second)
            reportFavoritesProblem (message);
    };

    // Other processes' browsers merge into the same file: one at a time.
    // Never waited for here: the timer tries again, and the user is told
    // once the stars have waited a while.
    const KivFileLock acrossProcesses (KivFileLock::lockFileFor (file));
    if (acrossProcesses.isBusy())
    {
        // Its holder is writing: merging now would undo that. The stars stay
        // as set here, unsaved.
        if (! favoritesWaiting)
        {
            waitingSinceMs = juce::Time::getMillisecondCounter();
            waitingTold = false;
        }
        favoritesWaiting = true;
        waitingOpenError = acrossProcesses.getOpenError();
        if (! isTimerRunning())
            startTimer (KivPendingSaves::retryIntervalMs);
        recordsChanged();
        return false;
    }
    favoritesWaiting = false;
    stopTimer();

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
    if (stored == FavoritesFile::unreadable && ! setFavoritesAside())
        return false;

    const auto base = lowerKeys (favoriteBase), now = lowerKeys (storedLines);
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
    bool unwritable = false;
    const auto add = [&] (const juce::String& line)
    {
        // One key a line: a name with a line break in it would come back as
        // two keys, either of which may be another preset's.
        if (line.containsAnyOf ("\r\n"))
            unwritable = true;
        else if (written.insert (line.toLowerCase()).second)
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
            const bool stale = complete && favoritesReadWhole && base.count (lower) > 0;
            if (line.isNotEmpty() && known.count (lower) == 0 && ! stale)
                add (line);
        }

    if (unwritable)
        tell ("A favourite preset whose name holds a line break cannot be kept in \"" + favoritesFileName
              + "\": rename it and star it again.");

    if (const auto result = writeStarLines (file, keys); result.failed())
    {
        tell ("The favourites could not be saved: " + result.getErrorMessage());
        return false;
    }

    // The stars show what the file now says.
    favoriteBase = keys;
    for (auto& record : allPresets)
        record.favorite = written.count (record.getUniqueString().toLowerCase()) > 0;
    recordsChanged();
    return true;
}

void KivPresetCatalogue::getBanks (juce::StringArray& bankPaths, juce::StringArray& names) const
{
    juce::Array<BankDescription> banks;
    for (auto& record : allPresets)
    {
        if (record.bankPath.length() < 2)
            continue;

        bool known = false;
        for (auto& bank : banks)
            known = known || bank.bankPath.equalsIgnoreCase (record.bankPath);
        if (! known)
            banks.add ({ record.bankPath, record.soundbank });
    }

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

void KivPresetCatalogue::getTags (juce::StringArray& tags) const
{
    tags.clear();
    std::set<juce::String> seen; // lower case: a set, so many distinct tags stay cheap
    for (auto& record : allPresets)
        for (auto& tag : record.tags)
            if (tag.length() >= 2 && seen.insert (tag.toLowerCase()).second)
                tags.add (tag);

    tags.sort (true);
}


bool KivPresetCatalogue::matchesText (const PresetData& record, const juce::String& text)
{
    // What the table and the header show of a preset: a word from its
    // description or its author finds it as well as one from its name.
    if (record.name.containsIgnoreCase (text) || record.soundbank.containsIgnoreCase (text)
        || record.bankPath.containsIgnoreCase (text) || record.author.containsIgnoreCase (text)
        || record.description.containsIgnoreCase (text))
        return true;
    for (auto& tag : record.tags)
        if (tag.containsIgnoreCase (text))
            return true;
    return record.tags.joinIntoString (" ").containsIgnoreCase (text);
}

juce::Array<PresetData> KivPresetCatalogue::search (const Filter& filter) const
{
    juce::Array<PresetData> found;
    for (auto& record : allPresets)
    {
        if (filter.favoritesOnly && ! record.favorite)
            continue;

        if (! filter.banks.isEmpty())
        {
            const auto bank = record.bankPath.toLowerCase();
            bool match = false;
            for (auto& wanted : filter.banks)
                match = match || wanted.toLowerCase() == bank;
            if (! match)
                continue;
        }

        if (! filter.tags.isEmpty())
        {
            bool match = false;
            for (auto& wanted : filter.tags)
                match = match || record.tags.contains (wanted, true);
            if (! match)
                continue;
        }

        if (filter.text.isNotEmpty() && ! matchesText (record, filter.text))
            continue;

        found.add (record);
    }
    return found;
}

//==============================================================================
juce::Result KivPresetCatalogue::rename (const juce::String& filePath, const juce::String& typedName, juce::File& renamed)
{
    const auto newName = typedName.trim();
    if (! juce::File::isAbsolutePath (filePath))
        return juce::Result::fail ("\"" + filePath + "\" could not be renamed: it is not in the preset folder.");

    // Only to a plain name, only onto a free file, and the record follows only a done move.
    const juce::File source (filePath);
    const auto target = source.getParentDirectory().getChildFile (newName + source.getFileExtension());
    if (! PresetFileOperations::isValidPresetName (newName) || target.getParentDirectory() != source.getParentDirectory())
        return juce::Result::fail ("\"" + newName + "\" cannot be a preset name: it must not be empty, hold \"/\", \"\\\", \"..\" "
                                   "or control characters, or be longer than a file name may be.");

    if (target.exists())
        return juce::Result::fail ("A preset named \"" + newName + "\" is in this folder already: choose another name.");

    if (! PresetFileOperations::moveWithoutReplacing (source, target))
        return juce::Result::fail ("\"" + source.getFileName() + "\" could not be renamed: " + juce::String (std::strerror (errno)) + ".");

    renamed = target;
    if (auto* record = findRecordToEdit (filePath))
    {
        record->filePath = target.getFullPathName();
        record->relativePath = getRelativePresetPath (target);
        record->name = target.getFileNameWithoutExtension();
    }
    // The star follows the new name's key.
    if (! saveRelativeFavoritePresetPaths())
        recordsChanged();
    return juce::Result::ok();
}

juce::StringArray KivPresetCatalogue::parseTypedTags (const juce::String& typed)
{
    const auto text = typed.replaceCharacters (",;", "  ").trim();
    juce::StringArray tags;
    std::set<juce::String> seen;
    if (text.isNotEmpty())
        for (auto& part : juce::StringArray::fromTokens (text, " ", {}))
            if (part.trim().isNotEmpty() && seen.insert (part.trim().toLowerCase()).second)
                tags.add (part.trim());
    return tags;
}

bool KivPresetCatalogue::editMetadata (const juce::String& filePath, const MetadataEdit& edit, juce::String& problem)
{
    problem.clear();
    if (! juce::File::isAbsolutePath (filePath) || ! juce::File (filePath).existsAsFile())
        return false;

    // Only edited metadata is written, and only into a preset: a file that is
    // something else stays byte for byte.
    const juce::File file (filePath);
    if (auto document = edit.isEmpty() ? nullptr : PresetFileReader::parse (file);
        document != nullptr && document->getTagName().equalsIgnoreCase ("kiv"))
    {
        if (edit.author)
            document->setAttribute (AuthorXmlName, edit.author->trim());
        if (edit.soundbank)
            document->setAttribute (SoundbankXmlName, edit.soundbank->trim());
        if (edit.tags)
            document->setAttribute (TagsXmlName, parseTypedTags (*edit.tags).joinIntoString (" "));
        if (edit.description)
            document->setAttribute (DescriptionXmlName, *edit.description);

        // Declaration, wrap at 60, CRLF, as JUCE writes it; a document too
        // large to be read back leaves the file as it was.
        if (const auto written = KivXmlWriter::writeFile (file, *document, {}); written.failed())
        {
            problem = written.getErrorMessage();
            return false;
        }
    }

    // Built again from folder and file, so the favourites key is the one the
    // next scan computes (a cleared sound bank falls back to the folder's).
    if (auto* record = findRecordToEdit (filePath))
    {
        *record = reloadRecord (*record);
        recordsChanged();
    }
    return true;
}

juce::File KivPresetCatalogue::copyBeside (const juce::String& filePath)
{
    if (! juce::File::isAbsolutePath (filePath))
        return {};

    const juce::File source (filePath);
    const auto target = KivPropertiesBase::getUniqueFilename (source);
    if (target == source || ! source.existsAsFile() || ! PresetFileOperations::copyWithoutReplacing (source, target))
        return {};
    return target;
}

bool KivPresetCatalogue::setAside (const juce::String& filePath)
{
    if (! juce::File::isAbsolutePath (filePath))
        return false;

    const juce::File source (filePath);
    const auto parked = KivPropertiesBase::getUniqueFilename (
        source.getParentDirectory().getChildFile (source.getFileName() + source.getFileExtension() + ".deleted"));
    return PresetFileOperations::moveWithoutReplacing (source, parked);
}
