// The factory bank heard through the engine: every preset plays the gesture it is
// made for (tests/unit/PresetRender.h) at 48 kHz; prints per category the spread
// of short-term loudness about its median, the highest true peak, the median
// brightness and the near-duplicates, then every preset outside the bank test's
// bars (its category's band, 6 dB from its median), and what the
// browser shows: the share of names ending in a common suffix, the most repeated
// description sentence, the claims of the descriptions checked against the
// presets' settings (arpeggio range, synced rates, voices, effects), the most
// common tag and the worst peak of the gesture struck hard. Not a test: figures only.
//
//   BankReport [--measures file] [--threads n] [--folder presets] [--strikes n]
// --folder measures the preset files under another folder (an older bank
// written out with tools/make_factory_bank.py --unpack) instead of the
// compiled-in bank.
// --strikes plays the gesture struck hard n times, at different moments after the
// load (PresetRender::strikeDelayBlocks), and keeps the loudest; by default as
// many times as the bank test (FactoryBankRules::strikes), whose levels it measures.
// --measures writes each preset's figures (path, loudness, true peak, "Volume",
// centroid, side level, attack, decay) for the bank generator's level trim and
// its checked descriptive words (tools/make_factory_bank.py).

#include "../tests/unit/PresetRender.h"
#include "../tests/unit/FactoryBankRules.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <tuple>

namespace
{
    struct Spread
    {
        // Loudness or peak figures in the order they were added; at() sorts a copy, so this order
        // is never changed.
        std::vector<float> values;
        void add (float v) { values.push_back (v); }
        // Nearest-rank quantile: q runs from 0 to 1, and the index is q*(n-1) rounded half up.
        // With five values, q 0.5 gives index 2 (the middle one), q 0 gives the smallest and q 1
        // the largest. With eleven values, q 0.9 gives 9*1+0.5, which truncates to index 9.
        float at (double q) const
        {
            auto sorted = values;
            std::sort (sorted.begin(), sorted.end());
            return sorted[(size_t) (q * (double) (sorted.size() - 1) + 0.5)];
        }
    };

    // Running totals for one category, filled in the job loop and in the near-duplicate loop, then
    // printed as one row of the table.
    struct Category
    {
        Spread loudness, peak, centroid, hard, keyboard;
        // alike counts near-duplicate pairs charged to this category. outOfBand and overPeak count
        // presets that fail the loudness band or reach the peak ceiling.
        int alike = 0, outOfBand = 0, overPeak = 0;
    };
}

