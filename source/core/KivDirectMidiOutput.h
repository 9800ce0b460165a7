#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <atomic>
#include <memory>

/** Sends each block's MIDI straight to a hardware output port of the machine:
    the audio thread copies the block's events into a ring of fixed size (an
    event that does not fit is dropped), a timer that runs while a port is
    open sends them on the message thread with channel messages moved to the
    chosen channel. */
class KivDirectMidiOutput : private juce::Timer
{
public:
    /** One open port. */
    class Port
    {
    public:
        virtual ~Port() = default;
        virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
    };

    /** The machine's MIDI output ports; tests put their own in its place. */
    class PortSystem
    {
    public:
        virtual ~PortSystem() = default;
        virtual juce::Array<juce::MidiDeviceInfo> getAvailableDevices() = 0;
        /** Null when the port cannot be opened. */
        virtual std::unique_ptr<Port> openDevice (const juce::String& identifier) = 0;
    };

    /** Uses JUCE's MIDI outputs (ALSA sequencer on Linux) unless given `ports`. */
    explicit KivDirectMidiOutput (std::unique_ptr<PortSystem> ports = {});
    ~KivDirectMidiOutput() override;

    /** "No Device" followed by the name of every output port. Message thread. */
    juce::StringArray getMidiDevices();

    /** Closes the open port, then opens the port called `name` (the last one
        listed when several share it). "No Device" clears the name; an unknown
        name leaves it as it was. Message thread. */
    void selectDevice (juce::String& name);

    /** True while a port is open. Any thread. */
    bool isOpen() const noexcept { return portOpen.load (std::memory_order_acquire); }

    /** The name to store in the settings at shut-down. */
    juce::String getNameForSettings() const { return deviceName.isEmpty() ? juce::String ("Plug-in Out") : deviceName; }

    /** Audio thread, after the block's MIDI is complete: queues the block's
        events for the port when sending is on and a port is open. Neither
        allocates nor posts. */
    void queueBlock (const juce::MidiBuffer& midi, int midiChannel) noexcept;

    /** Message thread: sends what the blocks queued (dropped while no port
        is open). The timer calls it. */
    void sendQueued();

    /** True while events wait to be sent. Message thread. */
    bool hasQueued() const noexcept { return ring.getNumReady() > 0; }

    const juce::String noDeviceName { "No Device" };

    juce::String deviceName;                // message thread only
    std::atomic<bool> sendEnabled { false }; // engine's listener writes ("sysexEnabled"), audio thread reads
    std::unique_ptr<Port> output;            // message thread only; others ask isOpen()
    std::atomic<int> channel { 1 };          // audio thread writes before queueing, message thread reads

    /** Ring size in bytes: each event takes its bytes and four more. */
    static constexpr int ringBytes = 1 << 16;

private:
    void timerCallback() override { sendQueued(); }
    bool push (const juce::uint8* data, int size) noexcept;

    std::unique_ptr<PortSystem> portSystem;
    std::atomic<bool> portOpen { false };

    // The audio thread writes records (size, then bytes), the message thread reads.
    std::unique_ptr<juce::uint8[]> bytes { new juce::uint8[(size_t) ringBytes] };
    juce::AbstractFifo ring { ringBytes };
    juce::HeapBlock<juce::uint8> scratch;   // message thread only
    int scratchSize = 0;

    JUCE_DECLARE_NON_COPYABLE (KivDirectMidiOutput)
};
