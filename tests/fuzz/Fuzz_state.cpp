// Host state: the bytes a host hands back from a project file.
#include "FuzzSupport.h"
#include "KivCore.h"

KIV_FUZZ_INITIALISE()

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static auto& core = *new KivCore();
    core.setStateInformation (data, (int) size);

    // Whatever was accepted must save again, and play without NaN or inf.
    juce::MemoryBlock saved;
    core.getStateInformation (saved);
    KivFuzz::renderMustStayFinite (core);
    return 0;
}
