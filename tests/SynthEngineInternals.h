#pragma once

// What tests and benches see inside the engine, beyond the calls its users make.

#include "engine/SynthEngine.h"

/** What tests and benches see inside the engine (a friend of SynthEngine). */
struct SynthEngineInternals
{
    static ParamHelper& shared (SynthEngine& e) { return e.paramHelper; }
    static VoiceManager& voices (SynthEngine& e) { return *e.voiceManager; }
    static ArpSeqController<SynthVoice>& arpeggiator (SynthEngine& e) { return *e.arpeggiator; }
    static ChorusEngine& chorus (SynthEngine& e) { return *e.chorus; }
    static KivFadeOutAndIn& fade (SynthEngine& e) { return *e.fade; }
    static float meterDecay (const SynthEngine& e) { return e.meterDecay; }
    /** The meters set from outside the render. */
    static void setPeaks (SynthEngine& e, float left, float right)
    {
        e.peakLeft = left;
        e.peakRight = right;
    }
};
