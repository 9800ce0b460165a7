#pragma once

#include "catalogue/KivPresetCatalogue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The preset browser's table of presets: a view of the catalogue's records
    that pass the filters, sorted by column. A star click goes to the catalogue,
    which keeps the favourites file. Message thread. */
class KivPresetListBox : public juce::Component,
                         public juce::TableListBoxModel,
                         public juce::ChangeBroadcaster
{
public:
    KivPresetListBox (KivPresetCatalogue& catalogue, float scale);
    ~KivPresetListBox() override;

    /** Starts a rescan of the catalogue; the table shows no rows and no
        filters until the scan has been handed over. */
    void rescan();

    /** True from a rescan until its result has been handed over. */
    bool isScanning() const noexcept { return catalogue.isScanning(); }

    //==============================================================================
    // The table.

    void scaleTable();
    void setScale (float newScale);

    /** Rebuilds the rows from the catalogue's search with the filters. */
    void searchFor (const juce::String& text);

    /** The rows' records again from the catalogue, in the rows' order (after a
        star, a rename or a metadata edit). */
    void refreshRows();

    /** The record of the table's last selected row, or an empty record. */
    PresetData getSelectedPreset() const;

    /** The files of every selected row, in row order. */
    juce::StringArray getSelectedFilePaths() const;

    /** Selects the row before the last row of `filePath`, or the one after it
        when that is the first (the first row when no row shows it); nothing
        with fewer than two rows. For the selection to stay near a preset going away. */
    void selectNeighbourOf (const juce::String& filePath);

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

    /** The table's rows: copies of the catalogue's records. */
    juce::Array<PresetData> visiblePresets;

    juce::TableListBox table;
    juce::StringArray bankFilter;
    juce::StringArray tagFilter;
    juce::Font font;
    bool doubleClicked = false;
    float scale = 1.0f;
    std::unique_ptr<juce::Drawable> favoriteStar;
    std::unique_ptr<juce::Drawable> normalStar;

    /** Shown over the table when the filters leave no row of a folder that has presets. */
    static constexpr const char* noMatchText = "no preset matches";

    /** Set at a hand-over; the browser's timer reads and clears it. */
    bool loaded = false;
    bool showFavoritesOnly = false;

private:
    void takeScan();
    void updateNoMatch();

    juce::Label noMatch;

    KivPresetCatalogue& catalogue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivPresetListBox)
};
