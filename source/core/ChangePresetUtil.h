#pragma once

#include "core/IKivProcessorInterface.h"

/** The one preset list behind program change, the preset up and down controls
    and the preset bar's arrows: every preset file under the preset folder in
    natural path order, scanned again on every call. Message thread. */
class ChangePresetUtil
{
public:
    static juce::Array<juce::File> getAllPresets (IKivProcessorInterface& processor, bool recursive);

    /** Loads entry `number` of the recursive list; other numbers do nothing. */
    static void selectPresetByNumber (int number, int, IKivProcessorInterface& processor);

    /** Loads the entry `step` away from the current preset, without wrapping;
        from a preset outside the list, step +1 loads the first entry. */
    static void nextPreset (IKivProcessorInterface& processor, bool recursive, int step);

    /** The preset file a restored host state came from, or empty: the file it
        names (`storedPath`) while that file still holds a preset of the
        state's program name and metadata, else the first file of the list
        that does. Metadata are the root attributes author, soundbank, tags
        and description of `state`; the parameter values may differ (a preset
        played with after it was loaded keeps its place). Not the audio thread. */
    static juce::String findPresetOfState (IKivProcessorInterface& processor, const juce::XmlElement& state,
                                           const juce::String& programName, const juce::String& storedPath);
};
