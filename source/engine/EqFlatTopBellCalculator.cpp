/*
 * Builds a flat-topped bell from four EqFilterSimple cascades run in series. An upper high shelf
 * at -gain and a lower high shelf at +gain sit on either side of the band's centre and raise the
 * region between them. Two bells at the centre then correct the level there. Every derived setting
 * comes from mainBand: the shelves are rederived first, and updateBell reads the freshly written
 * lower shelf. The per-sample path glides the gain with gainSmoother; the block path uses the
 * band's gain as is. tableShelf and referenceShelf are scratch cascades for magnitude queries,
 * also used when the gain tables call back.
 */
#include "engine/EqFlatTopBellCalculator.h"

#include "engine/EqBellFlatTopLUT.h"
#include "engine/EqCalculationUtility.h"
#include "engine/EqSvfGainLUT.h"
#include "engine/FastMath.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Keeps gains within ±36 dB (MaximalDbGain).
    float clampGain (float gainDb) { return std::clamp (gainDb, -EqSetting::MaximalDbGain, EqSetting::MaximalDbGain); }
    // Keeps frequencies within 10 Hz to 30 kHz.
    float clampFrequency (float frequency) { return std::clamp (frequency, 10.0f, 30000.0f); }

    // Correcting-bell Q per slope index, times the band's Q.
    constexpr float bellQScale[] = { 0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f };
}

// Bells are switched on only here: copyFromWithoutTypeAndDynamics is never applied to them, so
// nothing later turns them off. HighShelf is a gain type, so setType keeps their gain and slope.
EqFlatTopBellCalculator::EqFlatTopBellCalculator (EqSetting& bandToServe) : mainBand (bandToServe)
{
    for (auto* shelf : { &lowerShelfBand, &upperShelfBand, &tableShelfBand, &referenceShelfBand })
        shelf->setType (EqSetting::HighShelf);

    for (auto* bell : { &firstBellBand, &secondBellBand })
    {
        bell->setType (EqSetting::Bell);
        bell->setOn (true);
        bell->setEnabled (true);
    }

    // The calculator smooths the plateau gain itself.
    for (auto* cascade : { &lowerShelf, &upperShelf, &firstBell, &secondBell })
        cascade->directGain = true;
}

// Copies everything except type and the dynamics fields, clamped: gain ±36 dB, Q 0.025..40,
// frequency 10..30000 Hz. crossoverFilter is written directly, so markDirty raises the hand-over
// flag after the last write.
void EqFlatTopBellCalculator::copyFromWithoutTypeAndDynamics (const EqSetting& from, EqSetting& to)
{
    to.setOn (from.on);
    to.setEnabled (from.enabled);
    to.setGain (clampGain (from.gain));
    to.setQ (std::clamp (from.q.load(), 0.025f, 40.0f));
    to.setFrequency (clampFrequency (from.frequency));
    to.setDbOctave (from.dbOctave);
    to.setMode (from.mode);
    to.crossoverFilter = from.crossoverFilter;
    to.markDirty();
}

// A plain assignment: cutBypass, dynamicDirty and dynamicGainOffset of the copy keep their own
// values.
void EqFlatTopBellCalculator::getMainSettingCallback (EqSetting& copy)
{
    copy = mainBand;
}

// Both shelves are high shelves at Q 0.70710677. The lower one adds b above the edge w semitones
// below the centre; the upper one removes it again above the edge w semitones up. For b = 6, that
// gives about 0 dB outside the edges and about +6 dB between them.
void EqFlatTopBellCalculator::updateShelfFilterForBellOctaveSettings (EqSetting& main, EqSetting& upperBand,
                                                                      EqSetting& lowerBand, float gainDb)
{
    const float b = clampGain (gainDb);
    copyFromWithoutTypeAndDynamics (main, upperBand);
    copyFromWithoutTypeAndDynamics (main, lowerBand);

    const float w = EqCalculationUtility::widthInSemitones (main.q);
    const float note = EqCalculationUtility::noteFromFrequency (main.frequency);

    upperBand.setGain (clampGain (-b));
    upperBand.setQ (0.70710677f);
    upperBand.setFrequency (EqCalculationUtility::edgeFrequency (note, w));

    lowerBand.setGain (b);
    lowerBand.setQ (0.70710677f);
    lowerBand.setFrequency (EqCalculationUtility::edgeFrequency (note, -w));
}

