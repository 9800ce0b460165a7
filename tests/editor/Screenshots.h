#pragma once

// Screenshots of an editor test's window, kept in the build tree
// (KIV_SCREENSHOT_DIR) under the running test's name, so that a run replaces
// the last one's files and the formats of a test do not meet.

#include "EditorHarness.h"

#include <gtest/gtest.h>

#include <iostream>

namespace kivtest
{
    /** Writes the window to "<suite>.<test>-<name>.png" and prints where. */
    inline void shot (EditorSession& e, const juce::String& name)
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const juce::String testName = test != nullptr ? juce::String (test->test_suite_name()) + "." + test->name() : "";
        const auto folder = juce::File (KIV_SCREENSHOT_DIR);
        folder.createDirectory();
        const auto file = folder.getChildFile ((testName + "-" + name).replaceCharacters ("/", "_") + ".png");
        EXPECT_TRUE (e.writePng (file));
        std::cout << "screenshot: " << file.getFullPathName() << "\n";
    }

    /** Names a test's instances after the format. */
    inline std::string formatLabel (const testing::TestParamInfo<ModuleFormat>& info)
    {
        return info.param == ModuleFormat::vst3 ? "VST3" : "VST2";
    }

    /** A shot, once the running test has failed. */
    inline void dumpOnFailure (EditorSession& e, const juce::String& name)
    {
        if (::testing::Test::HasFailure())
            shot (e, name);
    }
}
