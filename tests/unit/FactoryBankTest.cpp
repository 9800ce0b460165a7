// The factory bank as a player meets it: installed on first start, program
// change opens on a showcase of every category, names, descriptions and tags
// tell the presets apart without reading as assembled, and every preset, played
// with the gesture it is made for at velocity 100 and struck hard, is audible,
// finite, below the true-peak ceiling, levelled to its category (within 6 dB of
// its median), true to its words as a keyboard player hears it and unlike every
// other preset.

#include "FactoryBankRules.h"
#include "ScopedHome.h"
#include "core/ChangePresetUtil.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    // Test fixture whose members initialise in declaration order, which each test relies on: the
    // home exists before the core is built, and the folder and file list are read from that
    // finished core.
    struct Installed
    {
        // Declared first so it is constructed before core and destroyed after it; moving it below
        // core would let the core start outside the scoped home.
        ScopedHome home;
        KivCore core; // first start installs the bank
        // Reads from core, so this member must stay below core.
        juce::File folder { core.getDefaultPresetDirectory() };
        // The order of this list is what the program-change test reads as program order: the
        // showcase folder first and default.kivq5r last.
        juce::Array<juce::File> files = ChangePresetUtil::getAllPresets (core, true);
    };

    // The fourteen category folder names; the showcase must cover each, and a preset in one of
    // these folders must carry the lowercased name as a tag.
    const juce::StringArray categories { "Arp",  "Bass",  "Brass", "Chord",   "Keys",  "Lead",    "MPE",
                                         "Organ", "Pad", "Pluck", "Strings", "Sync", "Texture", "Unison" };
}

TEST (FactoryBank, InstallsBrowsableTreeOfCompletePresets)
{
    Installed bank;
    // Exact count, so adding or removing a preset means changing this and the matching assertion
    // in the shard test.
    ASSERT_EQ (bank.files.size(), 710);

    int bare = 0, twoLevel = 0;
    for (auto& file : bank.files)
    {
        const auto path = file.getRelativePathFrom (bank.folder);
        // Depth is the number of path segments, so "default.kivq5r" gives 1 and a
        // bank/category/file path gives 3.
        const auto depth = juce::StringArray::fromTokens (path, "/", {}).size();
        bare += depth == 1 ? 1 : 0;
        twoLevel += depth == 2 ? 1 : 0;
        // The start-up patch is the only file allowed at the top of the folder.
        if (depth == 1)
        {
            EXPECT_EQ (path, "default.kivq5r");
        }

        auto document = juce::parseXML (file);
        ASSERT_NE (document, nullptr) << path;
        EXPECT_TRUE (document->hasTagName ("kiv")) << path;
        // Each of the four attributes must hold more than whitespace.
        for (auto* attribute : { "tags", "author", "description", "presetName" })
            EXPECT_TRUE (document->getStringAttribute (attribute).trim().isNotEmpty()) << path << " " << attribute;
        // The stored path must match where the file actually sits.
        EXPECT_EQ (document->getStringAttribute ("path"), path);
        const auto* program = PresetRender::programOf (*document);
        ASSERT_NE (program, nullptr) << path;
        // Exact attribute count, so a preset that gains or loses an attribute fails here.
        EXPECT_EQ (program->getNumAttributes(), 2 + 92) << path;
    }
    EXPECT_EQ (bare, 1);
    EXPECT_GT (twoLevel, 0);
    // Whatever is neither bare nor two-level is three or more levels deep, which is where most
    // presets must live.
    EXPECT_GT (bank.files.size() - bare - twoLevel, 600) << "most presets sit in bank / category folders";
}

TEST (FactoryBank, ProgramChangeOpensOnAShowcaseOfEveryCategory)
{
    Installed bank;
    // Fewer than 128 presets would leave program numbers with nothing to reach.
    ASSERT_GE (bank.files.size(), 128);

    // Program change reaches the first 128 entries of the natural path order,
    // which has case: the bank's capitalised folders come before the start-up
    // patch at the top, and the showcase folder before the others. Programs
    // 0 to 126 are the showcase.
    const auto showcase = juce::StringArray::fromTokens (bank.files[0].getRelativePathFrom (bank.folder), "/", {})[0];
    // The showcase is taken as the first folder of the first file, and this pins its name.
    EXPECT_EQ (showcase, "Essentials");
    std::set<juce::String> covered;
    int inShowcase = 0;
    // Counts the leading run of showcase files, stopping at the first file outside it, and
    // collects the categories that run covers.
    for (int i = 0; i < bank.files.size(); ++i)
    {
        const auto path = bank.files[i].getRelativePathFrom (bank.folder);
        if (! path.startsWith (showcase + "/"))
            break;
        ++inShowcase;
        covered.insert (PresetRender::categoryOf (path));
    }
    EXPECT_LE (inShowcase, 128);
    EXPECT_GE (inShowcase, 100) << "the showcase fills most of the program-change range";
    for (auto& category : categories)
        EXPECT_EQ (covered.count (category), 1u) << category << " is missing from the showcase";
    // No showcase file may come after the run, so the showcase is one contiguous block.
    for (int i = inShowcase; i < bank.files.size(); ++i)
        EXPECT_FALSE (bank.files[i].getRelativePathFrom (bank.folder).startsWith (showcase + "/"));
    EXPECT_EQ (bank.files.getLast().getRelativePathFrom (bank.folder), "default.kivq5r");
}

