#pragma once

#include "KivMicrotuning.h"

// Placeholder: the engine's shared state arrives with the engine core.
class ParamHelper
{
public:
    float pitchWheel = 0.0f;

    // Tuning table, its name and lock (options menu, tuning files, state loader).
    KivMicrotuning microtuning;
};
