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

TEST (FactoryBank, EveryPresetIsAudibleCleanSettledAndDistinct)
{
    Installed bank;
    ASSERT_EQ (bank.files.size(), 710);

    // Short excerpts keep the run quick; the bench report plays longer ones.
    constexpr double hold = 0.35, tail = 0.25;
    std::vector<PresetMeasure> measures;
    for (auto& file : bank.files)
    {
        const auto path = file.getRelativePathFrom (bank.folder);
        auto m = PresetRender::measure (file, hold, tail);
        EXPECT_TRUE (m.finite) << path;
        EXPECT_LT (m.chordPeak, 1.0f) << path << ": the chord clips";
        EXPECT_LT (m.notePeak, 1.0f) << path << ": the note clips";
        EXPECT_GT (m.chordRmsDb, -50.0f) << path << ": the chord is nearly silent";
        EXPECT_GT (m.noteRmsDb, -55.0f) << path << ": the note is nearly silent";
        EXPECT_LT (m.tailGrowthDb, 1.0f) << path << ": the sound grows after the keys are released";
        measures.push_back (std::move (m));
    }

    for (size_t i = 0; i < measures.size(); ++i)
        for (size_t j = i + 1; j < measures.size(); ++j)
            EXPECT_GT (PresetRender::distance (measures[i], measures[j]), 0.05f)
                << bank.files[(int) i].getFileName() << " and " << bank.files[(int) j].getFileName() << " sound the same";
}
