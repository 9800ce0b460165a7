#pragma once

// Included by the patched VST3 wrapper after JUCE's VST3 headers, whose SDK
// types it uses.
#include "platform/jucewrapper/MidiPieces.h"

#include <array>
#include <type_traits>

/** Renders a VST3 block longer than the host announced in pieces of the
    announced length: JUCE's wrapper renders it into channels made for that
    length and writes past them. Each piece sees the host's buses moved on to
    its start, the MIDI of its span and the play head moved on with it; the
    MIDI out is put back in place. A layout too large to take apart is
    silenced; a negative length renders nothing. Audio thread. */
class Vst3BlockPieces
{
public:
    /** Message thread, when the wrapper prepares. */
    void prepare (int blockSize, int midiRoomBytes)
    {
        preparedBlockSize = blockSize;
        midi.prepare (midiRoomBytes);
    }

    /** Calls `render (data)` for a block of the announced length, or once a
        piece with a copy of `data` for a longer one. */
    template <typename FloatType, typename Render>
    void process (Steinberg::Vst::ProcessData& data, juce::MidiBuffer& midiBuffer,
                  Steinberg::Vst::ProcessContext& context, Render&& render)
    {
        if (data.numSamples <= preparedBlockSize)
        {
            if (data.numSamples >= 0)
                render (data);
            return;
        }

        if (preparedBlockSize <= 0 || ! setUp<FloatType> (data))
        {
            clearHostOutputs<FloatType> (data);
            midiBuffer.clear();
            return;
        }

        auto piece = data;
        piece.inputs = pieceInputs.data();
        piece.outputs = pieceOutputs.data();
        const auto tempo = context.tempo;

        midi.render (midiBuffer, data.numSamples, preparedBlockSize, true, [&] (int start, int length)
        {
            pointAt<FloatType> (data, start);
            piece.numSamples = length;
            render (piece);

            context.projectTimeSamples += length;
            context.continousTimeSamples += length;
            if (tempo > 0.0 && context.sampleRate > 0.0)
                context.projectTimeMusic += length / context.sampleRate * tempo / 60.0;
        });
    }

private:
    template <typename FloatType>
    static FloatType**& channelsOf (Steinberg::Vst::AudioBusBuffers& bus)
    {
        if constexpr (std::is_same_v<FloatType, float>)
            return bus.channelBuffers32;
        else
            return bus.channelBuffers64;
    }

    template <typename FloatType>
    auto& pieceChannels()
    {
        if constexpr (std::is_same_v<FloatType, float>)
            return pieceChannels32;
        else
            return pieceChannels64;
    }

    // Copies the host's buses, each pointing into our own channel lists.
    template <typename FloatType>
    bool setUp (Steinberg::Vst::ProcessData& data)
    {
        if (data.numInputs < 0 || data.numOutputs < 0
            || (size_t) data.numInputs > pieceInputs.size() || (size_t) data.numOutputs > pieceOutputs.size()
            || (data.numInputs > 0 && data.inputs == nullptr) || (data.numOutputs > 0 && data.outputs == nullptr))
            return false;

        auto& channels = pieceChannels<FloatType>();
        size_t used = 0;

        const auto copyBuses = [&] (Steinberg::Vst::AudioBusBuffers* from, int numBuses, Steinberg::Vst::AudioBusBuffers* to)
        {
            for (int b = 0; b < numBuses; ++b)
            {
                to[b] = from[b];
                const auto numChannels = (size_t) juce::jmax (0, (int) from[b].numChannels);

                if (channelsOf<FloatType> (from[b]) == nullptr)
                    continue;

                if (used + numChannels > channels.size())
                    return false;

                channelsOf<FloatType> (to[b]) = channels.data() + used;
                used += numChannels;
            }
            return true;
        };

        return copyBuses (data.inputs, data.numInputs, pieceInputs.data())
            && copyBuses (data.outputs, data.numOutputs, pieceOutputs.data());
    }

    template <typename FloatType>
    void pointAt (Steinberg::Vst::ProcessData& data, int start)
    {
        const auto point = [start] (Steinberg::Vst::AudioBusBuffers* from, int numBuses, Steinberg::Vst::AudioBusBuffers* to)
        {
            for (int b = 0; b < numBuses; ++b)
            {
                auto** host = channelsOf<FloatType> (from[b]);
                auto** ours = channelsOf<FloatType> (to[b]);

                for (int c = 0; host != nullptr && c < (int) from[b].numChannels; ++c)
                    ours[c] = host[c] != nullptr ? host[c] + start : nullptr;
            }
        };

        point (data.inputs, data.numInputs, pieceInputs.data());
        point (data.outputs, data.numOutputs, pieceOutputs.data());
    }

    template <typename FloatType>
    static void clearHostOutputs (Steinberg::Vst::ProcessData& data)
    {
        for (int b = 0; data.outputs != nullptr && b < data.numOutputs; ++b)
        {
            auto** host = channelsOf<FloatType> (data.outputs[b]);

            for (int c = 0; host != nullptr && c < (int) data.outputs[b].numChannels; ++c)
                if (host[c] != nullptr)
                    juce::FloatVectorOperations::clear (host[c], (size_t) data.numSamples);
        }
    }

    int preparedBlockSize = 0;
    MidiPieces midi;
    std::array<Steinberg::Vst::AudioBusBuffers, 16> pieceInputs, pieceOutputs;
    std::array<float*, 128> pieceChannels32;
    std::array<double*, 128> pieceChannels64;
};
