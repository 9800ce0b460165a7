/*
 * Builds one ENV panel for the envelope number given, binding its five faders to that envelope's
 * parameters in the processor's tree. resized lays them out in a row, and paint labels them from
 * those bounds.
 */
#include "ui/editor/EnvComponent.h"

#include "ui/editor/IKivEditorProcessor.h"
#include "engine/shared/ParamIds.h"
#include "core/Params.h"
#include "ui/kit/GraphicHelper.h"
#include "ui/kit/KivDisplay.h"

EnvComponent::EnvComponent (IKivEditorProcessor& core, KivDisplay& display, int number)
    : envelopeNumber (number)
{
    PanelControls::Binder add (*this, *core.getParams().treeState, display);
    // The panel serves both envelopes: its IDs are the ENV 1 IDs with the number swapped in.
    const auto id = [this] (const juce::String& env1Id) { return env1Id.replace ("1", juce::String (envelopeNumber)); };
    add.slider (attack, id (paramEnv1Attack));
    add.slider (decay, id (paramEnv1Decay));
    add.slider (sustain, id (paramEnv1Sustain));
    add.slider (release, id (paramEnv1Release));
    add.slider (keyFollow, id (paramEnv1KeyFollow));
}

void EnvComponent::resized()
{
    // A, D, S and R sit edge to edge at x 40, 88, 136 and 184, so one scale spans all four.
    // keyFollow goes to 184 + 88 = 272, leaving a 40-pixel gap after release.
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
