/*
 * Draws the eight filter-type icons and wraps one of them as a popup item. typeIcon builds a
 * polyline in a 10 × 10 box, with y pointing down, plus a corner radius. paintType rounds the
 * corners, stretches the path's own bounds over the target rectangle on each axis separately, and
 * strokes it. The item reports a fixed ideal size, tracks hover through enter and exit, and paints
 * with the menu's colours.
 */
#include "ui/eq/FilterTypeComboBoxItem.h"

#include <initializer_list>

namespace
{
    using Points = std::initializer_list<juce::Point<float>>;

    // Each call starts a new subpath at its first point and joins the rest. Each shelf therefore
    // draws as two lines that meet at (6, 5) or (4, 5) and share a segment to (10, 5) or (0, 5).
    void addLine (juce::Path& path, Points points)
    {
        bool first = true;
        for (const auto& p : points)
        {
            if (first)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
            first = false;
        }
    }

    /** The icon of a type in a 10 x 10 box (y down) and its corner radius. */
    juce::Path typeIcon (int type, float& cornerRadius)
    {
        juce::Path p;
        // Radius 4 is the default for types that set none of their own.
        cornerRadius = 4.0f;
        switch (type)
        {
            case EqSetting::Bell:
                // With y pointing down, the point at y 1 is the peak at the top.
                addLine (p, { { 0, 10 }, { 2, 8 }, { 3, 4 }, { 4, 2 }, { 5, 1 }, { 6, 2 }, { 7, 4 }, { 8, 8 }, { 10, 10 } });
                cornerRadius = 6.0f;
                break;
            case EqSetting::LowShelf:
                addLine (p, { { 0, 0 }, { 4, 0 }, { 6, 5 }, { 10, 5 } });
                addLine (p, { { 0, 10 }, { 4, 10 }, { 6, 5 }, { 10, 5 } });
                break;
            case EqSetting::LowPass:
                addLine (p, { { 0, 0 }, { 6, 0 }, { 10, 10 } });
                break;
            case EqSetting::HighShelf:
                addLine (p, { { 10, 0 }, { 6, 0 }, { 4, 5 }, { 0, 5 } });
                addLine (p, { { 10, 10 }, { 6, 10 }, { 4, 5 }, { 0, 5 } });
                break;
            case EqSetting::HighPass:
                addLine (p, { { 0, 10 }, { 4, 0 }, { 10, 0 } });
                break;
            case EqSetting::Notch:
                // The notch dips to the bottom edge at x 5. The small radius of 2 keeps the dip
                // narrow.
                addLine (p, { { 0, 0 }, { 4, 0 }, { 5, 10 }, { 6, 0 }, { 10, 0 } });
                cornerRadius = 2.0f;
                break;
            case EqSetting::BandPass:
                addLine (p, { { 0, 10 }, { 5, 0 }, { 10, 10 } });
                cornerRadius = 6.0f;
                break;
            case EqSetting::Tilt:
                addLine (p, { { 0, 10 }, { 2, 10 }, { 5, 5 }, { 8, 0 }, { 10, 0 } });
                cornerRadius = 6.0f;
                break;
            // An unknown type leaves the path empty, and paintType then draws nothing.
            default:
                break;
        }
        return p;
    }
}

FilterTypeComboBoxItem::FilterTypeComboBoxItem (EqSetting::Type typeToShow, int width, int height)
    : juce::PopupMenu::CustomComponent (true), type (typeToShow), idealWidth (width), idealHeight (height)
{
}

void FilterTypeComboBoxItem::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void FilterTypeComboBoxItem::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void FilterTypeComboBoxItem::getIdealSize (int& width, int& height)
{
    width = idealWidth;
    height = idealHeight;
}

void FilterTypeComboBoxItem::paint (juce::Graphics& g)
{
    // An item under the pointer takes the menu's plain background and text colours. Every other
    // item takes the highlighted pair.
    g.fillAll (findColour (hovered ? juce::PopupMenu::backgroundColourId : juce::PopupMenu::highlightedBackgroundColourId));
    paintType (g, type, getLocalBounds().toFloat().reduced (3.0f),
               findColour (hovered ? juce::PopupMenu::textColourId : juce::PopupMenu::highlightedTextColourId));
}

void FilterTypeComboBoxItem::paintType (juce::Graphics& g, EqSetting::Type type, juce::Rectangle<float> r, juce::Colour colour)
{
    float radius = 0.0f;
    const auto icon = typeIcon (static_cast<int> (type), radius);
    if (icon.isEmpty())
        return;

    // Corners are rounded in icon units before scaling, so the rounding stretches along with the
    // icon.
    auto soft = icon.createPathWithRoundedCorners (radius);
    const auto b = soft.getBounds();
    // A path with zero width or height would make the scale divide by zero.
    if (b.getWidth() <= 0.0f || b.getHeight() <= 0.0f)
        return;
    // The path's bounds are moved to the origin, scaled per axis, and moved to r. For example, 10
    // × 10 bounds drawn into a 30 × 20 rectangle scale x by 3 and y by 2.
    soft.applyTransform (juce::AffineTransform::translation (-b.getX(), -b.getY())
                             .scaled (r.getWidth() / b.getWidth(), r.getHeight() / b.getHeight())
                             .translated (r.getX(), r.getY()));
    g.setColour (colour);
    // The stroke width is in screen pixels, because the transform is applied before stroking.
    g.strokePath (soft, juce::PathStrokeType (3.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
