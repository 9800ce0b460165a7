/*
 * Designs and runs one band as a cascade of state-variable stages, each taking an equal share of
 * the band's gain and its Q from calculateQValuesForSetting. The per-sample paths glide frequency,
 * gain and Q through smoothers, redesign when these move or the band is dirty, and fade the input
 * in after a change of slope, type or mode. The block path instead takes a whole copy of the band
 * and, when the band is dirty, glides each stage's coefficients linearly across one block. With
 * dynamics on and a gain buffer set, it reads each sample's coefficients from gain tables. Display
 * magnitudes come from the coefficients the stages hold at the moment.
 */
#include "engine/EqFilterSimple.h"

#include "engine/EqSvfGainLUT.h"
#include "engine/FastMath.h"
#include "engine/SvfSideBySide.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Row r holds the per-stage Q values for slope index r; only the first getNumStages entries
    // are copied, and unused slots are zero.
    constexpr float qValuesCascadeButterworth[6][8] = {
        { 0.707107f },
        { 0.541196f, 1.306563f },
        { 0.517638f, 0.707107f, 1.931852f },
        { 0.509796f, 0.601345f, 0.899976f, 2.562915f },
        { 0.504314f, 0.541196f, 0.630236f, 0.821340f, 1.306563f, 3.830649f },
        { 0.502419f, 0.522499f, 0.566944f, 0.646822f, 0.788155f, 1.060678f, 1.722447f, 5.101149f },
    };

    // Linkwitz-Riley pairs.
    constexpr float qValuesCrossoverFilter[6][8] = {
        { 0.7071f },
        { 0.7071f, 0.7071f },
        { 0.518f, 0.707f, 1.932f },
        { 0.541f, 0.541f, 1.307f, 1.307f },
        { 0.518f, 0.707f, 1.932f, 0.518f, 0.707f, 1.932f },
        { 0.510f, 0.510f, 0.601f, 0.601f, 0.898f, 0.898f, 2.563f, 2.563f },
    };

    // Slopes outside 0 to 5 fall back to row 0 rather than indexing past the tables.
    int slopeRow (int dbOctave) { return dbOctave >= 0 && dbOctave <= 5 ? dbOctave : 0; }

    bool isOnAndEnabled (const EqSetting& s) { return s.on && s.enabled; }

    // 0.083046615 is log2(10)/40, so A = 10^(dB/40): 12 dB gives A ≈ 2.0 and sqrtGainA ≈ 1.41,
    // both through the fast approximations, so close rather than exact.
    void setStageGain (EqFilterSimple::Stage& stage, float stageGain)
    {
        const float A = fastpow2 (0.083046615f * stageGain);
        stage.gainA = A;
        stage.sqrtGainA = fastpow2 (0.5f * fastlog2 (A));
        stage.gainDb = stageGain;
    }

    // Advances the stage by sample i, and the right channel only when a right buffer exists.
    void tickBlock (EqFilterSimple::Stage& stage, float* left, float* right, int i)
    {
        stage.tickOneChannel (left[i], 0);
        if (right != nullptr)
            stage.tickOneChannel (right[i], 1);
    }
}

EqFilterSimple::EqFilterSimple (EqSetting& bandToFilter) : band (bandToFilter)
{
    // Every stage and the scratch stage start as a 1 kHz low pass so each holds valid coefficients
    // before any design.
    for (auto* stage = stages; stage != stages + maxStages; ++stage)
        stage->design (1000.0f, 0.70710677f, LOWPASS);

    scratchStage.design (1000.0f, 0.70710677f, LOWPASS);
}

FLT_TYPE EqFilterSimple::getStageType (int bandType)
{
    // Any type not listed, Bell included, designs as a bell.
    switch (bandType)
    {
        case EqSetting::LowShelf:  return LOWSHELF;
        case EqSetting::LowPass:   return LOWPASS;
        case EqSetting::HighShelf: return HIGHSHELF;
        case EqSetting::HighPass:  return HIGHPASS;
        case EqSetting::Notch:     return NOTCH;
        case EqSetting::BandPass:  return BANDPASS;
        case EqSetting::Tilt:      return TILT;
        case EqSetting::AllPass:   return ALLPASS;
        default:                   return BELL;
    }
}

