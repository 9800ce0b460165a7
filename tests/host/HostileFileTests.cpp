// The preset folder as a careless user or another system leaves it, met by a
// host that instantiates the modules: names that are no UTF-8, a folder named
// "~". Instantiation must survive and leave every file as it was.

#include "../HostileNames.h"
#include "PluginHost.h"

#include <filesystem>

#include <sys/stat.h>

using namespace kivtest;

namespace
{
    const std::string hostilePresetText = "<kiv><programs><program name=\"Hostile\"/></programs></kiv>";

    std::filesystem::path presetFolderPath()
    {
        return std::filesystem::path (juce::File ("~/.wembrook/KIV-Q5R/presets").getFullPathName().toStdString());
    }

    class HostileFolder : public BothFormats
    {
    protected:
        void SetUp() override
        {
            std::filesystem::create_directories (presetFolderPath() / "Tests");
            planted = plantInvalidNames ((presetFolderPath() / "Tests").string(), hostilePresetText);
            ASSERT_FALSE (planted.empty());
        }

        void TearDown() override
        {
            std::error_code error;
            std::filesystem::remove_all (presetFolderPath(), error);
            std::filesystem::create_directories (presetFolderPath() / "Tests", error);
        }

        std::vector<std::string> planted;
    };
}

TEST_P (HostileFolder, NamesThatAreNoUtf8NeitherCrashInstantiationNorAreTouched)
{
    for (int round = 0; round < 2; ++round)
    {
        auto p = load (GetParam());
        ASSERT_NE (p, nullptr);
        EXPECT_GE (p->getParameters().size(), 92);
        p->prepareToPlay (48000.0, 256);
        const auto out = render (*p, 4, 256, [] (int b, juce::MidiBuffer& m) { if (b == 0) m.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0); });
        EXPECT_TRUE (allFinite (out));
        p->releaseResources();
    }

    for (const auto& name : planted)
        EXPECT_EQ (readRaw ((presetFolderPath() / "Tests").string(), name), hostilePresetText) << name;
}

KIV_BOTH_FORMATS (HostileFolder);

// A fifo or a link to /dev/zero where the settings file belongs: the module
// comes up at once with the defaults and keeps the thing aside.
class HostileSettings : public BothFormats {};

TEST_P (HostileSettings, AFifoOrEndlessLinkAtTheSettingsPathNeverHoldsInstantiation)
{
    const auto settings = juce::File ("~/.wembrook/KIV-Q5R.xml");
    const auto path = settings.getFullPathName();
    for (int kind = 0; kind < 2; ++kind)
    {
        ASSERT_TRUE (settings.deleteFile());
        if (kind == 0)
            ASSERT_EQ (mkfifo (path.toRawUTF8(), 0600), 0);
        else
            ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (settings, true));

        auto p = load (GetParam());
        ASSERT_NE (p, nullptr);
        p.reset();
        struct stat info {};
        ASSERT_EQ (lstat (path.toRawUTF8(), &info), 0);
        EXPECT_TRUE (S_ISREG (info.st_mode)) << "the defaults are written in its place";
    }

    for (const auto& kept : settings.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.invalid"))
        kept.deleteFile();
}

KIV_BOTH_FORMATS (HostileSettings);
