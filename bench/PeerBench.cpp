// Our built module against a peer synthesizer's VST2 module, both loaded
// through JUCE's hosting as a DAW loads them: 48 kHz, blocks of 512, offline.
// Ours starts as a user first meets it: fresh settings in a private home, so
// the factory bank is installed and its default preset loaded; one row keeps
// the parameters' own defaults. Every row is rendered by both plug-ins in
// turn, round after round, so that a machine whose speed drifts weighs on
// both alike. Two figures per row: the first three seconds of a new instance
// (a fresh pair each round), and the steady state after them. Each is the
// median over the rounds of the audio seconds rendered per second of the
// rendering thread's processor time (the real-time factor on one core).
//
//   PeerBench [--rounds N] [--seconds S] [--vst2] [--peer PATH] [--rows KEY,KEY...] [--ours PATH]
//                                            --rows plays only those rows; --ours loads that build
//                                            of ours (a VST2 module with --vst2, else a VST3 bundle)
//                                            in place of this tree's, e.g. a module built before a change
//   PeerBench --profile ROW [--seconds S] [--start]
//                                            renders one row of ours only (for a profiler):
//                                            the steady state, or with --start the first seconds;
//                                            --hash prints a hash of every sample it rendered (same
//                                            bits or not), --dump FILE writes it as raw stereo floats,
//                                            --notes-at S starts the notes S seconds in (repeatable
//                                            with --vst2 only: JUCE's VST3 hosting seeds the C
//                                            library's generator, which our voices draw from, by an address)
//   PeerBench --peer OTHER.vst3              an earlier build of ours as the peer, playing
//                                            every row with our settings (before and after)
//   PeerBench --peer PEER.so --peer-state FILE
//                                            the peer loads that state (a VST2 bank chunk, as a host
//                                            saves it) in the heavy row, a patch like ours there; its
//                                            default patch elsewhere
//   PeerBench --peer PEER.so --save-peer-state FILE
//                                            writes a fresh peer's state to FILE and stops (a start for
//                                            such a patch)
//
// bench/peers.sh installs the peer and runs this. Not a test: figures only.

