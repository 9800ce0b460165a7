/*
 * Renders one polyphonic synth voice. The constructor builds two main oscillators and six unison
 * oscillators per side, seeding their start phases from std::rand. setNoteOn takes the new note's
 * pitch from the tuning table or from MTS-ESP retuning, and restarts phases and envelopes only
 * when the amplifier envelope has finished or a retrigger is asked for. Each sample, prepare turns
 * the shared ParamHelper values, the envelopes, the note's MPE record and the voice's calibration
 * record into a VoiceControl. process then runs the oscillators, the filter and the gain from that
 * VoiceControl and adds the result into the caller's left and right.
 */
#include "SynthVoice.h"

#include "voice/DcoLanes.h"
#include "voice/Rv3kTables.h"
#include "../core/KivMpeProcessor.h"

#include <cmath>
#include <cstdlib>

namespace
{
    inline float clampf (float x, float lo, float hi) noexcept { return x < lo ? lo : (x > hi ? hi : x); }

    // Start phase in 0..1 from a seed product (low 31 bits).
    inline float unitPhase (int32_t s) noexcept { return (float) ((uint32_t) s & 0x7FFFFFFFu) * 4.656613e-10f; }

    // Modes 0 and 2 invert envelope 2 and envelope 1, and mode 1 passes envelope 2 through. Any
    // other mode value, including 3, gives envelope 1 unchanged.
    inline float envelopeByMode (int mode, float env1, float env2) noexcept
    {
        switch (mode)
        {
            case 0: return -env2;
            case 1: return env2;
            case 2: return -env1;
            default: return env1;
        }
    }

}

SynthVoice::SynthVoice (ParamHelper& p, int voiceIndex, bool)
    : params (p)
{
    {
        // A zero from std::rand is replaced, so phaseSeed starts out nonzero.
        const int r = std::rand();
        phaseSeed = r == 0 ? 12 : r;
    }
    filterHandler = std::make_unique<FilterHandler>();
    portamento = std::make_unique<Portamento>();
    dcoA = std::make_unique<Dco> (p);
    dcoB = std::make_unique<Dco> (p);
    // processDco uses only the first unison oscillator in assign modes 1 and 4, and all six in
    // mode 5.
    for (int j = 0; j < 6; ++j)
    {
        unisonA.push_back (std::make_unique<Dco> (p));
        unisonB.push_back (std::make_unique<Dco> (p));
    }

    // Each pass draws four successive seeds, two phases for each side's oscillator, and carries
    // the last seed forward so the next pass continues the chain.
    for (int j = 0; j < 6; ++j)
    {
        const int32_t s1 = nextSeed (phaseSeed);
        const int32_t s2 = nextSeed (s1);
        const int32_t s3 = nextSeed (s2);
        const int32_t s4 = nextSeed (s3);
        unisonA[(size_t) j]->setPhases (unitPhase (s1), unitPhase (s2));
        unisonB[(size_t) j]->setPhases (unitPhase (s3), unitPhase (s4));
        phaseSeed = s4;
    }

    // prepare reads per-voice offsets, gains and envelope scales from this calibration record on
    // every sample.
    tuning = &p.voiceTunings->forVoice (voiceIndex);
    // Until the first note, mpeNote points at a valid record (note 60's, or restingNoteState
    // without an MPE processor), so prepare never reads through a null pointer.
    mpeNote = noteStateFor (60);
    setSampleRate (44100.0f);
    // This is a per-voice random pitch multiplier that is applied to the glided pitch when
    // basePitch is formed.
    pitchScale = (float) std::rand() * 4.1909516e-14f + 0.999955f;
}

