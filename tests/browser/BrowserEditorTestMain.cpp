#include "../TestHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // A home of its own whose preset folder starts empty: the module installs
    // the factory bank at its first start, as on a user's first run.
    kivtest::TemporaryHome home ("kiv-browser-editor-home");
    if (! home.isValid())
        return 1;

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    return result;
}
