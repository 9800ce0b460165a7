/*
 * The editor surface. It builds every panel, the display, the scope, the meter, the keyboard strip
 * and the top bar, and binds the top-bar buttons to parameters in two value trees. The FX panel,
 * MPE settings and calibration dialog stay out of its children until their buttons add them.
 * resized() lays everything out in fixed logical pixels, paint() draws the panel headers, top bar
 * and grooves, and paintOverChildren tiles noise over all of it. A timer updates the meter on each
 * tick, re-reads stored properties when the window becomes viewable again, and every twentieth
 * tick reports queued file problems and refreshes the tuning text. updateColours spreads a
 * positional colour scheme through the look-and-feel, panels, display and keyboard strip.
 */
#include "ui/editor/KivScalableComponent.h"

#include "ui/editor/BottomRowComponent.h"
#include "ui/editor/ControlComponent.h"
#include "ui/editor/DcoComponent.h"
#include "ui/editor/EnvComponent.h"
#include "ui/editor/KivFxPanelComponent.h"
#include "ui/editor/KivKeyboardComponent.h"
#include "ui/editor/KivMidiSelectorComponent.h"
#include "ui/editor/KivMpeSettingsComponent.h"
#include "ui/editor/LfoComponent.h"
#include "ui/editor/MasterComponent.h"
#include "ui/editor/MixerComponent.h"
#include "ui/editor/ServiceControlDialog.h"
#include "ui/editor/VcaComponent.h"
#include "ui/editor/VcfComponent.h"
#include "ui/browser/KivColourDialog.h"
#include "ui/browser/KivPresetPopupMenu.h"
#include "ui/browser/ToolbarComponent.h"
#include "ui/kit/KivNotice.h"
#include "platform/screen/KivWindowOnScreen.h"
#include "ui/editor/IKivEditorPages.h"
#include "ui/editor/IKivEditorProcessor.h"
#include "ui/editor/IKivOutputMonitor.h"
#include "ui/editor/IKivTuningStatus.h"
#include "ui/editor/IKivVoiceCalibration.h"
#include "core/Params.h"
#include "core/KivMpeProcessor.h"
#include "core/KivProperties.h"
#include "engine/shared/ParamIds.h"
#include "core/SysexHandler.h"
#include "ui/kit/GraphicHelper.h"
#include "ui/kit/IKivLookAndFeel.h"
#include "ui/kit/KivButton.h"
#include "ui/kit/KivColourUtils.h"
#include "ui/kit/KivDisplay.h"
#include "ui/kit/KivDisplayScopeComponent.h"
#include "ui/kit/KivLookAndFeelBase.h"
#include "ui/kit/KivMeterComponent.h"

// Written by the build from the fonts, icons and noise texture (resources/Resources.cmake).
#include <BinaryData.h>

namespace
{
    // Top-bar controls sit at y 8 and are 26 high, inside the 40-pixel bar that paint() draws.
    constexpr int topBarY = 8;
    constexpr int topBarHeight = 26;
}

