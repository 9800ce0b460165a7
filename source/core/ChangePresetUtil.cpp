#include "core/ChangePresetUtil.h"

#include "core/KivPresetNames.h"
#include "core/PresetFileReader.h"
#include "core/PresetFolderWalker.h"

juce::Array<juce::File> ChangePresetUtil::getAllPresets (IKivProcessorInterface& processor, bool recursive)
{
    // File names are case-sensitive here, so "X.KIVQ5R" is not a preset.
    auto files = PresetFolderWalker::findFiles (processor.getDefaultPresetDirectory(),
                                                "*." + presetFileNameExtension, recursive);

    // Natural order of the full paths with case: JUCE's file comparator
    // ignores case outside its own source, where its switch is not defined.
    struct CaseSensitiveNaturalOrder
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            return a.getFullPathName().compareNatural (b.getFullPathName(), true);
        }
    };
    CaseSensitiveNaturalOrder order;
    files.sort (order, true);
    return files;
}

void ChangePresetUtil::selectPresetByNumber (int number, int, IKivProcessorInterface& processor)
{
    const auto presets = getAllPresets (processor, true);
    if (number >= 0 && number < presets.size())
        processor.loadPreset (presets.getReference (number).getFullPathName());
}

void ChangePresetUtil::nextPreset (IKivProcessorInterface& processor, bool recursive, int step)
{
    const auto presets = getAllPresets (processor, recursive);
    const auto current = processor.getProgramFullPath();

    int position = -1;
    for (int i = 0; i < presets.size(); ++i)
        if (presets.getReference (i).getFullPathName().equalsIgnoreCase (current))
        {
            position = i;
            break;
        }

    // The start-up sound sorts after the factory bank's folders: a new instance
    // starts on the list's last entry, and the right arrow goes on from there
    // to the first preset, as from a sound of no file.
    if (step > 0 && position >= 0 && position == presets.size() - 1
        && presets.getReference (position).getFileName() == "default." + presetFileNameExtension
        && presets.getReference (position) == PresetFolderWalker::findFirst (processor.getDefaultPresetDirectory(),
                                                                              "default." + presetFileNameExtension))
        position = -1;

    // A file that cannot be read as a preset (broken, too large, swapped for a
    // fifo since the walk) is passed over in the same direction, so the arrows
    // never stick on the one before it.
    const int direction = step < 0 ? -1 : 1;
    for (int target = position >= 0 ? position + step : step - 1; target >= 0 && target < presets.size(); target += direction)
    {
        if (const auto document = PresetFileReader::parse (presets.getReference (target));
            PresetFileReader::findProgram (document.get()) != nullptr)
        {
            processor.loadPreset (presets.getReference (target).getFullPathName());
            return;
        }
    }
}

namespace
{
    /** What a preset document says of itself besides its values: the program
        name it is saved under and its metadata, as a state written from it
        carries them (empty tags and repeats dropped). */
    juce::String presetIdentity (const juce::XmlElement& root, const juce::String& programName)
    {
        PresetData record;
        record.reset();
        record.applyAttributes (&root);
        auto tags = record.tags;
        tags.removeDuplicates (true);
        tags.removeEmptyStrings (true);
        return juce::StringArray { programName, record.author, record.description, record.bankPath, tags.joinIntoString (" ") }
            .joinIntoString ("\n");
    }

    // Only a preset file: a state names any path it likes, and "Save" would write over what it names.
    bool holdsPreset (const juce::File& file, const juce::String& identity, const juce::String& programName)
    {
        if (file.getFileNameWithoutExtension() != programName || file.getFileExtension() != "." + presetFileNameExtension)
            return false;
        const auto document = PresetFileReader::parse (file);
        return document != nullptr && document->hasTagName ("kiv") && presetIdentity (*document, programName) == identity;
    }
}

juce::String ChangePresetUtil::findPresetOfState (IKivProcessorInterface& processor, const juce::XmlElement& state,
                                                  const juce::String& programName, const juce::String& storedPath)
{
    if (programName.isEmpty())
        return {};

    const auto identity = presetIdentity (state, programName);
    if (juce::File::isAbsolutePath (storedPath) && holdsPreset (juce::File (storedPath), identity, programName))
        return juce::File (storedPath).getFullPathName();

    // A state of an older version, or a project opened where the preset folder
    // lies elsewhere: the preset of that name and metadata in the list.
    for (const auto& file : getAllPresets (processor, true))
        if (holdsPreset (file, identity, programName))
            return file.getFullPathName();
    return {};
}