TEST (FactoryBank, NoTwoPresetsDifferInThreeFieldsOrFewer)
{
    Installed bank;
    const auto pairs = FactoryBankRules::closePairs (bank.files, bank.folder);
    // Google Test streams the message only on failure, so pairs[0] is read only when the list is
    // not empty.
    EXPECT_TRUE (pairs.isEmpty()) << pairs.size() << " close pairs, first: " << pairs[0];
}

TEST (FactoryBank, NamesDescriptionsAndTagsTellPresetsApart)
{
    Installed bank;
    juce::StringArray names, descriptions, tagLists;
    std::set<juce::String> seen;
    int claimsChecked = 0;
    for (auto& file : bank.files)
    {
        const auto path = file.getRelativePathFrom (bank.folder);
        auto document = juce::parseXML (file);
        ASSERT_NE (document, nullptr) << path;
        const auto name = document->getStringAttribute ("presetName");
        // insert returns false in second for a repeat, so names differing only in case count as
        // duplicates.
        EXPECT_TRUE (seen.insert (name.toLowerCase()).second) << "two presets are named " << name;
        // The file name must equal the preset name exactly, case included.
        EXPECT_EQ (file.getFileNameWithoutExtension(), name) << path;
        names.add (name);
        descriptions.add (document->getStringAttribute ("description"));
        // Every claim found in the description must hold against the preset's settings; each one
        // is counted.
        for (auto& claim : FactoryBankRules::descriptionClaims (*document))
        {
            ++claimsChecked;
            EXPECT_TRUE (claim.holds) << path << ": \"" << claim.phrase << "\" (" << claim.kind << "), but " << claim.setting;
        }
        const auto tags = document->getStringAttribute ("tags").toLowerCase();
        tagLists.add (tags);
        const auto category = PresetRender::categoryOf (path);
        // Presets outside the fourteen categories skip the tag check.
        if (categories.contains (category))
        {
            // Tags are split on spaces and compared lowercased, so "Bass" is matched by the tag
            // "bass".
            EXPECT_TRUE (juce::StringArray::fromTokens (tags, " ", {}).contains (category.toLowerCase()))
                << path << " lacks its category tag";
        }
    }

    // A floor on claims found, so the checker cannot pass by matching nothing.
    EXPECT_GT (claimsChecked, 600) << "the descriptions' claims are no longer seen";

    // The bank-wide measures below use the same functions that the small-bank test pins down with
    // known answers.
    const auto suffixes = FactoryBankRules::commonSuffixes (names);
    EXPECT_LE (suffixes.share, FactoryBankRules::maxCommonSuffixShare)
        << "names ending in a stock word; most often \"" << suffixes.word << "\" on " << suffixes.count;
    const auto sentence = FactoryBankRules::mostRepeatedSentence (descriptions);
    EXPECT_LE (sentence.count, FactoryBankRules::maxSentenceRepeats) << "\"" << sentence.text << "\"";
    for (const bool closing : { false, true })
    {
        const auto opening = FactoryBankRules::mostCommonOpening (descriptions, closing);
        EXPECT_LE (opening.share, FactoryBankRules::maxOpeningShare)
            << opening.count << " descriptions " << (closing ? "close" : "open") << " with \"" << opening.text << "\"";
    }
    const auto tag = FactoryBankRules::mostCommonTag (tagLists);
    EXPECT_LE (tag.share, FactoryBankRules::maxTagShare) << "\"" << tag.text << "\" tells nothing apart";
}

