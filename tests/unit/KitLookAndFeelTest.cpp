/*
 * Checks the kit look and feel end to end: which face and style each font request resolves to,
 * that the requested height comes out as the drawn em size, its colours and popup menu, combo box
 * and caret defaults, the compiled-in fonts and noise texture, and the reader that takes line
 * height per em from font files. The font tests install the kit look and feel as JUCE's default
 * with makeDefault and clear it again with makeDefault (nullptr), because the static getFont
 * resolves differently under a different default, as the second test shows. The helpers faceOf and
 * drawnEmSize ask the look and feel for the typeface and measure glyph outlines, so the results
 * depend on the faces actually loaded rather than on the names requested.
 */
#include "ui/kit/KivEmbeddedFonts.h"
#include "ui/kit/KivLookAndFeel.h"

// Written by the build from the fonts, icons and noise texture (resources/Resources.cmake).
#include <BinaryData.h>

#include <gtest/gtest.h>

namespace
{
    // Reports the typeface the look and feel picks for a font as name and style joined by a space,
    // or "none" when it returns null, so an expected face can be compared as one string such as
    // "Roboto Black".
    juce::String faceOf (KivLookAndFeel& lnf, const juce::Font& font)
    {
        auto face = lnf.getTypefaceForFont (font);
        return face == nullptr ? juce::String ("none") : face->getName() + " " + face->getStyle();
    }

    // The em size a font draws at, measured on its glyphs: the height of "H"
    // over the face's cap height per em (OS/2: Roboto 1456 / 2048, Oxanium 690 / 1000).
    float drawnEmSize (KivLookAndFeel& lnf, const juce::Font& font)
    {
        // Lays out a single "H" at the origin and turns it into an outline path, so the path's
        // bounds give the cap height as drawn, whatever line metrics the face reports.
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, "H", 0.0f, 0.0f);
        juce::Path path;
        glyphs.createPath (path);
        // The cap-height ratio is picked by the resolved face: 0.69 for any Oxanium face,
        // otherwise 1456 / 2048, about 0.711; for example, a 16 pt Roboto "H" about 11.4 px tall
        // measures back as 16.
        const float capPerEm = faceOf (lnf, font).startsWith ("Oxanium") ? 0.69f : 1456.0f / 2048.0f;
        return path.getBounds().getHeight() / capPerEm;
    }

    // One font request and the face and style it must resolve to; name is the typeface name passed
    // to getFont, which may be one of the kit's face names, another family such as Verdana, or
    // "default".
    struct FontCase
    {
        float height;
        int flags;
        const char* name;
        const char* expectedFace;
        const char* expectedStyle;
    };
}

TEST (KitLookAndFeel, FontFactoryResolvesToTheEmbeddedFaces)
{
    KivLookAndFeel lnf;
    // getFont is static, so the kit look and feel has to be the JUCE default for it to reach the
    // embedded faces; the makeDefault (nullptr) at the end stops the default from pointing at lnf
    // after it is destroyed.
    KivLookAndFeelBase::makeDefault (&lnf);

    // Names are not taken literally: plain OxaniumMedium comes out as Oxanium Bold and plain
    // OxaniumBold as Oxanium ExtraBold, while a bold request, an unknown family or the system
    // sans-serif name lands on Roboto, Black when bold and Medium otherwise; RobotoBlack by name
    // keeps Roboto Black even without the bold flag.
    const FontCase cases[] = {
        { 15.0f, juce::Font::plain, "OxaniumMedium", "Oxanium Bold", "Regular" },
        { 23.0f, juce::Font::plain, "OxaniumBold", "Oxanium ExtraBold", "Regular" },
        { 16.0f, juce::Font::bold, "OxaniumBold", "Roboto Black", "Bold" },
        { 13.0f, juce::Font::plain, "default", "Roboto Medium", "Regular" },
        { 13.0f, juce::Font::plain, "Verdana", "Roboto Medium", "Regular" },
        { 16.0f, juce::Font::bold, "Verdana", "Roboto Black", "Bold" },
        { 16.0f, juce::Font::bold | juce::Font::italic, "default", "Roboto Black", "Bold Italic" },
        { 12.0f, juce::Font::italic, "RobotoBlack", "Roboto Black", "Italic" },
        { 12.0f, juce::Font::plain, juce::Font::getDefaultSansSerifFontName().toRawUTF8(), "Roboto Medium", "Regular" },
    };

    for (const auto& c : cases)
    {
        // Tags each failure with the case's name and flag bits, since every case reports from the
        // same lines.
        SCOPED_TRACE (juce::String (c.name) + " flags " + juce::String (c.flags));
        const auto font = KivLookAndFeelBase::getFont (c.height, c.flags, c.name);
        EXPECT_EQ (faceOf (lnf, font), c.expectedFace);
        // The style comes from the font itself, apart from the face lookup, so a bold italic
        // request must carry "Bold Italic" even though it draws with Roboto Black.
        EXPECT_EQ (font.getTypefaceStyle(), c.expectedStyle);
        // The requested size is a point size, the em size, whatever the face's metrics.
        EXPECT_NEAR (drawnEmSize (lnf, font), c.height, c.height * 0.015f);
    }

    // The underline flag survives the face mapping even though no case above sets it.
    EXPECT_TRUE (KivLookAndFeelBase::getFont (14.0f, juce::Font::underlined, "default").isUnderlined());

    // Out-of-range sizes never fail.
    EXPECT_GT (KivLookAndFeelBase::getFont (0.0f, juce::Font::plain, "default").getHeight(), 0.0f);
    // At 1.0e6 only a finite height is asked for, not the requested one, while a 0 height must
    // still give a positive one.
    EXPECT_TRUE (std::isfinite (KivLookAndFeelBase::getFont (1.0e6f, juce::Font::plain, "default").getHeight()));

    // Clears the default before lnf is destroyed at the end of the scope.
    KivLookAndFeelBase::makeDefault (nullptr);
}

