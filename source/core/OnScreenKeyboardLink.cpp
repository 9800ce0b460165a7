/*
 * Carries notes both ways between the message-thread keyboard state and the audio thread. The
 * state's listener stamps each note played on screen into `played`. processBlock copies the
 * block's key messages into `incoming`, then drains `played` and spreads those notes over the
 * block by their stamps. The timer drains `incoming` into the state with `showing` set, so those
 * notes are not sent back to the audio thread.
 */
#include "core/OnScreenKeyboardLink.h"

namespace
{
    // What the state shows: complete note-ons, note-offs and all-notes-offs.
    bool changesKeys (const juce::uint8* data, int size) noexcept
    {
        // Only three-byte messages whose two data bytes are both below 0x80 count, so a short or
        // malformed message never reaches the state.
        if (size != 3 || data[1] >= 0x80 || data[2] >= 0x80)
            return false;
        const auto kind = data[0] & 0xf0;
        // Controller 123 on a 0xb0 status is all-notes-off.
        return kind == 0x90 || kind == 0x80 || (kind == 0xb0 && data[1] == 123);
    }

    constexpr int keptMilliseconds = 500;
}

OnScreenKeyboardLink::OnScreenKeyboardLink (juce::MidiKeyboardState& messageThreadState)
    : state (messageThreadState)
{
    state.addListener (this);
    startTimer (25);
}

OnScreenKeyboardLink::~OnScreenKeyboardLink()
{
    stopTimer();
    state.removeListener (this);
}

void OnScreenKeyboardLink::processBlock (juce::MidiBuffer& midi, int numSamples) noexcept
{
    for (const auto event : midi)
        if (changesKeys (event.data, event.numBytes))
            incoming.push (event.data, event.numBytes);

    size_t count = 0;
    // Everything played is drained, even past the 256 slots of `taken`; records beyond those slots
    // are discarded.
    played.drain ([&] (const Fifo::Record& record)
    {
        if (count < taken.size())
            taken[count++] = record;
    });
    if (count == 0 || numSamples <= 0)
        return;

    // Time stamps in milliseconds, spread over the block as the state does.
    const auto last = taken[count - 1].stamp;
    size_t first = 0;
    // The millisecond counter is unsigned, so the difference is taken before the cast and survives
    // the counter's wrap. The last record's difference is zero, so this loop stops inside the
    // array.
    while ((int) (last - taken[first].stamp) > keptMilliseconds)
        ++first;
    const auto start = taken[first].stamp;
    // Stamps 1000, 1010 and 1020 over 512 samples give a scale of 512 / 21 ≈ 24.4 and positions 0,
    // 244 and 488. The +1 keeps a single note, or notes with equal stamps, from dividing by zero.
    const double scale = numSamples / (double) ((int) (last - start) + 1);
    for (auto i = first; i < count; ++i)
    {
        const auto& record = taken[i];
        const auto position = juce::jlimit (0, numSamples - 1, juce::roundToInt ((int) (record.stamp - start) * scale));
        midi.addEvent (record.bytes, record.size, position);
    }
}

void OnScreenKeyboardLink::showIncomingNotes()
{
    const bool dropped = incoming.takeDropped();

    // This is set while the state is fed, so its listener calls do not push these notes into
    // `played` and back to the audio thread.
    showing = true;
    incoming.drain ([this] (const ShortMidiFifo<4096>::Record& record) { state.processNextMidiEvent (record.message()); });

    // Note-offs may be lost with what did not fit: show only the keys held down on the state itself.
    if (dropped)
        for (int note = 0; note < 128; ++note)
            for (int channel = 1; channel <= 16; ++channel)
                if (state.isNoteOn (channel, note) && (heldOnScreen[(size_t) note] & (1 << (channel - 1))) == 0)
                    state.processNextMidiEvent (juce::MidiMessage::noteOff (channel, note));
    showing = false;
}

void OnScreenKeyboardLink::handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    if (showing || ! juce::isPositiveAndBelow (note, 128))
        return;
    // Channels 1 to 16 map to bits 0 to 15 of the key's mask.
    heldOnScreen[(size_t) note] = (juce::uint16) (heldOnScreen[(size_t) note] | (1 << (channel - 1)));
    played.push (juce::MidiMessage::noteOn (channel, note, velocity), juce::Time::getMillisecondCounter());
}

void OnScreenKeyboardLink::handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float)
{
    if (! juce::isPositiveAndBelow (note, 128))
        return;
    // The bit is cleared even while showing, so a note-off from a block also releases the
    // on-screen hold.
    heldOnScreen[(size_t) note] = (juce::uint16) (heldOnScreen[(size_t) note] & ~(1 << (channel - 1)));
    if (! showing)
        played.push (juce::MidiMessage::noteOff (channel, note), juce::Time::getMillisecondCounter());
}
