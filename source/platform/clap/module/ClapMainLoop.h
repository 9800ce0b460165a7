#pragma once

#include "platform/clap/ClapExtensions.h"

#include <functional>
#include <memory>

/** Keeps JUCE's message loop alive inside a CLAP host on Linux.

    With the host's timer support the host's main thread becomes JUCE's message
    thread: a ~50 Hz timer dispatches pending messages, and JUCE's file
    descriptors (X11 display, message queue) are registered with the host's
    fd support when it has one, so input reaches the editor without waiting
    for the timer. Without timer support JUCE's own message thread runs the
    loop, as in the VST3 and VST2 wrappers, and the host's main thread reaches
    the editor, and destroys an instance, under JUCE's message-manager lock
    (destroy waits for it a bounded time). That thread is shared by the
    instances and stops with the last of them.

    Created, used and destroyed on the host's main thread. */
class ClapMainLoop
{
public:
    explicit ClapMainLoop (const clap_host_t& host);
    ~ClapMainLoop();

    /** True when the host's timer drives JUCE's messages. */
    bool isHostDriven() const noexcept;

    /** Runs `fn` (processor construction and destruction) on the calling
        thread: JUCE's message thread when the host drives it; otherwise
        beside JUCE's own message thread, as the VST3 wrapper makes its
        processor (and deletes it, holding that thread off). */
    void runAsMessageThread (const std::function<void()>& fn);

    void onTimer (clap_id timerId);
    void onFd (int fd, clap_posix_fd_flags_t flags);
    /** Host's main-thread callback: picks up fd changes announced elsewhere. */
    void onMainThread();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