// A face resolved while JUCE's own look and feel was the default must not
// stay in use once ours takes over (JUCE caches typefaces by name and style).
TEST (KitLookAndFeel, FacesResolvedUnderAnEarlierDefaultAreNotKept)
{
    // Starts from JUCE's own default so the first lookups cache typefaces under these names before
    // the kit look and feel exists.
    KivLookAndFeelBase::makeDefault (nullptr);
    // A kit name and a system family are each resolved once at 16 pt bold to fill the cache; a
    // null typeface here would leave the later check with nothing to compare.
    for (const auto* name : { "OxaniumMedium", "Verdana" })
        ASSERT_NE (KivLookAndFeelBase::getFont (16.0f, juce::Font::bold, name).getTypefacePtr(), nullptr);

    KivLookAndFeel lnf;
    KivLookAndFeelBase::makeDefault (&lnf);
    for (const auto* name : { "OxaniumMedium", "Verdana" })
    {
        SCOPED_TRACE (name);
        // The same request as before must now give Roboto Black at the right drawn size, not the
        // face cached under the earlier default.
        const auto font = KivLookAndFeelBase::getFont (16.0f, juce::Font::bold, name);
        const auto face = font.getTypefacePtr();
        EXPECT_EQ (face->getName() + " " + face->getStyle(), "Roboto Black");
        EXPECT_NEAR (drawnEmSize (lnf, font), 16.0f, 16.0f * 0.015f);
    }

    KivLookAndFeelBase::makeDefault (nullptr);
}

TEST (KitLookAndFeel, MenuAndLabelFonts)
{
    KivLookAndFeel lnf;
    KivLookAndFeelBase::makeDefault (&lnf);

    // The kit class's menu font draws at an 18 pt em in Roboto Medium, while the base class below
    // uses 15 pt in the same face, so the two differ only in size.
    const auto menuFont = lnf.getPopupMenuFont();
    EXPECT_EQ (faceOf (lnf, menuFont), "Roboto Medium");
    EXPECT_NEAR (drawnEmSize (lnf, menuFont), 18.0f, 0.25f);

    // The base instance is never installed as default; its menu font is measured through lnf's
    // typeface lookup.
    KivLookAndFeelBase base;
    EXPECT_NEAR (drawnEmSize (lnf, base.getPopupMenuFont()), 15.0f, 0.25f);
    EXPECT_EQ (faceOf (lnf, base.getPopupMenuFont()), "Roboto Medium");

    // For label fonts, a font already named RobotoBlack is returned with its name and 11 pt height
    // kept, while any other family is replaced by the "default" name drawn at a 16 pt em.
    juce::Label robotoLabel, otherLabel;
    robotoLabel.setFont (juce::Font ("RobotoBlack", 11.0f, juce::Font::plain));
    otherLabel.setFont (juce::Font ("Verdana", 11.0f, juce::Font::plain));
    EXPECT_EQ (lnf.getLabelFont (robotoLabel).getTypefaceName(), "RobotoBlack");
    EXPECT_NEAR (lnf.getLabelFont (robotoLabel).getHeight(), 11.0f, 0.01f);
    EXPECT_EQ (lnf.getLabelFont (otherLabel).getTypefaceName(), "default");
    EXPECT_NEAR (drawnEmSize (lnf, lnf.getLabelFont (otherLabel)), 16.0f, 0.25f);

    KivLookAndFeelBase::makeDefault (nullptr);
}

