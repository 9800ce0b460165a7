#include "ChorusEngine.h"

void ChorusEngine::setUpChorus (float rate)
{
    right.reset();
    left.reset();
    left = std::make_unique<Chorus> (rate, 1.0f);
    right = std::make_unique<Chorus> (rate, 0.5f);
}

void ChorusEngine::process (float& leftSample, float& rightSample, int chorusMode)
{
    // Triangle units per second; the triangle spans 4 units per cycle.
    float rate;
    if (chorusMode == 1)
        rate = 2.75f;
    else if (chorusMode == 2)
        rate = 4.2f;
    else
        return;

    left->lfoIncrement = rate / left->sampleRate;
    right->lfoIncrement = rate / right->sampleRate;
    const float wetLeft = left->process (leftSample);
    const float wetRight = right->process (rightSample);
    leftSample = (wetLeft * 1.4f + leftSample) * 0.9f;
    rightSample = (wetRight * 1.4f + rightSample) * 0.9f;
}
