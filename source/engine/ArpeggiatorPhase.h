#pragma once

// Placeholder: the arpeggiator's clock, as far as the host phase lock touches it.
class ArpeggiatorPhase
{
public:
    double phase = 0.0;
    double increment = 0.0;
    float sampleRate = 44100.0f;
    double factor = 1.0;
    double tempo = 0.0;
    bool stepRequest = false;
};
