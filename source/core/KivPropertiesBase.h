#pragma once

#include "core/KivPresetNames.h"

#include <juce_data_structures/juce_data_structures.h>

/** The user settings file (~/.wembrook/KIV-Q5R.xml), the preset folder rule,
    and the first-start installation of the compiled-in factory bank.

    Built and used on the message thread (or the thread that creates the
    processor); JUCE's properties file locks its own key-value set. */
class KivPropertiesBase
{
public:
    /** Opens the settings file, repairs "specialPresetsDirectory" and installs
        the factory bank when the preset folder has no sub-folder yet. */
    KivPropertiesBase();
    virtual ~KivPropertiesBase();

    /** The preset folder, ending in "/". */
    virtual juce::String getDefaultPresetDirectory();

    /** Writes the bank's presets into the preset folder when the constructor
        found it without sub-folders; existing files are kept. */
    virtual void createFactoryPresets();

    /** Stores a text and saves at once when it changed. */
    virtual void setProperty (juce::String key, juce::String value);
    virtual juce::String getProperty (juce::String key, juce::String defaultValue);

    /** `path` + "presets/", with a separator added only when missing. */
    juce::String addPresetSubFolder (juce::String path);

    /** `file` when it does not exist, else the first free "name_NNN.ext" beside
        it; never a file that exists. */
    static juce::File getUniqueFilename (juce::File file);

    /** Stores the editor scale, clamped to 0.1 ... 6. */
    void setScale (float scale);

    /** Values set here are saved by saveSettings() or at the end; never call
        the file's own save, which can leave a half-written file. */
    juce::PropertiesFile* getUserSettings() { return userSettings.get(); }

    /** Hands a value changed since the last save to the process's saver
        (KivPendingSaves), which merges it into the settings file now; ok only
        once it is written. When another process holds the file's lock, the
        change stays with the saver, which writes it once the lock is free,
        also after this instance has gone, and tells the user if it waits. */
    juce::Result saveSettings();

    /** True while a change to this instance's settings file waits for another process's lock. */
    bool isWaitingForLock() const;

    /** Takes what another instance has saved since this one last read or
        wrote the file, for every value not changed here meanwhile (an editor
        opening shows the colours and sizes chosen in another one). */
    void refreshFromFile();

    /** Tells of a file problem the user should know about (a save that failed,
        a file that could not be read): queued for the editor, each message
        once for the life of the process. Any thread. */
    void reportProblem (const juce::String& message);

    /** The oldest problem not shown yet (this instance's, then the process's
        saver's), or empty; the editor polls it. */
    juce::String takeProblem();

    static inline const juce::String scaleKey { "scale" };
    static inline const juce::String specialPresetsDirectoryKey { "specialPresetsDirectory" };
    static inline const juce::String applicationName { "KIV-Q5R" };
    static constexpr float defaultScale = 0.7f;

protected:
    // The compiled-in bank document (UTF-8 XML).
    const char* factoryBank = nullptr;
    int factoryBankSize = 0;
    bool installFactoryPresets = false;

private:
    static juce::PropertiesFile::Options makeOptions (const juce::File& home);

    const juce::File home;
    juce::PropertiesFile::Options options;
    juce::File fileOnDisk; // the settings file; none when the settings live in memory only
    juce::CriticalSection problemLock;
    juce::StringArray problems; // guarded by problemLock
    std::unique_ptr<juce::PropertiesFile> userSettings;
    juce::StringPairArray savedValues { true }; // the file's values as this instance last read or handed to the saver

    JUCE_DECLARE_NON_COPYABLE (KivPropertiesBase)
};
