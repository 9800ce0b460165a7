#include "MixerComponent.h"

#include "IKivEditorProcessor.h"
#include "core/Params.h"
#include "core/ParamIds.h"
#include "core/Params.h"
#include "PanelControls.h"
#include "ui/kit/GraphicHelper.h"
#include "ui/kit/KivColourUtils.h"
#include "ui/kit/KivDisplay.h"

MixerComponent::MixerComponent (IKivEditorProcessor& core, KivDisplay& display)
{
    auto& tree = *core.getParams().treeState;
    auto bind = [&] (auto& widget, auto& attachment, const juce::String& id)
    {
        widget->setComponentID (id);
        addAndMakeVisible (*widget);
        attachment = std::make_unique<KivSliderAttachment> (display, tree, id, *widget);
    };

    dco1Level = std::make_unique<ImageSlider>();
    bind (dco1Level, dco1LevelAttachment, paramMixerDco1);
    dco2Level = std::make_unique<ImageSlider>();
    bind (dco2Level, dco2LevelAttachment, paramMixerDco2);
    envDepth = std::make_unique<ImageSlider>();
    bind (envDepth, envDepthAttachment, paramMixerEnv);

    envMode = std::make_unique<EnvChooserSlider> (4);
    envMode->setComponentID (paramMixerEnvMode);
    addAndMakeVisible (*envMode);
    envMode->onValueChange = [this] { updateEnvelopeColours(); };
    updateEnvelopeColours();
    envModeAttachment = std::make_unique<KivSliderAttachment> (display, tree, paramMixerEnvMode, *envMode);

    dynamics = std::make_unique<ImageSlider>();
    bind (dynamics, dynamicsAttachment, paramMixerDynamics);
}

MixerComponent::~MixerComponent() = default;

void MixerComponent::updateEnvelopeColours()
{
    envDepth->updateColorForEnvelopeSlider ((int) envMode->getValue());
}

void MixerComponent::applyColours (juce::Colour panel, juce::Colour text)
{
    panelColour = panel;
    textColour = text;
    PanelControls::setAccent ({ dco1Level.get(), dco2Level.get(), envDepth.get(), envMode.get(), dynamics.get() }, KivColourUtils::accent (panel));
    updateEnvelopeColours();
    repaint();
}

void MixerComponent::resized()
{
    dco1Level->setBounds (40, 80, 48, 140);
    dco2Level->setBounds (dco1Level->getX() + 78, 80, 48, 140);
    envMode->setBounds (dco2Level->getX() + 68, dco2Level->getY() + 8, 48, 140);
    envDepth->setBounds (envMode->getX() + 68, envMode->getY() - 8, 48, 140);
    dynamics->setBounds (envDepth->getX() + 78, envDepth->getY(), 48, 140);
}

void MixerComponent::paint (juce::Graphics& g)
{
    const auto c = textColour;
    GraphicHelper::drawScale (g, *dco1Level, *dco1Level, "10", "5", "0", c);
    GraphicHelper::drawScale (g, *dco2Level, *dco2Level, "10", "5", "0", c);
    GraphicHelper::drawScale (g, *envDepth, *envDepth, "10", "5", "0", c);
    GraphicHelper::drawTitleKnobGroup (g, *dco2Level, *dynamics, 40, "MOD", c, -8, 0);
    GraphicHelper::drawTitleTop (g, *dco1Level, "DCO 1", c, 0);
    GraphicHelper::drawTitleTop (g, *dco2Level, "DCO 2", c, 0);
    GraphicHelper::drawTitleTop (g, *envDepth, "ENV", c, 0);
    GraphicHelper::drawScale4 (g, *dynamics, *dynamics, "OFF'", "1", "2", "3", c);
    GraphicHelper::drawTitleTop (g, *dynamics, "DYN", c, 0);
    GraphicHelper::drawConnectToTitle (g, *envDepth, *envMode, c);
}
