#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/clap/module/ClapMainLoop.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <atomic>
#include <optional>
#include <set>

namespace
{
    // 50 Hz: smooth enough for meters and knobs, cheap for the host.
    constexpr uint32_t timerPeriodMs = 20;
}

struct ClapMainLoop::Impl : private juce::LinuxEventLoopInternal::Listener
{
    explicit Impl (const clap_host_t& h) : host (h)
    {
        if (host.get_extension != nullptr)
        {
            timers = static_cast<const clap_host_timer_support_t*> (host.get_extension (&host, CLAP_EXT_TIMER_SUPPORT));
            fds = static_cast<const clap_host_posix_fd_support_t*> (host.get_extension (&host, CLAP_EXT_POSIX_FD_SUPPORT));
        }

        if (timers != nullptr && timers->register_timer != nullptr && timers->unregister_timer != nullptr
            && timers->register_timer (&host, timerPeriodMs, &timerId))
        {
            hostLoop.emplace();
        }
        else
        {
            timerId = CLAP_INVALID_ID;
        }

        if (hostLoop.has_value() && fds != nullptr && fds->register_fd != nullptr && fds->unregister_fd != nullptr)
        {
            juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
            listening = true;
            syncFds();
        }
    }

    ~Impl() override
    {
        if (listening)
            juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);

        for (auto fd : registeredFds)
            fds->unregister_fd (&host, fd);

        if (timerId != CLAP_INVALID_ID)
            timers->unregister_timer (&host, timerId);
    }

    // JUCE announces fd changes on whatever thread opened or closed one.
    void fdCallbacksChanged() override
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            syncFds();
        }
        else
        {
            fdsChanged = true;
            if (host.request_callback != nullptr)
                host.request_callback (&host);
        }
    }

    void syncFds()
    {
        fdsChanged = false;
        const auto current = juce::LinuxEventLoopInternal::getRegisteredFds();
        const std::set<int> wanted (current.begin(), current.end());

        for (auto it = registeredFds.begin(); it != registeredFds.end();)
        {
            if (wanted.count (*it) == 0)
            {
                fds->unregister_fd (&host, *it);
                it = registeredFds.erase (it);
            }
            else
            {
                ++it;
            }
        }

        for (auto fd : wanted)
            if (registeredFds.count (fd) == 0 && fds->register_fd (&host, fd, CLAP_POSIX_FD_READ))
                registeredFds.insert (fd);
    }

    const clap_host_t& host;
    const clap_host_timer_support_t* timers = nullptr;
    const clap_host_posix_fd_support_t* fds = nullptr;
    clap_id timerId = CLAP_INVALID_ID;

    // Order matters: JUCE is initialised before its message thread starts, and
    // the host-driven loop stops that thread while it exists.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::SharedResourcePointer<juce::MessageThread> messageThread;
    std::optional<juce::SharedResourcePointer<juce::HostDrivenEventLoop>> hostLoop;

    bool listening = false;
    std::set<int> registeredFds;      // main thread only
    std::atomic<bool> fdsChanged { false }; // any thread sets, main thread clears
};

ClapMainLoop::ClapMainLoop (const clap_host_t& host) : impl (std::make_unique<Impl> (host)) {}

ClapMainLoop::~ClapMainLoop() = default;

bool ClapMainLoop::isHostDriven() const noexcept { return impl->hostLoop.has_value(); }

void ClapMainLoop::runAsMessageThread (const std::function<void()>& fn)
{
    // Without the host's timer JUCE's own thread stays the message thread. A
    // temporary host-driven loop here stopped and restarted that shared thread
    // for every instance made or destroyed, and instances made on several
    // threads at once waited for each other.
    fn();
}

void ClapMainLoop::onTimer (clap_id timerId)
{
    if (timerId == impl->timerId && impl->hostLoop.has_value())
        (*impl->hostLoop)->processPendingEvents();
}

void ClapMainLoop::onFd (int fd, clap_posix_fd_flags_t)
{
    if (impl->registeredFds.count (fd) != 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}

void ClapMainLoop::onMainThread()
{
    if (impl->listening && impl->fdsChanged)
        impl->syncFds();
}
