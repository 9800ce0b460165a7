/*
 * Runs one parametric band either through its own single cascade or, for bell, notch and band-pass
 * bands with a slope above 0, through shapes built from extra EqFilterSimple instances that follow
 * private sub-band settings. currentShape is evaluated on every call, so a change of type or slope
 * switches paths at once. The band-pass and wide-notch sub-bands are rebuilt from the main band
 * only when this class takes the band's dirty flag, while the editor path rebuilds them every
 * time. A pair of reference filters at a fixed rate measures the band-pass loss, so the make-up
 * gain does not follow the running sample rate.
 */
#include "engine/EqFilterAdvanced.h"

#include "engine/EqCalculationUtility.h"

#include <algorithm>
#include <cmath>

EqFilterAdvanced::EqFilterAdvanced (EqSetting& bandToFilter)
    : band (bandToFilter), mainFilter (bandToFilter), flatTopBell (bandToFilter)
{
    // The reference pair gets its rate only here; setSampleRate leaves it out, so the make-up
    // measurement stays at the reference rate.
    referenceHighPass.setSampleRate (referenceSampleRate);
    referenceLowPass.setSampleRate (referenceSampleRate);
    // copyIntoSubBand never copies the type, so the sub-band types set here survive every rebuild.
    highPassBand.setType (EqSetting::HighPass);
    lowPassBand.setType (EqSetting::LowPass);
    notchBand.setType (EqSetting::Notch);
}

EqFilterAdvanced::Shape EqFilterAdvanced::currentShape() const
{
    // A slope of 0 keeps even bell, notch and band pass on the single cascade; every other type
    // ignores the slope here.
    if (band.dbOctave > 0)
    {
        if (band.type == EqSetting::BandPass) return Shape::steepBandPass;
        if (band.type == EqSetting::Notch)    return Shape::wideNotch;
        if (band.type == EqSetting::Bell)     return Shape::flatTopBell;
    }
    return Shape::ordinary;
}

void EqFilterAdvanced::copyIntoSubBand (EqSetting& subBand) const
{
    subBand.setOn (band.on);
    subBand.setEnabled (band.enabled);
    subBand.setQ (band.q);
    subBand.setGain (band.gain);
    subBand.setDbOctave (band.dbOctave);
    subBand.setMode (band.mode);
    subBand.setFrequency (band.frequency);
}

void EqFilterAdvanced::recomputeBandPass()
{
    copyIntoSubBand (highPassBand);
    copyIntoSubBand (lowPassBand);

    // The edges sit w semitones either side of the centre note. For Q 1 at 1 kHz, w is about 19.3,
    // so the high pass lands near 328 Hz and the low pass near 3.05 kHz.
    const float w = EqCalculationUtility::widthInSemitones (band.q);
    const float note = EqCalculationUtility::noteFromFrequency (band.frequency);
    // Only the high-pass edge is clamped to 10 Hz to 30 kHz; the low-pass edge is used as
    // computed.
    highPassBand.setFrequency (std::clamp (EqCalculationUtility::edgeFrequency (note, -w), 10.0f, 30000.0f));
    lowPassBand.setFrequency (EqCalculationUtility::edgeFrequency (note, w));

    // Once w has reached 0, more Q sharpens the stages instead: Q 10 gives (10 − 6.6875) × 0.6 +
    // 0.707 ≈ 2.70, while any Q up to 6.6875 keeps 0.707.
    const float stageQ = std::clamp (std::max (0.0f, band.q - 6.6875f) * 0.60037524f + 0.707f, 0.025f, 40.0f);
    highPassBand.setQ (stageQ);
    lowPassBand.setQ (stageQ);
    // A q of −1 fails the 0.025 minimum in updateSettings, so each filter takes the stageQ just
    // stored in its own sub-band; pass filters carry no gain.
    lowPassFilter.updateSettings (0.0f, lowPassBand.frequency, -1.0f);
    highPassFilter.updateSettings (0.0f, highPassBand.frequency, -1.0f);

    // Make-up gain: depends on Q and slope only, always measured at 1 kHz and 44.1 kHz.
    referenceHighPassBand.setDbOctave (band.dbOctave);
    referenceLowPassBand.setDbOctave (band.dbOctave);
    referenceHighPassBand.setType (EqSetting::HighPass);
    referenceLowPassBand.setType (EqSetting::LowPass);
    referenceHighPassBand.setQ (stageQ);
    referenceLowPassBand.setQ (stageQ);

    const float referenceNote = EqCalculationUtility::noteFromFrequency (referenceFrequency);
    // The reference edges use the same width w around the reference frequency, so the loss
    // measured at its centre matches the real band's loss for this Q and slope.
    referenceHighPass.updateSettings (0.0f, EqCalculationUtility::edgeFrequency (referenceNote, -w), -1.0f);
    referenceLowPass.updateSettings (0.0f, EqCalculationUtility::edgeFrequency (referenceNote, w), -1.0f);

    const float dbAtCentre = referenceHighPass.getMagnitudeInDecibel (referenceFrequency)
                           + referenceLowPass.getMagnitudeInDecibel (referenceFrequency);
    // 0.1660964 is log2(10)/20, so this turns the centre loss into a linear factor and inverts it:
    // a loss of −6 dB gives a factor of about 2.
    bandPassGain = 1.0f / std::exp2 (dbAtCentre * 0.1660964f);
}