void EqFilterSimple::calculateQValuesForSetting (const EqSetting& setting, float* qOut, float q)
{
    const int type = setting.type;
    const int n = getNumStages (setting.dbOctave);
    const int row = slopeRow (setting.dbOctave);

    // Shelf and tilt Q above 0.7071 is compressed onto a gentler line that meets it at 0.7071: Q
    // 10 becomes about 1.47.
    if ((type == EqSetting::LowShelf || type == EqSetting::HighShelf || type == EqSetting::Tilt) && q > 0.70710677f)
        q = 0.08232233f * q + 0.6488961f;

    if (type == EqSetting::Bell || type == EqSetting::Notch)
    {
        // Bell and notch stages all share the same Q.
        std::fill (qOut, qOut + n, q);
    }
    else if (setting.crossoverFilter)
    {
        // Crossover bands ignore q and take the fixed Linkwitz-Riley values.
        std::copy (qValuesCrossoverFilter[row], qValuesCrossoverFilter[row] + n, qOut);
    }
    else if (n == 1)
    {
        qOut[0] = q;
    }
    else
    {
        // Other cascades start from Butterworth and reshape only the last, highest-Q stage by q;
        // both branches give a factor of 1 at q = 0.7071. With two stages and q 2: 1.307 × (1 +
        // 1.293 × (0.779 − 0.025)) ≈ 2.58; q 0.5 gives 1.307 × 0.736 ≈ 0.96.
        std::copy (qValuesCascadeButterworth[row], qValuesCascadeButterworth[row] + n, qOut);
        float& last = qOut[n - 1];
        if (1.4142135f * q > 1.0f)
            last = last * (1.0f + (q - 0.70710677f) * (1.0179958f / last - 0.025449896f));
        else
            last = last * (0.1f + 1.2727921f * q);
    }
}

void EqFilterSimple::updateSettings (float gainDb, float frequency, float q)
{
    const int n = getNumStages (band.dbOctave);
    // The negated test also catches NaN, so a q of −1 or NaN means the band's own Q.
    if (! (q >= 0.025f))
        q = band.q;

    calculateQValuesForSetting (band, stageQ, q);
    // Each stage carries gainDb / n so the cascade totals gainDb; the design applies at once,
    // without glide.
    const float stageGain = gainDb / static_cast<float> (n);
    const FLT_TYPE stageType = getStageType (band.type);

    for (int j = 0; j < n; ++j)
    {
        setStageGain (stages[j], stageGain);
        stages[j].design (frequency, stageQ[j], stageType);
    }
}

void EqFilterSimple::reset()
{
    // Smoothers jump to their targets so nothing glides from stale values after a reset.
    frequencySmoother.jumpTo (band.frequency);
    gainSmoother.jumpTo (band.gain);
    qSmoother.jumpTo (band.q);
    clearStages();
}

void EqFilterSimple::clearStages()
{
    for (auto& stage : stages)
        stage.clear();
}

void EqFilterSimple::setSampleRate (float rate)
{
    sampleRate = rate;

    for (auto* smoother : { &frequencySmoother, &gainSmoother, &qSmoother })
        smoother->setSampleRate (rate);

    for (auto& stage : stages)
        stage.setSampleRate (rate);

    scratchStage.setSampleRate (rate);
    // fadeStep makes the fade-in last rate / 100 samples, 10 ms: 480 samples at 48 kHz.
    fadeStep = 100.0f / rate;

    for (auto& table : gainTables)
        if (table != nullptr)
            table->setSampleRate (rate);

    // Marking the band dirty makes the next update of either path redesign the stages at the new
    // rate.
    band.dirty.exchange (true);
}

void EqFilterSimple::setGainBuffer (float* gainOffsets)
{
    gainBuffer = gainOffsets;

    // Tables are taken here, off the audio thread, and only once a producer
    // of offsets exists; without one the dynamics path has nothing to follow.
    if (gainOffsets != nullptr)
        for (auto& table : gainTables)
            if (table == nullptr)
            {
                table = std::make_unique<EqSvfGainLUT<Stage>>();
                table->setSampleRate (sampleRate);
            }
}

void EqFilterSimple::setGainTable (int stage, std::unique_ptr<IEqSvfGainLUT> table)
{
    // An out-of-range stage is ignored; a null table removes that stage's table, so the stage
    // leaves the dynamic path.
    if (stage < 0 || stage >= maxStages)
        return;

    // The table learns the current rate before it is installed.
    if (table != nullptr)
        table->setSampleRate (sampleRate);

    gainTables[stage] = std::move (table);
}

