/*
 * Carries out the options menu's actions on the shared core: it flips the tuning, SysEx and import
 * flags, loads a Scala tuning from a file or from text, imports one SysEx file or a folder of
 * them, sets the MIDI channel, and saves the current state as the default preset. File bytes are
 * read through PresetFileReader::readBytes. After a successful read, a folder is remembered in the
 * user settings so the next dialog opens there. A SysEx import first asks the handler for an
 * import folder name and reads each file into it. It then rebuilds importNotice, which stays empty
 * unless that folder exists on disk.
 */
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

    // juce::String::createStringFromData honours a UTF-16 byte-order mark and otherwise reads the
    // bytes as UTF-8. The file's name goes along as the tuning's name.
    core.synthEngine->paramHelper.microtuning.importScalaFile (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()), file.getFileName());

    auto* settings = core.properties->getUserSettings();
    // The folder, not the file: a chooser started at the file keeps it selected over a typed name.
    settings->setValue (tuningDirectoryProperty, file.getParentDirectory().getFullPathName() + "/");
    // The settings are written to disk now rather than left for a later save.
    core.properties->saveSettings();
    return true;
}

void KivOptionsMenuActions::loadTuningText (const juce::String& text, const juce::String& name)
{
    // Text already in hand takes the same import path as a file, but no folder is remembered.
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

    // On a failed read nothing reaches the handler, and the remembered SysEx folder stays as it
    // was.
    if (! PresetFileReader::readBytes (file, bytes))
    {
        std::cout << "Error opening file!" << std::endl;
        return false;
    }

    // All of the file's bytes go to the handler in one call, filed under importName.
    core.sysexHandler->readSysex (static_cast<const juce::uint8*> (bytes.getData()), bytes.getSize(), importName);
    // The folder is passed in rather than taken from file, so a folder import can remember the
    // chosen folder's parent.
    core.properties->setSysexDirectory (rememberedFolder);
    return true;
}

bool KivOptionsMenuActions::importSysexFile (const juce::File& file)
{
    const auto name = file.getFileNameWithoutExtension();
    // beginFileImport may return a name other than the one asked for; noteImport compares the two
    // to tell the user.
    const auto folderName = core.sysexHandler->beginFileImport (name);
    const bool read = readSysexFile (file, folderName, file.getParentDirectory());
    // This runs whether or not the read succeeded; noteImport builds a notice only if the import
    // folder exists on disk.
    noteImport (name, folderName);
    return read;
}

void KivOptionsMenuActions::importSysexFolder (const juce::File& folder)
{
    // One import folder named after the chosen folder; the next dialog starts beside it.
    const auto name = folder.getFileNameWithoutExtension();
    const auto folderName = core.sysexHandler->beginFileImport (name);
    auto files = PresetFolderWalker::findFiles (folder, "*.syx;*.SYX", false);
    // The list is sorted, so the files are read in path order each time.
    files.sort();
    // A file that fails to read is skipped while the rest still import, and no failure is
    // returned.
    for (const auto& file : files)
        readSysexFile (file, folderName, folder.getParentDirectory());
    noteImport (name, folderName);
}

void KivOptionsMenuActions::noteImport (const juce::String& requestedName, const juce::String& folderName)
{
    // Cleared first, so a notice from an earlier import never lingers.
    importNotice.clear();
    const auto& handler = *core.sysexHandler;
    const juce::File written { juce::File (core.properties->getDefaultPresetDirectory()).getChildFile (handler.importFolderName (folderName)) };
    // No folder on disk means nothing was written, and the notice stays empty.
    if (! written.isDirectory())
        return;

    const auto plainName = handler.importFolderName (requestedName);
    // A difference here means the requested name was taken, and the user learns both names.
    if (folderName != plainName)
        importNotice << "The preset folder holds \"" << plainName << "\" already, so the import went into \""
                     << folderName << "\".";

    if (const auto& renamed = handler.renamedImportFiles; ! renamed.isEmpty())
    {
        juce::StringArray shown;
        // At most five renamed tones are listed. With eight renamed, five names are shown followed
        // by " and 3 more."
        for (int i = 0; i < juce::jmin (5, renamed.size()); ++i)
            shown.add (renamed[i]);
        if (importNotice.isNotEmpty())
            importNotice << "\n";
        importNotice << "Tones whose names came twice were saved under free names: " << shown.joinIntoString (", ")
                     << (renamed.size() > shown.size() ? " and " + juce::String (renamed.size() - shown.size()) + " more." : ".");
    }
}

void KivOptionsMenuActions::setMidiChannel (int channel)
{
    core.params->setMidiChannel (channel);
}

juce::Result KivOptionsMenuActions::setAsDefaultPreset()
{
    const juce::File folder { core.properties->getDefaultPresetDirectory() };
    const auto document = core.getCurrentProgramStateInformationAsXml ({});
    // The state is written as default.<extension> in the default preset folder with CRLF line
    // endings. The Result is returned so the caller can report a failed write.
    return KivDurableFile::writeText (folder.getChildFile ("default." + presetFileNameExtension), document.toString(), "\r\n");
}
