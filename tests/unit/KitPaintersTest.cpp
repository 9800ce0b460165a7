#include "ui/kit/GraphicHelper.h"
#include "ui/kit/KivButton.h"
#include "ui/kit/KivLookAndFeelBase.h"
#include "ui/kit/KivTextButtonComponent.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    int alphaAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getAlpha(); }
}

TEST (KitGraphicHelper, FourStepScaleHighlightsOnlyTheNormalRow)
{
    juce::Component first, last;
    first.setBounds (50, 0, 40, 200);
    last.setBounds (50, 0, 40, 200);

    for (const auto& labels : { juce::StringArray { "16'", "8'", "4'", "2'" }, juce::StringArray { "BB", "N", "1", "2" } })
    {
        juce::Image image (juce::Image::ARGB, 150, 220, true);
        {
            juce::Graphics g (image);
            GraphicHelper::drawScale4 (g, first, last, labels[0], labels[1], labels[2], labels[3], juce::Colours::white);
        }

        // Rows from the top at 22 + 52 i; label index 1 sits on the third row (i = 2).
        for (int i = 0; i < 4; ++i)
        {
            const int y = 22 + 52 * i;
            const bool highlighted = i == 2;
            EXPECT_EQ (alphaAt (image, 70, y), highlighted ? 0x80 : 0x66) << labels[1] << " row " << i;
            EXPECT_EQ (alphaAt (image, 70, y + 1), highlighted ? 0x80 : 0) << labels[1] << " row " << i;

            // The stressed label itself is drawn stronger too.
            int strongest = 0;
            for (int ly = y - 10; ly < y; ++ly)
                for (int lx = 42; lx < 64; ++lx)
                    strongest = std::max (strongest, alphaAt (image, lx, ly));
            EXPECT_EQ (strongest, highlighted ? 0x80 : 0x66) << labels[1] << " label " << i;
        }
        EXPECT_EQ (alphaAt (image, 40, 22), 0); // the line stops at the scale's left end
    }
}

TEST (KitGraphicHelper, HeaderAndKnobScales)
{
    juce::Component panel;
    panel.setBounds (10, 0, 100, 80);

    juce::Image header (juce::Image::ARGB, 130, 80, true);
    {
        juce::Graphics g (header);
        GraphicHelper::drawHeaderWithBorder (g, panel, {}, juce::Colours::red, juce::Colours::white, juce::Colours::white,
                                             false, 5, 5, 20);
    }
    EXPECT_EQ (header.getPixelAt (60, 10), juce::Colours::red);   // header across the whole panel
    EXPECT_EQ (alphaAt (header, 108, 60), 0x99);                   // right side line
    EXPECT_EQ (alphaAt (header, 10, 60), 0);                       // no left line with the flag off
    EXPECT_EQ (alphaAt (header, 12, 10), 0);                       // the header starts 6 px in

    // A tick straight up exists for kinds 12 (thick, 0 … 10), 2 (the tune scale's 11 ticks) and 5 (0 … 4), not for 4.
    juce::Component knob;
    knob.setBounds (20, 20, 60, 60);
    struct Case { int kind; bool tickUp; bool thick; };
    for (auto c : { Case { 12, true, true }, Case { 5, true, false }, Case { 2, true, false }, Case { 4, false, false } })
    {
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        {
            juce::Graphics g (image);
            GraphicHelper::drawScale (g, knob, juce::Colours::white, c.kind, "-12", "+12", 10.0f);
        }
        const int x = 50, y = 50 - 18; // 0.75 of the tick radius above the centre
        EXPECT_EQ (alphaAt (image, x, y) > 0 || alphaAt (image, x - 1, y) > 0, c.tickUp) << c.kind;
        // Centred on a pixel edge, a 2-px tick covers both pixels fully, a 1-px tick half of each.
        if (c.tickUp)
        {
            EXPECT_EQ (alphaAt (image, x, y) >= 0x90 && alphaAt (image, x - 1, y) >= 0x90, c.thick) << c.kind;
        }
    }
}

// A one-line title sits level with a two-line title's second line, squeezed
// into that line rather than wrapped below it.
TEST (KitGraphicHelper, OneLineTitleSitsOnTheSecondLine)
{
    juce::Component control;
    control.setBounds (60, 80, 40, 100);
    const auto inkRows = [&control] (const juce::String& title)
    {
        juce::Image image (juce::Image::ARGB, 160, 200, true);
        {
            juce::Graphics g (image);
            GraphicHelper::drawTitleTop (g, control, title, juce::Colours::white, 0);
        }
        int top = -1, bottom = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (alphaAt (image, x, y) > 0x40)
                {
                    top = top < 0 ? y : top;
                    bottom = y;
                    break;
                }
        return std::pair { top, bottom };
    };

    const auto [twoTop, twoBottom] = inkRows ("TOP\nLOW");
    const auto [oneTop, oneBottom] = inkRows ("LOW");
    const auto [longTop, longBottom] = inkRows ("A VERY LONG ONE LINE TITLE");
    ASSERT_GE (twoTop, 80 - 22);
    EXPECT_NEAR (oneBottom, twoBottom, 2);
    EXPECT_GT (oneTop, twoTop + 10);
    EXPECT_NEAR (longBottom, twoBottom, 2);
    EXPECT_GT (longTop, twoTop + 10);
}

TEST (KitButtons, FacesFollowTheirColours)
{
    KivButton button ("TEXT", false);
    button.setSize (40, 20);
    const auto faceOf = [] (juce::Component& b) { return b.createComponentSnapshot (b.getLocalBounds()).getPixelAt (1, 1); };
    const auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2
            && std::abs (a.getBlue() - b.getBlue()) <= 2 && a.getAlpha() == b.getAlpha();
    };

    EXPECT_EQ (faceOf (button), juce::Colour (0xffa0a0a0).interpolatedWith (juce::Colour (0xff1c1c1e), 0.8f));
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (faceOf (button), juce::Colour (0xffa0a0a0).interpolatedWith (juce::Colour (0xff1c1c1e), 0.3f));
    button.setBackgroundColour (juce::Colour (0xff0000ff));
    EXPECT_EQ (faceOf (button), juce::Colour (0xffa0a0a0).interpolatedWith (juce::Colour (0xff0000ff), 0.3f));

    // Theme colours come from the button or its look and feel, never a parent;
    // unwritten they read as opaque black.
    juce::Component parent;
    parent.setColour (KivLookAndFeelBase::textColourId, juce::Colours::red);
    KivTextButtonComponent text ("SYNC", false);
    parent.addAndMakeVisible (text);
    text.setSize (40, 20);
    EXPECT_EQ (faceOf (text), juce::Colours::black.withAlpha ((juce::uint8) 0x1a));

    KivLookAndFeelBase lnf;
    lnf.setColour (KivLookAndFeelBase::textColourId, juce::Colour (0xffcccccc));
    text.setLookAndFeel (&lnf);
    EXPECT_TRUE (near (faceOf (text), juce::Colour (0xffcccccc).withAlpha ((juce::uint8) 0x1a)));
    text.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (near (faceOf (text), juce::Colour (0xffcccccc).withAlpha ((juce::uint8) 0x80)));
    text.setLookAndFeel (nullptr);
}
