#include "ui/kit/KivLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
    juce::String faceOf (KivLookAndFeel& lnf, const juce::Font& font)
    {
        auto face = lnf.getTypefaceForFont (font);
        return face == nullptr ? juce::String ("none") : face->getName() + " " + face->getStyle();
    }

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
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);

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
        SCOPED_TRACE (juce::String (c.name) + " flags " + juce::String (c.flags));
        const auto font = KivLookAndFeelBase::getFont (c.height, c.flags, c.name);
        EXPECT_EQ (faceOf (lnf, font), c.expectedFace);
        EXPECT_EQ (font.getTypefaceStyle(), c.expectedStyle);
        // The requested size is a point size, whatever the face's metrics.
        EXPECT_NEAR (font.getHeightInPoints(), c.height, 0.01f);
    }

    EXPECT_TRUE (KivLookAndFeelBase::getFont (14.0f, juce::Font::underlined, "default").isUnderlined());

    // Out-of-range sizes never fail.
    EXPECT_GT (KivLookAndFeelBase::getFont (0.0f, juce::Font::plain, "default").getHeight(), 0.0f);
    EXPECT_TRUE (std::isfinite (KivLookAndFeelBase::getFont (1.0e6f, juce::Font::plain, "default").getHeight()));

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (KitLookAndFeel, MenuAndLabelFonts)
{
    KivLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);

    const auto menuFont = lnf.getPopupMenuFont();
    EXPECT_EQ (faceOf (lnf, menuFont), "Roboto Medium");
    EXPECT_NEAR (menuFont.getHeightInPoints(), 18.0f, 0.01f);

    KivLookAndFeelBase base;
    EXPECT_NEAR (base.getPopupMenuFont().getHeightInPoints(), 15.0f, 0.01f);
    EXPECT_EQ (faceOf (lnf, base.getPopupMenuFont()), "Roboto Medium");

    juce::Label robotoLabel, otherLabel;
    robotoLabel.setFont (juce::Font ("RobotoBlack", 11.0f, juce::Font::plain));
    otherLabel.setFont (juce::Font ("Verdana", 11.0f, juce::Font::plain));
    EXPECT_EQ (lnf.getLabelFont (robotoLabel).getTypefaceName(), "RobotoBlack");
    EXPECT_NEAR (lnf.getLabelFont (robotoLabel).getHeight(), 11.0f, 0.01f);
    EXPECT_EQ (lnf.getLabelFont (otherLabel).getTypefaceName(), "default");
    EXPECT_NEAR (lnf.getLabelFont (otherLabel).getHeightInPoints(), 16.0f, 0.01f);

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (KitLookAndFeel, ColoursAndMenus)
{
    KivLookAndFeel lnf;
    KivLookAndFeelBase base;

    EXPECT_EQ (lnf.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff454545));
    EXPECT_EQ (lnf.findColour (juce::ListBox::outlineColourId), juce::Colour (0x00aaaaaa));
    EXPECT_EQ (lnf.findColour (juce::ScrollBar::trackColourId), juce::Colour (0xff121212));
    EXPECT_EQ (base.findColour (juce::TableHeaderComponent::highlightColourId), juce::Colour (0xff262323));

    // A theme id that the editor has not written yet reads as opaque black.
    EXPECT_EQ (lnf.findColour (KivLookAndFeelBase::textColourId), juce::Colour (0xff000000));

    juce::Component any;
    EXPECT_EQ (lnf.getActualTextColour (any), juce::Colour (0xffaaaaaa));
    EXPECT_EQ (lnf.getActualBackgroundColour (any), juce::Colour (0xff212121));
    EXPECT_EQ (base.getActualBackgroundColour (any), juce::Colour (0xff424141));
    IKivLookAndFeel& theme = lnf;
    EXPECT_EQ (theme.getActualBackgroundColour (any), juce::Colour (0xff212121));

    // Popup menus: a flat fill, no border.
    juce::Image menu (juce::Image::ARGB, 40, 30, true);
    {
        juce::Graphics g (menu);
        lnf.drawPopupMenuBackground (g, 40, 30);
    }
    for (auto [x, y] : { std::pair { 0, 0 }, { 39, 29 }, { 20, 15 }, { 0, 15 } })
        EXPECT_EQ (menu.getPixelAt (x, y), juce::Colour (0xff454545));

    juce::ComboBox box;
    box.setBounds (0, 0, 123, 20);
    box.addItem ("one", 1);
    box.addItem ("two", 2);
    box.setSelectedId (2);
    juce::Label label;
    label.setBounds (0, 0, 100, 17);
    const auto options = lnf.getOptionsForComboBoxPopupMenu (box, label);
    EXPECT_EQ (options.getTargetComponent(), &box);
    EXPECT_EQ (options.getInitiallySelectedItemId(), 2);
    EXPECT_EQ (options.getMinimumWidth(), 123);
    EXPECT_EQ (options.getMaximumNumColumns(), 1);
    EXPECT_EQ (options.getStandardItemHeight(), 17);
    EXPECT_EQ (options.getItemThatMustBeVisible(), 0);

    juce::Component owner;
    std::unique_ptr<juce::CaretComponent> caret (lnf.createCaretComponent (&owner));
    EXPECT_EQ (caret->findColour (juce::CaretComponent::caretColourId), juce::Colour (0xffaaaaaa));
}

#include <BinaryData.h>

TEST (KitResources, FontsAndNoiseTextureAreCompiledIn)
{
    // The Oxanium files are the package's own; Roboto comes from the system's fonts.
    EXPECT_EQ (BinaryData::OxaniumBold_ttfSize, 29428);
    EXPECT_EQ (BinaryData::OxaniumExtraBold_ttfSize, 29468);
    EXPECT_GT (BinaryData::RobotoMedium_ttfSize, 100000);
    EXPECT_GT (BinaryData::RobotoBlack_ttfSize, 100000);

    const auto noise = juce::ImageFileFormat::loadFrom (BinaryData::noise_big_png, (size_t) BinaryData::noise_big_pngSize);
    ASSERT_TRUE (noise.isValid());
    EXPECT_EQ (noise.getWidth(), 150);
    EXPECT_EQ (noise.getHeight(), 150);
    EXPECT_TRUE (noise.hasAlphaChannel());

    // Per-pixel random values: neighbours differ and the levels spread widely.
    int differing = 0, lowest = 255, highest = 0;
    for (int x = 0; x < 149; ++x)
    {
        const auto a = noise.getPixelAt (x, 75), b = noise.getPixelAt (x + 1, 75);
        differing += a != b;
        lowest = juce::jmin (lowest, (int) a.getAlpha());
        highest = juce::jmax (highest, (int) a.getAlpha());
    }
    EXPECT_GT (differing, 140);
    EXPECT_LT (lowest, 30);
    EXPECT_GT (highest, 225);
}
