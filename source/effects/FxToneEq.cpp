/*
 * Runs a sample or a stereo pair through a high pass and then a low pass, each an EqFilterSimple
 * built on one of two EqSetting bands. The constructor sets both bands alike except for their
 * type, then sets a 44100 Hz rate and resets, so the filters start at the bands' settings.
 */
#include "effects/FxToneEq.h"

FxToneEq::FxToneEq (float q, float gainDb)
{
    for (auto [index, type] : { std::pair { highPass, EqSetting::HighPass }, std::pair { lowPass, EqSetting::LowPass } })
    {
        auto& band = bands[index];
        band.setEnabled (true);
        band.setOn (true);
        band.setType (type);
        band.setQ (q);
        band.setGain (gainDb);
    }
    setSampleRate (44100.0f);
    reset();
}

void FxToneEq::setSampleRate (float rate)
{
    highPassFilter.setSampleRate (rate);
    lowPassFilter.setSampleRate (rate);
}

void FxToneEq::reset()
{
    highPassFilter.reset();
    lowPassFilter.reset();
}

void FxToneEq::process (float& sample)
{
    highPassFilter.process (sample);
    lowPassFilter.process (sample);
}

void FxToneEq::process (float& left, float& right)
{
    highPassFilter.process (left, right);
    lowPassFilter.process (left, right);
}

// Both instances' high passes run before both low passes, so each signal still meets its own high
// pass before its own low pass.
void FxToneEq::processSideBySide (FxToneEq& a, FxToneEq& b, float& xa, float& xb)
{
    EqFilterSimple::processSideBySide (a.highPassFilter, b.highPassFilter, xa, xb);
    EqFilterSimple::processSideBySide (a.lowPassFilter, b.lowPassFilter, xa, xb);
}

// The two filters run in series, so their gains multiply and their dB values add.
float FxToneEq::getMagnitudeInDecibel (float frequency)
{
    return highPassFilter.getMagnitudeInDecibel (frequency) + lowPassFilter.getMagnitudeInDecibel (frequency);
}
