#include "VcaComponent.h"

#include "IKivEditorProcessor.h"
#include "core/Params.h"
#include "core/ParamIds.h"
#include "core/Params.h"
#include "PanelControls.h"
#include "ui/kit/GraphicHelper.h"
#include "ui/kit/KivColourUtils.h"
#include "ui/kit/KivDisplay.h"

VcaComponent::VcaComponent (IKivEditorProcessor& core, KivDisplay& display)
{
    auto& tree = *core.getParams().treeState;
    auto bind = [&] (auto& widget, auto& attachment, const juce::String& id)
    {
        widget->setComponentID (id);
        addAndMakeVisible (*widget);
        attachment = std::make_unique<KivSliderAttachment> (display, tree, id, *widget);
    };

    level = std::make_unique<ImageSlider>();
    bind (level, levelAttachment, paramVcaLevel);
    envMode = std::make_unique<VcaEnvChooserSlider> (2);
    bind (envMode, envModeAttachment, paramVcaEnvMode);
    dynamics = std::make_unique<ImageSlider>();
    bind (dynamics, dynamicsAttachment, paramVcaDynamics);
}

VcaComponent::~VcaComponent() = default;

void VcaComponent::applyColours (juce::Colour panel, juce::Colour text)
{
    panelColour = panel;
    textColour = text;
    const auto accent = KivColourUtils::accent (panel);
    PanelControls::setAccent ({ level.get(), (ImageSlider*) envMode.get(), dynamics.get() }, accent);
    repaint();
}

void VcaComponent::resized()
{
    level->setBounds (40, 98, 48, 140);
    envMode->setBounds (level->getRight() + 20, level->getY() + 8, 48, 140);
    dynamics->setBounds (envMode->getX() + 68, envMode->getY() - 8, 48, 140);
}

void VcaComponent::paint (juce::Graphics& g)
{
    const auto c = textColour;
    GraphicHelper::drawScale4 (g, *dynamics, *dynamics, "OFF'", "1", "2", "3", c);
    GraphicHelper::drawScale (g, *level, *level, "10", "5", "0", c);
    GraphicHelper::drawTitleTop (g, *dynamics, "DYN", c, 0);
    GraphicHelper::drawTitleTop (g, *level, "VOLUME", c, 0);
}