TEST (FactoryBank, TextFiguresCountWhatABrowserShows)
{
    // The measures the bank is held to, on a small bank whose faults are known.
    const juce::StringArray names { "Sub Echo", "Pad Echo", "Lead Echo", "Keys Echo", "Bass Echo", "Arp Echo",
                                    "Wind Echo", "Organ Echo", "Harbour Lights", "Cellar Floor" };
    const auto suffixes = FactoryBankRules::commonSuffixes (names);
    // Eight of the ten names end in "Echo", giving 8 / 10 = 0.8, reported lowercased.
    EXPECT_NEAR (suffixes.share, 0.8f, 1.0e-6f);
    EXPECT_EQ (suffixes.word, "echo");
    // No two names share a last word, so the share is zero.
    EXPECT_EQ (FactoryBankRules::commonSuffixes ({ "A b", "C d" }).share, 0.0f);

    // The decimal point in "2.5" does not end a sentence, and the unterminated "last" still
    // counts, giving four.
    EXPECT_EQ (FactoryBankRules::sentencesOf ("A 2.5 s rise. Try it low! Is it? last").size(), 4);
    const auto sentence = FactoryBankRules::mostRepeatedSentence (
        { "Round sub. A echo repeats.", "Thin lead; a echo repeats.", "A echo repeats. A echo repeats.", "Other." });
    // Reported lowercased; the clause after the semicolon in the second description counts as a
    // sentence.
    EXPECT_EQ (sentence.text, "a echo repeats.");
    // The third description repeats the sentence but adds one, so the descriptions give 1 + 1 + 1
    // = 3.
    EXPECT_EQ (sentence.count, 3) << "a sentence or clause counts once per description";

    const juce::StringArray descriptions { "Here is a sub. Made for dub.", "Here are two saws. Made for house.",
                                           "A pad. It suits film; made for dusk.", "Cold bells." };
    const auto opening = FactoryBankRules::mostCommonOpening (descriptions, false);
    // "Here is" and "Here are" are counted as one opening, 2 of 4 descriptions, reported as "here
    // is".
    EXPECT_EQ (opening.text, "here is") << "\"is\" and \"are\" open alike";
    EXPECT_NEAR (opening.share, 0.5f, 1.0e-6f);
    const auto closing = FactoryBankRules::mostCommonOpening (descriptions, true);
    // The clause after the semicolon in the third description closes it, so three descriptions
    // close with "made for".
    EXPECT_EQ (closing.text, "made for");
    EXPECT_EQ (closing.count, 3);

    // "wide" appears in two of the four lists, counted once per list even when repeated, so 2 / 4
    // = 0.5.
    const auto tag = FactoryBankRules::mostCommonTag ({ "bass wide wide", "pad wide", "lead", "keys" });
    EXPECT_EQ (tag.text, "wide");
    EXPECT_NEAR (tag.share, 0.5f, 1.0e-6f);
}

TEST (FactoryBank, TruePeakSeesBetweenSamplesAndTheOpeningAlone)
{
    // A quarter-rate sine whose crests fall midway between samples: the samples
    // stay 3 dB under its peak.
    PresetRender::Take take;
    // The phase steps by a quarter turn and is offset by half a step, so every sample sits 45
    // degrees from a crest and reaches about 0.707 of it. The first half has amplitude 0.25 and
    // the second half 0.5; the right channel is half the left.
    for (int i = 0; i < 4800; ++i)
    {
        const auto crest = i < 2400 ? 0.25 : 0.5;
        take.left.push_back ((float) (crest * std::sin (juce::MathConstants<double>::halfPi * (i + 0.5))));
        take.right.push_back (0.5f * take.left.back());
    }
    // The whole take's true peak is near 0.5, about -6.02 dB, although no sample exceeds about
    // 0.354.
    const auto peaks = PresetRender::truePeaksDb (take, 2400);
    EXPECT_NEAR (peaks.whole, 20.0f * std::log10 (0.5f), 0.25f);

    // The opening is measured as a take of its own: nothing after it, not even
    // what the interpolation near its end would reach, counts.
    PresetRender::Take opening;
    opening.left.assign (take.left.begin(), take.left.begin() + 2400);
    opening.right.assign (take.right.begin(), take.right.begin() + 2400);
    // The opening's figure must equal that of a separate take cut to its first 2400 samples.
    EXPECT_EQ (peaks.opening, PresetRender::truePeaksDb (opening).whole);
    // The opening sees only the 0.25 half, about -12.04 dB.
    EXPECT_NEAR (peaks.opening, 20.0f * std::log10 (0.25f), 0.25f);
    // An opening as long as the take covers all of it, so the two figures match.
    EXPECT_EQ (PresetRender::truePeaksDb (take, 4800).opening, peaks.whole);
}

