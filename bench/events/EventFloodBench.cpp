// Cost of one block against the number of MIDI events it carries, through
// each built module as a host drives it: VST3 and VST2 through JUCE's hosting,
// VST2 also bare (our own minimal host: JUCE's VST2 hosting reads the block's
// MIDI echo back with MidiBuffer::addEvent, which is N^2 on the host's side,
// so what one block echoes is bounded), CLAP through our loader. Three kinds
// of flood: notes, an all-notes-off storm of controllers, and MPE (notes with
// bend, pressure and timbre on channels 2 to 16) with MPE on and off. A
// block's cost should grow in proportion to its events. Not a test: figures
// only.

#include "PluginHost.h"
#include "ClapTestHost.h"
#include "platform/midi/MidiEventAppender.h"
#include "pluginterfaces/vst2.x/aeffectx.h"

#include <dlfcn.h>

#include <array>
#include <chrono>
#include <cstring>
#include <cstdio>

namespace
{
    using Clock = std::chrono::steady_clock;
    // Events are spread over one block of this many samples; the bare VST2 module and the CLAP
    // instance are set to the same size.
    constexpr int blockSize = 512;

    // Wall-clock time on a steady clock, so a measured block includes whatever the loaded module
    // does on other threads.
    double secondsSince (Clock::time_point start) { return std::chrono::duration<double> (Clock::now() - start).count(); }

    enum class Flood { notes, controllers, mpe };
    const char* floodName (Flood f) { return f == Flood::notes ? "notes" : f == Flood::controllers ? "cc storm" : "mpe"; }

    // Event e and e+1 share a key, so each note-on (even e) is followed by its note-off (odd e);
    // keys run 36 to 95 and repeat after 60 pairs, e.g. e=120 gives 36 again.
    int keyOf (int e) { return 36 + (e / 2) % 60; }
    // Times rise with e and stay inside the block: for n=1000, e=999 gives 999*512/1000 = 511.
    int timeOf (int e, int n) { return (int) ((long long) e * blockSize / n); }

    // Event e of n, in time order over the block.
    std::array<juce::uint8, 3> eventOf (Flood flood, int e)
    {
        switch (flood)
        {
            case Flood::notes:
                // Channel 1 only: even events are note-ons at velocity 100, odd ones note-offs.
                return { (juce::uint8) (e % 2 == 0 ? 0x90 : 0x80), (juce::uint8) keyOf (e), (juce::uint8) (e % 2 == 0 ? 100 : 0) };
            case Flood::controllers:
                // Controller 123 with value 0, cycling the status through all sixteen channels.
                return { (juce::uint8) (0xb0 | (e % 16)), 123, 0 };
            case Flood::mpe:
            {
                // Each run of five events shares one channel (nibble 1 to 15, MIDI channels 2 to
                // 16) and one key from 40 to 87.
                const auto channel = (juce::uint8) (1 + (e / 5) % 15);
                const auto key = (juce::uint8) (40 + (e / 5) % 48);
                // Within a run: note-on, pitch bend, channel pressure, controller 74, then
                // note-off, so every note ends inside its own run.
                switch (e % 5)
                {
                    case 0: return { (juce::uint8) (0x90 | channel), key, 100 };
                    case 1: return { (juce::uint8) (0xe0 | channel), (juce::uint8) (e % 128), 0x48 };
                    case 2: return { (juce::uint8) (0xd0 | channel), (juce::uint8) (e % 128), 0 };
                    case 3: return { (juce::uint8) (0xb0 | channel), 74, (juce::uint8) (e % 128) };
                    default: return { (juce::uint8) (0x80 | channel), key, 0 };
                }
            }
        }
        // Not reached for any of the three floods.
        return {};
    }

    // Channel pressure and program change carry two bytes, so the pressure events drop their third
    // byte; everything else is sent as three.
    int lengthOf (juce::uint8 status) { return (status & 0xf0) == 0xd0 || (status & 0xf0) == 0xc0 ? 2 : 3; }

    double hostedBlock (juce::AudioPluginInstance& plugin, Flood flood, int n)
    {
        juce::MidiBuffer midi;
        // Room is reserved before appending, twelve bytes per event.
        midi.ensureSize ((size_t) n * 12);
        // Built by appending: the host's own share stays linear.
        MidiEventAppender appender { midi };
        for (int e = 0; e < n; ++e)
        {
            const auto bytes = eventOf (flood, e);
            appender.add (bytes.data(), lengthOf (bytes[0]), timeOf (e, n));
        }
        juce::AudioBuffer<float> buffer (2, blockSize);
        // Only processBlock is timed; building the MIDI buffer is not.
        const auto start = Clock::now();
        plugin.processBlock (buffer, midi);
        return secondsSince (start);
    }

