#include "../TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // The plug-in writes its settings file and preset folder under HOME:
    // keep the tests away from the real one.
    kivtest::TemporaryHome home ("kiv-clap-home");
    if (! home.isValid() || ! home.keepFactoryBankOut())
        return 1;

    // Without DISPLAY the module's JUCE falls back to ":0", which on a shared
    // machine may be someone else's short-lived X server. Stay headless unless
    // a display is named.
    if (const auto* display = getenv ("DISPLAY"); display == nullptr || *display == 0)
        setenv ("DISPLAY", ":65000", 1);

    return RUN_ALL_TESTS();
}