// Sizes the two correcting bells from the shortfall of one shelf at the plateau's centre. d = 2b -
// 2m. With b = 6 and m = 2.5, d = 7, so the first bell gets +15.4 dB and the second -8.4 dB. The
// second bell's Q is sqrt(2.2/1.2), about 1.354, times the first's for any nonzero d.
void EqFlatTopBellCalculator::updateBell (float gainDb, EqSetting& main, EqFilterSimple& reference, EqSetting& lowerBand,
                                          EqSetting& firstBand, EqSetting& secondBand)
{
    const float b = clampGain (gainDb);
    const float w = EqCalculationUtility::widthInSemitones (main.q);

    // The +b shelf placed w semitones below 1 kHz tells what one shelf gives at the plateau's centre.
    auto& referenceBand = reference.band;
    referenceBand = lowerBand;
    // 440 × 2^1.184289 is about 1000 Hz; each semitone of w moves it down by one twelfth of an
    // octave.
    referenceBand.setFrequency (clampFrequency (440.0f * fastpow2 (w * -0.083333135f + 1.184289f)));
    reference.updateSettingsDirectViewEq (referenceBand.gain);
    const float m = reference.getMagnitudeInDecibel (1000.0f);

    const float d = (0.5f * b - m) * 2.0f + b;
    // Out-of-range slope indices fall back to row 0. Example: dbOctave 2 and Q 1 give t = 1.5.
    const int row = main.dbOctave >= 0 && main.dbOctave <= 5 ? main.dbOctave.load() : 0;
    const float t = bellQScale[row] * main.q;

    if (d != 0.0f)
    {
        const float r = fastpow2 (0.5f * fastlog2 (2.2f * d / (1.2f * d)));
        firstBand.setGain (2.2f * d);
        firstBand.setQ (std::clamp (t, 0.025f, 40.0f));
        secondBand.setGain (-1.2f * d);
        secondBand.setQ (std::clamp (r * t, 0.025f, 40.0f));
    }
    else
    {
        firstBand.setGain (0.0f);
        firstBand.setQ (std::clamp (t, 0.025f, 40.0f));
        secondBand.setGain (0.0f);
        secondBand.setQ (1.0f);
    }

    for (auto* bell : { &firstBand, &secondBand })
    {
        bell->setDbOctave (main.dbOctave);
        bell->setFrequency (clampFrequency (main.frequency));
        bell->markDirty();
    }
}

// Works on the scratch pair, so the audio path's shelf settings stay untouched. referenceShelfBand
// first takes the upper-shelf role, then updateBell overwrites it with a copy of tableShelfBand.
void EqFlatTopBellCalculator::calculateFilterForTableCallback (float gainDb, EqSetting& firstBand, EqSetting& secondBand)
{
    updateShelfFilterForBellOctaveSettings (mainBand, referenceShelfBand, tableShelfBand, gainDb);
    referenceShelf.updateSettingsDirectViewEq (referenceShelfBand.gain);
    tableShelf.updateSettingsDirectViewEq (tableShelfBand.gain);
    updateBell (gainDb, mainBand, referenceShelf, tableShelfBand, firstBand, secondBand);
}

// Takes dirty on every sample, so an edit is consumed even when the gain has not moved. With
// dynamics on, the shelves and bells are rederived on every sample.
void EqFlatTopBellCalculator::process (float& left, float& right)
{
    const bool gainMoved = gainSmoother.process (mainBand.gain);
    const bool wasDirty = mainBand.dirty.exchange (false);
    bool bellsDue = false;

    if (gainMoved || wasDirty || mainBand.dynamicEnabled || upperShelf.settingsUpdated)
    {
        updateShelfFilterForBellOctaveSettings (mainBand, upperShelfBand, lowerShelfBand, gainSmoother.current);
        bellsDue = true;
    }

    upperShelf.process (left, right);
    lowerShelf.process (left, right);

    // The bells follow lowerShelfBand, which 245 has just rewritten; otherwise they keep their
    // last settings.
    if (bellsDue)
        updateBell (gainSmoother.current, mainBand, referenceShelf, lowerShelfBand, firstBellBand, secondBellBand);

    firstBell.process (left, right);
    secondBell.process (left, right);
}

// Sends the main band's dynamics to all four derived bands. A band's dynamicDirty is raised only
// when the main band's flag was raised or the band's values differ, so an unchanged block raises
// nothing.
void EqFlatTopBellCalculator::copyDynamicsToCascades()
{
    const bool dynamicWasDirty = mainBand.takeDynamicDirty();
    const float range = clampGain (mainBand.dynamicRange);

    for (auto* band : { &upperShelfBand, &lowerShelfBand, &firstBellBand, &secondBellBand })
        if (dynamicWasDirty || band->dynamicEnabled != mainBand.dynamicEnabled || band->dynamicRange != range)
        {
            band->dynamicEnabled = mainBand.dynamicEnabled;
            band->dynamicRange = range;
            band->dynamicDirty = true;
        }
}

