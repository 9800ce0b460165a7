/*
 * Turns the preset folder into a nested popup menu of preset files. addFilesToMenu walks the
 * folder once, filing each file and sub-folder under its parent's full path in a FolderTree.
 * addNode then descends from the root, adding each folder's files as items and each sub-folder as
 * a sub-menu. Ids and the id-to-path map are filled in the order items are added, and the current
 * preset path decides which items and sub-menus are ticked.
 */
#include "ui/browser/PopupMenuPresets.h"

#include "core/PresetFolderWalker.h"

namespace
{
    // One folder of the walk: its preset files and its sub-folders.
    struct Node
    {
        juce::Array<juce::File> files, folders;
    };

    using FolderTree = std::map<juce::String, Node>;

    void sortNaturally (juce::Array<juce::File>& files)
    {
        // Natural order compares digit runs by value, so "Pad 2" sorts before "Pad 10".
        juce::File::NaturalFileComparator comparator { false };
        files.sort (comparator);
    }

    void addNode (juce::PopupMenu& menu, std::map<int, juce::String>& ids, FolderTree& tree, const juce::File& directory,
                  const juce::String& currentPath, int& folderVisits, int& itemCount)
    {
        // Every call counts, including those that return early; from the 1002nd call on, a
        // sub-menu is added but stays empty.
        const int visit = folderVisits++;
        if (visit > 1000)
            return;

        // operator[] gives an empty node for a folder with nothing filed under it, so such a
        // folder becomes an empty sub-menu.
        auto& node = tree[directory.getFullPathName()];
        sortNaturally (node.files);
        sortNaturally (node.folders);

        for (const auto& file : node.files)
        {
            // itemCount is shared by reference across the whole tree, so ids run 100, 101, ...
            // without repeats and start at the menu's firstPresetId.
            const int id = 100 + itemCount++;
            const auto path = file.getFullPathName();
            menu.addItem (id, file.getFileNameWithoutExtension(), true, currentPath.isNotEmpty() && currentPath.equalsIgnoreCase (path));
            ids[id] = path;
        }

        for (const auto& sub : node.folders)
        {
            juce::PopupMenu subMenu;
            addNode (subMenu, ids, tree, sub, currentPath, folderVisits, itemCount);
            // The trailing slash keeps "/p/Pads" from matching a current preset in "/p/Pads2".
            const bool onPath = currentPath.isNotEmpty() && currentPath.startsWith (sub.getFullPathName() + "/");
            menu.addSubMenu (sub.getFileName(), subMenu, true, nullptr, onPath);
        }
    }
}

void PopupMenuPresets::addFilesToMenu (juce::PopupMenu* menu, std::map<int, juce::String>& ids, juce::String folder,
                                       juce::String extension, juce::String currentPath, int& folderVisits, int& itemCount)
{
    // A null menu or an empty or relative folder adds nothing.
    if (menu == nullptr || folder.isEmpty() || ! juce::File::isAbsolutePath (folder))
        return;

    // The same walk as every other one, so the menu never offers (and "Save"
    // never overwrites) a preset reached through a link to a folder.
    const juce::File directory (folder);
    FolderTree tree;
    const std::function<bool (const juce::File&)> addFile = [&tree] (const juce::File& file)
    {
        // Files are keyed by their parent's full path, the same string addNode looks up.
        tree[file.getParentDirectory().getFullPathName()].files.add (file);
        return true;
    };
    const std::function<bool (const juce::File&)> addFolder = [&tree] (const juce::File& sub)
    {
        tree[sub.getParentDirectory().getFullPathName()].folders.add (sub);
        return true;
    };
    PresetFolderWalker::walk (directory, "*." + extension, true, addFile, &addFolder);

    addNode (*menu, ids, tree, directory, currentPath, folderVisits, itemCount);
}
