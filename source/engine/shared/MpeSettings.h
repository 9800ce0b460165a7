#pragma once

/** The MPE settings that presets store and the MPE panel edits. Written on the
    message thread, read on the audio thread as independent plain values. */
struct MpeSettings
{
    int zoneBendRange = 1;
    float crossfade1 = 1.0f;
    float crossfade2 = 0.0f;
    float rise = 0.1f;
    float fall = 0.1f;
    bool bipolarTimbre = true;
    float pressureScale = 1.0f;

    void resetToDefaults() { *this = MpeSettings(); }
};
