/*
 * Caches one filter stage's state-variable coefficients at half-dB gain steps, so the dynamics
 * path can read them every sample by linear interpolation instead of redesigning. setSampleRate
 * sets up the design stage and empties the table. buildTable fills the entries upward from the
 * lower gain through designAt. sample clamps gain plus offset and interpolates between
 * neighbouring entries. Until buildTable runs again after a rate change, sample returns all-zero
 * coefficients.
 */
#pragma once

#include "engine/FastMath.h"
#include "engine/IEqSvfGainLUT.h"

#include <algorithm>
#include <cmath>
#include <vector>

/** Coefficient sets of one stage in half-dB steps. Storage is taken once at
    construction; building and sampling never allocate. */
template <typename StageType>
class EqSvfGainLUT : public IEqSvfGainLUT
{
public:
    // A range wider than 99.5 dB is cut to 200 entries, keeping its lower end.
    static constexpr int maxEntries = 200;

    EqSvfGainLUT() : entries (maxEntries) {}

    void setSampleRate (float rate) override
    {
        designStage.sampleRate = designStage.matchedSampleRate = rate;
        designStage.inverseSampleRate = designStage.matchedInverseSampleRate = 1.0f / rate;
        clear();
    }

    bool hasData() override { return entryCount > 0; }
    void clear() override { entryCount = 0; }

    void buildTable (float cutoff, float q, FLT_TYPE type, float lowGainDb, float highGainDb) override
    {
        // A cut range (negative dynamics) arrives reversed; the table always runs upward.
        minGainDb = std::min (lowGainDb, highGainDb);
        maxGainDb = std::max (lowGainDb, highGainDb);
        // For -6 .. 3 dB: ceil(18) + 1 = 19 entries, at -6, -5.5, … 3. For 0 .. 1.2 dB: ceil(2.4)
        // + 1 = 4 entries, and the last one (1.5 dB) lies past the maximum.
        const double count = std::ceil ((maxGainDb - minGainDb) * 2.0) + 1.0;
        // A NaN count fails the comparison and leaves the table empty.
        entryCount = count >= 1.0 ? static_cast<int> (std::min (count, static_cast<double> (maxEntries))) : 0;

        for (int j = 0; j < entryCount; ++j)
            entries[(size_t) j] = designAt (static_cast<float> (minGainDb + 0.5 * j), cutoff, q, type);
    }

    EqSvfCoefficients sample (float gainDb, float offsetDb) override
    {
        return lookUp (std::clamp (gainDb + offsetDb, -36.0f, 36.0f));
    }

    std::vector<EqSvfCoefficients> entries;
    StageType designStage;
    int entryCount = 0;
    double minGainDb = 0.0, maxGainDb = 0.0;

protected:
    EqSvfCoefficients designAt (float gainDb, float cutoff, float q, FLT_TYPE type)
    {
        const float A = fastpow2 (0.083046615f * gainDb);
        designStage.gainA = A;
        // The square root is 2 raised to half of A's log2, through the same fast approximations,
        // so it tracks A's rounding.
        designStage.sqrtGainA = fastpow2 (0.5f * fastlog2 (A));
        designStage.gainDb = gainDb;
        designStage.design (cutoff, q, type);
        return { (double) designStage.g, (double) designStage.k, designStage.m0, designStage.m1, designStage.m2 };
    }

    EqSvfCoefficients lookUp (float gainDb) const
    {
        if (entryCount <= 0)
            return {};

        // The position in half-dB steps. With minGainDb -6, a gain of -4.75 gives c = 2.5, halfway
        // between the -5 and -4.5 dB entries.
        const double c = (gainDb - minGainDb) * 2.0;
        // Written negated so that a NaN position also returns the first entry.
        if (! (c > 0.0))
            return entries.front();
        // Gains at or past the top return the last entry, so index + 1 below never exceeds
        // entryCount - 1.
        if (c >= entryCount - 1)
            return entries[(size_t) entryCount - 1];

        const auto index = static_cast<size_t> (c);
        const double fraction = c - static_cast<double> (index);
        const auto& lo = entries[index];
        const auto& hi = entries[index + 1];
        const auto mix = [fraction] (double x, double y) { return x + (y - x) * fraction; };
        return { mix (lo.g, hi.g), mix (lo.k, hi.k), mix (lo.m0, hi.m0), mix (lo.m1, hi.m1), mix (lo.m2, hi.m2) };
    }
};