    double clapBlock (claptest::Instance& instance, Flood flood, int n)
    {
        claptest::EventList in, out;
        in.events.reserve ((size_t) n);
        for (int e = 0; e < n; ++e)
        {
            const auto time = (uint32_t) timeOf (e, n);
            // The note flood goes in as CLAP note events at velocity 0.8; the other floods go in
            // as raw MIDI events.
            if (flood == Flood::notes)
                in.add (claptest::note (e % 2 == 0 ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF, (int16_t) keyOf (e), 0.8, time));
            else
            {
                const auto bytes = eventOf (flood, e);
                in.add (claptest::midi (bytes[0], bytes[1], bytes[2], time));
            }
        }
        const auto start = Clock::now();
        instance.process (blockSize, in, out);
        return secondsSince (start);
    }

    /** Sets the CLAP parameter of that name. */
    void setClapParameter (claptest::Instance& instance, const char* name, double value)
    {
        // With no params extension the loop does nothing; every parameter whose name matches is
        // set, not just the first.
        auto* params = instance.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
        for (uint32_t i = 0; params != nullptr && i < params->count (instance.plugin); ++i)
        {
            clap_param_info_t info {};
            if (params->get_info (instance.plugin, i, &info) && std::strcmp (info.name, name) == 0)
            {
                claptest::EventList in, out;
                in.add (claptest::paramValue (info.id, value));
                // Applied through flush, since this runs before the instance is started.
                params->flush (instance.plugin, &in.in, &out.out);
            }
        }
    }

    // The bare VST2 module: effProcessEvents then processReplacing, with a
    // host callback that ignores what the plug-in sends back.
    VstIntPtr bareHost (AEffect*, int opcode, int, VstIntPtr, void*, float)
    {
        // Reports host version 2400 and answers every other request with 0.
        return opcode == audioMasterVersion ? 2400 : 0;
    }

    struct BareVst2
    {
        BareVst2()
        {
            handle = dlopen (KIV_VST2_PATH, RTLD_NOW | RTLD_LOCAL);
            using Main = AEffect* (*) (audioMasterCallback);
            auto main = handle != nullptr ? reinterpret_cast<Main> (dlsym (handle, "VSTPluginMain")) : nullptr;
            // A failed load or missing entry point leaves effect null; the constructor then
            // returns early and main checks for it.
            effect = main != nullptr ? main (bareHost) : nullptr;
            if (effect == nullptr)
                return;
            // Open, sample rate and block size are set before the module is switched on, which
            // processing needs.
            effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0.0f);
            effect->dispatcher (effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
            effect->dispatcher (effect, effSetBlockSize, 0, blockSize, nullptr, 0.0f);
            effect->dispatcher (effect, effMainsChanged, 0, 1, nullptr, 0.0f);
        }

        ~BareVst2()
        {
            // Switched off and closed in reverse order before the library is unloaded.
            if (effect != nullptr)
            {
                effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0.0f);
                effect->dispatcher (effect, effClose, 0, 0, nullptr, 0.0f);
            }
            if (handle != nullptr)
                dlclose (handle);
        }

        // Value is in the 0 to 1 range; effect must be non-null, which main checks before calling.
        void setParameter (const char* name, float value)
        {
            for (int i = 0; i < effect->numParams; ++i)
            {
                char text[256] {};
                effect->dispatcher (effect, effGetParamName, i, 0, text, 0.0f);
                if (std::strcmp (text, name) == 0)
                    effect->setParameter (effect, i, value);
            }
        }

