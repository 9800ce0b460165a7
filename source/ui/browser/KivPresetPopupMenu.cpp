/*
 * Builds the preset bar's options menu and carries out whichever item the user picks. getPopupMenu
 * rebuilds the menu on each opening and fills presetIds with an id-to-path map for the preset
 * tree. optionsMenuCallback later resolves a chosen id against that map, the sixteen channel ids
 * or the fixed item ids. Most items go to the actions object or the processor; choosers, the
 * save-as dialog and message boxes finish later through callbacks that capture this. SysEx imports
 * run in steps on importTimer, with a modal progress window for large ones, and the destructor
 * drives any unfinished import to its end first.
 */
#include "ui/browser/KivPresetPopupMenu.h"

#include "ui/browser/IKivBrowserProcessor.h"
#include "ui/browser/IKivOptionsMenuActions.h"
#include "ui/browser/KivChooserFocus.h"
#include "ui/browser/KivColourDialog.h"
#include "ui/browser/PopupMenuPresets.h"
#include "core/PresetFileReader.h"
#include "ui/browser/PresetAccessUtility.h"
#include "catalogue/PresetFileOperations.h"
#include "core/KivPresetNames.h"
#include "core/KivProperties.h"
#include "engine/shared/ParamIds.h"
#include "core/Params.h"
#include "core/SysexHandler.h"
#include "ui/kit/KivNotice.h"

#include <limits>

KivPresetPopupMenu::KivPresetPopupMenu (IKivBrowserProcessor& p, juce::Component& s)
    : processor (p), surface (s), actions (p.createOptionsMenuActions())
{
    // A successful save-as remembers its folder under this settings key; the default preset
    // directory is where the dialogs start when nothing usable is remembered.
    presetAccess = std::make_unique<PresetAccessUtility> ("PreviousSampleSavePathKey", processor, surface, processor.getProperties(),
                                                          processor.getDefaultPresetDirectory().getFullPathName(),
                                                          presetFileNameExtension);

    // These three defaults send save-as to presetAccess and place message boxes over the surface;
    // being std::function members, they can be swapped out.
    saveAs = [this] { presetAccess->savePreset(); };
    tellUser = [this] (KivNotice::Kind kind, const juce::String& title, const juce::String& message)
    {
        KivNotice::show (kind, title, message, &surface);
    };
    askUser = [this] (const juce::String& title, const juce::String& message, std::function<void (bool)> answer)
    {
        // The answer arrives through the callback rather than a return value, which is why the
        // Save case rechecks its state inside the callback.
        KivNotice::ask (title, message, "Replace", "Cancel", &surface, std::move (answer));
    };
}

KivPresetPopupMenu::~KivPresetPopupMenu()
{
    // An import under way is finished: the user asked for all of it.
    importTimer.stopTimer();
    // Each call may do as many steps as it can, and the loop stops only when continueSysexImport
    // returns false, so nothing is left for the timer being destroyed.
    while (actions->continueSysexImport (std::numeric_limits<int>::max())) {}
    importWindow.reset();

    // Reaps the opener when it has finished.
    if (folderOpener != nullptr)
        folderOpener->isRunning();

    currentPath.clear();
    presetIds.clear();
    colourDialog.reset();
    presetAccess.reset();
    fileChooser.reset();
}

void KivPresetPopupMenu::setColourDialog (std::unique_ptr<KivColourDialog> dialog)
{
    colourDialog = std::move (dialog);
}

