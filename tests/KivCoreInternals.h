#pragma once

// What tests and benches see inside the processor, beyond the calls its users make.

#include "processor/KivCore.h"
#include "core/KivDirectMidiOutput.h"
#include "core/KivMpeProcessor.h"
#include "core/KivMidiProcessorBase.h"
#include "core/ScopeFifo.h"
#include "effects/DelayEngine.h"
#include "engine/EqFilterAdvanced.h"
#include "effects/KivParametricEq.h"
#include "effects/ReverbEngine.h"
#include "engine/EngineBinding.h"

/** What tests and benches see inside the processor (a friend of KivCore). */
struct KivCoreInternals
{
    static ScopeFifo& scopeFifo (KivCore& c) { return *c.scopeFifo; }
    static KivMidiProcessorBase& midiProcessorBase (KivCore& c) { return *c.midiProcessorBase; }
    static KivParametricEq<EqFilterAdvanced>& parametricEq (KivCore& c) { return *c.parametricEq; }
    static ReverbEngine& reverbEngine (KivCore& c) { return *c.reverbEngine; }
    static DelayEngine& delayEngine (KivCore& c) { return *c.delayEngine; }
    static float& currentSampleRate (KivCore& c) { return c.engineBinding->currentSampleRate; }
    static std::atomic<bool>& voiceResetPending (KivCore& c) { return c.engineBinding->voiceResetPending; }
    static std::atomic<bool>& importSysexToPresetFiles (KivCore& c) { return c.importSysexToPresetFiles; }
    /** The owners themselves, for a test that puts a stand-in in their place. */
    static std::unique_ptr<KivDirectMidiOutput>& directMidiOutputOwner (KivCore& c) { return c.directMidiOutput; }
    static std::unique_ptr<KivMpeProcessor>& mpeProcessorOwner (KivCore& c) { return c.mpeProcessor; }
    static void processMidiPerSample (KivCore& c, int sampleIndex) { c.processMidiPerSample (sampleIndex); }
};
