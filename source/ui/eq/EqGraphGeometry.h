#pragma once

#include "engine/EqSetting.h"
#include "ui/eq/IKivEqBands.h"

#include <juce_core/juce_core.h>

/** The EQ graph's axes: frequency on a MIDI-note scale of 146 notes across the
    width (note 0 at the left edge), gain linear over the visible dB range R
    around the middle (+R at the top edge, -R at the bottom). Uses the fast
    logarithm and power approximations, so the mapping of a pixel column to a
    frequency costs no library call per column. */
class EqGraphGeometry
{
public:
    static constexpr float minFrequency = 10.0f;
    static constexpr float maxFrequency = 30000.0f;

    EqGraphGeometry (float graphWidth, float graphHeight, float visibleRange) noexcept;

    /** 0 for frequencies at or below 0; clamped to [0, width]. */
    float xOfFrequency (float hz) const noexcept;
    /** Not clamped: 8.18 Hz at x = 0, about 37.6 kHz at x = width. */
    float frequencyOfX (float x) const noexcept;
    /** A band frequency from a pointer x: clamped to [10, 30000] Hz. */
    float bandFrequencyOfX (float x) const noexcept { return juce::jlimit (minFrequency, maxFrequency, frequencyOfX (x)); }

    /** y of a displayed gain in dB (not clamped to the graph). */
    float yOfGain (float displayedDb) const noexcept { return halfHeight - displayedDb * halfHeight / range; }
    float xOfBand (const EqSetting& band) const noexcept { return xOfFrequency (band.frequency); }
    float yOfBand (const EqSetting& band) const noexcept { return yOfGain (band.gain); }

    /** Whether (px, py) lies in the square of half side `radius` around the
        band's handle (left and top edges inside, right and bottom outside). */
    bool handleContains (const EqSetting& band, float radius, float px, float py) const noexcept;

    /** The first band in use, in cyclic order from `start`, whose handle box of
        half side handleRadius + extra holds the point; -1 when none. */
    int hitTest (const IKivEqBands& bands, float handleRadius, float extra, int start, float px, float py) const noexcept;

    float width, height, halfHeight, range;
};
