#pragma once

#include <juce_graphics/juce_graphics.h>

/** The fixed colours of the MPE panel's widgets (they do not follow the
    editor's colour scheme). */
struct MpeColors
{
    static inline const juce::Colour ButtonBackground { 0xff333333 };
    static inline const juce::Colour Text { 0xffcccccc };
    static inline const juce::Colour SliderValueColor { 0xffcccccc };
};
