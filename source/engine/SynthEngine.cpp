/*
 * Maps host parameters into engine state and runs the audio path from the voices to the metered
 * stereo output. bindParameter links each host id to a row of the handler table. parameterChanged
 * then either applies the row at once or marks it in dirtyRows, and applyParameterChanges applies
 * the marked rows on the audio thread from the bound atomic values. renderVoices mixes the voices,
 * ticking the arpeggiator, LFO and pitch drift per sample or in precomputed runs, and may stop
 * early once the voices may rest. finish then runs the high-pass stage, fade, chorus, volume and
 * peak meters in chunks, while canRest and rest let a caller skip silent spans and still advance
 * the same clocks.
 */
#include "engine/SynthEngine.h"

#include "engine/voice/Lanes.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
    // The high-pass stage's corners, each with π times it as the coefficient
    // takes it (single precision, as first computed): "BASS BOOST" and "OFF"
    // keep the lowest, a DC block; "HP 1" and "HP 2" cut the low end.
    struct HighPassCorner
    {
        // The corner in hertz, compared against the filter's current cutoff, and the value handed
        // to setPiCutoff so that no multiplication happens per call.
        float hz, piHz;
    };
    // Positions 0 and 1 both use this corner: position 1 is a plain DC block, and position 0 adds
    // the bass boost before it.
    constexpr HighPassCorner dcBlockCorner { 7.0f, 21.991148f };
    constexpr HighPassCorner hp1Corner { 226.0f, 709.99994f };
    constexpr HighPassCorner hp2Corner { 720.0f, 2261.9468f };
    // The filters' corners until the first sample sets the position's.
    constexpr float highPassStartHz = 10.0f;
    // "BASS BOOST": the signal and its band below bassBoostHz, mixed.
    constexpr float bassBoostHz = 80.0f;
    // Position 0's output is 1.387 times the input plus 1.083 times its low band, before the DC
    // block.
    constexpr float bassBoostDryGain = 1.387f, bassBoostLowGain = 1.083f;

    // The seven-step DCO envelope depth.
    float dcoEnvDepth (float v)
    {
        // Quantises v to the nearest of 127 steps, so any v within half a step of zero gives
        // exactly 0, and any other step goes through the linear map with its offset.
        const float x = std::round (127.0f * v);
        return x == 0.0f ? 0.0f : 0.24754753708839417f * x - 0.12512512505054474f;
    }

    // One table entry: the host id it answers to, the function that writes the value into the
    // engine, and the thread it runs on.
    struct HandlerRow
    {
        // Held by reference, so the string must live as long as the table does.
        const juce::String& id;
        SynthEngine::ParameterHandler apply;
        // Run at once on the thread that changed the parameter: an atomic
        // that readers off the audio thread poll right after (the MTS-ESP
        // switch). The rest run on the audio thread.
        bool onListenerThread = false;
    };
}

// A member, so that its rows reach the engine's state.
struct SynthEngine::Handlers
{
    using Row = HandlerRow;

