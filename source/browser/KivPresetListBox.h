#pragma once

#include <functional>

#include "../core/PresetData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>

/** The preset browser's table of presets and its catalogue. A background scan
    turns the preset folder into one PresetData record per preset file (folder-
    derived bank and tag, the file's own metadata, the favourite flag from
    "favorite.txt"); the table shows the records that pass the filters, sorts
    them by column and keeps the favourites file. Message thread, except the
    scan job, which runs on the one-thread pool and only fills its own buffers. */
class KivPresetListBox : public juce::Component,
                         public juce::TableListBoxModel,
                         public juce::ChangeBroadcaster,
                         public juce::AsyncUpdater
{
public:
    struct BankDescription
    {
        juce::String bankPath;
        juce::String soundbank;
    };

    KivPresetListBox (const juce::String& rootPath, float scale);
    ~KivPresetListBox() override;

    //==============================================================================
    // Metadata of one preset file.

    /** Applies the root attributes "author", "soundbank", "tags" and
        "description" to `record`; absent attributes leave their field alone. */
    static void loadXmlData (juce::XmlElement* root, PresetData& record);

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

    /** Starts a rescan: empties the catalogue, the filters and the table, and
        queues the scan job, which walks the folder (a large one takes seconds)
        and reads the files off the message thread. A job still running is told
        to stop and its result is never handed over. */
    void rescan();

    /** Queues the scan job of `files` (the rescan's second half). */
    void loadList (const juce::Array<juce::File>& files, const juce::StringArray& favoriteLines);

    /** True from a rescan until its result has been handed over. */
    bool isScanning() const noexcept { return scanPending; }

    void handleAsyncUpdate() override;

    /** Writes "favorite.txt" from the catalogue: the stars changed here since
        the last read or write go over the file as it is now. Refused (false) while a scan
        is pending or when there is no catalogue: favourites are never rewritten
        from an empty or half-built list. A file there that cannot be read whole
        is never rewritten either: it is renamed aside, the user is told, and a
        new file is started (refused when it cannot be renamed). */
    bool saveRelativeFavoritePresetPaths();

    /** Tells the user about the favourites file (a star that could not be
        saved, a file set aside), each message once; an alert window unless
        replaced. */
    std::function<void (const juce::String& message)> reportFavoritesProblem;

    void getBanks (juce::StringArray& bankPaths, juce::StringArray& names) const;
    void getTags (juce::StringArray& tags) const;

    //==============================================================================
    // The table.

    void scaleTable();
    void setScale (float newScale);
    float getScale() const noexcept { return scale; }
    juce::TableListBox& getTable() noexcept { return table; }

    /** Rebuilds the rows from the catalogue and the filters. */
    void searchFor (const juce::String& text);

    /** The record of the table's last selected row, or an empty record. */
    PresetData getSelectedPreset() const;

    /** Selects the first row whose file is `filePath` (exactly) as the only selection. */
    bool selectPresetByPath (const juce::String& filePath);

    void resized() override;
    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    void cellClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;
    void cellDoubleClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;

    /** Sorts the rows by the column and direction the header's arrow shows. */
    void sortAsTheHeaderShows();

    /** Selects the row of `filePath` again, if it is still shown. */
    void reselect (const juce::String& filePath);

    /** Toggles the favourite of the visible row (the star column's click). */
    void toggleFavorite (int rowNumber);

    //==============================================================================
    // Catalogue, message thread only. The scan job never touches these.
    juce::Array<PresetData> allPresets;
    juce::Array<PresetData> visiblePresets;

    juce::TableListBox table;
    juce::StringArray bankFilter;
    juce::StringArray tagFilter;
    juce::Font font;
    bool doubleClicked = false;
    float scale = 1.0f;
    std::unique_ptr<juce::Drawable> favoriteStar;
    std::unique_ptr<juce::Drawable> normalStar;

    const juce::String rootPath;
    const juce::String favoritesFileName { "favorite.txt" };

    /** Set at a hand-over; the browser's timer reads and clears it. */
    bool loaded = false;
    bool showFavoritesOnly = false;

private:
    class ScanJob;

    /** Queues a scan job of `files`, or of what a walk of `folderToWalk` finds when it is set. */
    void queueScan (const juce::File& folderToWalk, const juce::Array<juce::File>& files, const juce::StringArray& favoriteLines);

    /** Called by a job on the pool thread with its finished records. */
    void publishScan (int generation, juce::Array<PresetData>&& records, bool complete);

    // Hand-over buffers. Written by the scan job (pool thread) and read by the
    // hand-over (message thread), both under scanLock; a job publishes only when
    // its generation is still the current one, so a rescan never sees a stale job.
    juce::CriticalSection scanLock;
    juce::Array<PresetData> scannedPresets;
    juce::Array<PresetData> scannedVisiblePresets;
    int scanGeneration = 0;      // message thread writes under scanLock
    int publishedGeneration = -1; // pool thread writes under scanLock
    bool scannedComplete = true;  // pool thread writes under scanLock

    bool setFavoritesAside();

    // Message thread only.
    bool favoritesReadWhole = true; // at the last rescan
    std::set<juce::String> toldProblems; // told by reportFavoritesProblem already
    juce::StringArray favoriteBase;  // the favourites file's lines as this browser last read or wrote them
    bool scanPending = false;
    bool catalogueReady = false;
    bool catalogueComplete = false;

    // Declared last so that it is destroyed first: its destructor stops and
    // waits for a running job while the buffers above still exist.
    std::unique_ptr<juce::ThreadPool> threadPool;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivPresetListBox)
};
