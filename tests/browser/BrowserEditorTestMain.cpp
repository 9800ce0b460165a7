#include "HomePerTest.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // Each test gets a home of its own whose preset folder starts empty: the
    // module installs the factory bank at its first start, as on a user's
    // first run, and no test sees the settings or presets of another.
    kivtest::TemporaryHome home ("kiv-browser-editor-home");
    if (! home.isValid())
        return 1;
    testing::UnitTest::GetInstance()->listeners().Append (new kivtest::HomePerTest ("kiv-browser-editor-test-home", true));

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    return result;
}