KivScalableComponent::KivScalableComponent (IKivEditorProcessor& p, IKivLookAndFeel& theme)
    : processor (p)
{
    // The scheme is written into this editor's theme from the start (before
    // the surface has a parent to inherit it from).
    if (auto* ownTheme = dynamic_cast<juce::LookAndFeel*> (&theme))
        setLookAndFeel (ownTheme);

    // The MPE and SysEx buttons bind to the first tree; MIDI learn, lock, clear, hold and FX lock
    // bind to the second.
    auto& hostTree = *processor.getParams().treeState;
    auto& internalTree = *processor.getParams().treeStateNoHost;

    // If the load fails, the image stays null and paintOverChildren draws no noise.
    noiseImage = juce::ImageFileFormat::loadFrom (BinaryData::noise_big_png, (size_t) BinaryData::noise_big_pngSize);

    display = std::make_unique<KivDisplay> (processor.getParams());
    display->setComponentID ("display");
    addAndMakeVisible (*display);

    // The scope reads the output monitor's scope FIFO, passed by pointer.
    displayScope = std::make_unique<KivDisplayScopeComponent> (&processor.getOutputMonitor().getScopeFifo());
    displayScope->setComponentID ("displayScope");
    displayScope->setOpaque (true);
    addAndMakeVisible (*displayScope);

    // The MPE panel and calibration dialog are built here but not added; their click handlers add
    // and remove them.
    mpeSettings = std::make_unique<KivMpeSettingsComponent> (processor.getProperties(), processor.getMpeProcessor(), *this, 0, 0);
    mpeSettings->setComponentID ("mpeSettings");

    calibrationDialog = std::make_unique<ServiceControlDialog> (*this, processor);
    calibrationDialog->setComponentID ("calibrationDialog");
    // When the dialog closes by its own means, the VT button turns off silently, so
    // calibrationClicked does not run again.
    calibrationDialog->onClosed = [this] { calibrationButton->setToggleState (false, juce::dontSendNotification); };

    meter = std::make_unique<KivMeterComponent>();
    meter->setComponentID ("meter");
    meter->setOpaque (true);
    addAndMakeVisible (*meter);

    keyboardStrip = std::make_unique<KivKeyboardComponent> (processor.getKeyboardState(), processor.getMpeProcessor().mpeInstrument,
                                                            *display, internalTree);
    keyboardStrip->setComponentID ("keyboardStrip");
    addAndMakeVisible (*keyboardStrip);

    // Top bar, in the order the buttons are added (later ones lie on top).
    const auto makeButton = [this] (std::unique_ptr<KivButton>& button, const juce::String& text, bool momentary,
                                    const juce::String& id)
    {
        button = std::make_unique<KivButton> (text, momentary);
        button->setComponentID (id);
        addAndMakeVisible (*button);
    };

    makeButton (keyboardButton, "SHOW KYBD", false, "keyboardButton");
    keyboardButton->setLitWhenOff (true); // on means hidden: lit while the keyboard shows

    makeButton (midiLearnButton, "MIDI LEARN", false, "midiLearnButton");
    // Each attachment keeps a button and its parameter in step.
    midiLearnAttachment = std::make_unique<ButtonAttachment> (internalTree, paramMidiLearn, *midiLearnButton);
    makeButton (midiLockButton, "LOCK", false, "midiLockButton");
    midiLockAttachment = std::make_unique<ButtonAttachment> (internalTree, paramMidiLock, *midiLockButton);
    makeButton (midiClearButton, "CLEAR", true, "midiClearButton");
    midiClearAttachment = std::make_unique<ButtonAttachment> (internalTree, paramMidiClear, *midiClearButton);

    makeButton (mpeButton, "MPE", false, "mpeButton");
    mpeAttachment = std::make_unique<ButtonAttachment> (hostTree, paramMpeEnabled, *mpeButton);
    // An invisible button over the MPE button. It is added later, so it lies on top and takes the
    // clicks, which open or close the MPE settings panel. The MPE button beneath keeps showing the
    // parameter.
    makeButton (mpeSettingsButton, "MPE", false, "mpeSettingsButton");
    mpeSettingsButton->setAlpha (0.0f);
    mpeSettingsButton->onClick = [this] { mpeSettingsClicked(); };

    makeButton (holdButton, "HOLD", false, "holdButton");
    holdAttachment = std::make_unique<ButtonAttachment> (internalTree, paramHold, *holdButton);

    makeButton (fxPanelButton, "FX PANEL", false, "fxPanelButton");
    fxPanelButton->onClick = [this] { fxPanelClicked(); };

    makeButton (fxLockButton, "FX LOCK", false, "fxLockButton");
    fxLockAttachment = std::make_unique<ButtonAttachment> (internalTree, paramFxLock, *fxLockButton);

    makeButton (sysexButton, "SYSEX", false, "sysexButton");
    sysexAttachment = std::make_unique<ButtonAttachment> (hostTree, paramSysexEnabled, *sysexButton);

    makeButton (sendButton, "SEND", true, "sendButton");
    // Starts off; the handler sends only while the state is on.
    sendButton->setToggleState (false, juce::dontSendNotification);
    sendButton->onClick = [this]
    {
        // Momentary: the handler runs at the press (on) and the release (off).
        if (sendButton->getToggleState())
            processor.getSysexHandler().sendProgram();
    };

    midiSelector = std::make_unique<KivMidiSelectorComponent> (processor.getDirectMidiOutput());
    midiSelector->setComponentID ("midiSelector");
    addAndMakeVisible (*midiSelector);

    makeButton (calibrationButton, "VT", false, "calibrationButton");
    // Starts off, matching the calibration dialog, which is not added yet.
    calibrationButton->setToggleState (false, juce::dontSendNotification);
    calibrationButton->onClick = [this] { calibrationClicked(); };

    makeButton (calibrationLockButton, "LOCK", false, "calibrationLockButton");
    // Starts from the calibration object's lock state and writes the new state back on each click.
    calibrationLockButton->setToggleState (processor.getVoiceCalibration().isCalibrationLocked(), juce::dontSendNotification);
    calibrationLockButton->onClick = [this]
    {
        processor.getVoiceCalibration().setCalibrationLocked (calibrationLockButton->getToggleState());
    };

    // The synth panels.
    lfo = std::make_unique<LfoComponent> (processor, *display);
    dco = std::make_unique<DcoComponent> (processor, *display);
    mixer = std::make_unique<MixerComponent> (processor, *display);
    vcf = std::make_unique<VcfComponent> (processor, *display);
    env1 = std::make_unique<EnvComponent> (processor, *display, 1);
    env2 = std::make_unique<EnvComponent> (processor, *display, 2);
    vca = std::make_unique<VcaComponent> (processor, *display);
    control = std::make_unique<ControlComponent> (processor, *display);
    master = std::make_unique<MasterComponent> (processor, *display);
    bottomRow = std::make_unique<BottomRowComponent> (processor, *display);

    // Panels are added in this order, so later ones lie on top of earlier ones where they overlap.
    const std::pair<juce::Component*, const char*> panels[] = {
        { lfo.get(), "lfo" }, { dco.get(), "dco" }, { mixer.get(), "mixer" }, { vcf.get(), "vcf" },
        { env1.get(), "env1" }, { env2.get(), "env2" }, { vca.get(), "vca" }, { control.get(), "control" },
        { master.get(), "master" }, { bottomRow.get(), "bottomRow" },
    };
    for (const auto& [panel, id] : panels)
    {
        panel->setComponentID (id);
        addAndMakeVisible (*panel);
    }

    // Built but left out; fxPanelClicked adds it.
    fxPanel = std::make_unique<KivFxPanelComponent> (processor, *display);
    fxPanel->setComponentID ("fxPanel");

    // The options menu with the colour dialog, which pushes the stored scheme.
    optionsMenu = std::make_unique<KivPresetPopupMenu> (processor, *this);
    // The options menu owns the colour dialog; getColourDialog reaches it through the menu.
    optionsMenu->setColourDialog (std::make_unique<KivColourDialog> (processor.getProperties(), *this, *this));

    toolbar = std::make_unique<ToolbarComponent> (processor, *optionsMenu, theme);
    toolbar->setComponentID ("toolbar");
    toolbar->centred = true;
    toolbar->barXOffset = -160;
    toolbar->barWidth = 400.0f;
    addAndMakeVisible (*toolbar);

    tuningStatusLabel.setComponentID ("tuningStatus");
    tuningStatusLabel.setAlpha (0.7f);
    addAndMakeVisible (tuningStatusLabel);
    // The label goes behind every sibling, so any panel over it stays visible.
    tuningStatusLabel.toBack();

    // An earlier editor left the FX panel open: reopen it as a click would.
    if (processor.getEditorPages().isFxPanelShown())
        fxPanelButton->triggerClick();

    // The timer passes each queued file problem here, and it appears as a warning notice on this
    // surface.
    tellFileProblem = [this] (const juce::String& message)
    {
        KivNotice::show (KivNotice::Kind::warning, "Files", message, this);
    };

}

