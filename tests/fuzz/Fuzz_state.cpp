// Host state: the bytes a host hands back from a project file.
#include "FuzzSupport.h"
#include "KivCore.h"
#include "jucewrapper/JucePrivateDataCheck.h"

KIV_FUZZ_INITIALISE()

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static auto& core = *new KivCore();
    KivFuzz::onSmallStack ([&]
    {
        core.setStateInformation (data, (int) size);

        // The VST3 wrapper's private-data trailer goes to JUCE's tree reader
        // once its check passes: the same bytes, read both ways.
        if (JucePrivateDataCheck::isPlausible (data, (int) size))
            juce::ignoreUnused (juce::ValueTree::readFromData (data, size));
    });

    // Whatever was accepted must save again, and play without NaN or inf.
    juce::MemoryBlock saved;
    core.getStateInformation (saved);
    KivFuzz::renderMustStayFinite (core);
    return 0;
}
