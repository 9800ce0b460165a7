#pragma once

// Placeholder: the engine's shared state arrives with the engine core.
class ParamHelper
{
public:
    float pitchWheel = 0.0f;
};
