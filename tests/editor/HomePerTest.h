#pragma once

// Gives every test of a program a fresh HOME of its own, so that no test sees
// the settings, presets or files an earlier test in the same process left (a
// browser zoom kept in the settings, a factory bank installed at a first
// start, imported banks, planted folders). The process's own HOME is restored
// after each test, and so is PATH (tests put stand-ins for desktop tools on it).

#include "../TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace kivtest
{
    class HomePerTest : public testing::EmptyTestEventListener
    {
    public:
        /** `withFactoryBank`: the preset folder starts empty, so the module
            installs the factory bank at its first start in each test;
            otherwise a sub-folder keeps the bank (and its default patch) out. */
        HomePerTest (std::string prefixToUse, bool withFactoryBank)
            : prefix (std::move (prefixToUse)), factoryBank (withFactoryBank) {}

        void OnTestStart (const testing::TestInfo&) override
        {
            previousHome = variable ("HOME");
            previousPath = variable ("PATH");
            home = std::make_unique<TemporaryHome> (prefix);
            if (! home->isValid() || (! factoryBank && ! home->keepFactoryBankOut()))
            {
                std::cerr << "no temporary home for the test\n";
                std::exit (1);
            }
        }

        void OnTestEnd (const testing::TestInfo&) override
        {
            restore ("HOME", previousHome);
            restore ("PATH", previousPath);
            home.reset(); // waits for the test's child processes, then removes the folder
        }

    private:
        static std::optional<std::string> variable (const char* name)
        {
            if (const auto* value = std::getenv (name))
                return std::string (value);
            return std::nullopt;
        }

        static void restore (const char* name, const std::optional<std::string>& value)
        {
            if (value)
                setenv (name, value->c_str(), 1);
            else
                unsetenv (name);
        }

        const std::string prefix;
        const bool factoryBank;
        std::unique_ptr<TemporaryHome> home;
        std::optional<std::string> previousHome, previousPath;
    };
}
