#pragma once

#include <juce_core/juce_core.h>

/** Small audio helpers shared by the parameter texts and the engine. */
namespace AudioUtils
{
    /** The delay's tempo divisions. Maps a 0..1 control value to one of 21
        divisions, replaces `value` by the division's length in sixteenths of a
        second at 60 bpm (15 per quarter note) and returns its label. */
    juce::String getDelaySyncTimeAndText (float& value);

    /** The division's length alone, without building the label (audio thread). */
    float getDelaySyncTime (float value) noexcept;
}
