/*
 * Builds the DCO panel by binding each fader, waveform selector and knob to its parameter in the
 * processor's tree, with value changes reported to the display. resized places the controls in a
 * chain, each one placed from the one before it. paint then draws titles and scales around those
 * bounds. So paint only lines up once resized has run, and moving an early control moves every
 * later one.
 */
#include "ui/editor/DcoComponent.h"

#include "ui/editor/IKivEditorProcessor.h"
#include "engine/shared/ParamIds.h"
#include "core/Params.h"
#include "ui/kit/GraphicHelper.h"
#include "ui/kit/KivDisplay.h"

DcoComponent::DcoComponent (IKivEditorProcessor& core, KivDisplay& display)
{
    // The Binder ties every control added below to this panel, to the processor's parameter tree
    // and to the display, so each call here makes one binding.
    PanelControls::Binder add (*this, *core.getParams().treeState, display);
    add.slider (dco1Range, paramDco1Range);
    add.slider (dco1Waveform, paramDco1Waveform, 4);
    add.slider (dco1Tune, paramDco1Tune, false);
    add.slider (dco1Lfo, paramDco1Lfo);
    add.slider (dco1Env, paramDco1Env);
    add.slider (dco2Range, paramDco2Range);
    add.slider (dco2Waveform, paramDco2Waveform, 4);
    add.slider (dco2CrossMod, paramDco2CrossMod);
    add.slider (dco2Tune, paramDco2Tune, false);
    add.slider (dco2FineTune, paramDco2FineTune, false);
    add.slider (dco2Lfo, paramDco2Lfo);
    add.slider (dco2Env, paramDco2Env);
    add.slider (envMode, paramDcoEnvMode, 4);
    add.slider (dynamics, paramDcoDynamics);
    // Comes last, once envMode and both envelope faders have been bound, because it dereferences
    // envMode and takes the pointers of the two faders.
    followEnvelopeMode (*envMode, { dco1Env.get(), dco2Env.get() });
}

void DcoComponent::resized()
{
    // The anchor of the chain. Worked through: dco1Range at x 40 puts dco1Waveform at x 108, y 88,
    // and dco1Tune at x 166, y 120. dco2Range then starts at 166 + 90 + 50 = 306.
    dco1Range->setBounds (40, 80, 48, 140);
    dco1Waveform->setBounds (dco1Range->getX() + 68, dco1Range->getY() + 8, 48, 140);
    dco1Tune->setBounds (dco1Waveform->getRight() + 10, dco1Range->getY() + 40, 90, 90);
    dco2Range->setBounds (dco1Tune->getRight() + 50, 80, 48, 140);
    dco2Waveform->setBounds (dco2Range->getX() + 68, dco2Range->getY() + 8, 48, 140);
    dco2CrossMod->setBounds (dco2Waveform->getX() + 68, dco2Waveform->getY() - 8, 48, 140);
    // Both tune knobs share dco1Tune's y, so the second oscillator's knobs stay level with the
    // first whatever x the chain gives them.
    dco2Tune->setBounds (dco2CrossMod->getRight() + 20, dco1Tune->getY(), 90, 90);
    dco2FineTune->setBounds (dco2Tune->getRight(), dco1Tune->getY(), 90, 90);
    // The LFO and envelope pairs sit edge to edge, so one scale and one group title can span each
    // pair in paint.
    dco1Lfo->setBounds (dco2FineTune->getRight() + 50, 80, 48, 140);
    dco2Lfo->setBounds (dco1Lfo->getRight(), 80, 48, 140);
    dco1Env->setBounds (dco2Lfo->getRight() + 30, 80, 48, 140);
    dco2Env->setBounds (dco1Env->getRight(), 80, 48, 140);
    envMode->setBounds (dco2Env->getRight() + 20, 88, 48, 140);
    dynamics->setBounds (envMode->getX() + 68, envMode->getY() - 8, 48, 140);
}

void DcoComponent::paint (juce::Graphics& g)
{
    const auto c = textColour;
    // Each label is placed from the bounds of the components passed. Passing the same fader twice
    // gives it a scale of its own, and passing a pair spans the scale across both.
    GraphicHelper::drawScale4 (g, *dco1Range, *dco1Range, "16'", "8'", "4'", "2'", c);
    GraphicHelper::drawScale4 (g, *dco2Range, *dco2Range, "16'", "8'", "4'", "2'", c);
    GraphicHelper::drawScale4 (g, *dco2CrossMod, *dco2CrossMod, "OFF'", "1", "2", "3", c);
    GraphicHelper::drawScale (g, *dco1Lfo, *dco2Lfo, "10", "5", "0", c);
    GraphicHelper::drawScale (g, *dco1Env, *dco2Env, "10", "5", "0", c);
    // The ENV title spans from dco1Env through envMode to dynamics, since dynamics is the last
    // control in the chain.
    GraphicHelper::drawTitleKnobGroup (g, *dco1Env, *dynamics, 40, "ENV", c, -8, 0);
    GraphicHelper::drawTitleKnobGroup (g, *dco1Lfo, *dco2Lfo, 40, "LFO", c, -8, 0);
    GraphicHelper::drawScale4 (g, *dynamics, *dynamics, "OFF'", "1", "2", "3", c);
    GraphicHelper::drawTitleTop (g, *dco1Tune, "TUNE", c, 40);
    GraphicHelper::drawTitleTop (g, *dco2Tune, "TUNE", c, 40);
    GraphicHelper::drawTitleTop (g, *dco2FineTune, "FINE", c, 40);
    GraphicHelper::drawScale (g, *dco1Tune, c, 12, "-12", "+12", 8);
    GraphicHelper::drawScale (g, *dco2FineTune, c, 12, "-1", "+1", 8);
    GraphicHelper::drawScale (g, *dco2Tune, c, 12, "-12", "+12", 8);
    GraphicHelper::drawTitleTop (g, *dco1Range, "RANGE", c, 0);
    GraphicHelper::drawTitleTop (g, *dco2Range, "RANGE", c, 0);
    GraphicHelper::drawTitleTop (g, *dco1Lfo, "DCO1", c, 0);
    GraphicHelper::drawTitleTop (g, *dco2Lfo, "DCO2", c, 0);
    GraphicHelper::drawTitleTop (g, *dco1Env, "DCO1", c, 0);
    GraphicHelper::drawTitleTop (g, *dco2Env, "DCO2", c, 0);
    GraphicHelper::drawTitleTop (g, *dco2CrossMod, "X-MOD", c, 0);
    GraphicHelper::drawTitleTop (g, *dynamics, "DYN", c, 0);
}
