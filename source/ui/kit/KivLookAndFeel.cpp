/*
 * Maps fonts to the shared embedded faces and supplies the editor's menu and label fonts and its
 * scheme colours.
 */
#include "ui/kit/KivLookAndFeel.h"

KivLookAndFeel::KivLookAndFeel() = default;

KivLookAndFeel::~KivLookAndFeel() = default;

juce::Typeface::Ptr KivLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const auto& name = font.getTypefaceName();

    // The bold test comes first, so a bold Oxanium font also gets Roboto Black; any unknown name,
    // KivDefaultFontName included, falls through to Roboto Medium.
    if (name == "RobotoBlack" || font.getTypefaceStyle().containsWholeWordIgnoreCase ("Bold"))
        return fonts->robotoBlack;
    if (name == "OxaniumMedium")
        return fonts->oxaniumBold;
    if (name == "OxaniumBold")
        return fonts->oxaniumExtraBold;
    return fonts->robotoMedium;
}

void KivLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}

void KivLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

void KivLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    KivLookAndFeelBase::drawPopupMenuBackground (g, width, height);
}

juce::Font KivLookAndFeel::getPopupMenuFont()
{
    // 18 points of the default name, which resolves to Roboto Medium.
    return getFont (18.0f, juce::Font::plain, KivDefaultFontName);
}

juce::Font KivLookAndFeel::getLabelFont (juce::Label& label)
{
    const auto own = label.getFont();
    // A label that already names a Roboto face keeps its own font; any other label gets the 16 pt
    // default.
    if (own.getTypefaceName().containsIgnoreCase ("Roboto"))
        return own;
    return getFont (16.0f, juce::Font::plain, KivDefaultFontName);
}

// The colour scheme's entries once the editor has written them, the theme's
// defaults before that.
juce::Colour KivLookAndFeel::getActualTextColour (juce::Component&)
{
    return isColourSpecified (textColourId) ? findColour (textColourId) : juce::Colour (0xffaaaaaa);
}

juce::Colour KivLookAndFeel::getActualBackgroundColour (juce::Component&)
{
    return isColourSpecified (backgroundColourId) ? findColour (backgroundColourId) : juce::Colour (0xff212121);
}
