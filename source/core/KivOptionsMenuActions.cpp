#include "KivOptionsMenuActions.h"

#include "KivCore.h"
#include "KivDurableFile.h"
#include "KivPresetNames.h"
#include "KivProperties.h"
#include "PresetFileReader.h"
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
    // Bounded and non-blocking like every file we read: a fifo or a link to
    // /dev/zero chosen here must not hold the message thread.
    juce::MemoryBlock bytes;
    if (! PresetFileReader::readBytes (file, bytes))
        return false;

    core.synthEngine->paramHelper.microtuning.importScalaFile (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()), file.getFileName());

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

    if (! PresetFileReader::readBytes (file, bytes))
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
