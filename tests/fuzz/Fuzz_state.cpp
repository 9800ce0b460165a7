// Host state: the bytes a host hands back from a project file.
#include "FuzzSupport.h"
#include "processor/KivCore.h"
#include "platform/jucewrapper/JucePrivateDataCheck.h"

KIV_FUZZ_INITIALISE()

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static auto& core = *new KivCore();
    KivFuzz::inLinearTime (size, [&]
    {
        KivFuzz::onSmallStack ([&]
        {
            core.setStateInformation (data, (int) size);

            // The VST3 wrapper's private-data trailer, read by our reader; what
            // it accepts, JUCE's tree reader reads to the same bypass value.
            if (const auto bypassed = JucePrivateDataCheck::readBypass (data, (int) size))
                if (static_cast<bool> (juce::ValueTree::readFromData (data, size).getProperty ("Bypass", false)) != *bypassed)
                    __builtin_trap();
        });
    });

    // Whatever was accepted must save again as a state that loads again
    // (none at all when it would be too large to), and play without NaN or inf.
    juce::MemoryBlock saved;
    core.getStateInformation (saved);
    if (! saved.isEmpty() && ! core.applyStateInformation (saved.getData(), (int) saved.getSize()))
        __builtin_trap();
    KivFuzz::renderMustStayFinite (core);
    return 0;
}
