#pragma once

// Another program holding the settings file's lock, as a second host saving
// to a slow disk would: util-linux's flock, which closes its descriptor in
// the command it runs, so that ending flock lets go at once. Without JUCE,
// for the CLAP host too.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kivtest
{
    /** The settings file of the home `home` and its lock file. */
    inline std::filesystem::path settingsFileIn (const std::filesystem::path& home) { return home / ".wembrook/KIV-Q5R.xml"; }
    inline std::filesystem::path settingsLockIn (const std::filesystem::path& home) { return home / ".wembrook/.KIV-Q5R.xml.lock"; }

    /** True when the settings file holds `key` with `value` (as the plug-in writes it). */
    inline bool settingsHold (const std::filesystem::path& settings, const std::string& key, const std::string& value)
    {
        std::ifstream in (settings);
        std::stringstream text;
        text << in.rdbuf();
        return text.str().find ("name=\"" + key + "\" val=\"" + value + "\"") != std::string::npos;
    }

    inline bool settingsHoldKey (const std::filesystem::path& settings, const std::string& key)
    {
        std::ifstream in (settings);
        std::stringstream text;
        text << in.rdbuf();
        return text.str().find ("name=\"" + key + "\"") != std::string::npos;
    }

    class LockHolder
    {
    public:
        /** Starts holding `lockFile` for at most `seconds`; true once it holds it. */
        bool hold (const std::filesystem::path& lockFile, int seconds)
        {
            lock = lockFile;
            const auto time = std::to_string (seconds);
            const char* argv[] = { "flock", "-o", "-x", lock.c_str(), "sleep", time.c_str(), nullptr };
            // A group of its own, ended whole (its sleep too), and no hold on
            // the test's output, which ctest reads until every writer is gone.
            posix_spawnattr_t attributes;
            posix_spawnattr_init (&attributes);
            posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
            posix_spawnattr_setpgroup (&attributes, 0);
            posix_spawn_file_actions_t files;
            posix_spawn_file_actions_init (&files);
            posix_spawn_file_actions_addopen (&files, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen (&files, 2, "/dev/null", O_WRONLY, 0);
            const int spawned = posix_spawnp (&pid, "flock", &files, &attributes, const_cast<char* const*> (argv), environ);
            posix_spawn_file_actions_destroy (&files);
            posix_spawnattr_destroy (&attributes);
            if (spawned != 0)
            {
                pid = 0;
                return false;
            }
            for (int i = 0; i < 6000 && isHolding(); ++i)
            {
                if (isHeld())
                    return true;
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
            return false;
        }

        /** True while the program still runs, so still holds the lock. */
        bool isHolding()
        {
            if (pid <= 0)
                return false;
            int status = 0;
            if (waitpid (pid, &status, WNOHANG) == pid)
                pid = 0;
            return pid > 0;
        }

        /** Lets go: ends the holder and waits until the lock is free. */
        bool letGo()
        {
            if (pid > 0)
            {
                kill (-pid, SIGKILL);
                int status = 0;
                waitpid (pid, &status, 0);
                pid = 0;
            }
            return ! isHeld();
        }

        ~LockHolder() { letGo(); }

    private:
        // Tried without waiting and let go at once.
        bool isHeld() const
        {
            const int fd = ::open (lock.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return false;
            const bool held = ::flock (fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            ::close (fd);
            return held;
        }

        std::filesystem::path lock;
        pid_t pid = 0;
    };
}
