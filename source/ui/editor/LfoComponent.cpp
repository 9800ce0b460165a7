/*
 * Builds the LFO panel. A Binder creates the rate, delay and waveform sliders and the SYNC, TRIG
 * and INV buttons, links each one to its parameter in the processor's tree state and hands them
 * the display. resized() places them in fixed panel pixels, and paint() adds the scale and titles
 * around them.
 */
#include "ui/editor/LfoComponent.h"

#include "ui/editor/IKivEditorProcessor.h"
#include "engine/shared/ParamIds.h"
#include "core/Params.h"
#include "ui/kit/GraphicHelper.h"
#include "ui/kit/KivDisplay.h"

LfoComponent::LfoComponent (IKivEditorProcessor& core, KivDisplay& display)
{
    PanelControls::Binder add (*this, *core.getParams().treeState, display);
    add.slider (rate, paramLfoRate);
    add.slider (delay, paramLfoDelayTime);
    add.slider (waveform, paramLfoWaveform, 3);
    add.button (sync, paramLfoSync, "SYNC", false);
    add.button (trigger, paramLfoTrigger, "TRIG", false);
    add.button (invert, paramLfoInv, "INV", false);
}

void LfoComponent::resized()
{
    // The waveform chooser anchors the layout: rate sits 20 px to its right, and the three buttons
    // sit along its bottom edge.
    waveform->setBounds (30, 88, 48, 146);
    rate->setBounds (waveform->getRight() + 20, 80, 48, 140);
    delay->setBounds (rate->getRight(), 80, 48, 140);
    sync->setBounds (waveform->getX(), waveform->getBottom() - 20, waveform->getWidth() + 8, 24);
    trigger->setBounds (sync->getRight() + 4, sync->getY(), sync->getWidth(), 24);
    // All three buttons share one width, so trigger->getX() + sync->getWidth() is just trigger's
    // right edge.
    invert->setBounds (trigger->getX() + sync->getWidth() + 4, sync->getY(), sync->getWidth(), 24);
}

void LfoComponent::paint (juce::Graphics& g)
{
    const auto c = textColour;
    GraphicHelper::drawScale (g, *rate, *delay, "10", "5", "0", c);
    GraphicHelper::drawTitleTop (g, *rate, "RATE", c, 0);
    GraphicHelper::drawTitleTop (g, *delay, "DELAY", c, 0);
    // The title connector links the rate knob to the waveform chooser.
    GraphicHelper::drawConnectToTitle (g, *rate, *waveform, c);
}