    // Each parameter's mapping into engine units; `v` is the real value.
    static constexpr Row rows[] = {
        { paramVolume, [] (SynthEngine& e, float v) { e.paramHelper.volume = 2.0f * v * v; } },
        { paramPortamentoOn, [] (SynthEngine& e, float v) { e.paramHelper.portamentoOn = v >= 0.5f; } },
        { paramPortamentoTime, [] (SynthEngine& e, float v) { e.paramHelper.portamentoTime = (v * v + v) * 0.5f; } },
        { paramNumberOfVoices, [] (SynthEngine& e, float v)
          {
              // The parameter counts from zero: v = 0 gives one voice and v = 7 gives eight.
              e.voiceManager->setVoiceCount ((int) v + 1);
              // Every note is released after the count changes, so no note held before the change
              // keeps sounding.
              e.voiceManager->allNotesOff();
          } },
        { paramOctave, [] (SynthEngine& e, float v) { e.paramHelper.octave = v; } },
        { paramFineTune, [] (SynthEngine& e, float v) { e.paramHelper.fineTune = 2.0f * v - 1.0f; } },
        { paramMtsEnabled, [] (SynthEngine& e, float v) { e.paramHelper.mtsEnabled = v >= 0.5f; }, true },
        { paramDco1Range, [] (SynthEngine& e, float v) { e.paramHelper.dco1Range = v; } },
        { paramDco1Waveform, [] (SynthEngine& e, float v) { e.paramHelper.dco1Waveform = (int) v; } },
        { paramDco1Tune, [] (SynthEngine& e, float v) { e.paramHelper.dco1Tune = v; } },
        { paramDco1Lfo, [] (SynthEngine& e, float v) { e.paramHelper.dco1Lfo = v; } },
        { paramDco1Env, [] (SynthEngine& e, float v) { e.paramHelper.dco1Env = dcoEnvDepth (v); } },
        { paramDco2Range, [] (SynthEngine& e, float v) { e.paramHelper.dco2Range = v; } },
        { paramDco2Waveform, [] (SynthEngine& e, float v) { e.paramHelper.dco2Waveform = (int) v; } },
        { paramDco2CrossMod, [] (SynthEngine& e, float v) { e.paramHelper.dco2CrossMod = (int) v; } },
        { paramDco2Tune, [] (SynthEngine& e, float v) { e.paramHelper.dco2Tune = v; } },
        { paramDco2FineTune, [] (SynthEngine& e, float v) { e.paramHelper.dco2FineTune = v; } },
        { paramDco2Lfo, [] (SynthEngine& e, float v) { e.paramHelper.dco2Lfo = v; } },
        { paramDco2Env, [] (SynthEngine& e, float v) { e.paramHelper.dco2Env = dcoEnvDepth (v); } },
        { paramDcoDynamics, [] (SynthEngine& e, float v) { e.paramHelper.dcoDynamics = (int) v; } },
        { paramDcoEnvMode, [] (SynthEngine& e, float v) { e.paramHelper.dcoEnvMode = (int) v; } },
        { paramMixerDco1, [] (SynthEngine& e, float v) { e.paramHelper.mixerDco1 = v; } },
        { paramMixerDco2, [] (SynthEngine& e, float v) { e.paramHelper.mixerDco2 = v; } },
        { paramMixerEnv, [] (SynthEngine& e, float v) { e.paramHelper.mixerEnv = v; } },
        { paramMixerEnvMode, [] (SynthEngine& e, float v) { e.paramHelper.mixerEnvMode = (int) v; } },
        { paramMixerDynamics, [] (SynthEngine& e, float v) { e.paramHelper.mixerDynamics = (int) v; } },
        { paramHpfCutoff, [] (SynthEngine& e, float v) { e.paramHelper.hpfCutoff = (int) v; } },
        { paramVcfCutoff, [] (SynthEngine& e, float v) { e.paramHelper.vcfCutoff = v; } },
        { paramVcfResonance, [] (SynthEngine& e, float v) { e.paramHelper.vcfResonance = v; } },
        { paramVcfLfo, [] (SynthEngine& e, float v) { e.paramHelper.vcfLfo = v; } },
        { paramVcfEnv, [] (SynthEngine& e, float v) { e.paramHelper.vcfEnv = v; } },
        { paramVcfKeyFollow, [] (SynthEngine& e, float v) { e.paramHelper.vcfKeyFollow = v; } },
        { paramVcfDynamics, [] (SynthEngine& e, float v) { e.paramHelper.vcfDynamics = (int) v; } },
        { paramVcfEnvMode, [] (SynthEngine& e, float v) { e.paramHelper.vcfEnvMode = (int) v; } },
        { paramEnv1Attack, [] (SynthEngine& e, float v) { e.paramHelper.env1.attack = e.paramHelper.env1.attack2 = v; } },
        { paramEnv1Decay, [] (SynthEngine& e, float v) { e.paramHelper.env1.decay = v; } },
        { paramEnv1Sustain, [] (SynthEngine& e, float v) { e.paramHelper.env1.sustain = v; } },
        { paramEnv1Release, [] (SynthEngine& e, float v) { e.paramHelper.env1.release = v; } },
        { paramEnv1KeyFollow, [] (SynthEngine& e, float v) { e.paramHelper.env1.keyFollow = v; } },
        { paramEnv2Attack, [] (SynthEngine& e, float v) { e.paramHelper.env2.attack = e.paramHelper.env2.attack2 = v; } },
        { paramEnv2Decay, [] (SynthEngine& e, float v) { e.paramHelper.env2.decay = v; } },
        { paramEnv2Sustain, [] (SynthEngine& e, float v) { e.paramHelper.env2.sustain = v; } },
        { paramEnv2Release, [] (SynthEngine& e, float v) { e.paramHelper.env2.release = v; } },
        { paramEnv2KeyFollow, [] (SynthEngine& e, float v) { e.paramHelper.env2.keyFollow = v; } },
        { paramVcaEnvMode, [] (SynthEngine& e, float v) { e.paramHelper.vcaEnvMode = (int) v; } },
        { paramVcaLevel, [] (SynthEngine& e, float v) { e.paramHelper.vcaLevel = v; } },
        { paramVcaDynamics, [] (SynthEngine& e, float v) { e.paramHelper.vcaDynamics = (int) v; } },
        { paramAftertouchSelect, [] (SynthEngine& e, float v) { e.paramHelper.aftertouchSelect = (int) v; } },
        { paramAftertouchIntensity, [] (SynthEngine& e, float v) { e.paramHelper.aftertouchIntensity = v; } },
        { paramAssignModeSelect, [] (SynthEngine& e, float v)
          {
              auto& ph = e.paramHelper;
              ph.assignMode = (int) v;
              // A change of assign mode also releases every note.
              e.voiceManager->allNotesOff();
          } },
        { paramChorusMode, [] (SynthEngine& e, float v) { e.paramHelper.chorusMode = (int) v; } },
        { paramVcfResoBoost, [] (SynthEngine& e, float v) { e.paramHelper.vcfResoBoost = v >= 0.5f; } },
        { paramMpeEnabled, [] (SynthEngine& e, float v) { e.paramHelper.mpeEnabled = v >= 0.5f; } },
        { paramSysexEnabled, [] (SynthEngine& e, float v) { e.paramHelper.sysexEnabled = v >= 0.5f; } },
        { paramPitchWheel, [] (SynthEngine& e, float v) { e.paramHelper.pitchWheel = 2.0f * v - 1.0f; } },
        { paramBendRange, [] (SynthEngine& e, float v) { e.paramHelper.bendRange = v; } },
        { paramModulationWheel, [] (SynthEngine& e, float v) { e.paramHelper.modulationWheel = v; } },
        { paramModWheelDcoLfo, [] (SynthEngine& e, float v) { e.paramHelper.modWheelDcoLfo = v; } },
        { paramModWheelVcfRange, [] (SynthEngine& e, float v) { e.paramHelper.modWheelVcfRange = v; } },
        { paramModWheelVcfLfo, [] (SynthEngine& e, float v) { e.paramHelper.modWheelVcfLfo = 0.27f * v; } },
        { paramUnisonDetune, [] (SynthEngine& e, float v) { e.paramHelper.unisonDetune = v; } },
        { paramUnisonoSpread, [] (SynthEngine& e, float v) { e.paramHelper.unisonSpread = v; } },
        { paramEqOn, [] (SynthEngine& e, float v) { e.paramHelper.eqOn = v >= 0.5f; } },
        { paramPortamentoOffWhenNotOverlap, [] (SynthEngine& e, float v) { e.paramHelper.portamentoOffWhenNotOverlap = v >= 0.5f; } },
        { paramLfoRate, [] (SynthEngine& e, float v)
          {
              auto& ph = e.paramHelper;
              ph.lfo->setRate (v);
              char text[24];
              // The rate is set first so that the text read back, at most 24 characters, describes
              // the new rate before it reaches the host.
              ph.lfo->readRateText (text, sizeof (text));
              e.host.lfoRateTextChanged (text);
          } },
        { paramLfoDelayTime, [] (SynthEngine& e, float v)
          {
              auto& ph = e.paramHelper;
              ph.lfo->delayValue = v;
              // v = 1 gives a factor of 1, v = 0.5 gives 2^-6.4 ≈ 0.0118, and v = 0 gives 2^-12.8
              // ≈ 0.00014.
              ph.lfo->delayFactor = std::pow (2.0f, 12.8f * v - 12.8f);
          } },
        { paramLfoTrigger, [] (SynthEngine& e, float v) { e.paramHelper.lfo->trigger = v >= 0.5f; } },
        { paramLfoInv, [] (SynthEngine& e, float v) { e.paramHelper.lfo->sign = v >= 0.5f ? -1.0f : 1.0f; } },
        { paramLfoSync, [] (SynthEngine& e, float v)
          {
              auto& ph = e.paramHelper;
              const bool on = v >= 0.5f;
              ph.lfo->sync = on;
              // The stored rate value is set again so that the rate is recomputed under the new
              // sync setting, and the host's text then follows it.
              ph.lfo->setRate (ph.lfo->rateValue);
              char text[24];
              ph.lfo->readRateText (text, sizeof (text));
              e.host.lfoRateTextChanged (text);
          } },
        { paramLfoWaveform, [] (SynthEngine& e, float v)
          {
              auto& ph = e.paramHelper;
              const int w = (int) v;
              // Waveform step 1 becomes 3, step 0 becomes 4, and every other step becomes 0.
              ph.lfo->wave = w == 1 ? 3 : (w == 0 ? 4 : 0);
          } },
        { paramRoundRobinMode, [] (SynthEngine& e, float v) { e.paramHelper.roundRobin = v >= 0.5f; } },
        { paramFxLock, [] (SynthEngine& e, float v) { e.paramHelper.fxLock = v >= 0.5f; } },
        { paramHold, [] (SynthEngine& e, float v)
          {
              auto& ph = e.paramHelper;
              const bool on = v >= 0.5f;
              // Voice sustain follows hold only while the arpeggiator is off, and only when it
              // differs. The arpeggiator's own hold is updated whenever it differs, whether or not
              // the arpeggiator is on.
              if (! ph.arpOn && on != e.voiceManager->sustain.load())
                  e.voiceManager->setSustain (on);
              if (on != e.arpeggiator->arpeggiator.hold)
                  e.arpeggiator->setHold (on);
          } },
        { paramArpMode, [] (SynthEngine& e, float v)
          {
              auto& ph = e.paramHelper;
              // Rounds to the nearest mode: v = 2.6 gives 3, and v = 0.4 gives 0 (off).
              const int a = (int) std::floor (v + 0.5f);
              // A reset is requested when switching off, and also when switching on from off, so
              // the pattern starts fresh.
              if (a == 0 || ! ph.arpOn)
                  e.arpeggiator->resetRequest = true;
              ph.arpOn = e.arpeggiator->on = a != 0;
              // Only modes 1 to 5 are stored, so switching off keeps the last mode for the next
              // time it is turned on.
              if (a >= 1 && a <= 5)
                  e.arpeggiator->arpeggiator.mode = a;
              e.arpeggiator->resortRequest = true;
              // Every mode change re-sorts the pattern and releases all sounding notes.
              e.voiceManager->allNotesOff();
          } },
        { paramArpRange, [] (SynthEngine& e, float v)
          {
              // Rounded like the mode. Each range change re-sorts the pattern.
              e.arpeggiator->arpeggiator.range = (int) std::floor (v + 0.5f);
              e.arpeggiator->resortRequest = true;
          } },
        { paramArpRate, [] (SynthEngine& e, float v)
          {
              e.arpeggiator->rateValue = v;
              // rateValue is kept so that the sync-mode and tempo changes can compute the rate
              // again from it.
              e.arpeggiator->setTempo (v);
              char text[24];
              e.arpeggiator->readRateText (text, sizeof (text));
              e.host.arpRateTextChanged (text);
          } },
        { paramArpSyncMode, [] (SynthEngine& e, float v)
          {
              const int s = (int) std::floor (v + 0.5f);
              // Mode 2 follows the host's position in followPlayingHost, mode 1 follows only its
              // tempo, and 0 is free running.
              e.arpeggiator->syncMode = s;
              e.arpeggiator->syncOn = s != 0;
              e.arpeggiator->setTempo (e.arpeggiator->rateValue);
              char text[24];
              e.arpeggiator->readRateText (text, sizeof (text));
              e.host.arpRateTextChanged (text);
          } },
    };
};

