/*
 * Builds the MIXER panel's five faders, lays them out in a row and paints their scales and titles
 * with the panel's current text colour. The constructor binds each fader to its parameter and ties
 * the envelope-depth fader's colour to the envelope-mode selector through SynthPanel.
 */
#include "ui/editor/MixerComponent.h"

#include "ui/editor/IKivEditorProcessor.h"
#include "engine/shared/ParamIds.h"
#include "core/Params.h"
#include "ui/kit/GraphicHelper.h"
#include "ui/kit/KivDisplay.h"

MixerComponent::MixerComponent (IKivEditorProcessor& core, KivDisplay& display)
{
    PanelControls::Binder add (*this, *core.getParams().treeState, display);
    add.slider (dco1Level, paramMixerDco1);
    add.slider (dco2Level, paramMixerDco2);
    add.slider (envDepth, paramMixerEnv);
    // The trailing 4 is passed on to the EnvChooserSlider constructor.
    add.slider (envMode, paramMixerEnvMode, 4);
    add.slider (dynamics, paramMixerDynamics);
    // Only the depth fader follows the mode; this replaces the selector's onValueChange, so the
    // fader recolours whenever the mode moves.
    followEnvelopeMode (*envMode, { envDepth.get() });
}

void MixerComponent::resized()
{
    dco1Level->setBounds (40, 80, 48, 140);
    // Each x is chained from the previous control, e.g. 40, 118, 186, 254, 332. The mode selector
    // sits 8 px lower and the depth fader moves back up to y 80.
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
    // One "MOD" group title spans from DCO 2 to DYN.
    GraphicHelper::drawTitleKnobGroup (g, *dco2Level, *dynamics, 40, "MOD", c, -8, 0);
    GraphicHelper::drawTitleTop (g, *dco1Level, "DCO 1", c, 0);
    GraphicHelper::drawTitleTop (g, *dco2Level, "DCO 2", c, 0);
    GraphicHelper::drawTitleTop (g, *envDepth, "ENV", c, 0);
    GraphicHelper::drawScale4 (g, *dynamics, *dynamics, "OFF'", "1", "2", "3", c);
    GraphicHelper::drawTitleTop (g, *dynamics, "DYN", c, 0);
    // Links the mode selector to the ENV title.
    GraphicHelper::drawConnectToTitle (g, *envDepth, *envMode, c);
}