KivScalableComponent::~KivScalableComponent()
{
    // Stops the timer first so no callback touches members while they are destroyed.
    stopTimer();
}

KivColourDialog* KivScalableComponent::getColourDialog() const noexcept
{
    // Returns null when there is no options menu or it holds no dialog; callers check for that.
    return optionsMenu != nullptr ? optionsMenu->getColourDialog() : nullptr;
}

juce::Colour KivScalableComponent::schemeEntry (int index) const
{
    // Indices outside the scheme give a fully transparent colour instead of reading past the
    // array, so a short scheme leaves the later panels uncoloured.
    return juce::isPositiveAndBelow (index, colourScheme.size()) ? colourScheme.getReference (index)
                                                                  : juce::Colour (0x00000000);
}

//==============================================================================
void KivScalableComponent::fxPanelClicked()
{
    // While the calibration dialog is shown, this handler changes nothing.
    if (calibrationDialog->getParentComponent() == this && calibrationDialog->isVisible())
        return;

    // The toggle has flipped before onClick runs, so on means show.
    if (fxPanelButton->getToggleState())
    {
        fxPanel->setVisible (true);
        addAndMakeVisible (*fxPanel);
        // toFront(false) raises the panel without taking keyboard focus.
        fxPanel->toFront (false);
    }
    else
    {
        fxPanel->setVisible (false);
        removeChildComponent (fxPanel.get());
    }

    // The choice is stored in the editor pages, which a later editor's constructor reads to reopen
    // the panel.
    processor.getEditorPages().setFxPanelShown (fxPanelButton->getToggleState());
}

