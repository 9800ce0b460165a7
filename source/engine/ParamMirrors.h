#pragma once

#include <cstddef>
#include <type_traits>

/** The parameter mirrors that the voices' arithmetic reads, in engine units.
    The voices' control part tells whether any moved by comparing this
    object's bytes as they lie, padding included: a mirror it reads belongs
    here. Value-initialised (as ParamHelper's base), so the padding is zero
    and stays so; the size is a whole number of 32-byte chunks.

    Threading: written on the audio thread only, by
    SynthEngine::applyParameterChanges at the start of a block and after each
    event, and read there: a listener on another thread only marks its row.
    Nothing another thread writes belongs here, as the comparison reads every
    byte. */
struct ParamMirrors
{
    /** One set of envelope settings in engine units. */
    struct EnvelopeSettings
    {
        double attack = 0.0, attack2 = 0.0, decay = 0.0, sustain = 1.0, release = 0.0;
        float keyFollow = 0.0f;
    };

    float pitchWheel = 0.0f;
    float bendRange = 0.0f;
    float modulationWheel = 0.0f;
    float volume = 0.5f;
    bool mpeEnabled = false;
    bool fxLock = false;
    bool arpOn = false;
    float octave = 0.0f;
    float fineTune = 0.0f;
    bool portamentoOffWhenNotOverlap = false;
    float modWheelDcoLfo = 0.0f, modWheelVcfRange = 0.0f, modWheelVcfLfo = 0.0f;
    bool portamentoOn = false;
    float portamentoTime = 0.0f;
    float dco1Range = 0.0f;
    int dco1Waveform = 3;
    float dco1Tune = 0.0f, dco1Lfo = 0.0f, dco1Env = 0.0f;
    float dco2Range = 0.0f;
    int dco2Waveform = 3;
    int dco2CrossMod = 0;
    float dco2Tune = 0.0f, dco2FineTune = 0.0f, dco2Lfo = 0.0f, dco2Env = 0.0f;
    int dcoDynamics = 0, dcoEnvMode = 3;
    float mixerDco1 = 0.7f, mixerDco2 = 0.7f;
    int mixerEnvMode = 3;
    int mixerDynamics = 0;
    float mixerEnv = 0.0f;
    int hpfCutoff = 1;
    float vcfCutoff = 1.0f, vcfResonance = 0.0f, vcfLfo = 0.0f, vcfEnv = 0.0f, vcfKeyFollow = 0.0f;
    int vcfDynamics = 0;
    int vcfEnvMode = 3;
    EnvelopeSettings env1, env2;
    int vcaEnvMode = 0;
    float vcaLevel = 1.0f;
    int vcaDynamics = 0;
    int assignMode = 0;
    int chorusMode = 0;
    bool vcfResoBoost = false;
    float unisonDetune = 0.3f, unisonSpread = 0.0f;
    int aftertouchSelect = 0;
    float aftertouchIntensity = 1.0f;

    // Up to the next 32 bytes: the comparison reads whole chunks of this object only.
    unsigned char unusedTail[24] {};
};

// The voices compare sizeof (ParamMirrors) bytes from the start of the
// mirrors in ParamHelper. A derived class may place its own members in a
// base's tail padding, which would put them among the compared bytes: the
// last member ends where the object does, so there is none.
static_assert (std::is_standard_layout_v<ParamMirrors>, "offsetof below needs a standard layout");
static_assert (offsetof (ParamMirrors, unusedTail) + sizeof (ParamMirrors::unusedTail) == sizeof (ParamMirrors),
               "no tail padding: ParamHelper's members must not land in the bytes the voices compare");
static_assert (sizeof (ParamMirrors) % 32 == 0, "the voices compare whole 32-byte chunks: unusedTail fills up to them");
