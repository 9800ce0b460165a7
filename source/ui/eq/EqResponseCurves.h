#pragma once

#include "ui/eq/EqGraphGeometry.h"
#include "engine/EqSetting.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

/** The EQ graph's response curves, computed with display copies of the very
    band filters the EQ processing runs (FilterType over each band record),
    at a fixed 100 kHz so that the curves do not depend on the host rate.
    Per band a curve filter and a second one for the dynamic-range curve.
    Every magnitude leaves here floored (an exact notch is -inf dB) and
    finite, so the paths built from them never hold an infinity.
    Message thread only. */
template <typename FilterType>
class EqResponseCurves
{
public:
    static constexpr float displaySampleRate = 100000.0f;
    static constexpr float floorDb = -120.0f;
    static constexpr float ceilingDb = 120.0f;
    static constexpr int numPlacements = 5; // stereo, left, right, mid, side

    explicit EqResponseCurves (juce::Array<EqSetting>& bandsToShow) : bands (bandsToShow)
    {
        for (auto& band : bands)
        {
            curves.push_back (std::make_unique<FilterType> (band));
            dynamicCurves.push_back (std::make_unique<FilterType> (band));
            curves.back()->setSampleRate (displaySampleRate);
            dynamicCurves.back()->setSampleRate (displaySampleRate);
        }
        stale.assign (curves.size(), 1); // the first drawing designs every curve
    }

    /** The band's settings moved: its curves are designed again at the next refresh. */
    void markStale (int index)
    {
        if (index >= 0 && (size_t) index < stale.size())
            stale[(size_t) index] = 1;
    }

    bool isStale (int index) const { return index >= 0 && (size_t) index < stale.size() && stale[(size_t) index] != 0; }

    /** Whether two copies of a band draw alike: equal in every setting a curve or the sums read. */
    static bool drawAlike (const EqSetting& a, const EqSetting& b)
    {
        return a.on == b.on && a.enabled == b.enabled && a.mode == b.mode && a.type == b.type
            && a.frequency == b.frequency && a.q == b.q && a.gain == b.gain
            && a.dbOctave == b.dbOctave && a.crossoverFilter == b.crossoverFilter
            && a.dynamicEnabled == b.dynamicEnabled && a.dynamicRange == b.dynamicRange;
    }

    int size() const noexcept { return static_cast<int> (curves.size()); }

    static float floored (float db) noexcept
    {
        if (std::isnan (db))
            return floorDb;
        return std::clamp (db, floorDb, ceilingDb);
    }

    /** Redesigns the band's display filters when it was marked stale or while
        its dynamics run (their gain moves), and takes the mark. */
    void refreshBand (int index)
    {
        auto& band = bands.getReference (index);
        const bool dynamic = band.dynamicEnabled;
        const bool wasStale = isStale (index);
        stale[(size_t) index] = 0;
        if (! (wasStale || dynamic))
            return;

        const float offset = band.dynamicGainOffset.load (std::memory_order_relaxed);
        curves[(size_t) index]->updateSettingsDirectViewEq (clampGain (band.gain + offset));
        if (dynamic)
            dynamicCurves[(size_t) index]->updateSettingsDirectViewEq (clampGain (band.dynamicRange + band.gain));
    }

    /** The band's drawn response at hz, in dB (floored). */
    float bandMagnitude (int index, float hz) const { return floored (curves[(size_t) index]->getMagnitudeInDecibel (hz)); }
    float dynamicMagnitude (int index, float hz) const { return floored (dynamicCurves[(size_t) index]->getMagnitudeInDecibel (hz)); }

    /** The drawn sum of one placement at hz: the enabled bands in use of that
        placement added in dB. Assumes the bands were refreshed. */
    float summedMagnitude (int placement, float hz) const
    {
        float sum = 0.0f;
        for (int i = 0; i < size(); ++i)
        {
            const auto& band = bands.getReference (i);
            if (band.on && band.enabled && band.mode == placement)
                sum += bandMagnitude (i, hz);
        }
        return sum;
    }

    /** Refreshes every band in use and evaluates all curves at each pixel
        column of the geometry (column x at frequencyOfX (x)). */
    void computeColumns (const EqGraphGeometry& geometry)
    {
        columns = std::max (0, static_cast<int> (geometry.width));
        const auto n = static_cast<size_t> (columns);
        bandColumns.resize ((size_t) size());
        dynamicColumns.resize ((size_t) size());
        for (auto& sum : sumColumns)
            sum.assign (n, 0.0f);
        placementUsed.fill (false);

        for (int i = 0; i < size(); ++i)
        {
            auto& band = bands.getReference (i);
            auto& values = bandColumns[(size_t) i];
            auto& dynamicValues = dynamicColumns[(size_t) i];
            values.assign (n, 0.0f);
            dynamicValues.assign (n, 0.0f);
            if (! band.on)
                continue;

            refreshBand (i);
            const bool dynamic = band.enabled && band.dynamicEnabled;
            const bool summed = band.enabled && band.mode >= 0 && band.mode < numPlacements;
            for (size_t x = 0; x < n; ++x)
            {
                const float hz = geometry.frequencyOfX (static_cast<float> (x));
                values[x] = bandMagnitude (i, hz);
                if (dynamic)
                    dynamicValues[x] = dynamicMagnitude (i, hz);
                if (summed)
                    sumColumns[(size_t) band.mode][x] += values[x];
            }
            if (summed)
                placementUsed[(size_t) band.mode] = true;
        }
    }

    int columns = 0;
    std::vector<std::vector<float>> bandColumns;    // per band, dB at each column (bands in use)
    std::vector<std::vector<float>> dynamicColumns; // per band, the dynamic-range curve (enabled bands with dynamics)
    std::array<std::vector<float>, numPlacements> sumColumns;
    std::array<bool, numPlacements> placementUsed {};

private:
    static float clampGain (float db) noexcept { return std::clamp (db, -EqSetting::MaximalDbGain, EqSetting::MaximalDbGain); }

    juce::Array<EqSetting>& bands;
    std::vector<std::unique_ptr<FilterType>> curves;        // index = band index
    std::vector<std::unique_ptr<FilterType>> dynamicCurves; // index = band index
    std::vector<char> stale;                                // index = band index: to design at the next refresh
};