// The arpeggiator is built after the voice manager because it takes a reference to it.
// setSampleRate comes last because it reaches every member built here.
SynthEngine::SynthEngine (IKivEngineHost& engineHost)
    : host (engineHost)
{
    // The voice manager and its voices read the shared parameter state through this reference.
    voiceManager = std::make_unique<VoiceManager> (paramHelper);
    volumeSmoother = std::make_unique<OnePoleSmoother> (1000.0f, 1.0f);
    chorus = std::make_unique<ChorusEngine>();
    fade = std::make_unique<KivFadeOutAndIn>();
    highPass = std::make_unique<OnePoleFilter> (highPassStartHz);
    lowPass = std::make_unique<OnePoleFilter> (bassBoostHz);
    arpeggiator = std::make_unique<ArpSeqController<SynthVoice>> (*voiceManager);
    setSampleRate (44100.0f);
}

// The members go in the reverse of their order: the arpeggiator, which
// refers to the voices, before the voice manager, and that before the shared
// state its voices read.
SynthEngine::~SynthEngine() = default;

// Falls back to 44100 for any rate that is zero, negative, NaN or infinite. The negated comparison
// is what catches NaN.
void SynthEngine::setSampleRate (float r)
{
    if (! (r > 0.0f) || ! std::isfinite (r))
        r = 44100.0f;

    paramHelper.pitchInstability.setSampleRate (r);
    paramHelper.lfo->setSampleRate (r);
    voiceManager->setSampleRate (r);
    volumeSmoother->setSampleRate (r);
    fade->setSampleRate (r);
    chorus->setUpChorus (r);
    // At 44100 Hz this gives 1 - 2/44100 ≈ 0.9999547 per sample. The cap takes over only above
    // about 1.97 MHz, where 2/r drops below 1.013e-6.
    meterDecay = std::min (1.0f - 2.0f / r, 0.999998987f);
    highPass->setSampleRate (r);
    lowPass->setSampleRate (r);
    arpeggiator->setSampleRate (r);
}

