#pragma once

#include "../core/Params.h"

// Placeholder: the reverb arrives with the delay and reverb work.
class ReverbEngine
{
public:
    explicit ReverbEngine (Params&) {}
};
