#include "DelayComponent.h"

#include "PanelControls.h"
#include "ParamIds.h"
#include "ui/kit/GraphicHelper.h"
#include "ui/kit/KivLookAndFeelBase.h"

namespace
{
    using Tree = juce::AudioProcessorValueTreeState;

    void addSwitch (juce::Component& owner, std::unique_ptr<KivTextButtonComponent>& button,
                    std::unique_ptr<Tree::ButtonAttachment>& attachment, Tree& tree, const juce::String& id)
    {
        button = std::make_unique<KivTextButtonComponent> (id == paramDelaySync ? "SYNC" : "ON", false);
        button->setComponentID (id);
        owner.addAndMakeVisible (*button);
        attachment = std::make_unique<Tree::ButtonAttachment> (tree, id, *button);
    }
}

DelayComponent::DelayComponent (Tree& tree, KivDisplayParemterChangedCallback& display)
{
    addSwitch (*this, onButton, onAttachment, tree, paramDelayOn);
    PanelControls::addFader (*this, dryWet, dryWetAttachment, tree, display, paramDelayDryWet);
    PanelControls::addFader (*this, time, timeAttachment, tree, display, paramDelayTime);
    addSwitch (*this, syncButton, syncAttachment, tree, paramDelaySync);
    PanelControls::addFader (*this, spread, spreadAttachment, tree, display, paramDelaySpread);
    PanelControls::addFader (*this, tone, toneAttachment, tree, display, paramDelayTone);
    PanelControls::addFader (*this, feedback, feedbackAttachment, tree, display, paramDelayFeedback);
}

DelayComponent::~DelayComponent() = default;

void DelayComponent::resized()
{
    onButton->setBounds (30, 118, 48, 60);
    dryWet->setBounds (onButton->getRight() + 28, 80, 48, 140);
    time->setBounds (dryWet->getRight() + 28, 80, 48, 140);
    syncButton->setBounds (time->getRight() + 28, 118, dryWet->getWidth(), 60);
    spread->setBounds (syncButton->getRight() + 28, 80, 48, 140);
    tone->setBounds (spread->getRight(), 80, 48, 140);
    feedback->setBounds (tone->getRight() + 28, 80, 48, 140);
}

void DelayComponent::paint (juce::Graphics& g)
{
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
