/*
 * Creates the performance strip's switches, knobs and combo boxes, binds each to its parameter in
 * the main tree through one Binder, and lays them out at fixed logical positions. applyColours
 * stores the scheme's colours, passes three of them to the voice-assign, aftertouch and chorus
 * switches, and repaints. paint draws every group title and caption in the stored text colour.
 */
#include "ui/editor/BottomRowComponent.h"

#include "ui/editor/IKivEditorProcessor.h"
#include "engine/shared/ParamIds.h"
#include "core/Params.h"
#include "ui/kit/GraphicHelper.h"
#include "ui/kit/KivDisplay.h"

BottomRowComponent::BottomRowComponent (IKivEditorProcessor& core, KivDisplay& display)
{
    using Labels = juce::Array<juce::String>;
    PanelControls::Binder add (*this, *core.getParams().treeState, display);
    // The switches receive the colours held at this point, which are the zero-initialised members
    // until applyColours gives them their accents. Each label's line break sets the mode above its
    // number, such as POLY over I.
    add.slider (assignMode, paramAssignModeSelect,
                Labels { "POLY\nI", "UNISON\nI", "SOLO\nI", "POLY\nII", "UNISON\nII", "SOLO\nII" }, modesColour);
    add.slider (aftertouchSelect, paramAftertouchSelect, Labels { "OFF", "VIBRATO", "FILTER", "VOLUME" }, aftertouchColour);
    add.slider (chorusMode, paramChorusMode, Labels { "OFF", "I", "II" }, chorusColour);
    add.slider (unisonDetune, paramUnisonDetune, true);
    add.slider (unisonWidth, paramUnisonoSpread, true);
    add.slider (aftertouchAmount, paramAftertouchIntensity, true);
    // The combo items are listed in the order the box shows them.
    add.combo (arpMode, paramArpMode, { "OFF", "UP", "DOWN", "U&D", "RND", "U&D 2" });
    add.combo (arpRange, paramArpRange, { "1", "2", "3", "4" });
    add.combo (arpSync, paramArpSyncMode, { "NO", "SYNC", "HOST" });
    add.slider (arpRate, paramArpRate, true);
}

BottomRowComponent::~BottomRowComponent() = default;

void BottomRowComponent::applyColours (juce::Colour modes, juce::Colour aftertouch, juce::Colour chorus, juce::Colour text)
{
    modesColour = modes;
    aftertouchColour = aftertouch;
    chorusColour = chorus;
    textColour = text;
    // Only the three switches take accents here; the stored text colour reaches the titles through
    // the repaint.
    assignMode->setAccentColour (modes);
    aftertouchSelect->setAccentColour (aftertouch);
    chorusMode->setAccentColour (chorus);
    repaint();
}

void BottomRowComponent::resized()
{
    // The switches are only moved and keep their own size. Every later control is placed from an
    // earlier one's edge, so resizing one shifts everything after it.
    assignMode->setTopLeftPosition (28, 34);
    unisonDetune->setBounds (assignMode->getRight(), 48, 80, 54);
    // Width starts 70 after Detune's left edge, so the two 80-wide knobs overlap by 10.
    unisonWidth->setBounds (unisonDetune->getX() + 70, 48, 80, 54);
    aftertouchSelect->setTopLeftPosition (unisonWidth->getRight() + 14, 34);
    aftertouchAmount->setBounds (aftertouchSelect->getRight(), unisonDetune->getY(), 80, 54);
    arpMode->setBounds (aftertouchAmount->getRight() + 14, unisonDetune->getY() + 14, 80, 30);
    // Range starts 4 after Mode's 80 width, and Rate below starts 6 before Sync's right edge.
    arpRange->setBounds (arpMode->getX() + 84, arpMode->getY(), 50, 30);
    arpSync->setBounds (arpRange->getRight() + 4, arpMode->getY(), 75, 30);
    arpRate->setBounds (arpSync->getRight() - 6, unisonDetune->getY(), 80, 54);
    chorusMode->setTopLeftPosition (arpRate->getRight() + 14, 34);
}

void BottomRowComponent::paint (juce::Graphics& g)
{
    const auto c = textColour;
    // A group title spans from the first control given to the second; a one-control group passes
    // the same control twice.
    GraphicHelper::drawTitleKnobGroup (g, *assignMode, *assignMode, 120, "VOICE MODE", c, -18, -6);
    GraphicHelper::drawTitleKnobGroup (g, *aftertouchSelect, *aftertouchAmount, 115, "AFTERTOUCH", c, -18, -6);
    GraphicHelper::drawTitleKnobGroup (g, *chorusMode, *chorusMode, 90, "CHORUS", c, -18, -6);
    GraphicHelper::drawTitleKnobGroup (g, *arpMode, *arpRate, 100, "ARPEGGIATOR", c, 10, -6);
    GraphicHelper::drawTitleTop (g, *unisonDetune, "DETUNE", c, 4);
    GraphicHelper::drawTitleTop (g, *unisonWidth, "WIDTH", c, 4);
    GraphicHelper::drawTitleTop (g, *aftertouchAmount, "AMOUNT", c, 4);
    GraphicHelper::drawTitleTop (g, *arpRate, "RATE", c, 4);
    GraphicHelper::drawTitleTop (g, *arpMode, "MODE", c, 18);
    GraphicHelper::drawTitleTop (g, *arpRange, "RANGE", c, 18);
    GraphicHelper::drawTitleTop (g, *arpSync, "SYNC", c, 18);
    // The UNISON title is drawn last, after all the single captions.
    GraphicHelper::drawTitleKnobGroup (g, *unisonDetune, *unisonWidth, 80, "UNISON", c, -4, -6);
}