void SynthVoice::setSampleRate (float rate)
{
    sampleRate = rate;
    // The oscillators run at twice the voice rate because processDco calls each one twice per
    // output sample, filling out0 and out1.
    dcoA->setSampleRate (2.0f * rate);
    dcoB->setSampleRate (2.0f * rate);
    for (auto& d : unisonA)
        d->setSampleRate (2.0f * rate);
    for (auto& d : unisonB)
        d->setSampleRate (2.0f * rate);
    filterHandler->setSampleRate (rate);
    envelopes.setSampleRate (rate);
    for (auto* s : { &cutoffSmoother, &pressureSmoother, &velocitySmoother, &bendSmoother, &noteBendSmoother,
                     &vcfEnvSmoother, &dcoEnvSmoother, &mixerEnvSmoother, &vcaEnvSmoother })
        s->setSampleRate (rate);
    portamento->rateFactor = rate / 44100.0f;
    // At 44100, the rate times 0.16666667 truncates to 7350, and 7350 times 12 gives 88200
    // samples, the idle limit.
    idleLimit = 12 * (int) ((float) (int) rate * 0.16666667f);
}

MpeNoteState* SynthVoice::noteStateFor (int k) noexcept
{
    // Keys outside 0 to 127, or a missing MPE processor, fall back to the voice's own
    // restingNoteState.
    if (params.mpeProcessor != nullptr && k >= 0 && k < 128)
        return &params.mpeProcessor->noteStates[k];
    return &restingNoteState;
}

void SynthVoice::updateVelocityCurves() noexcept
{
    // curvesVelocity records the velocity the four curves were built for, and prepare rebuilds
    // them only when velocity differs from it.
    curvesVelocity = velocity;
    for (int d = 0; d < 4; ++d)
    {
        velocityCurves[d] = (float) Rv3kTables::velocityCurve (d, velocity);
        velocityGains[d] = velocityCurves[d] / 255.0f;
    }
}

bool SynthVoice::ampEnvelopeActive() const noexcept
{
    // ampEnvelopeActive and isFree pick the same envelope (the gate envelope in VCA mode 0,
    // envelope 2 otherwise) and are exact opposites.
    const auto& amp = params.vcaEnvMode == 0 ? envelopes.gateEnvelope : envelopes.envelope2;
    return ! amp.isFinished();
}

bool SynthVoice::isFree() const noexcept
{
    const auto& amp = params.vcaEnvMode != 0 ? envelopes.envelope2 : envelopes.gateEnvelope;
    return amp.isFinished();
}

float SynthVoice::expressionPressure() const noexcept
{
    // With MPE, pressure crossfades toward timbre by crossfade2. For example, pressure 0.2, timbre
    // 0.6 and crossfade 0.5 give 0.4.
    if (params.mpeEnabled && params.mpeProcessor != nullptr)
        return mpeNote->pressure + (mpeNote->timbre - mpeNote->pressure) * params.mpeProcessor->settings.crossfade2;
    return channelPressure;
}

float SynthVoice::cutoffBaseTarget (float pressure) const noexcept
{
    float pressureTerm = 0.0f;
    // Pressure reaches the cutoff only with aftertouch target 2. Without MPE, channel pressure is
    // scaled down by 0.315.
    if (params.aftertouchSelect == 2)
        pressureTerm = params.aftertouchIntensity * (params.mpeEnabled ? pressure : channelPressure * 0.315f);
    return (mpeNote->masterBend + params.modulationWheel) * params.modWheelVcfRange + 1.245f * params.vcfCutoff - 0.01f + pressureTerm;
}

