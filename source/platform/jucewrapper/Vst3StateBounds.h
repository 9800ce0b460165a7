#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The bounds of what a host hands the VST3 wrapper's setState: the private
    data JUCE appends to a state, and the VST2-compatible blocks ("VstW",
    "CcnK", a whole .vstpreset file) it reads. Every size in them comes from
    the host's data, which may be corrupted; JUCE 7.0.5's wrapper trusted each
    and read past the block. The patched wrapper asks here before it reads. */
namespace Vst3StateBounds
{
    /** Whether the private data of `privateDataSize` bytes, with the zero word
        before it, its size field and its identifier after it, fits in a state
        of `size` bytes. */
    inline bool privateDataFits (juce::uint64 size, juce::uint64 privateDataSize, size_t identifierSize) noexcept
    {
        const auto overhead = (juce::uint64) (identifierSize + 2 * sizeof (juce::uint64));
        return size >= overhead && privateDataSize <= size - overhead;
    }

    /** The length of a "VstW" block's header, after which its "CcnK" bank
        starts, or nothing when the header does not lie within the block. */
    inline std::optional<int> vstWHeaderLength (const char* data, int size) noexcept
    {
        if (size < 12)
            return std::nullopt;

        const auto headerLength = (juce::int64) juce::ByteOrder::bigEndianInt (data + 4) + 8;

        if (headerLength < 12 || headerLength > (juce::int64) size)
            return std::nullopt;

        return (int) headerLength;
    }

    /** The bytes of a "CcnK" bank's chunk, which starts `chunkOffset` bytes in
        with its size field just before it (the SDK's fxBank), or nothing when
        the block is no bank or its chunk is empty. The size field counts only
        as far as the block goes. */
    inline std::optional<int> ccnKChunkSize (const char* data, int size, int chunkOffset) noexcept
    {
        if (size < chunkOffset || juce::ByteOrder::bigEndianInt (data) != juce::ByteOrder::bigEndianInt ("CcnK"))
            return std::nullopt;

        const auto declared = (juce::int64) juce::ByteOrder::bigEndianInt (data + chunkOffset - (int) sizeof (juce::int32));
        const auto chunkSize = juce::jmin ((juce::int64) (size - chunkOffset), declared);

        if (chunkSize <= 0)
            return std::nullopt;

        return (int) chunkSize;
    }

    /** Whether a .vstpreset file's chunk list, at `listOffset`, has its header
        within the file of `size` bytes. */
    inline bool presetListFits (juce::int64 listOffset, int size) noexcept
    {
        return listOffset >= 0 && listOffset + 8 <= (juce::int64) size;
    }

    /** Whether a chunk the list names lies within the file of `size` bytes. */
    inline bool presetChunkFits (juce::int64 chunkOffset, juce::int64 chunkSize, int size) noexcept
    {
        return chunkOffset >= 0 && chunkSize >= 0 && chunkOffset <= (juce::int64) size
            && chunkSize <= (juce::int64) size - chunkOffset;
    }
}
