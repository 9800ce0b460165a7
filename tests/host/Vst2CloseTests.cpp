// The VST2 module closed by a host whose thread holds a lock of its own while
// it closes the plug-in, as Ardour's GUI thread does, when the module's message
// thread is in a call to that host (a parameter the message thread changes as
// it loads a preset) that waits for the same lock. A small host of our own:
// JUCE's hosting frees what serves such a call while the call is still in it.

#include "PluginHost.h"
#include "pluginterfaces/vst2.x/aeffectx.h"

#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace
{
    /** What the host's automation callback does on any thread but its own,
        once the host holds its lock: it waits until the host lets go. */
    struct LockingHost
    {
        std::thread::id ownThread = std::this_thread::get_id();
        std::atomic<bool> holding { false }, closeAsked { false };
        juce::WaitableEvent lockReleased { true }, callWaiting { true };
        std::atomic<int> callsOnceCloseAsked { 0 };
    };

    LockingHost* theHost = nullptr;

    VstIntPtr hostCallback (AEffect*, int opcode, int, VstIntPtr, void*, float)
    {
        if (opcode == audioMasterVersion)
            return 2400;

        if (opcode == audioMasterAutomate && theHost != nullptr && std::this_thread::get_id() != theHost->ownThread
            && theHost->holding.load())
        {
            if (theHost->closeAsked.load())
                ++theHost->callsOnceCloseAsked;
            theHost->callWaiting.signal();
            theHost->lockReleased.wait (-1);
        }
        return 0;
    }

    VstIntPtr dispatch (AEffect* effect, int opcode, int index = 0, VstIntPtr value = 0, float opt = 0.0f)
    {
        return effect->dispatcher (effect, opcode, index, value, nullptr, opt);
    }

    AEffect* openEffect (void* module)
    {
        auto entry = reinterpret_cast<AEffect* (*) (audioMasterCallback)> (dlsym (module, "VSTPluginMain"));
        auto* effect = entry != nullptr ? entry (hostCallback) : nullptr;
        if (effect != nullptr)
        {
            dispatch (effect, effOpen);
            dispatch (effect, effSetSampleRate, 0, 0, 48000.0f);
            dispatch (effect, effSetBlockSize, 0, 256);
            dispatch (effect, effMainsChanged, 0, 1);
        }
        return effect;
    }

    /** One block with a program change at its start. */
    void renderWithProgramChange (AEffect* effect, int program)
    {
        VstMidiEvent change {};
        change.type = kVstMidiType;
        change.byteSize = sizeof (VstMidiEvent);
        change.midiData[0] = 0xc0;
        change.midiData[1] = (unsigned char) program;

        alignas (VstEvents) unsigned char storage[sizeof (VstEvents) + sizeof (VstEvent*)] {};
        auto* events = reinterpret_cast<VstEvents*> (storage);
        events->numEvents = 1;
        events->events[0] = reinterpret_cast<VstEvent*> (&change);
        effect->dispatcher (effect, effProcessEvents, 0, 0, events, 0.0f);

        float left[256] {}, right[256] {};
        float* channels[] { left, right };
        effect->processReplacing (effect, channels, channels, 256);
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
                if (juce::File (it->path().string() + "/comm").loadFileAsString().trimEnd().toStdString() == name)
                    return true;
            if (! error)
                return false;
        }
    }

    class Vst2Close : public testing::Test
    {
    protected:
        void SetUp() override
        {
            for (const auto& [name, volume] : { std::pair { "a", "0.25" }, std::pair { "b", "0.75" } })
            {
                const auto file = kivtest::presetFolder().getChildFile ("Close").getChildFile (juce::String (name) + ".kivq5r");
                file.getParentDirectory().createDirectory();
                ASSERT_TRUE (file.replaceWithText (juce::String ("<kiv><programs><program Volume=\"") + volume + "\"/></programs></kiv>"));
            }
        }

        void TearDown() override
        {
            host.lockReleased.signal();
            theHost = nullptr;
            kivtest::emptyPresetFolder();
        }

        LockingHost host;
    };
}

// The close returns while the host still holds its lock; the module calls the
// host no more once effClose is asked; when the host lets go, the module shuts
// down what the close left and frees it, and opens and closes as before.
TEST_F (Vst2Close, ReturnsWhileTheMessageThreadWaitsInTheHostAndCallsItNoMore)
{
    auto* module = dlopen (KIV_VST2_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();
    theHost = &host;

    auto* effect = openEffect (module);
    ASSERT_NE (effect, nullptr);
    host.holding = true;

    // Program changes are loaded on the module's message thread, which tells
    // the host of each parameter the preset changes.
    for (int block = 0; block < 3000 && ! host.callWaiting.wait (0); ++block)
    {
        renderWithProgramChange (effect, block % 2);
        host.callWaiting.wait (10);
    }
    ASSERT_TRUE (host.callWaiting.wait (0)) << "the message thread never called the host";
    for (int program : { 0, 1 })
        renderWithProgramChange (effect, program);

    // Bounds a hang only: the host lets go after a minute whatever happens.
    juce::WaitableEvent closeReturned;
    std::atomic<bool> closedWhileHeld { false };
    std::thread watchdog ([&]
    {
        closedWhileHeld = closeReturned.wait (60000);
        host.lockReleased.signal();
    });

    dispatch (effect, effMainsChanged, 0, 0);
    host.closeAsked = true;
    dispatch (effect, effClose);
    closeReturned.signal();
    watchdog.join();
    EXPECT_TRUE (closedWhileHeld.load()) << "the close waited for the message thread held in the host";

    for (int i = 0; i < 6000 && threadNamed ("VST2 close"); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_FALSE (threadNamed ("VST2 close")) << "what the close left was never shut down";
    // The last wrapper's going stops the thread that bounds the close's wait.
    EXPECT_FALSE (threadNamed ("VST2 close wait")) << "the closed wrapper was never freed";
    EXPECT_EQ (host.callsOnceCloseAsked.load(), 0);

    host.closeAsked = false;
    effect = openEffect (module);
    ASSERT_NE (effect, nullptr);
    renderWithProgramChange (effect, 1);
    dispatch (effect, effMainsChanged, 0, 0);
    dispatch (effect, effClose);
    EXPECT_FALSE (threadNamed ("VST2 close"));

    dlclose (module);
}