void EqFilterSimple::updateSettingsDirectViewEq (float gainDb)
{
    // Designs the target settings directly, bypassing the smoothers.
    updateSettings (gainDb, band.frequency, band.q);
}

void EqFilterSimple::smoothAndUpdateFilter()
{
    // Structural changes first, so the glide and the design below start from
    // the restarted values.
    if (! initialised)
    {
        // The first update after construction, or after the band was off, starts every smoother at
        // its target and clears the states.
        reset();
        initialised = true;
        lastDbOctave = band.dbOctave;
        lastType = band.type;
        lastMode = band.mode;
    }
    else if (band.dbOctave != lastDbOctave || band.type != lastType || band.mode != lastMode)
    {
        lastDbOctave = band.dbOctave;
        lastType = band.type;
        lastMode = band.mode;
        // A structural change restarts the states from zero, the gain glide from 0 dB and the
        // input fade from silence, so the new cascade is faded in rather than switched in.
        gainSmoother.jumpTo (0.0f);
        fade = 0.0f;
        clearStages();
    }

    // A plain load first: the exchange is a locked instruction, and this runs every sample.
    const bool wasDirty = band.dirty.load (std::memory_order_acquire) && band.dirty.exchange (false);
    float gain = band.gain;
    bool gainMoved = false;

    // With directGain the band gain is used as is and never counts as moving.
    if (! directGain)
    {
        gainMoved = gainSmoother.process (gain);
        // The glided gain is clamped to ±MaximalDbGain before it is split over the stages.
        gain = std::clamp (gainSmoother.current, -EqSetting::MaximalDbGain, EqSetting::MaximalDbGain);
    }

    const bool frequencyMoved = frequencySmoother.process (band.frequency);
    const bool qMoved = qSmoother.process (band.q);

    if (qMoved || frequencyMoved || gainMoved)
    {
        // settingsUpdated records that this sample changed the design; isSteadyAndSilent refuses
        // to report steady while it is set.
        settingsUpdated = true;
        updateSettings (gain, frequencySmoother.current, qSmoother.current);
    }
    else
    {
        // Without movement, a dirty band or an active dynamic band still redesigns; only the
        // dynamic case keeps settingsUpdated set.
        settingsUpdated = band.dynamicEnabled;
        if (wasDirty || band.dynamicEnabled)
            updateSettings (gain, frequencySmoother.current, qSmoother.current);
    }
}

void EqFilterSimple::process (float& left, float& right)
{
    if (! isOnAndEnabled (band))
    {
        // Clearing initialised makes the next enabled sample reset the smoothers and states; this
        // sample passes through unchanged.
        initialised = false;
        return;
    }

    smoothAndUpdateFilter();
    fade = std::min (fade + fadeStep, 1.0f);
    runStages (left, right);
}

void EqFilterSimple::runStages (float& left, float& right) noexcept
{
    // The fade scales the input, not the output, so the stage states also build up from the faded
    // signal.
    float l = left * fade, r = right * fade;
    const int n = getNumStages (band.dbOctave);
    for (int j = 0; j < n; ++j)
        svfTickSideBySide (stages[j], 0, stages[j], 1, l, r);

    // When bypassesCut holds, the stages still run and keep their states, but the input passes
    // through unchanged.
    if (bypassesCut())
        return;

    left = l;
    right = r;
}

bool EqFilterSimple::settle() noexcept
{
    // True only when the next sample would change nothing in the design: fully faded in, no
    // dynamics, no pending structure change or dirty edit, every smoother at its target. Unlike
    // isSteadyAndSilent it ignores the stage states, and it clears settingsUpdated.
    if (! isOnAndEnabled (band) || ! initialised || fade < 1.0f || band.dynamicEnabled
        || band.dbOctave != lastDbOctave || band.type != lastType || band.mode != lastMode
        || band.dirty.load (std::memory_order_acquire)
        || ! (directGain || gainSmoother.isAt (band.gain))
        || ! frequencySmoother.isAt (band.frequency) || ! qSmoother.isAt (band.q))
        return false;

    settingsUpdated = false;
    return true;
}