void KivScalableComponent::mpeSettingsClicked()
{
    // A click while the panel shows closes it. The close button is reset silently first, so the
    // next opening shows it off.
    if (mpeSettings->getParentComponent() == this && mpeSettings->isVisible())
    {
        mpeSettings->switchCloseButtonOff();
        removeChildComponent (mpeSettings.get());
        return;
    }

    mpeSettings->setVisible (true);
    addAndMakeVisible (*mpeSettings);
    mpeSettings->toFront (false);
    // Re-reads the processor on each opening so the panel shows its current values.
    mpeSettings->updateSettings();
}

void KivScalableComponent::calibrationClicked()
{
    if (calibrationButton->getToggleState())
    {
        calibrationDialog->setVisible (true);
        addAndMakeVisible (*calibrationDialog);
        calibrationDialog->toFront (false);
    }
    else
    {
        calibrationDialog->setVisible (false);
        removeChildComponent (calibrationDialog.get());
    }

    // The entries are refreshed on closing as well as on opening.
    calibrationDialog->refreshEntries();
}

//==============================================================================
void KivScalableComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    // The MPE panel is centred on the new size even while it is not shown, so it opens centred.
    mpeSettings->resized();

    // The toolbar covers the surface from y 1, and its last icon button sets where the right-hand
    // group starts.
    toolbar->setBounds (0, 1, w, h);

    // Top bar: the right-hand group after the toolbar's last icon button.
    calibrationButton->setBounds (toolbar->getX() + toolbar->getLastButtonRight() + 21, topBarY, 30, topBarHeight);
    calibrationLockButton->setBounds (calibrationButton->getRight() + 2, topBarY, 50, topBarHeight);
    midiLearnButton->setBounds (calibrationLockButton->getRight() + 10, topBarY, 83, topBarHeight);
    midiLockButton->setBounds (midiLearnButton->getRight() + 2, topBarY, 50, topBarHeight);
    midiClearButton->setBounds (midiLockButton->getRight() + 2, topBarY, 50, topBarHeight);
    sysexButton->setBounds (midiClearButton->getRight() + 16, topBarY, 60, topBarHeight);
    sendButton->setBounds (sysexButton->getRight() + 2, topBarY, 40, topBarHeight);
    midiSelector->setBounds (sendButton->getRight() + 2, topBarY, 170, topBarHeight);
    // The meter sits at a fixed x, independent of the group before it.
    meter->setBounds (1548, topBarY, 42, topBarHeight);

    fxPanelButton->setBounds (20, topBarY, 80, topBarHeight);
    fxLockButton->setBounds (fxPanelButton->getRight() + 2, topBarY, 80, topBarHeight);
    holdButton->setBounds (fxLockButton->getRight() + 6, topBarY, 80, topBarHeight);
    mpeButton->setBounds (holdButton->getRight() + 2, topBarY, 80, topBarHeight);
    // Same bounds as the MPE button, so the invisible settings button covers it exactly.
    mpeSettingsButton->setBounds (mpeButton->getBounds());
    keyboardButton->setBounds (mpeButton->getRight() + 2, topBarY, 80, topBarHeight);

    // Row 1.
    dco->setBounds (20, 48, 1140, 220);
    // Row 1: the DCO runs from x 20 for 1140, and the mixer adds 430, ending at x 1590. Both are
    // 220 high, bottom at 268.
    mixer->setBounds (dco->getRight(), dco->getY(), 430, dco->getHeight());

    // Row 2.
    const int row2Y = dco->getBottom() + 4;
    // Rows 2 and 3 are 25 taller than row 1, at 245. Row 2 starts at 272.
    const int rowHeight = dco->getHeight() + 25;
    // Row 2 widths are 240 + 360 + 360 + 610 = 1570, so the row ends at 1590 like row 1.
    lfo->setBounds (20, row2Y, 240, rowHeight);
    env1->setBounds (lfo->getRight(), row2Y, 360, rowHeight);
    env2->setBounds (env1->getRight(), row2Y, env1->getWidth(), rowHeight);
    vcf->setBounds (env2->getRight(), row2Y, 610, lfo->getHeight());

    // Row 3.
    const int row3Y = vcf->getBottom() + 4;
    // Row 3 starts at 272 + 245 + 4 = 521. Its widths, 510 + 260 + 310 + 490, again total 1570.
    infoBox.setBounds (dco->getX(), row3Y, 510, rowHeight);
    vca->setBounds (infoBox.getRight(), row3Y, 260, env2->getHeight());
    control->setBounds (vca->getRight(), row3Y, 310, env1->getHeight());
    master->setBounds (control->getRight(), row3Y, 490, env1->getHeight());

    // The bottom row starts 4 below row 3, at y 770, and is 110 high, ending at 880.
    bottomRow->setBounds (20, master->getBottom() + 4, w - 40, 110);

    // The display sits 20 in from the info box's left edge, 64 above row 3's bottom (y 702), with
    // the scope and tuning label placed relative to it.
    display->setBounds (infoBox.getX() + 20, master->getBottom() - 64, 470, 60);
    // The calibration dialog spans from just below the top bar to y 898, above the keyboard strip.
    calibrationDialog->setBounds (0, 41, w, 857);
    displayScope->setBounds (display->getX() + 32, display->getY() + 8, 140, display->getHeight() - 16);
    tuningStatusLabel.setBounds (display->getX(), display->getY() - 30, display->getWidth(), 30);
    tuningStatusLabel.setJustificationType (juce::Justification::centredLeft);
    // The keyboard strip is at a fixed y of 908 and 150 high, ending at 1058.
    keyboardStrip->setBounds (20, 908, w - 40, 150);
    // The FX panel takes row 1's place, across the full width less the 20-pixel margin on each
    // side.
    fxPanel->setBounds (dco->getX(), dco->getY(), w - 2 * dco->getX(), dco->getHeight());

    if (auto* colourDialog = getColourDialog())
        colourDialog->setBounds ((w - 440) / 2, (h - 460) / 2, 440, 460);
}