TEST (FactoryBank, DescriptionClaimsAreHeldToTheSettings)
{
    // Small presets whose descriptions are known to be true or false.
    struct Case
    {
        const char* description;
        const char* program; // attributes of the program element
        const char* eq;      // the bands, or empty
        // The claim phrases expected to fail, in the order the checker returns them.
        juce::StringArray failed;
        // How many claims the checker should find in the description; the last case expects none.
        int checked;
    };
    const Case cases[] = {
        { "An upward arpeggio over two octaves. One octave of eighth notes.",
          "arpmode=\"1\" arprange=\"0\" arpsyncmode=\"1\" arprate=\"0.3529412\"", "", { "two octaves" }, 3 },
        { "A falling arpeggio over three octaves in sixteenth triplets.",
          "arpmode=\"2\" arprange=\"2\" arpsyncmode=\"1\" arprate=\"0.6470588\"", "", {}, 2 },
        { "A sample-and-hold jumps the filter every beat.", "LfoSync=\"1\" LfoWaveform=\"0\" LfoRate=\"0.7419355\"", "",
          { "every beat" }, 1 },
        { "A sample-and-hold jumps the filter four times a beat; a dotted-eighth echo answers.",
          "LfoSync=\"1\" LfoWaveform=\"0\" LfoRate=\"0.7419355\" delayOn=\"1\" delaySync=\"1\" delayTime=\"0.25\"", "", {}, 3 },
        { "The filter moves over two beats.", "LfoSync=\"0\" LfoWaveform=\"2\" LfoRate=\"0.6451613\"", "", { "two beats" }, 1 },
        { "An eight-voice section on one voice, with glide.", "NumberOfVoices=\"7\" AssignModeSelect=\"0\" PortamentoOn=\"0\"", "",
          { "one voice", "glide" }, 3 },
        { "Unison voices, mono and polyphonic.", "NumberOfVoices=\"11\" AssignModeSelect=\"5\"", "", { "polyphonic" }, 3 },
        { "A long hall, a small room, a short slapback and chorus.",
          "reverbOn=\"1\" reverbSize=\"0.75\" delayOn=\"1\" delaySync=\"0\" delayTime=\"0.12\" ChorusMode=\"0\"", "",
          { "room", "chorus" }, 4 },
        { "A presence lift, a low-mid cut and a high-shelf lift in the EQ; space for the bass.", "eqOn=\"1\"",
          "<eq type=\"0\" q=\"1.4\" gain=\"3.0\" frequency=\"2500.0\" on=\"1\" enabled=\"1\"/><eq/>",
          { "low-mid", "high-shelf" }, 4 },
        { "Delayed vibrato, a low-passed pad and a sequence: nothing here is claimed.", "", "", {}, 0 },
    };
    for (const auto& c : cases)
    {
        // The description is pasted into an attribute without escaping, so a case must not contain
        // a double quote, an ampersand or an angle bracket.
        const auto text = juce::String ("<kiv description=\"") + c.description + "\"><programs><program " + c.program
                          + "><parametriceq>" + c.eq + "</parametriceq></program></programs></kiv>";
        auto document = juce::parseXML (text);
        ASSERT_NE (document, nullptr) << text;
        juce::StringArray failed;
        const auto claims = FactoryBankRules::descriptionClaims (*document);
        for (auto& claim : claims)
            if (! claim.holds)
                failed.add (claim.phrase);
        // Compared as arrays, so the phrases must also fail in the expected order.
        EXPECT_EQ (failed, c.failed) << c.description;
        EXPECT_EQ ((int) claims.size(), c.checked) << c.description;
    }
}

// One shard per bank folder (and one for the rest) so ctest can run them side by side.
class FactoryBankShard : public ::testing::TestWithParam<const char*>
{
};

