/*
 * Finds the user's home folder: HOME first, then the password database entry. Each candidate must
 * be an absolute path to an existing directory, and an empty File means neither qualified.
 * expandTilde then uses that folder for paths that start with "~".
 */
#include "core/KivHomeFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace
{
    bool isUsableHome (const juce::String& path)
    {
        struct stat info {};
        // stat follows links, so a home that is a link to a directory also qualifies.
        return path.startsWithChar ('/') && ::stat (path.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode);
    }
}

juce::File KivHomeFolder::choose (const char* environment, const std::function<juce::String()>& entry)
{
    if (environment != nullptr)
        if (const auto fromEnvironment = juce::String::fromUTF8 (environment); isUsableHome (fromEnvironment))
            return juce::File (fromEnvironment);

    if (entry != nullptr)
        if (const auto fromDatabase = entry(); isUsableHome (fromDatabase))
            return juce::File (fromDatabase);

    return {};
}

juce::File KivHomeFolder::find()
{
    return choose (::getenv ("HOME"), passwordEntry);
}

juce::String KivHomeFolder::passwordDatabaseHome()
{
    // The reentrant form: hosts create instances on several threads at once.
    long size = ::sysconf (_SC_GETPW_R_SIZE_MAX);
    // sysconf may return -1, in which case the buffer starts at 16384 bytes. On ERANGE it doubles,
    // but only while it is below 1 MiB.
    std::vector<char> buffer ((size_t) (size > 0 ? size : 16384));
    struct passwd entry {};
    struct passwd* found = nullptr;
    while (::getpwuid_r (::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize (buffer.size() * 2);

    if (found == nullptr || found->pw_dir == nullptr)
        return {};
    return juce::String::fromUTF8 (found->pw_dir);
}

juce::String KivHomeFolder::expandTilde (const juce::String& path, const juce::File& home)
{
    // Only "~" and "~/…" are expanded, and "~name" comes back unchanged. With no home the result
    // is an empty string. For example, "~/x" with home "/home/u" becomes "/home/u/x".
    if (! path.startsWithChar ('~') || (path.length() > 1 && path[1] != '/'))
        return path;
    if (home == juce::File())
        return {};
    return home.getFullPathName() + path.substring (1);
}
