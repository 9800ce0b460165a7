/*
 * Static painters for the fixed artwork printed around a panel's controls. Each reads the bounds
 * of the components it is given and draws straight onto the caller's Graphics. It leaves that
 * context's colour and font set to whatever it used last. The unnamed helpers supply the three
 * fonts and turn an angle and a distance into a point for the knob scales. Nothing is kept between
 * calls, so the painters can be called in any order from a paint routine.
 */
#include "ui/kit/GraphicHelper.h"

#include "ui/kit/KivLookAndFeelBase.h"

#include <cmath>

namespace
{
    juce::Font titleFont()  { return KivLookAndFeelBase::getFont (15.0f, juce::Font::plain, "OxaniumMedium"); }
    juce::Font headerFont() { return KivLookAndFeelBase::getFont (23.0f, juce::Font::plain, "OxaniumBold"); }
    juce::Font bodyFont (float size) { return KivLookAndFeelBase::getFont (size, juce::Font::plain, KivLookAndFeelBase::KivDefaultFontName); }

    // The angle is in radians, 0 points straight up and larger angles turn clockwise, because
    // screen y grows downward; angle 0 at distance 10 from (50, 50) gives (50, 40).
    juce::Point<float> polar (juce::Point<float> centre, float angle, float distance)
    {
        return { centre.x + distance * std::sin (angle), centre.y - distance * std::cos (angle) };
    }
}

// Fills a one-pixel-high row from left up to, but not including, right; nothing is drawn when left
// is not less than right.
void GraphicHelper::lineAcross (juce::Graphics& g, int left, int right, int y)
{
    if (left < right)
        g.fillRect (left, y, right - left, 1);
}

void GraphicHelper::drawHeaderWithBorder (juce::Graphics& g, juce::Component& panel, const juce::String& title,
                                          juce::Colour fill, juce::Colour titleColour, juce::Colour lineColour,
                                          bool leftLine, int from, int to, int headerHeight)
{
    // from equal to to means the whole panel width; otherwise from and to are offsets from the
    // panel's left edge, e.g. panel x 100, from 20, to 120 gives x 120 and width 100.
    const int x = from == to ? panel.getX() : panel.getX() + from;
    const int width = from == to ? panel.getWidth() : juce::jmax (0, to - from);
    // The filled header strip is inset 6 pixels on each side of the span and runs from the panel's
    // top; sizes are clamped at zero so a span narrower than 12 pixels gives an empty strip rather
    // than a negative one.
    const juce::Rectangle<int> header (x + 6, panel.getY(), juce::jmax (0, width - 12), juce::jmax (0, headerHeight));

    g.setColour (fill);
    g.fillRect (header);

    // Both border lines are 2 pixels wide and as tall as the panel; the right one always sits
    // inside the span's right edge, the left one only when asked for.
    g.setColour (lineColour.withAlpha ((juce::uint8) 0x99));
    if (leftLine)
        g.fillRect (x, panel.getY(), 2, panel.getHeight());
    g.fillRect (x + width - 2, panel.getY(), 2, panel.getHeight());

    g.setColour (titleColour);
    g.setFont (headerFont());
    g.drawText (title, header, juce::Justification::centred, true);
}

