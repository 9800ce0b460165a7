/*
 * The preset browser covering the editor. On the left are the header name field with the save,
 * copy and delete buttons, the info panel, the search field with the favorites star, and the bank
 * and tag chip lists; on the right are the preset table and the bottom bar. A 200 ms timer picks
 * up finished catalogue scans in handleScanResult() and, through followProcessor(), follows
 * presets and sounds changed elsewhere. busy is set from readAllPresets() until the scan's result
 * has been handled, and while it is set the buttons and the following are ignored. Notices and the
 * delete question are each a KivDialogComponent held in dialog, and a new one replaces the one
 * before.
 */
#include "ui/browser/KivPresetBrowserComponent.h"
#include "ui/kit/KivLookAndFeelBase.h"

#include "catalogue/PresetFileOperations.h"
#include "core/PresetFileReader.h"
#include "core/IKivProcessorInterface.h"
#include "engine/shared/KivNumberText.h"
#include "core/KivPresetNames.h"
#include "core/KivPropertiesBase.h"

// Written by the build from the fonts, icons and noise texture (resources/Resources.cmake).
#include <BinaryData.h>

#include <set>

namespace
{
    // The SVG resources are UTF-8 bytes of the given length, not zero-terminated text.
    juce::String svgText (const char* data, int size)
    {
        return juce::String::fromUTF8 (data, size);
    }

    // Single precision, truncated, as the layout is specified.
    int trunc (float value) { return (int) value; }
    // nearbyint rounds in the current rounding mode, by default to the nearest value with ties to
    // even, so 2.5 becomes 2 and 3.5 becomes 4.
    int nearest (float value) { return juce::roundToInt (std::nearbyint (value)); }
}

