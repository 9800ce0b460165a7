#pragma once

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

/** Start-up shared by the fuzz targets: a temporary HOME (the settings file and
    preset folder live there), no X display, and JUCE's message manager on this
    thread, as the plug-in has it. */
namespace KivFuzz
{
    inline juce::File& temporaryHome()
    {
        static juce::File home;
        return home;
    }

    inline void removeTemporaryHome() { temporaryHome().deleteRecursively(); }

    inline void initialise()
    {
        temporaryHome() = juce::File::createTempFile ("kiv-fuzz-home");
        temporaryHome().createDirectory();
        setenv ("HOME", temporaryHome().getFullPathName().toRawUTF8(), 1);
        std::atexit (removeTemporaryHome);

        // Never reach for someone's X server.
        setenv ("DISPLAY", ":65000", 1);

        // Kept to the end of the process, as a host keeps it: tearing JUCE down
        // at exit races the processors the targets keep.
        static auto* juce = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (juce);
    }
}

#define KIV_FUZZ_INITIALISE()                                          \
    extern "C" int LLVMFuzzerInitialize (int*, char***)               \
    {                                                                  \
        KivFuzz::initialise();                                         \
        return 0;                                                      \
    }
