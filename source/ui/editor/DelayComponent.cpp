/*
 * Builds the delay section by binding its two switches and five faders to the host tree, with
 * value changes reported to the display. resized lays them out left to right at fixed sizes. paint
 * draws titles and scales around those bounds, so it depends on resized having run.
 */
#include "ui/editor/DelayComponent.h"

#include "ui/editor/PanelControls.h"
#include "engine/shared/ParamIds.h"
#include "ui/kit/GraphicHelper.h"
#include "ui/kit/KivLookAndFeelBase.h"

DelayComponent::DelayComponent (juce::AudioProcessorValueTreeState& tree, KivDisplayParemterChangedCallback& display)
{
    PanelControls::Binder add (*this, tree, display);
    add.button (onButton, paramDelayOn, "ON", false);
    add.slider (dryWet, paramDelayDryWet);
    add.slider (time, paramDelayTime);
    add.button (syncButton, paramDelaySync, "SYNC", false);
    add.slider (spread, paramDelaySpread);
    add.slider (tone, paramDelayTone);
    add.slider (feedback, paramDelayFeedback);
}

DelayComponent::~DelayComponent() = default;

void DelayComponent::resized()
{
    // The switches are 60 high at y 118. That puts their centre at 148, about level with the
    // 140-high faders that run from 80 to 220.
    onButton->setBounds (30, 118, 48, 60);
    dryWet->setBounds (onButton->getRight() + 28, 80, 48, 140);
    time->setBounds (dryWet->getRight() + 28, 80, 48, 140);
    // SYNC takes dryWet's width rather than a literal, so it stays as wide as the faders.
    syncButton->setBounds (time->getRight() + 28, 118, dryWet->getWidth(), 60);
    spread->setBounds (syncButton->getRight() + 28, 80, 48, 140);
    // spread and tone sit edge to edge, which lets one +5 / 0 / -5 scale in paint span both.
    tone->setBounds (spread->getRight(), 80, 48, 140);
    feedback->setBounds (tone->getRight() + 28, 80, 48, 140);
}

void DelayComponent::paint (juce::Graphics& g)
{
    // The colour is looked up on every paint, so it follows a change of look and feel without any
    // extra code.
    const auto text = findColour (KivLookAndFeelBase::textColourId);
    GraphicHelper::drawTitleTop (g, *dryWet, "WET", text, 6);
    GraphicHelper::drawTitleTop (g, *time, "TIME", text, 6);
    GraphicHelper::drawTitleTop (g, *spread, "SPRD", text, 6);
    GraphicHelper::drawTitleTop (g, *tone, "TONE", text, 6);
    GraphicHelper::drawTitleTop (g, *feedback, "FDB", text, 6);
    GraphicHelper::drawScale (g, *dryWet, *dryWet, "10", "5", "0", text);
    GraphicHelper::drawScale (g, *time, *time, "10", "5", "0", text);
    GraphicHelper::drawScale (g, *spread, *tone, "+5", "0", "-5", text);
    GraphicHelper::drawScale (g, *feedback, *feedback, "10", "5", "0", text);
}
