#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/kit/KivComboBox.h"
#include "ui/kit/KivKnobComponent.h"
#include "ui/kit/KivSliderAttachment.h"
#include "ui/kit/KivTextButtonComponent.h"

#include <atomic>

class IKivEditorProcessor;
class KivDisplay;

/** The MASTER panel: volume, tune, octave, portamento, voices and the chord
    memory (REC, RESET, LOCK) with its status text. Its bounds come from the
    surface in logical pixels; it lays out its own controls in its own space
    and paints no background (the surface paints the frame and header).

    Note-ons reach it from the keyboard state on the message thread (on-screen
    keyboard) and on the audio thread (incoming MIDI). While REC is lit they
    record the note into the chord memory at once, which is lock-free. */
class MasterComponent : public juce::Component,
                        public juce::MidiKeyboardState::Listener,
                        private juce::Timer
{
public:
    MasterComponent (IKivEditorProcessor& core, KivDisplay& display);
    ~MasterComponent() override;

    /** Called by the surface for every colour scheme: the panel's own scheme
        entry and the scheme's TEXT entry. Sets the panel and text colours,
        nothing else: its controls keep the widget kit's own colours, and repaints. */
    void applyColours (juce::Colour panel, juce::Colour text);

    /** "ACTIVE" while a chord is stored and no recording runs, else "-". */
    juce::String getStatusText() const;

    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override {}

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Colour panelColour { 0xff851e1e };
    juce::Colour textColour { 0x00000000 };

private:
    void timerCallback() override;
    void recClicked();
    void resetClicked();
    void clearChord (bool recording);

    IKivEditorProcessor& core;

    std::unique_ptr<KivKnobComponent> tune;
    std::unique_ptr<KivSliderAttachment> tuneAttachment;
    std::unique_ptr<KivKnobComponent> octave;
    std::unique_ptr<KivSliderAttachment> octaveAttachment;
    std::unique_ptr<KivKnobComponent> portamentoTime;
    std::unique_ptr<KivSliderAttachment> portamentoTimeAttachment;
    std::unique_ptr<KivTextButtonComponent> portamentoOn;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> portamentoOnAttachment;
    std::unique_ptr<KivTextButtonComponent> portamentoOverlap;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> portamentoOverlapAttachment;
    std::unique_ptr<KivKnobComponent> volume;
    std::unique_ptr<KivSliderAttachment> volumeAttachment;
    std::unique_ptr<KivComboBox> voices;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> voicesAttachment;
    std::unique_ptr<KivTextButtonComponent> roundRobin;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> roundRobinAttachment;
    std::unique_ptr<KivTextButtonComponent> lockButton, recButton, resetButton;

    // REC's toggle state: message thread writes, note-on callers read (relaxed is enough, a late note may miss).
    std::atomic<bool> recArmed { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterComponent)
};