TEST (KitLookAndFeel, ColoursAndMenus)
{
    // Neither instance is installed as default here; every colour is read from the instance
    // itself.
    KivLookAndFeel lnf;
    KivLookAndFeelBase base;

    // The ListBox outline colour has zero alpha, so it is set but draws nothing.
    EXPECT_EQ (lnf.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff454545));
    EXPECT_EQ (lnf.findColour (juce::ListBox::outlineColourId), juce::Colour (0x00aaaaaa));
    EXPECT_EQ (lnf.findColour (juce::ScrollBar::trackColourId), juce::Colour (0xff121212));
    EXPECT_EQ (base.findColour (juce::TableHeaderComponent::highlightColourId), juce::Colour (0xff262323));

    // A theme id that the editor has not written yet reads as opaque black.
    EXPECT_EQ (lnf.findColour (KivLookAndFeelBase::textColourId), juce::Colour (0xff000000));

    juce::Component any;
    // A bare component with no colours of its own gets the look and feel's text and background
    // colours, and the background differs between the kit class and the base class.
    EXPECT_EQ (lnf.getActualTextColour (any), juce::Colour (0xffaaaaaa));
    EXPECT_EQ (lnf.getActualBackgroundColour (any), juce::Colour (0xff212121));
    EXPECT_EQ (base.getActualBackgroundColour (any), juce::Colour (0xff424141));
    // Calling through the IKivLookAndFeel interface must give the same background, so the
    // interface reaches the kit class's override.
    IKivLookAndFeel& theme = lnf;
    EXPECT_EQ (theme.getActualBackgroundColour (any), juce::Colour (0xff212121));

    // Popup menus: a flat fill, no border.
    juce::Image menu (juce::Image::ARGB, 40, 30, true);
    {
        // The Graphics object lives in its own scope so drawing is finished before pixels are read
        // back.
        juce::Graphics g (menu);
        lnf.drawPopupMenuBackground (g, 40, 30);
    }
    // The corners, the centre and a left-edge pixel all carry the menu colour at full alpha, which
    // rules out an outline or rounded edge.
    for (auto [x, y] : { std::pair { 0, 0 }, { 39, 29 }, { 20, 15 }, { 0, 15 } })
        EXPECT_EQ (menu.getPixelAt (x, y), juce::Colour (0xff454545));

    juce::ComboBox box;
    box.setBounds (0, 0, 123, 20);
    box.addItem ("one", 1);
    box.addItem ("two", 2);
    box.setSelectedId (2);
    juce::Label label;
    label.setBounds (0, 0, 100, 17);
    // Options for the box's popup: targeted at the box, starting on the selected id 2, at least as
    // wide as the box's 123 px, one column, items as tall as the label's 17 px, and no item forced
    // into view.
    const auto options = lnf.getOptionsForComboBoxPopupMenu (box, label);
    EXPECT_EQ (options.getTargetComponent(), &box);
    EXPECT_EQ (options.getInitiallySelectedItemId(), 2);
    EXPECT_EQ (options.getMinimumWidth(), 123);
    EXPECT_EQ (options.getMaximumNumColumns(), 1);
    EXPECT_EQ (options.getStandardItemHeight(), 17);
    EXPECT_EQ (options.getItemThatMustBeVisible(), 0);

    juce::Component owner;
    // The caller owns the caret that createCaretComponent returns, so the unique_ptr deletes it;
    // its caret colour matches the text colour checked above.
    std::unique_ptr<juce::CaretComponent> caret (lnf.createCaretComponent (&owner));
    EXPECT_EQ (caret->findColour (juce::CaretComponent::caretColourId), juce::Colour (0xffaaaaaa));
}

// Written by the build from the fonts, icons and noise texture (resources/Resources.cmake).
#include <BinaryData.h>

