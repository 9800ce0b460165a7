#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The private data JUCE's VST3 wrapper keeps at the end of a state (a small
    tree with its bypass value). JUCE reads it back with ValueTree::readFromData,
    which trusts every count it meets: a damaged or crafted block sends it into
    huge allocations and recursion one level per child. The patched wrapper
    reads it here instead, once, in the format that reader uses (a value's type
    marker, not its byte count, decides what is taken), and accepts only what
    the wrapper writes: the tree "JUCEPrivateData" with at most 64 values of
    fixed-size types (int, bool, double, int64) and no children. */
namespace JucePrivateDataCheck
{
    /** The bypass value the block holds (false when it names none, as JUCE
        reads it), or nothing when the block is not what the wrapper writes. */
    inline std::optional<bool> readBypass (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 0)
            return std::nullopt;

        juce::MemoryInputStream in (data, (size_t) sizeInBytes, false);

        if (in.readString() != "JUCEPrivateData")
            return std::nullopt;

        const auto numProps = in.readCompressedInt();

        if (numProps < 0 || numProps > 64)
            return std::nullopt;

        bool bypassed = false;
        for (int i = 0; i < numProps; ++i)
        {
            const auto name = in.readString();
            if (name.isEmpty())
                return std::nullopt;

            const auto numBytes = in.readCompressedInt();

            if (numBytes < 1 || in.isExhausted())
                return std::nullopt;

            // juce_Variant.cpp's markers, and the bytes its reader then takes.
            const auto marker = in.readByte();
            int payload = 0;
            switch (marker)
            {
                case 1:  payload = 4; break; // int
                case 2:
                case 3:  payload = 0; break; // true, false
                case 4:
                case 6:  payload = 8; break; // double, int64
                default: return std::nullopt;
            }

            // The count must say the same, so that both go on from one place.
            if (numBytes != payload + 1 || in.getNumBytesRemaining() < payload)
                return std::nullopt;

            // What a var of each type is as a bool; a later value of a name replaces an earlier one.
            bool value = false;
            switch (marker)
            {
                case 1:  value = in.readInt() != 0; break;
                case 2:  value = true; break;
                case 4:  value = in.readDouble() != 0.0; break;
                case 6:  value = in.readInt64() != 0; break;
                default: break;
            }
            if (name == "Bypass")
                bypassed = value;
        }

        if (in.isExhausted() || in.readCompressedInt() != 0) // no children
            return std::nullopt;
        return bypassed;
    }
}