// No gain smoothing here: the cascades interpolate their coefficients across the block that
// follows an edit.
void EqFlatTopBellCalculator::processBuffer (float* left, float* right, int numSamples)
{
    if (numSamples <= 0)
        return;

    bool shelvesRecomputed = false;
    if (mainBand.dirty.exchange (false) || upperShelf.settingsUpdated)
    {
        updateShelfFilterForBellOctaveSettings (mainBand, upperShelfBand, lowerShelfBand, mainBand.gain);
        shelvesRecomputed = true;
    }

    if (mainBand.dynamicEnabled)
        copyDynamicsToCascades();

    // Sign -1 inverts the dynamic offsets for the shelf whose gain is negated.
    upperShelf.processBufferSub (left, right, numSamples, -1.0f);
    lowerShelf.processBufferSub (left, right, numSamples, 1.0f);

    if (shelvesRecomputed)
        updateBell (mainBand.gain, mainBand, referenceShelf, lowerShelfBand, firstBellBand, secondBellBand);

    // With dynamics on and Q at most 2, the block ends after the shelves and the bells do not run.
    if (mainBand.dynamicEnabled && mainBand.q <= 2.0f)
        return;

    firstBell.processBuffer (left, right, numSamples);
    secondBell.processBuffer (left, right, numSamples);
}

// Designs all four cascades at once for the display. A q of -1 means each band's own Q.
void EqFlatTopBellCalculator::updateSettingsDirectViewEq (float gainDb)
{
    updateShelfFilterForBellOctaveSettings (mainBand, upperShelfBand, lowerShelfBand, gainDb);
    upperShelf.updateSettings (upperShelfBand.gain, upperShelfBand.frequency, -1.0f);
    lowerShelf.updateSettings (lowerShelfBand.gain, lowerShelfBand.frequency, -1.0f);
    updateBell (gainDb, mainBand, referenceShelf, lowerShelfBand, firstBellBand, secondBellBand);
    firstBell.updateSettings (firstBellBand.gain, mainBand.frequency, -1.0f);
    secondBell.updateSettings (secondBellBand.gain, mainBand.frequency, -1.0f);
}

float EqFlatTopBellCalculator::getMagnitudeInDecibel (float frequency)
{
    const auto h = upperShelf.calcMagnitudeWithCurrentSettingsComplex (frequency)
                 * lowerShelf.calcMagnitudeWithCurrentSettingsComplex (frequency)
                 * firstBell.calcMagnitudeWithCurrentSettingsComplex (frequency)
                 * secondBell.calcMagnitudeWithCurrentSettingsComplex (frequency);
    // 6·log2 approximates 20·log10. The 1e-12 floor, about -239 dB, keeps log2 away from zero.
    return static_cast<float> (6.0 * std::log2 (std::max (std::abs (h), 1.0e-12)));
}

void EqFlatTopBellCalculator::reset()
{
    for (auto* filter : { &lowerShelf, &upperShelf, &tableShelf, &referenceShelf, &firstBell, &secondBell })
        filter->reset();

    // jumpTo also sets snap, so after a reset the per-sample path glides up from 0 dB to the
    // band's gain.
    gainSmoother.jumpTo (0.0f);
}

void EqFlatTopBellCalculator::setSampleRate (float rate)
{
    for (auto* filter : { &lowerShelf, &upperShelf, &tableShelf, &referenceShelf, &firstBell, &secondBell })
        filter->setSampleRate (rate);

    // Also zeroes the smoother and scales its length with the rate: at 88.2 kHz, scaledAmount
    // becomes 2000.
    gainSmoother.setSampleRate (rate);
}

void EqFlatTopBellCalculator::setGainBuffer (float* gainOffsets)
{
    // Flat-top tables for the bells are taken here, off the audio thread, and
    // only once a producer of gain offsets exists.
    if (gainOffsets != nullptr)
        for (int j = 0; j < EqFilterSimple::maxStages; ++j)
        {
            // Only empty slots get a table, so repeated calls keep the tables already installed,
            // including after a null buffer.
            if (firstBell.gainTables[j] == nullptr)
                firstBell.setGainTable (j, std::make_unique<EqBellFlatTopLUT> (*this, true));
            if (secondBell.gainTables[j] == nullptr)
                secondBell.setGainTable (j, std::make_unique<EqBellFlatTopLUT> (*this, false));
        }

    // Only the four audio cascades take the buffer; the two scratch cascades never run the block
    // path.
    for (auto* cascade : { &lowerShelf, &upperShelf, &firstBell, &secondBell })
        cascade->setGainBuffer (gainOffsets);
}
