/*
 * Runs one synth voice. setNoteOn starts a note, stepEnvelopes advances the envelopes,
 * finishControl turns parameters and envelopes into pitches, mix, cutoff, resonance and gain, and
 * process renders the oscillators through the filter. prepareLanes does the control step for
 * twelve voices at once: each awake voice steps its envelopes, then either computes alone through
 * finishControl or gathers its inputs into VoiceControlLanes rows, where groups of four are
 * computed in f4 arithmetic. A voice whose last result would repeat is marked settled and may
 * coast instead of computing. inputsVersion, the mirror bytes and the LFO terms tell when a stored
 * result no longer stands.
 */
#include "engine/voice/SynthVoice.h"

#include "engine/CpuFeatures.h"
#include "engine/voice/DcoLanes.h"
#include "engine/voice/Rv3kTables.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <immintrin.h>
#include <optional>

namespace
{
    // A NaN passes through unchanged, because both comparisons are false; groupMix2's two selects
    // behave the same way.
    inline float clampf (float x, float lo, float hi) noexcept { return x < lo ? lo : (x > hi ? hi : x); }

    // Start phase in 0..1 from a seed product (low 31 bits).
    inline float unitPhase (int32_t s) noexcept { return (float) ((uint32_t) s & 0x7FFFFFFFu) * 4.656613e-10f; }

    // envelopeByMode() as a source and a sign, chosen once for many voices.
    inline const float EnvelopeProcessor::*envelopeSource (int mode, const float EnvelopeProcessor::*env1,
                                                           const float EnvelopeProcessor::*env2) noexcept
    {
        // Modes 0 and 1 read env2 and the rest read env1. Together with envelopeNegated (modes 0
        // and 2) this reproduces envelopeByMode; for example, mode 2 gives -env1.
        return mode == 0 || mode == 1 ? env2 : env1;
    }
    inline bool envelopeNegated (int mode) noexcept { return mode == 0 || mode == 2; }

    // Comparing bit patterns instead of values tells -0 from +0 and finds a NaN equal to itself. A
    // "stood still" check therefore passes only when the next computation would see exactly the
    // same float.
    inline uint32_t bitsOf (float x) noexcept
    {
        uint32_t b;
        std::memcpy (&b, &x, sizeof (b));
        return b;
    }

    // Any mode above 2 falls through to env1.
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
        const int r = std::rand();
        // The seed steps by multiplication (lanes::nextSeed shows it lane by lane), so a zero seed
        // would stay zero forever; 12 takes its place.
        phaseSeed = r == 0 ? 12 : r;
    }
    filterHandler = std::make_unique<FilterHandler>();
    portamento = std::make_unique<Portamento>();
    dcoA = std::make_unique<Dco> (p);
    dcoB = std::make_unique<Dco> (p);
    for (int j = 0; j < 6; ++j)
    {
        unisonA.push_back (std::make_unique<Dco> (p));
        unisonB.push_back (std::make_unique<Dco> (p));
    }

    // Each unison pair consumes four seeds in a row, so phaseSeed advances four steps per pair, 24
    // over the six pairs, and every oscillator draws its own seed.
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

    // This voice's entry in the shared tuning table; stepEnvelopes refreshes the calibration from
    // it.
    tuning = &p.voiceTunings->forVoice (voiceIndex);
    // Key 60's MPE state, or restingNoteState when there is no table, so mpeNote is valid before
    // the first note.
    mpeNote = noteStateFor (60);
    // A default rate until the host sets one; the call also fixes idleLimit and the DCO rates.
    setSampleRate (44100.0f);
    // A fixed per-voice pitch factor, 0.999955 plus a small rand()-scaled term. finishControl
    // multiplies it into the played pitch, and the lane path uses it through the pitchScale row.
    pitchScale = (float) std::rand() * 4.1909516e-14f + 0.999955f;
    // Fills velocityCurves and velocityGains for the initial velocity, so every curve index holds
    // a value before the first note.
    updateVelocityCurves();
}

void SynthVoice::setSampleRate (float rate)
{
    sampleRate = rate;
    // The DCOs run at twice the voice rate; processDco takes two DCO samples for each output
    // sample.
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
    // Portamento coefficients are set for 44100 Hz. At 88200 this factor is 2, and every glide
    // coefficient doubles with it.
    portamento->rateFactor = rate / 44100.0f;
    // Two seconds of samples, kept a multiple of 12. At 44100, (int)(44100 × 0.16666667) = 7350,
    // and 12 × 7350 = 88200.
    idleLimit = 12 * (int) ((float) (int) rate * 0.16666667f);
    // A new wake-up count makes prepareLanes drop its dormant and coasting marks, so the rate
    // change reaches every voice.
    ++params.voiceWakeups;
    // Any change to what gatherLane copies bumps inputsVersion; the lane path then regathers this
    // voice, and no settled result of it counts.
    ++inputsVersion;
}

MpeNoteState* SynthVoice::noteStateFor (int k) noexcept
{
    // Keys outside 0..127, or a missing MPE table, share restingNoteState, so the result is never
    // null.
    if (params.mpeNotes != nullptr && k >= 0 && k < 128)
        return &params.mpeNotes[k];
    return &restingNoteState;
}

void SynthVoice::updateVelocityCurves() noexcept
{
    // Recorded so setNoteOn can tell when the velocity has moved away from the curves.
    curvesVelocity = velocity;
    ++inputsVersion;
    for (int d = 0; d < 4; ++d)
    {
        // Example: velocity 0.5 with d = 2 gives index 63, curve value 126 and gain 126 / 255 ≈
        // 0.494.
        velocityCurves[d] = (float) Rv3kTables::velocityCurve (d, velocity);
        velocityGains[d] = velocityCurves[d] / 255.0f;
    }
}

SynthVoice::StepSettings SynthVoice::stepSettings() const noexcept
{
    StepSettings s;
    s.gateAmp = params.vcaEnvMode == 0;
    s.mts = params.mtsEnabled;
    s.mpeExpression = params.mpeEnabled && params.mpeSettings != nullptr;
    // crossfade is read only where MPE expression is on; otherwise it keeps StepSettings' default.
    if (s.mpeExpression)
        s.crossfade = params.mpeSettings->crossfade2;
    return s;
}

bool SynthVoice::isFree() const noexcept
{
    // The amplifier's envelope decides: the gate envelope in VCA mode 0, envelope 2 in any other
    // mode.
    const auto& amp = params.vcaEnvMode != 0 ? envelopes.envelope2 : envelopes.gateEnvelope;
    return amp.isFinished();
}

float SynthVoice::cutoffBaseTarget (float pressure) const noexcept
{
    float pressureTerm = 0.0f;
    // Only aftertouch mode 2 feeds the cutoff: the per-note pressure under MPE, otherwise channel
    // pressure × 0.315. groupFilter repeats this in the same order.
    if (params.aftertouchSelect == 2)
        pressureTerm = params.aftertouchIntensity * (params.mpeEnabled ? pressure : channelPressure * 0.315f);
    return (mpeNote->masterBend + params.modulationWheel) * params.modWheelVcfRange + 1.245f * params.vcfCutoff - 0.01f + pressureTerm;
}

void SynthVoice::setNoteOn (int newChannel, int newNote, bool retrigger, float newVelocity, int newKey) noexcept
{
    wake();
    ++inputsVersion;
    // The MPE state is looked up by newKey, which can differ from the sounding note newNote.
    mpeNote = noteStateFor (newKey);
    channel = newChannel;
    key = newKey;

    // Notes below 36 count as 36. Note 60 gives k = 24, and a key follow of 0.5 then gives
    // lround(0.25 × 0.5 × 24) = 3.
    const float k = (float) (std::max (newNote, 36) - 36);
    env1KeyFollow = (float) std::lround (0.25f * params.env1.keyFollow * k);
    env2KeyFollow = (float) std::lround (0.25f * params.env2.keyFollow * k);

    dcoA->noteStarted = dcoB->noteStarted = true;
    for (auto& d : unisonA)
        d->noteStarted = true;
    for (auto& d : unisonB)
        d->noteStarted = true;
    // With lane sections attached, each of them starts the note in this voice's lane.
    if (laneSections != nullptr)
        for (int s = 0; s < sectionCount; ++s)
            laneSections[s].startNote (lane);

    // Read once; both cutoff jumps below use it.
    const float pressure = expressionPressure (stepSettings());
    // The cutoff smoother jumps to its target instead of gliding from the previous note's value.
    cutoffSmoother.jump (cutoffBaseTarget (pressure));

    // A fresh attack (amplifier envelope not active, or retrigger requested) re-seeds the unison
    // phases, takes the new velocity and restarts the envelopes. A note played while the gate is
    // held and the envelope runs keeps the old velocity.
    if (! ampEnvelopeActive (params.vcaEnvMode == 0) || retrigger)
    {
        for (int j = 0; j < 6; ++j)
        {
            int32_t s = phaseSeed;
            for (int m = 0; m <= j; ++m)
                s = nextSeed (s);
            // Seed j steps j + 1 times from phaseSeed, and j / 6 spreads the six unison voices
            // around the cycle. A seed phase of 0.4 at j = 5 gives 1.2333, which wraps to 0.2333.
            float phase = unitPhase (s) + (float) j / 6.0f;
            while (phase >= 1.0f)
                phase -= 1.0f;
            // Only unisonA and lane sections 1 to 6 receive the new phases; both phases of each
            // DCO start at the same point.
            unisonA[(size_t) j]->setPhases (phase, phase);
            if (laneSections != nullptr)
                laneSections[1 + j].setPhases (lane, phase, phase);
        }
        // Six steps, so the next note's seeds continue on from these.
        for (int m = 0; m < 6; ++m)
            phaseSeed = nextSeed (phaseSeed);

        velocity = newVelocity;
        bendSmoother.jump (params.bendRange * params.pitchWheel);
        // resetSmoothers makes the next control step jump the pressure and velocity smoothers
        // straight to their targets.
        resetSmoothers = true;
        dcoEnvSmoother.value = 0.0f;
        envelopes.noteStart (true);
    }

    float retune = 0.0f;
    // An out-of-range note plays pitch 60; under MTS it is still retuned by the note number as
    // given.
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

    // With the gate off, the envelopes start again through noteStart(false). With
    // portamentoOffWhenNotOverlap set, the glide restarts at the new pitch, so a detached note
    // does not slide.
    if (! gate)
    {
        cutoffSmoother.jump (cutoffBaseTarget (pressure));
        envelopes.noteStart (false);
        velocity = newVelocity;
        if (params.portamentoOffWhenNotOverlap)
        {
            const float again = params.mtsEnabled ? mtsRetuning (newNote) : 0.0f;
            portamento->glided = notePitch + mpeNote->noteBend + again;
            noteBendSmoother.jump (retune + mpeNote->noteBend);
        }
    }

    gate = true;
    note = newNote;
    tuning->flag = true;
    // Keeps velocityCurves in step with whichever velocity this note ended up with.
    if (velocity != curvesVelocity)
        updateVelocityCurves();
}

