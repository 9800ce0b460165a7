// An instance destroyed just after a program change, by a host that offers no
// timer support: JUCE's own message thread then loads the program's preset
// while the host's thread destroys the instance.

#include "ClapTestHost.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace claptest;

namespace
{
    std::filesystem::path presetFolder() { return std::filesystem::path (std::getenv ("HOME")) / ".wembrook/KIV-Q5R/presets"; }

    void writePresets()
    {
        for (const auto& [name, volume] : { std::pair { "A", "0.25" }, std::pair { "B", "0.75" } })
        {
            std::filesystem::create_directories (presetFolder() / "Destroy");
            std::ofstream (presetFolder() / "Destroy" / (std::string (name) + ".kivq5r"))
                << "<kiv><programs><program Volume=\"" << volume << "\" VcfCutoff=\"" << volume << "\"/></programs></kiv>";
        }
    }

    /** Whether a thread of this process has the given name. */
    bool threadNamed (const std::string& name)
    {
        // A thread that ends while the folder is read can stop the reading
        // half way: only a whole pass may say that none is there.
        for (;;)
        {
            std::error_code error;
            for (std::filesystem::directory_iterator it ("/proc/self/task", error), end; ! error && it != end; it.increment (error))
            {
                std::string comm;
                std::getline (std::ifstream (it->path() / "comm"), comm);
                if (comm == name)
                    return true;
            }
            if (! error)
                return false;
        }
    }

    /** A host without timers whose callbacks, the first time the plug-in calls
        one from a thread of its own (the preset load telling of its changes),
        hold that thread until the host lets go (the destroy has returned) or
        `holdMs` has passed. Any call once it let go is counted. */
    struct DestroyingHost : Host
    {
        DestroyingHost() : Host (false, false)
        {
            host.request_callback = [] (const clap_host_t* h) { held (h); };
            host.request_restart = [] (const clap_host_t* h) { held (h); };
            params.request_flush = [] (const clap_host_t* h) { held (h); };
            params.rescan = [] (const clap_host_t* h, uint32_t) { held (h); };
            state.mark_dirty = [] (const clap_host_t* h) { held (h); };
        }

        static void held (const clap_host_t* h)
        {
            auto& s = static_cast<DestroyingHost&> (self (h));
            if (s.destroyed)
                ++s.callsAfterDestroy;
            if (std::this_thread::get_id() == s.ownThread || ! s.armed.exchange (false))
                return;

            std::unique_lock<std::mutex> lock (s.mutex);
            s.entered = true;
            s.changed.notify_all();
            if (! s.changed.wait_for (lock, std::chrono::milliseconds (s.holdMs), [&s] { return s.destroyed.load(); }))
                s.letGoByBound = true;
        }

        bool waitUntilEntered()
        {
            std::unique_lock<std::mutex> lock (mutex);
            return changed.wait_for (lock, std::chrono::seconds (30), [this] { return entered; });
        }

        void destroyReturned()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            destroyed = true;
            changed.notify_all();
        }

        const std::thread::id ownThread = std::this_thread::get_id();
        // Short of destroy's bound, so that it waits this thread out.
        int holdMs = 2000;
        std::atomic<bool> armed { false }, destroyed { false }, letGoByBound { false };
        std::atomic<int> callsAfterDestroy { 0 };
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
    };
}

// One program change, then a burst of them, in the last block before the
// destroy, several times over: nothing of the instance runs on after it, and
// the host is called no more.
TEST (ClapDestroy, JustAfterProgramChangesWithoutHostTimers)
{
    ASSERT_NE (sharedModule().factory, nullptr);
    writePresets();

    // The hosts outlive the test's instances: the module may call one late.
    std::vector<std::unique_ptr<DestroyingHost>> hosts;
    for (const int programChanges : { 1, 24, 1, 24 })
    {
        SCOPED_TRACE (programChanges);
        auto& host = *hosts.emplace_back (std::make_unique<DestroyingHost>());
        auto instance = std::make_unique<Instance> (sharedModule(), host);
        ASSERT_TRUE (instance->initialised && instance->start (48000.0, 256));

        EventList in, out;
        in.add (note (CLAP_EVENT_NOTE_ON, 60, 0.8, 0));
        ASSERT_EQ (instance->process (256, in, out), CLAP_PROCESS_CONTINUE);

        in.clear();
        for (int i = 0; i < programChanges; ++i)
            in.add (midi (0xc0, (uint8_t) ((i + 1) % 2), 0, (uint32_t) (i * 10)));
        host.armed = true;
        ASSERT_EQ (instance->process (256, in, out), CLAP_PROCESS_CONTINUE);

        ASSERT_TRUE (host.waitUntilEntered()) << "the preset load never told the host";
        instance.reset();
        host.destroyReturned();
    }

    for (const auto& host : hosts)
        EXPECT_EQ (host->callsAfterDestroy.load(), 0);

    std::filesystem::remove_all (presetFolder() / "Destroy");
}

// The host holds a lock of its own while it destroys the instance, and the
// message thread's call to the host (a preset load's request_flush) waits for
// that lock: the destroy returns all the same, another instance is made and
// destroyed meanwhile, and once the host lets go the first one finishes going
// on a thread of ours, calling the host no more.
TEST (ClapDestroy, ReturnsWhileTheMessageThreadWaitsForTheHostsLock)
{
    ASSERT_NE (sharedModule().factory, nullptr);
    writePresets();

    DestroyingHost host;
    host.holdMs = 60000; // bounds a hang only: the host lets go after a minute whatever happens
    auto instance = std::make_unique<Instance> (sharedModule(), host);
    ASSERT_TRUE (instance->initialised && instance->start (48000.0, 256));

    EventList in, out;
    in.add (midi (0xc0, 1, 0, 0));
    host.armed = true;
    ASSERT_EQ (instance->process (256, in, out), CLAP_PROCESS_CONTINUE);
    ASSERT_TRUE (host.waitUntilEntered()) << "the preset load never told the host";

    instance.reset();
    EXPECT_FALSE (host.letGoByBound) << "the destroy waited for the message thread held in the host";

    {
        Host other (false, false);
        Instance second (sharedModule(), other);
        EXPECT_TRUE (second.initialised && second.start (48000.0, 256));
        EventList noteIn, noteOut;
        noteIn.add (note (CLAP_EVENT_NOTE_ON, 60, 0.8, 0));
        EXPECT_EQ (second.process (256, noteIn, noteOut), CLAP_PROCESS_CONTINUE);
    }
    EXPECT_FALSE (host.letGoByBound) << "the second instance waited for the host to let go";

    host.destroyReturned();
    for (int i = 0; i < 6000 && threadNamed ("CLAP destroy"); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_FALSE (threadNamed ("CLAP destroy")) << "what the destroy left was never finished";
    EXPECT_EQ (host.callsAfterDestroy.load(), 0);

    std::filesystem::remove_all (presetFolder() / "Destroy");
}
