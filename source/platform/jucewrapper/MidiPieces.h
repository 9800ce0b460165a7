#pragma once

#include "platform/midi/MidiEventAppender.h"

/** The MIDI side of rendering a block longer than the host announced in
    pieces of the announced length (JUCE's wrappers render into channels made
    for that length, and a longer block writes past them). Each piece is
    handed the events of its span, timed from its start; the last piece takes
    whatever is left. Audio thread; allocates nothing once prepared. */
class MidiPieces
{
public:
    /** Message thread, when the wrapper prepares. */
    void prepare (int roomBytes)
    {
        blockMidi.ensureSize ((size_t) roomBytes);
        blockMidiOut.ensureSize ((size_t) roomBytes);
    }

    /** Calls `renderPiece (start, length)` for each piece, `midi` then holding
        that piece's events. With `collectOutput`, what each piece leaves in
        `midi` is put back at its time in the block, and `midi` ends holding
        all of it. */
    template <typename RenderPiece>
    void render (juce::MidiBuffer& midi, int numSamples, int pieceLength, bool collectOutput, RenderPiece&& renderPiece)
    {
        blockMidi.swapWith (midi);
        blockMidiOut.clear();
        MidiEventAppender out { blockMidiOut };
        auto next = blockMidi.cbegin();
        const auto end = blockMidi.cend();

        for (int start = 0; start < numSamples; start += pieceLength)
        {
            const auto length = juce::jmin (pieceLength, numSamples - start);
            const auto last = start + length == numSamples;

            midi.clear();
            {
                MidiEventAppender in { midi };
                for (; next != end && (last || (*next).samplePosition < start + length); ++next)
                    in.add ((*next).data, (*next).numBytes, juce::jmax (0, (*next).samplePosition - start));
            }

            renderPiece (start, length);

            if (collectOutput)
                for (const auto m : midi)
                    out.add (m.data, m.numBytes, m.samplePosition + start);
        }

        if (collectOutput)
            midi.swapWith (blockMidiOut);
        blockMidi.clear();
    }

private:
    juce::MidiBuffer blockMidi, blockMidiOut;
};
