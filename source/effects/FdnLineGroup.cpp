/*
 * Sets up the four lines. setLengths sizes each interleaved buffer and re-reads its data pointer,
 * because assign may reallocate; clear then zeroes the frames, the write indexes and the
 * interpolator states.
 */
#include "effects/FdnLineGroup.h"

#include <algorithm>

void FdnLineGroup::reserve (const std::array<int, numLines>& samples)
{
    for (int j = 0; j < numLines; ++j)
        frames[(size_t) j].reserve (floatsFor (samples[(size_t) j]));
}

void FdnLineGroup::setLengths (const std::array<int, numLines>& samples)
{
    for (int j = 0; j < numLines; ++j)
    {
        length[j] = samples[(size_t) j];
        lengthAsFloat[j] = (float) samples[(size_t) j];
        frames[(size_t) j].assign (floatsFor (samples[(size_t) j]), 0.0f);
        data[(size_t) j] = frames[(size_t) j].data();
    }
    clear();
}

void FdnLineGroup::clear() noexcept
{
    for (auto& line : frames)
        std::fill (line.begin(), line.end(), 0.0f);
    writeIndex = lanes::i4 {};
    state = {};
}