void EqFilterSimple::process (float& sample)
{
    if (! isOnAndEnabled (band))
    {
        initialised = false;
        return;
    }

    smoothAndUpdateFilter();
    fade = std::min (fade + fadeStep, 1.0f);

    float x = sample * fade;
    const int n = getNumStages (band.dbOctave);
    // Mono uses channel 0 of each stage's state.
    for (int j = 0; j < n; ++j)
        stages[j].tickOneChannel (x, 0);

    if (! bypassesCut())
        sample = x;
}

bool EqFilterSimple::isSteadyAndSilent (int channel) const noexcept
{
    if (! isOnAndEnabled (band))
        return ! initialised; // passes the sample through; nothing else changes

    if (! initialised || settingsUpdated || fade < 1.0f || band.dynamicEnabled
        || band.dbOctave != lastDbOctave || band.type != lastType || band.mode != lastMode
        || band.dirty.load (std::memory_order_acquire)
        || ! (directGain || gainSmoother.isAt (band.gain))
        || ! frequencySmoother.isAt (band.frequency) || ! qSmoother.isAt (band.q))
        return false;

    // Steady settings are not enough: both states of every running stage on this channel must also
    // pass isBelowFloat.
    const int n = getNumStages (band.dbOctave);
    for (int j = 0; j < n; ++j)
        if (! isBelowFloat (stages[j].ic1eq[channel]) || ! isBelowFloat (stages[j].ic2eq[channel]))
            return false;
    return true;
}

void EqFilterSimple::processSideBySide (EqFilterSimple& a, EqFilterSimple& b, float& xa, float& xb)
{
    // If either band is off, each runs alone through process, which handles the off case and the
    // later reset.
    if (! isOnAndEnabled (a.band) || ! isOnAndEnabled (b.band))
    {
        a.process (xa);
        b.process (xb);
        return;
    }

    a.smoothAndUpdateFilter();
    a.fade = std::min (a.fade + a.fadeStep, 1.0f);
    b.smoothAndUpdateFilter();
    b.fade = std::min (b.fade + b.fadeStep, 1.0f);
    runStagesSideBySide (a, b, xa, xb);
}

void EqFilterSimple::runStagesSideBySide (EqFilterSimple& a, EqFilterSimple& b, float& xa, float& xb) noexcept
{
    float ya = xa * a.fade, yb = xb * b.fade;
    const int na = getNumStages (a.band.dbOctave);
    const int nb = getNumStages (b.band.dbOctave);
    // Stages both cascades have are ticked in pairs in one side-by-side call; the longer cascade's
    // extra stages run singly. Each filter uses channel 0 of its own stages.
    const int shared = std::min (na, nb);
    for (int j = 0; j < shared; ++j)
        svfTickSideBySide (a.stages[j], 0, b.stages[j], 0, ya, yb);
    for (int j = shared; j < na; ++j)
        a.stages[j].tickOneChannel (ya, 0);
    for (int j = shared; j < nb; ++j)
        b.stages[j].tickOneChannel (yb, 0);

    if (! a.bypassesCut())
        xa = ya;
    if (! b.bypassesCut())
        xb = yb;
}

void EqFilterSimple::processBuffer (float* left, float* right, int numSamples)
{
    processBufferSub (left, right, numSamples, 1.0f);
}

void EqFilterSimple::processBuffer (float* samples, int numSamples)
{
    processBufferSub (samples, nullptr, numSamples, 1.0f);
}

