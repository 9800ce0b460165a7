/*
 * Walks a preset folder with POSIX directory calls and visits matching files depth-first. walk
 * resolves the root once, splits the wildcard into patterns and hands an open descriptor of the
 * root to a Walk. Walk's folder method reads each entry, descends into sub-folders through
 * descriptors opened from their parent, and stops as soon as a visitor returns false. The set of
 * entered device and inode pairs lasts for the whole walk, so no real folder is read twice.
 * findFiles, findFolders and findFirst are walks with small visitors that collect files or stop.
 */
#include "core/PresetFolderWalker.h"
#include "core/FileSystemName.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <utility>

namespace
{
    using FolderId = std::pair<dev_t, ino_t>;

    juce::String resolvedPath (const juce::String& path)
    {
        // An empty result, when realpath fails or the name is no text, never counts as inside a
        // root.
        char buffer[PATH_MAX];
        if (realpath (path.toRawUTF8(), buffer) == nullptr)
            return {};
        return FileSystemName::toText (buffer).value_or (juce::String());
    }

    bool isInside (const juce::String& resolved, const juce::String& resolvedRoot)
    {
        // The added "/" keeps a sibling such as "/a/bc" from counting as inside "/a/b"; a root of
        // "/" already ends in one.
        return resolved == resolvedRoot
            || resolved.startsWith (resolvedRoot == "/" ? resolvedRoot : resolvedRoot + "/");
    }

    bool matchesAny (const juce::String& name, const juce::StringArray& patterns)
    {
        // Matching respects case.
        for (auto& pattern : patterns)
            if (name.matchesWildcard (pattern, false))
                return true;
        return false;
    }

    struct Walk
    {
        juce::StringArray patterns;
        juce::String resolvedRoot;
        bool recursive;
        // Held by reference, so a Walk must not outlive the call that built it.
        const std::function<bool (const juce::File&)>& visit;
        const std::function<bool (const juce::File&)>* visitFolder; // may be null
        std::set<FolderId> entered;

        // Walks the open folder `fd` (taken over and closed here), reached as
        // `dir`; returns false once the visitor asked to stop.
        bool folder (int fd, const juce::File& dir, int depth)
        {
            struct stat info {};
            // A folder already entered, through a bind mount or a second path, is closed unread;
            // true lets the walk go on.
            if (::fstat (fd, &info) != 0 || ! S_ISDIR (info.st_mode) || ! entered.insert ({ info.st_dev, info.st_ino }).second)
            {
                ::close (fd);
                return true;
            }

            // Once fdopendir succeeds it owns fd, and closedir at the end closes both.
            DIR* handle = ::fdopendir (fd);
            if (handle == nullptr)
            {
                ::close (fd);
                return true;
            }

            bool going = true;
            while (going)
            {
                const auto* entry = readdir (handle);
                if (entry == nullptr)
                    break;

                // A name that is no UTF-8 cannot be opened through juce::File: left out.
                const auto text = FileSystemName::toText (entry->d_name);
                if (! text || ! FileSystemName::isPlainName (*text))
                    continue;

                const auto& name = *text;
                const auto child = FileSystemName::child (dir, name);
                if (child == juce::File())
                    continue;

                struct stat own {};
                // AT_SYMLINK_NOFOLLOW describes the entry itself, so a link shows as a link and
                // not as its target.
                if (::fstatat (::dirfd (handle), entry->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;

                if (S_ISDIR (own.st_mode))
                {
                    // Descend in place, keeping the order of a depth-first walk.
                    if (recursive && depth >= PresetFolderWalker::maxDepth)
                        continue;
                    if (visitFolder != nullptr)
                        going = (*visitFolder) (child);
                    // A false from visitFolder stops the walk before this folder is opened.
                    if (going && recursive)
                    {
                        // Opened from its parent without following a link: a
                        // folder swapped for a link since it was looked at
                        // does not open, so the walk cannot be led outside.
                        const int childFd = ::openat (::dirfd (handle), entry->d_name,
                                                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                        if (childFd >= 0)
                            going = folder (childFd, child, depth + 1);
                    }
                }
                else if (S_ISREG (own.st_mode))
                {
                    if (matchesAny (name, patterns))
                        going = visit (child);
                }
                else if (S_ISLNK (own.st_mode) && matchesAny (name, patterns))
                {
                    // stat follows the link; it counts only when the target is a regular file
                    // whose resolved path lies inside the resolved root.
                    const auto path = child.getFullPathName();
                    struct stat target {};
                    if (stat (path.toRawUTF8(), &target) == 0 && S_ISREG (target.st_mode)
                        && isInside (resolvedPath (path), resolvedRoot))
                        going = visit (child);
                }
            }

            closedir (handle);
            return going;
        }
    };
}

void PresetFolderWalker::walk (const juce::File& root, const juce::String& wildcard, bool recursive,
                               const std::function<bool (const juce::File&)>& visit)
{
    walk (root, wildcard, recursive, visit, nullptr);
}

void PresetFolderWalker::walk (const juce::File& root, const juce::String& wildcard, bool recursive,
                               const std::function<bool (const juce::File&)>& visit,
                               const std::function<bool (const juce::File&)>* visitFolder)
{
    const auto resolvedRoot = resolvedPath (root.getFullPathName());
    // A root that cannot be resolved or is not a folder gives an empty walk.
    if (resolvedRoot.isEmpty() || ! root.isDirectory())
        return;

    juce::StringArray patterns;
    // Example: "*.kiv; *.xml;" gives "*.kiv" and "*.xml" after trimming and dropping the empty
    // piece. An empty wildcard gives no patterns, so no file matches.
    patterns.addTokens (wildcard, ";", {});
    patterns.trim();
    patterns.removeEmptyStrings();

    // The root may be a link (the user's own preset folder); nothing below it is followed.
    const int fd = ::open (root.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;

    // entered starts empty for each walk.
    Walk state { patterns, resolvedRoot, recursive, visit, visitFolder, {} };
    state.folder (fd, root, 0);
}

juce::Array<juce::File> PresetFolderWalker::findFiles (const juce::File& root, const juce::String& wildcard, bool recursive)
{
    juce::Array<juce::File> files;
    walk (root, wildcard, recursive, [&files] (const juce::File& file) { files.add (file); return true; });
    return files;
}

juce::Array<juce::File> PresetFolderWalker::findFolders (const juce::File& root)
{
    juce::Array<juce::File> found;
    // With an empty wildcard no file matches, so only the folder visitor adds anything; the walk
    // is not recursive, so it reaches only the root's direct sub-folders.
    const std::function<bool (const juce::File&)> none = [] (const juce::File&) { return true; };
    const std::function<bool (const juce::File&)> add = [&found] (const juce::File& f) { found.add (f); return true; };
    walk (root, {}, false, none, &add);
    return found;
}

juce::File PresetFolderWalker::findFirst (const juce::File& root, const juce::String& wildcard)
{
    juce::File found;
    // Returning false ends the walk at the first match in depth-first directory order.
    walk (root, wildcard, true, [&found] (const juce::File& file) { found = file; return false; });
    return found;
}
