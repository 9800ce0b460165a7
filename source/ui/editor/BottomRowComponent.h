#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/editor/PanelControls.h"
#include "ui/kit/KivButtonToggleSlider.h"
#include "ui/kit/KivComboBox.h"
#include "ui/kit/KivKnobComponent.h"

class IKivEditorProcessor;
class KivDisplay;

/** The strip of performance controls under the third row: voice assign with
    unison detune and width, aftertouch, arpeggiator and chorus. Its bounds
    come from the surface in logical pixels. For now an empty strip in its
    place. */
class BottomRowComponent : public juce::Component
{
public:
    BottomRowComponent (IKivEditorProcessor& core, KivDisplay& display);
    ~BottomRowComponent() override;

    /** Called by the surface for every colour scheme with the MODES, AT and
        CHORUS entries and the TEXT entry: stores them and gives the voice-assign,
        aftertouch and chorus switches their colours; repaints. */
    void applyColours (juce::Colour modes, juce::Colour aftertouch, juce::Colour chorus, juce::Colour text);

    juce::Colour modesColour { 0x00000000 }, aftertouchColour { 0x00000000 }, chorusColour { 0x00000000 };
    juce::Colour textColour { 0x00000000 };

private:
    void paint (juce::Graphics& g) override;
    void resized() override;

    PanelControls::Slider<KivButtonToggleSlider> assignMode, aftertouchSelect, chorusMode;
    PanelControls::Slider<KivKnobComponent> unisonDetune, unisonWidth, aftertouchAmount, arpRate;
    PanelControls::Combo<KivComboBox> arpMode, arpRange, arpSync;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BottomRowComponent)
};
