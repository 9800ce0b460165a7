#include "KivOptionsMenuActions.h"

#include "KivCore.h"
#include "KivDurableFile.h"
#include "KivPresetNames.h"
#include "KivProperties.h"
#include "PresetFolderWalker.h"
#include "SysexHandler.h"
#include "../engine/SynthEngine.h"

#include <iostream>

KivOptionsMenuActions::KivOptionsMenuActions (KivCore& processor)
    : core (processor)
{
}

void KivOptionsMenuActions::toggleTuningLock()
{
    auto& lock = core.synthEngine->paramHelper.microtuning.tuningLock;
    lock = ! lock.load();
}

void KivOptionsMenuActions::resetTuning()
{
    core.synthEngine->paramHelper.microtuning.reset();
}

bool KivOptionsMenuActions::loadTuningFile (const juce::File& file)
{
    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return false;

    core.synthEngine->paramHelper.microtuning.importScalaFile (stream.readEntireStreamAsString(), file.getFileName());

    auto* settings = core.properties->getUserSettings();
    settings->setValue (tuningDirectoryProperty, file.getFullPathName() + "/");
    core.properties->saveSettings();
    return true;
}

void KivOptionsMenuActions::loadTuningText (const juce::String& text, const juce::String& name)
{
    core.synthEngine->paramHelper.microtuning.importScalaFile (text, name);
}

void KivOptionsMenuActions::toggleSysexLock()
{
    auto& lock = core.synthEngine->paramHelper.sysexLock;
    lock = ! lock;
}

void KivOptionsMenuActions::toggleImportSysexToPresetFiles()
{
    core.importSysexToPresetFiles = ! core.importSysexToPresetFiles.load();
}

bool KivOptionsMenuActions::readSysexFile (const juce::File& file, const juce::String& importName,
                                           const juce::File& rememberedFolder)
{
    juce::MemoryBlock bytes;

    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
    {
        std::cout << "Error opening file!" << std::endl;
        return false;
    }

    core.sysexHandler->readSysex (static_cast<const juce::uint8*> (bytes.getData()), bytes.getSize(), importName);
    core.properties->setSysexDirectory (rememberedFolder);
    return true;
}

bool KivOptionsMenuActions::importSysexFile (const juce::File& file)
{
    return readSysexFile (file, file.getFileNameWithoutExtension(), file.getParentDirectory());
}

void KivOptionsMenuActions::importSysexFolder (const juce::File& folder)
{
    // One import folder named after the chosen folder; the next dialog starts beside it.
    auto files = PresetFolderWalker::findFiles (folder, "*.syx;*.SYX", false);
    files.sort();
    for (const auto& file : files)
        readSysexFile (file, folder.getFileNameWithoutExtension(), folder.getParentDirectory());
}

void KivOptionsMenuActions::setMidiChannel (int channel)
{
    core.params->setMidiChannel (channel);
}

juce::Result KivOptionsMenuActions::setAsDefaultPreset()
{
    const juce::File folder { core.properties->getDefaultPresetDirectory() };
    const auto document = core.getCurrentProgramStateInformationAsXml ({});
    return KivDurableFile::writeText (folder.getChildFile ("default." + presetFileNameExtension), document.toString(), "\r\n");
}
