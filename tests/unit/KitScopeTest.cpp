/*
 * Tests the scope display fed through a ScopeFifo, and the two-channel level meter. The fixture
 * owns the fifo and a 140 by 44 scope that reads from it; push writes samples from a signal
 * function indexed by a running sample count, so successive blocks continue one waveform. After
 * each tick the tests read the scope's trace path back point by point.
 */
#include "core/ScopeFifo.h"
#include "ui/kit/KivDisplayScopeComponent.h"
#include "ui/kit/KivMeterComponent.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Collects the first point of each path element; for a trace made only of lines, that is the
    // start point followed by each vertex.
    std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
    {
        std::vector<juce::Point<float>> points;
        for (juce::Path::Iterator it (path); it.next();)
            points.push_back ({ it.x1, it.y1 });
        return points;
    }

    struct ScopeFixture : ::testing::Test
    {
        ScopeFifo fifo;
        KivScopeComponent scope { &fifo };

        void SetUp() override { scope.setSize (140, 44); }

        void push (const std::function<float (int)>& signal, int count)
        {
            std::vector<float> block ((size_t) count);
            for (int i = 0; i < count; ++i)
                block[(size_t) i] = signal (written + i);
            written += count;
            fifo.write (block.data(), count);
        }

        // Total samples written so far, so the next block's indices carry on from the last.
        int written = 0;
    };
}

TEST_F (ScopeFixture, SteadySineStandsStillFromTickToTick)
{
    const auto sine = [] (int i) { return 0.5f * std::sin (juce::MathConstants<float>::twoPi * (float) i / 73.0f); };
    std::vector<std::vector<juce::Point<float>>> traces;

    // With 2x zoom and 400-sample blocks against a 73-sample period, each tick sees the sine at a
    // different phase, so a trace that stays still shows that triggering realigns it.
    scope.zoom = 2.0f;
    for (int tick = 0; tick < 4; ++tick)
    {
        push (sine, 400); // blocks that are no multiple of the period
        scope.tick();
        traces.push_back (pointsOf (scope.getTrace()));
    }

    // 141 points for 140 columns; later ticks are compared with the first at every tenth point,
    // within 1.5 px.
    ASSERT_EQ (traces[0].size(), 141u); // start point plus one per column
    for (size_t t = 1; t < traces.size(); ++t)
        for (size_t i = 0; i < traces[0].size(); i += 10)
            EXPECT_NEAR (traces[t][i].y, traces[0][i].y, 1.5f) << "tick " << t << " point " << i;

    // The window ends on the rising crossing: the last column sits just below the middle.
    EXPECT_NEAR (traces[0].back().y, 22.0f, 3.0f);
}

TEST_F (ScopeFixture, SilenceIsFlatAndLoudSignalsClipToTheEdges)
{
    // 500 zero samples put every point at y 22, half of the 44 px height.
    push ([] (int) { return 0.0f; }, 500);
    scope.tick();
    for (auto p : pointsOf (scope.getTrace()))
        EXPECT_FLOAT_EQ (p.y, 22.0f);

    // A square wave far beyond full scale: columns at the top and bottom edges only.
    scope.triggerEnabled = false;
    // Amplitude 5 with triggering off, switching sign every 50 samples; every point must stay
    // between 0 and 44, with more than 40 on each edge.
    push ([] (int i) { return (i / 50) % 2 == 0 ? 5.0f : -5.0f; }, 600);
    scope.tick();
    int top = 0, bottom = 0;
    for (auto p : pointsOf (scope.getTrace()))
    {
        EXPECT_GE (p.y, 0.0f);
        EXPECT_LE (p.y, 44.0f);
        top += p.y == 0.0f;
        bottom += p.y == 44.0f;
    }
    EXPECT_GT (top, 40);
    EXPECT_GT (bottom, 40);
}

TEST_F (ScopeFixture, EmptyTicksKeepTheTraceAndTinyInputsClearIt)
{
    push ([] (int i) { return std::sin ((float) i * 0.1f); }, 300);
    scope.tick();
    const auto before = pointsOf (scope.getTrace());
    ASSERT_FALSE (before.empty());

    scope.tick(); // nothing new
    EXPECT_EQ (pointsOf (scope.getTrace()).size(), before.size());

    // A single new sample is too little for a trace and clears it rather than keeping the old one;
    // a 1 px width and a scope built with no fifo also give an empty trace.
    push ([] (int) { return 0.3f; }, 1);
    scope.tick();
    EXPECT_TRUE (scope.getTrace().isEmpty());

    scope.setSize (1, 44);
    push ([] (int) { return 0.3f; }, 100);
    scope.tick();
    EXPECT_TRUE (scope.getTrace().isEmpty());

    KivScopeComponent orphan (nullptr);
    orphan.setSize (50, 20);
    orphan.tick();
    EXPECT_TRUE (orphan.getTrace().isEmpty());
}

TEST (KitMeter, BarsFollowTheLevels)
{
    KivMeterComponent meter;
    meter.setSize (100, 10);

    struct Case { float left, right; int leftEdge, rightEdge; };
    for (auto c : { Case { 0.0f, 0.0f, 0, 0 }, Case { 1.0f, 0.5f, 100, 50 }, Case { 0.3f, 2.0f, 30, 100 },
                    Case { std::nanf (""), 1.0e30f, 0, 100 } })
    {
        meter.leftLevel = c.left;
        meter.rightLevel = c.right;
        const auto image = meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f);
        const auto bar = juce::Colour (0xff999999), track = juce::Colour (0xff353535);

        if (c.leftEdge > 0) { EXPECT_EQ (image.getPixelAt (c.leftEdge - 1, 2), bar); }
        if (c.leftEdge < 100) { EXPECT_EQ (image.getPixelAt (c.leftEdge, 2), track); }
        if (c.rightEdge > 0) { EXPECT_EQ (image.getPixelAt (c.rightEdge - 1, 7), bar); }
        if (c.rightEdge < 100) { EXPECT_EQ (image.getPixelAt (c.rightEdge, 7), track); }
        // One background row between the channels.
        EXPECT_EQ (image.getPixelAt (50, 4), juce::Colour (0xff232323));
    }
}
