#pragma once

// A private HOME for one test program, and the teardown that goes with it.
//
// JUCE asks the desktop settings for the theme and scale through short-lived
// child processes (gsettings) and stops waiting for them after 200 ms without
// ending them; on a loaded machine they finish later and write their cache
// (~/.cache/dconf) into whatever HOME they were started with. Removing a HOME
// therefore first waits for the program's own child processes, and never
// throws: what could not be removed is reported, not turned into a failure.

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <thread>

namespace kivtest
{
    /** Reaps the calling program's child processes; gives up after `bound`
        (generous: the children are JUCE's settings queries). */
    inline void waitForChildProcesses (std::chrono::milliseconds bound = std::chrono::seconds (60))
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;)
        {
            int status = 0;
            const auto pid = waitpid (-1, &status, WNOHANG);
            if (pid > 0)
                continue;
            if (pid < 0 && errno == EINTR)
                continue;
            if (pid < 0) // ECHILD: none left
                return;
            if (std::chrono::steady_clock::now() >= deadline)
            {
                std::cerr << "test teardown: child processes still running\n";
                return;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    /** Removes `folder` and everything in it without throwing; reports what
        was left behind. */
    inline bool removeFolder (const std::filesystem::path& folder)
    {
        std::error_code error;
        std::filesystem::remove_all (folder, error);
        if (! error && ! std::filesystem::exists (folder, error))
            return true;

        std::cerr << "test teardown: could not remove " << folder.string()
                  << (error ? " (" + error.message() + ")" : std::string()) << "; left:\n";
        std::error_code walkError;
        for (auto it = std::filesystem::recursive_directory_iterator (folder, walkError);
             ! walkError && it != std::filesystem::recursive_directory_iterator(); it.increment (walkError))
            std::cerr << "  " << it->path().string() << "\n";
        return false;
    }

    /** A fresh folder under the temporary directory, made HOME for the
        program's lifetime; child processes are waited for before it goes. */
    class TemporaryHome
    {
    public:
        explicit TemporaryHome (const std::string& prefix)
        {
            std::error_code error;
            auto pattern = (std::filesystem::temp_directory_path (error) / (prefix + "-XXXXXX")).string();
            if (error || mkdtemp (pattern.data()) == nullptr)
                return;
            folder = pattern;
            setenv ("HOME", pattern.c_str(), 1);
        }

        ~TemporaryHome()
        {
            if (folder.empty())
                return;
            waitForChildProcesses();
            removeFolder (folder);
        }

        TemporaryHome (const TemporaryHome&) = delete;
        TemporaryHome& operator= (const TemporaryHome&) = delete;

        bool isValid() const { return ! folder.empty(); }
        const std::filesystem::path& path() const { return folder; }

        /** Processors start from the parameter defaults: a preset folder that
            already has a sub-folder keeps the factory bank and its default
            patch out. */
        bool keepFactoryBankOut() const
        {
            std::error_code error;
            std::filesystem::create_directories (folder / ".wembrook/KIV-Q5R/presets/Tests", error);
            return ! error;
        }

    private:
        std::filesystem::path folder;
    };
}
