#pragma once

#include "core/KivPresetNames.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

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

    /** Writes the settings file now when a value changed since the last
        save; ok only once it is written. When another process holds the
        file's lock past the bound, nothing is written, the change is kept and
        the user told: retryPendingSave() writes it once the lock is free. */
    juce::Result saveSettings();

    /** Message thread, from a timer: tries a kept change again, without
        waiting for the lock, at most every retryIntervalMs. */
    void retryPendingSave();

    /** True while a change waits for another process's lock. */
    bool isWaitingForLock() const noexcept { return waitingForLock.load(); }

    static constexpr int retryIntervalMs = 250;

    /** Takes what another instance has saved since this one last read or
        wrote the file, for every value not changed here meanwhile (an editor
        opening shows the colours and sizes chosen in another one). */
    void refreshFromFile();

    /** Tells of a file problem the user should know about (a save that failed,
        a file that could not be read): queued for the editor, each message
        once for the life of the process. Any thread. */
    void reportProblem (const juce::String& message);

    /** The oldest problem not shown yet, or empty; the editor polls it. */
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
    juce::Result save (int lockWaitMs);

    const juce::File home;
    juce::PropertiesFile::Options options;
    juce::File fileOnDisk; // the settings file; none when the settings live in memory only
    juce::CriticalSection problemLock;
    juce::StringArray problems; // guarded by problemLock
    std::unique_ptr<juce::PropertiesFile> userSettings;
    juce::StringPairArray savedValues { true }; // the file's values as this instance last read or wrote them
    std::atomic<bool> waitingForLock { false }; // set and cleared by saves (any thread), read by the retry
    juce::uint32 lastRetryMs = 0;                // the retry's (message thread)

    JUCE_DECLARE_NON_COPYABLE (KivPropertiesBase)
};
