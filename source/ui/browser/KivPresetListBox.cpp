/*
 * Keeps `visiblePresets` as copies of the catalogue's records and shows them in a four-column
 * table (star, name, tags, sound bank) that it is the model of. The rows are filled at a scan
 * hand-over through `takeScan`, or rebuilt by `searchFor` with the favourites flag and the bank
 * and tag chips. `refreshRows` updates records in place without reordering. Rows are matched by
 * file path across sorts and searches, so the selection follows its preset. Selection changes and
 * double-clicks go out as change messages.
 */
#include "ui/browser/KivPresetListBox.h"
#include "ui/kit/KivLookAndFeelBase.h"

#include "ui/browser/PresetDataSorter.h"

// Written by the build from the fonts, icons and noise texture (resources/Resources.cmake).
#include <BinaryData.h>

namespace
{
    const juce::Colour selectedRowColour { 0xff3b3f40 };
    const juce::Colour oddRowColour { 0xff1a1a1a };
    const juce::Colour evenRowColour { 0xff1f1f1f };
    const juce::Colour favoriteStarColour { 0xff0ba9e3 };
    const juce::Colour normalStarColour { 0xff565656 };

    // Loads the embedded star image and recolours its black to `colour`; when the data does not
    // parse, this returns null and `paintCell` draws no star.
    std::unique_ptr<juce::Drawable> makeStar (juce::Colour colour)
    {
        auto star = juce::Drawable::createFromImageData (BinaryData::star_filled_24dp_svg,
                                                         (size_t) BinaryData::star_filled_24dp_svgSize);
        if (star != nullptr)
            star->replaceColour (juce::Colours::black, colour);
        return star;
    }
}

//==============================================================================
KivPresetListBox::KivPresetListBox (KivPresetCatalogue& presets, float initialScale)
    : scale (initialScale),
      catalogue (presets)
{
    font = juce::Font (14.0f, juce::Font::plain);
    font.setStyleFlags (juce::Font::plain);
    // The font's height follows the scale: at scale 1.1 the point height is 20.9.
    font = KivLookAndFeelBase::withPointHeight (font, 19.0f * scale);

    table.setModel (this);
    table.setOutlineThickness (0);
    table.setMultipleSelectionEnabled (true);
    scaleTable();
    addAndMakeVisible (table);
    noMatch.setText (noMatchText, juce::dontSendNotification);
    noMatch.setJustificationType (juce::Justification::centred);
    noMatch.setInterceptsMouseClicks (false, false);
    noMatch.setComponentID ("presetNoMatch");
    addChildComponent (noMatch);
    table.getViewport()->setScrollBarsShown (true, true, false, false);

    favoriteStar = makeStar (favoriteStarColour);
    normalStar = makeStar (normalStarColour);

    // Both callbacks capture `this`, so the destructor clears them before the box goes away.
    catalogue.onScanned = [this] { takeScan(); };
    catalogue.onRecordsChanged = [this] { refreshRows(); };
}

KivPresetListBox::~KivPresetListBox()
{
    catalogue.onScanned = nullptr;
    catalogue.onRecordsChanged = nullptr;
    // Detaches the model so the table makes no more calls into this half-destroyed box.
    table.setModel (nullptr);
}

// Rows and chip filters are emptied before the catalogue starts; rows return only when `takeScan`
// runs. While the catalogue scans, `updateNoMatch` keeps the label hidden.
void KivPresetListBox::rescan()
{
    visiblePresets.clear();
    bankFilter.clear();
    tagFilter.clear();
    catalogue.rescan();
    table.updateContent();
    updateNoMatch();
    repaint();
}

// Takes every preset unfiltered, and sets `loaded` for the browser's timer to pick up.
void KivPresetListBox::takeScan()
{
    visiblePresets = catalogue.getAllPresets();
    loaded = true;
    sortAsTheHeaderShows();
    table.updateContent();
    updateNoMatch();
    repaint();
}

// Each row is looked up by its catalogue index. A row whose index has no record keeps its old
// copy. Nothing is re-sorted or re-filtered, so an edited row stays where it was even if it no
// longer matches.
void KivPresetListBox::refreshRows()
{
    for (auto& row : visiblePresets)
        if (const auto* record = catalogue.getRecord (row.index))
            row = *record;
    repaint();
}

void KivPresetListBox::sortAsTheHeaderShows()
{
    const auto& header = table.getHeader();
    // Column id 0 means the header shows no sort arrow.
    if (header.getSortColumnId() == 0 || visiblePresets.size() < 2)
        return;

    PresetDataSorter sorter (header.getSortColumnId(), header.isSortedForwards() ? 1 : -1);
    // The second argument keeps equal records in their current order.
    visiblePresets.sort (sorter, true);
}

//==============================================================================
void KivPresetListBox::setScale (float newScale)
{
    scale = newScale;
    font = KivLookAndFeelBase::withPointHeight (font, 19.0f * scale);
    scaleTable();
    resized();
}

