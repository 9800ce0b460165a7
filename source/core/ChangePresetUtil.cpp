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
