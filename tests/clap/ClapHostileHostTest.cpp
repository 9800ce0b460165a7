// The CLAP module driven as a careless or hostile host drives it: stray MIDI
// bytes of every kind, floods of MIDI, a state stream that never ends and
// instances made on several threads at once.

#include "ClapTestHost.h"
#if KIV_WATCH_AUDIO_THREAD
 #include "host/AudioThreadWatch.h"
#endif

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <pthread.h>

#if KIV_WATCH_AUDIO_THREAD
// Threads started by anyone in the process, the module included: the test
// program exports this pthread_create, so the module's calls land here.
namespace { std::atomic<int> threadsStarted { 0 }; }

extern "C" __attribute__ ((visibility ("default")))
int pthread_create (pthread_t* thread, const pthread_attr_t* attributes, void* (*function) (void*), void* argument)
{
    using Create = int (*) (pthread_t*, const pthread_attr_t*, void* (*) (void*), void*);
    static const auto real = reinterpret_cast<Create> (dlsym (RTLD_NEXT, "pthread_create"));
    ++threadsStarted;
    return real (thread, attributes, function, argument);
}
#endif

using namespace claptest;

namespace
{
    struct Started
    {
        Started() : instance (std::make_unique<Instance> (sharedModule(), host)) {}

        bool ok() { return instance->initialised && instance->start (48000.0, 256); }

        clap_process_status run (EventList& in)
        {
            EventList out;
            return instance->process (256, in, out);
        }

        bool finite() const
        {
            for (uint32_t i = 0; i < 256; ++i)
                if (! std::isfinite (instance->left[i]) || ! std::isfinite (instance->right[i]))
                    return false;
            return true;
        }

        float peak() const
        {
            float p = 0.0f;
            for (uint32_t i = 0; i < 256; ++i)
                p = std::max ({ p, std::abs (instance->left[i]), std::abs (instance->right[i]) });
            return p;
        }

        Host host;
        std::unique_ptr<Instance> instance;
    };
}

// Every status byte alone and with one to three data bytes, as a MIDI event
// and as a SysEx event of that many bytes: each block comes back finite and a
// note still sounds afterwards.
TEST (ClapHostileHost, EveryStatusByteAloneOrWithDataBytes)
{
    ASSERT_NE (sharedModule().factory, nullptr);
    Started p;
    ASSERT_TRUE (p.ok());

    const uint8_t data[] = { 0x3c, 0x64, 0x01 };
    for (int status = 0x80; status <= 0xff; ++status)
    {
        EventList in;
        uint8_t bytes[4][4] {};
        for (int dataBytes = 0; dataBytes <= 3; ++dataBytes)
        {
            auto& b = bytes[dataBytes];
            b[0] = (uint8_t) status;
            for (int i = 0; i < dataBytes; ++i)
                b[i + 1] = data[i];

            in.add (midi (b[0], dataBytes > 0 ? b[1] : 0, dataBytes > 1 ? b[2] : 0, (uint32_t) (10 * dataBytes)));

            clap_event_midi_sysex_t sysex {};
            sysex.header = header (CLAP_EVENT_MIDI_SYSEX, sizeof (sysex), (uint32_t) (10 * dataBytes + 1));
            sysex.buffer = b;
            sysex.size = (uint32_t) (1 + dataBytes);
            in.add (sysex);
        }
        ASSERT_EQ (p.run (in), CLAP_PROCESS_CONTINUE) << "status " << status;
        ASSERT_TRUE (p.finite()) << "status " << status;
    }

    EventList off, on, none;
    off.add (midi (0xb0, 123, 0, 0));
    on.add (note (CLAP_EVENT_NOTE_ON, 60, 0.8, 0));
    float peak = 0.0f;
    ASSERT_EQ (p.run (off), CLAP_PROCESS_CONTINUE);
    ASSERT_EQ (p.run (on), CLAP_PROCESS_CONTINUE);
    for (int block = 0; block < 40; ++block)
    {
        ASSERT_EQ (p.run (none), CLAP_PROCESS_CONTINUE);
        ASSERT_TRUE (p.finite());
        peak = std::max (peak, p.peak());
    }
    EXPECT_GT (peak, 1.0e-3f);
}

// An all-notes-off storm of 8192 controllers in one block: the block's MIDI
// goes back to the host, but at most 2048 events of it, the first ones in
// their order.
TEST (ClapHostileHost, DenseMidiEchoIsBoundedPerBlock)
{
    ASSERT_NE (sharedModule().factory, nullptr);
    Started p;
    ASSERT_TRUE (p.ok());

    constexpr int numEvents = 8192;
    for (int block = 0; block < 3; ++block)
    {
        EventList in, out;
        for (int e = 0; e < numEvents; ++e)
            in.add (midi ((uint8_t) (0xb0 | (e % 16)), 123, 0, (uint32_t) (e * 256 / numEvents)));
        ASSERT_EQ (p.instance->process (256, in, out), CLAP_PROCESS_CONTINUE);
        ASSERT_TRUE (p.finite());

        const auto echoed = out.all<clap_event_midi_t> (CLAP_EVENT_MIDI);
        ASSERT_GT (echoed.size(), 16u);
        for (size_t i = 0; i < 16; ++i)
            EXPECT_TRUE (echoed[i].data[0] == (0xb0 | i) && echoed[i].data[1] == 123) << "event " << i;
        EXPECT_FALSE (out.outOfOrder);
        EXPECT_LE (echoed.size(), 2048u) << "events sent back in block " << block;
    }
}

