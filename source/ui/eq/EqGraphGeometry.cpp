/*
 * Maps between graph pixels and EQ values: frequency to x and back on a note scale, gain to y, and
 * pointer positions to band handles. It holds only the size and range it was built with, so any
 * change of those needs new values in its fields.
 */
#include "ui/eq/EqGraphGeometry.h"

#include "engine/FastMath.h"

EqGraphGeometry::EqGraphGeometry (float graphWidth, float graphHeight, float visibleRange) noexcept
    : width (graphWidth), height (graphHeight), halfHeight (graphHeight / 2.0f), range (visibleRange)
{
}

float EqGraphGeometry::xOfFrequency (float hz) const noexcept
{
    // The negated test also sends NaN to 0.
    if (! (hz > 0.0f))
        return 0.0f;

    // Multiplying by 0.0022727272 divides by 440, so 440 Hz gives note 69. The factor
    // 0.00684931506849315 is 1/146, which places note 69 at 69/146 ≈ 0.47 of the width.
    const float note = 12.0f * fastlog2 (hz * 0.0022727272f) + 69.0f;
    const float x = static_cast<float> (static_cast<double> (note) * 0.00684931506849315) * width;
    // jmax keeps the clamp range valid when width is negative.
    return juce::jlimit (0.0f, juce::jmax (0.0f, width), x);
}

float EqGraphGeometry::frequencyOfX (float x) const noexcept
{
    // The constants are those of the note scale with the fast power's bias folded in.
    return 440.0f * fastpow2 (x * 12.166637f / width - 5.749986f);
}

bool EqGraphGeometry::handleContains (const EqSetting& band, float radius, float px, float py) const noexcept
{
    // The box is a square of side 2 × radius centred on the handle.
    const float left = xOfBand (band) - radius;
    const float top = yOfBand (band) - radius;
    const float side = 2.0f * radius;
    return left <= px && px < left + side && top <= py && py < top + side;
}

int EqGraphGeometry::hitTest (const IKivEqBands& bands, float handleRadius, float extra, int start,
                              float px, float py) const noexcept
{
    const int n = bands.size();
    if (n == 0)
        return -1;

    // Any start, including a negative one, wraps into [0, n). For example, start −1 with n = 6
    // gives ((−1 % 6) + 6) % 6 = 5.
    const int first = ((start % n) + n) % n;
    for (int j = 0; j < n; ++j)
    {
        const int i = (first + j) % n;
        const auto& band = bands.getReference (i);
        // Bands that are off are skipped. Passing a different start can pick a different band
        // among overlapping handles.
        if (band.on && handleContains (band, handleRadius + extra, px, py))
            return i;
    }
    return -1;
}
