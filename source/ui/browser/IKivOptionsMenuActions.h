#pragma once

#include <juce_core/juce_core.h>

/** What the options menu does to the processor once the user has chosen an
    item (and, for the import items, a file or folder). Message thread. */
class IKivOptionsMenuActions
{
public:
    virtual ~IKivOptionsMenuActions() = default;

    /** The switches the menu ticks. */
    virtual bool isTuningLocked() const = 0;
    virtual bool isSysexLocked() const = 0;
    virtual bool isMtsEnabled() const = 0;

    virtual void toggleTuningLock() = 0;
    virtual void resetTuning() = 0;
    virtual bool loadTuningFile (const juce::File& file) = 0;
    virtual void loadTuningText (const juce::String& text, const juce::String& name) = 0;
    /** What the user should be told about the last tuning import; empty when it went as expected. */
    virtual juce::String getTuningNotice() const = 0;

    virtual void toggleSysexLock() = 0;
    virtual void toggleImportSysexToPresetFiles() = 0;
    virtual bool importSysexFile (const juce::File& file) = 0;
    virtual void importSysexFolder (const juce::File& folder) = 0;
    /** What the user should be told about the last import; empty when it went as expected. */
    virtual juce::String getImportNotice() const = 0;
    /** True when the last import was refused (the notice says why), not only told where it went. */
    virtual bool isImportRefused() const = 0;
    /** The imports in steps: begin, then continue until it returns false. */
    virtual bool beginSysexFileImport (const juce::File& file) = 0;
    virtual bool beginSysexFolderImport (const juce::File& folder) = 0;
    virtual bool continueSysexImport (int messages) = 0;
    virtual double getImportProgress() const = 0;
    virtual int getImportTones() const = 0;

    virtual void setMidiChannel (int channel) = 0;
    virtual juce::Result setAsDefaultPreset() = 0;
};
