// The FX panel as a user meets it: opened from the top bar, each delay and
// reverb control moved with the mouse and checked on the parameter the host sees.

#include "EditorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using kivtest::EditorSession;
using kivtest::ModuleFormat;

namespace
{
    struct FxControl
    {
        const char* id;       // component ID in the panel
        const char* hostName; // host-visible parameter name
        bool isSwitch;
    };

    const FxControl fxControls[] = {
        { "delayOn", "FX Delay On", true },
        { "delayDryWet", "FX Delay Dry / Wet", false },
        { "delayTime", "FX Delay Time", false },
        { "delaySync", "FX Delay Sync", true },
        { "delaySpread", "FX Delay Spread", false },
        { "delayTone", "FX Delay Tone", false },
        { "delayFeedback", "FX Delay Feedback", false },
        { "reverbOn", "FX Reverb On", true },
        { "reverbDryWet", "FX Reverb Dry / Wet", false },
        { "reverbSize", "FX Reverb Size", false },
        { "reverbDelay", "FX Reverb Delay", false },
        { "reverbTone", "FX Reverb Tone", false },
    };
}

TEST (FxPanel, EveryDelayAndReverbControlChangesItsHostParameter)
{
    EditorSession editor (ModuleFormat::vst3);
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";

    ASSERT_TRUE (editor.clickComponent ("fxPanelButton"));
    ASSERT_TRUE (editor.waitFor ([&] { auto p = editor.find ("fxPanel"); return p && p->showing; }));
    EXPECT_EQ (editor.find ("eqSection").has_value(), true);
    editor.settle();

    for (const auto& control : fxControls)
    {
        SCOPED_TRACE (control.id);
        const auto found = editor.find (control.id);
        ASSERT_TRUE (found.has_value());
        ASSERT_TRUE (found->showing);
        const float before = editor.hostParameter (control.hostName);
        ASSERT_FALSE (std::isnan (before));

        if (control.isSwitch)
        {
            ASSERT_TRUE (editor.clickComponent (control.id));
            EXPECT_TRUE (editor.waitFor ([&] { return std::abs (editor.hostParameter (control.hostName) - (1.0f - before)) < 1.0e-4f; }));
        }
        else
        {
            // Away from the end the value sits nearer to.
            const auto centre = found->logical.getCentre();
            const float dy = before > 0.5f ? 50.0f : -50.0f;
            editor.drag (centre, centre.translated (0.0f, dy));
            EXPECT_TRUE (editor.waitFor ([&] {
                const float now = editor.hostParameter (control.hostName);
                return dy < 0 ? now > before + 0.1f : now < before - 0.1f;
            }));
        }
    }

    // Hidden again, the panel is out of the tree and the flag is cleared for the next editor.
    ASSERT_TRUE (editor.clickComponent ("fxPanelButton"));
    EXPECT_TRUE (editor.waitFor ([&] { auto p = editor.find ("fxPanel"); return ! p || ! p->showing; }));
}