void SynthEngine::followPlayingHost (float tempo, double quarterNotes, bool hasTimeSignature) noexcept
{
    auto& lfo = *paramHelper.lfo;
    // The LFO rate is recomputed only when the tempo actually changes, not on every call.
    if (tempo != lfo.tempo)
    {
        lfo.tempo = tempo;
        lfo.setRate (lfo.rateValue);
    }

    if (lfo.sync)
    {
        // The tempo is floored at 1 to avoid a division by zero. At 120 BPM and 3 quarter notes
        // this gives 1.5 s, and at a rate of 2 Hz that is 3 cycles, so the phase becomes 0.
        const auto seconds = quarterNotes * 60.0 / std::max (1.0, (double) lfo.tempo);
        const auto cycles = (double) lfo.rateHz * seconds;
        // The phase counts 0 to 255 per cycle, so a quarter cycle becomes 63.75.
        lfo.oscillator.phase = std::fmod (cycles, 1.0) * 255.0;
    }

    auto& arp = *arpeggiator;
    if (arp.syncMode == 2)
    {
        auto& clock = arp.clock;
        clock.tempo = (double) tempo;

        if (hasTimeSignature)
        {
            constexpr double beatFactor = 4.0;
            // The per-sample step advance. At 120 BPM, a factor of 1 and 48000 Hz this is 8 steps
            // per second, about 0.000167 per sample.
            clock.increment = tempo * clock.factor * beatFactor / (clock.sampleRate * 60.0);

            const auto x = quarterNotes * clock.factor * beatFactor;
            // x counts steps since the host's start, and its fractional part is where the host
            // stands inside the current step.
            const auto fraction = x - std::floor (x);

            // Differences below 0.001 are ignored, so the free-running clock is not pulled back
            // and forth by rounding.
            if (std::abs (fraction - clock.phase) >= 0.001)
            {
                // The host position crossed into the next step: keep that step.
                if (clock.phase >= 0.95 && fraction < 0.5)
                    clock.stepRequest = true;
                clock.phase = fraction;
            }
        }
    }
    else if (arp.syncMode == 1 && tempo != arp.tempo)
    {
        arp.tempo = tempo;
        arp.setTempo (arp.rateValue);
    }
}

