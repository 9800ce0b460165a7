// The factory bank as a player meets it: installed on first start, program
// change opens on a showcase of every category, and every preset, played the
// way its category is played, is audible, finite, below the true-peak ceiling,
// levelled to its category, true to its words and unlike every other preset.

#include "FactoryBankRules.h"
#include "ScopedHome.h"
#include "core/ChangePresetUtil.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    struct Installed
    {
        ScopedHome home;
        KivCore core; // first start installs the bank
        juce::File folder { core.getDefaultPresetDirectory() };
        juce::Array<juce::File> files = ChangePresetUtil::getAllPresets (core, true);
    };

    const juce::StringArray categories { "Arp",  "Bass",  "Brass", "Chord",   "Keys",  "Lead",    "MPE",
                                         "Organ", "Pad", "Pluck", "Strings", "Sync", "Texture", "Unison" };
}

TEST (FactoryBank, InstallsBrowsableTreeOfCompletePresets)
{
    Installed bank;
    ASSERT_EQ (bank.files.size(), 710);

    int bare = 0, twoLevel = 0;
    for (auto& file : bank.files)
    {
        const auto path = file.getRelativePathFrom (bank.folder);
        const auto depth = juce::StringArray::fromTokens (path, "/", {}).size();
        bare += depth == 1 ? 1 : 0;
        twoLevel += depth == 2 ? 1 : 0;
        if (depth == 1)
        {
            EXPECT_EQ (path, "default.kivq5r");
        }

        auto document = juce::parseXML (file);
        ASSERT_NE (document, nullptr) << path;
        EXPECT_TRUE (document->hasTagName ("kiv")) << path;
        for (auto* attribute : { "tags", "author", "description", "presetName" })
            EXPECT_TRUE (document->getStringAttribute (attribute).trim().isNotEmpty()) << path << " " << attribute;
        EXPECT_EQ (document->getStringAttribute ("path"), path);
        const auto* program = PresetRender::programOf (*document);
        ASSERT_NE (program, nullptr) << path;
        EXPECT_EQ (program->getNumAttributes(), 2 + 92) << path;
    }
    EXPECT_EQ (bare, 1);
    EXPECT_GT (twoLevel, 0);
    EXPECT_GT (bank.files.size() - bare - twoLevel, 600) << "most presets sit in bank / category folders";
}

TEST (FactoryBank, ProgramChangeOpensOnAShowcaseOfEveryCategory)
{
    Installed bank;
    ASSERT_GE (bank.files.size(), 128);

    // Program change reaches the first 128 entries of the natural path order:
    // the start-up patch, then one folder of showcase presets and nothing else.
    EXPECT_EQ (bank.files[0].getRelativePathFrom (bank.folder), "default.kivq5r");
    const auto showcase = juce::StringArray::fromTokens (bank.files[1].getRelativePathFrom (bank.folder), "/", {})[0];
    std::set<juce::String> covered;
    int inShowcase = 0;
    for (int i = 1; i < bank.files.size(); ++i)
    {
        const auto path = bank.files[i].getRelativePathFrom (bank.folder);
        if (! path.startsWith (showcase + "/"))
            break;
        ++inShowcase;
        covered.insert (PresetRender::categoryOf (path));
    }
    EXPECT_LE (inShowcase, 127);
    EXPECT_GE (inShowcase, 100) << "the showcase fills most of the program-change range";
    for (auto& category : categories)
        EXPECT_EQ (covered.count (category), 1u) << category << " is missing from the showcase";
    for (int i = 1 + inShowcase; i < bank.files.size(); ++i)
        EXPECT_FALSE (bank.files[i].getRelativePathFrom (bank.folder).startsWith (showcase + "/"));
}

TEST (FactoryBank, NoTwoPresetsDifferInThreeFieldsOrFewer)
{
    Installed bank;
    const auto pairs = FactoryBankRules::closePairs (bank.files, bank.folder);
    EXPECT_TRUE (pairs.isEmpty()) << pairs.size() << " close pairs, first: " << pairs[0];
}

// One shard per bank folder (and one for the rest) so ctest can run them side by side.
class FactoryBankShard : public ::testing::TestWithParam<const char*>
{
};

TEST_P (FactoryBankShard, EveryPresetPlaysLevelledCleanAndDistinct)
{
    Installed bank;
    ASSERT_EQ (bank.files.size(), 710);
    const juce::String shard (GetParam());
    const juce::StringArray banks { "Essentials", "Foundry", "Neon Harbour", "Slow Weather" };

    std::vector<PresetRender::Job> jobs;
    for (auto& file : bank.files)
    {
        const auto path = file.getRelativePathFrom (bank.folder);
        const auto folder = path.upToFirstOccurrenceOf ("/", false, false);
        if (shard.isNotEmpty() ? folder == shard : ! banks.contains (folder))
            jobs.push_back ({ file, path, {}, {} });
    }
    ASSERT_GE (jobs.size(), 11u);
    PresetRender::renderAll (jobs, (int) juce::jlimit (1u, 4u, std::thread::hardware_concurrency()));

    for (auto& job : jobs)
    {
        const auto& m = job.measure;
        const auto& path = job.relativePath;
        const auto target = FactoryBankRules::targetLoudness (job.traits.category);
        EXPECT_TRUE (m.finite) << path;
        EXPECT_GT (m.loudness, -40.0f) << path << ": nearly silent";
        EXPECT_LT (m.truePeakDb, FactoryBankRules::peakCeilingDb)
            << path << ": true peak " << m.truePeakDb << " dBFS (twelve-note chord " << m.bigChordPeakDb << ")";
        EXPECT_NEAR (m.loudness, target, FactoryBankRules::loudnessTolerance) << path << ": loudness off its category's target";
        EXPECT_LT (m.tailGrowthDb, 6.0f) << path << ": the sound keeps growing after the keys are released";
        if (auto document = juce::parseXML (job.file))
        {
            const auto wrong = FactoryBankRules::wrongWords (*document, m);
            EXPECT_TRUE (wrong.isEmpty()) << path << ": " << wrong.joinIntoString ("; ").toRawUTF8();
        }
    }

    for (size_t i = 0; i < jobs.size(); ++i)
        for (size_t j = i + 1; j < jobs.size(); ++j)
            EXPECT_GT (PresetRender::distance (jobs[i].measure, jobs[j].measure), FactoryBankRules::alikeDb)
                << jobs[i].relativePath << " and " << jobs[j].relativePath << " sound the same";
}

INSTANTIATE_TEST_SUITE_P (Banks, FactoryBankShard,
                          ::testing::Values ("Essentials", "Foundry", "Neon Harbour", "Slow Weather", ""));