        double block (Flood flood, int n)
        {
            // The VstMidiEvent storage must outlive the dispatch, since the slots point into it.
            std::vector<VstMidiEvent> events ((size_t) n);
            // One allocation holds the VstEvents header followed by n pointer slots.
            std::vector<char> list (sizeof (VstEvents) + sizeof (VstEvent*) * (size_t) n);
            auto* header = reinterpret_cast<VstEvents*> (list.data());
            header->numEvents = n;
            auto** slots = reinterpret_cast<VstEvent**> (list.data() + sizeof (VstEvents));
            for (int e = 0; e < n; ++e)
            {
                auto& m = events[(size_t) e];
                m.type = kVstMidiType;
                m.byteSize = (int) sizeof (VstMidiEvent);
                m.deltaFrames = timeOf (e, n);
                const auto bytes = eventOf (flood, e);
                // Three bytes are copied even for two-byte messages; their third byte is 0.
                std::memcpy (m.midiData, bytes.data(), bytes.size());
                slots[e] = reinterpret_cast<VstEvent*> (&m);
            }
            std::vector<float> left (blockSize), right (blockSize);
            float* outs[] = { left.data(), right.data() };

            // Timed span covers both delivering the events and rendering the block.
            const auto start = Clock::now();
            effect->dispatcher (effect, effProcessEvents, 0, 0, header, 0.0f);
            effect->processReplacing (effect, nullptr, outs, blockSize);
            return secondsSince (start);
        }

        void* handle = nullptr;
        AEffect* effect = nullptr;
    };

    template <typename BlockFn>
    void row (const char* format, Flood flood, bool mpe, int n, BlockFn&& block)
    {
        // The first call is discarded; then the best of three takes is kept, e.g. 2 ms for 10000
        // events prints 200 ns per event.
        block (n); // warm-up: buffers grow once
        double best = 1.0e9;
        for (int take = 0; take < 3; ++take)
            best = std::min (best, block (n));
        // The MPE column is filled only for the MPE flood.
        std::printf ("%-5s %-8s %-7s %8d events  %10.3f ms  %8.1f ns/event\n", format, floodName (flood),
                     flood == Flood::mpe ? (mpe ? "MPE on" : "MPE off") : "", n, best * 1000.0, best * 1.0e9 / n);
        // Flushed after each row so progress shows during the long runs.
        std::fflush (stdout);
    }

    struct Setting
    {
        Flood flood;
        bool mpe;
    };

    // The MPE flood runs twice, with MPE on and off; the other floods run with MPE off.
    const Setting settings[] = { { Flood::notes, false }, { Flood::controllers, false }, { Flood::mpe, true }, { Flood::mpe, false } };
}

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int counts[] = { 100, 1000, 2500, 10000, 20000, 50000, 100000 };

    for (auto format : { kivtest::Format::vst3, kivtest::Format::vst2 })
    {
        for (const auto setting : settings)
        {
            // A fresh instance per setting, so each flood starts without the previous one's notes;
            // a load failure skips the rest of that format.
            auto plugin = kivtest::load (format, 48000.0, blockSize);
            if (plugin == nullptr)
            {
                std::printf ("%s: module not loaded\n", kivtest::formatName (format));
                break;
            }
            for (auto* parameter : plugin->getParameters())
                if (parameter->getName (100) == "MPE")
                    parameter->setValueNotifyingHost (setting.mpe ? 1.0f : 0.0f);
            // Prepared only after MPE is set.
            plugin->prepareToPlay (48000.0, blockSize);
            for (int n : counts)
                row (kivtest::formatName (format), setting.flood, setting.mpe, n,
                     [&] (int count) { return hostedBlock (*plugin, setting.flood, count); });
            plugin->releaseResources();
        }
    }

    for (const auto setting : settings)
    {
        // A new module load per setting; the destructor closes and unloads it at the end of each
        // pass.
        BareVst2 bare;
        if (bare.effect == nullptr)
        {
            std::printf ("bare VST2: module not loaded\n");
            break;
        }
        bare.setParameter ("MPE", setting.mpe ? 1.0f : 0.0f);
        for (int n : counts)
            row ("VST2*", setting.flood, setting.mpe, n, [&] (int count) { return bare.block (setting.flood, count); });
    }

    for (const auto setting : settings)
    {
        claptest::Host host;
        claptest::Instance instance (claptest::sharedModule(), host);
        if (instance.plugin == nullptr || ! instance.initialised)
        {
            std::printf ("CLAP: module not loaded\n");
            break;
        }
        // Set before start so the value is in place when processing begins; a failed start ends
        // the CLAP rows.
        setClapParameter (instance, "MPE", setting.mpe ? 1.0 : 0.0);
        if (! instance.start (48000.0, blockSize))
            break;
        for (int n : counts)
            row ("CLAP", setting.flood, setting.mpe, n, [&] (int count) { return clapBlock (instance, setting.flood, count); });
    }
    return 0;
}
