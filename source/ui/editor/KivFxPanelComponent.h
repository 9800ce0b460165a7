#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class IKivEditorProcessor;
class KivDisplay;
class DelayComponent;
class ReverbComponent;
class EqComponent;

/** The FX panel over row 1: graphic EQ, delay and reverb side by side. The
    surface gives it the bounds of row 1 and adds it as the top-most child only
    while FX PANEL is on; its attachments stay connected while it is hidden. */
class KivFxPanelComponent : public juce::Component
{
public:
    KivFxPanelComponent (IKivEditorProcessor& core, KivDisplay& display);
    ~KivFxPanelComponent() override;

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    IKivEditorProcessor& core;
    KivDisplay& display;
    // Released in reverse: EQ, then delay, then reverb.
    std::unique_ptr<ReverbComponent> reverb;
    std::unique_ptr<DelayComponent> delay;
    std::unique_ptr<EqComponent> eq;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivFxPanelComponent)
};
