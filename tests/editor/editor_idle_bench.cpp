// What idle editors cost: eight VST3 instances, each with its editor in a
// window of its own, the process's CPU time (user and system, /proc/self/stat)
// over a stretch of the message loop with the editors shown, with the host's
// windows hidden (as a DAW keeps a closed plug-in window) and with the
// editors closed. No audio runs (a stopped transport).
//   tests/editor/run_with_x.sh build/tests/.../kivq5r_editor_idle_bench [--vst2] [--seconds S] [--instances N]
// Prints one line per state: percent of one core. KIV_BENCH_VST3 (the .so in
// a bundle) or KIV_BENCH_VST2 loads another build instead, for before/after.

#include "EditorHarness.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace
{
    double cpuSeconds()
    {
        std::ifstream stat ("/proc/self/stat");
        std::string text ((std::istreambuf_iterator<char> (stat)), std::istreambuf_iterator<char>());
        // The fields after the command name, which may hold spaces, in brackets.
        std::istringstream rest (text.substr (text.rfind (')') + 2));
        std::string field;
        unsigned long long user = 0, system = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i)
        {
            if (i == 14)
                user = std::stoull (field);
            if (i == 15)
                system = std::stoull (field);
        }
        return (double) (user + system) / (double) sysconf (_SC_CLK_TCK);
    }

    double percentOfACore (kivtest::EditorSession& loop, int seconds)
    {
        const auto cpu = cpuSeconds();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        loop.pump (seconds * 1000);
        const auto wall = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        return 100.0 * (cpuSeconds() - cpu) / wall;
    }
}

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);
    const auto valueAfter = [&] (const char* key, int fallback)
    {
        const auto i = args.indexOf (key);
        return i >= 0 && i + 1 < args.size() ? args[i + 1].getIntValue() : fallback;
    };
    const int seconds = juce::jmax (1, valueAfter ("--seconds", 10));
    const int instances = juce::jmax (1, valueAfter ("--instances", 8));
    const auto format = args.contains ("--vst2") ? kivtest::ModuleFormat::vst2 : kivtest::ModuleFormat::vst3;

    auto home = juce::File::createTempFile ("kiv-idle-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    int result = 1;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        std::vector<std::unique_ptr<kivtest::EditorSession>> sessions;
        for (int i = 0; i < instances; ++i)
        {
            sessions.push_back (std::make_unique<kivtest::EditorSession> (format));
            if (! sessions.back()->isOpen())
            {
                std::cerr << "an editor did not open (no X display?)\n";
                sessions.clear();
                break;
            }
        }

        if (! sessions.empty())
        {
            auto& loop = *sessions.front();
            loop.pump (2000);   // opened and painted once
            std::cout << instances << " editors shown: " << percentOfACore (loop, seconds) << " % of a core\n";

            for (auto& s : sessions)
                s->showHostWindow (false);
            loop.pump (1000);
            std::cout << instances << " editors, the host's windows hidden: " << percentOfACore (loop, seconds) << " % of a core\n";

            for (auto& s : sessions)
                s->showHostWindow (true);
            loop.pump (1000);
            std::cout << instances << " editors shown again: " << percentOfACore (loop, seconds) << " % of a core\n";

            for (auto& s : sessions)
                s->closeEditor();
            loop.pump (1000);
            std::cout << instances << " instances, no editor open: " << percentOfACore (loop, seconds) << " % of a core\n";
            result = 0;
        }
        sessions.clear();
    }
    home.deleteRecursively();
    return result;
}
