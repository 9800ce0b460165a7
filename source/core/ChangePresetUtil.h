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
};
