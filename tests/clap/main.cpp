#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // The plug-in writes its settings file and preset folder under HOME:
    // keep the tests away from the real one.
    std::string pattern = (std::filesystem::temp_directory_path() / "kiv-clap-home-XXXXXX").string();
    if (mkdtemp (pattern.data()) == nullptr)
        return 1;
    setenv ("HOME", pattern.c_str(), 1);
    // The plug-in starts from the parameter defaults: a preset folder that already
    // has a sub-folder keeps the factory bank and its default patch out.
    std::filesystem::create_directories (std::filesystem::path (pattern) / ".wembrook/KIV-Q5R/presets/Tests");

    // Without DISPLAY the module's JUCE falls back to ":0", which on a shared
    // machine may be someone else's short-lived X server. Stay headless unless
    // a display is named.
    if (const auto* display = getenv ("DISPLAY"); display == nullptr || *display == 0)
        setenv ("DISPLAY", ":65000", 1);

    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all (pattern);
    return result;
}
