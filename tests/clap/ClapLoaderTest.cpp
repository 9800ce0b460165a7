// The built KIV-Q5R.clap, loaded with dlopen and driven the way a CLAP host
// drives it: entry and descriptor, lifecycle, ports, events in and out,
// parameters, state, the main-loop helpers and bad input.

#include "ClapTestHost.h"
#include "../HiddenNesting.h"
#include "../HostileNames.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <thread>
#include <limits>
#include <memory>
#include <set>
#include <string>

using namespace claptest;

namespace
{
    // Every test here reaches the built plug-in through this one accessor, so all of them share a
    // single loaded module and whatever its entry point keeps between calls.
    const Module& module() { return sharedModule(); }

    // The id rule hosts rely on across versions: 31 * h + c over the ID's
    // characters, in 32-bit unsigned arithmetic.
    clap_id hashOf (const char* id)
    {
        // The hash starts from zero, so an empty ID hashes to 0. For "gain": 103, then 103 * 31 +
        // 97 = 3290, then 3290 * 31 + 105 = 102095, then 102095 * 31 + 110 = 3165055, the value
        // checked below.
        uint32_t h = 0;
        // Each character goes through uint8_t before widening, so a byte above 0x7f adds 128 to
        // 255 rather than a sign-extended value. The sum wraps modulo 2^32 as the rule asks.
        for (auto* c = id; *c != 0; ++c)
            h = 31u * h + (uint32_t) (uint8_t) *c;
        return h;
    }

    // Checks the first frames of both output buffers. It returns false at the first NaN or
    // infinity, and also at a sample of exactly 123.0f. It only reports sound through anySound and
    // never refuses it, so a block with a note playing still passes.
    bool silentAndFinite (const Instance& p, uint32_t frames, bool* anySound = nullptr)
    {
        bool sound = false;
        for (uint32_t i = 0; i < frames; ++i)
        {
            // The first bad sample ends the check at once, so anySound is left untouched whenever
            // the result is false.
            if (! std::isfinite (p.left[i]) || ! std::isfinite (p.right[i]) || p.left[i] == 123.0f || p.right[i] == 123.0f)
                return false;
            // Any nonzero sample on either channel counts as sound.
            sound |= p.left[i] != 0.0f || p.right[i] != 0.0f;
        }
        // The sound report is optional: callers that only want the finite check pass nothing.
        if (anySound != nullptr)
            *anySound = sound;
        return true;
    }

    // Fixture for the tests that need a live instance. Each test gets its own host and an instance
    // that is created, initialised, activated and processing, with the params extension already
    // fetched. Events put into `in` go into the next run().
    struct Running : testing::Test
    {
        Host host;
        std::unique_ptr<Instance> plugin;
        const clap_plugin_params_t* params = nullptr;
        EventList in, out;

        // A failed ASSERT here ends SetUp, and gtest then skips the test body, so the body may use
        // plugin and params without further checks.
        void SetUp() override
        {
            // dlerror() explains why the module did not load when the factory is missing.
            ASSERT_NE (module().factory, nullptr) << dlerror();
            plugin = std::make_unique<Instance> (module(), host);
            ASSERT_TRUE (plugin->initialised);
            params = plugin->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
            ASSERT_NE (params, nullptr);
            // The block size announced here is the limit that BadProcessCallsAreRefusedSafely goes
            // past with 513 frames.
            ASSERT_TRUE (plugin->start());
        }

        // Uses EXPECT rather than ASSERT because it returns a value. On a failed lookup the
        // zero-initialised info gives id 0, and the recorded failure marks the test.
        clap_id idAt (uint32_t index) const
        {
            clap_param_info_t info {};
            EXPECT_TRUE (params->get_info (plugin->plugin, index, &info));
            return info.id;
        }

        // Returns -1 when get_value fails, which lies outside the 0 to 1 range of every parameter,
        // so a failed read cannot pass for a real value.
        double valueOf (clap_id id) const
        {
            double v = -1.0;
            EXPECT_TRUE (params->get_value (plugin->plugin, id, &v));
            return v;
        }

        // `out` is cleared before the block and `in` after it, so queued events reach exactly one
        // block and `out` holds only that block's events. Tests that call plugin->process directly
        // must clear these lists themselves.
        clap_process_status run (uint32_t frames = 256)
        {
            out.clear();
            const auto status = plugin->process (frames, in, out);
            in.clear();
            return status;
        }
    };
}

//==============================================================================
TEST (ClapEntry, ExportsOneInstrumentWithStableIdentity)
{
    const auto& m = module();
    // A null handle means dlopen failed; dlerror() gives the loader's reason.
    ASSERT_NE (m.handle, nullptr) << dlerror();
    ASSERT_NE (m.entry, nullptr);
    // Any 1.x entry is accepted; the descriptor's own version is checked with the CLAP helper
    // below.
    EXPECT_GE (m.entry->clap_version.major, 1u);
    ASSERT_TRUE (m.initialised);
    ASSERT_NE (m.factory, nullptr);
    // A factory ID the module does not know must give null, not a default factory.
    EXPECT_EQ (m.entry->get_factory ("clap.unknown-factory"), nullptr);

    // There is exactly one plug-in, so index 1 is already past the end and must give null rather
    // than read beyond the table.
    ASSERT_EQ (m.factory->get_plugin_count (m.factory), 1u);
    EXPECT_EQ (m.factory->get_plugin_descriptor (m.factory, 1), nullptr);

    const auto* d = m.factory->get_plugin_descriptor (m.factory, 0);
    ASSERT_NE (d, nullptr);
    // clap_version_is_compatible is the CLAP header's own rule for whether a host of this API can
    // use the descriptor.
    EXPECT_TRUE (clap_version_is_compatible (d->clap_version));
    EXPECT_STREQ (d->id, "com.wembrook.kivq5r");
    EXPECT_STREQ (d->name, "KIV-Q5R");
    ASSERT_NE (d->vendor, nullptr);
    ASSERT_NE (d->version, nullptr);

    std::set<std::string> features;
    // features is a null-terminated array of strings; the loop also stands a null array.
    for (auto* f = d->features; f != nullptr && *f != nullptr; ++f)
        features.insert (*f);
    // Streaming the set's size shows how many features were found when the check fails.
    EXPECT_TRUE (features.count ("instrument") == 1 && features.count ("synthesizer") == 1) << features.size();

    // Only clap_entry leaves the module.
    EXPECT_EQ (dlsym (m.handle, "createPluginFilter"), nullptr);
}

// Repeated init and deinit on the shared module, then creation with bad arguments.
TEST (ClapEntry, RepeatedInitAndUnknownIdsAreHandled)
{
    const auto& m = module();
    ASSERT_NE (m.factory, nullptr);

    // Hosts may init again before deinit (scan, then load).
    EXPECT_TRUE (m.entry->init (KIV_CLAP_PATH));
    // deinit balances the extra init, so the module stays initialised for the tests that follow.
    m.entry->deinit();

    Host host;
    // An unknown plug-in ID, a null ID and a null host are each refused with null and create
    // nothing.
    EXPECT_EQ (m.factory->create_plugin (m.factory, &host.host, "com.example.other"), nullptr);
    EXPECT_EQ (m.factory->create_plugin (m.factory, &host.host, nullptr), nullptr);
    EXPECT_EQ (m.factory->create_plugin (m.factory, nullptr, "com.wembrook.kivq5r"), nullptr);

    // create_plugin must not call the host; init may.
    auto* plugin = m.factory->create_plugin (m.factory, &host.host, "com.wembrook.kivq5r");
    ASSERT_NE (plugin, nullptr);
    // host.asked records what the plug-in requested from the host; it must stay empty until init.
    EXPECT_TRUE (host.asked.empty());
    // The instance was never initialised, so destroy goes straight after create.
    plugin->destroy (plugin);
}