int main (int argc, char** argv)
{
    // A private HOME: the processor installs the compiled-in bank there on first start.
    const auto home = juce::File::createTempFile ("bankreport");
    home.createDirectory();
    // Every JUCE file lookup made under this HOME lands in the temporary folder. The folder is
    // removed at the end, once the inner scope below has closed.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    {
        // Held inside the inner block, so JUCE shuts down before the temporary HOME is deleted.
        juce::ScopedJuceInitialiser_GUI juce;
        juce::StringArray args;
        for (int i = 1; i < argc; ++i)
            args.add (argv[i]);
        juce::File measuresFile;
        // Half the hardware threads, but at least one: hardware_concurrency may report 0, and 0/2
        // is then raised to 1. With 8 threads, 4 are used.
        int threads = (int) std::max (1u, std::thread::hardware_concurrency() / 2);
        // Each option takes its value from the argument that follows its name.
        if (const auto at = args.indexOf ("--measures"); at >= 0)
            measuresFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[at + 1]);
        if (const auto at = args.indexOf ("--threads"); at >= 0)
            threads = args[at + 1].getIntValue();
        int strikes = FactoryBankRules::strikes;
        if (const auto at = args.indexOf ("--strikes"); at >= 0)
            strikes = std::max (1, args[at + 1].getIntValue());

        juce::File folder;
        {
            // A processor is built only to ask for its preset folder. It is destroyed at the
            // closing brace, before any rendering starts.
            KivCore core;
            folder = core.getDefaultPresetDirectory();
        }
        if (const auto at = args.indexOf ("--folder"); at >= 0)
            folder = juce::File::getCurrentWorkingDirectory().getChildFile (args[at + 1]);
        // Recursive search for *.kivq5r. Sorting keeps the job order, and so the order of the
        // ALIKE and OUT lines, the same from run to run.
        auto files = folder.findChildFiles (juce::File::findFiles, true, "*.kivq5r");
        files.sort();
        std::printf ("%d presets in %s\n", files.size(), folder.getFullPathName().toRawUTF8());

        std::vector<PresetRender::Job> jobs;
        for (auto& file : files)
            jobs.push_back ({ file, file.getRelativePathFrom (folder), {}, {} });
        // Plays every job's gesture on the given number of threads, striking strikes times. The
        // loops below read only what this fills into each job.
        PresetRender::renderAll (jobs, threads, strikes);

        // Keyed by category name, so the summary table comes out in the map's sorted key order.
        std::map<juce::String, Category> categories;
        juce::String measures;
        juce::StringArray names, descriptions, tags;
        struct
        {
            // Starts below any real level, so the first preset's peak replaces it.
            float peak = -200;
            juce::String path;
        } worstChord;
        float defaultBigChord = -200;
        // first counts the claims checked of that kind, second the ones that failed.
        std::map<juce::String, std::pair<int, int>> claimsByKind; // checked, failed
        for (auto& job : jobs)
        {
            const auto& m = job.measure;
            // operator[] creates the category's totals the first time a category is seen.
            auto& c = categories[job.traits.category];
            c.loudness.add (m.loudness);
            c.peak.add (m.truePeakDb);
            c.centroid.add (m.centroidHz);
            c.hard.add (m.hardPeakDb);
            c.keyboard.add (m.keyboardLoudness);
            const auto target = FactoryBankRules::targetLoudness (job.traits.category);
            // Under the band only where its own peak, or its full volume, holds it down, as the bank test asks.
            juce::String volumeText;
            if (auto document = juce::parseXML (job.file))
                if (auto* program = PresetRender::programOf (*document))
                    volumeText = program->getStringAttribute ("Volume");
            // The peak holds the level down when the true peak lies within levelledPeakTolerance
            // of levelledPeakDb. Volume is parsed as a number, and an empty attribute reads as 0.
            const bool peakHeld = m.truePeakDb > FactoryBankRules::levelledPeakDb - FactoryBankRules::levelledPeakTolerance
                                  || volumeText.getDoubleValue() >= 1.0;
            // Loudness must always stay under target plus tolerance. It may fall below target
            // minus tolerance only when peakHeld is true.
            const bool inBand = m.loudness < target + FactoryBankRules::loudnessTolerance
                                && (m.loudness > target - FactoryBankRules::loudnessTolerance || peakHeld);
            c.outOfBand += inBand ? 0 : 1;
            // Counted at or above the ceiling, which matches the OUT condition below.
            c.overPeak += m.truePeakDb < FactoryBankRules::peakCeilingDb ? 0 : 1;
            // A preset is listed for any of these: non-finite output, out of band, peak at or over
            // the ceiling, or a tail that grows by more than 6 dB.
            if (! m.finite || ! inBand || m.truePeakDb >= FactoryBankRules::peakCeilingDb || m.tailGrowthDb > 6.0f)
                std::printf ("OUT  %-52s %5.1f LUFS (target %.1f)  peak %5.1f dBFS  big chord %5.1f  struck hard %5.1f  finite %d  tail growth %.1f dB\n",
                             job.relativePath.toRawUTF8(), m.loudness, target, m.truePeakDb, m.bigChordPeakDb,
                             m.hardPeakDb, (int) m.finite, m.tailGrowthDb);
            if (m.hardPeakDb > worstChord.peak)
                worstChord = { m.hardPeakDb, job.relativePath };
            // Stays at -200 when the folder has no default.kivq5r at its top level.
            if (job.relativePath == "default.kivq5r")
                defaultBigChord = m.bigChordPeakDb;
            // Kept as the raw attribute text, so the measures file carries it unchanged, or empty
            // when it is missing.
            juce::String volume;
            if (auto document = juce::parseXML (job.file))
            {
                if (auto* program = PresetRender::programOf (*document))
                    volume = program->getStringAttribute ("Volume");
                names.add (document->getStringAttribute ("presetName"));
                descriptions.add (document->getStringAttribute ("description"));
                tags.add (document->getStringAttribute ("tags"));
                // Every claim is counted under its kind, and each failed one is printed with the
                // phrase and the setting that contradicts it.
                for (auto& claim : FactoryBankRules::descriptionClaims (*document))
                {
                    auto& [checked, failed] = claimsByKind[claim.kind];
                    ++checked;
                    if (! claim.holds)
                    {
                        ++failed;
                        std::printf ("CLAIM %-52s \"%s\" (%s), but %s\n", job.relativePath.toRawUTF8(), claim.phrase.toRawUTF8(),
                                     claim.kind.toRawUTF8(), claim.setting.toRawUTF8());
                    }
                }
            }
            // One tab-separated line per preset, in the field order the --measures option lists.
            measures << job.relativePath << "\t" << m.loudness << "\t" << m.truePeakDb << "\t" << volume << "\t"
                     << m.centroidHz << "\t" << m.sideDb << "\t" << m.attackSeconds << "\t" << m.decayDb << "\n";
        }

        // Every unordered pair is compared once, which is n*(n-1)/2 comparisons. A near-duplicate
        // pair is charged only to the category of its first preset in sorted order.
        int alike = 0;
        for (size_t i = 0; i < jobs.size(); ++i)
            for (size_t j = i + 1; j < jobs.size(); ++j)
                if (PresetRender::distance (jobs[i].measure, jobs[j].measure) < FactoryBankRules::alikeDb)
                {
                    ++alike;
                    ++categories[jobs[i].traits.category].alike;
                    std::printf ("ALIKE %s ~ %s\n", jobs[i].relativePath.toRawUTF8(), jobs[j].relativePath.toRawUTF8());
                }

        const auto fields = FactoryBankRules::closePairs (files, folder);
        for (auto& pair : fields)
            std::printf ("CLOSE %s\n", pair.toRawUTF8());

        // Each preset against its category's median on its own gesture.
        for (auto& job : jobs)
        {
            // The median over every preset of the same category, including this one.
            const auto median = categories[job.traits.category].loudness.at (0.5);
            if (std::abs (job.measure.loudness - median) > FactoryBankRules::maxFromCategoryMedianDb)
                std::printf ("FAR  %-52s %5.1f LUFS, %+.1f dB from its category's median\n", job.relativePath.toRawUTF8(),
                             job.measure.loudness, job.measure.loudness - median);
        }

        std::printf ("\n%-10s %4s  %-24s %-11s %-13s %-18s %-12s %5s %5s %5s\n", "category", "n", "loudness LUFS min/med/max",
                     "from median", "true peak max", "struck hard med/max", "centroid med", "alike", "band", "peak");
        // Collects every preset's loudness across all categories for the whole-bank line.
        Spread all;
        int far = 0;
        for (auto& [name, c] : categories)
        {
            const auto median = c.loudness.at (0.5);
            // The median is one of the values, so under ends at or below 0 and over at or above 0.
            // Starting both at 0 loses nothing. For example, -20, -18 and -14 give median -18,
            // under -2 and over +4.
            float under = 0, over = 0;
            for (auto v : c.loudness.values)
            {
                all.add (v);
                under = std::min (under, v - median);
                over = std::max (over, v - median);
                // Uses the same test as the FAR lines, so this total equals their number.
                far += std::abs (v - median) > FactoryBankRules::maxFromCategoryMedianDb ? 1 : 0;
            }
            std::printf ("%-10s %4d  %5.1f/%5.1f/%5.1f        %+5.1f/%+4.1f  %6.1f dBFS    %5.1f/%5.1f dBFS    %7.0f Hz  %5d %5d %5d\n",
                         name.toRawUTF8(), (int) c.loudness.values.size(), c.loudness.at (0), median, c.loudness.at (1), under,
                         over, c.peak.at (1), c.hard.at (0.5), c.hard.at (1), c.centroid.at (0.5), c.alike, c.outOfBand,
                         c.overPeak);
            // Only the MPE category has its keyboard-without-pressure loudness printed.
            if (name == "MPE")
                std::printf ("%-10s       from a keyboard without pressure: %5.1f/%5.1f/%5.1f LUFS\n", "", c.keyboard.at (0),
                             c.keyboard.at (0.5), c.keyboard.at (1));
        }
        std::printf ("\n%d presets more than %.0f dB from their category's median on their own gesture\n", far,
                     FactoryBankRules::maxFromCategoryMedianDb);
        // Uses a fixed 3 dB window around the median of all presets together, not the per-category
        // bar.
        int within3 = 0;
        const auto median = all.at (0.5);
        for (auto v : all.values)
            within3 += std::abs (v - median) <= 3.0f ? 1 : 0;
        std::printf ("\nwhole bank: loudness %.1f/%.1f/%.1f LUFS, %d of %d within 3 dB of the median; "
                     "%d audible near-duplicates; %d pairs within %d fields\n",
                     all.at (0), median, all.at (1), within3, (int) all.values.size(), alike, (int) fields.size(),
                     FactoryBankRules::closeFields);
        const auto suffixes = FactoryBankRules::commonSuffixes (names);
        const auto sentence = FactoryBankRules::mostRepeatedSentence (descriptions);
        const auto tag = FactoryBankRules::mostCommonTag (tags);
        std::printf ("names: %.1f %% end in a common suffix (a last word on %d or more names; most often \"%s\", %d names)\n",
                     100.0 * suffixes.share, FactoryBankRules::commonSuffixNames, suffixes.word.toRawUTF8(), suffixes.count);
        std::printf ("descriptions: the most repeated sentence stands in %d: \"%s\"\n", sentence.count,
                     sentence.text.toRawUTF8());
        int claimsChecked = 0, claimsFailed = 0;
        juce::StringArray byKind;
        // Builds one "kind checked/failed" entry per kind, in the map's key order, and sums the
        // totals.
        for (auto& [kind, counts] : claimsByKind)
        {
            claimsChecked += counts.first;
            claimsFailed += counts.second;
            byKind.add (kind + " " + juce::String (counts.first) + "/" + juce::String (counts.second));
        }
        std::printf ("descriptions: %d claims checked against the settings, %d failed (checked/failed: %s)\n", claimsChecked,
                     claimsFailed, byKind.joinIntoString (", ").toRawUTF8());
        std::printf ("tags: the most common, \"%s\", is on %.1f %% of presets\n", tag.text.toRawUTF8(), 100.0 * tag.share);
        std::printf ("own gesture struck at velocity 127 (fully pressed on MPE patches, loudest of %d strike(s)): worst peak %.1f dBFS (%s); "
                     "default's twelve-note chord at velocity 100 (loudest of as many strikes) %.1f dBFS\n",
                     strikes, worstChord.peak, worstChord.path.toRawUTF8(), defaultBigChord);
        {
            Spread spreads;
            int overCeiling = 0;
            // Points into jobs, which is no longer resized from here on, so the pointer stays
            // valid.
            const PresetRender::Job* widest = nullptr;
            for (auto& job : jobs)
            {
                spreads.add (job.measure.strikeSpreadDb);
                // Counts peaks strictly above the ceiling, unlike overPeak, which also counts
                // peaks equal to it.
                overCeiling += job.measure.hardPeakDb > FactoryBankRules::peakCeilingDb ? 1 : 0;
                if (widest == nullptr || job.measure.strikeSpreadDb > widest->measure.strikeSpreadDb)
                    widest = &job;
            }
            std::printf ("struck hard: %d presets peak above %.0f dBFS; its peak moves with the strike moment by "
                         "%.1f dB (median), %.1f dB (90th percentile), %.1f dB at most (%s)\n",
                         overCeiling, FactoryBankRules::peakCeilingDb, spreads.at (0.5), spreads.at (0.9), spreads.at (1),
                         widest != nullptr ? widest->relativePath.toRawUTF8() : "");
        }
        {
            // Gestures a preset is not made for, which the levels do not hold under the
            // ceiling: four keys held on a chord-memory patch (at velocity 100).
            float worst = -200;
            juce::String worstPath;
            int over = 0;
            for (auto& job : jobs)
                if (job.traits.chordMemory)
                {
                    // The chord is the same for every strike. Only the first strike plays it as
                    // made; the later ones play the restruck form.
                    const auto chord = PresetRender::makeGesture (GestureKind::heldChord, false);
                    float peak = -200;
                    for (int strike = 0; strike < strikes; ++strike)
                    {
                        // A new Player for each strike, so every strike starts from a fresh load
                        // of the preset. strikeDelayBlocks moves the moment of each strike after
                        // that load.
                        PresetRender::Player player (job.file);
                        peak = std::max (peak, PresetRender::truePeaksDb (player.play (strike == 0 ? chord : PresetRender::restrike (chord),
                                                                                       PresetRender::strikeDelayBlocks (strike))).whole);
                    }
                    // A preset counts here when its loudest strike peaks above 0 dBFS.
                    over += peak > 0.0f ? 1 : 0;
                    if (peak > worst)
                        std::tie (worst, worstPath) = std::tie (peak, job.relativePath);
                }
            std::printf ("four keys held on a chord-memory patch (velocity 100, loudest of %d strike(s)): worst peak %.1f dBFS (%s), %d above 0 dBFS\n", strikes,
                         worst, worstPath.toRawUTF8(), over);
        }
        // Pointers into jobs, sorted by hard-strike peak from loudest down. At most ten are
        // printed.
        std::vector<const PresetRender::Job*> loudest;
        for (auto& job : jobs)
            loudest.push_back (&job);
        std::sort (loudest.begin(), loudest.end(), [] (auto* a, auto* b) { return a->measure.hardPeakDb > b->measure.hardPeakDb; });
        for (size_t i = 0; i < std::min<size_t> (10, loudest.size()); ++i)
            std::printf ("HARD  %5.1f dBFS  %s\n", loudest[i]->measure.hardPeakDb, loudest[i]->relativePath.toRawUTF8());
        // Written only when --measures named a file; otherwise measuresFile is still the default,
        // empty File.
        if (measuresFile != juce::File())
            measuresFile.replaceWithText (measures);
    }
    // Runs after the inner scope has shut JUCE down, so nothing still uses the temporary folder.
    home.deleteRecursively();
    return 0;
}
