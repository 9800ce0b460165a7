#include "core/KivFileLock.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

KivFileLock::KivFileLock (const juce::File& lockFile, int timeoutMs)
    : path (lockFile.getFullPathName())
{
    if (! juce::File::isAbsolutePath (path))
        return;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (juce::jmax (0, timeoutMs));
    const auto waitOrGiveUp = [&]
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        return true;
    };

    do
    {
        // Never through a link: the lock file is ours alone, and a link there
        // could make the open create something elsewhere.
        do
            fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        while (fd < 0 && errno == EINTR);
        if (fd < 0)
        {
            // A folder that cannot take the file, or a link in its place: no
            // process can lock here. Anything else (EMFILE, ENOMEM, EIO ...)
            // passes, and another process may hold the lock meanwhile.
            const int error = errno;
            const bool noLockPossible = error == EACCES || error == EPERM || error == EROFS || error == ENOENT
                                     || error == ENOTDIR || error == ELOOP || error == EISDIR || error == ENAMETOOLONG
                                     || error == ENXIO || error == EOPNOTSUPP;
            if (noLockPossible)
                return;
            openError = error;
            continue; // waits, or gives up as busy
        }
        openError = 0;

        while (::flock (fd, LOCK_EX | LOCK_NB) != 0)
        {
            const bool contended = errno == EWOULDBLOCK || errno == EINTR; // else ENOLCK: a file system without locks
            if (! contended || ! waitOrGiveUp())
            {
                busy = contended;
                ::close (fd);
                fd = -1;
                return;
            }
        }

        // The holder before us removed the file as it let go: a lock on that
        // one guards nothing, so take the file that is there now.
        struct stat locked {}, current {};
        if (::fstat (fd, &locked) == 0 && ::lstat (path.toRawUTF8(), &current) == 0
            && locked.st_dev == current.st_dev && locked.st_ino == current.st_ino)
        {
            held = true;
            return;
        }
        ::close (fd);
        fd = -1;
    }
    while (waitOrGiveUp());

    // Every file taken was replaced before it could be used: others keep it.
    busy = true;
}

KivFileLock::~KivFileLock()
{
    // Removed while still held, so no file is left beside the user's; closing
    // the descriptor drops the lock.
    if (held)
        ::unlink (path.toRawUTF8());
    if (fd >= 0)
        ::close (fd);
}

juce::File KivFileLock::lockFileFor (const juce::File& file)
{
    if (! juce::File::isAbsolutePath (file.getFullPathName()))
        return {};
    return juce::File (file.getParentDirectory().getFullPathName() + "/." + file.getFileName() + ".lock");
}