//==============================================================================
TEST (ClapLifecycle, CreatesRunsAndDestroysCleanlyTwice)
{
    // Two rounds show that a second instance, created after the first is gone, starts and runs
    // just as well.
    for (int round = 0; round < 2; ++round)
    {
        Host host;
        {
            Instance p (module(), host);
            ASSERT_TRUE (p.initialised);
            ASSERT_TRUE (p.start (44100.0, 256));

            EventList in, out;
            // Four empty blocks with no notes must give finite output.
            for (int block = 0; block < 4; ++block)
                ASSERT_EQ (p.process (256, in, out), CLAP_PROCESS_CONTINUE);
            EXPECT_TRUE (silentAndFinite (p, 256));
            // lastConstantMask is the constant mask of the last processed block; 0 means no output
            // channel was reported as constant.
            EXPECT_EQ (p.lastConstantMask, 0u);

            // sleep, wake, reset, and activate again at another rate
            p.plugin->stop_processing (p.plugin);
            EXPECT_TRUE (p.plugin->start_processing (p.plugin));
            p.plugin->reset (p.plugin);
            p.plugin->stop_processing (p.plugin);
            p.plugin->deactivate (p.plugin);
            // Processing was stopped directly through the plug-in, so the wrapper's flag is
            // cleared by hand to keep it in step before start() runs again.
            p.processing = false;
            // The new activation announces 1024 frames, which is what lets the 1024-frame block on
            // the next line be accepted.
            EXPECT_TRUE (p.start (96000.0, 1024));
            EXPECT_EQ (p.process (1024, in, out), CLAP_PROCESS_CONTINUE);
        }
        // The host's timer goes with the instance.
        EXPECT_TRUE (host.timerPeriods.empty());
        // Every fd the instance registered was unregistered when it was destroyed.
        EXPECT_TRUE (host.fdSet.empty());
    }
}

// A preset folder holding names that are no UTF-8 (copied from another
// system) is walked at instantiation: the instance comes up and runs, and
// every such file is left as it was.
TEST (ClapLifecycle, PresetNamesThatAreNoUtf8NeitherCrashInstantiationNorAreTouched)
{
    // The test writes into the real home folder, so HOME must be set.
    const char* home = getenv ("HOME");
    ASSERT_NE (home, nullptr);
    const auto folder = std::filesystem::path (home) / ".wembrook/KIV-Q5R/presets/Hostile";
    std::filesystem::create_directories (folder);
    // A small, valid preset document; each planted file carries it, so any change made to a file
    // can be seen byte for byte.
    const std::string text = "<kiv><programs><program name=\"Hostile\"/></programs></kiv>";
    // Returns the names it managed to create; an empty result means the file system refused all of
    // them, and the test cannot go on.
    const auto planted = kivtest::plantInvalidNames (folder.string(), text);
    ASSERT_FALSE (planted.empty());

    // Two instantiations, so the folder is walked again after the first instance has gone.
    for (int round = 0; round < 2; ++round)
    {
        Host host;
        Instance p (module(), host);
        ASSERT_TRUE (p.initialised);
        ASSERT_TRUE (p.start (48000.0, 256));
        EventList in, out;
        for (int block = 0; block < 4; ++block)
            ASSERT_EQ (p.process (256, in, out), CLAP_PROCESS_CONTINUE);
        EXPECT_TRUE (silentAndFinite (p, 256));
    }

    // The files are read raw by the names they were planted under, so a rename or rewrite shows up
    // as a missing file or different text.
    for (const auto& name : planted)
        EXPECT_EQ (kivtest::readRaw (folder.string(), name), text) << name;
    std::error_code error;
    // The error_code form keeps cleanup from throwing if part of the folder has already gone.
    std::filesystem::remove_all (folder, error);
}

TEST (ClapLifecycle, PortsAndExtensions)
{
    Host host;
    Instance p (module(), host);
    ASSERT_TRUE (p.initialised);

    auto* audio = p.extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE (audio, nullptr);
    // An instrument with no audio inputs: zero input ports, one stereo main output.
    EXPECT_EQ (audio->count (p.plugin, true), 0u);
    ASSERT_EQ (audio->count (p.plugin, false), 1u);
    clap_audio_port_info_t port {};
    ASSERT_TRUE (audio->get (p.plugin, 0, false, &port));
    EXPECT_EQ (port.channel_count, 2u);
    EXPECT_NE (port.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
    EXPECT_STREQ (port.port_type, CLAP_PORT_STEREO);
    // With no inputs there is nothing to process in place with, so no pair is named.
    EXPECT_EQ (port.in_place_pair, CLAP_INVALID_ID);
    // Port index 1 is past the only output and must be refused.
    EXPECT_FALSE (audio->get (p.plugin, 1, false, &port));

    auto* notes = p.extension<clap_plugin_note_ports_t> (CLAP_EXT_NOTE_PORTS);
    ASSERT_NE (notes, nullptr);
    ASSERT_EQ (notes->count (p.plugin, true), 1u);
    ASSERT_EQ (notes->count (p.plugin, false), 1u);
    clap_note_port_info_t noteIn {}, noteOut {};
    ASSERT_TRUE (notes->get (p.plugin, 0, true, &noteIn));
    ASSERT_TRUE (notes->get (p.plugin, 0, false, &noteOut));
    const auto midiDialects = CLAP_NOTE_DIALECT_MIDI | CLAP_NOTE_DIALECT_MIDI_MPE;
    // The mask keeps only the three dialects of interest, so extra supported dialects do not fail
    // the check; all three must be present on input.
    EXPECT_EQ (noteIn.supported_dialects & (midiDialects | CLAP_NOTE_DIALECT_CLAP), midiDialects | CLAP_NOTE_DIALECT_CLAP);
    EXPECT_EQ (noteOut.supported_dialects & midiDialects, midiDialects);
    // The preferred dialect must be one of the supported ones on each side.
    EXPECT_NE (noteIn.supported_dialects & noteIn.preferred_dialect, 0u);
    EXPECT_NE (noteOut.supported_dialects & noteOut.preferred_dialect, 0u);

    auto* latency = p.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY);
    ASSERT_NE (latency, nullptr);
    // Latency is read after activation, when a plug-in may report it.
    ASSERT_TRUE (p.start());
    EXPECT_EQ (latency->get (p.plugin), 0u);

    EXPECT_NE (p.extension<clap_plugin_state_t> (CLAP_EXT_STATE), nullptr);
    EXPECT_NE (p.extension<clap_plugin_render_t> (CLAP_EXT_RENDER), nullptr);
    EXPECT_EQ (p.plugin->get_extension (p.plugin, "clap.no-such-extension"), nullptr);

    auto* gui = p.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    EXPECT_TRUE (gui->is_api_supported (p.plugin, CLAP_WINDOW_API_X11, false));
    // Only X11 is offered; another window API is refused.
    EXPECT_FALSE (gui->is_api_supported (p.plugin, "wayland", false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui->get_preferred_api (p.plugin, &api, &floating));
    EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
    // The editor embeds in the host's window rather than floating.
    EXPECT_FALSE (floating);
}

TEST (ClapLifecycle, HostTimerDrivesJuceMessages)
{
    Host host;
    Instance p (module(), host);
    ASSERT_TRUE (p.initialised);

    // A host with timer support gets exactly one timer registered during init.
    ASSERT_EQ (host.timerPeriods.size(), 1u);
    const auto [timerId, period] = *host.timerPeriods.begin();
    // The period lies between 10 and 50 ms.
    EXPECT_GE (period, 10u);
    EXPECT_LE (period, 50u);

    auto* timer = p.extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);
    ASSERT_NE (timer, nullptr);
    // Several ticks on the registered timer must run without harm.
    for (int i = 0; i < 5; ++i)
        timer->on_timer (p.plugin, timerId);
    // An ID the plug-in did not register is ignored, not treated as its own.
    timer->on_timer (p.plugin, timerId + 100); // not ours: ignored
    // on_main_thread is called without the plug-in having asked; it must cope.
    p.plugin->on_main_thread (p.plugin);

    // Every fd the plug-in registered reaches it back without harm.
    auto* fdSupport = p.extension<clap_plugin_posix_fd_support_t> (CLAP_EXT_POSIX_FD_SUPPORT);
    ASSERT_NE (fdSupport, nullptr);
    // Iterates a copy, so an fd registered or removed inside on_fd cannot disturb the loop.
    for (auto fd : std::set<int> (host.fdSet))
        fdSupport->on_fd (p.plugin, fd, CLAP_POSIX_FD_READ);
    // A negative fd that was never registered is passed on purpose.
    fdSupport->on_fd (p.plugin, -5, CLAP_POSIX_FD_READ);
}

