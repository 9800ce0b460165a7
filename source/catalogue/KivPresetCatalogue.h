#pragma once

#include "core/KivPendingSaves.h"
#include "core/PresetData.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

/** The preset folder as the browser knows it, without a window: a background
    scan turns it into one PresetData record per preset file (folder-derived
    bank and tag, the file's own metadata, the favourite flag from
    "favorite.txt"); the catalogue keeps the favourites file, edits a preset's
    name and metadata in its file, answers searches and lists the banks and
    tags. The browser's table and panel are views that call it. Message thread,
    except the scan job, which runs on the one-thread pool and only fills its
    own buffers. */
class KivPresetCatalogue : private juce::AsyncUpdater,
                           private juce::Timer
{
public:
    struct BankDescription
    {
        juce::String bankPath;
        juce::String soundbank;
    };

    explicit KivPresetCatalogue (const juce::String& rootPath);
    ~KivPresetCatalogue() override;

    //==============================================================================
    // Metadata of one preset file.

    /** Applies the root attributes "author", "soundbank", "tags" and
        "description" to `record`; absent attributes leave their field alone. */
    static void loadXmlData (const juce::XmlElement* root, PresetData& record);

    /** Reads the file named by `record.filePath` and applies its attributes.
        False (record unchanged) when the file is missing, unsafe or broken. */
    static bool loadXmlData (PresetData& record);

    /** Folder of `file` relative to the root: "." for the root itself, "A/B" below it. */
    juce::String getRelativePresetPath (const juce::File& file) const;

    /** The record of file number `index` of a scan: folder-derived bank, sound
        bank and tag, then the file's own attributes, then the favourite flag
        (its key among `favoriteKeys`, which are lower case). `metadataRead`
        tells whether the file's own attributes could be read. */
    PresetData makeRecord (int index, const juce::File& file, const std::set<juce::String>& favoriteKeys,
                           bool* metadataRead = nullptr) const;

    /** The record built again from its folder and file, keeping its index and
        favourite flag: its key is then the one the next scan computes. */
    PresetData reloadRecord (const PresetData& record) const;

    //==============================================================================
    // Scanning.

    /** Every preset file under `root`, in natural path order ignoring case.
        The walk ends early (with what it found) once `keepGoing` says false. */
    static juce::Array<juce::File> findPresetFiles (const juce::File& root, const std::function<bool()>& keepGoing = {});

    /** How the favourites file read: absent, whole, not whole (too large, no
        regular file, or text that a NUL would cut short), or not read at all
        just now (no descriptors left, an I/O error, no permission), which says
        nothing of the file. */
    enum class FavoritesFile { absent, whole, unreadable, failed };

    /** The favourites file's lines (split at every CR and LF); empty unless it read whole. */
    FavoritesFile readFavoriteLines (juce::StringArray& lines, int* error = nullptr) const;

    /** Starts a rescan: empties the records and queues the scan job, which
        walks the folder (a large one takes seconds) and reads the files off the
        message thread. A job still running is told to stop and its result is
        never handed over. */
    void rescan();

    /** True from a rescan until its result has been handed over. */
    bool isScanning() const noexcept { return scanPending; }

    /** Called on the message thread once a scan's records have been taken over. */
    std::function<void()> onScanned;

    //==============================================================================
    // Records.

    /** Every preset of the last finished scan, in scan order: a record's index is its position. */
    const juce::Array<PresetData>& getAllPresets() const noexcept { return allPresets; }

    /** The record of scan index `index`, or null. */
    const PresetData* getRecord (int index) const noexcept;

    /** The first record of the file `filePath` (exactly), or null. */
    const PresetData* findRecord (const juce::String& filePath) const noexcept;

    /** Called on the message thread when records changed here other than by a
        scan (a star, its file's answer, a rename, a metadata edit). */
    std::function<void()> onRecordsChanged;

    //==============================================================================
    // Favourites.

    /** Sets the favourite flag of the record of scan index `index` and saves
        the favourites; false when there is no such record or the save failed. */
    bool setFavorite (int index, bool favorite);

    /** Writes "favorite.txt" from the records: the stars changed here since
        the last read or write go over the file as it is now. Refused (false)
        while a scan is pending or when there are no records: favourites are
        never rewritten from an empty or half-built list. A file there that
        cannot be read whole is never rewritten either: it is renamed aside, the
        user is told, and a new file is started (refused when it cannot be
        renamed). Afterwards the flags show what the file says. While another
        process holds the file's lock nothing is written and nothing waits:
        the stars stay as set, unsaved (false), a timer saves them as soon as
        the lock is free, and the user is told once they have waited a while.
        Stars still waiting when the catalogue goes are handed to the
        process's saver (KivPendingSaves). */
    bool saveRelativeFavoritePresetPaths();

    /** True while stars wait for another process's lock. */
    bool areFavoritesWaiting() const noexcept { return favoritesWaiting; }

    /** Tells the user about the favourites file (a star that could not be
        saved, a file set aside), each message once; nothing unless set. */
    std::function<void (const juce::String& message)> reportFavoritesProblem;

    //==============================================================================
    // Changes of preset files: renames, metadata edits, copies and deletes.
    // A rename or an edit answers with a message for the user when it refuses
    // or fails; the record follows only what was done.

    /** Renames the preset file `filePath` to `newName` (trimmed) in its folder:
        only to a plain name and only onto a free file. `renamed` is then the
        new file. Its favourite flag goes with it. */
    juce::Result rename (const juce::String& filePath, const juce::String& newName, juce::File& renamed);

    /** Edited fields of a preset's metadata; fields left empty stay as the file has them. */
    struct MetadataEdit
    {
        std::optional<juce::String> author, soundbank, tags, description;

        bool isEmpty() const noexcept { return ! (author || soundbank || tags || description); }
    };

    /** The tags as typed: commas, semicolons and blanks separate, and a tag
        met again (ignoring case) is dropped. */
    static juce::StringArray parseTypedTags (const juce::String& typed);

    /** Writes the edited fields into the preset file `filePath` and builds its
        record again from folder and file (a cleared sound bank falls back to
        the folder's, so the favourites key is the one the next scan computes).
        Only into a preset document: a file that is something else stays byte
        for byte. False when there is no such file (with no message) or the
        write failed (with one). */
    bool editMetadata (const juce::String& filePath, const MetadataEdit& edit, juce::String& problem);

    /** Copies the preset file `filePath` to the first free numbered name
        beside it ("Pad_000"), never over a file. The copy, or no file when
        there was nothing to copy or the copy failed. The records follow at the
        next scan. */
    juce::File copyBeside (const juce::String& filePath);

    /** Moves the preset file `filePath` aside beside it, as "<file name><extension>.deleted"
        (numbered when taken), in place of deleting it; never over a file. The
        records follow at the next scan. */
    bool setAside (const juce::String& filePath);

    //==============================================================================
    // Search, banks and tags.

    struct Filter
    {
        bool favoritesOnly = false;
        juce::StringArray banks; // bank paths, any of them, ignoring case
        juce::StringArray tags;  // any of them, ignoring case
        juce::String text;       // in the name, sound bank, tags, author or description, ignoring case
    };

    /** True when `text` occurs, ignoring case, in the record's name, sound bank
        (shown or path), tags, author or description. */
    static bool matchesText (const PresetData& record, const juce::String& text);

    /** The records that pass every kind of the filter, in scan order. */
    juce::Array<PresetData> search (const Filter& filter) const;

    /** One entry per bank path of two characters or more (ignoring case, the
        first met), sorted by sound bank name ignoring case. */
    void getBanks (juce::StringArray& bankPaths, juce::StringArray& names) const;

    /** Every tag of two characters or more, the first form met (ignoring case), sorted ignoring case. */
    void getTags (juce::StringArray& tags) const;

    const juce::String favoritesFileName { "favorite.txt" };

private:
    class ScanJob;

    void handleAsyncUpdate() override;

    /** Queues a scan job of `files`, or of what a walk of `folderToWalk` finds when it is set. */
    void queueScan (const juce::File& folderToWalk, const juce::Array<juce::File>& files, const juce::StringArray& favoriteLines);

    /** Called by a job on the pool thread with its finished records. */
    void publishScan (int generation, juce::Array<PresetData>&& records, bool complete);

    bool setFavoritesAside();
    bool saveFavorites();
    void keepWaitingStars();
    void timerCallback() override;
    PresetData* findRecordToEdit (const juce::String& filePath) noexcept;
    void recordsChanged();

    const juce::String rootPath;

    // Hand-over buffer. Written by the scan job (pool thread) and read by the
    // hand-over (message thread), both under scanLock; a job publishes only when
    // its generation is still the current one, so a rescan never sees a stale job.
    juce::CriticalSection scanLock;
    juce::Array<PresetData> scannedPresets;
    int scanGeneration = 0;       // message thread writes under scanLock
    int publishedGeneration = -1; // pool thread writes under scanLock
    bool scannedComplete = true;  // pool thread writes under scanLock

    // Message thread only. The scan job never touches these.
    juce::Array<PresetData> allPresets;
    bool favoritesReadWhole = true;       // at the last rescan
    std::set<juce::String> toldProblems;  // told by reportFavoritesProblem already
    juce::StringArray favoriteBase;       // the favourites file's lines as this catalogue last read or wrote them
    bool scanPending = false;
    bool ready = false;
    bool complete = false;
    bool favoritesWaiting = false;                  // a save found the lock busy; the timer retries
    juce::uint32 waitingSinceMs = 0;                // since the lock was first found busy
    int waitingOpenError = 0;                       // why its file could not be opened, or 0: held elsewhere
    bool waitingTold = false;
    std::map<juce::String, bool, KivPendingSaves::IgnoreCase> waitingStars; // those stars, by key ignoring case, across a rescan

    // Declared last so that it is destroyed first: its destructor stops and
    // waits for a running job while the buffers above still exist.
    std::unique_ptr<juce::ThreadPool> threadPool;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivPresetCatalogue)
};
