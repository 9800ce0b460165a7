#pragma once

#include "ui/kit/IKivLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Theme base of the editor's and the browser's look and feel: default colours
    of JUCE's stock tables, lists, menus and scroll bars, flat popup menus, and
    the font factory used by the kit's own drawing code. */
class KivLookAndFeelBase : public juce::LookAndFeel_V4,
                           public IKivLookAndFeel
{
public:
    // Theme colour ids of our own, written by the editor from the colour scheme.
    enum ColourIds
    {
        backgroundColourId = 94001,
        textColourId = 94002,
        env1ColourId = 94003,
        env2ColourId = 94004
    };

    /** Typeface name of the body font; no embedded face carries it, so it maps
        to Roboto Medium (Roboto Black when bold). */
    static const juce::String KivDefaultFontName;

    KivLookAndFeelBase();
    ~KivLookAndFeelBase() override;

    /** A font of `height` points with the style flags (juce::Font::FontStyleFlags)
        and typeface name. */
    static juce::Font getFont (float height, int styleFlags, const juce::String& typefaceName);

    /** `font` with an em size of `points` (JUCE 8's point height), for the
        embedded faces; other typefaces get JUCE 7's point height. */
    static juce::Font withPointHeight (const juce::Font& font, float points);

    /** Makes `lookAndFeel` (or JUCE's own, for nullptr) the desktop's default.
        JUCE keeps the typefaces it resolved through the previous default in a
        cache that this empties, so that fonts resolve through the new one. */
    static void makeDefault (juce::LookAndFeel* lookAndFeel);

    void setDefaultColours();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override;
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, juce::Slider&) override;

    juce::Colour getActualTextColour (juce::Component&) override;
    juce::Colour getActualBackgroundColour (juce::Component&) override;
};
