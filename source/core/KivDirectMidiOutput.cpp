#include "KivDirectMidiOutput.h"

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

KivDirectMidiOutput::KivDirectMidiOutput (std::unique_ptr<PortSystem> ports)
    : portSystem (ports != nullptr ? std::move (ports) : std::make_unique<JuceMidiPorts>())
{
}

KivDirectMidiOutput::~KivDirectMidiOutput()
{
    cancelPendingUpdate();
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
    portOpen.store (false, std::memory_order_release);
    output.reset();

    if (name == noDeviceName)
    {
        deviceName.clear();
        return;
    }

    for (const auto& device : portSystem->getAvailableDevices())
    {
        if (device.name != name)
            continue;

        output.reset();
        output = portSystem->openDevice (device.identifier);
        deviceName = name;
    }

    portOpen.store (output != nullptr, std::memory_order_release);
}

void KivDirectMidiOutput::queueBlock (const juce::MidiBuffer& midi, int midiChannel)
{
    if (! sendEnabled.load (std::memory_order_relaxed) || ! isOpen())
        return;

    channel.store (midiChannel, std::memory_order_relaxed);

    for (const auto metadata : midi)
    {
        auto message = metadata.getMessage();
        message.setTimeStamp (metadata.samplePosition);
        events.produce (message);
    }

    if (! midi.isEmpty())
        triggerAsyncUpdate();
}

void KivDirectMidiOutput::handleAsyncUpdate()
{
    const auto outputChannel = juce::jlimit (1, 16, channel.load (std::memory_order_relaxed));
    juce::MidiMessage message;

    while (events.consume (message))
    {
        if (output == nullptr)
            continue;

        if (message.getRawDataSize() > 0 && message.getRawData()[0] >= 0x80 && message.getRawData()[0] < 0xf0)
            message.setChannel (outputChannel);

        output->sendMessageNow (message);
    }
}
