#include "ChorusEngine.h"

#include "SvfSideBySide.h"

#include <iterator>

void ChorusEngine::setUpChorus (float rate)
{
    right.reset();
    left.reset();
    left = std::make_unique<Chorus> (rate, 1.0f);
    right = std::make_unique<Chorus> (rate, 0.5f);
}

namespace
{
    // Triangle units per second (the triangle spans 4 units per cycle); 0: the chorus is off.
    float sweepRate (int chorusMode) noexcept
    {
        return chorusMode == 1 ? 2.75f : (chorusMode == 2 ? 4.2f : 0.0f);
    }
}

bool ChorusEngine::passesSilence (int chorusMode) const noexcept
{
    return sweepRate (chorusMode) == 0.0f
        || (left->holdsOnlyZeros() && right->holdsOnlyZeros() && left->inputFiltersAreEmpty() && right->inputFiltersAreEmpty());
}

void ChorusEngine::restSilent (int n, int chorusMode) noexcept
{
    const float rate = sweepRate (chorusMode);
    if (rate == 0.0f || n <= 0)
        return;
    left->lfoIncrement = rate / left->sampleRate;
    right->lfoIncrement = rate / right->sampleRate;
    left->restSilent (n);
    right->restSilent (n);
}

void ChorusEngine::process (float& leftSample, float& rightSample, int chorusMode)
{
    const float rate = sweepRate (chorusMode);
    if (rate == 0.0f)
        return;

    left->lfoIncrement = rate / left->sampleRate;
    right->lfoIncrement = rate / right->sampleRate;
    const float wetLeft = left->readDelayed();
    const float wetRight = right->readDelayed();
    float inLeft = leftSample, inRight = rightSample;
    if (inLeft != 0.0f || inRight != 0.0f || ! left->inputFiltersAreEmpty() || ! right->inputFiltersAreEmpty())
        for (size_t i = 0; i < std::size (left->inputFilters); ++i)
            svfTickSideBySide (left->inputFilters[i], 0, right->inputFilters[i], 0, inLeft, inRight);
    left->write (inLeft);
    right->write (inRight);
    leftSample = (wetLeft * 1.4f + leftSample) * 0.9f;
    rightSample = (wetRight * 1.4f + rightSample) * 0.9f;
}
