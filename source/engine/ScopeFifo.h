#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

// Placeholder: the scope ring arrives with the block processing. The scope
// reads it only through read().

/** Single-producer single-consumer ring of 1000 float samples (999 held at
    most): the audio thread writes the left output, the scope's timer reads. */
class ScopeFifo
{
public:
    /** Audio thread: stores what fits, drops the rest. */
    void write (const float* source, int numSamples)
    {
        int start1, size1, start2, size2;
        ring.prepareToWrite (numSamples, start1, size1, start2, size2);
        if (size1 > 0) storage.copyFrom (0, start1, source, size1);
        if (size2 > 0) storage.copyFrom (0, start2, source + size1, size2);
        ring.finishedWrite (size1 + size2);
    }

    /** Scope timer: copies up to `maxSamples` of the oldest samples, in order,
        and returns how many. */
    int read (float* destination, int maxSamples)
    {
        int start1, size1, start2, size2;
        ring.prepareToRead (maxSamples, start1, size1, start2, size2);
        if (size1 > 0) juce::FloatVectorOperations::copy (destination, storage.getReadPointer (0, start1), size1);
        if (size2 > 0) juce::FloatVectorOperations::copy (destination + size1, storage.getReadPointer (0, start2), size2);
        ring.finishedRead (size1 + size2);
        return size1 + size2;
    }

private:
    juce::AbstractFifo ring { 1000 };
    juce::AudioBuffer<float> storage { 1, 1000 };
};
