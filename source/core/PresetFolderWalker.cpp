#include "PresetFolderWalker.h"

#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <utility>

namespace
{
    using FolderId = std::pair<dev_t, ino_t>;

    juce::String resolvedPath (const juce::String& path)
    {
        char buffer[PATH_MAX];
        if (realpath (path.toRawUTF8(), buffer) == nullptr)
            return {};
        return juce::String::fromUTF8 (buffer);
    }

    bool isInside (const juce::String& resolved, const juce::String& resolvedRoot)
    {
        return resolved == resolvedRoot
            || resolved.startsWith (resolvedRoot == "/" ? resolvedRoot : resolvedRoot + "/");
    }

    bool matchesAny (const juce::String& name, const juce::StringArray& patterns)
    {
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
        const std::function<bool (const juce::File&)>& visit;
        std::set<FolderId> entered;

        // Returns false once the visitor asked to stop.
        bool folder (const juce::File& dir, int depth)
        {
            struct stat info {};
            if (stat (dir.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
                return true;
            if (! entered.insert ({ info.st_dev, info.st_ino }).second)
                return true;

            DIR* handle = opendir (dir.getFullPathName().toRawUTF8());
            if (handle == nullptr)
                return true;

            bool going = true;
            while (going)
            {
                const auto* entry = readdir (handle);
                if (entry == nullptr)
                    break;

                const auto name = juce::String::fromUTF8 (entry->d_name);
                if (name == "." || name == "..")
                    continue;

                const auto child = dir.getChildFile (name);
                const auto path = child.getFullPathName();

                struct stat own {};
                if (lstat (path.toRawUTF8(), &own) != 0)
                    continue;

                if (S_ISDIR (own.st_mode))
                {
                    // Descend in place, keeping the order of a depth-first walk.
                    if (recursive && depth < PresetFolderWalker::maxDepth)
                        going = folder (child, depth + 1);
                }
                else if (S_ISREG (own.st_mode))
                {
                    if (matchesAny (name, patterns))
                        going = visit (child);
                }
                else if (S_ISLNK (own.st_mode) && matchesAny (name, patterns))
                {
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
    const auto resolvedRoot = resolvedPath (root.getFullPathName());
    if (resolvedRoot.isEmpty() || ! root.isDirectory())
        return;

    juce::StringArray patterns;
    patterns.addTokens (wildcard, ";", {});
    patterns.trim();
    patterns.removeEmptyStrings();

    Walk state { patterns, resolvedRoot, recursive, visit, {} };
    state.folder (root, 0);
}

juce::Array<juce::File> PresetFolderWalker::findFiles (const juce::File& root, const juce::String& wildcard, bool recursive)
{
    juce::Array<juce::File> files;
    walk (root, wildcard, recursive, [&files] (const juce::File& file) { files.add (file); return true; });
    return files;
}

juce::File PresetFolderWalker::findFirst (const juce::File& root, const juce::String& wildcard)
{
    juce::File found;
    walk (root, wildcard, true, [&found] (const juce::File& file) { found = file; return false; });
    return found;
}
