#pragma once

#include "ui/browser/IKivOptionsMenuActions.h"
#include "core/SysexHandler.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class KivCore;

/** What the options menu does to the processor once the user has chosen an
    item (and, for the import items, a file or folder): the tuning, SysEx-import
    and MIDI-channel items and "Set as default preset". The menu owns the
    choosers; these run on the message thread. */
class KivOptionsMenuActions : public IKivOptionsMenuActions
{
public:
    explicit KivOptionsMenuActions (KivCore& processor);

    bool isTuningLocked() const override;
    bool isSysexLocked() const override;
    bool isMtsEnabled() const override;

    // Tuning
    void toggleTuningLock() override;
    /** Equal temperament and no name; the lock does not prevent it. */
    void resetTuning() override;
    /** Imports a .tun file and remembers it as the chooser's next start;
        false when the file cannot be read. */
    bool loadTuningFile (const juce::File& file) override;
    /** A chooser result that is not a local file: imported under `name`, nothing remembered. */
    void loadTuningText (const juce::String& text, const juce::String& name) override;
    /** What the user should be told about the last tuning import (a file that
        held no tuning lines); empty when it went as expected. */
    juce::String getTuningNotice() const override { return tuningNotice; }

    // SysEx
    void toggleSysexLock() override;
    void toggleImportSysexToPresetFiles() override;
    /** Imports every message of a .syx file into the sub-folder named after the
        file; prints "Error opening file!" and imports nothing when it cannot be read. */
    bool importSysexFile (const juce::File& file) override;
    /** Imports each .syx file directly in `folder`, in listing order, all into
        the sub-folder named after `folder`; a file that cannot be read prints
        "Error opening file!" and the import goes on with the next.
        Both write into a fresh "name (2)" ... when the named sub-folder exists
        already, and a tone whose file name is taken gets a free one. Both
        import nothing, and say why in the notice, when the files hold more
        tones than SysexHandler::maxTonesPerImport, or a folder more than
        maxFilesPerImport files. */
    void importSysexFolder (const juce::File& folder) override;
    /** What the user should be told about the last import (where it went when
        not where they would look, the tones saved under other names, or why
        nothing was imported); empty when it went as expected. */
    juce::String getImportNotice() const override { return importNotice; }
    bool isImportRefused() const override { return importRefused; }

    /** The same imports in steps, so that the menu can show their progress:
        a begin reads and checks the files (false when there is nothing to
        import; the notice says why), then each continueSysexImport hands on
        up to `messages` more and returns false once the import is done. */
    bool beginSysexFileImport (const juce::File& file) override;
    bool beginSysexFolderImport (const juce::File& folder) override;
    bool continueSysexImport (int messages) override;
    /** 0 ... 1 through the import in progress; 1 when none is. */
    double getImportProgress() const override;
    /** The tones of the import in progress. */
    int getImportTones() const override;

    // Channel and default preset
    void setMidiChannel (int channel) override;
    /** Writes the current program as "default.kivq5r" at the top of the preset
        folder, replacing it; the program's name and path stay. */
    juce::Result setAsDefaultPreset() override;

private:
    /** Reads `files` whole and, unless they hold more than an import takes
        (the notice then says why), makes them the import in progress. */
    bool beginImport (const juce::Array<juce::File>& files, const juce::String& name, const juce::File& rememberedFolder);

    /** An import that continueSysexImport takes on step by step. */
    struct PendingImport
    {
        SysexHandler::FileMessages messages;
        juce::String name, folderName;
        juce::File rememberedFolder;
        size_t next = 0; // the message the next step starts with
    };
    std::unique_ptr<PendingImport> pending;
    bool importRead = true; // every file of the last import could be read

    static constexpr int maxFilesPerImport = 256;

    void noteImport (const juce::String& requestedName, const juce::String& folderName);

    KivCore& core;
    juce::String importNotice, tuningNotice;
    bool importRefused = false; // the notice says why nothing was imported
};
