/*
 * Implements durable file replacement with POSIX calls. write makes a uniquely named hidden
 * temporary in the target's folder and copies the target's mode onto it. It then writes every byte
 * (retrying on EINTR), optionally fsyncs, checks the size through fstat, closes, renames over the
 * target and syncs the folder. Every failure path removes the temporary and turns errno into a
 * sentence through strerror. Beside this sit a read-only test, a symlink resolver confined to the
 * home folder, recursive folder creation that syncs each parent, and a filesystem-wide sync for
 * batches written without waiting.
 */
#include "core/KivDurableFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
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

    void syncFolder (const juce::File& folder, bool wholeFileSystem = false)
    {
        // The rename is only on disk once its folder is; nothing to report if
        // this fails, the new file is complete either way.
        const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
        {
            // syncfs flushes the whole file system holding the folder. syncWrittenFiles uses it
            // once after many leaveToSystem writes.
            if (wholeFileSystem)
                ::syncfs (fd);
            ::fsync (fd);
            ::close (fd);
        }
    }

    // A new temporary beside the target, created as any new file is, so that
    // it gets the umask's (and a default ACL's) mode, not mkstemp's 0600.
    int createTemporary (const juce::File& folder, const juce::String& targetName, juce::String& path)
    {
        // The name mixes the clock, the process id shifted by 40 bits and a counter shifted by 20,
        // and keeps the last 8 hex digits: target "a.xml" gives something like ".a.xml.3f09c2e1".
        // O_EXCL fails with EEXIST on a taken name, which is retried up to 100 times. Any other
        // error returns at once with errno set.
        static std::atomic<unsigned> counter { 0 };
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            const auto stamp = (juce::uint64) std::chrono::steady_clock::now().time_since_epoch().count();
            const auto tag = juce::String::toHexString ((juce::int64) (stamp ^ ((juce::uint64) ::getpid() << 40)
                                                                       ^ ((juce::uint64) counter.fetch_add (1) << 20)));
            path = folder.getFullPathName() + "/." + targetName + "." + tag.getLastCharacters (8);
            const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd >= 0 || errno != EEXIST)
                return fd;
        }
        errno = EEXIST;
        return -1;
    }
}

bool KivDurableFile::isReadOnly (const juce::File& file)
{
    struct stat info {};
    const auto path = file.getFullPathName();
    // A missing or non-regular target counts as writable, so the write goes ahead.
    if (::stat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;
    // Write bits cleared by the user count even for root, who could write anyway.
    return (info.st_mode & 0222) == 0 || ::access (path.toRawUTF8(), W_OK) != 0;
}

juce::File KivDurableFile::throughOwnLink (const juce::File& file, const juce::File& home)
{
    const auto path = file.getFullPathName();
    struct stat own {};
    // The file comes back unchanged when there is no home, lstat fails, or the path is not a link.
    if (home == juce::File() || ::lstat (path.toRawUTF8(), &own) != 0 || ! S_ISLNK (own.st_mode))
        return file;

    char resolved[PATH_MAX], resolvedHome[PATH_MAX];
    struct stat target {};
    // realpath resolves every link in the chain. The final target must be a regular file owned by
    // the calling user.
    if (::realpath (path.toRawUTF8(), resolved) == nullptr || ::realpath (home.getFullPathName().toRawUTF8(), resolvedHome) == nullptr
        || ::stat (resolved, &target) != 0 || ! S_ISREG (target.st_mode) || target.st_uid != ::getuid())
        return file;

    const auto inside = juce::String::fromUTF8 (resolved), homePath = juce::String::fromUTF8 (resolvedHome);
    // The trailing slash keeps "/home/al" from accepting "/home/alice/x". A home of "/" is used as
    // it is.
    if (! inside.startsWith (homePath == "/" ? homePath : homePath + "/"))
        return file;
    return juce::File (inside);
}

juce::Result KivDurableFile::createFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    // Relative paths are refused. The recursion ends at the root, whose parent is itself.
    if (! juce::File::isAbsolutePath (path))
        return juce::Result::fail ("\"" + path + "\" is no folder path.");
    if (folder.isDirectory())
        return juce::Result::ok();

    const auto parent = folder.getParentDirectory();
    if (parent != folder)
        if (const auto made = createFolder (parent); made.failed())
            return made;

    // EEXIST is tolerated because another process may have made the folder meanwhile. The
    // isDirectory check then catches a plain file holding that name.
    if (::mkdir (path.toRawUTF8(), 0777) != 0 && errno != EEXIST)
        return juce::Result::fail ("The folder \"" + path + "\" could not be made: " + juce::String (std::strerror (errno)) + ".");
    if (! folder.isDirectory())
        return juce::Result::fail ("\"" + path + "\" is no folder.");

    // A new folder is only on disk once its parent's entry is.
    syncFolder (parent);
    return juce::Result::ok();
}

void KivDurableFile::syncWrittenFiles (const juce::File& folder)
{
    syncFolder (folder, true);
}

juce::Result KivDurableFile::write (const juce::File& target, const void* data, size_t numBytes, Sync sync)
{
    // An empty path or a directory is reported as EISDIR.
    if (target.getFullPathName().isEmpty() || target.isDirectory())
        return failure (target, EISDIR);

    if (isReadOnly (target))
        return juce::Result::fail ("\"" + target.getFullPathName() + "\" is read-only, so it was not replaced.");

    const auto folder = target.getParentDirectory();
    juce::String temporaryPath;
    const int fd = createTemporary (folder, target.getFileName(), temporaryPath);
    if (fd < 0)
        return failure (target, errno);

    const juce::File temporary { temporaryPath };
    // Used only while fd is still open. After close, the failure paths delete the temporary
    // themselves, since closing twice would be wrong.
    const auto fail = [&] (int error)
    {
        ::close (fd);
        temporary.deleteFile();
        return failure (target, error);
    };

    // A replaced file keeps its mode; a new one has what the umask gave it.
    struct stat existing {};
    // The mask 07777 copies the permission, setuid, setgid and sticky bits. If stat fails the
    // target is new and nothing is copied.
    if (::stat (target.getFullPathName().toRawUTF8(), &existing) == 0)
        ::fchmod (fd, existing.st_mode & 07777);

    const auto* bytes = static_cast<const char*> (data);
    size_t written = 0;
    // Short writes continue from where they stopped. A zero return is treated as EIO so the loop
    // cannot spin.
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
    // The size is checked against numBytes through the descriptor, so what was stored matches what
    // was meant.
    if ((size_t) stored.st_size != numBytes)
        return fail (EIO);

    if (::close (fd) != 0)
    {
        const int error = errno;
        temporary.deleteFile();
        return failure (target, error);
    }

    // The rename replaces the target in one step within the same folder. If it fails, the target
    // keeps its old contents.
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
    // With nullptr the text is streamed unchanged. Otherwise writeText is called with no UTF-16
    // and no byte order mark, converting each line break to `lineEnding`.
    if (lineEnding == nullptr)
        out << text;
    else
        out.writeText (text, false, false, lineEnding);

    return write (target, out.getData(), out.getDataSize(), sync);
}