void SynthVoice::setNoteOn (int newChannel, int newNote, bool retrigger, float newVelocity, int newKey) noexcept
{
    idleCount = 0;
    mpeNote = noteStateFor (newKey);
    channel = newChannel;
    key = newKey;

    // Key follow counts from note 36, and lower notes count as 0. Note 60 with keyFollow 1 gives
    // 0.25 × 24, which rounds to 6.
    const float k = (float) (std::max (newNote, 36) - 36);
    env1KeyFollow = (float) std::lround (0.25f * params.env1.keyFollow * k);
    env2KeyFollow = (float) std::lround (0.25f * params.env2.keyFollow * k);

    dcoA->noteStarted = dcoB->noteStarted = true;
    for (auto& d : unisonA)
        d->noteStarted = true;
    for (auto& d : unisonB)
        d->noteStarted = true;
    if (laneSections != nullptr)
        for (int s = 0; s < sectionCount; ++s)
            laneSections[s].startNote (lane);

    const float pressure = expressionPressure();
    // The smoother jumps so a new note starts at its cutoff target instead of gliding from the
    // previous note's.
    cutoffSmoother.jump (cutoffBaseTarget (pressure));

    // An overlapping legato note keeps the running phases and envelopes; only a finished amplifier
    // envelope or a retrigger restarts them.
    if (! ampEnvelopeActive() || retrigger)
    {
        for (int j = 0; j < 6; ++j)
        {
            int32_t s = phaseSeed;
            for (int m = 0; m <= j; ++m)
                s = nextSeed (s);
            // Unison j gets a seed advanced j+1 times plus a j/6 offset, wrapped into 0..1. For
            // example, j = 3 with a seed phase of 0.8 gives 1.3, which wraps to 0.3.
            float phase = unitPhase (s) + (float) j / 6.0f;
            while (phase >= 1.0f)
                phase -= 1.0f;
            unisonA[(size_t) j]->setPhases (phase, phase);
            if (laneSections != nullptr)
                laneSections[1 + j].setPhases (lane, phase, phase);
        }
        // The seed advances six steps so the next restarted note gets different phases.
        for (int m = 0; m < 6; ++m)
            phaseSeed = nextSeed (phaseSeed);

        velocity = newVelocity;
        bendSmoother.jump (params.bendRange * params.pitchWheel);
        resetSmoothers = true;
        dcoEnvSmoother.value = 0.0f;
        envelopes.noteStart (true);
    }

    float retune = 0.0f;
    // Out-of-range notes sound at pitch 60, plus their MTS retuning when MTS is on.
    if (newNote < 0 || newNote > 127)
    {
        notePitch = 60.0f;
        retune = params.mtsEnabled ? mtsRetuning (newNote) : 0.0f;
    }
    else if (params.mtsEnabled)
    {
        notePitch = (float) newNote;
        retune = mtsRetuning (newNote);
    }
    else
        notePitch = params.microtuning.noteTable[(size_t) newNote].load (std::memory_order_relaxed);
    noteBendSmoother.jump (retune + mpeNote->noteBend);

    // gate is still the previous state here, so this branch runs only when no key was held before
    // this note.
    if (! gate)
    {
        cutoffSmoother.jump (cutoffBaseTarget (pressure));
        envelopes.noteStart (false);
        velocity = newVelocity;
        // The glide jumps straight to the new pitch, so a note that does not overlap another does
        // not glide.
        if (params.portamentoOffWhenNotOverlap)
        {
            const float again = params.mtsEnabled ? mtsRetuning (newNote) : 0.0f;
            portamento->glided = notePitch + mpeNote->noteBend + again;
            noteBendSmoother.jump (retune + mpeNote->noteBend);
        }
    }

    // gate is set last so that the check above sees the state before this note.
    gate = true;
    note = newNote;
    tuning->flag = true;
}

