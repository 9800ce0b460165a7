/*
 * Builds the VCF panel: it binds each control to its parameter in the processor's tree state,
 * places the controls at fixed pixel positions, and paints scale marks and titles next to them.
 * The constructor fills the Slider and Button wrappers, and resized and paint both dereference
 * them. Most positions are chained, because a control takes its x from a neighbour's edge. Moving
 * one control therefore shifts the controls placed after it.
 */
#include "ui/editor/VcfComponent.h"

#include "ui/editor/IKivEditorProcessor.h"
#include "engine/shared/ParamIds.h"
#include "core/Params.h"
#include "ui/kit/GraphicHelper.h"
#include "ui/kit/KivDisplay.h"

VcfComponent::VcfComponent (IKivEditorProcessor& core, KivDisplay& display)
{
    // The binder attaches every control to the parameter tree and the display. `add` is only the
    // local helper that performs those attachments.
    PanelControls::Binder add (*this, *core.getParams().treeState, display);
    add.slider (hpf, paramHpfCutoff);
    add.slider (cutoff, paramVcfCutoff);
    add.slider (resonance, paramVcfResonance);
    add.slider (envDepth, paramVcfEnv);
    add.slider (envMode, paramVcfEnvMode, 4);
    add.slider (lfoDepth, paramVcfLfo);
    add.slider (keyFollow, paramVcfKeyFollow);
    add.slider (dynamics, paramVcfDynamics);
    add.button (resoBoost, paramVcfResoBoost, "MODERN", false);
    // This runs last, after both envMode and envDepth are bound, so the depth fader can follow the
    // mode chooser from the start.
    followEnvelopeMode (*envMode, { envDepth.get() });
}

void VcfComponent::resized()
{
    hpf->setBounds (40, 80, 48, 140);
    cutoff->setBounds (hpf->getRight() + 70, 80, 48, 140);
    resonance->setBounds (cutoff->getRight(), 80, 48, 140);
    envMode->setBounds (resonance->getRight() + 20, 88, 48, 146);
    // envDepth copies cutoff's size (48 × 140) and hpf's y of 80, so it lines up with the first
    // row rather than with envMode at y 88.
    envDepth->setBounds (envMode->getRight() + 20, hpf->getY(), cutoff->getWidth(), cutoff->getHeight());
    lfoDepth->setBounds (envDepth->getRight(), envDepth->getY(), 48, 140);
    keyFollow->setBounds (lfoDepth->getRight(), envDepth->getY(), 48, 140);
    // dynamics starts 78 px from keyFollow's left edge, which leaves a 30 px gap after keyFollow's
    // 48 px width.
    dynamics->setBounds (keyFollow->getX() + 78, envDepth->getY(), 48, 140);
    // The button hangs from envMode's bottom edge: 88 + 146 = 234, so its top is at 214. Its x
    // starts 10 px left of cutoff.
    resoBoost->setBounds (cutoff->getX() - 10, envMode->getBottom() - 20, 116, 24);
}

void VcfComponent::paint (juce::Graphics& g)
{
    const auto c = textColour;
    // The HPF and DYN scales pass the same slider as both ends, so their four marks span a single
    // fader.
    GraphicHelper::drawScale4 (g, *hpf, *hpf, "BB", "N", "1", "2", c);
    GraphicHelper::drawTitleTop (g, *hpf, "HPF", c, 0);
    // The 10/5/0 scale is drawn across cutoff and resonance together. A second scale later spans
    // envDepth to keyFollow.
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