//==============================================================================
void KivScalableComponent::paint (juce::Graphics& g)
{
    const int w = getWidth();

    g.fillAll (findColour (KivLookAndFeelBase::backgroundColourId));

    const juce::Colour titleColour (0xff121212);
    // Draws one header with the fixed title colour and the current text colour. from and to choose
    // the header's horizontal span within the component, and leftLine is true only for the first
    // panel of each row.
    const auto frame = [&] (juce::Component& c, const juce::String& title, juce::Colour header, bool leftLine, int from, int to)
    {
        GraphicHelper::drawHeaderWithBorder (g, c, title, header, titleColour, textColour, leftLine, from, to, 40);
    };

    // The DCO carries three headers over one component (0 to 270, 268 to 700, 698 to the end),
    // each overlapping the one before by two pixels. The later panels start at -2 for the same
    // overlap with their left neighbour.
    frame (*dco, "DCO 1", schemeEntry (2), true, 0, 270);
    frame (*dco, "DCO 2", schemeEntry (2), false, 268, 700);
    frame (*dco, "DCO MOD", schemeEntry (2), false, 698, dco->getWidth());
    frame (*mixer, "MIXER", schemeEntry (3), false, -2, mixer->getWidth());
    frame (*lfo, "LFO", schemeEntry (4), true, 0, 0);
    frame (*env1, "ENV 1", schemeEntry (5), false, -2, env1->getWidth());
    frame (*env2, "ENV 2", schemeEntry (6), false, -2, env2->getWidth());
    frame (*vcf, "VCF", schemeEntry (7), false, -2, vcf->getWidth());
    frame (infoBox, "", schemeEntry (14), true, 0, 0);
    frame (*vca, "VCA", schemeEntry (8), false, -2, vca->getWidth());
    frame (*control, "CONTROL", schemeEntry (9), false, -2, control->getWidth());
    frame (*master, "MASTER", schemeEntry (10), false, -2, master->getWidth());
    // The bottom row's header is a faint tint of the text colour with a transparent title colour,
    // over its full height.
    GraphicHelper::drawHeaderWithBorder (g, *bottomRow, "", textColour.withAlpha ((juce::uint8) 0x0d),
                                         juce::Colour (0x00000000), textColour, true, 0, 0, bottomRow->getHeight());

    // Top bar.
    g.setColour (juce::Colour (0xff282828));
    g.fillRect (0, 0, w, 40);
    // The separator line is skipped when the surface has zero width.
    if (w > 0)
    {
        g.setColour (juce::Colour (0xff303030));
        g.fillRect (0, 40, w, 1);
    }

    // Grooves: a dark band and a light line under it.
    const auto groove = [&] (int bandY, int lineY)
    {
        g.setColour (juce::Colour (0xaa121212));
        g.fillRect (20, bandY, w - 40, 3);
        g.setColour (juce::Colour (0x88888888));
        g.fillRect (20, lineY, w - 40, 1);
    };
    // The grooves follow the info box and the bottom row, so they move with the layout.
    groove (38, 41);
    groove (infoBox.getY() - 5, infoBox.getY() - 2);
    groove (infoBox.getBottom() - 1, infoBox.getBottom() + 2);
    groove (bottomRow->getBottom() - 1, bottomRow->getBottom() + 2);

    // Row 3 tint.
    g.setColour (textColour.withAlpha ((juce::uint8) 0x0d));
    // The tint spans the bottom row's width, so it covers all of row 3, not only the info box.
    g.fillRect (infoBox.getX(), infoBox.getY(), bottomRow->getWidth(), infoBox.getHeight());

    // Title.
    g.setColour (textColour.withAlpha ((juce::uint8) 0x99));
    auto titleFont = KivLookAndFeelBase::getFont (80.0f, juce::Font::plain, "OxaniumBold");
    titleFont.setHorizontalScale (1.05f);
    g.setFont (titleFont);
    g.drawText ("KIV-Q-5R", infoBox.getX(), infoBox.getY() + 46, infoBox.getWidth(), 80, juce::Justification::centred);
    g.setFont (KivLookAndFeelBase::getFont (17.0f, juce::Font::plain, "OxaniumBold"));
    g.drawText ("PROGRAMMABLE POLYPHONIC SYNTHESIZER", infoBox.getX(), infoBox.getY() + 116, infoBox.getWidth(), 40,
                juce::Justification::centred);
    const int lineLeft = infoBox.getX() + 72;
    const int lineRight = infoBox.getRight() - 72;
    // The line under the title is skipped when the box is no wider than 144 pixels.
    if (lineRight > lineLeft)
        g.fillRect (lineLeft, infoBox.getY() + 122, lineRight - lineLeft, 1);
}

