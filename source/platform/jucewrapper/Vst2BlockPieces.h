#pragma once

#include "platform/jucewrapper/MidiPieces.h"

/** Renders a VST2 block longer than the host announced in pieces of the
    announced length: JUCE's wrapper would overrun the channels it made for
    that length (when the host hands over one buffer for two outputs). Each
    piece sees the host's channels moved on to its start and the MIDI of its
    span; the wrapper puts its MIDI out back in place from the piece's start.
    Too many channels to take apart are silenced; a negative length renders
    nothing. Audio thread. */
class Vst2BlockPieces
{
public:
    /** Message thread, when the wrapper resumes. */
    void prepare (int midiRoomBytes) { midi.prepare (midiRoomBytes); }

    /** Calls `render (inputs, outputs, length, start)` once for a block of
        at most `blockSize`, or once a piece for a longer one. */
    template <typename FloatType, typename Render>
    void process (FloatType** inputs, FloatType** outputs, int numSamples, int blockSize,
                  int numInputs, int numOutputs, juce::MidiBuffer& midiEvents, Render&& render)
    {
        if (numSamples <= blockSize)
        {
            if (numSamples >= 0)
                render (inputs, outputs, numSamples, 0);
            return;
        }

        if (blockSize <= 0 || numInputs > maxChannels || numOutputs > maxChannels
            || (numInputs > 0 && inputs == nullptr) || (numOutputs > 0 && outputs == nullptr))
        {
            for (int i = 0; i < numOutputs && outputs != nullptr; ++i)
                if (outputs[i] != nullptr)
                    juce::FloatVectorOperations::clear (outputs[i], numSamples);

            midiEvents.clear();
            return;
        }

        FloatType* pieceInputs[maxChannels] {};
        FloatType* pieceOutputs[maxChannels] {};

        midi.render (midiEvents, numSamples, blockSize, false, [&] (int start, int length)
        {
            for (int i = 0; i < numInputs; ++i)
                pieceInputs[i] = inputs[i] != nullptr ? inputs[i] + start : nullptr;
            for (int i = 0; i < numOutputs; ++i)
                pieceOutputs[i] = outputs[i] != nullptr ? outputs[i] + start : nullptr;

            render (pieceInputs, pieceOutputs, length, start);
        });
    }

private:
    static constexpr int maxChannels = 64;
    MidiPieces midi;
};
