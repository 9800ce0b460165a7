// The factory bank as a player meets it: installed on first start, every preset
// loads through the processor's preset loader and plays a chord and a note that
// are audible, finite, below full scale, settle after release and differ from
// every other preset's.

#include "PresetRender.h"
#include "ScopedHome.h"

#include <gtest/gtest.h>

namespace
{
    struct Installed
    {
        ScopedHome home;
        juce::File folder;
        juce::Array<juce::File> files;

        Installed()
        {
            KivCore core; // first start installs the bank
            folder = core.getDefaultPresetDirectory();
            files = folder.findChildFiles (juce::File::findFiles, true, "*.kivq5r");
            files.sort();
        }
    };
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
            EXPECT_EQ (path, "default.kivq5r");

        auto document = juce::parseXML (file);
        ASSERT_NE (document, nullptr) << path;
        EXPECT_TRUE (document->hasTagName ("kiv")) << path;
        for (auto* attribute : { "tags", "author", "description", "presetName" })
            EXPECT_TRUE (document->getStringAttribute (attribute).trim().isNotEmpty()) << path << " " << attribute;
        EXPECT_EQ (document->getStringAttribute ("path"), path);
        const auto* program = document->getChildByName ("programs") != nullptr
                                  ? document->getChildByName ("programs")->getChildByName ("program")
                                  : nullptr;
        ASSERT_NE (program, nullptr) << path;
        EXPECT_EQ (program->getNumAttributes(), 2 + 92) << path;
    }
    EXPECT_EQ (bare, 1);
    EXPECT_GT (twoLevel, 0);
    EXPECT_GT (bank.files.size() - bare - twoLevel, 600) << "most presets sit in bank / category folders";
}

// One shard per bank folder (and one for the rest) so ctest can run them side by side.
class FactoryBankShard : public ::testing::TestWithParam<const char*>
{
};

TEST_P (FactoryBankShard, EveryPresetIsAudibleCleanSettledAndDistinct)
{
    Installed bank;
    ASSERT_EQ (bank.files.size(), 710);
    const juce::String shard (GetParam());
    const juce::StringArray banks { "Foundry", "Neon Harbour", "Slow Weather" };

    // Short excerpts keep the run quick; the bench report plays longer ones.
    constexpr double hold = 0.25, tail = 0.15;
    juce::StringArray paths;
    std::vector<PresetMeasure> measures;
    for (auto& file : bank.files)
    {
        const auto path = file.getRelativePathFrom (bank.folder);
        const auto folder = path.upToFirstOccurrenceOf ("/", false, false);
        if (shard.isNotEmpty() ? folder != shard : banks.contains (folder))
            continue;

        auto m = PresetRender::measure (file, hold, tail);
        EXPECT_TRUE (m.finite) << path;
        EXPECT_LT (m.chordPeak, 1.0f) << path << ": the chord clips";
        EXPECT_LT (m.notePeak, 1.0f) << path << ": the note clips";
        EXPECT_GT (std::max (m.chordPeak, m.notePeak), 0.01f) << path << ": nearly silent";
        EXPECT_LT (m.tailGrowthDb, 6.0f) << path << ": the sound keeps growing after the keys are released";
        paths.add (path);
        measures.push_back (std::move (m));
    }
    EXPECT_GE (paths.size(), 11);

    // Identical presets differ by about 0.04 dB (the analogue drift); real neighbours by more.
    for (size_t i = 0; i < measures.size(); ++i)
        for (size_t j = i + 1; j < measures.size(); ++j)
            EXPECT_GT (PresetRender::distance (measures[i], measures[j]), 0.07f)
                << paths[(int) i] << " and " << paths[(int) j] << " sound the same";
}

INSTANTIATE_TEST_SUITE_P (Banks, FactoryBankShard, ::testing::Values ("Foundry", "Neon Harbour", "Slow Weather", ""));