// With the host stopped there is no position to follow, so only tempos are taken. The
// arpeggiator's rate follows the tempo here whatever its sync mode.
void SynthEngine::followStoppedHost (float tempo) noexcept
{
    auto& lfo = *paramHelper.lfo;
    if (tempo != lfo.tempo)
    {
        lfo.tempo = tempo;
        lfo.setRate (lfo.rateValue);
    }

    // The shared parameter state's tempo is written only here, not while the host plays.
    paramHelper.tempo = tempo;

    auto& arp = *arpeggiator;
    if (tempo != arp.tempo)
    {
        arp.tempo = tempo;
        arp.setTempo (arp.rateValue);
    }
}

void SynthEngine::resetAllVoices() noexcept
{
    auto& voices = *voiceManager;
    // Sets the request that the next call then acts on. The previous value is not used.
    voices.resetRequested.exchange (true);
    voices.safeResetByAudioThread();
    // The arpeggiator's reset is only flagged here.
    arpeggiator->resetRequest = true;
}

void SynthEngine::wakeVoices() noexcept
{
    for (auto& voice : voiceManager->voices)
        voice->wake();
}

void SynthEngine::setKeyPressure (int note, float pressure) noexcept
{
    auto& voices = *voiceManager;
    // In mono modes the single voice takes any key's pressure, whatever the note.
    if (voices.isMono())
    {
        voices.voices[0]->channelPressure = pressure;
        return;
    }
    // Only the first recent voice playing the note takes the pressure. A note no voice plays
    // changes nothing.
    for (auto* voice : voices.recentVoices)
        if (voice->note == note)
        {
            voice->channelPressure = pressure;
            return;
        }
}

void SynthEngine::setNoteOn (int channel, int note, float velocity)
{
    // While the arpeggiator is on it takes every note, and the voices get their notes only through
    // it.
    if (arpeggiator->on)
        arpeggiator->setNoteOn (channel, note, velocity);
    else
        voiceManager->setNoteOn (channel, note, velocity);
}

void SynthEngine::setNoteOff (int note)
{
    if (arpeggiator->on)
        arpeggiator->setNoteOff (note);
    else
        voiceManager->setNoteOff (note);
}

void SynthEngine::updateHighPassCutoff (float cutoffHz, float piCutoff) noexcept
{
    // The coefficient is recomputed only when the corner changes, so calling this every sample or
    // block costs a single comparison.
    if (highPass->cutoff != cutoffHz)
    {
        highPass->cutoff = cutoffHz;
        highPass->setPiCutoff (piCutoff);
    }
}

// Returns false for any position outside 0 to 3. Both callers then leave the signal untouched.
bool SynthEngine::followHighPassPosition (int position) noexcept
{
    switch (position)
    {
        case 0:
        case 1: updateHighPassCutoff (dcBlockCorner.hz, dcBlockCorner.piHz); return true;
        case 2: updateHighPassCutoff (hp1Corner.hz, hp1Corner.piHz); return true;
        case 3: updateHighPassCutoff (hp2Corner.hz, hp2Corner.piHz); return true;
        default: return false;
    }
}

// Per-sample form of highPassStageBlock, used by rest to follow a cutoff change without a block.
void SynthEngine::processHighPassStage (float& left, float& right) noexcept
{
    const int position = paramHelper.hpfCutoff;
    if (! followHighPassPosition (position))
        return;
    if (position == 0)
    {
        const float lowL = lowPass->lowLeft (left);
        const float lowR = lowPass->lowRight (right);
        left = bassBoostDryGain * left + bassBoostLowGain * lowL;
        right = bassBoostDryGain * right + bassBoostLowGain * lowR;
    }
    // Subtracting the one-pole's low band leaves the high band. With the 7 Hz corner that removes
    // little more than DC.
    left -= highPass->lowLeft (left);
    right -= highPass->lowRight (right);
}

void SynthEngine::highPassStageBlock (float* left, float* right, int n) noexcept
{
    // The cutoff follows the position before the first sample's high pass;
    // the filters' states stay in registers over the span.
    const int position = paramHelper.hpfCutoff;
    // An empty block returns before following the position, so a cutoff change waits for the next
    // non-empty block.
    if (n <= 0 || ! followHighPassPosition (position))
        return;

    // Both channels side by side in the first two lanes of a vector (the same
    // operations lane by lane), the states in registers over the span.
    using lanes::f4;
    // One trapezoidal one-pole step. For g = 0.5, a state of 0 and x = 1: v = 0.5, the low output
    // is 0.5, and the new state is 1.
    const auto step = [] (f4 x, f4& state, f4 g)
    {
        const f4 v = (x - state) * g;
        const f4 low = state + v;
        state = low + v;
        return low;
    };
    // The coefficients are read once per block, which is valid because the cutoff was settled just
    // above.
    const f4 highG = lanes::splat (highPass->g), lowG = lanes::splat (lowPass->g);
    // Only lanes 0 and 1 carry the channels, and lanes 2 and 3 stay zero.
    f4 high { highPass->stateLeft, highPass->stateRight, 0.0f, 0.0f };
    if (position == 0)
    {
        f4 low { lowPass->stateLeft, lowPass->stateRight, 0.0f, 0.0f };
        for (int i = 0; i < n; ++i)
        {
            f4 x { left[i], right[i], 0.0f, 0.0f };
            x = bassBoostDryGain * x + bassBoostLowGain * step (x, low, lowG);
            const f4 y = x - step (x, high, highG);
            left[i] = y[0];
            right[i] = y[1];
        }
        // Only position 0 ran the low-pass, so its state is written back only here.
        lowPass->stateLeft = low[0];
        lowPass->stateRight = low[1];
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const f4 x { left[i], right[i], 0.0f, 0.0f };
            const f4 y = x - step (x, high, highG);
            left[i] = y[0];
            right[i] = y[1];
        }
    }
    const float highLeft = high[0], highRight = high[1];
    // Written back once after the span, so the per-sample filter in processHighPassStage continues
    // from the same state.
    highPass->stateLeft = highLeft;
    highPass->stateRight = highRight;
}

