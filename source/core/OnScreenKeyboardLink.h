#pragma once

#include "core/ShortMidiFifo.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>

/** Joins the on-screen keyboard's state (a juce::MidiKeyboardState, which the
    message thread alone touches) to the audio thread without its lock. Notes
    played on the state travel to the audio thread through one bounded fifo
    and join the next block's MIDI, spread over the block as they were played;
    the notes a block brings in travel back through another and reach the
    state on the message thread (this object's timer), which lights the keys
    and lets them go (all-notes-off included). */
class OnScreenKeyboardLink : private juce::MidiKeyboardState::Listener,
                             private juce::Timer
{
public:
    explicit OnScreenKeyboardLink (juce::MidiKeyboardState& messageThreadState);
    ~OnScreenKeyboardLink() override;

    /** Audio thread: passes the block's note-ons, note-offs and all-notes-offs
        on towards the state, then adds the notes played on the state since
        the last block (those played more than half a second before the last
        one are dropped, as the state itself does). */
    void processBlock (juce::MidiBuffer& midi, int numSamples) noexcept;

    /** Message thread: shows in the state what the blocks brought in (the
        timer does this every 25 ms). */
    void showIncomingNotes();

private:
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void timerCallback() override { showIncomingNotes(); }

    using Fifo = ShortMidiFifo<256>;

    juce::MidiKeyboardState& state;
    Fifo played;                          // the state's listener writes (message thread), the audio thread reads
    ShortMidiFifo<4096> incoming;         // the audio thread writes, the message thread reads
    std::array<Fifo::Record, 256> taken;  // audio thread only: the played notes of one block
    bool showing = false;                 // message thread only: the state's listener calls are the blocks' notes
    std::array<juce::uint16, 128> heldOnScreen {}; // message thread only: channel bits of keys played down on the state

    JUCE_DECLARE_NON_COPYABLE (OnScreenKeyboardLink)
};
