#pragma once

#include "ui/editor/KivMpeButtonComponent.h"
#include "ui/editor/KivMpeSliderComponent.h"
#include "ui/editor/KivSkewKnobComponent.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KivPropertiesBase;
class KivMpeProcessor;

/** The floating MPE settings panel (590 x 400, drawn at 0.8 and centred in
    the surface): MPE on, the pressure/timbre mixes, rise and fall, bipolar
    timbre, pressure skew and the MPE lock, written straight into the MPE
    processor's fields. The surface keeps it out of its children until the MPE
    settings trigger opens it. Takes no mouse events itself: a click between
    its widgets reaches the control beneath. Message thread only. */
class KivMpeSettingsComponent : public juce::Component,
                                public juce::ActionListener
{
public:
    KivMpeSettingsComponent (KivPropertiesBase& settings, KivMpeProcessor& processor, juce::Component& parent, int, int);
    ~KivMpeSettingsComponent() override;

    /** Re-reads the processor's MPE settings into the widgets. It writes
        nothing back: the knobs' 0.01 steps would otherwise round the stored
        values, and a preset saved after only looking would differ. */
    void updateSettings();

    /** Switches the close button off without notification (the surface closes
        the panel itself). */
    void switchCloseButtonOff();

    /** Centres the panel in the parent; the surface calls it from its own layout. */
    void resized() override;
    void paint (juce::Graphics& g) override;

    void actionListenerCallback (const juce::String& message) override;

private:
    void switchMpe();
    void layOut();

    KivPropertiesBase& settings;
    KivMpeProcessor& processor;
    juce::Component& parent;

    std::unique_ptr<KivMpeButtonComponent> onButton;
    std::unique_ptr<KivMpeSliderComponent> mpe1Knob, mpe2Knob, riseKnob, fallKnob;
    std::unique_ptr<KivMpeButtonComponent> bipolarButton;
    std::unique_ptr<KivSkewKnobComponent> skewKnob;
    std::unique_ptr<KivMpeButtonComponent> closeButton, lockButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivMpeSettingsComponent)
};
