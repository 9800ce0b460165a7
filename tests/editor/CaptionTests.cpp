// Text sizes on screen: a font size is the em size, so the captions of
// neighbouring faders (48 logical pixels apart) stand apart as the layout
// intends; drawn a quarter too large they ran into one another.

#include "EditorHarness.h"
#include "Screenshots.h"

#include <gtest/gtest.h>

using kivtest::EditorSession;
using kivtest::ModuleFormat;

namespace
{
    // The widest run of screen columns without caption pixels (light text on
    // the dark panel) in a band; -1 when the band holds no caption at all.
    int widestGap (const juce::Image& band)
    {
        int widest = 0, run = 0, textColumns = 0;
        for (int x = 0; x < band.getWidth(); ++x)
        {
            bool text = false;
            for (int y = 0; y < band.getHeight() && ! text; ++y)
                text = band.getPixelAt (x, y).getBrightness() > 0.4f;
            run = text ? 0 : run + 1;
            textColumns += text ? 1 : 0;
            widest = std::max (widest, run);
        }
        return textColumns > 0 ? widest : -1;
    }
}

TEST (EditorCaptions, NeighbouringFaderCaptionsStandApart)
{
    EditorSession editor (ModuleFormat::vst3);
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";

    struct Pair { const char* what; float leftCentre, rightCentre, faderTop; };
    const Pair pairs[] = {
        { "LFO RATE | DELAY", 142.0f, 190.0f, 352.0f },
        { "VCF CUTOFF | RES", 1162.0f, 1210.0f, 352.0f },
    };
    for (const auto& p : pairs)
    {
        // From one caption's centre to the other's, over the caption line
        // (which ends a few pixels below the faders' top, above their scales).
        const auto band = editor.grab ({ p.leftCentre, p.faderTop - 30.0f, p.rightCentre - p.leftCentre, 38.0f });
        ASSERT_TRUE (band.isValid()) << p.what;
        const int gap = widestGap (band);
        ASSERT_GE (gap, 0) << p.what << ": no caption in the band";
        const float logicalGap = (float) gap / editor.scale();
        std::cout << p.what << ": widest gap " << logicalGap << " logical pixels\n";
        // Between words a gap of several pixels; letters within a word sit
        // closer. Both captions reach into the band, so the gap is at most 48.
        EXPECT_GE (logicalGap, 4.5f) << p.what;
        EXPECT_LT (logicalGap, 30.0f) << p.what;
    }

    kivtest::dumpOnFailure (editor, "editor-captions");
}
