#pragma once

#include "core/PresetData.h"

#include <juce_core/juce_core.h>

/** What the preset browser sees of the processor. */
class IKivLoadPresetBrowser
{
public:
    virtual ~IKivLoadPresetBrowser() = default;

    virtual void loadPreset (const juce::String& fullPath) = 0;
    virtual bool savePreset (const juce::String& fullPath) = 0;
    virtual juce::String getProgramFullPath() = 0;
    virtual juce::String getProgramNameInternal() = 0;
    virtual void setProgramFullPath (const juce::String& path) = 0;
    virtual void setProgramNameInternal (const juce::String& name) = 0;
    virtual juce::File getDefaultPresetDirectory() = 0;

    /** Counts the preset files written (saves, SysEx imports), so a browser
        that is open can show them. Any thread. */
    virtual int getPresetFilesWritten() { return 0; }

    /** Why the last savePreset that returned false failed, in words for the user. */
    virtual juce::String getLastSaveError() { return {}; }

    /** The current program's metadata as its last load, tone dump or host
        state left it, with its name and file (empty for a sound of no file). */
    virtual PresetData getProgramRecord()
    {
        PresetData record;
        record.name = getProgramNameInternal();
        record.filePath = getProgramFullPath();
        return record;
    }
};

/** The processor's preset operations, used by the editor, menus, program change,
    preset stepping and the SysEx importer. */
class IKivProcessorInterface : public IKivLoadPresetBrowser
{
public:
    virtual bool undo() = 0;
    virtual bool redo() = 0;
};