#include "PluginLoader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    double cpuNow()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }

    juce::String ourModule (bool vst2)
    {
        if (vst2)
            return KIV_VST2_PATH;
        // The bundle folder (NAME.vst3) around the built binary.
        return juce::File (KIV_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
    }

    // Our parameters by the name the host shows, with their real ranges.
    struct Setting
    {
        const char* name;
        float minimum, maximum, value;
    };

    void apply (juce::AudioPluginInstance& p, const std::vector<Setting>& settings)
    {
        for (const auto& s : settings)
        {
            bool found = false;
            for (auto* parameter : p.getParameters())
                if (parameter->getName (100) == s.name)
                {
                    parameter->setValueNotifyingHost ((s.value - s.minimum) / (s.maximum - s.minimum));
                    found = true;
                }
            if (! found)
                std::fprintf (stderr, "no parameter \"%s\"\n", s.name);
        }
    }

    const std::vector<Setting> twelveVoices { { "Number of Voices", 0, 11, 11 } };

    // Unison with spread, strong resonance, cross-modulation, envelopes, chorus, EQ, delay and reverb.
    const std::vector<Setting> heavyPatch {
        { "Number of Voices", 0, 11, 11 },
        { "Assign Mode", 0, 5, 1 },
        { "Unison Stereo", 0, 1, 0.8f },
        { "Unison Detune", 0, 1, 0.8f },
        { "VCF Resonance", 0, 1, 0.85f },
        { "VCF Cutoff", 0, 1, 0.6f },
        { "VCF ENV", 0, 1, 0.5f },
        { "ENV1 Decay", 0, 1, 0.6f },
        { "ENV1 Sustain", 0, 1, 0.4f },
        { "DCO2 CrossMod", 0, 3, 2 },
        { "Chorus Mode", 0, 2, 1 },
        { "FX Eq On", 0, 1, 1 },
        { "FX Delay On", 0, 1, 1 },
        { "FX Reverb On", 0, 1, 1 },
    };

    // Every parameter of ours at the top of its range (not the host's bypass
    // nor the VST3 wrapper's stand-ins for MIDI controllers), but those that
    // would turn a chord on channel 1 into something else: the arpeggiator
    // (one note at a time) and MPE (channel 1 becomes the zone's master channel).
    // The delay time keeps its preset value: at its top (4 s) the fully wet
    // delay holds the first four seconds silent, and the time costs nothing.
    void everythingAtMaximum (juce::AudioPluginInstance& p)
    {
        for (auto* parameter : p.getParameters())
        {
            const auto name = parameter->getName (100);
            if (name == "Bypass" || name.startsWith ("MIDI CC") || name == "FX Delay Time")
                continue;
            parameter->setValueNotifyingHost (name == "Arp Mode" || name == "MPE" ? 0.0f : 1.0f);
        }
    }

    // The parameters' own defaults in place of the default preset.
    void bareDefaults (juce::AudioPluginInstance& p)
    {
        for (auto* parameter : p.getParameters())
        {
            const auto name = parameter->getName (100);
            if (name != "Bypass" && ! name.startsWith ("MIDI CC"))
                parameter->setValueNotifyingHost (parameter->getDefaultValue());
        }
    }

    // The default preset's twelve notes with one section switched on, off or
    // unheard (the rows for the section table).
    std::function<void (juce::AudioPluginInstance&)> twelveWith (std::vector<Setting> extra)
    {
        extra.insert (extra.begin(), twelveVoices.begin(), twelveVoices.end());
        return [extra] (juce::AudioPluginInstance& p) { apply (p, extra); };
    }

    struct Row
    {
        const char* key;
        const char* label;
        bool withPeer;
        int notes;
        std::function<void (juce::AudioPluginInstance&)> patch; // ours only; the peer keeps its default
    };

    const std::vector<Row>& rows()
    {
        static const std::vector<Row> all {
            { "idle", "idle instance, default preset", true, 0, [] (auto&) {} },
            { "one", "default preset, 1 note", true, 1, [] (auto&) {} },
            { "twelve", "default preset, 12 notes (12 voices)", true, 12, [] (auto& p) { apply (p, twelveVoices); } },
            { "heavy", "heavy patch, every effect, 12 notes *", true, 12, [] (auto& p) { apply (p, heavyPatch); } },
            { "maximum", "every parameter at its maximum, a chord", false, 12, everythingAtMaximum },
            { "bare", "idle instance, parameters' defaults", true, 0, bareDefaults },
            // Sections: each against the default preset's twelve notes ("twelve").
            { "dco2-0", "12 notes, DCO2 MIX 0", false, 12, twelveWith ({ { "DCO2 MIX", 0, 1, 0 } }) },
            { "chorus-0", "12 notes, Chorus Mode 0", false, 12, twelveWith ({ { "Chorus Mode", 0, 2, 0 } }) },
            { "both-0", "12 notes, DCO2 MIX 0, Chorus Mode 0", false, 12,
              twelveWith ({ { "DCO2 MIX", 0, 1, 0 }, { "Chorus Mode", 0, 2, 0 } }) },
            { "eq", "12 notes, FX Eq On (its six bands off)", false, 12, twelveWith ({ { "FX Eq On", 0, 1, 1 } }) },
            { "delay", "12 notes, FX Delay On", false, 12, twelveWith ({ { "FX Delay On", 0, 1, 1 } }) },
            { "delay-dry", "12 notes, FX Delay On, Dry / Wet 0", false, 12,
              twelveWith ({ { "FX Delay On", 0, 1, 1 }, { "FX Delay Dry / Wet", 0, 1, 0 } }) },
            { "reverb", "12 notes, FX Reverb On", false, 12, twelveWith ({ { "FX Reverb On", 0, 1, 1 } }) },
            { "reverb-dry", "12 notes, FX Reverb On, Dry / Wet 0", false, 12,
              twelveWith ({ { "FX Reverb On", 0, 1, 1 }, { "FX Reverb Dry / Wet", 0, 1, 0 } }) },
        };
        return all;
    }

    juce::MemoryBlock peerHeavyState; // the peer's state in the heavy row (--peer-state), else its default

    // The first seconds of a new instance, measured apart from the steady state
    // that follows them.
    constexpr double startSeconds = 3.0;

    // One loaded instance playing one row: the notes start with the first
    // block and are held.
    struct Player
    {
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        juce::AudioBuffer<float> buffer;
        int notes = 0;
        int noteBlock = 0; // the block the notes start in
        int blocksDone = 0;
        float sink = 0.0f;
        uint64_t hash = 1469598103934665603ull; // of every output sample's bits (FNV-1a), for same-bits checks
        bool hashing = false;
        FILE* dump = nullptr; // receives the first two channels interleaved, as raw floats

        bool open (const juce::String& format, const juce::String& path, const Row& row, bool ours)
        {
            plugin = kivbench::load (format, path, rate, blockSize);
            if (plugin == nullptr)
                return false;
            plugin->setNonRealtime (true);
            plugin->prepareToPlay (rate, blockSize);
            if (ours)
                row.patch (*plugin);
            else if (! peerHeavyState.isEmpty() && juce::String (row.key) == "heavy")
                loadState (peerHeavyState);
            notes = row.notes;
            buffer.setSize (juce::jmax (2, plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), blockSize);
            return true;
        }

        // A state as the host saved it (a VST2 bank chunk) into the plug-in.
        bool loadState (const juce::MemoryBlock& state)
        {
            if (state.isEmpty())
                return false;
            plugin->setStateInformation (state.getData(), (int) state.getSize());
            return true;
        }

        // Processor seconds for `blocks` blocks.
        double render (int blocks)
        {
            juce::MidiBuffer midi;
            const double start = cpuNow();
            for (int b = 0; b < blocks; ++b)
            {
                midi.clear();
                if (blocksDone++ == noteBlock)
                    for (int n = 0; n < notes; ++n)
                        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * n, (juce::uint8) 100), 0);
                buffer.clear();
                plugin->processBlock (buffer, midi);
                sink += buffer.getSample (0, blockSize - 1);
                if (hashing)
                    for (int c = 0; c < buffer.getNumChannels(); ++c)
                        for (int i = 0; i < blockSize; ++i)
                        {
                            uint32_t bits;
                            const float v = buffer.getSample (c, i);
                            std::memcpy (&bits, &v, sizeof (bits));
                            hash = (hash ^ bits) * 1099511628211ull;
                        }
                if (dump != nullptr)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const float frame[2] = { buffer.getSample (0, i), buffer.getSample (1, i) };
                        std::fwrite (frame, sizeof (float), 2, dump);
                    }
            }
            return cpuNow() - start;
        }
    };

    // The measured part of a profile run, under its own name so that a
    // profiler can collect it alone (valgrind --toggle-collect='*profiledRender*').
    __attribute__ ((noinline)) double profiledRender (Player& p, int blocks) { return p.render (blocks); }

    // How many of the instance's parameters stand away from their defaults
    // (none: the default preset was not loaded).
    int awayFromDefaults (juce::AudioPluginInstance& p)
    {
        int count = 0;
        for (auto* parameter : p.getParameters())
            count += std::abs (parameter->getValue() - parameter->getDefaultValue()) > 1.0e-4f ? 1 : 0;
        return count;
    }

    double median (std::vector<double> v)
    {
        std::sort (v.begin(), v.end());
        const auto n = v.size();
        return n == 0 ? 0.0 : (n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
    }

    // Keeps both plug-ins' settings and presets out of the user's home.
    void privateHome()
    {
        auto home = juce::File::createTempFile ("peer-bench-home");
        home.getChildFile (".local/share").createDirectory();
        home.getChildFile (".config").createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }
}