TEST_P (FactoryBankShard, EveryPresetPlaysLevelledCleanAndDistinct)
{
    Installed bank;
    // The same fixed count as the install test; each shard checks the whole bank before it picks
    // its share.
    ASSERT_EQ (bank.files.size(), 710);
    const juce::String shard (GetParam());
    // Must list the same folders as the instantiation below, or a folder's presets are rendered
    // twice or not at all.
    const juce::StringArray banks { "Essentials", "Foundry", "Neon Harbour", "Slow Weather" };

    std::vector<PresetRender::Job> jobs;
    for (auto& file : bank.files)
    {
        const auto path = file.getRelativePathFrom (bank.folder);
        const auto folder = path.upToFirstOccurrenceOf ("/", false, false);
        // The empty shard takes every file outside the named folders. A top-level file has no "/",
        // so the whole path becomes its folder; default.kivq5r therefore lands in this shard.
        if (shard.isNotEmpty() ? folder == shard : ! banks.contains (folder))
            jobs.push_back ({ file, path, {}, {} });
    }
    ASSERT_GE (jobs.size(), 11u);
    {
        // The players start where no bank is installed: each fresh processor then
        // has no start-up patch to look for in the bank before the preset loads.
        ScopedHome players;
        ASSERT_TRUE (players.fallbackPresetFolder().getChildFile ("Tests").createDirectory());
        // hardware_concurrency may return 0, and the clamp keeps between 1 and 4 render threads.
        PresetRender::renderAll (jobs, (int) juce::jlimit (1u, 4u, std::thread::hardware_concurrency()),
                                 FactoryBankRules::strikes);
    }

    for (auto& job : jobs)
    {
        const auto& m = job.measure;
        const auto& path = job.relativePath;
        const auto target = FactoryBankRules::targetLoudness (job.traits.category);
        EXPECT_TRUE (m.finite) << path;
        EXPECT_GT (m.loudness, -40.0f) << path << ": nearly silent";
        EXPECT_LT (m.truePeakDb, FactoryBankRules::peakCeilingDb)
            << path << ": true peak " << m.truePeakDb << " dBFS (twelve-note chord " << m.bigChordPeakDb
            << ", its gesture struck at velocity 127 " << m.hardPeakDb << ")";
        EXPECT_GT (m.hardPeakDb, -60.0f) << path << ": the gesture struck hard was not played";
        // Only the start-up patch is held to a ceiling on its twelve-note chord.
        if (path == "default.kivq5r")
        {
            EXPECT_LT (m.bigChordPeakDb, FactoryBankRules::defaultBigChordCeilingDb);
            EXPECT_GT (m.bigChordPeakDb, -60.0f) << "the start-up patch's twelve-note chord was not played";
        }
        EXPECT_LT (m.loudness, target + FactoryBankRules::loudnessTolerance) << path << ": louder than its category's target";
        auto document = juce::parseXML (job.file);
        const auto* program = document != nullptr ? PresetRender::programOf (*document) : nullptr;
        // A preset whose Volume is already at least 1.0 has no level left to raise.
        const bool fullVolume = program != nullptr && program->getDoubleAttribute ("Volume") >= 1.0;
        // A quiet preset is excused only if its volume is at full or its true peak sits near the
        // levelled peak, meaning the peak is what holds it down.
        if (m.loudness <= target - FactoryBankRules::loudnessTolerance && ! fullVolume)
        {
            EXPECT_GT (m.truePeakDb, FactoryBankRules::levelledPeakDb - FactoryBankRules::levelledPeakTolerance)
                << path << ": " << m.loudness << " LUFS, under its category's target (" << target
                << ") though its peak and its volume leave room";
        }
        // Even where its peak holds it down, near enough that it stays within
        // maxFromCategoryMedianDb of its category's median.
        EXPECT_GT (m.loudness, target - (FactoryBankRules::maxFromCategoryMedianDb - FactoryBankRules::loudnessTolerance))
            << path << ": " << m.loudness << " LUFS, too far under its category's target (" << target << ")";
        EXPECT_LT (m.tailGrowthDb, 6.0f) << path << ": the sound keeps growing after the keys are released";
        if (document != nullptr)
        {
            // Checks the preset's words against what was measured from playing it, and lists each
            // mismatch.
            const auto wrong = FactoryBankRules::wrongWords (*document, m);
            EXPECT_TRUE (wrong.isEmpty()) << path << ": " << wrong.joinIntoString ("; ").toRawUTF8();
        }
    }

    // Every pair within the shard is compared, n(n - 1) / 2 distances, so presets in different
    // shards are never compared with each other.
    for (size_t i = 0; i < jobs.size(); ++i)
        for (size_t j = i + 1; j < jobs.size(); ++j)
            EXPECT_GT (PresetRender::distance (jobs[i].measure, jobs[j].measure), FactoryBankRules::alikeDb)
                << jobs[i].relativePath << " and " << jobs[j].relativePath << " sound the same";
}

// The empty string names the shard for presets outside the four bank folders.
INSTANTIATE_TEST_SUITE_P (Banks, FactoryBankShard,
                          ::testing::Values ("Essentials", "Foundry", "Neon Harbour", "Slow Weather", ""));