TEST (ClapLifecycle, WithoutHostTimersTheEditorIsOfferedAndAudioRuns)
{
    // A host without timer and fd support (a plug-in scanner, say) still sees
    // the editor; JUCE's own message thread runs its messages.
    Host host (false, false);
    Instance p (module(), host);
    ASSERT_TRUE (p.initialised);
    // With no host support the plug-in does not offer timer or fd extensions it could not serve.
    EXPECT_EQ (p.plugin->get_extension (p.plugin, CLAP_EXT_TIMER_SUPPORT), nullptr);
    EXPECT_EQ (p.plugin->get_extension (p.plugin, CLAP_EXT_POSIX_FD_SUPPORT), nullptr);
    auto* gui = p.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    EXPECT_TRUE (gui->is_api_supported (p.plugin, CLAP_WINDOW_API_X11, false));

    // The editor can be created with no host timer at all.
    ASSERT_TRUE (gui->create (p.plugin, CLAP_WINDOW_API_X11, false));
    uint32_t w = 0, h = 0;
    ASSERT_TRUE (gui->get_size (p.plugin, &w, &h));
    // The size comes from the editor itself and must be a real one, larger than 100 pixels each
    // way.
    EXPECT_GT (w, 100u);
    EXPECT_GT (h, 100u);

    ASSERT_TRUE (p.start());
    EventList in, out;
    in.add (note (CLAP_EVENT_NOTE_ON, 60, 0.8, 0));
    // Audio runs while the editor exists.
    EXPECT_EQ (p.process (128, in, out), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE (silentAndFinite (p, 128));
    gui->destroy (p.plugin);
    // After destroy no editor is left to report a size.
    EXPECT_FALSE (gui->get_size (p.plugin, &w, &h));
}

namespace
{
    /** The process's threads by ID: a count alone is fooled by an earlier
        test's thread ending just as one of ours starts. */
    std::set<std::string> threadIds()
    {
        // Reads /proc/self/task, where each entry is named by one thread ID of this process (Linux
        // only).
        std::error_code error;
        std::set<std::string> ids;
        // increment with an error_code ends the walk on failure instead of throwing; a thread
        // ending during the walk does not break it.
        for (auto it = std::filesystem::directory_iterator ("/proc/self/task", error);
             ! error && it != std::filesystem::directory_iterator(); it.increment (error))
            ids.insert (it->path().filename().string());
        return ids;
    }

    int newThreads (const std::set<std::string>& before)
    {
        // Counts only IDs that were not there before, so threads that ended in the meantime do not
        // offset new ones.
        int count = 0;
        for (const auto& id : threadIds())
            count += before.count (id) == 0 ? 1 : 0;
        return count;
    }

    /** Threads start and end shortly after they are asked to: wait for them. */
    bool aThreadStartsBeyond (const std::set<std::string>& before)
    {
        // Polls every 10 ms for up to 3000 rounds, about 30 seconds, before giving up.
        for (int i = 0; i < 3000; ++i)
        {
            if (newThreads (before) > 0)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return false;
    }

    // Same bound as above; true once no thread started since `before` is left.
    bool everyNewThreadEnds (const std::set<std::string>& before)
    {
        for (int i = 0; i < 3000; ++i)
        {
            if (newThreads (before) == 0)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return false;
    }
}

TEST (ClapLifecycle, NoPluginThreadOutlivesTheLastInstance)
{
    // Runs with and without host timers, since different threads carry the messages in each case.
    for (const bool hostTimers : { true, false })
    {
        SCOPED_TRACE (hostTimers ? "with host timers" : "without host timers");
        // The snapshot is taken inside the loop, so each round compares against the threads
        // present at its own start.
        const auto before = threadIds();
        {
            Host host (hostTimers, hostTimers);
            Instance first (module(), host);
            // Two instances on one host, so the threads they share must outlive the first to go
            // and end only with the last.
            Instance second (module(), host);
            ASSERT_TRUE (first.initialised && second.initialised);
            ASSERT_TRUE (first.start() && second.start());
            EventList in, out;
            in.add (note (CLAP_EVENT_NOTE_ON, 60, 0.8, 0));
            EXPECT_EQ (first.process (128, in, out), CLAP_PROCESS_CONTINUE);
            auto* gui = first.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
            ASSERT_NE (gui, nullptr);
            // The editor is not destroyed by hand; it goes with the instance at the end of the
            // scope.
            ASSERT_TRUE (gui->create (first.plugin, CLAP_WINDOW_API_X11, false));
            // JUCE's timer thread (started from the message loop) runs the
            // processors' timers; JUCE's message thread runs when the host has
            // no timer.
            if (auto* timer = first.extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT))
                for (const auto& [id, period] : std::map<clap_id, uint32_t> (host.timerPeriods))
                    for (int i = 0; i < 5; ++i)
                        timer->on_timer (first.plugin, id);
            // Checked before the instances go: some thread must have started, otherwise the check
            // after the scope proves nothing.
            EXPECT_TRUE (aThreadStartsBeyond (before));
        }
        // After both instances are destroyed, every thread started in this round must end within
        // the wait.
        EXPECT_TRUE (everyNewThreadEnds (before)) << newThreads (before) << " threads started here still run";
    }
}

//==============================================================================
TEST_F (Running, NotesAndMidiReachTheProcessorAtTheirOffsets)
{
    // The processor hands its input on as MIDI output, so what it received
    // comes back to us as raw MIDI.
    struct Case
    {
        // A label for the failure message, the events to send, the MIDI expected back and the time
        // it must carry.
        const char* what;
        std::function<void (EventList&)> send;
        std::vector<std::array<uint8_t, 3>> expected; // status, data1, data2
        uint32_t time;
    };

    // Velocity 100/127 comes back as 100. A note-on of velocity 0 comes back as 1, since MIDI
    // velocity 0 would mean note-off. Note-off velocity 0.5 gives 63.5 and comes back as 64. A
    // choke of every key on channel 1 becomes controller 123. A time of 9999 is clamped to frame
    // 255, the block's last.
    const Case cases[] = {
        { "note on", [] (EventList& e) { e.add (note (CLAP_EVENT_NOTE_ON, 60, 100.0 / 127.0, 100, 2)); }, { { 0x92, 60, 100 } }, 100 },
        { "velocity 0 stays a note-on", [] (EventList& e) { e.add (note (CLAP_EVENT_NOTE_ON, 61, 0.0, 5)); }, { { 0x90, 61, 1 } }, 5 },
        { "note off", [] (EventList& e) { e.add (note (CLAP_EVENT_NOTE_OFF, 62, 0.5, 17, 15)); }, { { 0x8f, 62, 64 } }, 17 },
        { "choke", [] (EventList& e) { e.add (note (CLAP_EVENT_NOTE_CHOKE, 63, 1.0, 3)); }, { { 0x80, 63, 0 } }, 3 },
        { "choke all keys", [] (EventList& e) { e.add (note (CLAP_EVENT_NOTE_CHOKE, -1, 1.0, 4, 1)); }, { { 0xb1, 123, 0 } }, 4 },
        { "late event clamps into the block", [] (EventList& e) { e.add (note (CLAP_EVENT_NOTE_ON, 64, 1.0, 9999)); }, { { 0x90, 64, 127 } }, 255 },
        { "controller", [] (EventList& e) { e.add (midi (0xb0, 1, 99, 7)); }, { { 0xb0, 1, 99 } }, 7 },
        { "pitch wheel", [] (EventList& e) { e.add (midi (0xe3, 0, 0x40, 8)); }, { { 0xe3, 0, 0x40 } }, 8 },
        { "channel pressure is two bytes", [] (EventList& e) { e.add (midi (0xd0, 90, 0x55, 9)); }, { { 0xd0, 90, 0 } }, 9 },
    };

    // Notes started by earlier cases are still held; each case checks only its own block's output.
    for (const auto& c : cases)
    {
        // run() clears `in` after the block, so each case's events are sent once and do not pile
        // up.
        c.send (in);
        ASSERT_EQ (run(), CLAP_PROCESS_CONTINUE) << c.what;
        const auto got = out.all<clap_event_midi_t> (CLAP_EVENT_MIDI);
        ASSERT_EQ (got.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i)
        {
            const auto bytes = c.expected[i];
            // Statuses 0xc0 to 0xdf carry one data byte, so the third is not compared: 0xd0 & 0xe0
            // gives 0xc0, length 2, while 0xe3 & 0xe0 gives 0xe0, length 3.
            const int length = (bytes[0] & 0xe0) == 0xc0 ? 2 : 3;
            EXPECT_EQ (got[i].data[0], bytes[0]) << c.what;
            EXPECT_EQ (got[i].data[1], bytes[1]) << c.what;
            if (length == 3)
                EXPECT_EQ (got[i].data[2], bytes[2]) << c.what;
            // The echo must keep the time of the event that caused it, after clamping.
            EXPECT_EQ (got[i].header.time, c.time) << c.what;
        }
        // outOfOrder is EventList's flag for output events pushed out of time order.
        EXPECT_FALSE (out.outOfOrder) << c.what;
        EXPECT_TRUE (silentAndFinite (*plugin, 256)) << c.what;
    }
}

TEST_F (Running, WildcardNoteOffReleasesEveryKeyOfTheChannel)
{
    // Key -1 on channel 4 stands for every key of that channel.
    in.add (note (CLAP_EVENT_NOTE_OFF, -1, 0.0, 0, 4));
    ASSERT_EQ (run(), CLAP_PROCESS_CONTINUE);
    const auto got = out.all<clap_event_midi_t> (CLAP_EVENT_MIDI);
    // One note-off 0x84 per key, keys 0 to 127 in order, so index equals key.
    ASSERT_EQ (got.size(), 128u);
    for (size_t key = 0; key < got.size(); ++key)
        EXPECT_TRUE (got[key].data[0] == 0x84 && got[key].data[1] == key);
}

TEST_F (Running, SysexPassesThroughBothWays)
{
    // A complete message, start and end bytes included, so it can be compared byte for byte on the
    // way back.
    const uint8_t bytes[] = { 0xf0, 0x41, 0x10, 0x20, 0x30, 0xf7 };
    clap_event_midi_sysex_t e {};
    e.header = header (CLAP_EVENT_MIDI_SYSEX, sizeof (e), 11);
    e.buffer = bytes;
    e.size = sizeof (bytes);
    in.add (e);
    ASSERT_EQ (run(), CLAP_PROCESS_CONTINUE);

    ASSERT_EQ (out.sysex.size(), 1u);
    // The bytes come back unchanged, and at the input event's time of 11.
    EXPECT_EQ (out.sysex[0], std::vector<uint8_t> (std::begin (bytes), std::end (bytes)));
    EXPECT_EQ (out.all<clap_event_midi_sysex_t> (CLAP_EVENT_MIDI_SYSEX)[0].header.time, 11u);
}

TEST_F (Running, UnknownAndMalformedEventsAreIgnored)
{
    auto otherSpace = note (CLAP_EVENT_NOTE_ON, 60, 1.0, 0);
    // An event outside the core space must be skipped however well formed it is.
    otherSpace.header.space_id = 77;
    in.add (otherSpace);

    auto unknownType = note (CLAP_EVENT_NOTE_ON, 60, 1.0, 0);
    // Type 999 is unknown in the core space.
    unknownType.header.type = 999;
    in.add (unknownType);

    auto shortNote = note (CLAP_EVENT_NOTE_ON, 60, 1.0, 0);
    // The header claims its bare size and only that many bytes are stored, so reading it as a full
    // note event would run past the event.
    shortNote.header.size = sizeof (clap_event_header_t); // claims to be a bare header
    in.add (&shortNote, sizeof (clap_event_header_t));

    // Key 128 is beyond MIDI's 0 to 127.
    in.add (note (CLAP_EVENT_NOTE_ON, 128, 1.0, 0));
    // Channel 16 is beyond 0 to 15.
    in.add (note (CLAP_EVENT_NOTE_ON, 60, 1.0, 0, 16));
    // Key -1 is a wildcard, which has no meaning for a note-on.
    in.add (note (CLAP_EVENT_NOTE_ON, -1, 1.0, 0));
    in.add (note (CLAP_EVENT_NOTE_ON, 60, std::numeric_limits<double>::quiet_NaN(), 0));
    in.add (midi (0x45, 0x10, 0x10, 0));  // running status: no status byte
    in.add (midi (0xf0, 0x41, 0x10, 0));  // a sysex start has no place in a 3-byte event

    clap_event_midi_sysex_t badSysex {};
    badSysex.header = header (CLAP_EVENT_MIDI_SYSEX, sizeof (badSysex), 0);
    // A null buffer with a nonzero size must not be read.
    badSysex.buffer = nullptr;
    badSysex.size = 100;
    in.add (badSysex);

    clap_event_midi2_t midi2 {};
    midi2.header = header (CLAP_EVENT_MIDI2, sizeof (midi2), 0);
    midi2.data[0] = 0x40903c00;
    // A MIDI 2.0 event is not passed on as MIDI either.
    in.add (midi2);

    ASSERT_EQ (run(), CLAP_PROCESS_CONTINUE);
    // The processor hands on what it received, so an empty output shows that every event above was
    // dropped before reaching it.
    EXPECT_TRUE (out.all<clap_event_midi_t> (CLAP_EVENT_MIDI).empty());
    EXPECT_TRUE (out.sysex.empty());
    EXPECT_TRUE (silentAndFinite (*plugin, 256));
}

TEST_F (Running, NoteExpressionsGoToTheProcessorNotToMidi)
{
    // What the expressions do to a voice belongs to the MPE processor; here
    // they must arrive without harm and never turn into MIDI.
    in.add (note (CLAP_EVENT_NOTE_ON, 60, 0.8, 0));
    // Values outside the usual ranges, a wildcard key and a NaN tuning are part of the mix.
    in.add (expression (CLAP_NOTE_EXPRESSION_PRESSURE, 60, 0.7, 1));
    in.add (expression (CLAP_NOTE_EXPRESSION_TUNING, 60, -1.5, 2));
    in.add (expression (CLAP_NOTE_EXPRESSION_BRIGHTNESS, 60, 0.9, 3));
    in.add (expression (CLAP_NOTE_EXPRESSION_VOLUME, 60, 2.0, 4));
    in.add (expression (CLAP_NOTE_EXPRESSION_PRESSURE, -1, 0.5, 5));
    in.add (expression (CLAP_NOTE_EXPRESSION_TUNING, 60, std::numeric_limits<double>::quiet_NaN(), 6));
    ASSERT_EQ (run(), CLAP_PROCESS_CONTINUE);

    const auto got = out.all<clap_event_midi_t> (CLAP_EVENT_MIDI);
    // Only the note-on comes back as MIDI; none of the six expressions does.
    ASSERT_EQ (got.size(), 1u);
    EXPECT_EQ (got[0].data[0], 0x90);
    // Eight more blocks with the note held and the expressions applied must stay finite.
    for (int block = 0; block < 8; ++block)
    {
        ASSERT_EQ (run(), CLAP_PROCESS_CONTINUE);
        EXPECT_TRUE (silentAndFinite (*plugin, 256));
    }
}

TEST_F (Running, TransportIsAccepted)
{
    clap_event_transport_t transport {};
    transport.header = header (CLAP_EVENT_TRANSPORT, sizeof (transport), 0);
    // Tempo, both timelines, signature and playing state are all flagged as valid, so the plug-in
    // reads every field set below.
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE
                      | CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_IS_PLAYING;
    transport.tempo = 133.0;
    transport.song_pos_beats = 8 * CLAP_BEATTIME_FACTOR;
    transport.song_pos_seconds = 3 * CLAP_SECTIME_FACTOR;
    transport.bar_start = 8 * CLAP_BEATTIME_FACTOR;
    transport.bar_number = 2;
    transport.tsig_num = 4;
    transport.tsig_denom = 4;

    // The first block sees a sound transport; after it, tempo alternates NaN and 0 and the
    // denominator becomes 0, so blocks 1 to 3 each get broken values.
    for (int block = 0; block < 4; ++block)
    {
        out.clear();
        ASSERT_EQ (plugin->process (256, in, out, &transport), CLAP_PROCESS_CONTINUE);
        transport.tempo = block % 2 == 0 ? std::numeric_limits<double>::quiet_NaN() : 0.0; // broken hosts
        // A denominator of 0 would divide by zero in any bar arithmetic.
        transport.tsig_denom = 0;
    }
    EXPECT_TRUE (silentAndFinite (*plugin, 256));
}

TEST_F (Running, BadProcessCallsAreRefusedSafely)
{
    // More frames than announced in activate.
    EXPECT_EQ (plugin->process (513, in, out), CLAP_PROCESS_ERROR);

    // No event lists, no frames.
    clap_process_t p {};
    // The channels point into the wrapper's own buffers, so whatever the plug-in writes lands in
    // valid memory.
    float* channels[2] = { plugin->left.data(), plugin->right.data() };
    clap_audio_buffer_t output {};
    output.data32 = channels;
    output.channel_count = 2;
    p.audio_outputs = &output;
    p.audio_outputs_count = 1;
    p.frames_count = 64;
    // in_events and out_events stay null in this hand-built process call.
    EXPECT_EQ (plugin->plugin->process (plugin->plugin, &p), CLAP_PROCESS_CONTINUE);
    // A block of zero frames is still accepted.
    p.frames_count = 0;
    EXPECT_EQ (plugin->plugin->process (plugin->plugin, &p), CLAP_PROCESS_CONTINUE);

    // A mono output, and none at all.
    output.channel_count = 1;
    p.frames_count = 64;
    // A mono output is accepted.
    EXPECT_EQ (plugin->plugin->process (plugin->plugin, &p), CLAP_PROCESS_CONTINUE);
    p.audio_outputs_count = 0;
    // So is a call with no outputs at all.
    EXPECT_EQ (plugin->plugin->process (plugin->plugin, &p), CLAP_PROCESS_CONTINUE);
    // Only a null process structure is refused as an error.
    EXPECT_EQ (plugin->plugin->process (plugin->plugin, nullptr), CLAP_PROCESS_ERROR);
}

TEST (ClapLifecycle, ActivateRejectsNonsenseAndProcessNeedsActivation)
{
    Host host;
    Instance p (module(), host);
    ASSERT_TRUE (p.initialised);

    // A sample rate of 0, a NaN rate, a minimum frame count above the maximum (64 against 32) and
    // a maximum of 0 are each refused.
    EXPECT_FALSE (p.plugin->activate (p.plugin, 0.0, 1, 512));
    EXPECT_FALSE (p.plugin->activate (p.plugin, std::numeric_limits<double>::quiet_NaN(), 1, 512));
    EXPECT_FALSE (p.plugin->activate (p.plugin, 48000.0, 64, 32));
    EXPECT_FALSE (p.plugin->activate (p.plugin, 48000.0, 1, 0));

    // The buffers are sized for 64 frames, so the error that follows comes from the missing
    // activation, not from short buffers.
    p.left.assign (64, 0.0f);
    p.right.assign (64, 0.0f);
    EventList in, out;
    EXPECT_EQ (p.process (64, in, out), CLAP_PROCESS_ERROR);
}

//==============================================================================
TEST_F (Running, ParametersHaveStableHashedIdsAndTexts)
{
    // The count is fixed at 92, so the loops below reach every parameter.
    ASSERT_EQ (params->count (plugin->plugin), 92u);

    std::set<clap_id> ids;
    for (uint32_t i = 0; i < 92; ++i)
    {
        clap_param_info_t info {};
        ASSERT_TRUE (params->get_info (plugin->plugin, i, &info));
        EXPECT_NE (info.id, CLAP_INVALID_ID);
        EXPECT_TRUE (ids.insert (info.id).second) << "duplicate id at " << i;
        // Every parameter is automatable and normalised to 0 to 1, with a default in that range
        // and a name.
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u) << info.name;
        EXPECT_EQ (info.min_value, 0.0);
        EXPECT_EQ (info.max_value, 1.0);
        EXPECT_GE (info.default_value, 0.0);
        EXPECT_LE (info.default_value, 1.0);
        EXPECT_NE (info.name[0], '\0');
        // A fresh instance holds each parameter at its default.
        EXPECT_EQ (valueOf (info.id), info.default_value) << info.name;
    }
    clap_param_info_t past {};
    // Index 92 is one past the last.
    EXPECT_FALSE (params->get_info (plugin->plugin, 92, &past));

    // Ids follow the ID strings, whatever the order.
    struct Row { uint32_t index; const char* id; const char* name; };
    // Three indices whose IDs must equal the hash of their ID strings, whatever their position in
    // the list.
    for (const auto& row : { Row { 0, "Volume", "Volume" }, Row { 5, "Dco1Range", "DCO1 Range" }, Row { 91, "eqOn", "FX Eq On" } })
    {
        clap_param_info_t info {};
        ASSERT_TRUE (params->get_info (plugin->plugin, row.index, &info));
        EXPECT_EQ (info.id, hashOf (row.id)) << row.id;
        EXPECT_STREQ (info.name, row.name);
    }
    EXPECT_EQ (hashOf ("gain"), 3165055u); // the rule itself

    // Value and text both ways.
    const auto volume = hashOf ("Volume");
    char text[64] = {};
    ASSERT_TRUE (params->value_to_text (plugin->plugin, volume, valueOf (volume), text, sizeof (text)));
    // The default volume of 0.5 is shown as 5.00.
    EXPECT_STREQ (text, "5.00");
    // Typed text is read as the parameter shows it: Volume shows ten times its value.
    double parsed = -1.0;
    ASSERT_TRUE (params->text_to_value (plugin->plugin, volume, "2.5", &parsed));
    // Typed "2.5" is read on the shown scale and divided by ten to give 0.25.
    EXPECT_NEAR (parsed, 0.25, 1e-6);
    ASSERT_TRUE (params->text_to_value (plugin->plugin, volume, "70", &parsed));
    // Typed "70" gives 7.0 by the same rule and is clamped to 1.0.
    EXPECT_EQ (parsed, 1.0);

    for (uint32_t i = 0; i < 92; ++i)
    {
        const auto id = idAt (i);
        for (double v : { 0.0, 0.37, 1.0 })
        {
            char buffer[128];
            // The buffer is filled with 'x' first, so text left without a terminator shows up as
            // no zero byte found.
            std::memset (buffer, 'x', sizeof (buffer));
            ASSERT_TRUE (params->value_to_text (plugin->plugin, id, v, buffer, sizeof (buffer)));
            EXPECT_NE (std::memchr (buffer, 0, sizeof (buffer)), nullptr);
        }
    }

    // A tiny buffer is cut, never overrun.
    char tiny[3] = { 'x', 'x', 'x' };
    // A buffer of size 2 holds one character and the terminator; tiny[2] lies outside the size
    // given and must keep its 'x'.
    ASSERT_TRUE (params->value_to_text (plugin->plugin, volume, 1.0, tiny, 2));
    EXPECT_EQ (tiny[1], '\0');
    EXPECT_EQ (tiny[2], 'x');

    // An invalid ID, a NaN value and unknown IDs are refused both ways.
    EXPECT_FALSE (params->value_to_text (plugin->plugin, CLAP_INVALID_ID, 0.5, text, sizeof (text)));
    EXPECT_FALSE (params->value_to_text (plugin->plugin, volume, std::numeric_limits<double>::quiet_NaN(), text, sizeof (text)));
    EXPECT_FALSE (params->text_to_value (plugin->plugin, 12345, "1", &parsed));
    double unused = 0.0;
    EXPECT_FALSE (params->get_value (plugin->plugin, 12345, &unused));
}

TEST_F (Running, HostValuesApplyWithoutEchoAndStayInRange)
{
    const auto volume = hashOf ("Volume");
    // Cutoff and resonance are taken by index, so this test relies on the parameter order.
    const auto cutoff = idAt (28);
    const auto resonance = idAt (29);

    in.add (paramValue (volume, 0.25, 10));
    // 7.5 lies above the 0 to 1 range.
    in.add (paramValue (cutoff, 7.5, 20));                                         // above range
    in.add (paramValue (resonance, std::numeric_limits<double>::quiet_NaN(), 30)); // garbage
    in.add (paramValue (0xdeadbeef, 0.5, 40));                                     // unknown id
    // Read before the block, so the NaN's effect, if any, can be seen.
    const auto before = valueOf (resonance);
    ASSERT_EQ (run(), CLAP_PROCESS_CONTINUE);

    EXPECT_NEAR (valueOf (volume), 0.25, 1e-6);
    // The value above range is clamped to 1.0, the NaN is ignored, and the unknown ID changes
    // nothing.
    EXPECT_EQ (valueOf (cutoff), 1.0);
    EXPECT_EQ (valueOf (resonance), before);

    // The host's own changes are not sent back, and nothing else moved.
    EXPECT_TRUE (out.all<clap_event_param_value_t> (CLAP_EVENT_PARAM_VALUE).empty());
    EXPECT_TRUE (out.all<clap_event_param_gesture_t> (CLAP_EVENT_PARAM_GESTURE_BEGIN).empty());
    // No flush was asked for either.
    EXPECT_EQ (host.flushRequests, 0);
}

TEST (ClapParams, FlushAppliesValuesWhileInactive)
{
    Host host;
    Instance p (module(), host);
    ASSERT_TRUE (p.initialised);
    auto* params = p.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    ASSERT_NE (params, nullptr);

    EventList in, out;
    // paramValue's time is left out here; the instance was never activated.
    in.add (paramValue (hashOf ("Volume"), 0.125));
    // flush applies the values without activation or processing.
    params->flush (p.plugin, &in.in, &out.out);
    double v = 0.0;
    ASSERT_TRUE (params->get_value (p.plugin, hashOf ("Volume"), &v));
    EXPECT_NEAR (v, 0.125, 1e-6);
    // The host's own values are not echoed in a flush either.
    EXPECT_TRUE (out.events.empty());

    // Null event lists must be tolerated.
    params->flush (p.plugin, nullptr, nullptr);
}

//==============================================================================
namespace
{
    // A host stream in memory: writes append to bytes, reads take from position on, and fail makes
    // every call return -1.
    struct Stream
    {
        std::vector<uint8_t> bytes;
        size_t position = 0;
        // With at most 7 bytes per call, a 700-byte state takes 100 calls, so the plug-in must
        // loop on short reads and writes instead of assuming one call moves everything.
        size_t maxPerCall = 7; // hosts may move few bytes per call
        bool fail = false;

        clap_ostream_t writer()
        {
            clap_ostream_t s {};
            s.ctx = this;
            s.write = [] (const clap_ostream_t* o, const void* data, uint64_t size) -> int64_t
            {
                auto& self = *static_cast<Stream*> (o->ctx);
                if (self.fail)
                    return -1;
                // A write may take less than it was offered; the count returned tells the plug-in
                // how much it must send again.
                const auto n = std::min<uint64_t> (size, self.maxPerCall);
                self.bytes.insert (self.bytes.end(), static_cast<const uint8_t*> (data), static_cast<const uint8_t*> (data) + n);
                return (int64_t) n;
            };
            return s;
        }

        clap_istream_t reader()
        {
            clap_istream_t s {};
            s.ctx = this;
            s.read = [] (const clap_istream_t* i, void* data, uint64_t size) -> int64_t
            {
                auto& self = *static_cast<Stream*> (i->ctx);
                if (self.fail)
                    return -1;
                // At the end of the bytes this returns 0, the stream's end.
                const auto n = std::min<uint64_t> ({ size, (uint64_t) self.maxPerCall, (uint64_t) (self.bytes.size() - self.position) });
                std::memcpy (data, self.bytes.data() + self.position, n);
                self.position += n;
                return (int64_t) n;
            };
            return s;
        }
    };
}

TEST_F (Running, StateRoundTripsAndRefusesBrokenStreams)
{
    const auto volume = hashOf ("Volume");
    const auto cutoff = idAt (28);
    // Both values are set through events in a processed block, as a host would automate them.
    in.add (paramValue (volume, 0.3));
    in.add (paramValue (cutoff, 0.6));
    ASSERT_EQ (run(), CLAP_PROCESS_CONTINUE);

    auto* state = plugin->extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    ASSERT_NE (state, nullptr);
    Stream saved;
    auto writer = saved.writer();
    ASSERT_TRUE (state->save (plugin->plugin, &writer));
    // A state of 16 bytes or fewer would be too short to hold any document.
    ASSERT_GT (saved.bytes.size(), 16u);

    Host otherHost;
    Instance other (module(), otherHost);
    ASSERT_TRUE (other.initialised);
    auto* otherState = other.extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    auto* otherParams = other.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    const auto valueIn = [&] (clap_id id)
    {
        double v = -1.0;
        EXPECT_TRUE (otherParams->get_value (other.plugin, id, &v));
        return v;
    };
    // Defaults come from a fresh second instance, so each refused load can be checked against
    // them.
    const auto defaultVolume = valueIn (volume);

    // Broken streams: an error, nothing at all, and the first half of a state.
    Stream failing;
    failing.fail = true;
    auto failingReader = failing.reader();
    EXPECT_FALSE (otherState->load (other.plugin, &failingReader));
    Stream empty;
    auto emptyReader = empty.reader();
    EXPECT_FALSE (otherState->load (other.plugin, &emptyReader));
    Stream half;
    // The first half of a valid state: a truncated container must be refused.
    half.bytes.assign (saved.bytes.begin(), saved.bytes.begin() + (long) saved.bytes.size() / 2);
    auto halfReader = half.reader();
    EXPECT_FALSE (otherState->load (other.plugin, &halfReader));
    EXPECT_EQ (valueIn (volume), defaultVolume);
    Stream noise;
    // 300 bytes of 0xa5 hold no container at all.
    noise.bytes.assign (300, 0xa5);
    auto noiseReader = noise.reader();
    EXPECT_FALSE (otherState->load (other.plugin, &noiseReader));
    EXPECT_EQ (valueIn (volume), defaultVolume);

    // Whole containers whose document is not applied: the host hears so.
    const std::string document (saved.bytes.begin() + 8, std::find (saved.bytes.begin() + 8, saved.bytes.end(), 0));
    // Everything after "<kiv " is kept as the body, so each variant below can replace or add to
    // the root element.
    const auto root = document.find ("<kiv ");
    ASSERT_NE (root, std::string::npos) << document.substr (0, 80);
    const auto body = document.substr (root + 5);
    std::string nested;
    // Builds 200 nested <n> elements; each pass wraps the previous ones.
    for (int i = 0; i < 200; ++i)
        nested = "<n>" + nested + "</n>";
    // Each variant is a whole container that reads, but its document is refused: over 1 MB,
    // invalid UTF-8 (0xc3 followed by '(' is no valid sequence), 200 deep, another root and no
    // programs element.
    const std::pair<const char*, std::string> refused[] = {
        { "over 1 MB", "<kiv pad=\"" + std::string (1200 * 1024, 'x') + "\" " + body },
        { "no UTF-8", "<kiv author=\"\xc3\x28\" " + body },
        { "nested 200 deep", "<kiv " + body.substr (0, body.rfind ("</kiv>")) + nested + "</kiv>" },
        { "another root", "<other " + body.substr (0, body.rfind ("</kiv>")) + "</other>" },
        { "no programs", "<kiv version=\"9\"/>" },
    };
    for (const auto& [what, text] : refused)
    {
        Stream stream;
        stream.bytes = kivtest::stateContainer (text);
        auto streamReader = stream.reader();
        EXPECT_FALSE (otherState->load (other.plugin, &streamReader)) << what;
        // After each refusal the volume is still the default, so nothing was half-applied.
        EXPECT_EQ (valueIn (volume), defaultVolume) << what;
    }

    auto reader = saved.reader();
    // Cleared so that only this load's rescan requests are seen below.
    otherHost.rescans.clear();
    ASSERT_TRUE (otherState->load (other.plugin, &reader));
    EXPECT_NEAR (valueIn (volume), 0.3, 1e-6);
    EXPECT_NEAR (valueIn (cutoff), 0.6, 1e-6);

    // The host refreshes its values; the load is not sent back as edits.
    ASSERT_FALSE (otherHost.rescans.empty());
    // The last rescan includes values, so the host refreshes what it shows.
    EXPECT_NE (otherHost.rescans.back() & CLAP_PARAM_RESCAN_VALUES, 0u);
    // A load is not reported back as edits needing a flush.
    EXPECT_EQ (otherHost.flushRequests, 0);

    Stream failingOut;
    failingOut.fail = true;
    auto failingWriter = failingOut.writer();
    // A writer that fails must make save answer false.
    EXPECT_FALSE (state->save (plugin->plugin, &failingWriter));
}

// What the plug-in saves it loads again, and what it could not load it does
// not save: 400,000 quotes in a description (2.4 MB written) make the save
// answer false, not hand the host a state that reopens without its sound. A
// state answered false leaves the instance as it was, its metadata too.
TEST_F (Running, StateSavedIsOneTheReaderTakesAndARefusedLoadChangesNothing)
{
    auto* state = plugin->extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    ASSERT_NE (state, nullptr);
    // Wraps a document in a state container and loads it into the fixture's instance.
    const auto load = [&] (const std::string& text)
    {
        Stream stream;
        stream.bytes = kivtest::stateContainer (text);
        auto reader = stream.reader();
        return state->load (plugin->plugin, &reader);
    };
    // Returns save's answer with the bytes written.
    const auto saved = [&]
    {
        Stream out;
        auto writer = out.writer();
        const auto ok = state->save (plugin->plugin, &writer);
        return std::make_pair (ok, std::string (out.bytes.begin(), out.bytes.end()));
    };
    // Closes a <kiv> root left open with one program setting Volume; each test document supplies
    // the opening tag.
    const std::string program = "<programs><program Volume=\"0.25\"/></programs></kiv>";

    // 100,000 apostrophes inside a double-quoted attribute still load.
    ASSERT_TRUE (load ("<kiv author=\"Before\" description=\"" + std::string (100000, '\'') + "\">" + program));
    // A document without programs is refused, as is one with an empty programs element; each
    // carries different metadata.
    EXPECT_FALSE (load ("<kiv author=\"Thief\" description=\"taken\"/>"));
    EXPECT_FALSE (load ("<kiv author=\"Thief\"><programs/></kiv>"));
    // The state saved now still carries the first author and nothing of the refused loads.
    const auto [kept, text] = saved();
    ASSERT_TRUE (kept);
    EXPECT_NE (text.find ("author=\"Before\""), std::string::npos);
    EXPECT_EQ (text.find ("Thief"), std::string::npos);

    // 400,000 double quotes inside a single-quoted attribute load; written out at six bytes each
    // they make the 2.4 MB that the save refuses.
    ASSERT_TRUE (load ("<kiv description='" + std::string (400000, '"') + "'>" + program));
    EXPECT_FALSE (saved().first);
}

TEST_F (Running, RenderModeAndEditorLifecycle)
{
    auto* render = plugin->extension<clap_plugin_render_t> (CLAP_EXT_RENDER);
    ASSERT_NE (render, nullptr);
    // Offline and realtime are both accepted, and audio runs after the switch.
    EXPECT_TRUE (render->set (plugin->plugin, CLAP_RENDER_OFFLINE));
    ASSERT_EQ (run(), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE (render->set (plugin->plugin, CLAP_RENDER_REALTIME));
    // 7 is not a render mode.
    EXPECT_FALSE (render->set (plugin->plugin, 7));

    // Create and destroy the editor without a window: sizes come from it.
    auto* gui = plugin->extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    EXPECT_FALSE (gui->create (plugin->plugin, "wayland", true));
    uint32_t w = 0, h = 0;
    // Before an editor exists there is no size to report.
    EXPECT_FALSE (gui->get_size (plugin->plugin, &w, &h));
    ASSERT_TRUE (gui->create (plugin->plugin, CLAP_WINDOW_API_X11, false));
    // A second create while one editor exists is refused.
    EXPECT_FALSE (gui->create (plugin->plugin, CLAP_WINDOW_API_X11, false)); // one at a time
    ASSERT_TRUE (gui->get_size (plugin->plugin, &w, &h));
    EXPECT_GT (w, 100u);
    EXPECT_GT (h, 100u);
    clap_gui_resize_hints_t hints {};
    EXPECT_TRUE (gui->get_resize_hints (plugin->plugin, &hints));
    clap_window_t noWindow {};
    noWindow.api = CLAP_WINDOW_API_X11;
    noWindow.x11 = 0;
    // An X11 parent of 0 names no window and is refused.
    EXPECT_FALSE (gui->set_parent (plugin->plugin, &noWindow));
    gui->destroy (plugin->plugin);
    EXPECT_FALSE (gui->get_size (plugin->plugin, &w, &h));
    // Audio still runs after the editor is gone.
    ASSERT_EQ (run(), CLAP_PROCESS_CONTINUE);
}

TEST_F (Running, EditorFollowsTheHostsScaleAndSizeAtItsFixedAspect)
{
    auto* gui = plugin->extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    ASSERT_TRUE (gui->create (plugin->plugin, CLAP_WINDOW_API_X11, false));

    uint32_t w = 0, h = 0;
    ASSERT_TRUE (gui->get_size (plugin->plugin, &w, &h));
    ASSERT_GT (h, 0u);
    // 1610 / 898 is about 1.793; width and height keep that ratio within 0.005.
    const double aspect = (double) w / (double) h; // 1610 : 898 at the stored scale
    EXPECT_NEAR (aspect, 1610.0 / 898.0, 0.005);
    const auto unscaledWidth = w;

    // A scale of 0 or NaN is refused.
    EXPECT_FALSE (gui->set_scale (plugin->plugin, 0.0));
    EXPECT_FALSE (gui->set_scale (plugin->plugin, std::nan ("")));
    // At scale 1.5 the width grows by that factor, to within a pixel.
    ASSERT_TRUE (gui->set_scale (plugin->plugin, 1.5));
    ASSERT_TRUE (gui->get_size (plugin->plugin, &w, &h));
    EXPECT_NEAR ((double) w, unscaledWidth * 1.5, 1.0);
    EXPECT_NEAR ((double) w / (double) h, aspect, 0.005);

    // A size request is moved to the nearest size of the same aspect, which
    // set_size then takes as it is.
    for (const auto& [askW, askH] : { std::pair<uint32_t, uint32_t> { 1500, 1500 }, { 2000, 400 }, { 900, 700 } })
    {
        // A square request, a very wide one and a nearly square one are each moved to the fixed
        // aspect.
        uint32_t aw = askW, ah = askH;
        ASSERT_TRUE (gui->adjust_size (plugin->plugin, &aw, &ah));
        EXPECT_NEAR ((double) aw / (double) ah, 1610.0 / 898.0, 0.01) << askW << " x " << askH;
        // The adjusted size must be taken exactly as given, or hosts would loop between adjust and
        // set.
        EXPECT_TRUE (gui->set_size (plugin->plugin, aw, ah)) << aw << " x " << ah;
        ASSERT_TRUE (gui->get_size (plugin->plugin, &w, &h));
        EXPECT_EQ (w, aw);
        EXPECT_EQ (h, ah);
    }

    clap_gui_resize_hints_t hints {};
    ASSERT_TRUE (gui->get_resize_hints (plugin->plugin, &hints));
    // The hints tell the host to keep the same aspect when it resizes.
    EXPECT_TRUE (hints.preserve_aspect_ratio);
    EXPECT_NEAR ((double) hints.aspect_ratio_width / hints.aspect_ratio_height, 1610.0 / 898.0, 0.002);
    gui->destroy (plugin->plugin);
}

//==============================================================================
namespace
{
    std::vector<uint8_t> toneDump (std::initializer_list<std::pair<int, uint8_t>> tone)
    {
        // A 7-byte header, 59 data bytes and the end byte make a 67-byte message.
        std::vector<uint8_t> m { 0xf0, 0x41, 0x35, 0x00, 0x21, 0x20, 0x01 };
        std::vector<uint8_t> data (59, 0);
        for (int i = 0; i < 10; ++i)
            data[(size_t) i] = ' ';
        // Each pair sets one data byte by its index; indices must lie within 0 to 58.
        for (auto [number, value] : tone)
            data[(size_t) number] = value;
        m.insert (m.end(), data.begin(), data.end());
        m.push_back (0xf7);
        return m;
    }

    clap_event_midi_sysex_t sysex (const std::vector<uint8_t>& bytes, uint32_t time)
    {
        clap_event_midi_sysex_t e {};
        e.header = header (CLAP_EVENT_MIDI_SYSEX, sizeof (e), time);
        // The event points into the vector's storage without copying it, so the vector must
        // outlive the block that reads it.
        e.buffer = bytes.data();
        e.size = (uint32_t) bytes.size();
        return e;
    }
}

TEST_F (Running, ChangesMadeInsideTheBlockGoOutInTheSameBlock)
{
    // Sysex handling is switched on through its parameter before any dump is sent.
    in.add (paramValue (hashOf ("sysexEnabled"), 1.0));
    in.add (paramValue (hashOf ("Volume"), 0.1));
    ASSERT_EQ (run(), CLAP_PROCESS_CONTINUE);

    // A tone dump is applied within its block, on the audio thread.
    const auto dump = toneDump ({ { 13, 0x7f }, { 58, 0x7f } });
    // `dump` stays alive past run(), which the pointer in the event needs.
    in.add (sysex (dump, 10));
    ASSERT_EQ (run(), CLAP_PROCESS_CONTINUE);

    // Keeps the last value sent for each ID.
    std::map<clap_id, double> sent;
    for (const auto& e : out.all<clap_event_param_value_t> (CLAP_EVENT_PARAM_VALUE))
        sent[e.param_id] = e.value;
    EXPECT_FALSE (out.outOfOrder);

    // Each changed parameter must go out once in the same block, with the value the processor now
    // holds; the 0.1 set above no longer stands.
    for (const auto& [id, expected] : { std::pair { "Dco1Tune", 1.0 }, { "VcaEnvMode", 1.0 }, { "Volume", 0.5 } })
    {
        ASSERT_EQ (sent.count (hashOf (id)), 1u) << id;
        EXPECT_EQ (sent[hashOf (id)], expected) << id;
        EXPECT_EQ (valueOf (hashOf (id)), expected) << id;
    }
    // Nothing is asked of the host from the audio thread.
    EXPECT_EQ (host.flushRequests, 0);

    // The next block sends no values, so each change is reported once.
    ASSERT_EQ (run(), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE (out.all<clap_event_param_value_t> (CLAP_EVENT_PARAM_VALUE).empty());
}

TEST_F (Running, ChangesMadeOnTheMainThreadAskForAFlush)
{
    auto* timer = plugin->extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);
    ASSERT_NE (timer, nullptr);
    // The fixture's host supports timers, so the one timer the instance registered is there to
    // tick.
    const auto timerId = host.timerPeriods.begin()->first;
    const auto pumpUntil = [&] (const std::function<bool()>& done, int ticks)
    {
        // Each round ticks the timer, checks the condition and waits 10 ms; after `ticks` rounds
        // without success it gives up.
        for (int i = 0; i < ticks; ++i)
        {
            timer->on_timer (plugin->plugin, timerId);
            if (done())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return false;
    };

    // Arm MIDI learn through a single-parameter message, touch the cutoff, then
    // move it with controller 74: the learned value is applied by the
    // processor's timer on the main thread.
    in.add (paramValue (hashOf ("sysexEnabled"), 1.0));
    ASSERT_EQ (run(), CLAP_PROCESS_CONTINUE);
    // A single-parameter message that arms learning, sent once sysex is enabled.
    const std::vector<uint8_t> armLearning { 0xf0, 0x41, 0x36, 0x00, 0x21, 0x30, 0x01, 0x2d, 0x7f, 0xf7 };
    in.add (sysex (armLearning, 0));
    ASSERT_EQ (run(), CLAP_PROCESS_CONTINUE);

    const auto cutoff = hashOf ("VcfCutoff");
    // Setting the cutoff from the host selects it as the parameter to learn.
    in.add (paramValue (cutoff, 0.3));
    ASSERT_EQ (run(), CLAP_PROCESS_CONTINUE);
    // Reset so only requests that follow the learned change are counted.
    host.flushRequests = 0;

    // The hand-over timer arms learning at one of its ticks, however late on
    // a loaded machine: move the controller until the learned value arrives.
    bool learned = false;
    // At most 300 attempts of up to 10 ticks each, about 30 seconds of waiting.
    for (int attempt = 0; attempt < 300 && ! learned; ++attempt)
    {
        // Controller 74 at value 64 is sent again in each attempt, since learning may not be armed
        // yet when an attempt starts.
        in.add (midi (0xb0, 74, 64, 5));
        ASSERT_EQ (run(), CLAP_PROCESS_CONTINUE);
        learned = pumpUntil ([&] { return valueOf (cutoff) == 0.5; }, 10);
    }
    ASSERT_TRUE (learned);
    // The change made on the main thread asked the host for a flush.
    EXPECT_GT (host.flushRequests, 0);

    // The host answers with a flush and receives the new value.
    plugin->plugin->stop_processing (plugin->plugin);
    plugin->processing = false;
    EventList none;
    out.clear();
    params->flush (plugin->plugin, &none.in, &out.out);
    bool cutoffSent = false;
    // The last value sent for the cutoff decides the check.
    for (const auto& e : out.all<clap_event_param_value_t> (CLAP_EVENT_PARAM_VALUE))
        if (e.param_id == cutoff)
            cutoffSent = e.value == 0.5;
    EXPECT_TRUE (cutoffSent);
}

namespace
{
    /** Power of one frequency in a signal collected at 48 kHz (Goertzel). */
    double powerAt (const std::vector<float>& x, double frequency)
    {
        // c = 2 cos(2 pi f / 48000); the power is exact only for the 48 kHz rate the samples were
        // taken at.
        const double c = 2.0 * std::cos (2.0 * 3.14159265358979 * frequency / 48000.0);
        double s1 = 0.0, s2 = 0.0;
        for (float v : x)
        {
            // The Goertzel recurrence: s0 = x + c * s1 - s2, with the last two states kept.
            const double s0 = v + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // Power at the frequency from the final two states.
        return s1 * s1 + s2 * s2 - c * s1 * s2;
    }
}

TEST_F (Running, TuningExpressionBendsItsNoteWhenMpeIsOn)
{
    auto play = [&] (double semitones)
    {
        // MPE is switched on in each call, so each play works from the same state.
        in.add (paramValue (hashOf ("mpeEnabled"), 1.0));
        run();
        in.add (note (CLAP_EVENT_NOTE_ON, 57, 0.8, 0, 1)); // a member channel of the zone
        run();
        if (semitones != 0.0)
            in.add (expression (CLAP_NOTE_EXPRESSION_TUNING, 57, semitones, 1));
        std::vector<float> collected;
        for (int block = 0; block < 160; ++block)
        {
            run();
            // Blocks 60 to 159 are measured, 100 blocks of 256 frames, 25,600 samples; the first
            // 60 are left out.
            if (block >= 60)
                collected.insert (collected.end(), plugin->left.begin(), plugin->left.begin() + 256);
        }
        // The note is released so the next call starts from a note that has ended.
        in.add (note (CLAP_EVENT_NOTE_OFF, 57, 0.0, 0, 1));
        run();
        return collected;
    };

    // Key 57 sounds at 110 Hz in the default 16' range; +7 semitones is 164.8 Hz.
    const auto plain = play (0.0);
    // 110 Hz times 2 to the 7/12, about 1.498, gives 164.81 Hz. Each check needs ten times the
    // power at the expected pitch.
    EXPECT_GT (powerAt (plain, 110.0), 10.0 * powerAt (plain, 164.81));
    const auto bent = play (7.0);
    EXPECT_GT (powerAt (bent, 164.81), 10.0 * powerAt (bent, 110.0));
}

// A master bend sent before MPE is switched on holds for the zone: the first
// note after the switch plays bent.
TEST_F (Running, MasterBendSentBeforeMpeIsOnBendsTheNextNote)
{
    // At 1.0 the bend range is 12 semitones.
    in.add (paramValue (hashOf ("BendRange"), 1.0)); // 12 semitones
    run();
    // Both data bytes at 0x7f give the top 14-bit value, 16383, a full upward bend.
    in.add (midi (0xe0, 0x7f, 0x7f, 0)); // the master channel, full up, MPE still off
    run();
    in.add (paramValue (hashOf ("mpeEnabled"), 1.0));
    run();
    in.add (note (CLAP_EVENT_NOTE_ON, 57, 0.8, 0, 1)); // a member channel of the zone
    std::vector<float> collected;
    for (int block = 0; block < 160; ++block)
    {
        run();
        if (block >= 60)
            collected.insert (collected.end(), plugin->left.begin(), plugin->left.begin() + 256);
    }
    // Key 57 sounds at 110 Hz in the default 16' range; an octave up, 220 Hz.
    EXPECT_GT (powerAt (collected, 220.0), 10.0 * powerAt (collected, 110.0));
}

//==============================================================================
// A parameter's own text, typed back, gives the same text; and what a person types.
TEST_F (Running, EveryParameterTextTypedBackGivesTheSameText)
{
    const auto textOf = [this] (clap_id id, double value)
    {
        // 256 bytes are more than any shown text needs; the zero fill keeps the string terminated.
        char buffer[256] = {};
        EXPECT_TRUE (params->value_to_text (plugin->plugin, id, value, buffer, sizeof (buffer)));
        return std::string (buffer);
    };

    // 41 evenly spaced values, k/40 for k from 0 to 40, for each of the 92 parameters: 3772 round
    // trips.
    for (uint32_t i = 0; i < 92; ++i)
    {
        const auto id = idAt (i);
        for (int k = 0; k <= 40; ++k)
        {
            const auto text = textOf (id, k / 40.0);
            double back = -1.0;
            ASSERT_TRUE (params->text_to_value (plugin->plugin, id, text.c_str(), &back)) << text;
            // Text is compared rather than value, since several values may show the same text; the
            // text must come back unchanged.
            EXPECT_EQ (textOf (id, back), text) << "parameter " << i << " at " << k << "/40";
        }
    }

    struct Case { const char* id; const char* typed; const char* shown; };
    // Typed forms differ from shown ones: case ("pulse" gives "PULSE"), a missing foot mark ("2"
    // gives "2'") and a missing space ("250ms" gives "250 ms").
    const Case cases[] = {
        { "Dco1Range", "16'", "16'" }, { "Dco1Range", "8'", "8'" }, { "Dco1Range", "4'", "4'" }, { "Dco2Range", "2", "2'" },
        { "arprange", "3 Octave", "3 Octave" }, { "VcaEnvMode", "ENV 2", "ENV 2" }, { "VcfEnvMode", "env 1 inverted", "ENV 1 INVERTED" },
        { "Dco1Waveform", "pulse", "PULSE" }, { "arpmode", "Random", "RANDOM" }, { "delayTime", "1/16", "1/16" },
        { "reverbDelay", "250ms", "250 ms" }, { "UnisonDetune", "-2.00", "-2.00" }, { "Dco2FineTune", "100", "100" },
    };
    for (const auto& c : cases)
    {
        double value = -1.0;
        ASSERT_TRUE (params->text_to_value (plugin->plugin, hashOf (c.id), c.typed, &value)) << c.id;
        EXPECT_EQ (textOf (hashOf (c.id), value), c.shown) << c.id << " \"" << c.typed << "\"";
    }
}
