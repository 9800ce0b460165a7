#pragma once

#include "platform/jucewrapper/IKivStateApplier.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Hands a host's state to `processor`; true when it was applied. A processor
    that can say so (IKivStateApplier) is asked; any other is taken to have
    applied it, as JUCE's setStateInformation returns nothing. */
inline bool applyHostState (juce::AudioProcessor& processor, const void* data, int sizeInBytes)
{
    if (auto* applier = dynamic_cast<IKivStateApplier*> (&processor))
        return applier->applyStateInformation (data, sizeInBytes);

    processor.setStateInformation (data, sizeInBytes);
    return true;
}
