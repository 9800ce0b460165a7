/*
 * Sets the browser's dark palette once at construction and overrides drawing: buttons and
 * text-editor outlines paint nothing, popup menus fill flat, and table header columns draw their
 * name with an optional sort triangle. The two actual-colour methods return fixed greys whatever
 * the component.
 */
#include "ui/browser/KivBrowserLookAndFeel.h"

KivBrowserLookAndFeel::KivBrowserLookAndFeel()
{
    setColour (juce::TableHeaderComponent::highlightColourId, juce::Colour (0xff242424));
    setColour (juce::TableHeaderComponent::textColourId, juce::Colour (0xffcccccc));
    setColour (juce::TableHeaderComponent::outlineColourId, juce::Colour (0x00aaaaaa));
    setColour (juce::TableHeaderComponent::backgroundColourId, juce::Colour (0xff181818));
    setColour (juce::ListBox::outlineColourId, juce::Colour (0x00aaaaaa));
    // The alpha is zero, so list boxes show what lies behind them.
    setColour (juce::ListBox::backgroundColourId, juce::Colour (0x00ff1212));
    setColour (juce::ListBox::textColourId, juce::Colour (0xffcccccc));
    setColour (juce::ListBox::outlineColourId, juce::Colour (0x00aaaaaa));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff465e6d));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffcccccc));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff181818));
    setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0xff434343));
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff242424));
    setColour (juce::ScrollBar::trackColourId, juce::Colour (0xff121212));
    setColour (juce::Label::textColourId, juce::Colour (0xffcccccc));
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::TextEditor::textColourId, juce::Colour (0xffcccccc));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff303030));
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xffcccccc));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x22aaaaaa));
}

KivBrowserLookAndFeel::~KivBrowserLookAndFeel() = default;

// Buttons of the browser paint themselves.
void KivBrowserLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}

void KivBrowserLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

void KivBrowserLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    // Black is used only when this look and feel has no popup background colour; the constructor
    // sets one.
    g.fillAll (isColourSpecified (juce::PopupMenu::backgroundColourId)
                   ? findColour (juce::PopupMenu::backgroundColourId)
                   : juce::Colours::black);
}

juce::Font KivBrowserLookAndFeel::getPopupMenuFont()
{
    return juce::Font (14.0f, juce::Font::plain);
}

void KivBrowserLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header,
                                                   const juce::String& columnName, int, int width, int height,
                                                   bool, bool, int columnFlags)
{
    g.fillAll (header.findColour (juce::TableHeaderComponent::backgroundColourId));

    const auto textColour = header.findColour (juce::TableHeaderComponent::textColourId);
    g.setColour (textColour);

    // The label area leaves 20 pixels on each side, and jmax keeps it non-negative, so a 30-pixel
    // column gives width 0.
    juce::Rectangle<int> area (20, 0, juce::jmax (width - 40, 0), juce::jmax (height, 0));

    const bool forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    const bool backwards = (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0;
    if (forwards || backwards)
    {
        juce::Path triangle;
        // In the unit triangle the apex points up (-0.8) for a forward sort and down for a
        // backward one; fitting it to the strip keeps its proportions.
        triangle.addTriangle (0.0f, 0.0f, 0.5f, forwards ? -0.8f : 0.8f, 1.0f, 0.0f);
        // The strip is half the header height wide, capped at the area, and is taken from the
        // area's right so the name never overlaps it; a height of 24 gives a 12-pixel strip,
        // reduced by 2 to 8 x 20.
        const auto strip = area.removeFromRight (juce::jmin (height / 2, area.getWidth())).reduced (2).toFloat();
        g.fillPath (triangle, triangle.getTransformToScaleToFit (strip, true));
    }

    g.setColour (textColour);
    // The font is 46% of the header height, e.g. about 11 points at 24 pixels.
    g.setFont (KivLookAndFeelBase::getFont (0.46f * (float) height, juce::Font::plain, KivDefaultFontName));
    g.drawFittedText (columnName, area, juce::Justification::centredLeft, 1);
}

juce::Colour KivBrowserLookAndFeel::getActualTextColour (juce::Component&)
{
    return juce::Colour (0xffaaaaaa);
}

juce::Colour KivBrowserLookAndFeel::getActualBackgroundColour (juce::Component&)
{
    return juce::Colour (0xff424141);
}
