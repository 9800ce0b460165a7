#pragma once

#include "platform/clap/ClapTypes.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The host's CLAP transport seen as a JUCE play head: tempo, time signature,
    positions, play/record/loop state. Written and read on the audio thread
    only (the processor asks for it inside processBlock). */
class ClapPlayHead : public juce::AudioPlayHead
{
public:
    /** Takes the transport at the start of the block; null means the host
        gives none, and the processor then gets no position. */
    void update (const clap_event_transport_t* transport, double sampleRate) noexcept;

    juce::Optional<PositionInfo> getPosition() const override;

private:
    bool valid = false;
    PositionInfo info;
};
