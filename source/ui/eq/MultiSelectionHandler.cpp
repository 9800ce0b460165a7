/*
 * Spreads an edit of the current band over every other selected band through forOthers, which does
 * nothing unless the edit's source is currentBand. Frequency and Q move relative to each band's
 * own value, by a factor and by a delta. Gain moves from each band's gain noted at the gesture
 * start. The other settings are copied as they are. Plain settings mark a band dirty, while most
 * dynamics settings only raise dynamicDirty.
 */
#include "ui/eq/MultiSelectionHandler.h"

#include <algorithm>

namespace
{
    constexpr float maxGain = EqSetting::MaximalDbGain;
}

// The start-gain table is sized once from the band count, and a negative count gives an empty
// table. An index past the table is ignored by beginGainGesture and reads 0 from
// gainAtGestureStart.
MultiSelectionHandler::MultiSelectionHandler (IKivEqBands& bandsToSelect)
    : bands (&bandsToSelect), gestureStartGains ((size_t) std::max (bandsToSelect.size(), 0), 0.0f)
{
}

void MultiSelectionHandler::beginGainGesture (int band)
{
    if (band >= 0 && band < bands->size() && (size_t) band < gestureStartGains.size())
        gestureStartGains[(size_t) band] = bands->getReference (band).gain;
}

float MultiSelectionHandler::gainAtGestureStart (int band) const
{
    return band >= 0 && (size_t) band < gestureStartGains.size() ? gestureStartGains[(size_t) band] : 0.0f;
}

void MultiSelectionHandler::toggle (int band)
{
    if (selection.contains (band))
        selection.removeFirstMatchingValue (band);
    else
        selection.add (band);
}

void MultiSelectionHandler::setEnabled (int source, bool enabled)
{
    forOthers (source, [&] (EqSetting& b) { b.enabled = enabled; b.markDirty(); });
}

void MultiSelectionHandler::setMode (int source, int mode)
{
    forOthers (source, [&] (EqSetting& b) { b.mode = mode; b.markDirty(); });
}

void MultiSelectionHandler::setGain (int source, float sourceStart, float newGain)
{
    // Nothing spreads unless the source band exists and has gain; other bands without gain are
    // skipped too.
    if (bands == nullptr || source < 0 || source >= bands->size() || ! EqSetting::isGainType (bands->getReference (source).type))
        return;

    forOthers (source, [&] (int k, EqSetting& b)
    {
        if (! EqSetting::isGainType (b.type))
            return;
        // Proportional from a start clearly off 0 dB, otherwise by the same offset.
        const float start = gainAtGestureStart (k);
        // Proportional when the source started more than 1 dB from 0: with the source going from 6
        // to 9, a band that started at 4 moves to 4 × 9 / 6 = 6. Otherwise by offset: with the
        // source going from 0.5 to 3, a band at 4 moves to 6.5.
        const float g = std::abs (sourceStart) > 1.0f ? start * newGain / sourceStart : start + (newGain - sourceStart);
        b.gain = std::clamp (g, -maxGain, maxGain);
       
        b.markDirty();
    });
}

void MultiSelectionHandler::setQDelta (int source, float delta)
{
    // Q is lowered by delta, so 1.0 with a delta of 0.2 gives 0.8, kept within 0.025 to 40.
    forOthers (source, [&] (EqSetting& b) { b.q = std::clamp (b.q - delta, 0.025f, 40.0f); b.markDirty(); });
}

void MultiSelectionHandler::setFrequencyFactor (int source, float factor)
{
    // A factor of 1 changes nothing, so the loop is skipped.
    if (factor == 1.0f)
        return;
    forOthers (source, [&] (EqSetting& b)
    {
        // For example, 1000 Hz × 2 gives 2000, while 20000 × 2 is held at 30000.
        b.frequency = std::clamp (b.frequency * factor, 10.0f, 30000.0f);
       
        b.markDirty();
    });
}

void MultiSelectionHandler::setDynamicEnabled (int source, bool enabled)
{
    forOthers (source, [&] (EqSetting& b)
    {
        b.dynamicEnabled = enabled;
        // Switching dynamics on or off also resets the running gain offset to 0.
        b.dynamicGainOffset.store (0.0f, std::memory_order_relaxed);
       
        b.dynamicDirty = true;
        b.markDirty();
    });
}

void MultiSelectionHandler::setDynamicSideGain (int source, bool sideChain)
{
    forOthers (source, [&] (EqSetting& b) { b.dynamicSideChain = sideChain; b.dynamicDirty = true; });
}

void MultiSelectionHandler::setDynamicAutoThreshold (int source, bool autoThreshold)
{
    forOthers (source, [&] (EqSetting& b)
    {
        b.dynamicAutoThreshold = autoThreshold;
        b.dynamicGainOffset.store (0.0f, std::memory_order_relaxed);
       
        b.dynamicDirty = true;
    });
}

void MultiSelectionHandler::setDynamicRangeDelta (int source, float delta)
{
    // Range is lowered by delta and clamped to ±maxGain.
    forOthers (source, [&] (EqSetting& b) { b.dynamicRange = std::clamp (b.dynamicRange - delta, -maxGain, maxGain); b.dynamicDirty = true; });
}

void MultiSelectionHandler::setDynamicThresholdDb (int source, float thresholdDb)
{
    forOthers (source, [&] (EqSetting& b) { b.dynamicThreshold = thresholdDb; b.dynamicDirty = true; });
}

void MultiSelectionHandler::setDynamicAttack (int source, float seconds)
{
    forOthers (source, [&] (EqSetting& b) { b.dynamicAttack = seconds; b.dynamicDirty = true; });
}

void MultiSelectionHandler::setDynamicRelease (int source, float seconds)
{
    forOthers (source, [&] (EqSetting& b) { b.dynamicRelease = seconds; b.dynamicDirty = true; });
}

void MultiSelectionHandler::setDbOctave (int source, int dbOctave)
{
    forOthers (source, [&] (EqSetting& b)
    {
        // Notch and Tilt bands keep their slope, as the band editor also disables or resets the
        // slope for them.
        if (b.type == EqSetting::Notch || b.type == EqSetting::Tilt)
            return;
        b.dbOctave = dbOctave;
       
        b.markDirty();
    });
}