KivPresetBrowserComponent::KivPresetBrowserComponent (juce::Component& parent, IKivLoadPresetBrowser& loader,
                                                      KivPropertiesBase& settings, const juce::String& root)
    : presetLoader (loader),
      parentComponent (parent),
      properties (settings),
      presetRoot (root),
      presetExtension (presetFileNameExtension),
      browserFont (14.0f, juce::Font::plain)
{
    // The browser uses its own look-and-feel member; the destructor detaches it before the member
    // is destroyed.
    setLookAndFeel (&lookAndFeel);
    setOpaque (true);
    browserFont = KivLookAndFeelBase::withPointHeight (browserFont, 18.7f);

    const std::pair<KivFileBrowserTextButtonComponent*, const char*> textButtons[] = {
        { &zoomInButton, "+" }, { &zoomOutButton, "-" }, { &closeButton, "CLOSE" },
        { &openFolderButton, "OPEN FOLDER..." }, { &reloadButton, "RELOAD" }
    };
    for (auto& [button, text] : textButtons)
    {
        // The buttons start with the initial scale; setScaling() gives them the stored one further
        // down.
        button->setText (text, scale);
        button->setToggleState (false, juce::dontSendNotification);
        addAndMakeVisible (*button);
    }
    // Each zoom step is 5 % of the current scale (1.1 becomes 1.155 or 1.045), taken only while
    // the button's toggle is on.
    zoomInButton.onClick = [this] { if (zoomInButton.getToggleState()) setScaling (scale * 1.05f); };
    zoomOutButton.onClick = [this] { if (zoomOutButton.getToggleState()) setScaling (scale * 0.95f); };
    // These three go through buttonClicked(), which also checks busy.
    for (auto* button : { &closeButton, &openFolderButton, &reloadButton })
        button->addListener (this);

    searchEditor = std::make_unique<juce::TextEditor>();
    searchEditor->setTextToShowWhenEmpty ("Search...", juce::Colour (0x80aaaaaa));
    searchEditor->setFont (browserFont);
    searchEditor->setJustification (juce::Justification::centredLeft);
    searchEditor->setBorder (juce::BorderSize<int> (0));
    searchEditor->setInputRestrictions (PresetInfoComponent::maxNameChars); // every keystroke searches every name
    // Every change of the search text filters the table again.
    searchEditor->onTextChange = [this] { listBox->searchFor (searchEditor->getText()); };
    addAndMakeVisible (*searchEditor);

    favoritesButton = std::make_unique<KivIconButtonComponent> (
        svgText (BinaryData::star_filled_24dp_svg, BinaryData::star_filled_24dp_svgSize),
        juce::Colour (0xff0ba9e3), juce::Colour (0xff3d3d3d), false);
    // Turning the star on or off filters the table again, as the chips do.
    favoritesButton->onStateChange = [this]
    {
        favoritesOnly = favoritesButton->getToggleState();
        filterChanged();
    };
    addAndMakeVisible (*favoritesButton);

    catalogue = std::make_unique<KivPresetCatalogue> (presetRoot);
    // Inside the browser, as its other notices are.
    catalogue->reportFavoritesProblem = [this] (const juce::String& message) { showNotice (message); };
    // The table lists the catalogue's records; its selection changes arrive in
    // changeListenerCallback().
    listBox = std::make_unique<KivPresetListBox> (*catalogue, scale);
    addAndMakeVisible (*listBox);
    listBox->addChangeListener (this);
    needsFirstScan = true;

    searchIcon = juce::Drawable::createFromImageData (BinaryData::search24px_svg, (size_t) BinaryData::search24px_svgSize);
    if (searchIcon != nullptr)
    {
        // The icon's black is recoloured to the label text colour.
        searchIcon->replaceColour (juce::Colours::black, lookAndFeel.findColour (juce::Label::textColourId));
        addAndMakeVisible (*searchIcon);
    }

    // Both chip lists report chip changes to this component, and changeListenerCallback() handles
    // them with filterChanged().
    bankChips = std::make_unique<KivFilterView> (*this, scale);
    tagChips = std::make_unique<KivFilterView> (*this, scale);
    addAndMakeVisible (*bankChips);
    addAndMakeVisible (*tagChips);

    nameEditor.setFont (browserFont.withHeight (0.6f * (float) listBox->table.getHeaderHeight()));
    nameEditor.setJustification (juce::Justification::centred);
    nameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00121212));
    nameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00121212));
    nameEditor.setBorder (juce::BorderSize<int> (0));
    nameEditor.setInputRestrictions (PresetInfoComponent::maxNameChars); // a file name's length
    // Any edit of the name makes the save button fully opaque, up from its half-transparent start.
    nameEditor.onTextChange = [this] { saveButton->setAlpha (1.0f); };
    addAndMakeVisible (nameEditor);

    // The file buttons start hidden; showSelectedRecord() and showProgramRecord() decide which of
    // them appear.
    const auto makeFileButton = [this] (const char* data, int size)
    {
        auto button = std::make_unique<KivIconButtonComponent> (svgText (data, size), juce::Colour (0xffaaaaaa),
                                                                juce::Colour (0xff888888), true);
        button->addListener (this);
        addChildComponent (*button);
        return button;
    };
    copyButton = makeFileButton (BinaryData::file_copy_24dp__svg, BinaryData::file_copy_24dp__svgSize);
    deleteButton = makeFileButton (BinaryData::delete_24dp__svg, BinaryData::delete_24dp__svgSize);
    saveButton = makeFileButton (BinaryData::save24px_svg, BinaryData::save24px_svgSize);
    saveButton->setAlpha (0.5f);

    infoPanel = std::make_unique<PresetInfoComponent> (*listBox, browserFont, scale, *saveButton, *this);
    addAndMakeVisible (*infoPanel);

    // The default of "99" stands for no stored value: anything of 10 or more falls back to 1.1.
    // setScaling() then clamps the value and stores it again.
    const auto stored = (float) KivNumberText::toDouble (properties.getProperty (browserScaleProperty, "99"));
    setScaling (stored < 10.0f ? stored : 1.1f);

    chooser = std::make_unique<PresetAccessUtility> ("PreviousSampleSavePathKey", presetLoader, parentComponent,
                                                     properties, presetRoot, presetExtension);

    // Names for the editor tests' component probe.
    setComponentID ("presetBrowser");
    listBox->setComponentID ("presetTable");
    const std::pair<juce::Component*, const char*> ids[] = {
        { &zoomInButton, "browserZoomIn" }, { &zoomOutButton, "browserZoomOut" }, { &closeButton, "browserClose" },
        { &openFolderButton, "browserOpenFolder" }, { &reloadButton, "browserReload" },
        { favoritesButton.get(), "browserFavorites" }, { saveButton.get(), "browserSave" },
        { copyButton.get(), "browserCopy" }, { deleteButton.get(), "browserDelete" },
        { searchEditor.get(), "browserSearch" }, { &nameEditor, "browserName" }
    };
    for (auto& [component, id] : ids)
        component->setComponentID (id);

    // The count of preset files the processor has written is taken as the baseline;
    // followProcessor() rescans whenever it changes.
    seenPresetFilesWritten = presetLoader.getPresetFilesWritten();
    startTimer (200);
    needsFirstScan = true;
}