juce::PopupMenu KivPresetPopupMenu::getPopupMenu()
{
    // The id map is rebuilt with the menu, so an id from an earlier opening never resolves to a
    // stale path; currentPath is taken now so the loaded preset and its folders get ticked.
    presetIds.clear();
    currentPath = processor.getProgramFullPath();

    juce::PopupMenu menu;
    menu.addItem (saveId, "Save");
    menu.addItem (savePresetAsId, "Save preset...");
    menu.addItem (loadPresetId, "Load preset...");
    menu.addItem (setAsDefaultId, "Set as default preset");
    menu.addItem (resetParametersId, "Reset parameters");

    juce::PopupMenu tuning;
    tuning.addItem (loadTuningId, "Load *.tun file...");
    // The fourth argument ticks the item, so MTS, the locks and the sysex-to-files switch show
    // their present state each time the menu opens.
    tuning.addItem (mtsId, "MTS", true, actions->isMtsEnabled());
    tuning.addItem (resetTuningId, "Reset tuning");
    tuning.addItem (tuningLockId, "Lock tuning", true, actions->isTuningLocked());
    menu.addSubMenu ("Microtuning", tuning);

    menu.addSeparator();
    menu.addItem (sysexLockId, "Lock SEND SYSEX", true, actions->isSysexLocked());
    menu.addItem (importSysexFileId, "Import sysex preset or bank...");
    menu.addItem (importSysexFolderId, "Import sysex files from folder...");
    menu.addItem (sysexToPresetFilesId, "MIDI sysex to preset files", true, processor.isImportingSysexToPresetFiles());

    juce::PopupMenu channels;
    const int channel = processor.getParams().getMidiChannel();
    // Channel n gets id firstChannelId - 1 + n, so channels 1 to 16 take ids 51 to 66, all below
    // firstPresetId; the channel now in use is ticked.
    for (int n = 1; n <= 16; ++n)
        channels.addItem (firstChannelId - 1 + n, juce::String (n), true, channel == n);
    menu.addSubMenu ("Direct MIDI Out-Channel", channels);

    menu.addSeparator();
    menu.addItem (showColourDialogId, "Show Colour Dialog...");
    menu.addSeparator();
    menu.addItem (showPresetsFolderId, "Show Presets Folder...");
    menu.addSeparator();

    // Both counters start at zero on each opening: itemCount numbers preset items from 100 upward
    // and folderVisits caps how many folders the tree takes.
    int folderVisits = 0, itemCount = 0;
    PopupMenuPresets::addFilesToMenu (&menu, presetIds, processor.getProperties().getDefaultPresetDirectory(),
                                      presetFileNameExtension, currentPath, folderVisits, itemCount);
    return menu;
}

void KivPresetPopupMenu::optionsMenuCallback (int itemId)
{
    // Preset items are the only ids at or above firstPresetId; an id missing from presetIds does
    // nothing.
    if (itemId >= firstPresetId)
    {
        if (const auto found = presetIds.find (itemId); found != presetIds.end())
        {
            // Listed is not readable: a file too large or without read permission says so.
            if (const auto problem = PresetFileReader::describeUnreadable (juce::File (found->second)); problem.isNotEmpty())
                tellUser (KivNotice::Kind::warning, "Load preset.", problem);
            else
                processor.loadPreset (found->second);
        }
        return;
    }

    // A channel id maps back to its channel number, e.g. id 53 gives 53 - 51 + 1 = 3.
    if (itemId >= firstChannelId && itemId < firstChannelId + 16)
        return actions->setMidiChannel (itemId - firstChannelId + 1);

    switch (itemId)
    {
        case savePresetAsId: saveAs(); break;
        // The load dialog always starts in the default preset directory, not beside the current
        // preset.
        case loadPresetId: presetAccess->presetLoad (processor.getDefaultPresetDirectory().getFullPathName()); break;
        case sysexToPresetFilesId: actions->toggleImportSysexToPresetFiles(); break;
        case showPresetsFolderId: showPresetsFolder(); break;
        case importSysexFileId: importSysexFile(); break;
        case sysexLockId: actions->toggleSysexLock(); break;
        case importSysexFolderId: importSysexFolder(); break;
        case saveId:
        {
            // Writing in place needs a path that is absolute and names an existing file; a sound
            // from host state or an init sound without such a file goes to save-as instead.
            const auto path = processor.getProgramFullPath();
            if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
            {
                // A factory sound is not got back by undo: replacing it is asked first.
                if (isFactoryPreset (juce::File (path)))
                {
                    // The answer may come after the editor is gone, so the callback writes only if
                    // the surface still exists and the same preset is still loaded; loading
                    // another one meanwhile leaves both files untouched.
                    juce::Component::SafePointer<juce::Component> alive (&surface);
                    askUser ("Save preset.", "\"" + juce::File (path).getFileNameWithoutExtension()
                                                 + "\" is a factory preset. Replace it with the current sound?",
                             [this, alive, path] (bool replace)
                             {
                                 if (replace && alive != nullptr && processor.getProgramFullPath() == path)
                                     saveOver (path);
                             });
                }
                else
                {
                    saveOver (path);
                }
            }
            else
            {
                saveAs(); // a sound without a file gets a name first
            }
            break;
        }
        case showColourDialogId:
            if (colourDialog != nullptr)
                colourDialog->show(); // the surface's layout centres it
            break;
        case loadTuningId: loadTuningFile(); break;
        case mtsId:
            // The toggle goes through the host parameter so the host sees and records it; the new
            // value is the opposite of what isMtsEnabled reports now.
            if (auto* mts = processor.getParams().getParameter (paramMtsEnabled))
                mts->setValueNotifyingHost (actions->isMtsEnabled() ? 0.0f : 1.0f);
            break;
        case resetTuningId:
            actions->resetTuning();
            // Equal temperament, as the item says: no master retunes it afterwards.
            if (auto* mts = processor.getParams().getParameter (paramMtsEnabled); mts != nullptr && mts->getValue() != 0.0f)
                mts->setValueNotifyingHost (0.0f);
            break;
        case tuningLockId: actions->toggleTuningLock(); break;
        case setAsDefaultId:
            // A juce::Result decides the notice: a failure shows its error text as a warning,
            // success tells where the default now lives.
            if (const auto result = actions->setAsDefaultPreset(); result.failed())
                tellUser (KivNotice::Kind::warning, "Set as default preset.", result.getErrorMessage());
            else
                tellUser (KivNotice::Kind::information, "Set as default preset.",
                          "New instances start with the current sound now (\"default." + presetFileNameExtension
                              + "\" in the preset folder).");
            break;
        case resetParametersId: resetParameters(); break;
        default: break;
    }
}

