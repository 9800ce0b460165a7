#pragma once

#include <juce_core/juce_core.h>

/** The private data JUCE's VST3 wrapper keeps at the end of a state (a small
    tree with its bypass value) is read back with ValueTree::readFromData, which
    trusts every count it meets: a damaged or crafted block sends it into huge
    allocations and recursion one level per child. The patched wrapper calls
    this first. It reads the block exactly as that reader does (a value's type
    marker, not its byte count, decides what the reader takes) and accepts only
    what the wrapper writes: the tree "JUCEPrivateData" with at most 64 values
    of fixed-size types (int, bool, double, int64) and no children. */
namespace JucePrivateDataCheck
{
    inline bool isPlausible (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 0)
            return false;

        juce::MemoryInputStream in (data, (size_t) sizeInBytes, false);

        if (in.readString() != "JUCEPrivateData")
            return false;

        const auto numProps = in.readCompressedInt();

        if (numProps < 0 || numProps > 64)
            return false;

        for (int i = 0; i < numProps; ++i)
        {
            if (in.readString().isEmpty())
                return false;

            const auto numBytes = in.readCompressedInt();

            if (numBytes < 1 || in.isExhausted())
                return false;

            // juce_Variant.cpp's markers, and the bytes its reader then takes.
            int payload = 0;
            switch (in.readByte())
            {
                case 1:  payload = 4; break; // int
                case 2:
                case 3:  payload = 0; break; // true, false
                case 4:
                case 6:  payload = 8; break; // double, int64
                default: return false;
            }

            // The count must say the same, so that both go on from one place.
            if (numBytes != payload + 1 || in.getNumBytesRemaining() < payload)
                return false;

            in.skipNextBytes (payload);
        }

        return ! in.isExhausted() && in.readCompressedInt() == 0; // no children
    }
}