void SynthVoice::processDco (Dco& section, std::vector<std::unique_ptr<Dco>>& unison, float& out0, float& out1,
                             float pitch1, float pitch2, float mix1, float mix2, float direction, float spread) noexcept
{
    // Negative detune is shrunk by 0.8. For example, unisonDetune 1 with direction -1 gives -0.25,
    // then -0.2. With spread 0 the main oscillator is left undetuned.
    float detune = (params.unisonDetune * 0.5f - 0.25f) * direction;
    if (detune < 0.0f)
        detune *= 0.8f;
    const float offset = spread * 0.5f * detune;

    section.process (out0, pitch1 + offset, pitch2 + offset, mix1, mix2);
    section.process (out1, pitch1 + offset, pitch2 + offset, mix1, mix2);

    const int mode = params.assignMode;
    if (mode == 1 || mode == 4)
    {
        // Mode 4 drops the unison oscillator by 12 semitones below the detuned pitch.
        const float shift = mode == 4 ? detune - 12.0f : detune;
        float a, b;
        unison[0]->process (a, pitch1 + shift, pitch2 + shift, mix1, mix2);
        unison[0]->process (b, pitch1 + shift, pitch2 + shift, mix1, mix2);
        out0 += a;
        out1 += b;
    }
    else if (mode == 5)
    {
        for (auto& d : unison)
        {
            float a, b;
            d->process (a, pitch1 + detune, pitch2 + detune, mix1, mix2);
            d->process (b, pitch1 + detune, pitch2 + detune, mix1, mix2);
            out0 += a;
            out1 += b;
        }
    }
}

