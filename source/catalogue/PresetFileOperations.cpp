/*
 * Moves, copies and name checks for preset files in which the file system itself refuses an
 * existing target, so no separate "does it exist" test can go stale; the folder opener looks
 * xdg-open up on PATH before starting it. moveWithoutReplacing and copyWithoutReplacing are
 * independent of each other, and each cleans up only what it created itself.
 */
#include "catalogue/PresetFileOperations.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool PresetFileOperations::isValidPresetName (const juce::String& name)
{
    if (name.trim().isEmpty() || name.contains ("..") || name.containsAnyOf ("/\\"))
        return false;

    for (auto c : name)
        if (c < 0x20 || c == 0x7f)
            return false;

    // One file name component, within what file systems take.
    return name.getNumBytesAsUTF8() + 16 < 255;
}

bool PresetFileOperations::moveWithoutReplacing (const juce::File& from, const juce::File& to)
{
    const auto source = from.getFullPathName().toStdString();
    const auto target = to.getFullPathName().toStdString();
    // A relative path would resolve against the working directory, and renaming a file onto itself
    // is refused outright.
    if (from == to || ! juce::File::isAbsolutePath (from.getFullPathName()) || ! juce::File::isAbsolutePath (to.getFullPathName()))
        return false;

    if (::renameat2 (AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Only "not supported" errors fall through; EEXIST and every other failure end here with the
    // target untouched.
    if (errno != EINVAL && errno != ENOSYS)
        return false;

    // A file system without the no-replace rename: a hard link fails when the
    // target exists, and only then is the old name dropped.
    if (::link (source.c_str(), target.c_str()) != 0)
        return false;
    // The new link keeps the data, so when the old name cannot be dropped the new one is removed
    // and the file stays only under its old name.
    if (::unlink (source.c_str()) != 0)
    {
        ::unlink (target.c_str());
        return false;
    }
    return true;
}

bool PresetFileOperations::copyWithoutReplacing (const juce::File& from, const juce::File& to)
{
    // O_NONBLOCK keeps a fifo or device at this path from blocking the open.
    const int in = ::open (from.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return false;

    struct stat info {};
    // The check is made on the descriptor already open, so it applies to exactly what will be
    // read.
    if (::fstat (in, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (in);
        return false;
    }

    // O_EXCL makes the create fail when anything exists at the target.
    const int out = ::open (to.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); // the umask decides, as for any new file
    if (out < 0)
    {
        ::close (in);
        return false;
    }

    bool ok = true;
    char buffer[65536];
    for (;;)
    {
        const auto got = ::read (in, buffer, sizeof (buffer));
        if (got == 0)
            break;
        if (got < 0)
        {
            ok = false;
            break;
        }
        // write may take fewer bytes than asked, so the loop continues from the offset it reached;
        // a zero or negative result ends the copy as a failure.
        for (ssize_t done = 0; done < got;)
        {
            const auto written = ::write (out, buffer + done, (size_t) (got - done));
            if (written <= 0)
            {
                ok = false;
                break;
            }
            done += written;
        }
        if (! ok)
            break;
    }

    // close can report a late write error, so its result counts toward success.
    ok = (::close (out) == 0) && ok;
    ::close (in);
    // The target was created by this call under O_EXCL, so removing it never deletes another file.
    if (! ok)
        ::unlink (to.getFullPathName().toRawUTF8());
    return ok;
}

bool PresetFileOperations::openFolder (const juce::File& folder, std::unique_ptr<juce::ChildProcess>& opener)
{
    // The child's exec failing is not seen by start(): look the opener up first.
    bool found = false;
    // Relative PATH entries are skipped, and a candidate must be a regular, executable file.
    for (const auto& directory : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (const auto candidate = juce::File::isAbsolutePath (directory) ? juce::File (directory).getChildFile ("xdg-open") : juce::File();
            candidate.existsAsFile() && candidate.hasReadAccess() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            found = true;
    if (! found)
        return false;

    if (opener != nullptr)
        opener->isRunning(); // reaps the previous one when it has finished

    opener = std::make_unique<juce::ChildProcess>();
    return opener->start (juce::StringArray { "xdg-open", folder.getFullPathName() }, 0);
}
