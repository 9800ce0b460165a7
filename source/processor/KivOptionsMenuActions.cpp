/*
 * Carries out the options menu's chosen items against the processor core: the tuning lock and
 * tuning import, the SysEx lock, the import-to-preset-files switch, the MIDI channel and writing
 * the default preset. A SysEx import runs in two phases. beginImport reads every file, splits it
 * into messages and refuses the whole batch when a limit is passed; otherwise it stores the batch
 * in `pending`. continueSysexImport then hands that batch to the SysEx handler in slices and, on
 * the last slice, closes the import folder, remembers the folder and composes the notice.
 * importSysexFile and importSysexFolder drain that loop with an unbounded step, and the notices
 * and flags stay in members for the menu to read afterwards.
 */
#include "processor/KivOptionsMenuActions.h"

#include "processor/KivCore.h"
#include "core/KivDurableFile.h"
#include "core/KivXmlWriter.h"
#include "core/KivPresetNames.h"
#include "core/KivProperties.h"
#include "core/PresetFileReader.h"
#include "core/PresetFolderWalker.h"
#include "core/SysexHandler.h"
#include "engine/SynthEngine.h"

#include <cstdio>
#include <limits>
#include <vector>

KivOptionsMenuActions::KivOptionsMenuActions (KivCore& processor)
    : core (processor)
{
}

bool KivOptionsMenuActions::isTuningLocked() const { return core.getEngine().getMicrotuning().tuningLock.load(); }

bool KivOptionsMenuActions::isSysexLocked() const { return core.getEngine().isSysexLocked(); }

bool KivOptionsMenuActions::isMtsEnabled() const { return core.getEngine().isMtsEnabled(); }

void KivOptionsMenuActions::toggleTuningLock()
{
    // This is the same flag the preset loader samples at the start of each load to decide whether
    // the preset's tuning table is applied.
    auto& lock = core.getEngine().getMicrotuning().tuningLock;
    lock = ! lock.load();
}

void KivOptionsMenuActions::resetTuning()
{
    core.getEngine().getMicrotuning().reset();
}

bool KivOptionsMenuActions::loadTuningFile (const juce::File& file)
{
    // Bounded and non-blocking like every file we read: a fifo or a link to
    // /dev/zero chosen here must not hold the message thread.
    tuningNotice.clear();
    juce::MemoryBlock bytes;
    // On a failed read the notice has already been cleared, and the remembered folder stays as it
    // was.
    if (! PresetFileReader::readBytes (file, bytes))
        return false;

    // createStringFromData honours a byte-order mark, so both UTF-8 and UTF-16 files arrive as
    // text; the file name becomes the tuning's name.
    loadTuningText (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()), file.getFileName());

    auto* settings = core.getProperties().getUserSettings();
    // The folder, not the file: a chooser started at the file keeps it selected over a typed name.
    settings->setValue (tuningDirectoryProperty, file.getParentDirectory().getFullPathName() + "/");
    // The settings are saved at once, so the folder is kept without waiting for a later save.
    core.getProperties().saveSettings();
    return true;
}

void KivOptionsMenuActions::loadTuningText (const juce::String& text, const juce::String& name)
{
    tuningNotice.clear();
    // A result of zero means no line of the text could be used; only then is the notice filled.
    if (core.getEngine().getMicrotuning().importScalaFile (text, name) == 0)
        tuningNotice << "\"" << name << "\" holds no tuning line that can be used (\"note n=cents\" in lower case, n from 0 "
                        "to 127, cents 0 or more, in an \"[Exact Tuning]\" or \"[Tuning]\" section), so the tuning is equal "
                        "temperament now.";
}

void KivOptionsMenuActions::toggleSysexLock()
{
    auto& engine = core.getEngine();
    engine.setSysexLocked (! engine.isSysexLocked());
}

void KivOptionsMenuActions::toggleImportSysexToPresetFiles()
{
    core.setImportingSysexToPresetFiles (! core.isImportingSysexToPresetFiles());
}

