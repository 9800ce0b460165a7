#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Lists files under the preset folder without being led astray by links.
    Every walk of the preset folder (default preset, preset list, stepping, the
    browser's scan) goes through here, so that a folder holding a link to "/",
    to "." or to a parent neither hangs the plug-in nor reaches outside.

    Contract:
    - The root may itself be a symbolic link (the user's own preset folder): it
      is resolved once, and "inside" means inside the folder it resolves to.
    - Links to folders below the root are never followed. Every folder is
      reached through its own path, and each real folder (device and inode) is
      entered at most once, so loops through bind mounts end as well.
    - A file link counts when it resolves to a regular file inside the root;
      links leading outside, dangling links, devices, fifos and sockets never
      count, so no walk hands out a file that could block a reader.
    - Folders more than `maxDepth` levels below the root are not entered.
    - Names are taken literally ("~" is a folder called "~", never the home
      folder). A name whose bytes are no valid UTF-8 cannot be named by a
      juce::File: such a file or folder is left out (FileSystemName).
    - Hidden files and folders count. Names match the wildcard with case
      (several patterns separated by ';', as juce::File::findChildFiles takes).
    - Files carry the root's path as given, never the resolved one, so paths
      compare with stored preset paths and relative paths stay as the user sees
      them. Order: depth-first in directory order, unsorted; callers sort.
    - A missing root or one that is not a folder gives nothing.

    No state; safe from any thread, but it does blocking file I/O, so never
    from the audio thread. */
class PresetFolderWalker
{
public:
    static constexpr int maxDepth = 16;

    /** Every matching file under `root` (only its top level unless `recursive`). */
    static juce::Array<juce::File> findFiles (const juce::File& root, const juce::String& wildcard, bool recursive);

    /** The real sub-folders directly in `root` (never links), unsorted. */
    static juce::Array<juce::File> findFolders (const juce::File& root);

    /** The first matching file of the same walk, stopping there; a nonexistent
        juce::File when there is none. */
    static juce::File findFirst (const juce::File& root, const juce::String& wildcard);

    /** The walk itself: calls `visit` for each matching file until it returns false. */
    static void walk (const juce::File& root, const juce::String& wildcard, bool recursive,
                      const std::function<bool (const juce::File&)>& visit);

    /** As above; `visitFolder` (when given) is called for each real folder
        below the root before the walk enters it, and may stop the walk too. */
    static void walk (const juce::File& root, const juce::String& wildcard, bool recursive,
                      const std::function<bool (const juce::File&)>& visit,
                      const std::function<bool (const juce::File&)>* visitFolder);
};