KivPresetBrowserComponent::~KivPresetBrowserComponent()
{
    // The timer is stopped and the table listener removed first, so that no callback reaches a
    // browser that is part-way through being destroyed.
    stopTimer();
    listBox->removeChangeListener (this);
    // The info panel holds the save button's click handler: it goes first.
    infoPanel.reset();
    // The dialog's answer handler refers to this browser, so it is deleted here, while the browser
    // is still whole.
    dialog.reset();
    if (folderOpener != nullptr)
        folderOpener->isRunning(); // reaps it when it has finished
    setLookAndFeel (nullptr);
}

//==============================================================================
void KivPresetBrowserComponent::setScaling (float value)
{
    // The scale is clamped to between 0.41 and 1.5: 0.3 becomes 0.41 and 2.0 becomes 1.5.
    if (value <= 0.41f)
        value = 0.41f;
    if (value >= 1.5f)
        value = 1.5f;
    scale = value;

    // The browser font is 19 points times the scale; the search field takes it both for new and
    // for existing text.
    browserFont = KivLookAndFeelBase::withPointHeight (browserFont, 19.0f * scale);
    searchEditor->setFont (browserFont);
    searchEditor->applyFontToAllText (browserFont);

    for (auto* button : { &closeButton, &openFolderButton, &reloadButton, &zoomInButton, &zoomOutButton })
        button->setScale (scale);

    listBox->setScale (scale);
    infoPanel->setScale (scale);
    bankChips->setScaling (scale);
    tagChips->setScaling (scale);

    // The scale is stored as text and read back by the constructor.
    properties.setProperty (browserScaleProperty, juce::String (scale));
    resized();
    repaint();
}

