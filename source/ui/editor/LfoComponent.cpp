#include "LfoComponent.h"

#include "IKivEditorProcessor.h"
#include "core/Params.h"
#include "core/ParamIds.h"
#include "core/Params.h"
#include "PanelControls.h"
#include "ui/kit/GraphicHelper.h"
#include "ui/kit/KivColourUtils.h"
#include "ui/kit/KivDisplay.h"

LfoComponent::LfoComponent (IKivEditorProcessor& core, KivDisplay& display)
{
    auto& tree = *core.getParams().treeState;
    auto bind = [&] (auto& widget, auto& attachment, const juce::String& id)
    {
        widget->setComponentID (id);
        addAndMakeVisible (*widget);
        attachment = std::make_unique<KivSliderAttachment> (display, tree, id, *widget);
    };
    auto bindButton = [&] (auto& button, auto& attachment, const juce::String& id)
    {
        button->setComponentID (id);
        addAndMakeVisible (*button);
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, id, *button);
    };

    rate = std::make_unique<ImageSlider>();
    bind (rate, rateAttachment, paramLfoRate);
    delay = std::make_unique<ImageSlider>();
    bind (delay, delayAttachment, paramLfoDelayTime);
    waveform = std::make_unique<LfoWaveChooserSlider> (3);
    bind (waveform, waveformAttachment, paramLfoWaveform);

    sync = std::make_unique<KivTextButtonComponentStyled> ("SYNC", false);
    bindButton (sync, syncAttachment, paramLfoSync);
    trigger = std::make_unique<KivTextButtonComponentStyled> ("TRIG", false);
    bindButton (trigger, triggerAttachment, paramLfoTrigger);
    invert = std::make_unique<KivTextButtonComponentStyled> ("INV", false);
    bindButton (invert, invertAttachment, paramLfoInv);
}

LfoComponent::~LfoComponent() = default;

void LfoComponent::applyColours (juce::Colour panel, juce::Colour text)
{
    panelColour = panel;
    textColour = text;
    const auto accent = KivColourUtils::accent (panel);
    PanelControls::setAccent ({ rate.get(), delay.get(), (ImageSlider*) waveform.get() }, accent);
    repaint();
}

void LfoComponent::resized()
{
    waveform->setBounds (30, 88, 48, 146);
    rate->setBounds (waveform->getRight() + 20, 80, 48, 140);
    delay->setBounds (rate->getRight(), 80, 48, 140);
    sync->setBounds (waveform->getX(), waveform->getBottom() - 20, waveform->getWidth() + 8, 24);
    trigger->setBounds (sync->getRight() + 4, sync->getY(), sync->getWidth(), 24);
    invert->setBounds (trigger->getX() + sync->getWidth() + 4, sync->getY(), sync->getWidth(), 24);
}

void LfoComponent::paint (juce::Graphics& g)
{
    const auto c = textColour;
    GraphicHelper::drawScale (g, *rate, *delay, "10", "5", "0", c);
    GraphicHelper::drawTitleTop (g, *rate, "RATE", c, 0);
    GraphicHelper::drawTitleTop (g, *delay, "DELAY", c, 0);
    GraphicHelper::drawConnectToTitle (g, *rate, *waveform, c);
}
