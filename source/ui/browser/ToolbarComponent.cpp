/*
 * Holds the preset bar, the preset browser and four icon buttons on a layer that lets its own
 * clicks pass through, and acts on the buttons' presses. The constructor creates the bar with the
 * options menu and builds the browser without making it a child. It then makes the buttons, binds
 * the bar's arrows to treeStateNoHost and tints everything. resized places the bar from scale,
 * barXOffset, barWidth and centred and chains the buttons after it. openBrowser adds the browser
 * and runs its scan on the first opening.
 */
#include "ui/browser/ToolbarComponent.h"

#include "ui/browser/IKivBrowserProcessor.h"
#include "ui/browser/IKivPresetPopupMenu.h"
#include "ui/browser/KivPresetBrowserComponent.h"
#include "ui/browser/PresetAccessUtility.h"
#include "ui/browser/PresetComponent.h"
#include "core/KivProperties.h"
#include "core/Params.h"
#include "ui/kit/IKivLookAndFeel.h"
#include "ui/kit/KivIconButtonComponent.h"

// Written by the build from the fonts, icons and noise texture (resources/Resources.cmake).
#include <BinaryData.h>

ToolbarComponent::ToolbarComponent (IKivBrowserProcessor& processorToUse, IKivPresetPopupMenu& optionsMenu, IKivLookAndFeel& themeToUse)
    : processor (processorToUse), theme (themeToUse)
{
    // The layer itself takes no clicks but its children do, so presses between the controls reach
    // whatever lies beneath.
    setInterceptsMouseClicks (false, true);

    presetBar = std::make_unique<PresetComponent> (&optionsMenu, theme, processor);
    presetBar->setComponentID ("presetBar");
    addAndMakeVisible (*presetBar);

    // The browser gets this toolbar, the processor, its properties and the default preset folder's
    // path, but it stays off-screen until openBrowser adds it.
    browser = std::make_unique<KivPresetBrowserComponent> (*this, processor, processor.getProperties(),
                                                           processor.getDefaultPresetDirectory().getFullPathName());

    const auto makeButton = [&] (const char* svg, int size, const char* id)
    {
        // Each icon is an embedded SVG read with its byte size. Both colours start black until
        // applyTheme tints them, and this toolbar listens to every button.
        auto button = std::make_unique<KivIconButtonComponent> (juce::String::fromUTF8 (svg, size), juce::Colours::black,
                                                                juce::Colours::black, true);
        button->setComponentID (id);
        button->addListener (this);
        addAndMakeVisible (*button);
        return button;
    };
    browserButton = makeButton (BinaryData::insert_drive_file24px_svg, BinaryData::insert_drive_file24px_svgSize, "browserButton");
    saveButton = makeButton (BinaryData::save24px_svg, BinaryData::save24px_svgSize, "saveButton");
    undoButton = makeButton (BinaryData::undo24px_svg, BinaryData::undo24px_svgSize, "undoButton");
    redoButton = makeButton (BinaryData::redo24px_svg, BinaryData::redo24px_svgSize, "redoButton");

    // applyTheme runs last because it tints the buttons made just above.
    presetBar->attachArrows (*processor.getParams().treeStateNoHost);
    applyTheme();
}

void ToolbarComponent::applyTheme()
{
    // The theme's text colour dimmed for the on tint, the colour itself for off.
    const auto text = theme.getActualTextColour (*this);
    // Each colour channel is scaled by 5/7 with alpha kept, so 255 becomes 182.
    const auto dim = juce::Colour ((juce::uint8) (int) ((float) text.getRed() * 0.71428573f),
                                   (juce::uint8) (int) ((float) text.getGreen() * 0.71428573f),
                                   (juce::uint8) (int) ((float) text.getBlue() * 0.71428573f), text.getAlpha());
    for (auto* button : { browserButton.get(), saveButton.get(), undoButton.get(), redoButton.get() })
        if (button != nullptr)
            button->setTints (dim, text);
    presetBar->repaint();
}

ToolbarComponent::~ToolbarComponent()
{
    // The browser, which was built with a reference to this toolbar, goes first, then the bar,
    // then the buttons, all while the toolbar is still intact.
    browser.reset();
    presetBar.reset();
    redoButton.reset();
    undoButton.reset();
    saveButton.reset();
    browserButton.reset();
}

int ToolbarComponent::getLastButtonRight() const
{
    return redoButton->getRight();
}

void ToolbarComponent::resized()
{
    // The browser is laid out even while it is not a child, so it is ready when openBrowser adds
    // it.
    browser->resized();

    const int h = (int) (scale * 26.0f);
    // At scale 1 the bar is 272 x 26. With width 1000, offset 0 and barWidth 300, a centred bar
    // starts at x 350; otherwise it starts at x 14.
    const int barX = centred ? (int) ((float) barXOffset + ((float) getWidth() - barWidth) * 0.5f) : barXOffset + 14;
    presetBar->setBounds (barX, 6, (int) barWidth - 28, h);

    const int s = (int) (scale * 30.0f);
    // At scale 1 the browser icon is 30 square, undo and redo are 25 x 30, and save is 4 larger
    // and starts 2 higher so it still lines up.
    const int u = (int) ((double) scale * 30.0 * 0.8333333333333334);
    browserButton->setBounds (presetBar->getRight() + 5, 4, s, s);
    saveButton->setBounds (browserButton->getRight(), browserButton->getY() - 2, s + 4, s + 4);
    undoButton->setBounds (saveButton->getRight() + 7, browserButton->getY(), u, s);
    redoButton->setBounds (undoButton->getRight() + 3, browserButton->getY(), u, s);
}

void ToolbarComponent::buttonClicked (juce::Button* button)
{
    // Momentary buttons report the press and the release: act at the press.
    if (! button->getToggleState())
        return;

    if (button == browserButton.get())
        openBrowser();
    else if (button == saveButton.get())
        browser->chooser->savePreset();
    else if (button == undoButton.get())
        processor.undo();
    else if (button == redoButton.get())
        processor.redo();
}

void ToolbarComponent::openBrowser()
{
    // Keeps this layer above its siblings so the browser covers the surface.
    setAlwaysOnTop (true);
    addAndMakeVisible (*browser);

    // The first opening lays the browser out before reading presets and clears the flag, so later
    // openings skip the scan; every opening shows the current program.
    if (browser->needsFirstScan)
    {
        browser->resized();
        browser->readAllPresets (false);
        browser->needsFirstScan = false;
    }

    browser->showCurrentProgram();
}
