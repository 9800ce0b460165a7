#pragma once

#include "ui/browser/KivBrowserLookAndFeel.h"
#include "ui/browser/KivDialogComponent.h"
#include "ui/browser/KivFileBrowserTextButtonComponent.h"
#include "ui/browser/KivFilterView.h"
#include "ui/browser/KivPresetListBox.h"
#include "ui/browser/PresetAccessUtility.h"
#include "ui/browser/PresetInfoComponent.h"
#include "ui/kit/KivIconButtonComponent.h"

#include <atomic>
#include <set>

class IKivLoadPresetBrowser;
class KivPropertiesBase;

/** The in-editor preset browser: covers its parent while open. Left column:
    the selected preset's name and metadata, search with a favourites star,
    sound-bank and tag chips; right column: the preset table with the bottom
    bar ("-", "+", "RELOAD", "OPEN FOLDER...", "CLOSE"). Save, copy and delete
    act on the selected preset. Message thread; the scan's result arrives
    through the list box and is picked up by the 200 ms timer. */
class KivPresetBrowserComponent : public juce::Component,
                                  public juce::Button::Listener,
                                  public juce::ChangeListener,
                                  public juce::Timer
{
public:
    KivPresetBrowserComponent (juce::Component& parent, IKivLoadPresetBrowser& presetLoader,
                               KivPropertiesBase& properties, const juce::String& presetRoot);
    ~KivPresetBrowserComponent() override;

    void setScaling (float value);
    float getScaling() const noexcept { return scale; }

    void resized() override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    /** The timer's work while the browser shows: takes a finished scan over. */
    void handleScanResult();

    /** Rescans when the processor wrote preset files, and selects the preset it
        loaded when that changed; the timer calls it. */
    void followProcessor();

    /** Selects the current preset's row. When the table does not list it
        (filtered out, or a sound of no file), no row stays selected and the
        header shows the sound's own record: the panel never shows one preset
        under another's name, nor a preset without its metadata. */
    void showCurrentProgram();

    /** The loaded sound's record as the header shows it: its file's as the
        table lists it (folder bank and tag, then the file's metadata), or the
        processor's for a sound of no file. */
    PresetData getProgramRecord() const;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;

    /** Rescans the preset folder; keepFilters re-applies the chips afterwards
        instead of rebuilding them. */
    void readAllPresets (bool keepFilters);

    /** Hands the favourites-only state, the selected chips and the search text
        to the table and re-selects the current preset's row. */
    void filterChanged() const;

    /** The delete step for the answer of the confirmation dialog about `target`. */
    void deletePreset (int result, const PresetData& target);

    /** Opens the preset folder in the desktop's file manager. */
    void openPresetFolder();

    /** A warning over the browser with an OK button, for what a button could not do. */
    void showNotice (const juce::String& message);

    bool isBusy() const noexcept { return busy.load(); }

    KivBrowserLookAndFeel lookAndFeel;
    int margin = 20, bankChipsTop = 200, tagChipsTop = 440;
    bool needsFirstScan = true;

    IKivLoadPresetBrowser& presetLoader;
    juce::Component& parentComponent;
    KivPropertiesBase& properties;

    std::unique_ptr<KivPresetCatalogue> catalogue;
    std::unique_ptr<KivPresetListBox> listBox;
    std::unique_ptr<juce::TextEditor> searchEditor;
    std::unique_ptr<KivIconButtonComponent> favoritesButton;
    KivFileBrowserTextButtonComponent closeButton, openFolderButton, reloadButton, zoomInButton, zoomOutButton;
    juce::String presetRoot;
    juce::String presetExtension;
    std::unique_ptr<KivFilterView> bankChips, tagChips;
    std::unique_ptr<PresetInfoComponent> infoPanel;
    std::unique_ptr<juce::Drawable> searchIcon;
    std::unique_ptr<KivIconButtonComponent> copyButton, deleteButton, saveButton;
    std::unique_ptr<KivDialogComponent> dialog;
    std::unique_ptr<PresetAccessUtility> chooser;
    juce::TextEditor nameEditor;
    juce::Font browserFont;
    float scale = 1.1f;
    bool favoritesOnly = false;
    int leftPanelWidth = 0;
    bool keepFilters = false;

    /** Written by the scan request and the timer; read by buttonClicked. */
    std::atomic<bool> busy { false };

private:
    /** The header (name, metadata, SAVE) for the loaded sound, with no row selected. */
    void showProgramRecord();
    /** The header and the file icons for the selected row. */
    void showSelectedRecord();
    void savePreset();
    void copyPreset();
    void askToDelete();
    bool renamePreset (const PresetData& selected);

    // The preset whose name the name field shows: only that one is renamed.
    juce::String nameEditorPresetPath;
    std::set<juce::String> toldUnreadable; // presets whose failure to read was shown already

    // What the timer last saw of the processor: its count of written preset
    // files and its current sound (file, name and metadata). Message thread.
    int seenPresetFilesWritten = 0;
    juce::String shownProgram;
    juce::String programSignature() const;

    // The last folder opener started; kept to reap it when it has finished.
    std::unique_ptr<juce::ChildProcess> folderOpener;
};
