// The VST3 module's component and controller let go in either order while a
// program change's preset load runs on the module's message thread, held in
// the host's performEdit. VST3 sets no order: a host that releases the
// component first leaves the controller's reference to the processor the
// last. A small host speaking the VST3 interfaces itself, so that the order
// and the moment are ours (JUCE's hosting picks its own).

#include "PluginHost.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

// A named namespace: the host tests compile in batches, beside the VST2
// close test's helpers of the same names.
namespace vst3release
{
    using namespace Steinberg;

    bool iidIs (const TUID iid, const TUID wanted) { return FUnknownPrivate::iidEqual (iid, wanted); }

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

    struct HostApplication : Vst::IHostApplication
    {
        tresult PLUGIN_API getName (Vst::String128 name) override
        {
            const char16_t text[] = u"kiv vst3 host";
            std::memcpy (name, text, sizeof (text));
            return kResultOk;
        }
        tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override { *obj = nullptr; return kResultFalse; }
        tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
        {
            if (iidIs (iid, Vst::IHostApplication_iid) || iidIs (iid, FUnknown_iid))
            {
                *obj = this;
                return kResultOk;
            }
            *obj = nullptr;
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override  { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
    };

    /** The host's side of one instance's edits. Armed, the first edit made on
        a thread other than the host's (the module's message thread, loading a
        preset) holds that thread until the host lets go or `holdMs` passes,
        as a host that takes a lock of its own there does. Edits once the
        host's teardown of the instance has returned are counted. */
    struct Handler : Vst::IComponentHandler
    {
        tresult PLUGIN_API beginEdit (Vst::ParamID) override      { return seen(); }
        tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override
        {
            seen();
            if (std::this_thread::get_id() == hostThread || ! armed.exchange (false))
                return kResultOk;

            std::unique_lock<std::mutex> lock (mutex);
            entered = true;
            changed.notify_all();
            changed.wait_for (lock, std::chrono::milliseconds (holdMs), [this] { return letGo; });
            return kResultOk;
        }
        tresult PLUGIN_API endEdit (Vst::ParamID) override        { return seen(); }
        tresult PLUGIN_API restartComponent (int32) override      { return seen(); }

        tresult seen()
        {
            if (tornDown)
                ++callsAfterTeardown;
            return kResultOk;
        }

        bool waitUntilEntered()
        {
            std::unique_lock<std::mutex> lock (mutex);
            return changed.wait_for (lock, std::chrono::seconds (30), [this] { return entered; });
        }

        void release (bool teardownReturned)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            tornDown = tornDown || teardownReturned;
            letGo = true;
            changed.notify_all();
        }

        tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
        {
            if (iidIs (iid, Vst::IComponentHandler_iid) || iidIs (iid, FUnknown_iid))
            {
                *obj = this;
                return kResultOk;
            }
            *obj = nullptr;
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override  { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        const std::thread::id hostThread = std::this_thread::get_id();
        int holdMs = 0;
        std::atomic<bool> armed { false }, tornDown { false };
        std::atomic<int> callsAfterTeardown { 0 };
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false, letGo = false;
    };

    /** One event: a MIDI program change, as a VST3 host hands on MIDI that
        has no event of its own. */
    struct ProgramChange : Vst::IEventList
    {
        explicit ProgramChange (int program)
        {
            event.type = Vst::Event::kLegacyMIDICCOutEvent;
            event.midiCCOut.controlNumber = Vst::kCtrlProgramChange;
            event.midiCCOut.value = (int8) program;
        }
        int32 PLUGIN_API getEventCount() override { return 1; }
        tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
        {
            if (index != 0)
                return kResultFalse;
            e = event;
            return kResultOk;
        }
        tresult PLUGIN_API addEvent (Vst::Event&) override { return kResultFalse; }
        tresult PLUGIN_API queryInterface (const TUID, void** obj) override { *obj = nullptr; return kNoInterface; }
        uint32 PLUGIN_API addRef() override  { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        Vst::Event event {};
    };

    template <typename Interface>
    Interface* query (FUnknown* object, const TUID iid)
    {
        void* found = nullptr;
        return object != nullptr && object->queryInterface (iid, &found) == kResultOk ? static_cast<Interface*> (found) : nullptr;
    }

    /** The module, entered and left as a VST3 host does. */
    struct Module
    {
        Module()
        {
            handle = dlopen (KIV_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr)
                return;
            if (auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry")))
                entry (handle);
            if (auto get = reinterpret_cast<IPluginFactory* (*)()> (dlsym (handle, "GetPluginFactory")))
                factory = get();
            for (int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
            {
                PClassInfo info {};
                if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                    std::memcpy (componentClass, info.cid, sizeof (TUID));
            }
        }

        ~Module()
        {
            if (factory != nullptr)
                factory->release();
            if (handle != nullptr)
            {
                if (auto exit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
                    exit();
                dlclose (handle);
            }
        }

        void* handle = nullptr;
        IPluginFactory* factory = nullptr;
        TUID componentClass {};
    };

    /** A component and its controller, connected, active and processing. */
    struct Instance
    {
        Instance (Module& module, HostApplication& app, Handler& h) : handler (h)
        {
            void* made = nullptr;
            if (module.factory->createInstance (module.componentClass, Vst::IComponent_iid, &made) != kResultOk)
                return;
            component = static_cast<Vst::IComponent*> (made);
            component->initialize (&app);

            TUID controllerClass {};
            made = nullptr;
            if (component->getControllerClassId (controllerClass) != kResultOk
                || module.factory->createInstance (controllerClass, Vst::IEditController_iid, &made) != kResultOk)
                return;
            controller = static_cast<Vst::IEditController*> (made);
            controller->initialize (&app);
            controller->setComponentHandler (&handler);

            componentPoint = query<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
            controllerPoint = query<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
            processor = query<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid);
            if (componentPoint == nullptr || controllerPoint == nullptr || processor == nullptr)
                return;
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);

            Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 256, 48000.0 };
            processor->setupProcessing (setup);
            component->setActive (true);
            processor->setProcessing (true);
            ready = true;
        }

        void render (Vst::IEventList* events)
        {
            float left[256] {}, right[256] {};
            float* channels[] { left, right };
            Vst::AudioBusBuffers out {};
            out.numChannels = 2;
            out.channelBuffers32 = channels;
            Vst::ProcessData data {};
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = 256;
            data.numOutputs = 1;
            data.outputs = &out;
            data.inputEvents = events;
            processor->process (data);
        }

        void releaseComponent()
        {
            processor->setProcessing (false);
            component->setActive (false);
            componentPoint->disconnect (controllerPoint);
            processor->release();
            componentPoint->release();
            component->terminate();
            component->release();
        }

        void releaseController()
        {
            controllerPoint->disconnect (componentPoint);
            controllerPoint->release();
            controller->terminate();
            controller->release();
        }

        Handler& handler;
        Vst::IComponent* component = nullptr;
        Vst::IEditController* controller = nullptr;
        Vst::IConnectionPoint* componentPoint = nullptr;
        Vst::IConnectionPoint* controllerPoint = nullptr;
        Vst::IAudioProcessor* processor = nullptr;
        bool ready = false;
    };

    class Vst3Release : public testing::Test
    {
    protected:
        void SetUp() override
        {
            for (const auto& [name, volume] : { std::pair { "a", "0.25" }, std::pair { "b", "0.75" } })
            {
                const auto file = kivtest::presetFolder().getChildFile ("Release").getChildFile (juce::String (name) + ".kivq5r");
                file.getParentDirectory().createDirectory();
                ASSERT_TRUE (file.replaceWithText (juce::String ("<kiv><programs><program Volume=\"") + volume
                                                   + "\" VcfCutoff=\"" + volume + "\"/></programs></kiv>"));
            }
        }

        void TearDown() override { kivtest::emptyPresetFolder(); }
    };
}

namespace vst3release
{
// Each order, with the host's performEdit holding the message thread for a
// moment (2 s) or until the host's teardown has returned (a lock the host
// holds around it): the teardown returns, nothing of the instance runs on
// under it or calls the host afterwards, and the other instance plays on.
TEST_F (Vst3Release, EitherOrderWhileAPresetLoadWaitsInTheHost)
{
    Module module;
    ASSERT_NE (module.factory, nullptr);
    HostApplication app;

    struct Case { bool componentFirst; int holdMs; };
    for (const auto& [componentFirst, holdMs] : { Case { true, 2000 }, Case { false, 2000 }, Case { true, 60000 }, Case { false, 60000 } })
    {
        SCOPED_TRACE (juce::String (componentFirst ? "component first, " : "controller first, ") + juce::String (holdMs) + " ms");
        // The other plug-in keeps the message thread busy for a moment with a
        // load of its own, so that the component goes before this one's load.
        auto other = std::make_unique<Handler>(), held = std::make_unique<Handler>();
        other->holdMs = 1000;
        held->holdMs = holdMs;
        Instance busy (module, app, *other), instance (module, app, *held);
        ASSERT_TRUE (busy.ready && instance.ready);

        other->armed = true;
        ProgramChange first (0), second (1);
        busy.render (&first);
        ASSERT_TRUE (other->waitUntilEntered()) << "the other load never told the host";

        held->armed = true;
        instance.render (&second);

        // Bounds a hang only: the host lets go after a minute whatever happens.
        juce::WaitableEvent teardownReturned;
        std::atomic<bool> returnedWhileHeld { false };
        std::thread watchdog ([&]
        {
            returnedWhileHeld = teardownReturned.wait (60000);
            held->release (false);
        });

        if (componentFirst)
        {
            instance.releaseComponent();
            ASSERT_TRUE (held->waitUntilEntered()) << "the load never told the host";
            instance.releaseController();
        }
        else
        {
            ASSERT_TRUE (held->waitUntilEntered()) << "the load never told the host";
            instance.releaseController();
            instance.releaseComponent();
        }

        held->release (true);
        teardownReturned.signal();
        watchdog.join();
        EXPECT_TRUE (returnedWhileHeld.load()) << "the teardown waited for the message thread held in the host";

        // Gone for good: one such thread may hand on to the next, which is
        // named by the thread that starts it a moment after it has started.
        int quietPasses = 0;
        for (int i = 0; i < 6000 && quietPasses < 20; ++i)
        {
            quietPasses = threadNamed ("VST3 release") || threadNamed ("VST3 terminate") ? 0 : quietPasses + 1;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        EXPECT_FALSE (threadNamed ("VST3 release") || threadNamed ("VST3 terminate")) << "what the teardown left was never finished";
        EXPECT_EQ (held->callsAfterTeardown.load(), 0);

        busy.render (&second);
        busy.releaseComponent();
        busy.releaseController();
    }
}
}
