#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // Each test process keeps its settings and presets in a home of its own;
    // a preset folder with a sub-folder keeps the factory bank out.
    auto home = juce::File::createTempFile ("kiv-editor-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    home.getChildFile (".wembrook/KIV-Q5R/presets/Tests").createDirectory();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}
