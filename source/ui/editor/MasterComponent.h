#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "PanelControls.h"
#include "SynthPanel.h"
#include "ui/kit/KivComboBox.h"
#include "ui/kit/KivKnobComponent.h"
#include "ui/kit/KivTextButtonComponent.h"

#include <atomic>

class IKivEditorProcessor;
class KivDisplay;

/** The MASTER panel: volume, tune, octave, portamento, voices and the chord
    memory (REC, RESET, LOCK) with its status text. Its controls keep the
    widget kit's own colours.

    Note-ons reach it from the keyboard state on the message thread (on-screen
    keyboard) and on the audio thread (incoming MIDI). While REC is lit they
    record the note into the chord memory at once, which is lock-free. */
class MasterComponent : public SynthPanel,
                        public juce::MidiKeyboardState::Listener,
                        private juce::Timer
{
public:
    MasterComponent (IKivEditorProcessor& core, KivDisplay& display);
    ~MasterComponent() override;

    /** "ACTIVE" while a chord is stored and no recording runs, else "-". */
    juce::String getStatusText() const;

    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override {}

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override;
    void recClicked();
    void resetClicked();
    void clearChord (bool recording);

    IKivEditorProcessor& core;

    PanelControls::Slider<KivKnobComponent> tune, octave, portamentoTime, volume;
    PanelControls::Button<KivTextButtonComponent> portamentoOn, portamentoOverlap, roundRobin;
    PanelControls::Combo<KivComboBox> voices;
    std::unique_ptr<KivTextButtonComponent> lockButton, recButton, resetButton;

    // REC's toggle state: message thread writes, note-on callers read (relaxed is enough, a late note may miss).
    std::atomic<bool> recArmed { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterComponent)
};