int main (int argc, char** argv)
{
    int rounds = 7;
    double seconds = 2.0;
    bool vst2 = false;
    bool profileStart = false;
    bool printHash = false;
    double notesAt = 0.0;
    juce::String dumpPath;
    juce::String peerPath = "/usr/lib/vst/amsynth_vst.so";
    juce::String profileRow;
    juce::StringArray onlyRows;
    juce::String oursPath;
    juce::String peerStatePath, savePeerStatePath;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String a (argv[i]);
        const bool hasValue = i + 1 < argc;
        if (a == "--rounds" && hasValue) rounds = juce::jlimit (1, 100, juce::String (argv[++i]).getIntValue());
        else if (a == "--seconds" && hasValue) seconds = juce::jlimit (0.1, 600.0, juce::String (argv[++i]).getDoubleValue());
        else if (a == "--vst2") vst2 = true;
        else if (a == "--peer" && hasValue) peerPath = argv[++i];
        else if (a == "--profile" && hasValue) profileRow = argv[++i];
        else if (a == "--start") profileStart = true;
        else if (a == "--hash") printHash = true;
        else if (a == "--dump" && hasValue) dumpPath = argv[++i];
        else if (a == "--rows" && hasValue) onlyRows.addTokens (argv[++i], ",", "");
        else if (a == "--ours" && hasValue) oursPath = argv[++i];
        else if (a == "--peer-state" && hasValue) peerStatePath = argv[++i];
        else if (a == "--save-peer-state" && hasValue) savePeerStatePath = argv[++i];
        else if (a == "--notes-at" && hasValue) notesAt = juce::jlimit (0.0, 600.0, juce::String (argv[++i]).getDoubleValue());
        else
        {
            std::fprintf (stderr, "usage: %s [--rounds N] [--seconds S] [--vst2] [--peer PATH] [--rows KEY,KEY...] [--ours PATH] [--peer-state FILE] [--save-peer-state FILE] [--profile ROW [--start] [--hash] [--dump FILE] [--notes-at S]]\n", argv[0]);
            return 2;
        }
    }

    privateHome();
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::String ourFormat = vst2 ? "VST" : "VST3";
    const auto ours = oursPath.isNotEmpty() ? oursPath : ourModule (vst2);
    const int blocks = juce::jmax (1, (int) (seconds * rate / blockSize));
    const int startBlocks = (int) (startSeconds * rate / blockSize);

    if (profileRow.isNotEmpty())
    {
        for (const auto& row : rows())
            if (profileRow == row.key)
            {
                Player p;
                if (printHash || dumpPath.isNotEmpty())
                    std::srand (1); // the voices' start phases and drift come from the C library's generator
                if (! p.open (ourFormat, ours, row, true))
                    return 1;
                p.hashing = printHash;
                if (dumpPath.isNotEmpty() && (p.dump = std::fopen (dumpPath.toRawUTF8(), "wb")) == nullptr)
                    return 1;
                p.noteBlock = (int) (notesAt * rate / blockSize);
                if (profileStart)
                {
                    const double spent = profiledRender (p, startBlocks);
                    std::printf ("%s, first %.0f s: real-time factor %.1f\n", row.label, startSeconds, startBlocks * blockSize / rate / spent);
                }
                else
                {
                    p.render (startBlocks);
                    const double spent = profiledRender (p, blocks);
                    std::printf ("%s: real-time factor %.1f\n", row.label, blocks * blockSize / rate / spent);
                }
                if (printHash)
                    std::printf ("hash %016llx\n", (unsigned long long) p.hash);
                if (p.dump != nullptr)
                    std::fclose (p.dump);
                return 0;
            }
        std::fprintf (stderr, "rows:");
        for (const auto& row : rows())
            std::fprintf (stderr, " %s", row.key);
        std::fprintf (stderr, "\n");
        return 2;
    }

    // An earlier build of ours (a VST3 bundle) plays every row as ours does.
    const bool peerIsOurs = peerPath.endsWithIgnoreCase (".vst3");
    const juce::String peerFormat = peerIsOurs ? "VST3" : "VST";
    const bool peerThere = peerIsOurs ? juce::File (peerPath).isDirectory() : juce::File (peerPath).existsAsFile();
    if (! peerThere)
        std::printf ("no peer at %s (bench/peers.sh installs it): our figures only\n", peerPath.toRawUTF8());
    if (savePeerStatePath.isNotEmpty())
    {
        Player p;
        juce::MemoryBlock state;
        if (! peerThere || ! p.open (peerFormat, peerPath, rows().front(), false))
            return 1;
        p.plugin->getStateInformation (state);
        return juce::File (savePeerStatePath).replaceWithData (state.getData(), state.getSize()) ? 0 : 1;
    }
    if (peerStatePath.isNotEmpty() && ! juce::File (peerStatePath).loadFileAsData (peerHeavyState))
    {
        std::fprintf (stderr, "cannot read %s\n", peerStatePath.toRawUTF8());
        return 1;
    }

    struct Figures
    {
        std::vector<double> ours, peer, ratio;

        void add (double audioSeconds, double ourSpent, double peerSpent, bool withPeer)
        {
            ours.push_back (audioSeconds / ourSpent);
            if (withPeer)
            {
                peer.push_back (audioSeconds / peerSpent);
                ratio.push_back (peerSpent / ourSpent);
            }
        }
    };
    struct Pair
    {
        Player ours, peer;
        Figures start, steady;
        bool hasPeer = false;
    };

    // Renders `blocks` blocks with both of a pair, the first of them alternating
    // with the round, so neither always follows the other's cache footprint.
    const auto renderBoth = [] (Player& a, Player* b, int count, int round, double& aSpent, double& bSpent)
    {
        if (round % 2 == 0 || b == nullptr)
        {
            aSpent = a.render (count);
            if (b != nullptr)
                bSpent = b->render (count);
        }
        else
        {
            bSpent = b->render (count);
            aSpent = a.render (count);
        }
    };

    const auto openPair = [&] (Pair& pair, const Row& row)
    {
        if (! pair.ours.open (ourFormat, ours, row, true))
        {
            std::fprintf (stderr, "cannot load %s\n", ours.toRawUTF8());
            return false;
        }
        pair.hasPeer = peerThere && (row.withPeer || peerIsOurs) && pair.peer.open (peerFormat, peerPath, row, peerIsOurs);
        return true;
    };

    const double startAudioSeconds = startBlocks * blockSize / rate;
    const auto played = [&] (size_t r) { return onlyRows.isEmpty() || onlyRows.contains (rows()[r].key); };
    std::vector<Pair> pairs (rows().size());
    bool first = true;
    for (size_t r = 0; r < rows().size(); ++r)
    {
        if (! played (r))
            continue;
        if (! openPair (pairs[r], rows()[r]))
            return 1;
        if (std::exchange (first, false))
            std::printf ("ours: fresh settings, factory default preset (%d parameters away from their defaults)\n",
                         awayFromDefaults (*pairs[r].ours.plugin));
        double ourSpent = 0.0, peerSpent = 0.0;
        renderBoth (pairs[r].ours, pairs[r].hasPeer ? &pairs[r].peer : nullptr, startBlocks, 0, ourSpent, peerSpent);
        pairs[r].start.add (startAudioSeconds, ourSpent, peerSpent, pairs[r].hasPeer);
    }

    const double audioSeconds = blocks * blockSize / rate;
    for (int round = 0; round < rounds; ++round)
    {
        for (size_t r = 0; r < rows().size(); ++r)
        {
            if (! played (r))
                continue;
            auto& pair = pairs[r];
            double ourSpent = 0.0, peerSpent = 0.0;
            renderBoth (pair.ours, pair.hasPeer ? &pair.peer : nullptr, blocks, round, ourSpent, peerSpent);
            pair.steady.add (audioSeconds, ourSpent, peerSpent, pair.hasPeer);

            // A new pair's first seconds (the set-up gave the first round's).
            if (round + 1 < rounds)
            {
                Pair fresh;
                if (! openPair (fresh, rows()[r]))
                    return 1;
                renderBoth (fresh.ours, fresh.hasPeer ? &fresh.peer : nullptr, startBlocks, round + 1, ourSpent, peerSpent);
                pair.start.add (startAudioSeconds, ourSpent, peerSpent, fresh.hasPeer);
                pair.ours.sink += fresh.ours.sink + fresh.peer.sink;
            }
        }
    }

    const auto peerName = juce::File (peerPath).getFileNameWithoutExtension();
    std::printf ("48 kHz, blocks of %d, offline, one core, %d rounds: the first %.0f s of a new instance, then %.1f s of the steady state\n",
                 blockSize, rounds, startAudioSeconds, audioSeconds);
    std::printf ("real-time factor (median over rounds; higher is cheaper); ratio = ours / peer, median of the rounds' ratios\n");
    const auto print = [&] (const char* label, const Figures& f, bool withPeer)
    {
        const auto lo = *std::min_element (f.ours.begin(), f.ours.end());
        const auto hi = *std::max_element (f.ours.begin(), f.ours.end());
        char ourText[64];
        std::snprintf (ourText, sizeof (ourText), "%.1f", median (f.ours));
        if (withPeer)
            std::printf ("%-46s %14s %14.1f %8.2f   (ours %.1f-%.1f)\n", label, ourText, median (f.peer), median (f.ratio), lo, hi);
        else
            std::printf ("%-46s %14s %14s %8s   (ours %.1f-%.1f)\n", label, ourText, "-", "-", lo, hi);
    };
    for (const auto* part : { "steady state", "first seconds" })
    {
        const bool steady = part[0] == 's';
        std::printf ("\n%-46s %14s %14s %8s\n", part, ("ours (" + ourFormat + ")").toRawUTF8(), peerName.toRawUTF8(), "ratio");
        for (size_t r = 0; r < rows().size(); ++r)
        {
            if (! played (r))
                continue;
            const auto& pair = pairs[r];
            const auto& f = steady ? pair.steady : pair.start;
            print (rows()[r].label, f, pair.hasPeer && f.peer.size() == f.ours.size());
        }
    }
    if (! peerIsOurs && peerHeavyState.isEmpty())
        std::printf ("\n* the peer plays its own default patch with 12 notes in this row\n");
    else if (! peerIsOurs)
        std::printf ("\n* the peer plays the patch in %s with 12 notes in this row\n", peerStatePath.toRawUTF8());

    // Each section unheard against heard, round by round (the rows of a round
    // ran one after another): the speed-up, and where a row without the
    // section exists, the share of the section's cost that its rest saves.
    const auto rowIndex = [] (const char* key)
    {
        for (size_t r = 0; r < rows().size(); ++r)
            if (juce::String (rows()[r].key) == key)
                return (int) r;
        return -1;
    };
    struct Section
    {
        const char* label;
        const char *heard, *unheard, *without;
    };
    const Section sections[] {
        { "DCO2 (MIX 0)", "twelve", "dco2-0", nullptr },
        { "chorus (Mode 0 is its absence)", "twelve", "chorus-0", nullptr },
        { "DCO2 and chorus", "twelve", "both-0", nullptr },
        { "EQ (on, six bands off)", "eq", "twelve", nullptr },
        { "delay (Dry / Wet 0)", "delay", "delay-dry", "twelve" },
        { "reverb (Dry / Wet 0)", "reverb", "reverb-dry", "twelve" },
    };
    std::printf ("\n%-46s %14s %14s\n", "sections, steady state", "unheard/heard", "share saved");
    for (const auto& section : sections)
    {
        const int a = rowIndex (section.heard), b = rowIndex (section.unheard);
        const int c = section.without != nullptr ? rowIndex (section.without) : -1;
        if (a < 0 || b < 0 || ! played ((size_t) a) || ! played ((size_t) b))
            continue;
        std::vector<double> speedUp, share;
        const auto& on = pairs[(size_t) a].steady.ours;
        const auto& off = pairs[(size_t) b].steady.ours;
        for (size_t k = 0; k < on.size() && k < off.size(); ++k)
        {
            speedUp.push_back (off[k] / on[k]);
            if (c >= 0 && k < pairs[(size_t) c].steady.ours.size())
            {
                // Processor seconds per audio second: heard, unheard, without.
                const double h = 1.0 / on[k], u = 1.0 / off[k], w = 1.0 / pairs[(size_t) c].steady.ours[k];
                share.push_back ((h - u) / (h - w));
            }
        }
        char shareText[32] = "-";
        if (! share.empty())
            std::snprintf (shareText, sizeof (shareText), "%.0f %%", 100.0 * median (share));
        std::printf ("%-46s %14.2f %14s\n", section.label, median (speedUp), shareText);
    }

    float sink = 0.0f;
    for (auto& pair : pairs)
        sink += pair.ours.sink + pair.peer.sink;
    if (sink == 12345.0f)
        std::puts ("");
    return 0;
}