// The single-sample path. finish is always given one sample, and renderVoices' returned count is
// not checked.
void SynthEngine::process (float* left, float* right) noexcept
{
    renderVoices (left, right);
    finish (left, right, 1);
}

// Returns how many samples were rendered. That is fewer than n when it stops as soon as the voices
// may rest, which lets the caller switch to rest for the remainder.
int SynthEngine::renderVoices (float* left, float* right, int n) noexcept
{
    auto& manager = *voiceManager;
    // Null selects the per-voice path in voicesSample.
    VoiceLanes* const lanes = manager.useLanes ? manager.lanes.get() : nullptr;
    // Voices that may rest already (the stages after them could not) run over
    // the whole span: stopping after each sample would only bring the caller
    // back for the next one.
    const bool stopAtRest = ! voicesMayRest();
    // Clears the output sample before mixing. Voices are ORed with the call first, so every voice
    // is processed even after one reports activity.
    const auto voicesSample = [&] (int i) __attribute__ ((always_inline))
    {
        float* const l = left + i;
        float* const r = right + i;
        *l = 0.0f;
        *r = 0.0f;

        // Counts every rendered sample. The quiet, coasted and resting paths add their skipped
        // samples themselves, so the count stays continuous.
        ++paramHelper.sampleCount;

        bool active = false;
        if (lanes != nullptr)
            active = lanes->stage (l, r);
        else
            for (auto& voice : manager.voices)
                active = voice->process (*l, *r) || active;
        manager.anyVoiceActive = active;
    };

    int i = 0;
    // The per-sample path. The arpeggiator may start a note at any sample, so the LFO and drift
    // cannot run ahead. The do-while always renders the first sample before testing whether to
    // stop.
    if (arpeggiator->on || n <= 1)
        do
        {
            if (arpeggiator->on)
                arpeggiator->process();
            manager.safeResetByAudioThread();
            voicesSample (i);
            // Ticked after the voices, so sample i's voices read the LFO and drift values from
            // after sample i - 1.
            paramHelper.lfo->tick();
            paramHelper.drift = paramHelper.pitchInstability.process();
            ++i;
        } while (i < n && ! (stopAtRest && voicesMayRest()));
    else
    {
        // Without the arpeggiator no note starts inside the span, so nothing
        // restarts the LFO: it and the drift, which hang on no voice, run ahead
        // over a run of samples, and each sample hands the voices its values.
        // Where the voices stop early, both go back and take only that many steps.
        // A reset of the voices (asked for between spans, or by another thread
        // at any time) is taken at the start of each run.
        constexpr int run = 64;
        // Precomputed LFO output, LFO delay gain and drift for each sample of the current run.
        float lfoOut[run], lfoGain[run], drift[run];
        auto& lfo = *paramHelper.lfo;
        auto& pitch = paramHelper.pitchInstability;
        // What the next sample's voices read: the values after sample k of the run.
        const auto valuesAt = [&] (int k)
        {
            lfo.output = lfoOut[k];
            lfo.delayGain = lfoGain[k];
            paramHelper.drift = drift[k];
        };
        bool more = true;
        while (more)
        {
            // The last run may be shorter: with n = 150 the runs are 64, 64 and 22.
            const int m = std::min (run, n - i);
            manager.safeResetByAudioThread();
            // Saved so the run can be rewound if the voices stop early, and so the first sample
            // can read the values from before the run.
            const LfoHandler::Motion lfoBefore = lfo.motion();
            const VcoPitchInstability pitchBefore = pitch;
            lfo.tickInto (m, lfoOut, lfoGain);
            pitch.processInto (m, drift);
            // tickInto leaves the LFO at the run's end, so the outputs are put back for the first
            // sample.
            lfo.output = lfoBefore.output;
            lfo.delayGain = lfoBefore.gain;
            for (int k = 0; k < m; ++k)
            {
                // Samples where settling voices only count towards their next step.
                const int quiet = lanes != nullptr && allowRest ? lanes->quietAhead (m - k) : 0;
                if (quiet > 0)
                {
                    lanes->skipQuiet (quiet);
                    std::fill (left + i + k, left + i + k + quiet, 0.0f);
                    std::fill (right + i + k, right + i + k + quiet, 0.0f);
                    paramHelper.sampleCount += (uint64_t) quiet;
                    manager.anyVoiceActive = false;
                    k += quiet - 1;
                    valuesAt (k);
                    continue; // a voice still settles: they may not rest yet
                }
                // Samples where one voice coasts alone: it sounds, so they may not rest either.
                const int coasted = lanes != nullptr ? lanes->coast (left + i + k, right + i + k, m - k, lfoOut + k, lfoGain + k, drift + k) : 0;
                if (coasted > 0)
                {
                    paramHelper.sampleCount += (uint64_t) coasted;
                    manager.anyVoiceActive = true;
                    k += coasted - 1;
                    valuesAt (k);
                    continue;
                }
                voicesSample (i + k);
                valuesAt (k);
                // Rest is checked only after an ordinarily rendered sample, because the quiet and
                // coasted paths above always continue.
                if (stopAtRest && voicesMayRest())
                {
                    more = false;
                    // When stopping at k = 9 of a 64-sample run, the LFO and drift are rewound and
                    // advanced exactly 10 steps. Their state then matches the samples actually
                    // rendered, not the whole run.
                    if (k + 1 < m)
                    {
                        lfo.setMotion (lfoBefore);
                        lfo.tickMany (k + 1);
                        pitch = pitchBefore;
                        pitch.processInto (k + 1, drift);
                    }
                    // Counts the sample that triggered the stop.
                    i += k + 1;
                    break;
                }
            }
            // Reached when a run finishes without stopping. The loop ends once all n samples are
            // covered.
            if (more)
            {
                i += m;
                more = i < n;
            }
        }
    }

    // Runs on every return path.
    if (lanes != nullptr)
        lanes->flush();
    return i;
}