bool KivOptionsMenuActions::beginImport (const juce::Array<juce::File>& files, const juce::String& name,
                                         const juce::File& rememberedFolder)
{
    // One import at a time: one still running is done first.
    while (continueSysexImport (std::numeric_limits<int>::max())) {}

    // The notice and flags are reset only after the earlier import has been drained, because that
    // import's noteImport writes into importNotice.
    importNotice.clear();
    importRefused = false;
    // importRead starts true and drops to false at the first unreadable file; importSysexFile
    // returns it even when the batch is then refused.
    importRead = true;
    // For example, a folder of 300 .syx files is refused here before any file is read, and the
    // notice names 300 and 256.
    if (files.size() > maxFilesPerImport)
    {
        importRefused = true;
        importNotice << "Nothing was imported: the folder holds " << files.size() << " sysex files, more than the "
                     << maxFilesPerImport << " one import takes.";
        return false;
    }

    // Read whole and split before anything is written, and counted from the
    // very messages the import then hands on: a file of thousands of tones
    // would hold the host for minutes and fill the preset folder.
    auto import = std::make_unique<PendingImport>();
    // anyRead separates the case where no file could be opened, which returns false silently after
    // the printed lines, from the case where files were opened but held nothing, which gets a
    // notice.
    bool anyRead = false;
    juce::StringArray withoutMessages; // files of a folder that give nothing
    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        if (! PresetFileReader::readBytes (file, bytes))
        {
            // The one word of a file this import could not open: a line on
            // standard output, which a host may keep in its log.
            std::fputs ("Error opening file!\n", stdout);
            std::fflush (stdout);
            importRead = false;
            continue;
        }
        anyRead = true;
        const auto before = import->messages.size();
        SysexHandler::splitFile (static_cast<const juce::uint8*> (bytes.getData()), bytes.getSize(), import->messages);
        // Comparing the message count before and after each split shows which files added nothing.
        if (import->messages.size() == before)
            withoutMessages.add (file.getFileName());
    }

    const auto& messages = import->messages;
    // The limits are checked only after every file has been split, on what the splits left in the
    // shared record, so nothing is written for a batch that fails.
    if (messages.messageBytes > SysexHandler::maxImportMessageBytes)
    {
        importRefused = true;
        importNotice << "Nothing was imported: " << (files.size() == 1 ? "the file holds" : "the files hold")
                     << " messages that run into each other (many end marks after one start), which would take very long to read.";
        return false;
    }

    if (messages.tones > SysexHandler::maxTonesPerImport)
    {
        importRefused = true;
        importNotice << "Nothing was imported: " << (files.size() == 1 ? "the file holds " : "the files hold ") << messages.tones
                     << " tones, more than the " << SysexHandler::maxTonesPerImport << " one import saves (a bank holds 128).";
        return false;
    }
    // This is reached only when no limit was passed.
    if (! anyRead)
        return false;

    // A readable batch without a message is still made pending with importRefused set; with size
    // 0, the first continueSysexImport cannot find next below it, so it finishes at once.
    if (messages.size() == 0)
    {
        importRefused = true;
        importNotice << "Nothing was imported: " << (files.size() == 1 ? "the file holds" : "the files hold")
                     << " no sysex message (none that begins with F0 and ends with F7).";
    }
    else if (! withoutMessages.isEmpty())
    {
        // The rest of the folder was imported; these gave nothing, and the user is told which.
        juce::StringArray shown;
        // For example, 8 empty files list the first 5 names and end with "and 3 more."
        for (int i = 0; i < juce::jmin (5, withoutMessages.size()); ++i)
            shown.add ("\"" + withoutMessages[i] + "\"");
        importNotice << "Skipped, as holding no sysex message (none that begins with F0 and ends with F7): "
                     << shown.joinIntoString (", ")
                     << (withoutMessages.size() > shown.size() ? " and " + juce::String (withoutMessages.size() - shown.size()) + " more." : ".");
    }

    import->name = name;
    import->rememberedFolder = rememberedFolder;
    import->folderName = core.getSysexHandler().beginFileImport (name);
    // The batch becomes pending only here, so a refused one leaves pending empty, since the
    // earlier import was drained above.
    pending = std::move (import);
    return true;
}