void GraphicHelper::drawTitleKnobGroup (juce::Graphics& g, juce::Component& first, juce::Component& last, float gap,
                                        const juce::String& title, juce::Colour colour, int raise, float margin)
{
    // The bracket runs from margin pixels left of the first control to margin pixels right of the
    // last; its feet sit 22 + raise pixels above the first control's top and its bar 10 pixels
    // higher.
    const float left = (float) first.getX() - margin;
    const float right = (float) (last.getX() + last.getWidth()) + margin;
    const float width = right - left;
    const float base = (float) (first.getY() - 22 - raise);
    const float top = base - 10.0f;

    juce::Path bracket;
    bracket.startNewSubPath (left, base);
    bracket.lineTo (left, top);
    // The top bar is broken by a gap of gap pixels centred on the span, e.g. left 45, width 150
    // and gap 60 end the first part at 90 and start the second at 150, leaving room for the title.
    bracket.lineTo (left + width / 2 - gap / 2, top);
    bracket.startNewSubPath (left + width / 2 + gap / 2, top);
    bracket.lineTo (right, top);
    bracket.lineTo (right, base);

    g.setColour (colour.withAlpha ((juce::uint8) 0x99));
    g.strokePath (bracket, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (colour);
    g.setFont (titleFont());
    // The title box is 40 pixels high, starting 30 above the feet, so the title is centred across
    // the bar's gap; long titles may wrap onto two lines.
    g.drawFittedText (title, juce::Rectangle<int> ((int) left, (int) (base - 30.0f), (int) width, 40),
                      juce::Justification::centred, 2);
}

void GraphicHelper::drawTitleTop (juce::Graphics& g, juce::Component& control, const juce::String& title,
                                  juce::Colour colour, int raise)
{
    const auto font = titleFont();
    // A 120 by 60 box centred horizontally on the control, with its top 22 + raise pixels above
    // the control's top.
    auto box = juce::Rectangle<int> ((int) ((float) control.getX() - 60.0f + (float) control.getWidth() * 0.5f),
                                     control.getY() - raise - 22, 120, 60);

    g.setColour (colour);
    g.setFont (font);
    if (title.contains ("\n"))
    {
        g.drawFittedText (title, box, juce::Justification::centredTop, 2);
        return;
    }

    // One-line titles sit on the second line, level with two-line titles' last line.
    // JUCE 7 lifts a text that starts with an empty line to the box's top, so the
    // box itself starts a line lower.
    box.removeFromTop ((int) std::round (font.getHeight()));
    g.drawFittedText (title, box, juce::Justification::centredTop, 1);
}

void GraphicHelper::drawConnectToTitle (juce::Graphics& g, juce::Component& start, juce::Component& titleControl,
                                        juce::Colour colour)
{
    // The connector starts 4 pixels left of start, runs 2 pixels above start's top to the
    // horizontal centre of titleControl, then drops to 6 pixels below start's top.
    const float x = (float) titleControl.getX() + (float) titleControl.getWidth() * 0.5f;
    const float y = (float) start.getY() - 2.0f;

    juce::Path line;
    line.startNewSubPath ((float) start.getX() - 4.0f, y);
    line.lineTo (x, y);
    line.lineTo (x, (float) start.getY() + 6.0f);

    g.setColour (colour.withAlpha ((juce::uint8) 0x99));
    g.strokePath (line, juce::PathStrokeType (1.0f));
    g.setColour (colour);
}

void GraphicHelper::drawScale (juce::Graphics& g, juce::Component& fader, juce::Component& last,
                               const juce::String& top, const juce::String& middle, const juce::String& bottom,
                               juce::Colour colour)
{
    // The marks reach 8 pixels beyond the fader on the left and beyond the last control on the
    // right.
    const int left = fader.getX() - 8;
    const int right = last.getX() + last.getWidth() + 8;
    const float first = (float) (fader.getY() + 22);
    // The eleven marks leave 22 pixels clear at the fader's top and bottom; a fader 144 pixels
    // high gives a step of 10 pixels, so marks at 22, 32 … 122 below its top.
    const float step = (float) (fader.getHeight() - 44) * 0.1f;

    g.setFont (bodyFont (9.0f));

    for (int i = 0; i <= 10; ++i)
    {
        const float y = first + (float) i * step;

        // Only marks 0, 5 and 10 carry labels; the others are single, fainter lines.
        if (i != 0 && i != 5 && i != 10)
        {
            g.setColour (colour.withAlpha ((juce::uint8) 0x66));
            lineAcross (g, left, right, (int) y);
            continue;
        }

        // Top, middle and bottom labels go on marks 0, 5 and 10, each drawn twice in 16-pixel
        // boxes sitting just above the mark, at the left and right ends.
        const auto& label = i == 0 ? top : i == 5 ? middle : bottom;
        g.setColour (colour.withAlpha ((juce::uint8) 0x80));
        g.drawText (label, juce::Rectangle<int> (left, (int) (y - 10.0f), 16, 10), juce::Justification::centredLeft, true);
        g.drawText (label, juce::Rectangle<int> (right - 16, (int) (y - 10.0f), 16, 10), juce::Justification::centredRight, true);
        // Labelled marks are two pixels thick, drawn as two adjacent rows.
        lineAcross (g, left, right, (int) y);
        lineAcross (g, left, right, (int) (y + 1.0f));
    }
}

void GraphicHelper::drawScale4 (juce::Graphics& g, juce::Component& first, juce::Component& last,
                                const juce::String& label0, const juce::String& label1,
                                const juce::String& label2, const juce::String& label3, juce::Colour colour)
{
    const juce::String labels[] = { label0, label1, label2, label3 };
    const int left = first.getX() - 8;
    const int right = last.getX() + last.getWidth() + 8;
    const float top = (float) (first.getY() + 22);
    // Four rows over the same 22-pixel insets, so three steps; a height of 104 gives rows 20
    // pixels apart.
    const float step = (float) (first.getHeight() - 44) / 3.0f;

    g.setFont (bodyFont (9.0f));

    for (int i = 0; i < 4; ++i)
    {
        const float y = top + (float) i * step;
        // Rows are walked top to bottom while the labels are taken last to first, so label0 lands
        // on the bottom row and label3 on the top.
        const auto& label = labels[3 - i];
        // Only a label that is exactly "N" or "8'" counts as stressed; it gets the brighter alpha
        // and a two-pixel line.
        const bool stressed = label == "N" || label == "8'";

        g.setColour (colour.withAlpha ((juce::uint8) (stressed ? 0x80 : 0x66)));
        g.drawText (label, juce::Rectangle<int> (left, (int) (y - 10.0f), 22, 10), juce::Justification::centredLeft, true);
        g.drawText (label, juce::Rectangle<int> (right - 22, (int) (y - 10.0f), 22, 10), juce::Justification::centredRight, true);

        if (stressed)
        {
            lineAcross (g, left, right, (int) (y + 1.0f));
            lineAcross (g, left, right, (int) y);
        }
        else
        {
            lineAcross (g, left, right, (int) y);
        }
    }
}

void GraphicHelper::drawScale (juce::Graphics& g, juce::Component& knob, juce::Colour colour, int kind,
                               const juce::String& left, const juce::String& right, float labelSize)
{
    g.setColour (colour.withAlpha ((juce::uint8) 0x99));

    // Ticks run from 0.3 to 1 times r, where r is 40% of the knob's height, around the knob's
    // centre.
    const juce::Point<float> centre ((float) (knob.getX() + knob.getWidth() / 2), (float) (knob.getY() + knob.getHeight() / 2));
    const float r = 0.4f * (float) knob.getHeight();

    // By default eleven ticks, 0 to 10, are spread evenly from start over span radians: tick i
    // lies at start + i * 0.1 * span.
    float start = -2.6166668f, step = 0.1f, span = 5.2333336f;
    int firstTick = 0, lastTick = 10;

    // Kind 4 keeps start and span but steps in sevenths and draws only ticks 2 to 5, which lie at
    // 2/7 to 5/7 of the span.
    if (kind == 4)
    {
        step = 1.0f / 7.0f;
        firstTick = 2;
        lastTick = 5;
    }
    else if (kind == 5)
    {
        start = -2.0933332f;
        step = 0.25f;
        span = 4.1866665f;
        lastTick = 4;
    }

    for (int i = firstTick; i <= lastTick; ++i)
    {
        const float angle = start + (float) i * step * span;
        // Only for kind 10 or more are ticks 0, 5 and 10 drawn two pixels wide; those kinds use
        // the default eleven-tick layout.
        const bool thick = kind >= 10 && (i == 0 || i == 5 || i == 10);
        const auto from = polar (centre, angle, 0.3f * r);
        const auto to = polar (centre, angle, r);
        g.drawLine (from.x, from.y, to.x, to.y, thick ? 2.0f : 1.0f);
    }

    if (kind >= 10)
    {
        // The left and right labels sit in a 20-pixel strip at the knob's bottom, inset 10 pixels
        // on each side for knobs taller than 50 pixels and 4 otherwise.
        const int m = knob.getHeight() > 50 ? 10 : 4;
        const juce::Rectangle<int> area (knob.getX() + m, knob.getY() + knob.getHeight() - 18, knob.getWidth() - 2 * m, 20);
        g.setFont (bodyFont (labelSize));
        g.drawText (right, area, juce::Justification::centredRight, true);
        g.drawText (left, area, juce::Justification::centredLeft, true);
    }
    else if (kind == 2)
    {
        // Kind 2 draws the fixed "b" and "#" marks at the bottom corners, on top of the default
        // eleven ticks.
        const juce::Rectangle<int> area (knob.getX() + 13, knob.getY() + knob.getHeight() - 18, knob.getWidth() - 26, 12);
        g.setFont (bodyFont (12.0f));
        g.drawText ("b", area, juce::Justification::centredLeft, true);
        g.drawText ("#", area, juce::Justification::centredRight, true);

        // The arc's radii come from the knob's bounds inset 9 pixels on each side, clamped at
        // zero; its end angles are symmetric about the top, so it opens toward the bottom.
        const float rx = (float) juce::jmax (0, knob.getWidth() - 18) / 2.0f;
        const float ry = (float) juce::jmax (0, knob.getHeight() - 18) / 2.0f;
        juce::Path arc;
        arc.addCentredArc ((float) knob.getX() + 9.0f + rx, (float) knob.getY() + 9.0f + ry, rx, ry, 0.0f,
                           -2.4166668f, 2.4166667f, true);
        g.strokePath (arc, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}
