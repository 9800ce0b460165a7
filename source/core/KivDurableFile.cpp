#include "KivDurableFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    juce::Result failure (const juce::File& target, int error)
    {
        return juce::Result::fail ("\"" + target.getFullPathName() + "\" could not be written: "
                                   + juce::String (std::strerror (error)) + ".");
    }

    void syncFolder (const juce::File& folder)
    {
        // The rename is only on disk once its folder is; nothing to report if
        // this fails, the new file is complete either way.
        const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }
}

juce::Result KivDurableFile::write (const juce::File& target, const void* data, size_t numBytes, Sync sync)
{
    if (target.getFullPathName().isEmpty() || target.isDirectory())
        return failure (target, EISDIR);

    const auto folder = target.getParentDirectory();
    auto pattern = folder.getChildFile ("." + target.getFileName() + ".XXXXXX").getFullPathName().toStdString();

    const int fd = ::mkstemp (pattern.data());
    if (fd < 0)
        return failure (target, errno);

    const juce::File temporary { juce::String (pattern) };
    const auto fail = [&] (int error)
    {
        ::close (fd);
        temporary.deleteFile();
        return failure (target, error);
    };

    // mkstemp makes the file private; keep the target's mode, or the one a
    // plain new file gets.
    struct stat existing {};
    const mode_t mode = ::stat (target.getFullPathName().toRawUTF8(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    ::fchmod (fd, mode);

    const auto* bytes = static_cast<const char*> (data);
    size_t written = 0;
    while (written < numBytes)
    {
        const auto result = ::write (fd, bytes + written, numBytes - written);
        if (result < 0)
        {
            if (errno == EINTR)
                continue;
            return fail (errno);
        }
        if (result == 0)
            return fail (EIO);
        written += (size_t) result;
    }

    if (sync == Sync::waitForDisk && ::fsync (fd) != 0)
        return fail (errno);

    struct stat stored {};
    if (::fstat (fd, &stored) != 0)
        return fail (errno);
    if ((size_t) stored.st_size != numBytes)
        return fail (EIO);

    if (::close (fd) != 0)
    {
        const int error = errno;
        temporary.deleteFile();
        return failure (target, error);
    }

    if (::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        const int error = errno;
        temporary.deleteFile();
        return failure (target, error);
    }

    if (sync == Sync::waitForDisk)
        syncFolder (folder);
    return juce::Result::ok();
}

juce::Result KivDurableFile::writeText (const juce::File& target, const juce::String& text, const char* lineEnding, Sync sync)
{
    juce::MemoryOutputStream out;
    if (lineEnding == nullptr)
        out << text;
    else
        out.writeText (text, false, false, lineEnding);

    return write (target, out.getData(), out.getDataSize(), sync);
}