// The Oxanium sizes are pinned to exact byte counts, while the Roboto files only need to be over
// 100000 bytes because their size depends on the system copy.
TEST (KitResources, FontsAndNoiseTextureAreCompiledIn)
{
    // The Oxanium files are the package's own; Roboto comes from the system's fonts.
    EXPECT_EQ (BinaryData::OxaniumBold_ttfSize, 29428);
    EXPECT_EQ (BinaryData::OxaniumExtraBold_ttfSize, 29468);
    EXPECT_GT (BinaryData::RobotoMedium_ttfSize, 100000);
    EXPECT_GT (BinaryData::RobotoBlack_ttfSize, 100000);

    // Decodes the noise texture from its embedded bytes; it must be a valid 150 by 150 image with
    // alpha.
    const auto noise = juce::ImageFileFormat::loadFrom (BinaryData::noise_big_png, (size_t) BinaryData::noise_big_pngSize);
    ASSERT_TRUE (noise.isValid());
    EXPECT_EQ (noise.getWidth(), 150);
    EXPECT_EQ (noise.getHeight(), 150);
    EXPECT_TRUE (noise.hasAlphaChannel());

    // Per-pixel random values: neighbours differ and the levels spread widely.
    int differing = 0, lowest = 255, highest = 0;
    // Walks row 75 comparing each pixel with its right neighbour; stopping at x 148 keeps x + 1
    // inside the 150 columns.
    for (int x = 0; x < 149; ++x)
    {
        const auto a = noise.getPixelAt (x, 75), b = noise.getPixelAt (x + 1, 75);
        differing += a != b;
        lowest = juce::jmin (lowest, (int) a.getAlpha());
        highest = juce::jmax (highest, (int) a.getAlpha());
    }
    // More than 140 of the 149 pairs must differ, and the alpha seen must go below 30 and above
    // 225.
    EXPECT_GT (differing, 140);
    EXPECT_LT (lowest, 30);
    EXPECT_GT (highest, 225);
}

TEST (KitLookAndFeel, LineHeightPerEmReadFromTheFontFiles)
{
    // hhea ascender - descender over head's units per em.
    EXPECT_FLOAT_EQ (KivEmbeddedFonts::heightPerEmOfFontData (BinaryData::RobotoMedium_ttf, (size_t) BinaryData::RobotoMedium_ttfSize),
                     2400.0f / 2048.0f);
    // Oxanium's line height equals its em, which gives exactly 1.
    EXPECT_FLOAT_EQ (KivEmbeddedFonts::heightPerEmOfFontData (BinaryData::OxaniumBold_ttf, (size_t) BinaryData::OxaniumBold_ttfSize),
                     1.0f);

    // Anything else, cut short or damaged, gives 0 (the caller falls back to JUCE's own sizing).
    juce::MemoryBlock font (BinaryData::OxaniumBold_ttf, (size_t) BinaryData::OxaniumBold_ttfSize);
    // Null data, 11 bytes, the first 300 bytes of a real file and plain text all give 0, so the
    // reader checks sizes and headers before it reads any metrics.
    EXPECT_EQ (KivEmbeddedFonts::heightPerEmOfFontData (nullptr, 100), 0.0f);
    EXPECT_EQ (KivEmbeddedFonts::heightPerEmOfFontData (font.getData(), 11), 0.0f);
    EXPECT_EQ (KivEmbeddedFonts::heightPerEmOfFontData (font.getData(), 300), 0.0f);
    EXPECT_EQ (KivEmbeddedFonts::heightPerEmOfFontData ("not a font at all, just some text", 33), 0.0f);
    // Bytes 4 and 5 of an OpenType file hold its table count; zeroing them leaves a header that
    // lists no tables.
    juce::MemoryBlock noTables (font);
    static_cast<char*> (noTables.getData())[4] = 0;
    static_cast<char*> (noTables.getData())[5] = 0;
    EXPECT_EQ (KivEmbeddedFonts::heightPerEmOfFontData (noTables.getData(), noTables.getSize()), 0.0f);
    // A buffer of the same size filled with 0xff claims far more tables than it holds, and it must
    // also read as 0.
    juce::MemoryBlock allOnes (font.getSize());
    allOnes.fillWith (0xff);
    EXPECT_EQ (KivEmbeddedFonts::heightPerEmOfFontData (allOnes.getData(), allOnes.getSize()), 0.0f);
}
