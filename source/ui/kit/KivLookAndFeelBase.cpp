/*
 * Sets the stock JUCE colours the kit relies on, leaves button backgrounds and text editor
 * outlines undrawn, and builds fonts whose point size is their em size. getFont names a style from
 * the flags and sizes the font through withPointHeight, which uses an embedded face's measured
 * height per em when there is one. makeDefault swaps the desktop look and feel and empties JUCE's
 * typeface cache so later lookups go through the new one.
 */
#include "ui/kit/KivLookAndFeelBase.h"

#include "ui/kit/KivEmbeddedFonts.h"

const juce::String KivLookAndFeelBase::KivDefaultFontName { "default" };

KivLookAndFeelBase::KivLookAndFeelBase()
{
    setDefaultColours();
}

KivLookAndFeelBase::~KivLookAndFeelBase() = default;

juce::Font KivLookAndFeelBase::getFont (float height, int styleFlags, const juce::String& typefaceName)
{
    const bool bold = (styleFlags & juce::Font::bold) != 0;
    const bool italic = (styleFlags & juce::Font::italic) != 0;
    // For example, bold with italic gives "Bold Italic", and neither flag gives "Regular".
    const char* style = bold && italic ? "Bold Italic" : bold ? "Bold" : italic ? "Italic" : "Regular";

    // Only the constructor's height is clamped; the final height comes from withPointHeight below.
    juce::Font font (typefaceName, style, juce::jlimit (0.1f, 10000.0f, height));
    font.setUnderline ((styleFlags & juce::Font::underlined) != 0);

    font = withPointHeight (font, height);
    // The flags, underline included, are applied again to the resized font.
    font.setStyleFlags (styleFlags);
    return font;
}

juce::Font KivLookAndFeelBase::withPointHeight (const juce::Font& font, float points)
{
    // A point size is the em size. JUCE 7's Linux typefaces give their ascent
    // as the height-to-points factor, so its withPointHeight draws the em
    // 1 / ascent too large (Oxanium by a quarter); for the embedded faces the
    // height follows from their own metrics instead.
    const auto perEm = KivEmbeddedFonts::heightPerEm (font.getTypefacePtr().get());
    // For example, 15 points with 1.17 height per em gives a height of about 17.6; a face missing
    // from the table gives 0 and takes JUCE's own point height.
    return perEm > 0.0f ? font.withHeight (points * perEm) : font.withPointHeight (points);
}

void KivLookAndFeelBase::makeDefault (juce::LookAndFeel* lookAndFeel)
{
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel);
    // The cache is cleared after the switch, so faces are looked up again through the new default.
    juce::Typeface::clearTypefaceCache();
}

void KivLookAndFeelBase::setDefaultColours()
{
    setColour (juce::TableHeaderComponent::highlightColourId, juce::Colour (0xff262323));
    setColour (juce::TableHeaderComponent::textColourId, juce::Colour (0xffaaaaaa));
    // Alpha-zero entries make these outlines and the list background invisible.
    setColour (juce::TableHeaderComponent::outlineColourId, juce::Colour (0x00aaaaaa));
    setColour (juce::ListBox::outlineColourId, juce::Colour (0x00aaaaaa));
    setColour (juce::ListBox::backgroundColourId, juce::Colour (0x00ff1212));
    setColour (juce::ListBox::textColourId, juce::Colour (0xffaaaaaa));
    setColour (juce::ListBox::outlineColourId, juce::Colour (0x00aaaaaa));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff465e6d));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffd5dada));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff454545));
    setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0xff434343));
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff242424));
    setColour (juce::ScrollBar::trackColourId, juce::Colour (0xff121212));
}

void KivLookAndFeelBase::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}

void KivLookAndFeelBase::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

juce::CaretComponent* KivLookAndFeelBase::createCaretComponent (juce::Component* keyFocusOwner)
{
    // The caret is drawn in the body text grey.
    auto* caret = new juce::CaretComponent (keyFocusOwner);
    caret->setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffaaaaaa));
    return caret;
}

void KivLookAndFeelBase::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

juce::Font KivLookAndFeelBase::getPopupMenuFont()
{
    // The 14 is replaced: the result is 15 points of JUCE's default typeface.
    return withPointHeight (juce::Font (14.0f), 15.0f);
}

juce::Component* KivLookAndFeelBase::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    return options.getParentComponent();
}

juce::PopupMenu::Options KivLookAndFeelBase::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // The list opens on the current item, at least as wide as the box, in one column, with rows as
    // tall as the box's label.
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withInitiallySelectedItem (box.getSelectedId())
        .withMinimumWidth (box.getWidth())
        .withMaximumNumColumns (1)
        .withStandardItemHeight (label.getHeight());
}

void KivLookAndFeelBase::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float startAngle, float endAngle, juce::Slider& slider)
{
    juce::LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, sliderPos, startAngle, endAngle, slider);
}

juce::Colour KivLookAndFeelBase::getActualTextColour (juce::Component&)
{
    // These are fixed colours; KivLookAndFeel reads them from its scheme ids instead.
    return juce::Colour (0xffaaaaaa);
}

juce::Colour KivLookAndFeelBase::getActualBackgroundColour (juce::Component&)
{
    return juce::Colour (0xff424141);
}