void EqFilterSimple::processBufferSub (float* left, float* right, int numSamples, float dynamicSign)
{
    // An empty block leaves a pending edit for the next block that has samples.
    if (! isOnAndEnabled (band) || numSamples <= 0 || left == nullptr)
        return;

    // Both flags are taken before the copy is tried, so a failed copy has to put them back.
    const bool wasDirty = band.dirty.exchange (false);
    const bool dynamicWasDirty = band.takeDynamicDirty();

    // A band being replaced (a host restoring a state on its thread) is not
    // waited for: the last whole copy serves, and the edit stays pending.
    if (band.tryCopyWhole (copyingBand))
    {
        wholeBand = copyingBand;
    }
    else
    {
        if (wasDirty)
            band.markDirty();
        if (dynamicWasDirty)
            band.dynamicDirty = true;
    }
    // The block path reads only this copy and skips the smoothers: gain, frequency and Q apply as
    // set, with any change glided over one block below.
    const EqSetting& snapshot = wholeBand;
    const int n = getNumStages (snapshot.dbOctave);
    calculateQValuesForSetting (snapshot, stageQ, snapshot.q);
    const float stageGain = snapshot.gain / static_cast<float> (n);
    const FLT_TYPE stageType = getStageType (snapshot.type);
    const bool dynamics = snapshot.dynamicEnabled && gainBuffer != nullptr;

    for (int j = 0; j < n; ++j)
    {
        auto& stage = stages[j];
        EqSvfCoefficients target;

        // The target is designed in the scratch stage so the stage keeps its present coefficients
        // as the start of the glide.
        if (wasDirty)
        {
            setStageGain (scratchStage, stageGain);
            scratchStage.design (snapshot.frequency, stageQ[j], stageType);
            target = { (double) scratchStage.g, (double) scratchStage.k, scratchStage.m0, scratchStage.m1, scratchStage.m2 };

            // The stage keeps its design inputs so that a rate change redesigns it correctly.
            setStageGain (stage, stageGain);
            stage.cutoff = snapshot.frequency;
            stage.q = stageQ[j];
            stage.type = stageType;

            // The table's entries belong to the old design, so it is cleared and rebuilt below
            // once it reports no data.
            if (gainTables[j] != nullptr)
                gainTables[j]->clear();
        }

        // A stage the block path did not run last time holds no design of this
        // band (at first use: the construction's low pass): start it on the new one.
        if (j >= blockStages)
        {
            stage.clear();
            if (wasDirty)
                applyCoefficients (stage, target);
        }

        if (dynamics && gainTables[j] != nullptr)
        {
            auto& table = *gainTables[j];
            if (dynamicWasDirty || ! table.hasData())
            {
                const float range = std::clamp (snapshot.dynamicRange.load(), -EqSetting::MaximalDbGain, EqSetting::MaximalDbGain);
                // The table spans this stage's share of the range, signed by dynamicSign and kept
                // within ±36 dB: gain 6, range −12 and two stages give 3 to −3 dB per stage.
                const float end = std::clamp (stageGain + range / static_cast<float> (n) * dynamicSign, -36.0f, 36.0f);
                table.setSampleRate (sampleRate);
                table.buildTable (snapshot.frequency, stageQ[j], stageType, stageGain, end);
            }

            // Dynamics take precedence over the glide: each sample's coefficients come from the
            // table, its offset scaled by dynamicSign / n, so gainBuffer must hold numSamples
            // values.
            processStageDynamic (stage, table, stageGain, dynamicSign / static_cast<float> (n), left, right, numSamples);
        }
        else if (wasDirty)
        {
            processStageInterpolated (stage, target, left, right, numSamples);
        }
        else
        {
            // Clean blocks run on the stage's stored coefficients.
            processStageBlock (stage, left, right, numSamples);
        }
    }

    // Remembers how many stages ran, so stages that join in a later block are cleared first.
    blockStages = n;
}

void EqFilterSimple::processStageBlock (Stage& stage, float* left, float* right, int numSamples)
{
    // The steady path: coefficients and states in locals; both channels in one
    // loop so that their two recursions overlap.
    const double a1 = stage.a1, a2 = stage.a2, a3 = stage.a3, m0 = stage.m0, m1 = stage.m1, m2 = stage.m2;
    // Each tick evaluates the stage's trapezoidal state-variable form in double: e is the input
    // minus the low state, band and low outputs come from a1 to a3, each state moves to twice its
    // output minus its old value, and m0 to m2 mix input, band and low.
    const auto tick = [&] (float& x, double& ic1, double& ic2)
    {
        const double in = x;
        const double e = in - ic2;
        const double bandOut = a1 * ic1 + a2 * e;
        const double low = ic2 + a2 * ic1 + a3 * e;
        ic1 = 2.0 * bandOut - ic1;
        ic2 = 2.0 * low - ic2;
        x = static_cast<float> (m0 * in + m1 * bandOut + m2 * low);
    };

    // Channel 0 states live in locals during the loop and are written back only after it.
    double l1 = stage.ic1eq[0], l2 = stage.ic2eq[0];
    if (right != nullptr)
    {
        double r1 = stage.ic1eq[1], r2 = stage.ic2eq[1];
        for (int i = 0; i < numSamples; ++i)
        {
            tick (left[i], l1, l2);
            tick (right[i], r1, r2);
        }
        stage.ic1eq[1] = r1;
        stage.ic2eq[1] = r2;
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            tick (left[i], l1, l2);
    }
    stage.ic1eq[0] = l1;
    stage.ic2eq[0] = l2;
}