// Processes the rendered samples in place. The stages run in order: high-pass, fade with the fixed
// gain of 2, chorus, then volume and peak metering.
void SynthEngine::finish (float* left, float* right, int n) noexcept
{
    // In chunks, so that the fade's gains fit on the stack; the chorus runs
    // over a chunk at a time between the stages before and after it.
    constexpr int chunk = 128;
    float gains[chunk];
    const int chorusMode = paramHelper.chorusMode;
    const float volumeTarget = paramHelper.volume;
    auto& volume = *volumeSmoother;
    // The peaks stay in locals for the whole call and are stored once at the end.
    float peakL = peakLeft.load (std::memory_order_relaxed);
    float peakR = peakRight.load (std::memory_order_relaxed);
    const float decay = meterDecay;

    for (int start = 0; start < n; start += chunk)
    {
        const int m = std::min (chunk, n - start);
        float* const l = left + start;
        float* const r = right + start;

        highPassStageBlock (l, r, m);
        // Mostly the fade stands at 1 (as a gain of 1 leaves the products as they
        // are) and the volume has settled (its value stays as it is).
        const bool faded = fade->muteCount.load (std::memory_order_relaxed) > 0 || fade->ramp.value != 1.0f;
        // True when one more smoother step would leave the value exactly as it is. This is an
        // exact float comparison, so the smoother is only skipped once it has truly stopped
        // moving.
        const bool settled = (volume.value * volume.a + volumeTarget) * volume.b == volume.value;
        if (faded)
            for (int i = 0; i < m; ++i)
            {
                const float g = fade->nextGain();
                // Kept per sample so that the volume stage after the chorus can apply the same
                // sample's fade gain.
                gains[i] = g;
                l[i] *= 2.0f * g;
                r[i] *= 2.0f * g;
            }
        else
            for (int i = 0; i < m; ++i)
            {
                l[i] *= 2.0f;
                r[i] *= 2.0f;
            }

        chorus->processBlock (l, r, m, chorusMode);

        const auto meter = [decay] (float x, float& peak)
        {
            const float a = std::abs (x);
            // Also clamps a peak loaded from outside 0 to 1, or one from a negative decay, back
            // into range.
            peak = a > peak ? a : peak * decay;
            peak = peak < 0.0f ? 0.0f : (peak > 1.0f ? 1.0f : peak);
        };
        // After one step the peak lies in 0..1 (or is NaN), where the clamp
        // changes nothing but a new peak above 1: the same bits, fewer steps.
        const auto meterInRange = [decay] (float x, float& peak)
        {
            const float a = std::abs (x);
            peak = a > peak ? (a > 1.0f ? 1.0f : a) : peak * decay;
        };
        // gainAt (i): sample i's gain, called once per sample in order.
        const auto gainAndMeter = [&] (auto gainAt) __attribute__ ((always_inline))
        {
            int i = 0;
            // Only the first chunk's first sample uses the full clamp, since the loaded peak may
            // lie outside the range. Every later sample starts from a value already in 0 to 1.
            if (start == 0 && m > 0)
            {
                const float gain = gainAt (0);
                l[0] *= gain;
                r[0] *= gain;
                meter (l[0], peakL);
                meter (r[0], peakR);
                i = 1;
            }
            for (; i < m; ++i)
            {
                const float gain = gainAt (i);
                l[i] *= gain;
                r[i] *= gain;
                meterInRange (l[i], peakL);
                meterInRange (r[i], peakR);
            }
        };
        // The usual case's checks made once for the chunk: the volume stands, no fade.
        if (settled && ! faded)
        {
            const float v = volume.value;
            // A constant gain, so no smoother state is touched for the chunk.
            gainAndMeter ([v] (int) { return v; });
        }
        else
            gainAndMeter ([&] (int i)
            {
                // An unsettled volume advances one smoother step per sample. A settled one is used
                // as it is, multiplied by the stored fade gain when fading.
                const float v = settled ? volume.value : volume.process (volumeTarget);
                return faded ? v * gains[i] : v;
            });
    }

    peakLeft.store (peakL, std::memory_order_relaxed);
    peakRight.store (peakR, std::memory_order_relaxed);
}

