#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

/** Builds the options menu's tree of preset files. */
class PopupMenuPresets
{
public:
    /** Adds `folder`'s preset files (natural path order), then one sub-menu per
        sub-folder, recursively; item ids start at 100 + itemCount and each
        id's file path goes into `ids`. The current preset and every folder on
        its path are ticked. `folderVisits` bounds the tree to 1001 folders.
        The folder is walked as every preset walk is (PresetFolderWalker):
        links to folders are not followed. */
    static void addFilesToMenu (juce::PopupMenu* menu, std::map<int, juce::String>& ids, juce::String folder,
                                juce::String extension, juce::String currentPath, int& folderVisits, int& itemCount);
};