void EqFilterAdvanced::recomputeWideNotch()
{
    // Only the sub-band settings change here; in the sample path each sub-filter picks them up
    // through its own smoothing, and the editor path designs them explicitly.
    copyIntoSubBand (highPassBand);
    copyIntoSubBand (lowPassBand);
    copyIntoSubBand (notchBand);

    // The crossover flag makes calculateQValuesForSetting take the Linkwitz-Riley table whatever
    // the Q; markDirty makes each filter's next update redesign with it.
    highPassBand.crossoverFilter = true;
    lowPassBand.crossoverFilter = true;
    highPassBand.markDirty();
    lowPassBand.markDirty();

    // There is no three-stage Linkwitz-Riley alignment.
    if (highPassBand.dbOctave == 2)
    {
        highPassBand.setDbOctave (3);
        lowPassBand.setDbOctave (3);
    }

    highPassBand.setQ (0.70710677f);
    lowPassBand.setQ (0.70710677f);
    // The notch uses the band's own frequency with a Q of at least 2 and a slope of 0.
    notchBand.setQ (std::clamp (std::max (band.q.load(), 2.0f), 0.025f, 40.0f));
    notchBand.setDbOctave (0);

    const float w = EqCalculationUtility::widthInSemitones (band.q);
    const float note = EqCalculationUtility::noteFromFrequency (band.frequency);
    // The edges are crossed compared with the band pass: the high pass sits on the upper edge and
    // the low pass on the lower, so their sum leaves the range between them attenuated.
    highPassBand.setFrequency (std::min (EqCalculationUtility::edgeFrequency (note, w), 30000.0f));
    lowPassBand.setFrequency (EqCalculationUtility::edgeFrequency (note, -w));
}

void EqFilterAdvanced::process (float& left, float& right)
{
    // A band that is off or disabled leaves the samples untouched.
    if (! (band.on && band.enabled))
        return;

    switch (currentShape())
    {
        case Shape::steepBandPass:
            // Taking the main band's dirty flag here consumes it; the sub-filters react only to
            // changes of their own sub-bands.
            if (band.dirty.exchange (false))
                recomputeBandPass();
            lowPassFilter.process (left, right);
            highPassFilter.process (left, right);
            left *= bandPassGain;
            right *= bandPassGain;
            break;

        case Shape::wideNotch:
        {
            if (band.dirty.exchange (false))
                recomputeWideNotch();
            // The high path works on a copy so both halves start from the same input before they
            // are summed and notched.
            float highLeft = left, highRight = right;
            highPassFilter.process (highLeft, highRight);
            lowPassFilter.process (left, right);
            left += highLeft;
            right += highRight;
            notchFilter.process (left, right);
            break;
        }

        case Shape::flatTopBell:
            flatTopBell.process (left, right);
            break;

        case Shape::ordinary:
            mainFilter.process (left, right);
            break;
    }
}

void EqFilterAdvanced::process (float& sample)
{
    // The stereo path runs with a silent right channel whose result is dropped.
    float zero = 0.0f;
    process (sample, zero);
}