void KivPresetBrowserComponent::resized()
{
    const float s = scale;
    // m is the margin and u the bottom bar's height: at scale 1.1 they are 22 and 44.
    const int m = trunc (20.0f * s);
    const int u = trunc (40.0f * s);
    margin = m;

    // The browser always covers the whole parent.
    setBounds (0, 0, parentComponent.getWidth(), parentComponent.getHeight());
    const int W = getWidth();
    const int H = getHeight();
    const int headerHeight = listBox->table.getHeaderHeight();

    // The left panel takes 5/11 of the width plus 10 px times the scale plus the margin, but at
    // least 360 px times the scale: W = 1000 at scale 1 gives int(10 + 454.5 + 20) = 484.
    const int L = trunc (juce::jmax (10.0f * s + 0.45454544f * (float) W + (float) m, 360.0f * s));
    leftPanelWidth = L;

    // The first setBounds lays the panel out at its final width, so the description editor's
    // bottom is known; the panel's height is then taken from it, plus 20 px times the scale.
    infoPanel->setBounds (m, headerHeight + m / 2, L - 2 * m, 10);
    infoPanel->setSize (L - 2 * m, infoPanel->descriptionEditor.getBottom() + trunc (20.0f * s));

    const int searchX = trunc (64.0f * s);
    // The search field starts 64 px times the scale from the left and ends 74 px times the scale
    // before the panel's right edge.
    searchEditor->setBounds (searchX, infoPanel->getBottom() + m / 2, trunc ((float) L - 74.0f * s - (float) searchX),
                             trunc (36.0f * s));

    // The bank chips start 40 px times the scale plus a margin below the search field, which
    // leaves room for the label that paint() draws 32 px times the scale above them.
    bankChipsTop = trunc (40.0f * s + (float) m + (float) searchEditor->getBottom());
    // The height below that is split evenly between the bank and tag lists.
    const int half = (H - bankChipsTop) / 2;
    tagChipsTop = bankChipsTop + half;
    bankChips->setBounds (m, bankChipsTop, L - m, half - 2 * m);
    tagChips->setBounds (m, tagChipsTop, L - m, trunc ((float) (H - tagChipsTop) - 8.0f * s));

    // The table fills the area to the right of the panel and above the bottom bar.
    listBox->setBounds (L, 0, W - L, H - u);

    const int b = trunc (40.0f * s);
    const int barY = H - u - 1;
    // The three text buttons share what the two zoom buttons (b each) and the 1 px gaps leave: W =
    // 1000, L = 484 and b = 40 give (1000 - 80 - 484 - 2) / 3 = 144.
    const int Bw = (W - 2 * b - L - 2) / 3;
    zoomOutButton.setBounds (L, barY, b, u);
    zoomInButton.setBounds (L + b + 1, barY, b, u);
    reloadButton.setBounds (L + 2 * b + 2, barY, Bw, u);
    openFolderButton.setBounds (reloadButton.getX() + Bw + 1, barY, Bw, u);
    closeButton.setBounds (openFolderButton.getX() + Bw + 1, barY, Bw, u);

    const int star = trunc (34.0f * s);
    favoritesButton->setBounds (searchEditor->getRight() + m, searchEditor->getY(), star, star);

    if (searchIcon != nullptr)
    {
        searchIcon->setBounds (6, 0, 12, 12);
        const float side = 38.0f * s;
        // The icon is scaled into a square 38 px times the scale wide at x = 12, level with the
        // search field.
        if (side > 0.0f)
            searchIcon->setTransformToFit ({ 12.0f, (float) searchEditor->getY(), side, side },
                                           juce::RectanglePlacement::centred);
    }

    const int saveSide = nearest (30.0f * s);
    // The save button is a square 30 px times the scale wide, placed 96 px times the scale left of
    // the panel's edge and 10 px times the scale from the top.
    saveButton->setBounds (nearest ((float) L - 96.0f * s), nearest (10.0f * s), saveSide, saveSide);
    // The copy button is 4 px smaller than the save button, never below 0, and sits 2 px plus 6 px
    // times the scale to its right.
    const int copySide = nearest (juce::jmax (30.0f * s - 4.0f, 0.0f));
    copyButton->setBounds (nearest ((float) L - 96.0f * s + (float) saveButton->getWidth() + 2.0f + 6.0f * s),
                           nearest (10.0f * s + 2.0f), copySide, copySide);
    // The delete button is the copy button's square moved right by its width plus 6 px times the
    // scale, and grown by 2 px on every side.
    deleteButton->setBounds (copyButton->getBounds()
                                 .translated (trunc ((float) copyButton->getWidth() + 6.0f * s), 0)
                                 .expanded (2));

    nameEditor.setFont (browserFont.withHeight (0.6f * (float) headerHeight));
    nameEditor.applyFontToAllText (browserFont.withHeight (0.6f * (float) headerHeight));
    nameEditor.setJustification (juce::Justification::centredLeft);
    // The name field runs along the header row, starting 18 px times the scale from the left.
    nameEditor.setBounds (trunc (18.0f * s), 0, L, trunc ((float) headerHeight - 2.0f * s));
}

