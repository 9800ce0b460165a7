/*
 * Runs the save-as and load file dialogs for presets and carries their results to the processor.
 * savePreset proposes a file from getInitialSaveFile and hands the user's choice to
 * saveChosenFile, which may ask through confirmReplace before writePreset saves and records the
 * folder under settingsKey. presetLoad opens a load dialog whose first URL result goes to
 * loadChosenUrl. The chooser member keeps each dialog alive until its asynchronous callback runs.
 */
#include "ui/browser/PresetAccessUtility.h"

#include "ui/browser/KivChooserFocus.h"
#include "core/IKivProcessorInterface.h"
#include "core/FileSystemName.h"
#include "core/KivPropertiesBase.h"
#include "core/PresetFileReader.h"
#include "ui/kit/KivNotice.h"

PresetAccessUtility::PresetAccessUtility (const juce::String& key, IKivLoadPresetBrowser& processorToUse,
                                          juce::Component& parentComponent, KivPropertiesBase& settingsToUse,
                                          const juce::String& fallback, const juce::String& presetExtension)
    : settingsKey (key),
      processor (processorToUse),
      parent (parentComponent),
      settings (settingsToUse),
      fallbackFolder (fallback),
      extension (presetExtension)
{
    confirmReplace = [this] (const juce::File& file, std::function<void (bool)> answer)
    {
        KivNotice::ask ("Save preset.", "\"" + file.getFileName() + "\" exists already. Replace it?", "Replace", "Cancel",
                        &parent, std::move (answer));
    };

    reportSaveFailure = [this] (const juce::File& file, const juce::String& why)
    {
        KivNotice::show (KivNotice::Kind::warning, "Save preset.",
                         "The preset could not be saved as \"" + file.getFullPathName() + "\"."
                             + (why.isEmpty() ? juce::String() : "\n" + why),
                         &parent);
    };

    reportLoadFailure = [this] (const juce::File&, const juce::String& why)
    {
        KivNotice::show (KivNotice::Kind::warning, "Load preset.", why, &parent);
    };
}

PresetAccessUtility::~PresetAccessUtility() = default;

juce::File PresetAccessUtility::getInitialSaveFile()
{
    juce::String folder;
    const auto current = processor.getProgramFullPath();
    // The current preset's folder comes first when its file exists; the trailing slash is kept,
    // e.g. "/p/Bass/x" gives "/p/Bass/".
    if (current.isNotEmpty() && juce::File::isAbsolutePath (current) && juce::File (current).exists())
        folder = current.upToLastOccurrenceOf ("/", true, false);

    // Without that, the remembered folder is used, or fallbackFolder when nothing is stored.
    if (folder.isEmpty())
        folder = settings.getProperty (settingsKey, fallbackFolder);

    // A remembered value that is no absolute path would make JUCE assert; the
    // preset folder is the sensible start then.
    if (! juce::File::isAbsolutePath (folder))
        folder = fallbackFolder;

    // The program name comes from presets, host state and SysEx: JUCE would
    // read "..", "~" or a leading "/" in it as a path out of the folder.
    auto name = FileSystemName::safeFileName (processor.getProgramNameInternal());
    // A name that sanitizes to nothing becomes "Preset".
    if (name.isEmpty())
        name = "Preset";
    return FileSystemName::child (juce::File (folder), name + "." + extension);
}

void PresetAccessUtility::savePreset()
{
    // Assigning the new chooser destroys any dialog this instance still had open.
    chooser = std::make_unique<juce::FileChooser> ("Save preset.", getInitialSaveFile(), "*." + extension, true, false, &parent);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [this] (const juce::FileChooser& fc) { saveChosenFile (fc.getResult()); });
    KivChooserFocus::focusNameBox();
}

void PresetAccessUtility::saveChosenFile (const juce::File& chosen)
{
    // A cancelled dialog gives an empty File and nothing is written.
    if (chosen == juce::File())
        return;

    // A name already ending in the extension, in any case, is written as chosen.
    if (chosen.getFileExtension().equalsIgnoreCase ("." + extension))
        return writePreset (chosen);

    // Otherwise the extension is appended, e.g. "Bass" becomes "Bass." plus the extension; a
    // missing file of that name is written at once.
    const juce::File withExtension (chosen.getFullPathName() + "." + extension);
    if (! withExtension.exists())
        return writePreset (withExtension);

    confirmReplace (withExtension, [this, withExtension] (bool replace)
    {
        if (replace)
            writePreset (withExtension);
    });
}

void PresetAccessUtility::writePreset (const juce::File& file)
{
    if (! processor.savePreset (file.getFullPathName()))
    {
        // Nothing changes: the remembered folder stays and the user is told.
        if (reportSaveFailure != nullptr)
            reportSaveFailure (file, processor.getLastSaveError());
        return;
    }

    // Only a successful save moves the remembered folder.
    settings.setProperty (settingsKey, file.getParentDirectory().getFullPathName());
}

void PresetAccessUtility::presetLoad (const juce::String& startFolder)
{
    // A relative start folder falls back to fallbackFolder.
    const juce::File start = juce::File::isAbsolutePath (startFolder) ? juce::File (startFolder) : juce::File (fallbackFolder);
    chooser = std::make_unique<juce::FileChooser> ("Please choose a valid preset.", start, "*." + extension, true, false, &parent);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this] (const juce::FileChooser& fc)
                          {
                              // A cancelled dialog passes an empty URL, which is not a local file,
                              // so nothing is loaded.
                              loadChosenUrl (fc.getURLResults().isEmpty() ? juce::URL() : fc.getURLResults().getFirst());
                          });
    KivChooserFocus::focusNameBox();
}

void PresetAccessUtility::loadChosenUrl (const juce::URL& chosen)
{
    // Only local files are loaded; any other URL is ignored without a notice.
    if (! chosen.isLocalFile())
        return;
    const auto file = chosen.getLocalFile();
    if (const auto problem = PresetFileReader::describeUnreadable (file); problem.isNotEmpty())
        reportLoadFailure (file, problem);
    else
        processor.loadPreset (file.getFullPathName());
}
