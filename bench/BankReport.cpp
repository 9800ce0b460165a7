// The factory bank heard through the engine: every preset plays a four-note
// chord and a single note (2 s held, 3 s tail, 48 kHz); prints per category the
// spread of level, brightness and length, and every preset that fails the
// test's bar. Not a test: figures only.
//
//   BankReport [hold tail] [--levels file]
// --levels writes each preset's held chord level, peak and "Volume" for the
// bank generator's level trim (tools/make_factory_bank.py).

#include "../tests/unit/PresetRender.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace
{
    struct Spread
    {
        std::vector<float> values;
        void add (float v) { values.push_back (v); }
        juce::String text (const char* format) const
        {
            auto sorted = values;
            std::sort (sorted.begin(), sorted.end());
            const auto at = [&] (double q) { return sorted[(size_t) (q * (double) (sorted.size() - 1) + 0.5)]; };
            return juce::String::formatted (format, at (0), at (0.5), at (1));
        }
    };

    struct Category
    {
        Spread chord, note, centroid, length;
    };

    // "bank/category/file" gives the category; shorter paths their folder or "(top)".
    juce::String categoryOf (const juce::String& relativePath)
    {
        auto parts = juce::StringArray::fromTokens (relativePath, "/", {});
        return parts.size() >= 3 ? parts[1] : parts.size() == 2 ? parts[0] : juce::String ("(top)");
    }
}

int main (int argc, char** argv)
{
    // A private HOME: the processor installs the compiled-in bank there on first start.
    const auto home = juce::File::createTempFile ("bankreport");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    {
        juce::ScopedJuceInitialiser_GUI juce;
        juce::StringArray args;
        for (int i = 1; i < argc; ++i)
            args.add (argv[i]);
        juce::File levelsFile;
        if (const auto at = args.indexOf ("--levels"); at >= 0)
        {
            levelsFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[at + 1]);
            args.removeRange (at, 2);
        }
        const double hold = args.size() > 0 ? args[0].getDoubleValue() : 2.0;
        const double tail = args.size() > 1 ? args[1].getDoubleValue() : 3.0;
        juce::String levels;

        juce::File folder;
        {
            KivCore core;
            folder = core.getDefaultPresetDirectory();
        }
        auto files = folder.findChildFiles (juce::File::findFiles, true, "*.kivq5r");
        files.sort();
        std::printf ("%d presets in %s\n", files.size(), folder.getFullPathName().toRawUTF8());

        std::map<juce::String, Category> categories;
        std::vector<std::pair<juce::String, PresetMeasure>> all;
        for (auto& file : files)
        {
            const auto path = file.getRelativePathFrom (folder);
            auto m = PresetRender::measure (file, hold, tail);
            auto& c = categories[categoryOf (path)];
            c.chord.add (m.chordRmsDb);
            c.note.add (m.noteRmsDb);
            c.centroid.add (m.centroidHz);
            c.length.add (m.lengthSeconds);
            const auto peakDb = 20.0f * std::log10 (std::max (m.chordPeak, m.notePeak) + 1.0e-9f);
            if (! m.finite || m.chordPeak >= 1.0f || m.notePeak >= 1.0f
                || std::max (m.chordPeak, m.notePeak) < 0.01f || m.tailGrowthDb > 6.0f)
                std::printf ("FAIL %-50s finite %d peak %.1f dBFS note %.1f dB tail growth %.1f dB\n",
                             path.toRawUTF8(), (int) m.finite, peakDb, m.noteRmsDb, m.tailGrowthDb);
            if (auto document = juce::parseXML (file))
                if (auto* program = document->getChildByName ("programs"))
                    if (auto* p = program->getChildByName ("program"))
                        levels << path << "\t" << m.chordRmsDb << "\t" << peakDb << "\t"
                               << p->getStringAttribute ("Volume") << "\n";
            all.emplace_back (path, std::move (m));
        }

        float closest = 1.0e9f;
        juce::String pair;
        for (size_t i = 0; i < all.size(); ++i)
            for (size_t j = i + 1; j < all.size(); ++j)
            {
                const auto d = PresetRender::distance (all[i].second, all[j].second);
                if (d < 0.05f)
                    std::printf ("ALIKE %s ~ %s (%.3f dB)\n", all[i].first.toRawUTF8(), all[j].first.toRawUTF8(), d);
                if (d < closest)
                {
                    closest = d;
                    pair = all[i].first + " ~ " + all[j].first;
                }
            }
        std::printf ("closest pair: %.3f dB mean signature difference (%s)\n\n", closest, pair.toRawUTF8());

        std::printf ("%-10s %4s  %-22s %-22s %-22s %-20s\n", "category", "n", "chord RMS dB min/med/max",
                     "note RMS dB min/med/max", "centroid Hz min/med/max", "length s min/med/max");
        for (auto& [name, c] : categories)
            std::printf ("%-10s %4d  %-22s %-22s %-22s %-20s\n", name.toRawUTF8(), (int) c.chord.values.size(),
                         c.chord.text ("%.1f/%.1f/%.1f").toRawUTF8(), c.note.text ("%.1f/%.1f/%.1f").toRawUTF8(),
                         c.centroid.text ("%.0f/%.0f/%.0f").toRawUTF8(), c.length.text ("%.2f/%.2f/%.2f").toRawUTF8());
        if (levelsFile != juce::File())
            levelsFile.replaceWithText (levels);
    }
    home.deleteRecursively();
    return 0;
}
