#pragma once

#include "engine/StateVariableFilterMultiChannel.h"

/** The base (bilinear) state-variable design on two channels; the chorus's
    input filters use it on channel 0. */
class StateVariableFilter : public StateVariableFilterMultiChannel<2>
{
};
