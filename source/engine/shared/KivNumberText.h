#pragma once

#include <juce_core/juce_core.h>

/** Numbers read from outside text: files, settings, values typed into a field.

    JUCE 7's readers are not safe on every text. The real reader keeps an
    exponent in an int, which overflows on a long one ("1e99999999999"), and
    writes a wrong exponent for a number with more than about a thousand
    digits and none; the integer reader negates the lowest int when it reads
    "-2147483648". These readers give JUCE's own result for every ordinary
    number, and the nearest sound one for such text. */
namespace KivNumberText
{
    /** The number `text` starts with, read as String::getDoubleValue() reads
        it (0 when there is none); a number too large or too small for a
        double reads as infinity or zero. */
    double toDouble (const juce::String& text);

    /** The integer `text` starts with, read as String::getIntValue() reads
        it (0 when there is none), held to int's range. */
    int toInt (const juce::String& text);
}
