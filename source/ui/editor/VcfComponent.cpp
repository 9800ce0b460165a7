#include "VcfComponent.h"

#include "IKivEditorProcessor.h"
#include "core/Params.h"
#include "core/ParamIds.h"
#include "core/Params.h"
#include "PanelControls.h"
#include "ui/kit/GraphicHelper.h"
#include "ui/kit/KivColourUtils.h"
#include "ui/kit/KivDisplay.h"

VcfComponent::VcfComponent (IKivEditorProcessor& core, KivDisplay& display)
{
    auto& tree = *core.getParams().treeState;
    auto bind = [&] (auto& widget, auto& attachment, const juce::String& id)
    {
        widget->setComponentID (id);
        addAndMakeVisible (*widget);
        attachment = std::make_unique<KivSliderAttachment> (display, tree, id, *widget);
    };

    hpf = std::make_unique<ImageSlider>();
    bind (hpf, hpfAttachment, paramHpfCutoff);
    cutoff = std::make_unique<ImageSlider>();
    bind (cutoff, cutoffAttachment, paramVcfCutoff);
    resonance = std::make_unique<ImageSlider>();
    bind (resonance, resonanceAttachment, paramVcfResonance);
    envDepth = std::make_unique<ImageSlider>();
    bind (envDepth, envDepthAttachment, paramVcfEnv);
    envMode = std::make_unique<EnvChooserSlider> (4);
    bind (envMode, envModeAttachment, paramVcfEnvMode);
    envMode->onValueChange = [this] { updateEnvelopeColours(); };
    updateEnvelopeColours();
    lfoDepth = std::make_unique<ImageSlider>();
    bind (lfoDepth, lfoDepthAttachment, paramVcfLfo);
    keyFollow = std::make_unique<ImageSlider>();
    bind (keyFollow, keyFollowAttachment, paramVcfKeyFollow);
    dynamics = std::make_unique<ImageSlider>();
    bind (dynamics, dynamicsAttachment, paramVcfDynamics);

    resoBoost = std::make_unique<KivTextButtonComponentStyled> ("MODERN", false);
    resoBoost->setComponentID (paramVcfResoBoost);
    addAndMakeVisible (*resoBoost);
    resoBoostAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, paramVcfResoBoost, *resoBoost);
}

VcfComponent::~VcfComponent() = default;

void VcfComponent::updateEnvelopeColours()
{
    envDepth->updateColorForEnvelopeSlider ((int) envMode->getValue());
}

void VcfComponent::applyColours (juce::Colour panel, juce::Colour text)
{
    panelColour = panel;
    textColour = text;
    PanelControls::setAccent ({ hpf.get(), cutoff.get(), resonance.get(), envDepth.get(), envMode.get(), lfoDepth.get(), keyFollow.get(),
                 dynamics.get() },
               KivColourUtils::accent (panel));
    updateEnvelopeColours();
    repaint();
}

void VcfComponent::resized()
{
    hpf->setBounds (40, 80, 48, 140);
    cutoff->setBounds (hpf->getRight() + 70, 80, 48, 140);
    resonance->setBounds (cutoff->getRight(), 80, 48, 140);
    envMode->setBounds (resonance->getRight() + 20, 88, 48, 146);
    envDepth->setBounds (envMode->getRight() + 20, hpf->getY(), cutoff->getWidth(), cutoff->getHeight());
    lfoDepth->setBounds (envDepth->getRight(), envDepth->getY(), 48, 140);
    keyFollow->setBounds (lfoDepth->getRight(), envDepth->getY(), 48, 140);
    dynamics->setBounds (keyFollow->getX() + 78, envDepth->getY(), 48, 140);
    resoBoost->setBounds (cutoff->getX() - 10, envMode->getBottom() - 20, 116, 24);
}

void VcfComponent::paint (juce::Graphics& g)
{
    const auto c = textColour;
    GraphicHelper::drawScale4 (g, *hpf, *hpf, "BB", "N", "1", "2", c);
    GraphicHelper::drawTitleTop (g, *hpf, "HPF", c, 0);
    GraphicHelper::drawScale (g, *cutoff, *resonance, "10", "5", "0", c);
    GraphicHelper::drawTitleTop (g, *cutoff, "CUTOFF", c, 0);
    GraphicHelper::drawTitleTop (g, *resonance, "RES", c, 0);
    GraphicHelper::drawConnectToTitle (g, *envDepth, *envMode, c);
    GraphicHelper::drawTitleTop (g, *envDepth, "ENV", c, 0);
    GraphicHelper::drawTitleTop (g, *lfoDepth, "LFO", c, 0);
    GraphicHelper::drawTitleTop (g, *keyFollow, "KEY\nFOLLOW", c, 0);
    GraphicHelper::drawTitleTop (g, *dynamics, "DYN", c, 0);
    GraphicHelper::drawScale (g, *envDepth, *keyFollow, "10", "5", "0", c);
    GraphicHelper::drawScale4 (g, *dynamics, *dynamics, "OFF'", "1", "2", "3", c);
}
