/*
 * Fills a popup menu with the preset files of a folder tree. Each folder's matching files become
 * items in natural order, then each subfolder becomes a submenu that is filled the same way by
 * recursion. The id counter and the id-to-path map are shared across the whole walk, so ids stay
 * unique in every submenu. A shared visit counter bounds the walk, and the current preset's item
 * and the submenus leading to it are marked.
 */
#include "PopupMenuPresets.h"

namespace
{
    juce::Array<juce::File> sortedChildren (const juce::File& folder, int whatToFind, const juce::String& pattern)
    {
        // This searches only the one folder; the recursion below descends into subfolders.
        auto children = folder.findChildFiles (whatToFind, false, pattern);
        juce::File::NaturalFileComparator comparator { false };
        children.sort (comparator);
        return children;
    }
}

void PopupMenuPresets::addFilesToMenu (juce::PopupMenu* menu, std::map<int, juce::String>& ids, juce::String folder,
                                       juce::String extension, juce::String currentPath, int& folderVisits, int& itemCount)
{
    if (menu == nullptr || folder.isEmpty() || ! juce::File::isAbsolutePath (folder))
        return;

    if (! folder.endsWith (juce::File::getSeparatorString()))
        folder << juce::File::getSeparatorString();

    // The counter counts across all recursion levels, so at most 1001 folders are read.
    const int visit = folderVisits++;
    if (visit > 1000)
        return;

    const juce::File directory (folder);

    for (const auto& file : sortedChildren (directory, juce::File::findFiles, "*." + extension))
    {
        // Ids start at 100 and keep counting through the submenus: the third file found anywhere
        // in the tree gets 102.
        const int id = 100 + itemCount++;
        const auto path = file.getFullPathName();
        menu->addItem (id, file.getFileNameWithoutExtension(), true, currentPath.isNotEmpty() && currentPath.equalsIgnoreCase (path));
        ids[id] = path;
    }

    for (const auto& sub : sortedChildren (directory, juce::File::findDirectories, "*"))
    {
        juce::PopupMenu subMenu;
        addFilesToMenu (&subMenu, ids, sub.getFullPathName(), extension, currentPath, folderVisits, itemCount);
        // The separator is appended so that a current path in "Bass2/" does not mark the submenu
        // "Bass".
        const bool onPath = currentPath.isNotEmpty()
                            && currentPath.startsWith (sub.getFullPathName() + juce::File::getSeparatorString());
        menu->addSubMenu (sub.getFileName(), subMenu, true, nullptr, onPath);
    }
}
