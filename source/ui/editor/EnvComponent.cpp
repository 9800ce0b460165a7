#include "EnvComponent.h"

#include "IKivEditorProcessor.h"
#include "core/Params.h"
#include "core/ParamIds.h"
#include "core/Params.h"
#include "PanelControls.h"
#include "ui/kit/GraphicHelper.h"
#include "ui/kit/KivColourUtils.h"
#include "ui/kit/KivDisplay.h"

EnvComponent::EnvComponent (IKivEditorProcessor& core, KivDisplay& display, int number)
    : envelopeNumber (number)
{
    auto& tree = *core.getParams().treeState;
    // The panel serves both envelopes: its IDs are the ENV 1 IDs with the number swapped in.
    auto bind = [&] (auto& widget, auto& attachment, const juce::String& env1Id)
    {
        const auto id = env1Id.replace ("1", juce::String (envelopeNumber));
        widget = std::make_unique<ImageSlider>();
        widget->setComponentID (id);
        addAndMakeVisible (*widget);
        attachment = std::make_unique<KivSliderAttachment> (display, tree, id, *widget);
    };

    bind (attack, attackAttachment, paramEnv1Attack);
    bind (decay, decayAttachment, paramEnv1Decay);
    bind (sustain, sustainAttachment, paramEnv1Sustain);
    bind (release, releaseAttachment, paramEnv1Release);
    bind (keyFollow, keyFollowAttachment, paramEnv1KeyFollow);
}

EnvComponent::~EnvComponent() = default;

void EnvComponent::applyColours (juce::Colour panel, juce::Colour text)
{
    panelColour = panel;
    textColour = text;
    const auto accent = KivColourUtils::accent (panel);
    PanelControls::setAccent ({ attack.get(), decay.get(), sustain.get(), release.get(), keyFollow.get() }, accent);
    repaint();
}

void EnvComponent::resized()
{
    attack->setBounds (40, 80, 48, 140);
    decay->setBounds (attack->getRight(), 80, 48, 140);
    sustain->setBounds (decay->getRight(), 80, 48, 140);
    release->setBounds (sustain->getRight(), 80, 48, 140);
    keyFollow->setBounds (release->getX() + 88, 80, 48, 140);
}

void EnvComponent::paint (juce::Graphics& g)
{
    const auto c = textColour;
    GraphicHelper::drawScale (g, *attack, *release, "10", "5", "0", c);
    GraphicHelper::drawScale4 (g, *keyFollow, *keyFollow, "OFF'", "1", "2", "3", c);
    GraphicHelper::drawTitleTop (g, *attack, "A", c, 0);
    GraphicHelper::drawTitleTop (g, *decay, "D", c, 0);
    GraphicHelper::drawTitleTop (g, *sustain, "S", c, 0);
    GraphicHelper::drawTitleTop (g, *release, "R", c, 0);
    GraphicHelper::drawTitleTop (g, *keyFollow, "KEY\nFOLLOW", c, 0);
}
