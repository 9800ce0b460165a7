#pragma once

#include "IProgramSelector.h"
#include "Params.h"

// Placeholder: the hand-over queues and their timer arrive with the audio road.
class KivMidiProcessorBase
{
public:
    explicit KivMidiProcessorBase (Params&) {}
    IProgramSelector* programSelector = nullptr;
};