void KivPresetPopupMenu::saveOver (const juce::String& path)
{
    // On failure the error text may be empty, and then the message has no second line.
    if (processor.savePreset (path))
        return;

    const auto why = processor.getLastSaveError();
    tellUser (KivNotice::Kind::warning, "Save preset.", "The preset could not be saved as \"" + path + "\". The file on disk is unchanged."
                                                  + (why.isEmpty() ? juce::String() : "\n" + why));
}

bool KivPresetPopupMenu::isFactoryPreset (const juce::File& file)
{
    // A file that cannot be parsed is never treated as factory; otherwise the root's author
    // attribute must equal factoryAuthor exactly.
    const auto document = PresetFileReader::parse (file);
    return document != nullptr && document->getStringAttribute (AuthorXmlName) == factoryAuthor;
}

void KivPresetPopupMenu::launchChooser (const juce::String& title, const juce::File& start, const juce::String& patterns,
                                        int flags, std::function<void (const juce::FileChooser&)> done)
{
    // Assigning a new chooser destroys the previous one, so one chooser from this menu is open at
    // a time; it is a member because it must outlive launchAsync until its callback runs.
    fileChooser = std::make_unique<juce::FileChooser> (title, start, patterns, true, false, &surface);
    fileChooser->launchAsync (flags, std::move (done));
    KivChooserFocus::focusNameBox();
}

namespace
{
    // A stored value that is not an absolute path gives an empty File, which leaves the chooser at
    // its own default start.
    juce::File chooserStart (const juce::String& stored)
    {
        if (! juce::File::isAbsolutePath (stored))
            return {};
        // A file stored by an older version: its folder, or its name would win over a typed one.
        const juce::File start (stored);
        return start.existsAsFile() ? start.getParentDirectory() : start;
    }

}

void KivPresetPopupMenu::importSysexFile()
{
    launchChooser ("Please choose a sysex file.", chooserStart (processor.getProperties().readFileProperty (sysexDirectoryProperty)),
                   "*.syx;*.SYX", juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                   [this] (const juce::FileChooser& chooser)
                   {
                       // Unwritten names are cleared before each import so the report counts only
                       // this run.
                       processor.getSysexHandler().unwrittenFiles.clear();
                       runImport (actions->beginSysexFileImport (chooser.getResult()));
                   });
}

void KivPresetPopupMenu::importSysexFolder()
{
    launchChooser ("Please choose a sysex file.", chooserStart (processor.getProperties().readFileProperty (sysexDirectoryProperty)),
                   "*.syx;*.SYX", juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                   [this] (const juce::FileChooser& chooser)
                   {
                       // A cancelled chooser gives an empty File, and then nothing is cleared or
                       // imported.
                       if (const auto folder = chooser.getResult(); folder != juce::File())
                       {
                           processor.getSysexHandler().unwrittenFiles.clear();
                           runImport (actions->beginSysexFolderImport (folder));
                       }
                   });
}

void KivPresetPopupMenu::runImport (bool started)
{
    // An import that did not start is still reported, because the actions may hold a refusal
    // notice or names from the attempt.
    if (! started)
        return reportUnwrittenImports();

    // A few tones per tick keep the editor painting and the host answered;
    // more than a bank gets a window with the progress, which also keeps
    // the editor from being played with meanwhile.
    importProgress = 0.0;
    // A bank of 128 tones runs without the window; 129 or more get it.
    if (actions->getImportTones() > 128)
    {
        importWindow = std::make_unique<juce::AlertWindow> ("Importing sysex", "", juce::MessageBoxIconType::NoIcon);
        // The bar reads importProgress by reference, which is why the tick writes the member
        // instead of a local.
        importWindow->addProgressBarComponent (importProgress);
        KivNotice::placeOver (*importWindow, &surface);
        importWindow->enterModalState (true);
    }

    // Each tick handles importStepMessages (8) messages; while more remain it only updates the
    // progress value, and the last tick stops the timer, closes the window and reports.
    importTimer.tick = [this]
    {
        if (actions->continueSysexImport (importStepMessages))
        {
            importProgress = actions->getImportProgress();
            return;
        }
        importTimer.stopTimer();
        if (importWindow != nullptr)
            importWindow->exitModalState (0);
        importWindow.reset();
        reportUnwrittenImports();
    };
    // A 1 ms interval asks for ticks as often as the message loop can serve them.
    importTimer.startTimer (1);
}

