#pragma once

#include "engine/EqFilterAdvanced.h"
#include "ui/kit/KivButtonAttachment.h"
#include "ui/eq/KivGraphicEq.h"
#include "ui/kit/KivTextButtonComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The EQ panel of the FX panel: the "ON" switch of the host parameter
    "eqOn" and the response graph over the engine's six band records. The
    switch only dims the graph (alpha 0.4 while off); editing stays possible.
    The look and feel comes from the parent. Message thread only. */
class EqComponent : public juce::Component
{
public:
    /** bands: the engine's band records (they outlive the panel);
        hostTree: the host-visible parameter tree that holds "eqOn". */
    EqComponent (IKivEqBands& bands, juce::AudioProcessorValueTreeState& hostTree);
    ~EqComponent() override;

    void resized() override;
    void paint (juce::Graphics&) override {}

    std::unique_ptr<KivTextButtonComponent> onButton;
    std::unique_ptr<KivButtonAttachment> onAttachment;
    std::unique_ptr<KivGraphicEq<EqFilterAdvanced>> graph;

private:
    void followSwitch();
};