// True only when every stage would turn a span of zero input into zero output and leave its state
// unchanged, so rest can stand in for rendering.
bool SynthEngine::canRest() const noexcept
{
    if (! voicesMayRest())
        return false;
    if (fade->muteCount.load (std::memory_order_relaxed) != 0 || fade->ramp.value != 1.0f)
        return false;

    // Zeros pass the high-pass stage as zeros while its states are zero.
    const int hpf = paramHelper.hpfCutoff;
    // Positions outside 0 to 3 bypass the stage, so their filter states do not matter. The
    // low-pass state matters only for position 0, which mixes it in.
    if (hpf >= 0 && hpf <= 3 && (highPass->stateLeft != 0.0f || highPass->stateRight != 0.0f))
        return false;
    if (hpf == 0 && (lowPass->stateLeft != 0.0f || lowPass->stateRight != 0.0f))
        return false;

    return chorus->passesSilence (paramHelper.chorusMode);
}

// Advances every clock over n samples as rendering silence would: the voice reset, sample count,
// voices, chorus, volume, LFO, drift and meters. It then writes zeros to the output.
void SynthEngine::rest (float* left, float* right, int n) noexcept
{
    if (n <= 0)
        return;

    voiceManager->safeResetByAudioThread();
    paramHelper.sampleCount += (uint64_t) n;
    for (auto& voice : voiceManager->voices)
        voice->stayDormant();
    if (voiceManager->useLanes)
        voiceManager->lanes->rest();
    voiceManager->anyVoiceActive = false;

    float l = 0.0f, r = 0.0f;
    processHighPassStage (l, r); // follows a cutoff change; zero states stay zero

    // The chorus is told how many silent samples pass, so its state moves on as if they had been
    // processed.
    chorus->restSilent (n, paramHelper.chorusMode);

    auto& volume = *volumeSmoother;
    const float target = paramHelper.volume;
    // A settled volume skips the loop. An unsettled one takes all n smoother steps, one per
    // sample, as finish would.
    if ((volume.value * volume.a + target) * volume.b != volume.value)
        for (int i = 0; i < n; ++i)
            volume.process (target);

    paramHelper.lfo->tickMany (n);
    auto& drift = paramHelper.pitchInstability;
    drift.processMany (n);
    // Drift is taken from the generator's sum after the skip.
    paramHelper.drift = drift.sum;

    // Each meter decays once per skipped sample and stops early once it reaches exactly 0.
    for (auto* peak : { &peakLeft, &peakRight })
        for (int i = 0; i < n && *peak != 0.0f; ++i)
        {
            const float p = *peak * meterDecay;
            *peak = p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
        }

    std::fill (left, left + n, 0.0f);
    std::fill (right, right + n, 0.0f);
}

void SynthEngine::bindParameter (const juce::String& id, const std::atomic<float>& realValue)
{
    const auto& rows = Handlers::rows;
    // A linear search of the table. An unknown id, or one that is already bound, is ignored.
    const auto row = std::find_if (std::begin (rows), std::end (rows), [&id] (const Handlers::Row& r) { return r.id == id; });
    // Each distinct id binds at most once, so boundRows never exceeds the table size, and this
    // check keeps that within bound's capacity.
    static_assert (std::size (Handlers::rows) <= maxBoundRows);
    if (row == std::end (rows) || rowOf.count (id) != 0)
        return;

    // Keeps a pointer to the host's atomic, which must outlive the engine. The slot index is also
    // the row's bit in dirtyRows.
    bound[(size_t) boundRows] = { row->apply, &realValue, row->onListenerThread };
    rowOf.emplace (id, boundRows++);
}

void SynthEngine::parameterChanged (const juce::String& id, float v)
{
    if (const auto found = rowOf.find (id); found != rowOf.end())
    {
        const int index = found->second;
        // A listener-thread row applies the value it is passed, right away.
        if (const auto& row = bound[(size_t) index]; row.onListenerThread)
            row.apply (*this, v);
        else
            dirtyRows[(size_t) index / 64].fetch_or (uint64_t { 1 } << (index % 64), std::memory_order_release);
    }
}

void SynthEngine::applyParameterChanges() noexcept
{
    for (size_t word = 0; word < dirtyRows.size(); ++word)
    {
        // A relaxed check skips empty words without a read-modify-write.
        if (dirtyRows[word].load (std::memory_order_relaxed) == 0)
            continue;
        // In the order the rows were bound (the host's order), as a state load sets them.
        for (auto bits = dirtyRows[word].exchange (0, std::memory_order_acquire); bits != 0; bits &= bits - 1)
        {
            const auto& row = bound[word * 64 + (size_t) std::countr_zero (bits)];
            // Reads the atomic at apply time, so the value applied is the latest one rather than
            // the value at marking time.
            row.apply (*this, row.value->load (std::memory_order_relaxed));
        }
    }
}