bool SynthVoice::prepare (VoiceControl& c) noexcept
{
    // Idle skip: finished voices settle on every 12th sample for two seconds, then stop.
    if (envelopes.envelope1.isFinished() && envelopes.envelope2.isFinished())
    {
        // Finished voices count idle samples and work only on stride multiples below idleLimit.
        // The count is held at idleLimit so it cannot overflow, and setNoteOn resets it to 0.
        const int old = idleCount++;
        if (old >= idleLimit || (old + 1) % idleStride != 0)
        {
            if (idleCount > idleLimit)
                idleCount = idleLimit;
            return false;
        }
    }

    const ParamHelper& p = params;
    mpeNote->advance (p.sampleCount);

    const bool vcaActive = ampEnvelopeActive();

    // The envelopes stay gated while the key is down, or while sustain holds and the gate envelope
    // has not reached its release state.
    const bool envGate = gate || (sustained && envelopes.gateEnvelope.state < EnvelopeControlRate::releaseState);
    envelopes.process (envGate, [this] (EnvelopeProcessor::Settings& s1, EnvelopeProcessor::Settings& s2)
    {
        const ParamHelper& h = params;
        s1 = { h.env1.attack * tuning->attackScale, h.env1.decay * tuning->decayScale,
               h.env1.release * tuning->releaseScale, env1KeyFollow, h.env1.sustain };
        s2 = { h.env2.attack * tuning->attackScale, h.env2.decay * tuning->decayScale,
               h.env2.release * tuning->releaseScale, env2KeyFollow, h.env2.sustain };
    });

    if (velocity != curvesVelocity)
        updateVelocityCurves();

    // Pitch
    const float noteBend = noteBendSmoother.process ((p.mtsEnabled ? mtsRetuning (note) : 0.0f) + mpeNote->noteBend);
    const float target = notePitch + noteBend;
    float pitch = target;
    const float t = p.portamentoTime;
    // Portamento is a one-pole glide whose coefficient is recomputed only when the time changes.
    // With coefficient 1, glided 60 and target 64, the next value is 62. While portamento is off,
    // glided tracks the target so switching it on starts from the current pitch.
    if (t > 0.0001f)
    {
        if (p.portamentoOn)
        {
            if (t != portamento->lastTime)
            {
                portamento->lastTime = t;
                portamento->coefficient = t * t * t * 200000.0f * portamento->rateFactor;
            }
            portamento->glided = (portamento->glided * portamento->coefficient + target) / (portamento->coefficient + 1.0f);
            pitch = portamento->glided;
        }
        else
            portamento->glided = target;
    }

    const float basePitch = pitch * pitchScale + 12.0f * p.octave + p.fineTune;
    const float bend = bendSmoother.process (p.bendRange * p.pitchWheel);
    const float pressure = expressionPressure();
    float vibratoDepth = p.modulationWheel * 4.0f * p.modWheelDcoLfo;
    if (p.aftertouchSelect == 1)
        vibratoDepth += 0.3f * p.aftertouchIntensity * pressure;

    const float dcoEnv = dcoEnvSmoother.process (envelopeByMode (p.dcoEnvMode, envelopes.env1Pitch, envelopes.env2Pitch))
                         * curveOf (p.dcoDynamics) / 255.0f;

    const float lfo = p.lfo->output;
    const float fade = p.lfo->delayGain;
    const float common = basePitch + bend + 6.0f * vibratoDepth * lfo;
    const float pitch1 = common - 11.9998f + 6.0f * p.dco1Lfo * fade * lfo + dcoEnv * p.dco1Env
                         + 12.0f * p.dco1Range + p.dco1Tune + tuning->dco1Offset;
    const float pitch2 = common - 12.0f + 6.0f * p.dco2Lfo * fade * lfo + dcoEnv * p.dco2Env
                         + 12.0f * p.dco2Range + p.dco2Tune + p.dco2FineTune + tuning->dco2Offset;

    // Mixer
    const auto q = [] (float x) { return (0.3f * x + 0.7f) * x; };
    const float mixEnv = envelopeByMode (p.mixerEnvMode, envelopes.env1MixDelayed, envelopes.env2MixDelayed);
    // Only mix2 is clamped to 0..1, because it carries the mixer envelope; q maps 0 to 0 and 1 to
    // 1.
    const float mix2 = clampf (q (mixerEnvSmoother.process (mixEnv * curveOf (p.mixerDynamics) / 255.0f * p.mixerEnv) + p.mixerDco2), 0.0f, 1.0f);
    const float mix1 = q (p.mixerDco1);

    // Filter control
    const float cutoffBase = cutoffSmoother.process (cutoffBaseTarget (pressure));
    const float lfoTerm = 0.467f * fade * lfo * (p.modulationWheel * 0.27f * p.modWheelVcfLfo + p.vcfLfo);
    const float keyTerm = (basePitch * 1.2048193f - 43.373497f) * p.vcfKeyFollow * keyFollowScale;
    const float vcfEnv = envelopeByMode (p.vcfEnvMode, envelopes.env1FilterDelayed, envelopes.env2FilterDelayed);
    const float envTerm = 1.23f * vcfEnvSmoother.process (vcfEnv * p.vcfEnv * curveOf (p.vcfDynamics) / 255.0f);
    const float cutoff = tuning->cutoffOffset + cutoffBase + lfoTerm + keyTerm + envTerm;

    const float rawResonance = p.vcfResonance;
    const bool boost = p.vcfResoBoost;
    // The power is recomputed only when the raw resonance changes.
    if (rawResonance != cachedResonanceInput)
    {
        cachedResonanceInput = rawResonance;
        cachedResonancePow = rawResonance > 0.0f ? std::pow (rawResonance, 0.4f) : 0.0f;
    }
    // Without boost, a positive cutoff lowers the resonance. Raw 1 gives 1.005, and a cutoff of 2
    // brings it to 0.909.
    float resonance = 0.375f * cachedResonancePow + 0.63f;
    if (boost)
        resonance *= 0.997f;
    else
        resonance -= std::max (0.0f, 0.048f * cutoff);

    c.cutoff = cutoff;
    c.resonance = resonance;

    // Amplifier
    const float ampEnv = vcaEnvSmoother.process (p.vcaEnvMode == 0 ? envelopes.gateDelayed : envelopes.env2MixDelayed);
    const float pressureTime = p.mpeEnabled ? 800.0f : 40.0f;
    if (pressureSmoother.time != pressureTime)
        pressureSmoother.setTime (pressureTime);

    const float pressureGain = p.aftertouchSelect == 3
                                   ? 1.0f - 0.5f * p.aftertouchIntensity + 1.5f * p.aftertouchIntensity * pressure
                                   : 1.0f;
    const float velocityGain = velocityGains[curveIndex (p.vcaDynamics)];
    // setNoteOn raises resetSmoothers on a restart, so the pressure and velocity gains jump rather
    // than glide from the previous note.
    if (resetSmoothers)
    {
        resetSmoothers = false;
        pressureSmoother.jump (pressureGain);
        velocitySmoother.jump (velocityGain);
    }
    const float smoothedPressure = pressureSmoother.process (pressureGain);
    const float smoothedVelocity = velocitySmoother.process (velocityGain);

    c.audible = vcaActive;
    if (vcaActive)
    {
        const float vcaLevel = p.vcaLevel;
        // levelGain is cached and recomputed only when vcaLevel changes.
        if (vcaLevel != levelInput)
        {
            levelInput = vcaLevel;
            levelGain = fastpow2 (5.9999857f * (vcaLevel - 1.0f));
        }
        const float g = 0.25f * smoothedPressure * smoothedVelocity * levelGain;
        // c.gain is written only while the VCA is active, and process reads it only when c.audible
        // is set.
        c.gain = g * ampEnv * (0.3f * g + 0.7f);
    }
    c.gainLeft = tuning->gainLeft;
    c.gainRight = tuning->gainRight;
    c.pitch1 = pitch1;
    c.pitch2 = pitch2;
    c.mix1 = mix1;
    c.mix2 = mix2;
    return true;
}