// Rebuilds every column from scratch. Ids 1 to 4 are the ones `paintCell` and `cellClicked` switch
// on. At scale 1.1 the row height is 35 and the header 55.
void KivPresetListBox::scaleTable()
{
    const auto s = scale;
    table.setRowHeight (juce::jmax (1, (int) (32.0f * s)));
    table.updateContent();

    auto& header = table.getHeader();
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
    updateNoMatch();

    const float s = scale;
    const int star = (int) (40.0f * s);
    // The width is never below 600 * scale. The four widths add up to 1.25 * w: at scale 1 and
    // width 800 they are 40, 360, 200 and 400, which is 1000, so the table scrolls sideways. These
    // widths replace the defaults that `scaleTable` set.
    const int w = (int) juce::jmax (600.0f * s, (float) getWidth());

    auto& header = table.getHeader();
    header.setColumnWidth (1, star);
    header.setColumnWidth (2, w / 2 - star);
    header.setColumnWidth (3, w / 4);
    header.setColumnWidth (4, w / 2);
}

void KivPresetListBox::updateNoMatch()
{
    // Filters that leave no row say so, rather than look like an empty folder.
    const bool show = visiblePresets.isEmpty() && ! catalogue.isScanning() && ! catalogue.getAllPresets().isEmpty();
    noMatch.setFont (font);
    const int top = table.getHeaderHeight();
    // The label sits under the header, at most 96 * scale high and never of negative height.
    noMatch.setBounds (0, top, getWidth(), juce::jmax (0, juce::jmin (getHeight() - top, (int) (96.0f * scale))));
    noMatch.setVisible (show);
}

int KivPresetListBox::getNumRows()
{
    return visiblePresets.size();
}

void KivPresetListBox::paintRowBackground (juce::Graphics& g, int rowNumber, int, int, bool rowIsSelected)
{
    // The selected colour wins; otherwise rows alternate by parity.
    g.fillAll (rowIsSelected ? selectedRowColour : ((rowNumber % 2) != 0 ? oddRowColour : evenRowColour));
}

void KivPresetListBox::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
{
    g.setColour (findColour (juce::Label::textColourId));
    g.setFont (font);

    // A row out of range paints as an empty record, with no name and no filled star.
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

    g.drawText (text, 20, 0, width - 4, height, juce::Justification::centredLeft, true);
}

void KivPresetListBox::cellClicked (int rowNumber, int columnId, const juce::MouseEvent&)
{
    // Only the star column reacts to a single click; the other columns leave the click to the
    // table's row selection.
    if (columnId == 1)
        toggleFavorite (rowNumber);
}

void KivPresetListBox::toggleFavorite (int rowNumber)
{
    if (! juce::isPositiveAndBelow (rowNumber, visiblePresets.size()))
        return;

    const auto& row = visiblePresets.getReference (rowNumber);
    // Only the catalogue is told; this row's copy changes when `refreshRows` runs.
    catalogue.setFavorite (row.index, ! row.favorite);
}

void KivPresetListBox::cellDoubleClicked (int, int, const juce::MouseEvent&)
{
    // The flag is set before the broadcast so the listener can tell a double-click from a plain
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
    // With fewer than two rows there is nothing to reorder or to keep selected.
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
            // Selects only when the row is not already the sole selection, so no extra change
            // message is sent.
            if (! table.isRowSelected (row) || table.getNumSelectedRows() != 1)
                table.selectRow (row);
            return;
        }
}

void KivPresetListBox::searchFor (const juce::String& text)
{
    const auto selected = getSelectedPreset().filePath;
    // Selection is cleared before the rows change, so no selected index points into the new list.
    table.deselectAllRows();
    visiblePresets.clearQuick();

    KivPresetCatalogue::Filter filter;
    filter.favoritesOnly = showFavoritesOnly;
    filter.banks = bankFilter;
    filter.tags = tagFilter;
    filter.text = text;
    visiblePresets = catalogue.search (filter);

    sortAsTheHeaderShows();
    table.updateContent();
    updateNoMatch();
    // If the filters drop the selected preset, no row stays selected.
    if (selected.isNotEmpty())
        reselect (selected);
    repaint();
}

PresetData KivPresetListBox::getSelectedPreset() const
{
    const auto row = table.getLastRowSelected();
    // The last-selected index can be stale or out of range, so it is checked against the selection
    // and the row count.
    if (row >= 0 && table.isRowSelected (row) && row < visiblePresets.size())
        return visiblePresets[row];
    return {};
}

juce::StringArray KivPresetListBox::getSelectedFilePaths() const
{
    juce::StringArray files;
    const auto rows = table.getSelectedRows();
    for (int i = 0; i < rows.size(); ++i)
        if (juce::isPositiveAndBelow (rows[i], visiblePresets.size()))
            files.add (visiblePresets.getReference (rows[i]).filePath);
    return files;
}

void KivPresetListBox::selectNeighbourOf (const juce::String& filePath)
{
    int row = -1;
    for (int i = 0; i < visiblePresets.size(); ++i)
        if (visiblePresets.getReference (i).filePath == filePath)
            row = i;

    if (visiblePresets.size() >= 2)
        table.selectRow (row >= 1 ? row - 1 : row + 1);
}

bool KivPresetListBox::selectPresetByPath (const juce::String& filePath)
{
    // An empty path never matches, even a record with no file.
    if (filePath.isEmpty())
        return false;

    for (int row = 0; row < visiblePresets.size(); ++row)
        if (visiblePresets.getReference (row).filePath == filePath)
        {
            table.selectRow (row);
            return true;
        }
    return false;
}
