#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class IKivLoadPresetBrowser;
class KivPropertiesBase;

/** The save-as and load dialogs for presets. Saving remembers its folder in
    the settings under the given key. At most one dialog is open per instance;
    opening the next deletes the previous chooser. Message thread. */
class PresetAccessUtility
{
public:
    PresetAccessUtility (const juce::String& settingsKey, IKivLoadPresetBrowser& processor, juce::Component& parent,
                         KivPropertiesBase& settings, const juce::String& fallbackFolder, const juce::String& extension);
    ~PresetAccessUtility();

    /** Opens the save-as dialog beside the current preset (or in the remembered folder). */
    void savePreset();

    /** Opens the load dialog in `startFolder`. */
    void presetLoad (const juce::String& startFolder);

    /** The folder and file the save-as dialog proposes now. */
    juce::File getInitialSaveFile();

    /** What the save-as dialog does with the file the user chose. When the
        extension had to be added and a file of that name exists (the dialog's
        overwrite warning spoke of the other name), the replacement is
        confirmed first. */
    void saveChosenFile (const juce::File& chosen);

    /** What the load dialog does with its result: a file that cannot be read
        as a preset is not loaded, and the user is told why. */
    void loadChosenUrl (const juce::URL& chosen);

    /** Asks whether `file` may be replaced; the answer goes to the callback.
        An asynchronous message box; tests put their own answer in. */
    std::function<void (const juce::File&, std::function<void (bool)>)> confirmReplace;

    /** Tells the user that `file` could not be written, and why when the
        processor said. A message box; tests put their own in. */
    std::function<void (const juce::File&, const juce::String& why)> reportSaveFailure;

    /** Tells the user why the chosen file was not loaded. A message box; tests put their own in. */
    std::function<void (const juce::File&, const juce::String& why)> reportLoadFailure;

private:
    void writePreset (const juce::File& file);

    const juce::String settingsKey;
    std::unique_ptr<juce::FileChooser> chooser;
    IKivLoadPresetBrowser& processor;
    juce::Component& parent;
    KivPropertiesBase& settings;
    const juce::String fallbackFolder;
    const juce::String extension;
};
