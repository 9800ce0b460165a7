/*
 * A horizontal strip of type icons built on a Slider whose value, from 0 to 7 in steps of 1, is
 * the chosen type. The width is split into numSlots equal cells, and only the first
 * numOfferedTypes are drawn and clickable. mouseMove records hoverX, which both paint and
 * mouseDown read, so a press picks the cell under the last move.
 */
#include "ui/eq/FilterTypeSlider.h"

#include "engine/EqSetting.h"
#include "ui/eq/FilterTypeComboBoxItem.h"

#include <cmath>

namespace
{
    juce::Colour brightenedTenth (juce::Colour c)
    {
        const auto lift = [] (juce::uint8 v) { return (juce::uint8) (int) (255.0f - (255.0f - (float) v) * 0.9090909f); };
        return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
    }
}

FilterTypeSlider::FilterTypeSlider (int slots)
    : juce::Slider (juce::Slider::RotaryHorizontalDrag, juce::Slider::NoTextBox), numSlots (slots), numOfferedTypes (slots)
{
    setRange (0.0, 7.0, 1.0);
}

void FilterTypeSlider::mouseMove (const juce::MouseEvent& e)
{
    juce::Slider::mouseMove (e);
    hoverX = e.getPosition().x;
    repaint();
}

void FilterTypeSlider::mouseExit (const juce::MouseEvent& e)
{
    hoverX = -1;
    juce::Slider::mouseExit (e);
}

void FilterTypeSlider::mouseDown (const juce::MouseEvent& e)
{
    if (getWidth() <= 0)
        return;
    // The slot is floor(hoverX × numSlots / width). For example, width 240, 8 slots and hoverX 95
    // give floor(3.17) = 3. A hoverX of −1 gives −1, which is rejected.
    const int slot = (int) std::floor ((float) hoverX * (float) numSlots / (float) getWidth());
    // A press on an unoffered cell, or with no recorded hover, is ignored entirely and never
    // reaches the base class.
    if (slot >= numOfferedTypes || slot < 0)
        return;

    // The value is set first. The strip is then hidden, and only after that does onTypeChosen run.
    setValue (slot, juce::sendNotificationAsync);
    juce::Slider::mouseDown (e);
    setVisible (false);
    if (onTypeChosen)
        onTypeChosen();
}

void FilterTypeSlider::paint (juce::Graphics& g)
{
    const float w = (float) getWidth() / (float) numSlots;
    // This uses the same cell arithmetic as mouseDown, expressed through the width per cell.
    const int hovered = hoverX < 0 ? -1 : (int) std::floor ((float) hoverX / w);
    const auto plain = brightenedTenth (findColour (juce::PopupMenu::backgroundColourId)).withAlpha ((juce::uint8) 0xcc);
    const auto text = findColour (juce::PopupMenu::textColourId);
    const auto highlighted = findColour (juce::PopupMenu::highlightedBackgroundColourId).interpolatedWith (text, 0.2f);
    // The padding grows with the smaller side. A strip 30 px high gets 4 + 3 = 7 px.
    const float p = 4.0f + 0.1f * (float) std::min (getWidth(), getHeight());
    const float h = (float) getHeight();

    // The loop is also bounded by numSlots, so an offered count larger than the slot count draws
    // no extra cells.
    for (int i = 0; i < numOfferedTypes && i < numSlots; ++i)
    {
        g.setColour (i == hovered ? highlighted : plain);
        g.fillRect (juce::Rectangle<float> ((float) i * w, 0.0f, w, h));
        // The inner rectangle is clamped to non-negative sizes, so cells smaller than twice the
        // padding draw an empty icon area.
        FilterTypeComboBoxItem::paintType (g, (EqSetting::Type) i,
                                           { (float) i * w + p, p, std::max (0.0f, w - 2.0f * p), std::max (0.0f, h - 2.0f * p) }, text);
    }
}
