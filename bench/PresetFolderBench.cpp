// Cost of constructing a processor, and of the preset list behind program
// change, with an empty preset folder against one holding links that loop or
// lead to "/". Not a test: figures only.

#include "core/ChangePresetUtil.h"
#include "processor/KivCore.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace
{
    using Clock = std::chrono::steady_clock;

    double millisecondsSince (Clock::time_point start)
    {
        // Milliseconds, with fractions, on the steady clock, so that a clock adjustment cannot
        // skew a figure.
        return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }

    // Both times are means per run in milliseconds, and presets holds the count from the last run.
    struct Figures { double construct = 0, list = 0; int presets = 0; };

    Figures measure (int runs)
    {
        Figures f;
        for (int r = 0; r < runs; ++r)
        {
            const auto start = Clock::now();
            KivCore core;
            // Each run adds its share: five runs of 10 ms each add 2 ms apiece, so construct ends
            // at 10 ms.
            f.construct += millisecondsSince (start) / runs;

            const auto listStart = Clock::now();
            f.presets = ChangePresetUtil::getAllPresets (core, true).size();
            f.list += millisecondsSince (listStart) / runs;
        }
        return f;
    }
}

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    const auto home = juce::File::createTempFile ("preset-folder-bench");
    // HOME is set before any KivCore exists, so every processor looks for presets under this
    // temporary home.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    const auto folder = home.getChildFile (".wembrook/KIV-Q5R/presets");
    folder.getChildFile ("Bank/Lead").createDirectory(); // a sub-folder: no factory bank

    const auto empty = measure (5);
    std::printf ("empty folder:   construct %8.2f ms   preset list %8.3f ms (%d presets)\n", empty.construct, empty.list, empty.presets);

    // A link that cannot be made is reported, and the second measure still runs.
    for (auto [target, name] : { std::pair { "/", "toRoot" }, { "/proc/self/cwd", "cwd" }, { ".", "self" },
                                 { "../..", "up" }, { "..", "Bank/Lead/back" } })
        if (symlink (target, folder.getChildFile (name).getFullPathName().toRawUTF8()) != 0)
            std::printf ("could not link %s\n", name);

    const auto hostile = measure (5);
    std::printf ("hostile folder: construct %8.2f ms   preset list %8.3f ms (%d presets)\n", hostile.construct, hostile.list, hostile.presets);

    // Passing false keeps the deletion from following the links into "/" or back up the tree.
    home.deleteRecursively (false);
    return 0;
}