void EqFilterAdvanced::processBuffer (float* left, float* right, int numSamples)
{
    if (! (band.on && band.enabled) || numSamples <= 0 || left == nullptr)
        return;

    switch (currentShape())
    {
        case Shape::steepBandPass:
            if (band.dirty.exchange (false))
                recomputeBandPass();
            // Gain comes before the filters here but after them in the sample path; the filters
            // are linear, so both orders give the same output up to rounding.
            for (int i = 0; i < numSamples; ++i)
            {
                left[i] *= bandPassGain;
                if (right != nullptr)
                    right[i] *= bandPassGain;
            }
            lowPassFilter.processBuffer (left, right, numSamples);
            highPassFilter.processBuffer (left, right, numSamples);
            break;

        case Shape::flatTopBell:
            flatTopBell.processBuffer (left, right, numSamples);
            break;

        // The wide notch sounds only sample by sample; blocks run the notch cascade.
        case Shape::wideNotch:
        case Shape::ordinary:
            mainFilter.processBuffer (left, right, numSamples);
            break;
    }
}

void EqFilterAdvanced::processBuffer (float* samples, int numSamples)
{
    processBuffer (samples, nullptr, numSamples);
}

// One buffer feeds every sub-filter, so whichever shape is active finds it; the reference filters
// get none.
void EqFilterAdvanced::setGainBuffer (float* gainOffsets)
{
    mainFilter.setGainBuffer (gainOffsets);
    notchFilter.setGainBuffer (gainOffsets);
    highPassFilter.setGainBuffer (gainOffsets);
    lowPassFilter.setGainBuffer (gainOffsets);
    flatTopBell.setGainBuffer (gainOffsets);
}

// The reference filters are only designed and measured in this file, so they hold no audio state
// to clear.
void EqFilterAdvanced::reset()
{
    mainFilter.reset();
    flatTopBell.reset();
    notchFilter.reset();
    highPassFilter.reset();
    lowPassFilter.reset();
}

void EqFilterAdvanced::setSampleRate (float rate)
{
    sampleRate = rate;
    mainFilter.setSampleRate (rate);
    flatTopBell.setSampleRate (rate);
    notchFilter.setSampleRate (rate);
    highPassFilter.setSampleRate (rate);
    lowPassFilter.setSampleRate (rate);
}

// Designs without smoothing; gainDb reaches only the flat-top and ordinary shapes, the pass and
// notch filters design at 0 dB.
void EqFilterAdvanced::updateSettingsDirectViewEq (float gainDb)
{
    switch (currentShape())
    {
        case Shape::steepBandPass:
            recomputeBandPass();
            break;

        case Shape::wideNotch:
            recomputeWideNotch();
            // recomputeWideNotch only sets sub-bands, so the three filters are designed here
            // explicitly.
            lowPassFilter.updateSettings (0.0f, lowPassBand.frequency, -1.0f);
            highPassFilter.updateSettings (0.0f, highPassBand.frequency, -1.0f);
            notchFilter.updateSettings (0.0f, notchBand.frequency, -1.0f);
            break;

        case Shape::flatTopBell:
            flatTopBell.updateSettingsDirectViewEq (gainDb);
            break;

        case Shape::ordinary:
            mainFilter.updateSettings (gainDb, band.frequency, -1.0f);
            break;
    }
}

float EqFilterAdvanced::getMagnitudeInDecibel (float frequency)
{
    switch (currentShape())
    {
        case Shape::steepBandPass:
        {
            // The filters run in series, so their responses multiply; the floor of 1e-12 limits
            // the result to about −239 dB.
            const double magnitude = std::abs (lowPassFilter.calcMagnitudeWithCurrentSettingsComplex (frequency)
                                               * highPassFilter.calcMagnitudeWithCurrentSettingsComplex (frequency))
                                   * bandPassGain;
            return static_cast<float> (6.0 * std::log2 (std::max (magnitude, 1.0e-12)));
        }

        case Shape::wideNotch:
        {
            // The halves run in parallel, so their complex responses are summed before the
            // magnitude is taken, keeping the phase that shapes the crossover; the floor sits near
            // −120 dB, and the notch, in series, adds in dB.
            const double sum = std::abs (lowPassFilter.calcMagnitudeWithCurrentSettingsComplex (frequency)
                                         + highPassFilter.calcMagnitudeWithCurrentSettingsComplex (frequency));
            return static_cast<float> (6.0 * std::log2 (std::max (sum, 1.0e-6))) + notchFilter.getMagnitudeInDecibel (frequency);
        }

        case Shape::flatTopBell:
            return flatTopBell.getMagnitudeInDecibel (frequency);

        case Shape::ordinary:
            break;
    }

    return mainFilter.getMagnitudeInDecibel (frequency);
}
