#pragma once

#include "ui/browser/IKivPresetPopupMenu.h"

#include "ui/kit/KivNotice.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

class IKivBrowserProcessor;
class IKivOptionsMenuActions;
class KivColourDialog;
class PresetAccessUtility;

/** The options menu that the preset bar opens: preset file commands, tuning,
    SysEx import and locks, the MIDI channel, the colour dialog, the preset
    folder and a tree of every preset file. Built afresh on every opening.
    Owns the colour dialog and the choosers its items open. Message thread. */
class KivPresetPopupMenu : public IKivPresetPopupMenu
{
public:
    enum ItemIds
    {
        savePresetAsId = 1, loadPresetId = 2, sysexToPresetFilesId = 3, showPresetsFolderId = 4, importSysexFileId = 5,
        sysexLockId = 6, importSysexFolderId = 7, saveId = 8, showColourDialogId = 9, loadTuningId = 10, mtsId = 11,
        resetTuningId = 12, tuningLockId = 13, setAsDefaultId = 20, resetParametersId = 21, firstChannelId = 51,
        firstPresetId = 100
    };

    KivPresetPopupMenu (IKivBrowserProcessor& processor, juce::Component& surface);
    ~KivPresetPopupMenu() override;

    /** Takes ownership of the colour dialog built for this menu. */
    void setColourDialog (std::unique_ptr<KivColourDialog> dialog);
    KivColourDialog* getColourDialog() const noexcept { return colourDialog.get(); }

    juce::PopupMenu getPopupMenu() override;
    void optionsMenuCallback (int itemId) override;

    /** Opens the save-as dialog; "Save" opens it too for a sound without a
        file. Tests put their own in. */
    std::function<void()> saveAs;

    /** Tells the user what a menu action did or could not do (a title and a
        message). A message box over the editor; tests put their own in. */
    std::function<void (KivNotice::Kind, const juce::String&, const juce::String&)> tellUser;

    /** Asks before replacing (a title, a question, the answer: true to go
        ahead). A question box over the editor; tests put their own in. */
    std::function<void (const juce::String&, const juce::String&, std::function<void (bool)>)> askUser;

    /** A preset file of the factory bank: its author is the bank's. */
    static bool isFactoryPreset (const juce::File& file);

private:
    /** "Save" over the current preset's file; a failure is told. */
    void saveOver (const juce::String& path);
    void importSysexFile();
    void importSysexFolder();
    void loadTuningFile();
    void showPresetsFolder();
    void resetParameters();
    void reportUnwrittenImports();
    void tellTuningNotice();
    /** Runs an import that `started` in steps on the message thread, then tells how it went. */
    void runImport (bool started);
    void launchChooser (const juce::String& title, const juce::File& start, const juce::String& patterns, int flags,
                        std::function<void (const juce::FileChooser&)> done);

    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<PresetAccessUtility> presetAccess;
    std::unique_ptr<KivColourDialog> colourDialog;
    std::map<int, juce::String> presetIds;
    juce::String currentPath;
    IKivBrowserProcessor& processor;
    juce::Component& surface;
    std::unique_ptr<IKivOptionsMenuActions> actions;
    // The desktop's file opener last started for the preset folder.
    std::unique_ptr<juce::ChildProcess> folderOpener;

    // The SysEx import under way, a few messages per tick.
    struct ImportTimer : juce::Timer
    {
        std::function<void()> tick;
        void timerCallback() override { tick(); }
    };
    static constexpr int importStepMessages = 8;
    ImportTimer importTimer;
    double importProgress = 0.0; // shown by importWindow's bar
    std::unique_ptr<juce::AlertWindow> importWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivPresetPopupMenu)
};
