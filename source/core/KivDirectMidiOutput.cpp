/*
 * Implements direct MIDI output in two halves. On the audio thread, queueBlock pushes each event
 * as a length-prefixed record into an AbstractFifo ring. On the message thread, a 5 ms timer calls
 * sendQueued, which pops the records, moves channel messages to the chosen channel and sends them
 * through the open Port. The default PortSystem wraps JUCE's MidiOutput and takes the module-wide
 * lock on every call. selectDevice closes and drains the ring before opening a new port.
 */
#include "core/KivDirectMidiOutput.h"

#include <mutex>

namespace
{
    // JUCE's MIDI ports share one ALSA client per module, made and dropped
    // without a lock. Hosts create and delete instances on several threads at
    // once, and each instance lists the ports as it starts: every call into
    // the ports takes this lock.
    std::mutex portsLock;

    class JuceMidiPort final : public KivDirectMidiOutput::Port
    {
    public:
        explicit JuceMidiPort (std::unique_ptr<juce::MidiOutput> o) : output (std::move (o)) {}

        // Closing under the lock keeps this port's teardown from overlapping another instance
        // listing or opening ports.
        ~JuceMidiPort() override
        {
            const std::lock_guard<std::mutex> lock (portsLock);
            output.reset();
        }

        void sendMessageNow (const juce::MidiMessage& message) override
        {
            const std::lock_guard<std::mutex> lock (portsLock);
            output->sendMessageNow (message);
        }

    private:
        std::unique_ptr<juce::MidiOutput> output;
    };

    class JuceMidiPorts final : public KivDirectMidiOutput::PortSystem
    {
    public:
        juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override
        {
            const std::lock_guard<std::mutex> lock (portsLock);
            return juce::MidiOutput::getAvailableDevices();
        }

        std::unique_ptr<KivDirectMidiOutput::Port> openDevice (const juce::String& identifier) override
        {
            const std::lock_guard<std::mutex> lock (portsLock);
            auto opened = juce::MidiOutput::openDevice (identifier);
            if (opened == nullptr)
                return {};
            return std::make_unique<JuceMidiPort> (std::move (opened));
        }
    };
}

// A null `ports` falls back to the JUCE-backed system.
KivDirectMidiOutput::KivDirectMidiOutput (std::unique_ptr<PortSystem> ports)
    : portSystem (ports != nullptr ? std::move (ports) : std::make_unique<JuceMidiPorts>())
{
}

KivDirectMidiOutput::~KivDirectMidiOutput()
{
    // The timer stops first, so no sendQueued runs while the port is being dropped.
    stopTimer();
    portOpen = false;
    output.reset();
}

juce::StringArray KivDirectMidiOutput::getMidiDevices()
{
    juce::StringArray names { noDeviceName };

    for (const auto& device : portSystem->getAvailableDevices())
        names.add (device.name);

    return names;
}

void KivDirectMidiOutput::selectDevice (juce::String& name)
{
    // portOpen is cleared first so queueBlock stops adding records. Once the port is gone,
    // sendQueued finds output null and pops every remaining record without sending it.
    portOpen.store (false, std::memory_order_release);
    output.reset();
    stopTimer();
    sendQueued(); // drops what the closed port did not take

    if (name == noDeviceName)
    {
        deviceName.clear();
        return;
    }

    // Every device with a matching name opens in turn and replaces the one before, so the last
    // match wins. With no match, output stays null and deviceName keeps its old value.
    for (const auto& device : portSystem->getAvailableDevices())
    {
        if (device.name != name)
            continue;

        output.reset();
        output = portSystem->openDevice (device.identifier);
        deviceName = name;
    }

    portOpen.store (output != nullptr, std::memory_order_release);
    // The timer runs only while a port is open.
    if (output != nullptr)
        startTimer (5);
}

namespace
{
    // Each record starts with its byte count as a native-order 32-bit int.
    constexpr int recordHeader = (int) sizeof (juce::int32);

    // Copies between a linear buffer and the two parts of a fifo region.
    void copyIn (juce::uint8* ring, int start1, int size1, int start2, int offset, const juce::uint8* from, int size) noexcept
    {
        // `offset` counts from the start of the record. Bytes below size1 land in the first part,
        // the rest in the second. For example, with size1 = 3 and start2 = 0, offset 4 writes
        // ring[1].
        for (int i = 0; i < size; ++i, ++offset)
            ring[offset < size1 ? start1 + offset : start2 + offset - size1] = from[i];
    }

    void copyOut (const juce::uint8* ring, int start1, int size1, int start2, int offset, juce::uint8* to, int size) noexcept
    {
        for (int i = 0; i < size; ++i, ++offset)
            to[i] = ring[offset < size1 ? start1 + offset : start2 + offset - size1];
    }
}

bool KivDirectMidiOutput::push (const juce::uint8* data, int size) noexcept
{
    if (data == nullptr || size <= 0)
        return false;

    // A 3-byte note-on takes 7 bytes. A record is written only whole: if the free space is smaller
    // than that, the event is dropped and false is returned, and queueBlock ignores that result.
    const int total = recordHeader + size;
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    ring.prepareToWrite (total, start1, size1, start2, size2);
    if (size1 + size2 < total)
        return false;

    const auto length = (juce::int32) size;
    copyIn (bytes.get(), start1, size1, start2, 0, reinterpret_cast<const juce::uint8*> (&length), recordHeader);
    copyIn (bytes.get(), start1, size1, start2, recordHeader, data, size);
    ring.finishedWrite (total);
    return true;
}

void KivDirectMidiOutput::queueBlock (const juce::MidiBuffer& midi, int midiChannel) noexcept
{
    if (! sendEnabled.load (std::memory_order_relaxed) || ! isOpen())
        return;

    // The channel is stored once per block. sendQueued reads it once per call, so every record
    // sent in that call goes to that channel.
    channel.store (midiChannel, std::memory_order_relaxed);

    // Time stamps are not used: the port sends at once.
    for (const auto metadata : midi)
        push (metadata.data, metadata.numBytes);
}

void KivDirectMidiOutput::sendQueued()
{
    const auto outputChannel = juce::jlimit (1, 16, channel.load (std::memory_order_relaxed));

    while (ring.getNumReady() >= recordHeader)
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        ring.prepareToRead (recordHeader, start1, size1, start2, size2);
        juce::int32 length = 0;
        copyOut (bytes.get(), start1, size1, start2, 0, reinterpret_cast<juce::uint8*> (&length), recordHeader);

        const int total = recordHeader + length;
        // The second prepareToRead asks for header plus body, so the body is read at offset
        // recordHeader within the same region.
        ring.prepareToRead (total, start1, size1, start2, size2);
        if (length <= 0 || size1 + size2 < total)
            break; // cannot happen: records are written whole

        // Scratch only grows, up to the largest record seen so far.
        if (length > scratchSize)
        {
            scratch.malloc ((size_t) length);
            scratchSize = length;
        }
        copyOut (bytes.get(), start1, size1, start2, recordHeader, scratch.get(), length);
        ring.finishedRead (total);

        // The record has already been consumed, which is how a closed port discards the queue.
        if (output == nullptr)
            continue;

        juce::MidiMessage message (scratch.get(), length);
        // Status bytes 0x80 to 0xEF are channel messages and take the chosen channel. System
        // messages from 0xF0 up are sent as they are.
        if (scratch[0] >= 0x80 && scratch[0] < 0xf0)
            message.setChannel (outputChannel);

        output->sendMessageNow (message);
    }
}
