// The preset browser's scan of the 710-preset factory bank: the file listing
// on the message thread, the whole scan until its hand-over, and the longest
// time the message thread went without handling a message while the scan ran
// (the editor's responsiveness). Installs the bank into a temporary HOME.
// Not a test: figures only.
//
//   PresetScanBench [rounds]

#include "catalogue/KivPresetCatalogue.h"
#include "core/KivPropertiesBase.h"

#include <cstdio>
#include <cstdlib>

namespace
{
    double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

    /** A 1 ms message-thread timer recording the longest gap between its calls. */
    struct StallProbe : juce::Timer
    {
        double last = 0.0, longest = 0.0;
        int ticks = 0;

        void start() { last = nowMs(); startTimer (1); }
        void stop() { stopTimer(); }

        void timerCallback() override
        {
            const auto t = nowMs();
            longest = juce::jmax (longest, t - last);
            last = t;
            ++ticks;
        }
    };
}

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? juce::jmax (1, std::atoi (argv[1])) : 5;
    std::setvbuf (stdout, nullptr, _IOLBF, 0);

    auto home = juce::File::createTempFile ("kiv-scan-bench");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    {
        juce::ScopedJuceInitialiser_GUI juce;

        juce::String root;
        {
            KivPropertiesBase settings; // the first start installs the factory bank
            root = settings.getDefaultPresetDirectory();
        }

        const auto listStart = nowMs();
        const auto files = KivPresetCatalogue::findPresetFiles (juce::File (root));
        const auto listMs = nowMs() - listStart;
        std::printf ("preset files: %d (listing and sorting on the message thread: %.2f ms)\n", files.size(), listMs);

        KivPresetCatalogue catalogue (root);
        bool loaded = false;
        catalogue.onScanned = [&] { loaded = true; };
        for (int round = 0; round < rounds; ++round)
        {
            StallProbe probe;
            probe.start();

            const auto start = nowMs();
            catalogue.rescan();
            const auto requestMs = nowMs() - start;
            while (! loaded && nowMs() - start < 120000.0)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            const auto scanMs = nowMs() - start;
            probe.stop();
            loaded = false;

            std::printf ("round %d: %d records, scan until hand-over %.1f ms (rescan call %.2f ms), "
                         "longest message-thread gap during the scan %.2f ms over %d timer calls\n",
                         round + 1, catalogue.getAllPresets().size(), scanMs, requestMs, probe.longest, probe.ticks);
        }
    }

    home.deleteRecursively();
    return 0;
}
