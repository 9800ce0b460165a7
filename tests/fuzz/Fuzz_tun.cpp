// .tun tuning files.
#include "FuzzSupport.h"
#include "engine/KivMicrotuning.h"

#include <cmath>

KIV_FUZZ_INITIALISE()

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static KivMicrotuning tuning;
    KivFuzz::inLinearTime (size, [&] { tuning.importScalaFile (juce::String::fromUTF8 ((const char*) data, (int) size), "fuzz"); });

    // The voices turn entries into frequencies: none may be NaN or infinite.
    for (const auto& entry : tuning.noteTable)
        if (! std::isfinite (entry.load()))
            __builtin_trap();
    return 0;
}