void KivScalableComponent::paintOverChildren (juce::Graphics& g)
{
    if (noiseImage.isNull())
        return;

    // Noise is tiled at 9% opacity over everything, the children included.
    g.setTiledImageFill (noiseImage, 0, 0, 0.09f);
    g.fillRect (getLocalBounds());
}

//==============================================================================
float KivScalableComponent::meterLevelForPeak (float peak) noexcept
{
    // Computes 1 - (1 - peak)^3, which rises quickly at first. For example, peak 0.5 gives 0.875,
    // 0 gives 0 and 1 gives 1.
    const float rest = 1.0f - peak;
    return 1.0f - rest * rest * rest;
}

juce::String KivScalableComponent::tuningStatusText (bool mtsOn, bool hasMaster, const juce::String& scaleName,
                                                     const juce::String& tuningName)
{
    // With MTS on, the scale name shows only while connected, and the tuning name is not used.
    if (mtsOn)
        return hasMaster ? "MTS server connected: " + scaleName : juce::String ("MTS server not connected!");

    // Without MTS, an empty tuning name shows "No Microtuning".
    return tuningName.isNotEmpty() ? tuningName : juce::String ("No Microtuning");
}

// Clearing the flag makes the timer's next viewability check count the window as newly shown.
void KivScalableComponent::visibilityChanged()
{
    // Hidden while the host hides the window: shown again, it reads what
    // other instances stored meanwhile, as on the window coming back.
    if (! isVisible())
        wasViewable = false;
}

