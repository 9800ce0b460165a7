#include "DelayComponent.h"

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

    void addFader (juce::Component& owner, std::unique_ptr<ImageSlider>& fader,
                   std::unique_ptr<KivSliderAttachment>& attachment, Tree& tree,
                   KivDisplayParemterChangedCallback& display, const juce::String& id)
    {
        fader = std::make_unique<ImageSlider>();
        fader->setComponentID (id);
        owner.addAndMakeVisible (*fader);
        attachment = std::make_unique<KivSliderAttachment> (display, tree, id, *fader);
    }
}

DelayComponent::DelayComponent (Tree& tree, KivDisplayParemterChangedCallback& display)
{
    addSwitch (*this, onButton, onAttachment, tree, paramDelayOn);
    addFader (*this, dryWet, dryWetAttachment, tree, display, paramDelayDryWet);
    addFader (*this, time, timeAttachment, tree, display, paramDelayTime);
    addSwitch (*this, syncButton, syncAttachment, tree, paramDelaySync);
    addFader (*this, spread, spreadAttachment, tree, display, paramDelaySpread);
    addFader (*this, tone, toneAttachment, tree, display, paramDelayTone);
    addFader (*this, feedback, feedbackAttachment, tree, display, paramDelayFeedback);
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