void KivPresetBrowserComponent::paint (juce::Graphics& g)
{
    const int L = leftPanelWidth;
    const int H = getHeight();
    const int headerHeight = listBox->table.getHeaderHeight();

    g.fillAll (juce::Colour (0xff181818));
    g.setColour (juce::Colour (0xff181818));
    g.fillRect (0, 0, L, H);

    // A lighter band lies behind the info panel and another behind the search row, the latter
    // reaching half a margin above and below the search field.
    g.setColour (juce::Colour (0xff202020));
    g.fillRect (0, headerHeight, L, infoPanel->getHeight());
    g.fillRect (0, searchEditor->getY() - trunc (0.5f * (float) margin), L, searchEditor->getHeight() + margin);

    g.setColour (findColour (juce::Label::textColourId));
    g.setFont (browserFont.withHeight (0.6f * (float) headerHeight));
    // Each label sits 32 px times the scale above its chip list.
    g.drawText ("SOUNDBANKS:", margin, trunc ((float) bankChipsTop - 32.0f * scale), getWidth(), trunc (30.0f * scale),
                juce::Justification::centredLeft, true);
    g.drawText ("TAGS:", margin, trunc ((float) tagChipsTop - 32.0f * scale), getWidth(), trunc (30.0f * scale),
                juce::Justification::centredLeft, true);
}

//==============================================================================
void KivPresetBrowserComponent::readAllPresets (bool keep)
{
    // busy stays set until handleScanResult() has dealt with this scan.
    busy.exchange (true);
    // keepFilters tells handleScanResult() which of its two paths to take.
    keepFilters = keep;

    infoPanel->clearFields();

    // A full reload turns the star off and empties both chip lists, so every chip selection is
    // lost; the rescan then rebuilds the chips all deselected.
    if (! keep)
    {
        listBox->showFavoritesOnly = false;
        // The notification runs the star's onStateChange, which filters the table once more.
        favoritesButton->setToggleState (false, juce::sendNotification);
        favoritesOnly = false;
        bankChips->getList().initializeAllComponents ({}, {});
        tagChips->getList().initializeAllComponents ({}, {});
    }

    // The scan's end is picked up by the timer through listBox->loaded.
    listBox->rescan();
}

void KivPresetBrowserComponent::filterChanged() const
{
    listBox->showFavoritesOnly = favoritesOnly;
    // getFilterStrings() also lays the chips out again.
    listBox->bankFilter = bankChips->getList().getFilterStrings();
    listBox->tagFilter = tagChips->getList().getFilterStrings();
    listBox->searchFor (searchEditor->getText());
    // The loaded sound's row is selected again when the new filters still list it.
    listBox->selectPresetByPath (presetLoader.getProgramFullPath());
}

void KivPresetBrowserComponent::timerCallback()
{
    // While the browser is hidden nothing is followed and busy is dropped; a finished scan waits
    // in listBox->loaded until the browser shows again.
    if (! isShowing())
    {
        busy = false;
        return;
    }

    handleScanResult();
    followProcessor();
}

void KivPresetBrowserComponent::followProcessor()
{
    // Nothing is followed while a reload is pending or a scan is running.
    if (busy.load() || listBox->isScanning())
        return;

    // Presets written elsewhere (menu Save, Save As, SysEx import) show at once.
    if (const int written = presetLoader.getPresetFilesWritten(); written != seenPresetFilesWritten)
    {
        seenPresetFilesWritten = written;
        readAllPresets (true);
        return;
    }

    // A sound loaded elsewhere (menu, arrows, program change, host state) is the
    // one the browser shows; two sounds of no file differ in name or metadata.
    if (programSignature() != shownProgram)
        showCurrentProgram();
}

void KivPresetBrowserComponent::showCurrentProgram()
{
    // The signature is recorded first, so that followProcessor() does not handle the same sound
    // again.
    shownProgram = programSignature();
    // Filled here, not only by the selection's change message: a row selected
    // already sends none, and a rescan emptied the header meanwhile.
    if (listBox->selectPresetByPath (presetLoader.getProgramFullPath()))
        return showSelectedRecord();

    // The sound's file is not listed, or it has none: no row is selected, and the header shows the
    // processor's record.
    listBox->table.deselectAllRows();
    showProgramRecord();
}