void EqFilterSimple::processStageInterpolated (Stage& stage, const EqSvfCoefficients& target,
                                               float* left, float* right, int numSamples)
{
    // A one-sample block has no room to glide: the new coefficients apply at once.
    if (numSamples > 1)
    {
        // Coefficients move linearly over numSamples − 1 steps so the last sample lands exactly on
        // the target: with 4 samples, samples 0, 1 and 2 use 0, 1/3 and 2/3 of the change, sample
        // 3 the target.
        const double steps = numSamples - 1;
        // g and k accumulate in doubles rather than in the stage's floats, so rounding does not
        // build up over the block.
        double g = stage.g, k = stage.k;
        const double dg = (target.g - g) / steps, dk = (target.k - k) / steps;
        const double dm0 = (target.m0 - stage.m0) / steps;
        const double dm1 = (target.m1 - stage.m1) / steps;
        const double dm2 = (target.m2 - stage.m2) / steps;

        for (int i = 0; i < numSamples - 1; ++i)
        {
            stage.g = static_cast<float> (g);
            stage.k = static_cast<float> (k);
            // updateFast follows each change of g and k, as in applyCoefficients, before the stage
            // is ticked.
            stage.updateFast();
            tickBlock (stage, left, right, i);
            g += dg;
            k += dk;
            stage.m0 += dm0;
            stage.m1 += dm1;
            stage.m2 += dm2;
        }
    }

    // The last sample, or the only one, runs on the exact target.
    applyCoefficients (stage, target);
    tickBlock (stage, left, right, numSamples - 1);
}

void EqFilterSimple::applyCoefficients (Stage& stage, const EqSvfCoefficients& c)
{
    stage.g = static_cast<float> (c.g);
    stage.k = static_cast<float> (c.k);
    stage.m0 = c.m0;
    stage.m1 = c.m1;
    stage.m2 = c.m2;
    stage.updateFast();
}

void EqFilterSimple::processStageDynamic (Stage& stage, IEqSvfGainLUT& table, float stageGain, float offsetScale,
                                          float* left, float* right, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        applyCoefficients (stage, table.sample (stageGain, gainBuffer[i] * offsetScale));
        tickBlock (stage, left, right, i);
    }
}

std::complex<double> EqFilterSimple::calcMagnitudeWithCurrentSettingsComplex (float frequency) const
{
    // Evaluates each stage's transfer function on the unit circle at this filter's sample rate
    // from the coefficients it holds now, so the curve shows glided or dynamic states as they
    // stand.
    const double w = 2.0 * 3.141592653589793 * frequency / sampleRate;
    const std::complex<double> z1 = std::polar (1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    std::complex<double> h (1.0, 0.0);

    const int n = getNumStages (band.dbOctave);
    for (int j = 0; j < n; ++j)
    {
        const auto& s = stages[j];
        const double g = s.g, k = s.k, gg = g * g;
        const auto onePlusZ = 1.0 + z1;
        // Per stage H = m0 + (m1·g·(1 − z^-2) + m2·g²·(1 + z^-1)²) / ((1 + gk + g²) + 2(g² −
        // 1)·z^-1 + (1 − gk + g²)·z^-2); the cascade multiplies them.
        const auto numerator = s.m1 * g * (1.0 - z2) + s.m2 * gg * onePlusZ * onePlusZ;
        const auto denominator = (1.0 + g * k + gg) + 2.0 * (gg - 1.0) * z1 + (1.0 - g * k + gg) * z2;
        h *= s.m0 + numerator / denominator;
    }

    return h;
}

float EqFilterSimple::getMagnitudeInDecibel (float frequency)
{
    // The floor keeps log2 finite, bottoming out near −239; the scale is 6 dB per doubling of
    // magnitude.
    const double magnitude = std::max (std::abs (calcMagnitudeWithCurrentSettingsComplex (frequency)), 1.0e-12);
    return static_cast<float> (6.0 * std::log2 (magnitude));
}
