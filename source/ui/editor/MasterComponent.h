#pragma once

#include "platform/screen/KivTimerWhileShowing.h"
#include <juce_audio_basics/juce_audio_basics.h>

#include "ui/editor/PanelControls.h"
#include "ui/editor/SynthPanel.h"
#include "ui/kit/KivComboBox.h"
#include "ui/kit/KivKnobComponent.h"
#include "ui/kit/KivTextButtonComponent.h"


class IKivChordMemory;
class IKivEditorProcessor;
class KivDisplay;

/** The MASTER panel: volume, tune, octave, portamento, voices and the chord
    memory (REC, RESET, LOCK) with its status text. Its controls keep the
    widget kit's own colours.

    While REC is lit the block processing records every note-on it plays
    (incoming MIDI and the on-screen keyboard) into the chord memory, which is
    lock-free. */
class MasterComponent : public SynthPanel,
                        private juce::Timer
{
public:
    MasterComponent (IKivEditorProcessor& core, KivDisplay& display);
    ~MasterComponent() override;

    /** "ACTIVE" while a chord is stored and no recording runs, else "-". */
    juce::String getStatusText() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override;
    void recClicked();
    void resetClicked();

    IKivChordMemory& chord;

    PanelControls::Slider<KivKnobComponent> tune, octave, portamentoTime, volume;
    PanelControls::Button<KivTextButtonComponent> portamentoOn, portamentoOverlap, roundRobin;
    PanelControls::Combo<KivComboBox> voices;
    std::unique_ptr<KivTextButtonComponent> lockButton, recButton, resetButton;

    KivTimerWhileShowing ticking { *this, *this, 500 };   // last: stops before the rest goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterComponent)
};