// Five notes, then 30,000 controllers in one block, more than the block's
// room for the host's MIDI holds, then what ends the notes, last: whatever
// the kind of ending, the notes fall silent after their release. Rendered
// offline, where the hold pedal reaches its parameter within the block.
TEST (ClapHostileHost, NotesEndAfterAFloodPastTheMidiRoom)
{
    ASSERT_NE (sharedModule().factory, nullptr);
    constexpr uint32_t frames = 256;
    constexpr int flood = 30000;
    const int keys[] = { 48, 55, 60, 64, 67 };

    struct Case
    {
        const char* name;
        bool pedal;                                              // held from before the notes
        std::function<void (EventList&, int key, uint32_t at)> end; // one per note, after the flood
        std::function<void (EventList&, uint32_t at)> endAll;       // once, after the flood
    };
    const Case cases[] = {
        { "note-off events", false, [] (EventList& in, int key, uint32_t at) { in.add (note (CLAP_EVENT_NOTE_OFF, (int16_t) key, 0.5, at)); }, {} },
        { "MIDI note-offs", false, [] (EventList& in, int key, uint32_t at) { in.add (midi (0x80, (uint8_t) key, 64, at)); }, {} },
        { "MIDI note-ons of velocity 0", false, [] (EventList& in, int key, uint32_t at) { in.add (midi (0x90, (uint8_t) key, 0, at)); }, {} },
        { "the hold pedal let go", true, {}, [] (EventList& in, uint32_t at) { in.add (midi (0xb0, 64, 0, at)); } },
        { "all notes off", false, {}, [] (EventList& in, uint32_t at) { in.add (midi (0xb0, 123, 0, at)); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Started p;
        ASSERT_TRUE (p.instance->initialised);
        auto* render = p.instance->extension<clap_plugin_render_t> (CLAP_EXT_RENDER);
        ASSERT_TRUE (render != nullptr && render->set (p.instance->plugin, CLAP_RENDER_OFFLINE));
        ASSERT_TRUE (p.ok());

        EventList start, none;
        if (c.pedal)
            start.add (midi (0xb0, 64, 127, 0));
        for (int key : keys)
            start.add (note (CLAP_EVENT_NOTE_ON, (int16_t) key, 0.8, 1));
        if (c.pedal)
            for (int key : keys)
                start.add (note (CLAP_EVENT_NOTE_OFF, (int16_t) key, 0.5, 2));
        ASSERT_EQ (p.run (start), CLAP_PROCESS_CONTINUE);
        for (int block = 0; block < 48000 / (int) frames; ++block)
            ASSERT_EQ (p.run (none), CLAP_PROCESS_CONTINUE);

        EventList floodThenEnd;
        for (int i = 0; i < flood; ++i)
            floodThenEnd.add (midi (0xb0, 2, (uint8_t) (i % 128), (uint32_t) (i * (int) (frames - 1) / flood)));
        for (int key : keys)
            if (c.end)
                c.end (floodThenEnd, key, frames - 1);
        if (c.endAll)
            c.endAll (floodThenEnd, frames - 1);
        ASSERT_EQ (p.run (floodThenEnd), CLAP_PROCESS_CONTINUE);
        ASSERT_TRUE (p.finite());
        ASSERT_GT (p.peak(), 1.0e-3f) << "the notes sound a second on, before they end";

        // Ten seconds of audio at most; a note left on sounds for ever.
        bool silent = false;
        for (int block = 0; block < 48000 * 10 / (int) frames && ! silent; ++block)
        {
            ASSERT_EQ (p.run (none), CLAP_PROCESS_CONTINUE);
            silent = p.peak() < 1.0e-4f;
        }
        EXPECT_TRUE (silent) << "still sounding: " << p.peak();
    }
}

// A host hands over a stream of 100 MB. Real states are far smaller (a preset
// document is at most 1 MB): the load stops reading well before the end,
// refuses it, and leaves the parameters as they were. The bytes are read into
// a buffer that grows in steps of its own size, not one reallocation per read.
TEST (ClapHostileHost, EndlessStateIsRefusedEarlyWithFewAllocations)
{
    ASSERT_NE (sharedModule().factory, nullptr);
    Started p;
    ASSERT_TRUE (p.instance->initialised);
    auto* state = p.instance->extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    auto* params = p.instance->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    ASSERT_TRUE (state != nullptr && params != nullptr);

    const auto values = [&]
    {
        std::vector<double> v (params->count (p.instance->plugin));
        for (uint32_t i = 0; i < v.size(); ++i)
        {
            clap_param_info_t info {};
            params->get_info (p.instance->plugin, i, &info);
            params->get_value (p.instance->plugin, info.id, &v[i]);
        }
        return v;
    };
    const auto before = values();

    struct Endless
    {
        uint64_t served = 0, limit = 100ull << 20;
        int calls = 0;
    } endless;
    clap_istream_t stream {};
    stream.ctx = &endless;
    stream.read = [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
    {
        auto& e = *static_cast<Endless*> (s->ctx);
        ++e.calls;
        // Binary XML's magic first, then blanks, 4 kB at most per call.
        const auto n = std::min<uint64_t> ({ size, 4096, e.limit - e.served });
        auto* bytes = static_cast<uint8_t*> (buffer);
        std::memset (bytes, ' ', n);
        for (uint64_t i = 0; i < n && e.served + i < 4; ++i)
            bytes[i] = (uint8_t) "VC2!"[e.served + i];
        e.served += n;
        return (int64_t) n;
    };

   #if KIV_WATCH_AUDIO_THREAD
    kivtest::watchModule (KIV_CLAP_PATH);
    kivtest::AudioThreadCounts counts;
    bool loaded = true;
    {
        const kivtest::AudioThreadScope scope;
        loaded = state->load (p.instance->plugin, &stream);
        counts = scope.counts();
    }
    EXPECT_LT (counts.allocations, 64u) << counts.describe();
   #else
    const bool loaded = state->load (p.instance->plugin, &stream);
   #endif
    EXPECT_FALSE (loaded);
    EXPECT_LE (endless.served, 16ull << 20) << "bytes read before refusing";
    EXPECT_EQ (values(), before);
}

// A host makes and runs 64 instances on four threads at once, then destroys
// them on its main thread, with and without timer support. Each instance
// works; without the host's timer (JUCE's own message thread runs) that
// shared thread is neither stopped nor started again for an instance, as in
// the VST3 module: once one instance runs, the others start no thread.
class ClapInstancesOnFourThreads : public testing::TestWithParam<bool> {};

TEST_P (ClapInstancesOnFourThreads, AllWorkAndStartNoThreadEach)
{
    ASSERT_NE (sharedModule().factory, nullptr);
    const bool timers = GetParam();
    constexpr int numThreads = 4, perThread = 16;

    // Without timers one instance runs throughout: JUCE's shared threads are
    // up. With them the first of the 64 makes a worker thread JUCE's message
    // thread, as a host that breaks the threading rules would.
    Host firstHost (false, false);
    std::optional<Instance> first;
    if (! timers)
    {
        first.emplace (sharedModule(), firstHost);
        ASSERT_TRUE (first->initialised && first->start (48000.0, 256));
        EventList in, out;
        in.add (note (CLAP_EVENT_NOTE_ON, 60, 0.8, 0));
        ASSERT_EQ (first->process (256, in, out), CLAP_PROCESS_CONTINUE);
    }

    struct Made
    {
        explicit Made (bool t) : host (t, t), instance (sharedModule(), host) {}
        Host host;
        Instance instance;
    };
    std::vector<std::unique_ptr<Made>> made ((size_t) (numThreads * perThread));
    std::atomic<int> ready { 0 }, working { 0 };
    std::atomic<bool> go { false };
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&, t]
        {
            ++ready;
            while (! go)
                std::this_thread::yield();
            for (int i = 0; i < perThread; ++i)
            {
                auto m = std::make_unique<Made> (timers);
                EventList in, out;
                in.add (note (CLAP_EVENT_NOTE_ON, 60, 0.8, 0));
                if (m->instance.initialised && m->instance.start (48000.0, 256)
                    && m->instance.process (256, in, out) == CLAP_PROCESS_CONTINUE)
                    ++working;
                made[(size_t) (t * perThread + i)] = std::move (m);
            }
        });
    while (ready < numThreads)
        std::this_thread::yield();

   #if KIV_WATCH_AUDIO_THREAD
    const int before = threadsStarted;
   #endif
    go = true;
    for (auto& t : threads)
        t.join();
    made.clear();

    EXPECT_EQ (working, numThreads * perThread);
   #if KIV_WATCH_AUDIO_THREAD
    if (! timers)
        EXPECT_EQ (threadsStarted - before, 0) << "threads started";
   #endif
}

INSTANTIATE_TEST_SUITE_P (Hosts, ClapInstancesOnFourThreads, testing::Values (true, false),
                          [] (const testing::TestParamInfo<bool>& info) { return info.param ? "HostTimer" : "JuceThread"; });
