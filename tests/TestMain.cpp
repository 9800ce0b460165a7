#include "TestHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#ifdef KIV_GUARD_FACTORY_BANK_OUT
namespace
{
    // The tests of one program share its home. A test that leaves the preset
    // folder without the sub-folder that keeps the factory bank out changes
    // what every later test in the same process starts from (the bank's default
    // patch in place of the parameter defaults): name it and fail the program,
    // which fails that test where it runs alone too.
    class FactoryBankStaysOut : public testing::EmptyTestEventListener
    {
    public:
        explicit FactoryBankStaysOut (const kivtest::TemporaryHome& h) : home (h) {}

        void OnTestEnd (const testing::TestInfo& test) override
        {
            std::error_code error;
            if (std::filesystem::is_directory (home.path() / ".wembrook/KIV-Q5R/presets/Tests", error))
                return;
            std::cerr << test.test_suite_name() << "." << test.name()
                      << " left the preset folder without the sub-folder that keeps the factory bank out\n";
            faulty = true;
            home.keepFactoryBankOut();
        }

        bool faulty = false;

    private:
        const kivtest::TemporaryHome& home;
    };
}
#endif

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // Every processor writes its settings file and preset folder under HOME:
    // keep the tests away from the real one.
    kivtest::TemporaryHome home ("kiv-home");
    if (! home.isValid())
        return 1;
    // Processors start from the parameter defaults: a preset folder that already
    // has a sub-folder keeps the factory bank and its default patch out. Tests of
    // the bank make their own home.
    if (! home.keepFactoryBankOut())
        return 1;

    // Without DISPLAY, JUCE (ours and the modules') falls back to ":0", which on
    // a shared machine may be someone's short-lived X server whose exit kills
    // the test. Stay headless unless a display is named.
    if (const auto* display = getenv ("DISPLAY"); display == nullptr || *display == 0)
        setenv ("DISPLAY", ":65000", 1);

#ifdef KIV_GUARD_FACTORY_BANK_OUT
    auto* guard = new FactoryBankStaysOut (home); // owned by gtest's listener list
    testing::UnitTest::GetInstance()->listeners().Append (guard);
#endif

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
#ifdef KIV_GUARD_FACTORY_BANK_OUT
    if (guard->faulty)
        result = 1;
#endif
    return result;
}
