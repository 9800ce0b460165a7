#include "HomePerTest.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // The process keeps nothing of its own in HOME; each test gets a fresh one
    // whose preset folder has a sub-folder, which keeps the factory bank out.
    kivtest::TemporaryHome home ("kiv-editor-home");
    if (! home.isValid())
        return 1;
    testing::UnitTest::GetInstance()->listeners().Append (new kivtest::HomePerTest ("kiv-editor-test-home", false));

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    return result;
}
