/*
 * Builds the EQ panel from a graphic EQ over the band records and an ON button bound to the eqOn
 * host parameter. Each state change of the button runs followSwitch, which sets the graph's alpha
 * to 1 when on and 0.4 when off.
 */
#include "ui/eq/EqComponent.h"
#include "ui/kit/KivButtonAttachment.h"

#include "engine/shared/ParamIds.h"
#include "ui/kit/KivLookAndFeelBase.h"

EqComponent::EqComponent (IKivEqBands& bands, juce::AudioProcessorValueTreeState& hostTree)
{
    // The graph is created first, because the type strip it owns is configured next.
    graph = std::make_unique<KivGraphicEq<EqFilterAdvanced>> (bands);
    auto& strip = *graph->bandEditor->typeStrip;
    // The strip offers its first numSlots − 2 slots. With 8 slots, only types 0 to 5 can be picked
    // there.
    strip.numOfferedTypes = strip.numSlots - 2; // band pass and tilt only through the type box
    graph->setAlpha (0.4f);
    addAndMakeVisible (*graph);

    onButton = std::make_unique<KivTextButtonComponent> ("ON", false);
    onButton->onStateChange = [this] { followSwitch(); };
    addAndMakeVisible (*onButton);
    onAttachment = std::make_unique<KivButtonAttachment> (hostTree, paramEqOn, *onButton);
    // This call makes the alpha match the attached parameter value even if attaching raised no
    // state change.
    followSwitch();

    onButton->setColour (KivLookAndFeelBase::textColourId, juce::Colour (0xaacccccc));
    onButton->setColour (KivLookAndFeelBase::backgroundColourId, juce::Colour (0xff121212));
}

EqComponent::~EqComponent()
{
    // The attachment is released before the button it refers to.
    graph.reset();
    onAttachment.reset();
    onButton.reset();
}

void EqComponent::followSwitch()
{
    if (graph != nullptr && onButton != nullptr)
        graph->setAlpha (onButton->getToggleState() ? 1.0f : 0.4f);
}

void EqComponent::resized()
{
    onButton->setBounds (6, 6, 48, 30);
    // The graph fills the panel inside 6 px margins, and the ON button overlaps its top-left
    // corner. std::max keeps the sizes non-negative on panels narrower than 12 px.
    graph->setBounds (6, 6, std::max (0, getWidth() - 12), std::max (0, getHeight() - 12));
}