void KivPresetBrowserComponent::showSelectedRecord()
{
    const auto selected = listBox->getSelectedPreset();
    infoPanel->updateData();
    // The selected file's own name, also when its load failed (not a
    // preset, MIDI learn armed): SAVE must not rename it to the sound still playing.
    nameEditor.setText (selected.name, false);
    nameEditorPresetPath = selected.filePath;
    // A selected row offers all three file buttons.
    saveButton->setVisible (true);
    deleteButton->setVisible (true);
    copyButton->setVisible (true);
}

juce::String KivPresetBrowserComponent::programSignature() const
{
    // The six fields are joined by newlines, so a change in any one of them gives a different
    // signature.
    const auto record = presetLoader.getProgramRecord();
    return juce::StringArray { record.filePath, record.name, record.bankPath, record.tags.joinIntoString (" "),
                               record.author, record.description }.joinIntoString ("\n");
}

PresetData KivPresetBrowserComponent::getProgramRecord() const
{
    auto record = presetLoader.getProgramRecord();
    const auto path = record.filePath;
    // An empty, relative or missing path counts as a sound of no file; showProgramRecord() then
    // hides SAVE because the path is empty.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile())
    {
        // A sound of no file (a host state, a reset, a tone dump): what the processor holds.
        record.filePath.clear();
        return record;
    }

    // The file as the table would list it: its folder's bank and tag, then its own metadata.
    if (const auto* listed = catalogue->findRecord (path))
        return *listed;
    const juce::File file (path);
    // The file lies under the preset root but the catalogue has no record for it, so a record is
    // built for the file.
    if (juce::File::isAbsolutePath (presetRoot) && file.isAChildOf (juce::File (presetRoot)))
        return catalogue->makeRecord (0, file, {});

    // Loaded from outside the preset folder: no folder of ours names its bank.
    record.name = file.getFileNameWithoutExtension();
    record.relativePath.clear();
    KivPresetCatalogue::loadXmlData (record);
    return record;
}

void KivPresetBrowserComponent::showProgramRecord()
{
    const auto record = getProgramRecord();
    infoPanel->showRecord (record);
    // A sound of no file is named by the processor's internal program name.
    nameEditor.setText (record.filePath.isNotEmpty() ? record.name : presetLoader.getProgramNameInternal(), false);
    nameEditorPresetPath = record.filePath;

    // SAVE writes into the file the header shows; copy and delete act on selected rows only.
    saveButton->setVisible (record.filePath.isNotEmpty());
    deleteButton->setVisible (false);
    copyButton->setVisible (false);
}

void KivPresetBrowserComponent::handleScanResult()
{
    if (! listBox->loaded)
        return;
    // The flag is cleared so that each scan's result is handled only once.
    listBox->loaded = false;

    // The chips follow the folder (a bank an import or a save made, one a
    // delete emptied); a rebuild keeps the chips that were on.
    juce::StringArray bankPaths, bankNames, tags;
    catalogue->getBanks (bankPaths, bankNames);
    bankChips->getList().initializeAllComponents (bankPaths, bankNames);
    catalogue->getTags (tags);
    tagChips->getList().initializeAllComponents (tags, tags);

    // A reload that keeps the filters applies the chips, the star and the search again, then shows
    // the loaded sound.
    if (keepFilters)
    {
        // The rescan emptied the header: it shows the sound loaded again, also
        // when the filters hide its file (saved under a name the search leaves out).
        filterChanged();
        showCurrentProgram();
        listBox->resized();
        listBox->repaint();
        busy = false;
        return;
    }

    // The chips and the star start over; the search text the field still shows filters as it says.
    listBox->searchFor (searchEditor->getText());
    listBox->resized();
    listBox->repaint();

    showCurrentProgram();
    // Only now are the buttons and the following released.
    busy = false;
}

void KivPresetBrowserComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Messages are ignored while the table is hidden.
    if (! listBox->isVisible())
        return;

    // Any broadcaster other than the table is a chip.
    if (source != listBox.get())
    {
        filterChanged();
        return;
    }

    const auto selected = listBox->getSelectedPreset();
    if (selected.filePath.isEmpty())
    {
        // No row (filters hide the sound, or the user took the selection away): the header names the sound loaded.
        if (! listBox->isScanning())
            showProgramRecord();
    }
    else
    {
        // A row whose file is relative or no longer exists is neither loaded nor shown.
        if (! juce::File::isAbsolutePath (selected.filePath) || ! juce::File (selected.filePath).existsAsFile())
            return;

        // A click on the row of the sound already loaded does not load it again; the header is
        // only refreshed.
        if (selected.filePath != presetLoader.getProgramFullPath())
        {
            // Listed but unreadable (too large, no permission): said once per file, not a silent click.
            if (const auto problem = PresetFileReader::describeUnreadable (juce::File (selected.filePath)); problem.isNotEmpty())
            {
                // insert() reports true only the first time a path is added, so each unreadable
                // file is reported once in the browser's lifetime.
                if (toldUnreadable.insert (selected.filePath).second)
                    showNotice (problem);
            }
            else
                presetLoader.loadPreset (selected.filePath);
        }
        // The signature is taken after the load, so that followProcessor() treats this sound as
        // the one already shown.
        shownProgram = programSignature();
        showSelectedRecord();
    }

    // A double click closes the browser after the row has been handled.
    if (listBox->doubleClicked)
    {
        listBox->doubleClicked = false;
        parentComponent.removeChildComponent (this);
    }
}

void KivPresetBrowserComponent::buttonClicked (juce::Button* button)
{
    // A press is ignored while a reload is pending, and so is any call made with the button's
    // toggle off.
    if (busy.load() || ! button->getToggleState())
        return;

    if (button == &closeButton)
        parentComponent.removeChildComponent (this);
    else if (button == &reloadButton)
        readAllPresets (false);
    else if (button == saveButton.get())
        savePreset();
    else if (button == deleteButton.get())
        askToDelete();
    else if (button == copyButton.get())
        copyPreset();
    else if (button == &openFolderButton)
        openPresetFolder();
}

//==============================================================================
bool KivPresetBrowserComponent::renamePreset (const PresetData& selected)
{
    const auto newName = nameEditor.getText().trim();
    // The names are compared after trimming, so "Bass " and "Bass" count as the same name and
    // nothing is renamed.
    if (newName == selected.name.trim())
        return true;

    // Only the preset whose name the field shows is renamed.
    if (selected.filePath != nameEditorPresetPath)
        return false;

    juce::File target;
    // On success, target receives the renamed file.
    if (const auto renamed = catalogue->rename (selected.filePath, newName, target); renamed.failed())
    {
        showNotice (renamed.getErrorMessage());
        return false;
    }

    // The processor is told the new path and name, so that the loaded sound stays this file and
    // its signature follows the rename.
    presetLoader.setProgramFullPath (target.getFullPathName());
    presetLoader.setProgramNameInternal (target.getFileNameWithoutExtension());
    nameEditorPresetPath = target.getFullPathName();
    return true;
}

void KivPresetBrowserComponent::savePreset()
{
    // The selected rows, or with none the file whose record the header shows.
    const auto selected = listBox->getSelectedPreset();
    const bool rowSelected = selected.filePath.isNotEmpty();
    // With no row selected, SAVE works on the record the header shows; a record without a file
    // saves nothing.
    const auto shown = rowSelected ? selected : infoPanel->getShownRecord();
    if (shown.filePath.isEmpty())
        return;

    auto target = shown.filePath;
    // A refused rename leaves the metadata to be written to the file under its old name.
    if (! renamePreset (shown))
        nameEditor.setText (shown.name, false); // refused: the field shows the name the file kept
    else if (! rowSelected)
        target = nameEditorPresetPath;

    const auto edit = infoPanel->getEdit();
    // With rows selected the edit goes into every selected file; otherwise it goes into the
    // header's file under its possibly new name.
    const auto files = rowSelected ? listBox->getSelectedFilePaths() : juce::StringArray { target };
    bool allRowsDone = true;
    for (auto& file : files)
    {
        juce::String problem;
        if (! catalogue->editMetadata (file, edit, problem))
        {
            // An empty problem means the edit failed without a message, so no notice is shown.
            if (problem.isNotEmpty())
                showNotice (problem);
            allRowsDone = false;
            break;
        }
    }

    // The favorites are written and the edited flags cleared only when every file took the edit.
    if (allRowsDone)
    {
        catalogue->saveRelativeFavoritePresetPaths();
        infoPanel->clearEditedFlags();
        listBox->repaint();
    }

    // The sound takes the file's metadata as written.
    presetLoader.loadPreset (rowSelected ? listBox->getSelectedPreset().filePath : target);
    if (allRowsDone)
    {
        if (rowSelected)
            infoPanel->updateData();
        else
            showProgramRecord();
    }
}

