/*
 * Builds the reverb section: an ON switch and four faders bound to the reverb parameters, laid out
 * left to right and labelled in paint. Being a plain Component, it reads its text colour from the
 * look-and-feel rather than from a panel scheme.
 */
#include "ui/editor/ReverbComponent.h"

#include "ui/editor/PanelControls.h"
#include "engine/shared/ParamIds.h"
#include "ui/kit/GraphicHelper.h"
#include "ui/kit/KivLookAndFeelBase.h"

ReverbComponent::ReverbComponent (juce::AudioProcessorValueTreeState& tree, KivDisplayParemterChangedCallback& display)
{
    PanelControls::Binder add (*this, tree, display);
    // "ON" and false are passed to the KivTextButtonComponent constructor. The button is made
    // first, so it is added to the section first.
    add.button (onButton, paramReverbOn, "ON", false);
    add.slider (dryWet, paramReverbDryWet);
    add.slider (size, paramReverbSize);
    add.slider (preDelay, paramReverbDelay);
    add.slider (tone, paramReverbTone);
}

ReverbComponent::~ReverbComponent() = default;

void ReverbComponent::resized()
{
    onButton->setBounds (30, 118, 48, 60);
    dryWet->setBounds (onButton->getRight() + 28, 80, 48, 140);
    size->setBounds (dryWet->getRight() + 28, 80, 48, 140);
    // No gap here: SIZE and DELAY touch (x 182–230 and 230–278), so one scale spans both faders.
    preDelay->setBounds (size->getRight(), 80, 48, 140);
    tone->setBounds (preDelay->getRight() + 28, 80, 48, 140);
}

void ReverbComponent::paint (juce::Graphics& g)
{
    const auto text = findColour (KivLookAndFeelBase::textColourId);
    GraphicHelper::drawTitleTop (g, *dryWet, "WET", text, 0);
    GraphicHelper::drawTitleTop (g, *size, "SIZE", text, 0);
    GraphicHelper::drawTitleTop (g, *preDelay, "DELAY", text, 0);
    GraphicHelper::drawTitleTop (g, *tone, "TONE", text, 0);
    GraphicHelper::drawScale (g, *dryWet, *dryWet, "10", "5", "0", text);
    // A single scale drawn across the size and pre-delay pair.
    GraphicHelper::drawScale (g, *size, *preDelay, "10", "5", "0", text);
    // TONE's scale is centred on 0, unlike the 10-to-0 scales.
    GraphicHelper::drawScale (g, *tone, *tone, "+5", "0", "-5", text);
}