void KivScalableComponent::timerCallback()
{
    // Painted only when a level moved: an editor at rest paints nothing.
    const auto& output = processor.getOutputMonitor();
    const auto left = meterLevelForPeak (output.getPeakLeft());
    const auto right = meterLevelForPeak (output.getPeakRight());
    // An exact comparison: the meter repaints only when a level differs at all.
    if (left != meter->leftLevel || right != meter->rightLevel)
    {
        meter->leftLevel = left;
        meter->rightLevel = right;
        meter->repaint();
    }

    // Counts ticks; the checks below run on every 5th and every 20th tick.
    const int n = tickCounter++;

    // A host may hide the editor and show it again without making a new one:
    // what another instance stored meanwhile (its colour scheme) shows then,
    // as it does in a new editor.
    if (n % 5 == 0)
    {
        // Checked every 5th tick. Only a change from not viewable to viewable re-reads the
        // properties file and applies the stored scheme.
        const bool viewable = KivWindowOnScreen::isViewable (*this);
        if (viewable && ! wasViewable)
        {
            processor.getProperties().refreshFromFile();
            if (auto* colourDialog = getColourDialog())
                colourDialog->applyStoredScheme();
        }
        wasViewable = viewable;
    }

    // The rest runs once every 20 ticks.
    if (n % 20 != 0)
        return;

    // Saves fail where no one waits for them (a resize, a host closing an
    // instance): what the settings object queued is told here, once each.
    if (const auto problem = processor.getProperties().takeProblem(); problem.isNotEmpty() && tellFileProblem)
        tellFileProblem (problem);

    // The scale name is asked for only when a master is connected, and the tuning name only when
    // MTS is off.
    const auto& tuning = processor.getTuningStatus();
    const bool mtsOn = tuning.isMtsEnabled();
    const bool hasMaster = mtsOn && tuning.hasMtsMaster();
    const auto text = tuningStatusText (mtsOn, hasMaster, hasMaster ? tuning.getMtsScaleName() : juce::String(),
                                        mtsOn ? juce::String() : tuning.getTuningName());
    tuningStatusLabel.setText (text, juce::dontSendNotification);
}