void KivPresetPopupMenu::reportUnwrittenImports()
{
    auto& unwritten = processor.getSysexHandler().unwrittenFiles;
    auto message = actions->getImportNotice();
    // Where an import went is information; a refusal or a preset not written is a warning.
    auto kind = actions->isImportRefused() ? KivNotice::Kind::warning : KivNotice::Kind::information;
    // Any unwritten preset makes the notice a warning; e.g. three failures add "3 presets could
    // not be written, first" and the first name.
    if (! unwritten.isEmpty())
    {
        kind = KivNotice::Kind::warning;
        const auto count = unwritten.size();
        message << (message.isEmpty() ? "" : "\n") << (count == 1 ? juce::String ("1 preset") : juce::String (count) + " presets")
                << " could not be written, first \"" << unwritten[0] << "\".";
        // Clearing here keeps the next report from repeating this import's names.
        unwritten.clear();
    }

    // With no notice and nothing unwritten, the user sees nothing.
    if (message.isNotEmpty())
        tellUser (kind, "Import sysex.", message);
}

void KivPresetPopupMenu::loadTuningFile()
{
    launchChooser ("Please choose a tun file.", chooserStart (processor.getProperties().readFileProperty (tuningDirectoryProperty)),
                   "*.tun", juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                   [this] (const juce::FileChooser& chooser)
                   {
                       // URL results let a file that is not local still be read through a stream;
                       // a cancelled chooser gives no results.
                       const auto results = chooser.getURLResults();
                       if (results.isEmpty())
                           return;

                       const auto& url = results.getFirst();
                       if (url.isLocalFile())
                       {
                           actions->loadTuningFile (url.getLocalFile());
                           tellTuningNotice();
                           return;
                       }

                       // A tuning file is small: one larger than a preset may be is refused unread.
                       if (auto stream = url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)))
                       {
                           juce::MemoryBlock bytes;
                           // Asking for at most maxBytes + 1 bytes tells a file over the limit
                           // from one exactly at it: more than maxBytes read means the text is
                           // dropped.
                           stream->readIntoMemoryBlock (bytes, PresetFileReader::maxBytes + 1);
                           if ((juce::int64) bytes.getSize() <= PresetFileReader::maxBytes)
                           {
                               actions->loadTuningText (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()),
                                                        url.toString (false).fromLastOccurrenceOf ("/", false, false));
                               tellTuningNotice();
                           }
                       }
                   });
}

void KivPresetPopupMenu::tellTuningNotice()
{
    // Only a non-empty notice from the actions is shown, always as a warning.
    if (const auto notice = actions->getTuningNotice(); notice.isNotEmpty())
        tellUser (KivNotice::Kind::warning, "Load tuning.", notice);
}

void KivPresetPopupMenu::showPresetsFolder()
{
    const juce::String path = processor.getProperties().getDefaultPresetDirectory();
    // Nothing happens unless the preset folder setting is an absolute path to an existing
    // directory.
    if (! juce::File::isAbsolutePath (path) || ! juce::File (path).isDirectory())
        return;

    // openFolder is handed folderOpener, which the destructor later polls.
    if (! PresetFileOperations::openFolder (juce::File (path), folderOpener))
        tellUser (KivNotice::Kind::warning, "Presets folder", "No file manager could be opened (\"xdg-open\" is missing). The presets are in:\n"
                                        + juce::File (path).getFullPathName());
}

void KivPresetPopupMenu::resetParameters()
{
    // One undo step of its own, so undo returns exactly the sound before it.
    processor.getParams().closeUndoStep();
    // Each parameter returns to its default through setValueNotifyingHost, so the host and undo
    // see every change; null entries are skipped.
    for (juce::HashMap<juce::String, juce::RangedAudioParameter*>::Iterator it (processor.getParams().parameterMap); it.next();)
        if (auto* parameter = it.getValue())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
    processor.getParams().closeUndoStep();

    // The init sound is no longer the file's: "Save" must not write it there,
    // and "Save preset..." neither proposes its name nor writes its metadata.
    processor.startNewProgram ("Init");
}