bool KivOptionsMenuActions::continueSysexImport (int messages)
{
    // With no import in progress this returns false, which also ends the drain loops.
    if (pending == nullptr)
        return false;

    auto& import = *pending;
    import.next = core.getSysexHandler().importMessages (import.messages, import.next, messages, import.folderName);
    // The stored index lets the next call resume where this one stopped; the import counts as done
    // once it reaches the message count.
    if (import.next < import.messages.size())
        return true;

    // Finishing happens once, on the step that reaches the end; pending is reset last because
    // `import` refers into it.
    core.getSysexHandler().finishFileImport (import.folderName);
    core.getProperties().setSysexDirectory (import.rememberedFolder);
    noteImport (import.name, import.folderName);
    pending.reset();
    return false;
}

double KivOptionsMenuActions::getImportProgress() const
{
    // No import, or an empty one, reports 1, which also avoids dividing by zero.
    if (pending == nullptr || pending->messages.size() == 0)
        return 1.0;
    // For example, 40 of 160 messages handed on gives 0.25.
    return (double) pending->next / (double) pending->messages.size();
}

int KivOptionsMenuActions::getImportTones() const
{
    return pending != nullptr ? pending->messages.tones : 0;
}

bool KivOptionsMenuActions::beginSysexFileImport (const juce::File& file)
{
    // One file names the import after its name without extension, and the next chooser starts in
    // that file's folder.
    return beginImport ({ file }, file.getFileNameWithoutExtension(), file.getParentDirectory());
}

bool KivOptionsMenuActions::beginSysexFolderImport (const juce::File& folder)
{
    // One import folder named after the chosen folder; the next dialog starts beside it.
    auto files = PresetFolderWalker::findFiles (folder, "*.syx;*.SYX", false);
    // Sorting makes the import follow the files' name order.
    files.sort();
    // The folder's name without extension names the import, so a folder "Banks.v2" gives "Banks".
    return beginImport (files, folder.getFileNameWithoutExtension(), folder.getParentDirectory());
}

bool KivOptionsMenuActions::importSysexFile (const juce::File& file)
{
    if (beginSysexFileImport (file))
        while (continueSysexImport (std::numeric_limits<int>::max())) {}
    // This returns importRead rather than the begin result, so a readable file whose import was
    // refused still gives true.
    return importRead;
}

void KivOptionsMenuActions::importSysexFolder (const juce::File& folder)
{
    if (beginSysexFolderImport (folder))
        while (continueSysexImport (std::numeric_limits<int>::max())) {}
}

void KivOptionsMenuActions::noteImport (const juce::String& requestedName, const juce::String& folderName)
{
    const auto& handler = core.getSysexHandler();
    const juce::File written { juce::File (core.getProperties().getDefaultPresetDirectory()).getChildFile (handler.importFolderName (folderName)) };
    // When the directory under the default preset folder does not exist, no notice is added.
    if (! written.isDirectory())
        return;

    const auto plainName = handler.importFolderName (requestedName);
    // For example, a request for "Strings" while "Strings" exists gives folderName "Strings (2)",
    // which differs from the plain name and is reported.
    if (folderName != plainName)
        importNotice << (importNotice.isEmpty() ? "" : "\n") << "The preset folder holds \"" << plainName << "\" already, so the import went into \""
                     << folderName << "\".";

    if (const auto& renamed = handler.renamedImportFiles; ! renamed.isEmpty())
    {
        juce::StringArray shown;
        // At most five renamed names are listed; the rest are counted.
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
    core.getParams().setMidiChannel (channel);
}

juce::Result KivOptionsMenuActions::setAsDefaultPreset()
{
    const auto presetPath = core.getProperties().getDefaultPresetDirectory();
    // An empty or relative path is refused before a juce::File is built from it, because
    // juce::File expects an absolute path.
    if (! juce::File::isAbsolutePath (presetPath))
        return juce::Result::fail ("There is no preset folder (no home folder was found), so nothing is written.");
    const juce::File folder { presetPath };
    const auto document = core.getCurrentProgramStateInformationAsXml ({});
    return KivXmlWriter::writeFile (folder.getChildFile ("default." + presetFileNameExtension), document, {});
}