bool SynthVoice::process (float& left, float& right) noexcept
{
    VoiceControl c;
    // A false return from prepare means an idle-skipped sample, where nothing runs and nothing is
    // added.
    if (! prepare (c))
        return false;

    const ParamHelper& p = params;
    const float pitch1 = c.pitch1, pitch2 = c.pitch2, mix1 = c.mix1, mix2 = c.mix2;

    // Oscillators
    float a0, a1, b0, b1;
    const int mode = p.assignMode;
    // A spread of 0.01 or less, or a non-unison mode, renders one side and copies it to both
    // channels.
    if (p.unisonSpread <= 0.01f || ! (mode == 1 || mode == 4 || mode == 5))
    {
        processDco (*dcoA, unisonA, a0, a1, pitch1, pitch2, mix1, mix2, 1.0f, 0.0f);
        b0 = a0;
        b1 = a1;
    }
    else
    {
        const float spread = p.unisonSpread;
        float l0, l1, r0, r1;
        processDco (*dcoA, unisonA, l0, l1, pitch1, pitch2, mix1, mix2, -1.0f, spread);
        processDco (*dcoB, unisonB, r0, r1, pitch1, pitch2, mix1, mix2, 1.0f, spread);
        const float halfSpread = spread * 0.5f;
        // This is a mid/side blend. Spread 1 gives a0 = l0 and b0 = r0, and a small spread is
        // nearly mono.
        a0 = 0.5f * (l0 + r0) + halfSpread * (l0 - r0);
        b0 = 0.5f * (l0 + r0) - halfSpread * (l0 - r0);
        a1 = 0.5f * (l1 + r1) + halfSpread * (l1 - r1);
        b1 = 0.5f * (l1 + r1) - halfSpread * (l1 - r1);
    }

    const float rawResonance = p.vcfResonance;
    const bool boost = p.vcfResoBoost;
    // The drive into the filter and the gain after it multiply to 1 (0.4 × 2.5, 0.2 × 5).
    const float drive = boost ? 0.4f : 0.2f;
    float outA, outB;
    filterHandler->process (a0 * drive, a1 * drive, b0 * drive, b1 * drive, c.cutoff, c.resonance, rawResonance, boost, outA, outB);
    const float invDrive = boost ? 2.5f : 5.0f;
    outA *= invDrive;
    outB *= invDrive;

    // Output is added, not written, so the voices sum into the caller's buffers. The filter runs
    // even while the voice is inaudible.
    if (c.audible)
    {
        left += outA * c.gain * c.gainLeft;
        right += outB * c.gain * c.gainRight;
    }
    return true;
}
