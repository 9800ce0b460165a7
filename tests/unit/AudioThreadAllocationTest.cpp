// Steady-state blocks must not allocate on the audio thread: every heap
// allocation inside processBlock is counted while the test's flag is up.

#include "KivCoreInternals.h"
#include "SynthEngineInternals.h"
#include "processor/KivCore.h"
#include "core/KivDirectMidiOutput.h"
#include "core/KivMidiProcessorBase.h"
#include "effects/DelayEngine.h"
#include "effects/ReverbEngine.h"
#include "engine/SynthEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

namespace
{
    thread_local bool counting = false;
    std::atomic<int> allocations { 0 };

    void count() noexcept
    {
        if (counting)
            allocations.fetch_add (1, std::memory_order_relaxed);
    }
}

// glibc lets the executable interpose its allocator entry points; JUCE's
// containers use malloc directly, operator new ends up here too.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);

    void* malloc (std::size_t size) { count(); return __libc_malloc (size); }
    void* calloc (std::size_t n, std::size_t size) { count(); return __libc_calloc (n, size); }
    void* realloc (void* p, std::size_t size) { count(); return __libc_realloc (p, size); }
    void* memalign (std::size_t alignment, std::size_t size) { count(); return __libc_memalign (alignment, size); }
    void* aligned_alloc (std::size_t alignment, std::size_t size) { count(); return __libc_memalign (alignment, size); }
    int posix_memalign (void** out, std::size_t alignment, std::size_t size)
    {
        count();
        *out = __libc_memalign (alignment, size);
        return *out != nullptr ? 0 : 12; // ENOMEM
    }
}

TEST (AudioThread, SteadyStateBlocksWithNotesWheelsControllersAndEffectsDoNotAllocate)
{
    KivCore core;
    core.setRateAndBufferSizeDetails (48000.0, 256);
    core.prepareToPlay (48000.0, 256);
    core.getParams().midiMap.parameterIds[74] = paramVcfCutoff;
    for (const auto& id : { paramEqOn, paramDelayOn, paramReverbOn })
        core.getParams().getParameter (id)->setValueNotifyingHost (1.0f);
    for (auto& band : core.getEngine().getEqBands())
    {
        band.setOn (true);
        band.setEnabled (true);
    }
    core.getEngine().applyParameterChanges(); // as the next block starts
    ASSERT_TRUE (SynthEngineInternals::shared (core.getEngine()).eqOn);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    // Not the hold pedal: JUCE's MPE instrument, which sees every message,
    // resizes its note list when the pedal lets sustained notes go.
    auto block = [&] (int index)
    {
        midi.clear();
        const int note = 48 + (index % 24);
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), 3);
        midi.addEvent (juce::MidiMessage::channelPressureChange (1, index % 128), 50);
        midi.addEvent (juce::MidiMessage::aftertouchChange (1, note, 64), 60);
        for (int i = 0; i < 8; ++i)
            midi.addEvent (juce::MidiMessage::pitchWheel (1, (index * 8 + i) % 16384), 70 + i);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, index % 128), 90);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, index % 128), 91);
        midi.addEvent (juce::MidiMessage::noteOff (1, note), 200);
        buffer.clear();

        counting = index >= 50; // the first blocks set up and fill the queues
        core.processBlock (buffer, midi);
        counting = false;

        // The message thread's hand-over timer, between blocks.
        KivCoreInternals::midiProcessorBase (core).timerCallback();
    };

    for (int i = 0; i < 300; ++i)
        block (i);

    EXPECT_EQ (allocations.load(), 0);
    EXPECT_TRUE (KivCoreInternals::midiProcessorBase (core).parameterChanges.isEmpty());
}

TEST (AudioThread, DelayAndReverbTakeAPreparedRateWithoutAllocating)
{
    KivCore core;
    for (double rate : { 96000.0, 44100.0, 192000.0 })
    {
        core.prepareToPlay (rate, 256); // the host announces the rate; the first block applies it
        const int before = allocations.load();
        counting = true;
        KivCoreInternals::reverbEngine (core).initialize ((float) rate);
        KivCoreInternals::delayEngine (core).setSampleRate ((float) rate);
        counting = false;
        EXPECT_EQ (allocations.load() - before, 0) << rate;
    }
}

// The direct MIDI output with a port open: each block's events, SysEx among
// them, leave the audio thread without an allocation (nor a message posted,
// which allocates in JUCE's queue) and reach the port from the message thread.
TEST (AudioThread, DirectMidiOutputWithAPortOpenDoesNotAllocate)
{
    struct Ports : KivDirectMidiOutput::PortSystem
    {
        struct Port : KivDirectMidiOutput::Port
        {
            explicit Port (std::vector<juce::MidiMessage>& s) : sent (s) {}
            void sendMessageNow (const juce::MidiMessage& m) override { sent.push_back (m); }
            std::vector<juce::MidiMessage>& sent;
        };

        juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override { return { juce::MidiDeviceInfo ("Out", "out") }; }
        std::unique_ptr<KivDirectMidiOutput::Port> openDevice (const juce::String&) override { return std::make_unique<Port> (sent); }
        std::vector<juce::MidiMessage> sent;
    };

    KivCore core;
    auto* ports = new Ports();
    auto& output = KivCoreInternals::directMidiOutputOwner (core);
    output = std::make_unique<KivDirectMidiOutput> (std::unique_ptr<KivDirectMidiOutput::PortSystem> (ports));
    juce::String name ("Out");
    output->selectDevice (name);
    ASSERT_TRUE (output->isOpen());
    core.getParams().getParameter (paramSysexEnabled)->setValueNotifyingHost (1.0f);
    core.getEngine().applyParameterChanges(); // as the next block starts
    ASSERT_TRUE (output->sendEnabled.load());
    core.setRateAndBufferSizeDetails (48000.0, 256);
    core.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    const juce::uint8 otherMaker[] = { 0xf0, 0x43, 0x10, 0x4c, 0x00, 0x00, 0x7e, 0x00, 0x01, 0x02, 0x03, 0xf7 };
    const int blocks = 200, counted = 150;
    const int before = allocations.load();
    for (int index = 0; index < blocks; ++index)
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + index % 24, (juce::uint8) 90), 3);
        midi.addEvent (otherMaker, (int) sizeof (otherMaker), 20);
        midi.addEvent (juce::MidiMessage::noteOff (1, 48 + index % 24), 200);
        buffer.clear();

        counting = index >= blocks - counted;
        core.processBlock (buffer, midi);
        counting = false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    EXPECT_EQ (allocations.load() - before, 0);

    const auto count = [ports, &otherMaker]
    {
        int notes = 0, sysex = 0;
        for (const auto& m : ports->sent)
        {
            notes += m.isNoteOnOrOff() ? 1 : 0;
            sysex += juce::MemoryBlock (m.getRawData(), (size_t) m.getRawDataSize()) == juce::MemoryBlock (otherMaker, sizeof (otherMaker)) ? 1 : 0;
        }
        return std::make_pair (notes, sysex);
    };
    for (int tries = 0; tries < 500 && count() != std::make_pair (2 * blocks, blocks); ++tries)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (count(), std::make_pair (2 * blocks, blocks));
}
