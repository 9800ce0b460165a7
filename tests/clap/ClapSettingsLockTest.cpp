// Instances made and destroyed while another program holds the settings
// file's lock: the module sets up and shuts down one instance at a time, so
// a destroy that waited for the lock held every other instance's set-up too.

#include "ClapTestHost.h"
#include "../SettingsLockHolder.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

using namespace claptest;

// Eight instances made and destroyed while the lock is held. The holder lets
// go by itself after a bound far above what that takes, so instances that
// waited for it (five seconds each) find it gone.
TEST (ClapSettingsLock, InstancesDestroyWithoutWaitingAndTheirChangeIsSavedOnceTheLockIsFree)
{
    ASSERT_NE (sharedModule().factory, nullptr);
    const std::string previousHome = std::getenv ("HOME");
    const auto home = std::filesystem::path (previousHome) / "settings-lock";
    std::filesystem::remove_all (home);
    std::filesystem::create_directories (home / ".wembrook/KIV-Q5R/presets/Tests"); // no factory bank
    setenv ("HOME", home.c_str(), 1);
    const auto settings = kivtest::settingsFileIn (home);
    const std::string key = "specialPresetsDirectory", firstStartValue = "enter presets directory path here (needs write permissions)!";

    kivtest::LockHolder other;
    ASSERT_TRUE (other.hold (kivtest::settingsLockIn (home), 30));
    {
        std::vector<std::unique_ptr<Host>> hosts;
        std::vector<std::unique_ptr<Instance>> instances;
        for (int i = 0; i < 8; ++i)
        {
            hosts.push_back (std::make_unique<Host>());
            instances.push_back (std::make_unique<Instance> (sharedModule(), *hosts.back()));
            EXPECT_TRUE (instances.back()->initialised);
        }
        instances.clear();
    }
    setenv ("HOME", previousHome.c_str(), 1);
    EXPECT_TRUE (other.isHolding()) << "making and destroying the instances waited for the lock";
    EXPECT_FALSE (kivtest::settingsHoldKey (settings, key)) << "written past the holder";

    // The module keeps the change after its instances are gone.
    ASSERT_TRUE (other.letGo());
    bool saved = false;
    for (int i = 0; i < 6000 && ! (saved = kivtest::settingsHold (settings, key, firstStartValue)); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_TRUE (saved) << "the destroyed instances' change was lost";
    std::filesystem::remove_all (home);
}