void SynthVoice::processDco (Dco& section, std::vector<std::unique_ptr<Dco>>& unison, float& out0, float& out1,
                             float pitch1, float pitch2, float mix1, float mix2, float direction, float spread) noexcept
{
    // With direction 1, unisonDetune 1 gives 0.25 and unisonDetune 0 gives -0.25. Any detune that
    // is negative after the direction is applied is scaled by 0.8, which turns that -0.25 into
    // -0.2.
    float detune = (params.unisonDetune * 0.5f - 0.25f) * direction;
    if (detune < 0.0f)
        detune *= 0.8f;
    // Shifts the main section by half the spread times the detune; with spread 0 it plays
    // unshifted.
    const float offset = spread * 0.5f * detune;

    // Two DCO samples per output sample, because the DCOs run at twice the rate; both carry the
    // same pitches and mixes.
    section.process (out0, pitch1 + offset, pitch2 + offset, mix1, mix2);
    section.process (out1, pitch1 + offset, pitch2 + offset, mix1, mix2);

    const int mode = params.assignMode;
    // Modes 1 and 4 add the first unison DCO, mode 4 an octave below. Mode 5 adds all six at the
    // same detune. Any other mode plays the section alone.
    if (mode == 1 || mode == 4)
    {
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

// Steps the MPE state, calibration and envelopes for one sample and reports whether the voice ran.
// It returns false only under the idle skip, which changes nothing but idleCount.
inline __attribute__ ((always_inline)) bool SynthVoice::stepEnvelopes (bool& vcaActive, const StepSettings& s) noexcept
{
    // Idle skip: finished voices settle on every 12th sample for two seconds, then stop.
    if (envelopes.envelope1.isFinished() && envelopes.envelope2.isFinished())
    {
        // old is the count before this sample. With a stride of 12, counts 0 to 10 skip and 11
        // runs, and so on, until old reaches idleLimit; from then on every sample returns false.
        const int old = idleCount++;
        if (old >= idleLimit || (old + 1) % idleStride != 0)
        {
            // Clamped so idleCount stops growing while the voice stays idle.
            if (idleCount > idleLimit)
                idleCount = idleLimit;
            return false;
        }
    }

    mpeNote->advance (params.sampleCount);
    // A calibration change counts as an input change for the lane path.
    if (tuning->refresh (calibration, calibrationSeen))
        ++inputsVersion;

    // Read before envelopes.process, so it reflects the amplifier envelope as it stood when this
    // sample began.
    vcaActive = ampEnvelopeActive (s.gateAmp);

    // The first callback tells the envelopes whether the voice sounds; the second fills both
    // envelopes' settings, with calibration scaling the times. A true result bumps inputsVersion,
    // which makes gatherLane copy the envelope values again.
    if (envelopes.process ([this] { return isSounding(); },
                           [this] (EnvelopeProcessor::Settings& s1, EnvelopeProcessor::Settings& s2)
        {
            const ParamHelper& h = params;
            s1 = { h.env1.attack * calibration.attackScale, h.env1.decay * calibration.decayScale,
                   h.env1.release * calibration.releaseScale, env1KeyFollow, h.env1.sustain };
            s2 = { h.env2.attack * calibration.attackScale, h.env2.decay * calibration.decayScale,
                   h.env2.release * calibration.releaseScale, env2KeyFollow, h.env2.sustain };
        }))
        ++inputsVersion;

    return true;
}

// The scalar control step. On false, c is left untouched and must not be used.
bool SynthVoice::prepare (VoiceControl& c) noexcept
{
    const StepSettings s = stepSettings();
    bool vcaActive = false;
    if (! stepEnvelopes (vcaActive, s))
        return false;
    finishControl (c, vcaActive, noteBendTarget (s), expressionPressure (s));
    return true;
}

// Every line here has a twin in groupPitch, groupMix2, groupFilter or groupGain, with the
// operations in the same order. Change both together, or lone voices and lanes stop agreeing bit
// for bit.
inline __attribute__ ((always_inline)) void SynthVoice::finishControl (VoiceControl& c, bool vcaActive,
                                                                      float noteBendTarget, float pressure) noexcept
{
    const ParamHelper& p = params;

    // Pitch
    const float noteBend = noteBendSmoother.process (noteBendTarget);
    const float target = notePitch + noteBend;
    float pitch = target;
    const float t = p.portamentoTime;
    // At 0.0001 or below there is no glide, and glided is left as it was.
    if (t > 0.0001f)
    {
        if (p.portamentoOn)
        {
            if (t != portamento->lastTime)
            {
                portamento->lastTime = t;
                // The coefficient is cubic in the time. At 44100, t = 0.1 gives 0.001 × 200000 =
                // 200, so each sample moves glided 1/201 of the way to the target.
                portamento->coefficient = t * t * t * 200000.0f * portamento->rateFactor;
                ++inputsVersion;
            }
            portamento->glided = (portamento->glided * portamento->coefficient + target) / (portamento->coefficient + 1.0f);
            pitch = portamento->glided;
        }
        else
            portamento->glided = target;
    }

    const float basePitch = pitch * pitchScale + 12.0f * p.octave + p.fineTune;
    const float bend = bendSmoother.process (p.bendRange * p.pitchWheel);
    float vibratoDepth = p.modulationWheel * 4.0f * p.modWheelDcoLfo;
    if (p.aftertouchSelect == 1)
        vibratoDepth += 0.3f * p.aftertouchIntensity * pressure;

    // The smoothed envelope is scaled by the DCO dynamics' velocity curve (0..255) over 255.
    const float dcoEnv = dcoEnvSmoother.process (envelopeByMode (p.dcoEnvMode, envelopes.env1Pitch, envelopes.env2Pitch))
                         * curveOf (p.dcoDynamics) / 255.0f;

    const float lfo = p.lfo->output;
    const float fade = p.lfo->delayGain;
    const float common = basePitch + bend + 6.0f * vibratoDepth * lfo;
    const float pitch1 = common - 11.9998f + 6.0f * p.dco1Lfo * fade * lfo + dcoEnv * p.dco1Env
                         + 12.0f * p.dco1Range + p.dco1Tune + calibration.dco1Offset;
    const float pitch2 = common - 12.0f + 6.0f * p.dco2Lfo * fade * lfo + dcoEnv * p.dco2Env
                         + 12.0f * p.dco2Range + p.dco2Tune + p.dco2FineTune + calibration.dco2Offset;

    // Mixer
    const auto q = [] (float x) { return (0.3f * x + 0.7f) * x; };
    const float mixEnv = envelopeByMode (p.mixerEnvMode, envelopes.env1MixDelayed, envelopes.env2MixDelayed);
    // q(x) = (0.3x + 0.7)x keeps 0 and 1 fixed and gives 0.425 at 0.5. Only DCO 2's share is
    // clamped to 0..1; DCO 1's is shaped without a clamp.
    const float mix2 = clampf (q (mixerEnvSmoother.process (mixEnv * curveOf (p.mixerDynamics) / 255.0f * p.mixerEnv) + p.mixerDco2), 0.0f, 1.0f);
    const float mix1 = q (p.mixerDco1);

    // Filter control
    const float cutoffBase = cutoffSmoother.process (cutoffBaseTarget (pressure));
    const float lfoTerm = 0.467f * fade * lfo * (p.modulationWheel * 0.27f * p.modWheelVcfLfo + p.vcfLfo);
    const float keyTerm = (basePitch * 1.2048193f - 43.373497f) * p.vcfKeyFollow * keyFollowScale;
    const float vcfEnv = envelopeByMode (p.vcfEnvMode, envelopes.env1FilterDelayed, envelopes.env2FilterDelayed);
    const float envTerm = 1.23f * vcfEnvSmoother.process (vcfEnv * p.vcfEnv * curveOf (p.vcfDynamics) / 255.0f);
    const float cutoff = calibration.cutoffOffset + cutoffBase + lfoTerm + keyTerm + envTerm;

    const float rawResonance = p.vcfResonance;
    const bool boost = p.vcfResoBoost;
    // std::pow runs only when the resonance setting changes. The version bump tells the lane path
    // to regather its resonancePow row.
    if (rawResonance != cachedResonanceInput)
    {
        cachedResonanceInput = rawResonance;
        cachedResonancePow = rawResonance > 0.0f ? std::pow (rawResonance, 0.4f) : 0.0f;
        ++inputsVersion;
    }
    // A cached power of 1 gives 1.005. Without boost and at cutoff 2, this becomes 1.005 - 0.096 =
    // 0.909; a negative cutoff takes nothing off.
    float resonance = 0.375f * cachedResonancePow + 0.63f;
    if (boost)
        resonance *= 0.997f;
    else
        resonance -= std::max (0.0f, 0.048f * cutoff);

    c.cutoff = cutoff;
    c.resonance = resonance;

    // Amplifier
    const float ampEnv = vcaEnvSmoother.process (p.vcaEnvMode == 0 ? envelopes.gateDelayed : envelopes.env2MixDelayed);
    // Pressure smooths more slowly under MPE; setTime runs only when the time differs.
    const float pressureTime = p.mpeEnabled ? 800.0f : 40.0f;
    if (pressureSmoother.time != pressureTime)
        pressureSmoother.setTime (pressureTime);

    // Aftertouch mode 3 scales the gain with pressure. At intensity 1, pressure 0 gives 0.5 and
    // pressure 1 gives 2.
    const float pressureGain = p.aftertouchSelect == 3
                                   ? 1.0f - 0.5f * p.aftertouchIntensity + 1.5f * p.aftertouchIntensity * pressure
                                   : 1.0f;
    const float velocityGain = velocityGains[curveIndex (p.vcaDynamics)];
    // After a note start, these two smoothers jump to their targets instead of gliding. The flag
    // is cleared here or by gatherLane, whichever path runs.
    if (resetSmoothers)
    {
        resetSmoothers = false;
        pressureSmoother.jump (pressureGain);
        velocitySmoother.jump (velocityGain);
    }
    const float smoothedPressure = pressureSmoother.process (pressureGain);
    const float smoothedVelocity = velocitySmoother.process (velocityGain);

    c.audible = vcaActive;
    // gain is written only while the amplifier is active, so readers must check audible first.
    if (vcaActive)
    {
        const float vcaLevel = p.vcaLevel;
        if (vcaLevel != levelInput)
        {
            levelInput = vcaLevel;
            // Level 1 gives about 2^0 = 1, and level 0 gives about 2^-6. fastpow2 runs only when
            // the level setting changes.
            levelGain = fastpow2 (5.9999857f * (vcaLevel - 1.0f));
            ++inputsVersion;
        }
        const float g = 0.25f * smoothedPressure * smoothedVelocity * levelGain;
        // g × (0.3g + 0.7) shapes the gain the way q shapes the mixer levels.
        c.gain = g * ampEnv * (0.3f * g + 0.7f);
    }
    c.gainLeft = calibration.gainLeft;
    c.gainRight = calibration.gainRight;
    c.pitch1 = pitch1;
    c.pitch2 = pitch2;
    c.mix1 = mix1;
    c.mix2 = mix2;
}

// Renders one stereo sample of this voice into left and right, adding to what they hold. It
// returns false, adding nothing, when the control step was idle-skipped.
bool SynthVoice::process (float& left, float& right) noexcept
{
    VoiceControl c;
    if (! prepare (c))
        return false;

    const ParamHelper& p = params;
    const float pitch1 = c.pitch1, pitch2 = c.pitch2, mix1 = c.mix1, mix2 = c.mix2;

    // Oscillators
    float a0, a1, b0, b1;
    const int mode = p.assignMode;
    // Without spread, or in an assign mode with no unison, one section plays both channels.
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
        // Sections A and B detune in opposite directions, and spread widens both.
        processDco (*dcoA, unisonA, l0, l1, pitch1, pitch2, mix1, mix2, -1.0f, spread);
        processDco (*dcoB, unisonB, r0, r1, pitch1, pitch2, mix1, mix2, 1.0f, spread);
        const float halfSpread = spread * 0.5f;
        // Spread 1 gives a0 = l0 and b0 = r0; spread 0.5 gives a0 = 0.75 l0 + 0.25 r0; a spread
        // near 0 gives both channels the mean.
        a0 = 0.5f * (l0 + r0) + halfSpread * (l0 - r0);
        b0 = 0.5f * (l0 + r0) - halfSpread * (l0 - r0);
        a1 = 0.5f * (l1 + r1) + halfSpread * (l1 - r1);
        b1 = 0.5f * (l1 + r1) - halfSpread * (l1 - r1);
    }

    const float rawResonance = p.vcfResonance;
    const bool boost = p.vcfResoBoost;
    // The filter inputs are scaled by drive and its outputs by the reciprocal (0.4 and 2.5, or 0.2
    // and 5).
    const float drive = boost ? 0.4f : 0.2f;
    float outA, outB;
    filterHandler->process (a0 * drive, a1 * drive, b0 * drive, b1 * drive, c.cutoff, c.resonance, rawResonance, boost, outA, outB);
    const float invDrive = boost ? 2.5f : 5.0f;
    outA *= invDrive;
    outB *= invDrive;

    // The filter runs even when the amplifier is off, so its state keeps advancing; only audible
    // voices add to the sum.
    if (c.audible)
    {
        left += outA * c.gain * c.gainLeft;
        right += outB * c.gain * c.gainRight;
    }
    return true;
}

namespace
{
    // Four voices' one-pole smoothers side by side.
    struct SmootherLanes
    {
        lanes::f4 value, a, b;

        // The one-pole step with its state and coefficients as the rows hold them: value, a and b
        // sit at rows smootherIn + 3s, + 1 and + 2.
        lanes::f4 process (lanes::f4 target) noexcept { return value = (value * a + target) * b; }
    };
}

namespace
{
    // The note state's fields that its smoothing and the voice read, by their bits: the bend
    // glide's feedback, gain, rate and value, then the pressure, timbre, master bend and bend targets.
    static_assert (offsetof (MpeNoteState, noteBend) == offsetof (MpeNoteState, bendGlideFeedback) + 12
                   && offsetof (MpeNoteState, pressureTarget) == offsetof (MpeNoteState, noteBend) + 4
                   && offsetof (MpeNoteState, noteBendTarget) == offsetof (MpeNoteState, pressureTarget) + 12);
    // Two vector copies cover eight consecutive fields, whose offsets the asserts above fix, so
    // readsAsItWas can compare them with two vector comparisons.
    inline void restOf (const MpeNoteState& m, lanes::i4& glide, lanes::i4& targets) noexcept
    {
        std::memcpy (&glide, &m.bendGlideFeedback, sizeof (glide));
        std::memcpy (&targets, &m.pressureTarget, sizeof (targets));
    }

    // Coasting needs no note retuning and no pressure from the note state (its crossfade lies elsewhere).
    inline bool mayCoast (bool mts, bool mpeExpression, bool pressureUsed) noexcept
    {
        return ! mts && ! (pressureUsed && mpeExpression);
    }
}

namespace
{
    // Checked once at static initialisation; sameParams chooses the AVX loop by it.
    const bool paramsAvx = processorHasAvx();

    // The settings' mirrors against those last seen, 32 bytes at a time.
    __attribute__ ((target ("avx"), noinline)) bool sameParamsAvx (const unsigned char* now, const unsigned char* seen) noexcept
    {
        static_assert (VoiceControlLanes::paramsCapacity % 32 == 0);
        __m256 differ = _mm256_setzero_ps();
        for (int k = 0; k < VoiceControlLanes::paramsCapacity; k += 32)
            differ = _mm256_or_ps (differ, _mm256_xor_ps (_mm256_loadu_ps (reinterpret_cast<const float*> (now + k)),
                                                          _mm256_loadu_ps (reinterpret_cast<const float*> (seen + k))));
        // XOR of equal bytes is zero, so the OR over all chunks is zero only when every byte
        // matches, which testz reports.
        return _mm256_testz_si256 (_mm256_castps_si256 (differ), _mm256_castps_si256 (differ)) != 0;
    }
}

// Marks voice l as coasting when its next computation would repeat. That requires the note's
// smoothing at rest (timbre and pressure at their targets, and the bend glide's next step, in the
// same order, giving noteBend's own bits), envelopes still running, and quiet samples ahead. It
// stores the bits that readsAsItWas later checks.
__attribute__ ((noinline)) void SynthVoice::startCoasting (SynthVoice& v, int l, VoiceControlLanes& c,
                                                          const StepSettings& s, bool pressureUsed) noexcept
{
    auto& e = v.envelopes;
    const MpeNoteState& m = *v.mpeNote;
    // The note's smoothing must rest: it would leave every field as it is.
    if (! mayCoast (s.mts, s.mpeExpression, pressureUsed) || (e.envelope1.isFinished() && e.envelope2.isFinished())
        || m.timbre < m.timbreTarget || m.timbre > m.timbreTarget
        || m.pressure < m.pressureTarget || m.pressure > m.pressureTarget
        || bitsOf ((m.noteBend * m.bendGlideFeedback + m.noteBendTarget) * m.bendGlideGain) != bitsOf (m.noteBend))
        return;
    // No quiet samples ahead, so there is nothing to skip.
    const int quiet = e.quietSamples();
    if (quiet <= 0)
        return;
    auto& r = c.rest[l];
    restOf (m, r.glide, r.targets);
    r.timbre = bitsOf (m.timbre);
    r.pressure = bitsOf (m.pressure);
    r.channelPressure = bitsOf (v.channelPressure);
    // The envelopes begin their quiet stretch; each coasted sample then calls skipQuiet.
    e.beginQuiet (quiet);
    c.coasting |= 1 << l;
}

// What a coasting voice reads besides its envelopes (the note state, the pressures, its
// calibration) is as it was when it began to coast.
__attribute__ ((always_inline)) inline bool SynthVoice::readsAsItWas (const SynthVoice& v, int l, const VoiceControlLanes& c,
                                                                     bool pressureUsed) noexcept
{
    using lanes::i4;
    // True when every stored bit matches. The livesAt test fails once the voice's smoothers live
    // anywhere but this lane's rows, and channel pressure counts only when pressure is used.
    const auto& r = c.rest[l];
    i4 glide, targets;
    restOf (*v.mpeNote, glide, targets);
    return v.noteBendSmoother.livesAt (&c.rows[VoiceControlLanes::smootherRow][l])
        && lanes::all ((glide == r.glide) & (targets == r.targets))
        && bitsOf (v.mpeNote->timbre) == r.timbre && bitsOf (v.mpeNote->pressure) == r.pressure
        && (! pressureUsed || bitsOf (v.channelPressure) == r.channelPressure)
        && v.tuning->unchangedSince (v.calibrationSeen);
}

// Keeps coasting only the voices that are both coasting and settled, advancing each survivor by
// one quiet sample, and returns their mask.
__attribute__ ((always_inline)) inline int SynthVoice::keepCoasting (SynthVoice* const* voices, VoiceControlLanes& c,
                                                        const StepSettings& s, bool pressureUsed) noexcept
{
    using lanes::i4;
    // The envelopes' states (and so the amplitude envelope's bit) move only at a tick or a note
    // start, and either ends the quiet samples; the settings they are read by lie in the mirrors.
    int coasted = 0;
    // When coasting is not allowed, coasted stays 0 and every coasting voice drops out.
    if (mayCoast (s.mts, s.mpeExpression, pressureUsed))
        for (int left = c.coasting & c.settled; left != 0; left &= left - 1)
        {
            const int l = std::countr_zero ((unsigned) left);
            SynthVoice& v = *voices[l];
            auto& e = v.envelopes;
            // A voice that fails here stops coasting; it runs normally until startCoasting accepts
            // it again.
            if (e.mayStayQuiet() && readsAsItWas (v, l, c, pressureUsed))
            {
                e.skipQuiet();
                coasted |= 1 << l;
            }
        }
    c.coasting = coasted;
    return coasted;
}

namespace
{
    // The rows of VoiceControlLanes::rows, and the smoothers' order in them.
    enum { noteBendS, bendS, dcoEnvS, mixerEnvS, cutoffS, vcfEnvS, vcaEnvS, pressureS, velocityS, smootherCount };
    // The gathered input rows come first, then three rows per smoother (value, a, b) from
    // smootherIn on: 22 input rows plus 27 smoother rows make rowCount 49.
    enum
    {
        noteBendIn, notePitchIn, glidedIn, coefficientIn, pitchScaleIn, pressureIn, dcoEnvIn, dcoCurveIn,
        dco1OffsetIn, dco2OffsetIn, mixEnvIn, mixCurveIn, masterBendIn, channelPressureIn, keyFollowScaleIn,
        vcfEnvIn, vcfCurveIn, cutoffOffsetIn, resonancePowIn, ampEnvIn, velocityGainIn, levelGainIn,
        smootherIn, rowCount = smootherIn + 3 * smootherCount
    };
    // stride == voices means a smoother's three values lie one row apart in the same column.
    static_assert (rowCount == VoiceControlLanes::rowCount && smootherIn == VoiceControlLanes::smootherRow
                   && ControlSmoother::stride == lanes::voices);

    // The number of set bits in each 4-bit value.
    constexpr int bitsSet[16] = { 0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4 };

    // A group of four where fewer than three voices ran last time runs voice by voice:
    // one voice's scalar arithmetic costs less than a group's.
    __attribute__ ((always_inline)) inline int denseGroups (int ran) noexcept
    {
        // Uses last sample's ran. For example, ran = 0x073 has two voices in group 0 and three in
        // group 1, which gives 0x0F0. After a sample in which no voice ran, every group is sparse.
        int dense = 0;
        for (int grp = 0; grp < lanes::groups; ++grp)
            if (bitsSet[(ran >> (lanes::width * grp)) & 15] >= 3)
                dense |= 15 << (lanes::width * grp);
        return dense;
    }

    const unsigned char* mirrorBytes (const ParamHelper& p) noexcept
    {
        // The mirrors are ParamHelper's ParamMirrors base; both comparisons read paramsCapacity
        // bytes from its start.
        return reinterpret_cast<const unsigned char*> (static_cast<const ParamMirrors*> (&p));
    }

    // The mirrors' bytes (padding included: zero, see ParamMirrors) are those last seen.
    __attribute__ ((always_inline)) inline bool sameParams (const unsigned char* from, const VoiceControlLanes& c) noexcept
    {
        if (paramsAvx)
            return sameParamsAvx (from, c.paramsSeen);
        // In a fixed span (the loop unrolls).
        constexpr int chunks = VoiceControlLanes::paramsCapacity / 16;
        typedef unsigned char u8x16 __attribute__ ((vector_size (16)));
        // Starts as all ones. Each byte comparison gives 0xFF where the bytes are equal and 0
        // where they differ, and the AND keeps a position only if it matched in every chunk.
        u8x16 equal = ~u8x16 {};
#pragma GCC unroll 20
        for (int k = 0; k < chunks; ++k)
        {
            u8x16 now, seen;
            std::memcpy (&now, from + 16 * k, sizeof (now));
            std::memcpy (&seen, c.paramsSeen + 16 * k, sizeof (seen));
            equal &= (u8x16) (now == seen);
        }
        uint64_t halves[2];
        std::memcpy (halves, &equal, sizeof (halves));
        // True only when all 16 bytes of the AND are 0xFF.
        return (halves[0] & halves[1]) == ~uint64_t {};
    }

    // The LFO's terms in prepare()'s order: depth * fade * value for the pitches, 0.467 * fade *
    // value * depth for the filter, depth * value for vibrato, or the value itself where the
    // aftertouch sets the vibrato (the factors of one are exact).
    __attribute__ ((always_inline)) inline lanes::f4 lfoTerms (float lfoValue, float fade, int aftertouchSelect,
                                                               const VoiceControlLanes& c) noexcept
    {
        using lanes::f4;
        // Compared by bits with c.shared, these four numbers tell whether any voice would see a
        // different LFO contribution: lanes 0 and 1 hold the DCO terms, lane 2 the filter term and
        // lane 3 the vibrato term.
        f4 terms = c.lfoDepth * f4 { fade, fade, fade, lfoValue } * f4 { lfoValue, lfoValue, lfoValue, 1.0f } * c.lfoFilterDepth;
        // With aftertouch driving vibrato, the depth depends on each voice's pressure, so only the
        // LFO value itself is watched.
        if (aftertouchSelect == 1)
            terms[3] = lfoValue;
        return terms;
    }

    __attribute__ ((always_inline)) inline lanes::f4 lfoTerms (const ParamHelper& p, const VoiceControlLanes& c) noexcept
    {
        return lfoTerms (p.lfo->output, p.lfo->delayGain, p.aftertouchSelect, c);
    }

    // The settings every voice's arithmetic reads, compared as they lie (ParamMirrors), and
    // the LFO by what it adds (with its depths at zero it adds zero): when one moves, no voice's last computation stands. While no voice
    // stands they are not looked at, and the first look after that counts as a move.
    __attribute__ ((always_inline)) inline void watchShared (const ParamHelper& p, VoiceControlLanes& c) noexcept
    {
        using lanes::f4;
        using lanes::i4;
        // With no settled voice there is nothing to invalidate, so the comparison is skipped.
        // sharedSeen = false makes the next look count as a move.
        if (c.settled == 0)
        {
            c.sharedSeen = false;
            return;
        }
        const auto* const from = mirrorBytes (p);
        if (! sameParams (from, c) || ! c.sharedSeen)
        {
            // A change invalidates every settled result and rebuilds the LFO depths from the new
            // settings.
            std::memcpy (c.paramsSeen, from, sizeof (c.paramsSeen));
            c.settled = 0;
            // What the LFO adds, per unit of its value, as the terms below multiply it.
            c.lfoDepth = f4 { 6.0f * p.dco1Lfo, 6.0f * p.dco2Lfo, 0.467f, 6.0f * (p.modulationWheel * 4.0f * p.modWheelDcoLfo) };
            c.lfoFilterDepth = f4 { 1.0f, 1.0f, p.modulationWheel * 0.27f * p.modWheelVcfLfo + p.vcfLfo, 1.0f };
        }

        const f4 terms = lfoTerms (p, c);
        // Compared by bits, so any change of the LFO value or fade that reaches a term unsettles
        // every voice.
        if (lanes::any ((i4) terms != (i4) c.shared) || ! c.sharedSeen)
        {
            c.shared = terms;
            c.settled = 0;
        }
        c.sharedSeen = true;
    }

    // After a computation: whether the voice's state stood still, with what it was computed.
    __attribute__ ((always_inline)) inline void rememberLane (VoiceControlLanes& c, int l, bool still, bool vcaActive,
                                                              uint32_t version) noexcept
    {
        const int bit = 1 << l;
        // A voice counts as settled only when its state stood still and c.skipSettled allows it.
        // The audible bit and version record what its result was computed under, for laneStands
        // and prepareLanes.
        c.settled = still && c.skipSettled ? c.settled | bit : c.settled & ~bit;
        c.settledAudible = vcaActive ? c.settledAudible | bit : c.settledAudible & ~bit;
        c.settledVersion[l] = version;
    }

    // Which gathered voices' inputs that can move at every sample are what they were (as
    // laneStands() tells one voice), compared by their bits with those last seen, four voices at a time.
    __attribute__ ((always_inline)) inline int unmovedLanes (VoiceControlLanes& c, int gathered, bool pressureUsed) noexcept
    {
        using lanes::i4;
        auto& in = c.rows;
        int unmoved = 0;
        for (int grp = 0; grp < lanes::groups; ++grp)
        {
            const int o = lanes::width * grp;
            const int groupBits = (gathered >> o) & 15;
            if (groupBits == 0)
                continue;
            // Lanes of the voices gathered this sample; other lanes keep their last-seen values,
            // and their differences are masked out below.
            const i4 live = (lanes::splat ((int32_t) groupBits) & i4 { 1, 2, 4, 8 }) != 0;
            i4 moved = lanes::splat ((int32_t) 0);
            const auto follow = [&] (int row, int kept) __attribute__ ((always_inline))
            {
                const i4 now = (i4) lanes::load (&in[row][o]);
                i4 seen;
                std::memcpy (&seen, &c.moving[kept][o], sizeof (seen));
                // Compares bits as int lanes, as laneStands does with bitsOf.
                moved |= now != seen;
                seen = lanes::select (live, now, seen);
                std::memcpy (&c.moving[kept][o], &seen, sizeof (seen));
            };
            follow (noteBendIn, VoiceControlLanes::noteBendMoving);
            follow (masterBendIn, VoiceControlLanes::masterBendMoving);
            if (pressureUsed)
            {
                follow (pressureIn, VoiceControlLanes::pressureMoving);
                follow (channelPressureIn, VoiceControlLanes::channelPressureMoving);
            }
            // Gathered voices whose every-sample inputs kept their bits.
            unmoved |= (groupBits & ~lanes::bits (moved)) << o;
        }
        return unmoved;
    }

    // A group whose every voice that ran stands keeps its values: the groups left to compute.
    __attribute__ ((always_inline)) inline int computingGroups (VoiceControlLanes& c, int gathered, int standing) noexcept
    {
        int computing = 0;
        for (int grp = 0; grp < lanes::groups; ++grp)
        {
            const int o = lanes::width * grp;
            const int groupBits = (gathered >> o) & 15;
            // One voice that does not stand makes the whole group compute. A group where every
            // gathered voice stands adds their count to skipped.
            if ((groupBits & ~(standing >> o)) != 0)
                computing |= 15 << o;
            else
                c.skipped += (uint64_t) bitsSet[groupBits];
        }
        return computing;
    }
}

// The steps every awake voice takes first; false when it did not run.
__attribute__ ((always_inline)) inline bool SynthVoice::startLane (SynthVoice& v, int l, VoiceControlLanes& c,
                                                                  const StepSettings& steps, bool& vcaActive) noexcept
{
    // Same order as the smoother enum, so smoother s sits at row smootherIn + 3s.
    static constexpr ControlSmoother SynthVoice::*smoothers[] = {
        &SynthVoice::noteBendSmoother, &SynthVoice::bendSmoother,   &SynthVoice::dcoEnvSmoother,
        &SynthVoice::mixerEnvSmoother, &SynthVoice::cutoffSmoother, &SynthVoice::vcfEnvSmoother,
        &SynthVoice::vcaEnvSmoother,   &SynthVoice::pressureSmoother, &SynthVoice::velocitySmoother
    };
    static_assert (std::size (smoothers) == smootherCount);
    auto& in = c.rows;
    // When the smoothers live elsewhere (the voice is new to this lane, or was moved), they are
    // moved into this lane's rows. All its gathered inputs are then marked stale, and its settled
    // result is dropped.
    if (! v.noteBendSmoother.livesAt (&in[smootherIn][l]))
    {
        for (int s = 0; s < smootherCount; ++s)
            (v.*smoothers[s]).moveTo (&in[smootherIn + 3 * s][l]);
        c.stale |= 1 << l;
        c.settled &= ~(1 << l);
    }
    // A dormant voice is marked so that prepareLanes skips it until the next wake-up.
    if (v.isDormant())
    {
        v.stayDormant(); // all that stepEnvelopes() would do
        c.dormant |= 1 << l;
        return false;
    }
    // False under the idle skip, meaning the voice did not run this sample.
    return v.stepEnvelopes (vcaActive, steps);
}

// The inputs that can move at every sample, kept for the comparison; true when
// they, the voice's input count and its amplitude envelope bit are what the
// voice's last computation had, and that computation left its state as it was.
__attribute__ ((always_inline)) inline bool SynthVoice::laneStands (SynthVoice& v, int l, VoiceControlLanes& c,
                                                                   const StepSettings& steps, bool pressureUsed,
                                                                   bool vcaActive, float& bendTarget,
                                                                   float& pressure) noexcept
{
    // The seen values are updated whether or not the voice stands, so the next sample compares
    // against this one.
    auto& m = c.moving;
    bendTarget = v.noteBendTarget (steps);
    pressure = v.expressionPressure (steps);
    const uint32_t bendBits = bitsOf (bendTarget), masterBits = bitsOf (v.mpeNote->masterBend);
    uint32_t moved = (bendBits ^ m[VoiceControlLanes::noteBendMoving][l])
                   | (masterBits ^ m[VoiceControlLanes::masterBendMoving][l]);
    m[VoiceControlLanes::noteBendMoving][l] = bendBits;
    m[VoiceControlLanes::masterBendMoving][l] = masterBits;
    if (pressureUsed)
    {
        const uint32_t pressureBits = bitsOf (pressure), channelBits = bitsOf (v.channelPressure);
        moved |= (pressureBits ^ m[VoiceControlLanes::pressureMoving][l])
               | (channelBits ^ m[VoiceControlLanes::channelPressureMoving][l]);
        m[VoiceControlLanes::pressureMoving][l] = pressureBits;
        m[VoiceControlLanes::channelPressureMoving][l] = channelBits;
    }
    const int bit = 1 << l;
    // The voice stands only if no bit moved, its last result is settled, its inputsVersion is
    // unchanged and its amplifier state is the same.
    return moved == 0 && (c.settled & bit) != 0 && c.settledVersion[l] == v.inputsVersion
        && ((c.settledAudible & bit) != 0) == vcaActive;
}

// A voice on its own: prepare()'s scalar arithmetic.
inline void SynthVoice::prepareAlone (SynthVoice& v, int l, VoiceControlLanes& c, bool vcaActive, float bendTarget,
                                      float pressure) noexcept
{
    auto& in = c.rows;
    // The smoother values before the step, used afterwards to tell whether finishControl changed
    // any of them in the rows.
    float before[smootherCount];
    for (int s = 0; s < smootherCount; ++s)
        before[s] = in[smootherIn + 3 * s][l];
    const float glidedBefore = v.portamento->glided;
    const bool reset = v.resetSmoothers;
    VoiceControl one;
    // The voice's smoothers live in the rows, so finishControl updates the rows directly.
    v.finishControl (one, vcaActive, bendTarget, pressure);
    c.pitch1.set (l, one.pitch1);
    c.pitch2.set (l, one.pitch2);
    c.mix1.set (l, one.mix1);
    c.mix2.set (l, one.mix2);
    c.cutoff.set (l, one.cutoff);
    c.resonance.set (l, one.resonance);
    // Gain is written only for an active amplifier, as in finishControl; otherwise the lane keeps
    // its last gain.
    if (vcaActive)
        c.gain.set (l, one.gain);
    c.gainLeft[l] = one.gainLeft;
    c.gainRight[l] = one.gainRight;

    uint32_t moved = bitsOf (glidedBefore) ^ bitsOf (v.portamento->glided);
    for (int s = 0; s < smootherCount; ++s)
        moved |= bitsOf (before[s]) ^ bitsOf (in[smootherIn + 3 * s][l]);
    // A reset made the smoothers jump, which changes the next computation, so such a step never
    // counts as still.
    rememberLane (c, l, moved == 0 && ! reset, vcaActive, v.inputsVersion);
}

// After the voice's steps, for one not in a group of lanes: it coasts from here if its
// last computation stands, otherwise it computes alone.
__attribute__ ((always_inline)) inline void SynthVoice::standOrComputeAlone (SynthVoice& v, int l, VoiceControlLanes& c,
                                                                            const StepSettings& steps,
                                                                            bool pressureUsed, bool vcaActive) noexcept
{
    float bendTarget, pressure;
    // A standing voice keeps last sample's outputs in c; it is only counted as skipped and may
    // start coasting.
    if (laneStands (v, l, c, steps, pressureUsed, vcaActive, bendTarget, pressure))
    {
        ++c.skipped;
        startCoasting (v, l, c, steps, pressureUsed);
    }
    else
        prepareAlone (v, l, c, vcaActive, bendTarget, pressure);
}

/** The settings the gathered inputs depend on, read once for all the voices in lanes. */
struct SynthVoice::LaneSettings
{
    // Each envelope mode becomes a member pointer plus a sign once, so gatherLane reads an
    // envelope value without a switch per voice.
    explicit LaneSettings (const ParamHelper& p) noexcept
        : t (p.portamentoTime), glide (t > 0.0001f), pressureTime (p.mpeEnabled ? 800.0f : 40.0f),
          rawResonance (p.vcfResonance), vcaLevel (p.vcaLevel), glideOn (glide && p.portamentoOn),
          dcoEnvMode (p.dcoEnvMode), mixerEnvMode (p.mixerEnvMode), vcfEnvMode (p.vcfEnvMode),
          gateAmp (p.vcaEnvMode == 0), dcoCurve (curveIndex (p.dcoDynamics)), mixerCurve (curveIndex (p.mixerDynamics)),
          vcfCurve (curveIndex (p.vcfDynamics)), vcaCurve (curveIndex (p.vcaDynamics)),
          dcoEnvOf (envelopeSource (dcoEnvMode, &EnvelopeProcessor::env1Pitch, &EnvelopeProcessor::env2Pitch)),
          mixEnvOf (envelopeSource (mixerEnvMode, &EnvelopeProcessor::env1MixDelayed, &EnvelopeProcessor::env2MixDelayed)),
          vcfEnvOf (envelopeSource (vcfEnvMode, &EnvelopeProcessor::env1FilterDelayed, &EnvelopeProcessor::env2FilterDelayed)),
          ampEnvOf (gateAmp ? &EnvelopeProcessor::gateDelayed : &EnvelopeProcessor::env2MixDelayed),
          dcoEnvNegated (envelopeNegated (dcoEnvMode)), mixEnvNegated (envelopeNegated (mixerEnvMode)),
          vcfEnvNegated (envelopeNegated (vcfEnvMode))
    {
    }

    const float t;
    const bool glide;
    const float pressureTime;
    const float rawResonance;
    const float vcaLevel;
    const bool glideOn;
    const int dcoEnvMode, mixerEnvMode, vcfEnvMode;
    const bool gateAmp;
    const int dcoCurve, mixerCurve, vcfCurve, vcaCurve;
    const float EnvelopeProcessor::*const dcoEnvOf;
    const float EnvelopeProcessor::*const mixEnvOf;
    const float EnvelopeProcessor::*const vcfEnvOf;
    const float EnvelopeProcessor::*const ampEnvOf;
    const bool dcoEnvNegated, mixEnvNegated, vcfEnvNegated;
};

// The settings that the gathered inputs depend on: when one moves, every voice gathers anew.
__attribute__ ((always_inline)) inline void SynthVoice::watchLaneSettings (const ParamHelper& p, const LaneSettings& s,
                                                                          VoiceControlLanes& c) noexcept
{
    auto& seen = c.settings;
    const int dynamics[4] = { s.dcoCurve, s.mixerCurve, s.vcfCurve, s.vcaCurve };
    const int envModes[4] = { s.dcoEnvMode, s.mixerEnvMode, s.vcfEnvMode, p.vcaEnvMode };
    // Any change, including to a dynamics curve or envelope mode, makes every voice regather all
    // its inputs and drops every settled result.
    if (seen.portamentoTime != s.t || seen.vcfResonance != s.rawResonance || seen.vcaLevel != s.vcaLevel
        || seen.portamentoOn != p.portamentoOn || seen.mpeEnabled != p.mpeEnabled
        || std::memcmp (seen.dynamics, dynamics, sizeof (dynamics)) != 0
        || std::memcmp (seen.envModes, envModes, sizeof (envModes)) != 0)
    {
        seen.portamentoTime = s.t;
        seen.vcfResonance = s.rawResonance;
        seen.vcaLevel = s.vcaLevel;
        seen.portamentoOn = p.portamentoOn;
        seen.mpeEnabled = p.mpeEnabled;
        std::memcpy (seen.dynamics, dynamics, sizeof (dynamics));
        std::memcpy (seen.envModes, envModes, sizeof (envModes));
        c.stale = lanes::allVoices;
        c.settled = 0;
    }
}

// One voice's inputs into its lane: those that follow the settings or the note when either
// moved, and those that can move at every sample. Returns whether its smoothers were reset.
__attribute__ ((always_inline)) inline bool SynthVoice::gatherLane (SynthVoice& v, int l, VoiceControlLanes& c,
                                                                   const LaneSettings& s, const StepSettings& steps,
                                                                   bool pressureUsed) noexcept
{
    auto& in = c.rows;
    bool reset = false;
    // The slow inputs are copied only when the lane is stale or the voice's inputsVersion moved
    // since the last copy.
    if (((c.stale >> l) & 1) != 0 || c.inputsSeen[l] != v.inputsVersion)
    {
        // The cached values follow the settings whether or not the amplifier runs:
        // each is a function of its setting alone.
        if (s.vcaLevel != v.levelInput)
        {
            // These caches repeat finishControl's but bump no version, since this gather already
            // copies their new values.
            v.levelInput = s.vcaLevel;
            v.levelGain = fastpow2 (5.9999857f * (s.vcaLevel - 1.0f));
        }
        // The reset flag is consumed here and reaches computeLanes through the return value.
        if (v.resetSmoothers)
        {
            v.resetSmoothers = false;
            reset = true;
        }
        if (v.pressureSmoother.time != s.pressureTime)
            v.pressureSmoother.setTime (s.pressureTime);
        // The coefficient follows the time only while gliding is on, as in finishControl.
        if (s.glideOn && s.t != v.portamento->lastTime)
        {
            v.portamento->lastTime = s.t;
            v.portamento->coefficient = s.t * s.t * s.t * 200000.0f * v.portamento->rateFactor;
        }
        if (s.rawResonance != v.cachedResonanceInput)
        {
            v.cachedResonanceInput = s.rawResonance;
            v.cachedResonancePow = s.rawResonance > 0.0f ? std::pow (s.rawResonance, 0.4f) : 0.0f;
        }

        const auto& e = v.envelopes;
        in[notePitchIn][l] = v.notePitch;
        in[coefficientIn][l] = v.portamento->coefficient;
        in[pitchScaleIn][l] = v.pitchScale;
        // The sign is applied here at gather time, where finishControl applies it through
        // envelopeByMode.
        in[dcoEnvIn][l] = s.dcoEnvNegated ? -(e.*s.dcoEnvOf) : e.*s.dcoEnvOf;
        in[dcoCurveIn][l] = v.velocityCurves[s.dcoCurve];
        in[dco1OffsetIn][l] = v.calibration.dco1Offset;
        in[dco2OffsetIn][l] = v.calibration.dco2Offset;
        in[mixEnvIn][l] = s.mixEnvNegated ? -(e.*s.mixEnvOf) : e.*s.mixEnvOf;
        in[mixCurveIn][l] = v.velocityCurves[s.mixerCurve];
        in[keyFollowScaleIn][l] = v.keyFollowScale;
        in[vcfEnvIn][l] = s.vcfEnvNegated ? -(e.*s.vcfEnvOf) : e.*s.vcfEnvOf;
        in[vcfCurveIn][l] = v.velocityCurves[s.vcfCurve];
        in[cutoffOffsetIn][l] = v.calibration.cutoffOffset;
        in[resonancePowIn][l] = v.cachedResonancePow;
        in[ampEnvIn][l] = e.*s.ampEnvOf;
        in[velocityGainIn][l] = v.velocityGains[s.vcaCurve];
        in[levelGainIn][l] = v.levelGain;
        c.gainLeft[l] = v.calibration.gainLeft;
        c.gainRight[l] = v.calibration.gainRight;
        // Records which version these rows now reflect.
        c.inputsSeen[l] = v.inputsVersion;
        c.stale &= ~(1 << l);
    }

    // The inputs that can move at every sample.
    in[noteBendIn][l] = v.noteBendTarget (steps);
    // The arithmetic reads glided only with glide on, and the pressures only under aftertouch
    // modes 1 to 3, so they are copied only then.
    if (s.glide)
        in[glidedIn][l] = v.portamento->glided;
    if (pressureUsed)
    {
        in[pressureIn][l] = v.expressionPressure (steps);
        in[channelPressureIn][l] = v.channelPressure;
    }
    in[masterBendIn][l] = v.mpeNote->masterBend;
    return reset;
}

// The arithmetic in lanes, in prepare()'s order, for each group of four with a voice that ran.
namespace
{
    using lanes::f4;
    using lanes::i4;
    using Rows = float[VoiceControlLanes::rowCount][lanes::voices];

    // The settings' terms, read and spread over the lanes once for every group: the row stores
    // could alias them.
    struct ControlTerms
    {
        // Each product is formed in finishControl's order, for example lfo1 as ((6 × dco1Lfo) ×
        // fade) × lfoValue, so the splatted terms match the scalar ones.
        explicit ControlTerms (const ParamHelper& p) noexcept
            : lfoValue (p.lfo->output), fade (p.lfo->delayGain), intensityValue (p.aftertouchIntensity),
              aftertouch (p.aftertouchSelect), portamentoOn (p.portamentoOn), boost (p.vcfResoBoost),
              mpe (p.mpeEnabled), lfo (all (lfoValue)), mix1 (all ((0.3f * p.mixerDco1 + 0.7f) * p.mixerDco1)),
              lfoTerm (all (0.467f * fade * lfoValue * (p.modulationWheel * 0.27f * p.modWheelVcfLfo + p.vcfLfo))),
              intensity (all (intensityValue)), octaveTerm (all (12.0f * p.octave)), fineTune (all (p.fineTune)),
              bendTarget (all (p.bendRange * p.pitchWheel)), wheelDepth (all (p.modulationWheel * 4.0f * p.modWheelDcoLfo)),
              pressureDepth (all (0.3f * intensityValue)), lfo1 (all (6.0f * p.dco1Lfo * fade * lfoValue)),
              env1 (all (p.dco1Env)), range1 (all (12.0f * p.dco1Range)), tune1 (all (p.dco1Tune)),
              lfo2 (all (6.0f * p.dco2Lfo * fade * lfoValue)), env2 (all (p.dco2Env)), range2 (all (12.0f * p.dco2Range)),
              tune2 (all (p.dco2Tune)), fine2 (all (p.dco2FineTune)), mixerEnv (all (p.mixerEnv)),
              mixerDco2 (all (p.mixerDco2)), wheelCutoff (all (p.modulationWheel)), wheelRange (all (p.modWheelVcfRange)),
              cutoffTerm (all (1.245f * p.vcfCutoff)), keyFollow (all (p.vcfKeyFollow)), vcfEnvAmount (all (p.vcfEnv)),
              pressureBase (all (1.0f - 0.5f * intensityValue)), pressureSlope (all (1.5f * intensityValue))
        {
        }

        static f4 all (float x) noexcept { return lanes::splat (x); }

        const float lfoValue, fade, intensityValue;
        const int aftertouch;
        const bool portamentoOn, boost, mpe;
        const f4 lfo, mix1, lfoTerm, intensity, octaveTerm, fineTune, bendTarget, wheelDepth, pressureDepth;
        const f4 lfo1, env1, range1, tune1;
        const f4 lfo2, env2, range2, tune2, fine2;
        const f4 mixerEnv, mixerDco2;
        const f4 wheelCutoff, wheelRange, cutoffTerm, keyFollow, vcfEnvAmount;
        const f4 pressureBase, pressureSlope;
    };

    // The lanes whose bits are set, as a mask.
    __attribute__ ((always_inline)) inline i4 maskOf (int bits) noexcept
    {
        // Example: bits = 5 gives {-1, 0, -1, 0}.
        const i4 laneBits { 1, 2, 4, 8 };
        return (lanes::splat ((int32_t) bits) & laneBits) != 0;
    }

    // One group of four voices: its gathered inputs and its smoothers, loaded from the rows.
    struct GroupInputs
    {
        GroupInputs (Rows& rows, int offset) noexcept : in (rows), o (offset)
        {
            // Each smoother's value and two coefficients load from their three rows at this
            // group's column.
            for (int s = 0; s < smootherCount; ++s)
                sm[s] = { row (smootherIn + 3 * s), row (smootherIn + 3 * s + 1), row (smootherIn + 3 * s + 2) };
        }

        // An unaligned load of the four lanes at column o.
        f4 row (int r) const noexcept { return lanes::load (&in[r][o]); }

        Rows& in;
        const int o;
        SmootherLanes sm[smootherCount];
    };

    struct GroupPitch
    {
        f4 basePitch, pitch1, pitch2, glided;
    };

    // The two oscillators' pitches, with the glide and the vibrato.
    __attribute__ ((always_inline)) inline GroupPitch groupPitch (GroupInputs& g, const ControlTerms& t, bool glide) noexcept
    {
        const f4 noteBend = g.sm[noteBendS].process (g.row (noteBendIn));
        const f4 target = g.row (notePitchIn) + noteBend;
        f4 pitch = target;
        // Without glide, glided simply equals the target and is never stored back.
        f4 glided = target;
        if (glide && t.portamentoOn)
        {
            const f4 k = g.row (coefficientIn);
            // A per-lane one-pole glide, with each voice's own coefficient.
            glided = (g.row (glidedIn) * k + target) / (k + 1.0f);
            pitch = glided;
        }

        const f4 basePitch = pitch * g.row (pitchScaleIn) + t.octaveTerm + t.fineTune;
        const f4 bend = g.sm[bendS].process (t.bendTarget);
        f4 vibratoDepth = t.wheelDepth;
        // Vibrato from pressure only under aftertouch mode 1, matching finishControl.
        if (t.aftertouch == 1)
            vibratoDepth += t.pressureDepth * g.row (pressureIn);

        const f4 dcoEnv = g.sm[dcoEnvS].process (g.row (dcoEnvIn)) * g.row (dcoCurveIn) / 255.0f;

        const f4 common = basePitch + bend + 6.0f * vibratoDepth * t.lfo;
        return { basePitch,
                 common - 11.9998f + t.lfo1 + dcoEnv * t.env1 + t.range1 + t.tune1 + g.row (dco1OffsetIn),
                 common - 12.0f + t.lfo2 + dcoEnv * t.env2 + t.range2 + t.tune2 + t.fine2 + g.row (dco2OffsetIn),
                 glided };
    }

    // DCO 2's share in the mixer, shaped and clamped to 0..1.
    __attribute__ ((always_inline)) inline f4 groupMix2 (GroupInputs& g, const ControlTerms& t) noexcept
    {
        // The mixer envelope path in finishControl's order: envelope, times curve over 255, times
        // depth, smoothed, plus DCO 2's level.
        const f4 mixed = g.sm[mixerEnvS].process (g.row (mixEnvIn) * g.row (mixCurveIn) / 255.0f * t.mixerEnv) + t.mixerDco2;
        const f4 shaped = (0.3f * mixed + 0.7f) * mixed;
        // Clamped by two selects; a NaN passes through, as it does in clampf.
        return lanes::select (shaped < 0.0f, lanes::splat (0.0f), lanes::select (shaped > 1.0f, lanes::splat (1.0f), shaped));
    }

    // The filter's cutoff and resonance.
    __attribute__ ((always_inline)) inline void groupFilter (GroupInputs& g, const ControlTerms& t, f4 basePitch,
                                                             f4& cutoff, f4& resonance) noexcept
    {
        f4 pressureTerm = lanes::splat (0.0f);
        if (t.aftertouch == 2)
            pressureTerm = t.intensity * (t.mpe ? g.row (pressureIn) : g.row (channelPressureIn) * 0.315f);
        // The same terms in the same order as cutoffBaseTarget.
        const f4 cutoffTarget = (g.row (masterBendIn) + t.wheelCutoff) * t.wheelRange + t.cutoffTerm - 0.01f + pressureTerm;
        const f4 cutoffBase = g.sm[cutoffS].process (cutoffTarget);
        const f4 keyTerm = (basePitch * 1.2048193f - 43.373497f) * t.keyFollow * g.row (keyFollowScaleIn);
        const f4 envTerm = 1.23f * g.sm[vcfEnvS].process (g.row (vcfEnvIn) * t.vcfEnvAmount * g.row (vcfCurveIn) / 255.0f);
        cutoff = g.row (cutoffOffsetIn) + cutoffBase + t.lfoTerm + keyTerm + envTerm;

        resonance = 0.375f * g.row (resonancePowIn) + 0.63f;
        if (t.boost)
            resonance *= 0.997f;
        else
        {
            const f4 r = 0.048f * cutoff;
            // For a NaN r the select gives 0, just as std::max(0.0f, r) does.
            resonance -= lanes::select (lanes::splat (0.0f) < r, r, lanes::splat (0.0f)); // std::max (0.0f, r)
        }
    }

    // The amplifier's gain; the pressure and velocity smoothers of the lanes in `resetBits` jump
    // to their targets first.
    __attribute__ ((always_inline)) inline f4 groupGain (GroupInputs& g, const ControlTerms& t, int resetBits) noexcept
    {
        const f4 ampEnv = g.sm[vcaEnvS].process (g.row (ampEnvIn));
        const f4 pressureGain = t.aftertouch == 3 ? t.pressureBase + t.pressureSlope * g.row (pressureIn) : lanes::splat (1.0f);
        const f4 velocityGain = g.row (velocityGainIn);
        if (resetBits != 0)
        {
            const i4 resetLanes = maskOf (resetBits);
            // Reset lanes jump to their targets before the step, as jump() does in finishControl;
            // the other lanes keep their values.
            g.sm[pressureS].value = lanes::select (resetLanes, pressureGain, g.sm[pressureS].value);
            g.sm[velocityS].value = lanes::select (resetLanes, velocityGain, g.sm[velocityS].value);
        }
        const f4 smoothedPressure = g.sm[pressureS].process (pressureGain);
        const f4 smoothedVelocity = g.sm[velocityS].process (velocityGain);
        const f4 gain = 0.25f * smoothedPressure * smoothedVelocity * g.row (levelGainIn);
        return gain * ampEnv * (0.3f * gain + 0.7f);
    }

    // Which of the group's voices' state stood still (reset lanes jumped: their next computation differs).
    __attribute__ ((always_inline)) inline int stoodLanes (const GroupInputs& g, bool glide, f4 glided, int groupBits,
                                                           int resetBits) noexcept
    {
        i4 moved = lanes::splat ((int32_t) 0);
        // The rows still hold the values from before this step, since storeSmoothers runs later,
        // so any bit change means the state moved.
        for (int s = 0; s < smootherCount; ++s)
            moved |= (i4) g.sm[s].value != (i4) g.row (smootherIn + 3 * s);
        if (glide)
            moved |= (i4) glided != (i4) g.row (glidedIn);
        // Reset lanes never stand.
        return groupBits & ~lanes::bits (moved) & ~resetBits;
    }

    // The smoothers' new state into the rows, for the voices that ran (`active`; all when `whole`).
    __attribute__ ((always_inline)) inline void storeSmoothers (const GroupInputs& g, bool whole, i4 active) noexcept
    {
        // A partial group writes back only the lanes that ran; the other lanes keep their stored
        // smoother state.
        if (whole)
            for (int s = 0; s < smootherCount; ++s)
                lanes::store (&g.in[smootherIn + 3 * s][g.o], g.sm[s].value);
        else
            for (int s = 0; s < smootherCount; ++s)
                lanes::store (&g.in[smootherIn + 3 * s][g.o], lanes::select (active, g.sm[s].value, g.row (smootherIn + 3 * s)));
    }
}

// Runs the f4 arithmetic for each group in computing and writes the results into c for the
// gathered lanes; lanes outside groupBits keep their outputs and smoother state. Each gathered
// voice is then remembered as settled or not, and with glide its new glide position goes back to
// the voice.
__attribute__ ((always_inline)) inline void SynthVoice::computeLanes (SynthVoice* const* voices, VoiceControlLanes& c,
                                                                     const ParamHelper& p, bool glide, int gathered,
                                                                     int computing, int reset, int audible) noexcept
{
    const ControlTerms t (p);
    for (int grp = 0; grp < lanes::groups; ++grp)
    {
        const int o = lanes::width * grp;
        if (((computing >> o) & 15) == 0)
            continue;
        const int groupBits = (gathered >> o) & 15;
        const int resetBits = (reset >> o) & 15;
        GroupInputs g (c.rows, o);

        const GroupPitch pitch = groupPitch (g, t, glide);
        const f4 mix2 = groupMix2 (g, t);
        f4 cutoff, resonance;
        groupFilter (g, t, pitch.basePitch, cutoff, resonance);
        const f4 gain = groupGain (g, t, resetBits);

        // Lanes of voices that did not run keep their values (a whole group needs no choice).
        const i4 active = maskOf (groupBits);
        const bool whole = groupBits == 15;
        const auto keep = [whole, &active] (f4 now, f4 before) { return whole ? now : lanes::select (active, now, before); };
        c.pitch1.v[grp] = keep (pitch.pitch1, c.pitch1.v[grp]);
        c.pitch2.v[grp] = keep (pitch.pitch2, c.pitch2.v[grp]);
        // mix1 depends on the settings alone, so every lane gets the same value.
        c.mix1.v[grp] = keep (t.mix1, c.mix1.v[grp]);
        c.mix2.v[grp] = keep (mix2, c.mix2.v[grp]);
        c.cutoff.v[grp] = keep (cutoff, c.cutoff.v[grp]);
        c.resonance.v[grp] = keep (resonance, c.resonance.v[grp]);
        const int sounding = ((audible & gathered) >> o) & 15;
        // Gain is written only for voices that ran with an active amplifier.
        c.gain.v[grp] = sounding == 15 ? gain : lanes::select (maskOf (sounding), gain, c.gain.v[grp]);

        // stoodLanes must see the rows before storeSmoothers overwrites them.
        const int stood = stoodLanes (g, glide, pitch.glided, groupBits, resetBits);
        for (int bitsLeft = groupBits; bitsLeft != 0; bitsLeft &= bitsLeft - 1)
        {
            const int j = std::countr_zero ((unsigned) bitsLeft);
            const int l = o + j;
            rememberLane (c, l, ((stood >> j) & 1) != 0, ((audible >> l) & 1) != 0, voices[l]->inputsVersion);
        }
        storeSmoothers (g, whole, active);
        if (glide)
            for (int j = 0; j < lanes::width; ++j)
                if (((groupBits >> j) & 1) != 0)
                    voices[o + j]->portamento->glided = pitch.glided[j];
    }
}

// Runs the control step for all twelve voices and returns the mask of those that ran this sample;
// c holds each one's outputs, whether new or kept.
int SynthVoice::prepareLanes (SynthVoice* const* voices, VoiceControlLanes& c) noexcept
{
    const ParamHelper& p = voices[0]->params;
    // Density is judged by last sample's run, before c.ran is overwritten below.
    const int dense = denseGroups (c.ran);

    // A dormant voice stays so until a wake-up: until then it is not even looked at
    // (stayDormant() has nothing left to do).
    if (c.wakeupsSeen != p.voiceWakeups)
    {
        c.wakeupsSeen = p.voiceWakeups;
        c.dormant = 0;
        c.coasting = 0;
    }

    // Pressure counts as an input only under aftertouch modes 1 to 3.
    const bool pressureUsed = p.aftertouchSelect >= 1 && p.aftertouchSelect <= 3;
    const StepSettings steps = voices[0]->stepSettings();
    // Must come before the settled bits are used below, because it clears them when a shared
    // setting or the LFO moved.
    watchShared (p, c);

    int act = 0, audible = 0;
    // The coasting voices that still may coast: they ran, and their values stand.
    int coasted = 0;
    if (c.coasting != 0)
    {
        // Coasting voices count as having run and keep their outputs; skipped counts them group by
        // group.
        coasted = keepCoasting (voices, c, steps, pressureUsed);
        act = coasted;
        audible = coasted & c.settledAudible;
        c.skipped += (uint64_t) (bitsSet[coasted & 15] + bitsSet[(coasted >> 4) & 15] + bitsSet[coasted >> 8]);
    }

    // The settings' terms serve only the dense groups; with none, they are not even read.
    std::optional<LaneSettings> settings;
    // LaneSettings is built only when a dense group exists.
    if (dense != 0)
    {
        settings.emplace (p);
        watchLaneSettings (p, *settings, c);
    }

    // Voice by voice: the steps that branch per voice, then the voice's inputs.
    int gathered = 0, reset = 0, sameVersion = 0;
    // Voices that are neither dormant nor coasting, lowest lane first.
    for (int awake = lanes::allVoices & ~c.dormant & ~coasted; awake != 0; awake &= awake - 1)
    {
        const int l = std::countr_zero ((unsigned) awake);
        SynthVoice& v = *voices[l];
        bool vcaActive = false;
        if (! startLane (v, l, c, steps, vcaActive))
            continue;
        act |= 1 << l;
        if (vcaActive)
            audible |= 1 << l;
        // Voices in sparse groups compute alone right away.
        if (((dense >> l) & 1) == 0)
        {
            standOrComputeAlone (v, l, c, steps, pressureUsed, vcaActive);
            continue;
        }
        gathered |= 1 << l;
        // Compared against the version the last computation recorded (rememberLane), not the one
        // gatherLane records.
        if (c.settledVersion[l] == v.inputsVersion)
            sameVersion |= 1 << l;
        if (gatherLane (v, l, c, *settings, steps, pressureUsed))
            reset |= 1 << l;
    }
    c.ran = act;
    c.audible = audible;
    if (gathered == 0)
        return act;

    int standing = unmovedLanes (c, gathered, pressureUsed);
    // A gathered voice stands only when its every-sample inputs kept their bits, its last result
    // is settled, its version is unchanged and its amplifier state is the same.
    standing &= c.settled & sameVersion & ~(c.settledAudible ^ audible);
    // Standing voices keep last sample's outputs and may begin coasting now.
    for (int left = standing; left != 0; left &= left - 1)
    {
        const int l = std::countr_zero ((unsigned) left);
        startCoasting (*voices[l], l, c, steps, pressureUsed);
    }

    // When no group is left to compute, not even the settings' terms are needed.
    const int computing = computingGroups (c, gathered, standing);
    if (computing == 0)
        return act;
    // settings is engaged here: a voice is gathered only in a dense group, and any dense group
    // builds it.
    computeLanes (voices, c, p, settings->glide, gathered, computing, reset, audible);
    return act;
}

// Returns the lane of the one coasting voice when the state is what prepareLanes would find at a
// sample where that voice coasts on and no other voice is awake; otherwise returns -1.
int SynthVoice::loneCoaster (SynthVoice* const* voices, VoiceControlLanes& c) noexcept
{
    // As prepareLanes() finds them at a sample where the voice coasts on: no wake-up, the
    // voice ran alone (no group is dense), no other voice is awake, and what it reads stands.
    const int lone = c.coasting;
    const ParamHelper& p = voices[0]->params;
    // Exactly one coasting bit, that voice the only one that ran and the only one awake, its
    // result settled, the shared terms seen and no wake-up since.
    if (lone == 0 || (lone & (lone - 1)) != 0 || c.ran != lone || (lanes::allVoices & ~c.dormant & ~lone) != 0
        || (c.settled & lone) == 0 || ! c.sharedSeen || c.wakeupsSeen != p.voiceWakeups)
        return -1;
    const int l = std::countr_zero ((unsigned) lone);
    const StepSettings steps = voices[0]->stepSettings();
    const bool pressureUsed = p.aftertouchSelect >= 1 && p.aftertouchSelect <= 3;
    // The same checks that keepCoasting and watchShared would make, done once here.
    if (! mayCoast (steps.mts, steps.mpeExpression, pressureUsed) || ! sameParams (mirrorBytes (p), c)
        || ! readsAsItWas (*voices[l], l, c, pressureUsed))
        return -1;
    return l;
}

// Coasts voice l for up to n samples and returns how many it skipped. It stops at the first sample
// where the envelopes may not stay quiet or the LFO terms differ from c.shared.
int SynthVoice::coastAhead (SynthVoice* const* voices, VoiceControlLanes& c, int l, int n, const float* lfoOut,
                            const float* lfoGain) noexcept
{
    // Sample by sample as prepareLanes() would look: the LFO's terms stay, and the envelopes
    // may leave out one more step. Nothing else that this looks at moves over those samples.
    const ParamHelper& p = voices[0]->params;
    auto& e = voices[l]->envelopes;
    const int aftertouchSelect = p.aftertouchSelect;
    const lanes::i4 shared = (lanes::i4) c.shared;
    int done = 0;
    for (; done < n; ++done)
    {
        // Sample 0 uses the LFO's present output and gain; sample k uses lfoOut[k - 1] and
        // lfoGain[k - 1].
        const float value = done == 0 ? p.lfo->output : lfoOut[done - 1];
        const float fade = done == 0 ? p.lfo->delayGain : lfoGain[done - 1];
        if (! e.mayStayQuiet() || lanes::any ((lanes::i4) lfoTerms (value, fade, aftertouchSelect, c) != shared))
            break;
        e.skipQuiet();
    }
    // What prepareLanes() leaves after those samples.
    c.skipped += (uint64_t) done;
    // Only coasting voices ran over these samples, so c.audible becomes theirs.
    if (done > 0)
        c.audible = c.coasting & c.settledAudible;
    return done;
}
