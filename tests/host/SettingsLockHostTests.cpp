// Instances made and closed while another program holds the settings file's
// lock (a second host saving to a slow disk): none of them waits for it, and
// the changes they made outlive them, kept by the module, until the lock is
// free.

#include "PluginHost.h"
#include "../SettingsLockHolder.h"
#include "../TestHome.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace kivtest;

namespace settingsLockHost
{
    /** A fresh HOME for one test (first starts: every instance has a setting
        to save), the factory bank kept out; the program's HOME comes back after. */
    class FreshHome
    {
    public:
        explicit FreshHome (const std::string& name)
            : previous (std::getenv ("HOME")), folder (std::filesystem::path (previous) / name)
        {
            removeFolder (folder);
            std::filesystem::create_directories (folder / ".wembrook/KIV-Q5R/presets/Tests");
            setenv ("HOME", folder.c_str(), 1);
        }

        ~FreshHome()
        {
            setenv ("HOME", previous.c_str(), 1);
            removeFolder (folder);
        }

        const std::filesystem::path& path() const { return folder; }

    private:
        std::string previous;
        std::filesystem::path folder;
    };

    // What a first start stores for the preset folder.
    const std::string presetsKey { "specialPresetsDirectory" };
    const std::string firstStartValue { "enter presets directory path here (needs write permissions)!" };

    template <typename Condition>
    bool waitUntil (Condition condition)
    {
        for (int i = 0; i < 6000 && ! condition(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return condition();
    }
}

using namespace settingsLockHost;

class SettingsLock : public BothFormats {};

// Eight instances made and closed while the lock is held: closing used to
// wait five seconds each for it and then drop the change. The holder lets go
// by itself after a bound far above what making and closing them takes, so
// instances that waited for it find it gone.
TEST_P (SettingsLock, InstancesCloseWithoutWaitingAndTheirChangeIsSavedOnceTheLockIsFree)
{
    auto anchor = load (GetParam()); // keeps the module loaded, as a host's other tracks do
    ASSERT_NE (anchor, nullptr);
    const FreshHome home (std::string ("settings-lock-") + formatName (GetParam()));
    const auto settings = settingsFileIn (home.path());

    LockHolder other;
    ASSERT_TRUE (other.hold (settingsLockIn (home.path()), 30));
    {
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
        for (int i = 0; i < 8; ++i)
        {
            instances.push_back (load (GetParam()));
            ASSERT_NE (instances.back(), nullptr);
        }
    }
    EXPECT_TRUE (other.isHolding()) << "making and closing the instances waited for the lock";
    EXPECT_FALSE (settingsHoldKey (settings, presetsKey)) << "written past the holder";

    ASSERT_TRUE (other.letGo());
    EXPECT_TRUE (waitUntil ([&] { return settingsHold (settings, presetsKey, firstStartValue); }))
        << "the closed instances' change was lost";
}

INSTANTIATE_TEST_SUITE_P (Formats, SettingsLock, testing::Values (Format::vst3, Format::vst2), formatLabel);

// Run by the test below in a process of its own; skipped otherwise. An
// instance made and closed while the lock is held; then, when asked, the
// process waits until the lock is free and at once ends.
TEST (SettingsLockChild, MakesAndClosesAnInstanceThenEnds)
{
    const auto* childHome = std::getenv ("KIV_LOCK_CHILD_HOME");
    if (childHome == nullptr)
        GTEST_SKIP() << "a child of SettingsLockAtExit.*";
    setenv ("HOME", childHome, 1);
    const auto closed = std::filesystem::path (childHome) / "closed", go = std::filesystem::path (childHome) / "go";
    ASSERT_NE (load (Format::vst2), nullptr);
    std::ofstream { closed };
    if (std::getenv ("KIV_LOCK_CHILD_WAIT") != nullptr)
        ASSERT_TRUE (waitUntil ([&] { return std::filesystem::exists (go); }));
}

// The VST2 and VST3 modules stay loaded until the host ends, so that is when
// a change still waiting gets its last try, bounded: written when the lock
// is free by then; otherwise the process ends anyway and says what was lost.
TEST (SettingsLockAtExit, AChangeStillWaitingGetsALastBoundedTry)
{
    for (const bool freeByThen : { true, false })
    {
        SCOPED_TRACE (freeByThen ? "free by then" : "still held");
        const FreshHome home (freeByThen ? "settings-lock-exit-free" : "settings-lock-exit-held");
        const auto settings = settingsFileIn (home.path());
        LockHolder other;
        ASSERT_TRUE (other.hold (settingsLockIn (home.path()), 60));

        setenv ("KIV_LOCK_CHILD_HOME", home.path().c_str(), 1);
        if (freeByThen)
            setenv ("KIV_LOCK_CHILD_WAIT", "1", 1);
        juce::ChildProcess child;
        ASSERT_TRUE (child.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                      "--gtest_filter=SettingsLockChild.*" }));
        unsetenv ("KIV_LOCK_CHILD_HOME");
        unsetenv ("KIV_LOCK_CHILD_WAIT");

        if (freeByThen)
        {
            ASSERT_TRUE (waitUntil ([&] { return std::filesystem::exists (home.path() / "closed") || ! child.isRunning(); }));
            EXPECT_FALSE (settingsHoldKey (settings, presetsKey)) << "written past the holder";
            ASSERT_TRUE (other.letGo());
            std::ofstream { home.path() / "go" };
        }
        const auto output = child.readAllProcessOutput();
        ASSERT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
        if (freeByThen)
            EXPECT_TRUE (settingsHold (settings, presetsKey, firstStartValue)) << "the change was lost";
        else
        {
            EXPECT_TRUE (other.isHolding()) << "the process waited for the lock to end";
            EXPECT_TRUE (output.contains ("The settings were not saved")) << output;
        }
    }
}
