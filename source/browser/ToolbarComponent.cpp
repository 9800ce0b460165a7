/*
 * Holds the preset bar's browser button and the browser it opens. The constructor builds the
 * browser from the core's properties and its default preset folder, and builds an icon button
 * tinted from the theme's text colour. A press of the button brings the browser up on top, runs
 * the first scan only once, and then selects the loaded preset's row.
 */
#include "ToolbarComponent.h"

#include "KivPresetBrowserComponent.h"
#include "../core/KivCore.h"
#include "../core/KivProperties.h"
#include "../ui/kit/IKivLookAndFeel.h"
#include "../ui/kit/KivIconButtonComponent.h"

#include <BinaryData.h>

ToolbarComponent::ToolbarComponent (KivCore& processor, KivPresetPopupMenu&, IKivLookAndFeel& theme)
{
    setInterceptsMouseClicks (false, true);

    browser = std::make_unique<KivPresetBrowserComponent> (*this, processor, *processor.properties,
                                                           processor.getDefaultPresetDirectory().getFullPathName());

    // The icon's tints: the theme's text colour when on, dimmed when off.
    const auto text = theme.getActualTextColour (*this);
    // Each colour channel is scaled by about 5/7 while alpha is kept, so a red of 140 becomes 100.
    const auto dim = juce::Colour ((juce::uint8) (int) ((float) text.getRed() * 0.71428573f),
                                   (juce::uint8) (int) ((float) text.getGreen() * 0.71428573f),
                                   (juce::uint8) (int) ((float) text.getBlue() * 0.71428573f), text.getAlpha());
    browserButton = std::make_unique<KivIconButtonComponent> (
        juce::String::fromUTF8 (BinaryData::insert_drive_file24px_svg, BinaryData::insert_drive_file24px_svgSize),
        dim, text, true);
    browserButton->setComponentID ("browserButton");
    browserButton->addListener (this);
    addAndMakeVisible (*browserButton);
}

ToolbarComponent::~ToolbarComponent()
{
    browser.reset();
    browserButton.reset();
}

int ToolbarComponent::getLastButtonRight() const
{
    // Where the icon row ends with the bar centred at the full width.
    return 946;
}

void ToolbarComponent::resized()
{
    browser->resized();

    // When centred with offset 0, width 1200 and bar width 1000, the bar starts at 100 and ends at
    // 1072, so the button sits at x 1077.
    const int barX = centred ? (int) ((float) barXOffset + ((float) getWidth() - barWidth) * 0.5f) : barXOffset + 14;
    const int barRight = barX + (int) barWidth - 28;
    browserButton->setBounds (barRight + 5, 4, 30, 30);
}

void ToolbarComponent::buttonClicked (juce::Button* button)
{
    // Momentary: acts at the press, when the toggle is on.
    if (button == browserButton.get() && button->getToggleState())
        openBrowser();
}

void ToolbarComponent::openBrowser()
{
    setAlwaysOnTop (true);
    addAndMakeVisible (*browser);

    // Only the first opening lays the browser out and reads every preset; the cleared flag keeps
    // later openings from rescanning.
    if (browser->needsFirstScan)
    {
        browser->resized();
        browser->readAllPresets (false);
        browser->needsFirstScan = false;
    }

    // This selects the row of the currently loaded preset when that preset is shown in the table.
    browser->listBox->selectPresetByPath (browser->presetLoader.getProgramFullPath());
}