void KivPresetBrowserComponent::copyPreset()
{
    const auto selected = listBox->getSelectedPreset();
    if (selected.filePath.isEmpty() || ! juce::File::isAbsolutePath (selected.filePath))
        return;

    const auto target = catalogue->copyBeside (selected.filePath);
    // copyBeside() returns a default File when it could not copy.
    if (target == juce::File())
        return;

    // The copy is loaded once the rescan has started; after the scan, handleScanResult() runs
    // showCurrentProgram(), which selects the loaded sound's row.
    readAllPresets (true);
    presetLoader.loadPreset (target.getFullPathName());
}

void KivPresetBrowserComponent::askToDelete()
{
    const auto target = listBox->getSelectedPreset();
    // Creating the question replaces and deletes any notice or question already showing; the box
    // is 600 by 300 px times the scale.
    dialog = std::make_unique<KivDialogComponent> (*this, "Delete the Preset \"" + target.name + "\" ?",
                                                   juce::StringArray { "CANCEL", "YES" }, trunc (600.0f * scale),
                                                   trunc (300.0f * scale), browserFont.getHeight());
    // The dialog covers the whole browser, so nothing else can be clicked while it is up.
    dialog->setBounds (0, 0, getWidth(), getHeight());
    addAndMakeVisible (*dialog);
    // The dialog's answer is about the preset it names, whatever is selected by then.
    dialog->onResult = [this, target] (int result) { deletePreset (result, target); };
}

void KivPresetBrowserComponent::showNotice (const juce::String& message)
{
    dialog = std::make_unique<KivDialogComponent> (*this, message, juce::StringArray { "OK" }, trunc (600.0f * scale),
                                                   trunc (300.0f * scale), browserFont.getHeight());
    dialog->setWarning (true); // what a button could not do
    dialog->setBounds (0, 0, getWidth(), getHeight());
    addAndMakeVisible (*dialog);
}

void KivPresetBrowserComponent::deletePreset (int result, const PresetData& target)
{
    // Only YES, answer 1, deletes; CANCEL is 0 and an unknown button is -1.
    if (result < 1 || target.filePath.isEmpty() || ! juce::File::isAbsolutePath (target.filePath))
        return;

    // The neighbouring row is selected while the target is still listed, so a row is still
    // selected after the file is gone.
    listBox->selectNeighbourOf (target.filePath);

    // The file is set aside before the neighbour is loaded and the folder is scanned again.
    catalogue->setAside (target.filePath);

    presetLoader.loadPreset (listBox->getSelectedPreset().filePath);
    // The rescan keeps the filters; its handling selects the row of the sound now loaded.
    readAllPresets (true);
}

void KivPresetBrowserComponent::openPresetFolder()
{
    const juce::File folder (presetRoot);
    // There is nothing to open unless the preset root is an absolute path to an existing folder.
    if (! juce::File::isAbsolutePath (presetRoot) || ! folder.isDirectory())
        return;

    // folderOpener keeps the launched process; the destructor polls it once.
    if (! PresetFileOperations::openFolder (folder, folderOpener))
        showNotice ("No file manager could be opened (\"xdg-open\" is missing). The presets are in:\n"
                    + folder.getFullPathName());
}
