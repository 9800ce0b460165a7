#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The dialect's 7-bit values: a parameter's real value to a data byte and back,
    by parameter group (tune bands, fine tune, four- and three-way switches,
    mode selectors, everything else on a 0 ... 127 scale). */
class SysexValueConverter
{
public:
    /** The parameter's current real value as a data byte, always 0 ... 127. */
    static int getCcValue (juce::RangedAudioParameter& parameter);

    /** A real value of the parameter `id` as a data byte, always 0 ... 127. */
    static int toCcValue (const juce::String& id, float realValue);

    /** A received data byte as a real value of the parameter `id`; the caller
        clamps it to the parameter's range. */
    static float toRealValue (const juce::String& id, int cc);
};