//==============================================================================
std::pair<juce::Colour, juce::Colour> KivScalableComponent::keyboardColoursFor (juce::Colour background)
{
    auto base = background;
    const auto r = background.getRed(), g = background.getGreen(), b = background.getBlue();
    // Computes HSL lightness from the brightest and darkest channels. For example, (100, 60, 20)
    // gives 120 / 510, about 0.235, which is above 0.2, so the base is darkened to lightness 0.2.
    const float lightness = (float) (juce::jmax (r, g, b) + juce::jmin (r, g, b)) / 510.0f;
    if (lightness > 0.2f)
        base = background.withLightness (0.2f);

    // Moves each channel a third of the way toward 255. For example, 51 becomes 255 - 204 x 2/3 =
    // 119.
    const auto lift = [] (juce::uint8 v) { return (juce::uint8) (255.0f - (float) (255 - v) * 0.6666667f); };
    const juce::Colour light (lift (base.getRed()), lift (base.getGreen()), lift (base.getBlue()), base.getAlpha());
    return { base, light };
}

void KivScalableComponent::updateColours (juce::Array<juce::Colour> colours)
{
    if (&colours != &colourScheme)
        colourScheme = colours;

    // Scheme positions: 0 background, 1 text, 2 to 10 the panels, 11 to 13 the bottom row, 14 the
    // info box, 15 and 16 the display's screen and text.
    backgroundColour = schemeEntry (0);
    textColour = schemeEntry (1);

    // These colour ids are set on the look-and-feel, so children that read them pick up the
    // scheme.
    auto& laf = getLookAndFeel();
    laf.setColour (KivLookAndFeelBase::backgroundColourId, backgroundColour);
    laf.setColour (KivLookAndFeelBase::textColourId, textColour);
    laf.setColour (KivLookAndFeelBase::env1ColourId, schemeEntry (5));
    laf.setColour (KivLookAndFeelBase::env2ColourId, schemeEntry (6));

    dco->applyColours (schemeEntry (2), textColour);
    mixer->applyColours (schemeEntry (3), textColour);
    lfo->applyColours (schemeEntry (4), textColour);
    env1->applyColours (schemeEntry (5), textColour);
    env2->applyColours (schemeEntry (6), textColour);
    vcf->applyColours (schemeEntry (7), textColour);
    vca->applyColours (schemeEntry (8), textColour);
    control->applyColours (schemeEntry (9), textColour);
    master->applyColours (schemeEntry (10), textColour);

    bottomRow->applyColours (schemeEntry (11), schemeEntry (12), schemeEntry (13), textColour);

    display->screenColour = schemeEntry (15);
    display->surroundColour = backgroundColour;
    display->textColour = schemeEntry (16);
    display->repaint();
    displayScope->backgroundColour = schemeEntry (15);
    displayScope->surroundColour = backgroundColour;
    displayScope->traceColour = schemeEntry (16);
    displayScope->repaint();

    tuningStatusLabel.setColour (juce::Label::textColourId, textColour.withAlpha ((juce::uint8) 0xcc));
    if (toolbar != nullptr)
        toolbar->applyTheme();

    // The keyboard strip's pair is derived from the background: a base at most 0.2 light and a
    // lighter colour made from it.
    const auto [base, light] = keyboardColoursFor (backgroundColour);
    keyboardStrip->applyColours (light, base);

    // The surface repaints itself because its headers, grooves and title use scheme colours.
    repaint();
}
