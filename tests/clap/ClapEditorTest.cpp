// The editor inside a host's X11 window, as an embedding CLAP host shows it,
// with and without the host's timer and fd support. Needs an X server with a
// window manager (ctest runs it under Xvfb); skipped without one.

#include "ClapTestHost.h"

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

using namespace claptest;

namespace
{
    struct XWindowTree
    {
        Display* display;
        Window window;

        std::vector<Window> children() const
        {
            XSync (display, False);
            Window root = 0, parent = 0, *list = nullptr;
            unsigned int count = 0;
            std::vector<Window> result;
            if (XQueryTree (display, window, &root, &parent, &list, &count) != 0)
                result.assign (list, list + count);
            if (list != nullptr)
                XFree (list);
            return result;
        }
    };
}

// Which of its own loop helpers the host offers: JUCE's messages run on the
// host's timer (and fds) when there is one, on JUCE's own thread otherwise.
struct HostLoop
{
    bool timers, fds;
};

class ClapEditor : public testing::TestWithParam<HostLoop> {};

TEST_P (ClapEditor, OpensInsideTheHostWindowAndLeavesCleanly)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "no X server";

    const auto hostWindow = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1200, 900, 0, 0, 0);
    XMapWindow (display, hostWindow);
    XSync (display, False);
    const XWindowTree tree { display, hostWindow };

    {
        Host host (GetParam().timers, GetParam().fds);
        Instance p (sharedModule(), host);
        ASSERT_TRUE (p.initialised);
        auto* gui = p.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
        ASSERT_NE (gui, nullptr);
        auto* timer = p.extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);
        EXPECT_EQ (timer != nullptr, GetParam().timers);
        const auto timerId = host.timerPeriods.empty() ? CLAP_INVALID_ID : host.timerPeriods.begin()->first;
        // The host's loop: run JUCE's timer (when the host drives it) until the
        // X server shows what we wait for (mapping goes through JUCE's own
        // events), or give up.
        const auto pumpUntil = [&] (const std::function<bool()>& done)
        {
            for (int i = 0; i < 1000; ++i)
            {
                XSync (display, False);
                if (timer != nullptr)
                    timer->on_timer (p.plugin, timerId);
                if (done())
                    return true;
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
            return false;
        };
        const auto mapState = [&] (Window w)
        {
            XWindowAttributes attributes {};
            return XGetWindowAttributes (display, w, &attributes) != 0 ? attributes.map_state : -1;
        };

        // The host's order: create, size, parent, show.
        ASSERT_TRUE (gui->create (p.plugin, CLAP_WINDOW_API_X11, false));
        uint32_t width = 0, height = 0;
        ASSERT_TRUE (gui->get_size (p.plugin, &width, &height));
        clap_window_t window {};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = hostWindow;
        ASSERT_TRUE (gui->set_parent (p.plugin, &window));
        ASSERT_TRUE (gui->show (p.plugin));

        ASSERT_TRUE (pumpUntil ([&] { return tree.children().size() == 1; }));
        const auto child = tree.children()[0];
        EXPECT_TRUE (pumpUntil ([&] { return mapState (child) == IsViewable; }));
        XWindowAttributes attributes {};
        ASSERT_NE (XGetWindowAttributes (display, child, &attributes), 0);
        EXPECT_EQ ((uint32_t) attributes.width, width);
        EXPECT_EQ ((uint32_t) attributes.height, height);

        // JUCE's X11 fds (the display connection) reach the host's loop.
        if (GetParam().timers && GetParam().fds)
            EXPECT_FALSE (host.fdSet.empty());
        else
            EXPECT_TRUE (host.fdSet.empty());

        ASSERT_TRUE (gui->hide (p.plugin));
        EXPECT_TRUE (pumpUntil ([&] { return mapState (child) != IsViewable; }));
        ASSERT_TRUE (gui->show (p.plugin));
        EXPECT_TRUE (pumpUntil ([&] { return mapState (child) == IsViewable; }));

        gui->destroy (p.plugin);
        EXPECT_TRUE (pumpUntil ([&] { return tree.children().empty(); }));

        // A second editor in the same instance, closed by destroying the instance.
        ASSERT_TRUE (gui->create (p.plugin, CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE (gui->set_parent (p.plugin, &window));
        ASSERT_TRUE (gui->show (p.plugin));
        EXPECT_TRUE (pumpUntil ([&] { return tree.children().size() == 1; }));
    }

    bool gone = false;
    for (int i = 0; i < 1000 && ! gone; ++i)
    {
        gone = tree.children().empty();
        if (! gone)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    EXPECT_TRUE (gone);
    XDestroyWindow (display, hostWindow);
    XCloseDisplay (display);
}

INSTANTIATE_TEST_SUITE_P (Hosts, ClapEditor,
                          testing::Values (HostLoop { true, true }, HostLoop { true, false }, HostLoop { false, false }),
                          [] (const testing::TestParamInfo<HostLoop>& info)
                          {
                              return std::string (info.param.timers ? "HostTimer" : "JuceThread")
                                     + (info.param.fds ? "AndFds" : "");
                          });
