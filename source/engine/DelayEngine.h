#pragma once

#include "../core/Params.h"

// Placeholder: the delay arrives with the delay and reverb work.
class DelayEngine
{
public:
    explicit DelayEngine (Params&) {}
};
