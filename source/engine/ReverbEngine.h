#pragma once

#include "../core/Params.h"

// Placeholder: the reverb arrives with the delay and reverb work.
class ReverbEngine
{
public:
    explicit ReverbEngine (Params&) {}

    void initialize (float) {}
    /** Audio thread: the reverb over one block, in place. */
    void processBlock (float*, float*, int) {}
};
