#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KivCore;
class KivDisplay;
class EqComponent;

/** The FX panel over row 1: delay, reverb and the graphic EQ. The surface
    gives it the bounds of row 1 and adds it as the top-most child only while
    FX PANEL is on. For now only the EQ section is in place. */
class KivFxPanelComponent : public juce::Component
{
public:
    KivFxPanelComponent (KivCore& core, KivDisplay& display);
    ~KivFxPanelComponent() override;

    void resized() override;

private:
    std::unique_ptr<EqComponent> eqSection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivFxPanelComponent)
};
