#include "TestHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // Every processor writes its settings file and preset folder under HOME:
    // keep the tests away from the real one.
    kivtest::TemporaryHome home ("kiv-home");
    if (! home.isValid())
        return 1;
    // Processors start from the parameter defaults: a preset folder that already
    // has a sub-folder keeps the factory bank and its default patch out. Tests of
    // the bank make their own home.
    if (! home.keepFactoryBankOut())
        return 1;

    // Without DISPLAY, JUCE (ours and the modules') falls back to ":0", which on
    // a shared machine may be someone's short-lived X server whose exit kills
    // the test. Stay headless unless a display is named.
    if (const auto* display = getenv ("DISPLAY"); display == nullptr || *display == 0)
        setenv ("DISPLAY", ":65000", 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    return result;
}
