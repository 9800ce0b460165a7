#include "engine/ParamHelper.h"

// The mirrors are value-initialised: their padding is zero, as the voices compare their bytes.
ParamHelper::ParamHelper() : ParamMirrors()
{
    voiceTunings = std::make_unique<VoiceTuningSet>();
    lfo = std::make_unique<LfoHandler>();
    lfo->setSampleRate (44100.0f);
    blepTables = std::make_unique<BlepTables>();

    eqBands.ensureStorageAllocated (16);
    const EqSetting templateBand;
    for (int i = 0; i < 6; ++i)
        eqBands.add (templateBand);
    tempo = 120.0f;
    mpeEnabled = false;
}

ParamHelper::~ParamHelper() = default;

