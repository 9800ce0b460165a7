#pragma once

/** Calibration of one voice: raw knob values and the derived offsets and
    scales that the voice reads. Written on the message thread (calibration
    dialog, state loader), read by the audio thread as plain floats. */
struct VoiceTuning
{
    float cutoff = 0.5f, detune1 = 0.5f, detune2 = 0.5f, attack = 0.5f, decay = 0.5f, release = 0.5f;
    float pan = 0.5f;

    float cutoffOffset = 0.0f;
    float dco1Offset = 0.0f, dco2Offset = 0.0f;
    float attackScale = 1.0f, decayScale = 1.0f, releaseScale = 1.0f;
    float gainLeft = 1.0f, gainRight = 1.0f;

    bool flag = false; // audio thread writes (voice gated), the dialog polls it

    /** Recomputes every derived field from the raw values. */
    void updateDerived() noexcept
    {
        const auto cube = [] (float v) { const float x = 2.0f * v - 1.0f; return 0.5f * x * x * x; };
        cutoffOffset = cube (cutoff);
        dco1Offset = cube (detune1);
        dco2Offset = cube (detune2);
        attackScale = 1.0f + cube (attack);
        decayScale = 1.0f + cube (decay);
        releaseScale = 1.0f + cube (release);
        gainLeft = (4.0f / 3.0f) * (1.0f - pan * pan);
        gainRight = (4.0f / 3.0f) * (1.0f - (1.0f - pan) * (1.0f - pan));
    }
};
