#pragma once

#include <juce_core/juce_core.h>

/** Replaces a whole file so that afterwards the target holds either all of the
    new bytes or its old contents, never a part: the bytes go into a temporary
    file in the target's folder, are synced to disk and checked, and only then
    is the temporary renamed over the target. On any failure the target is left
    as it was, the temporary is removed and the result says why, in words fit
    for the user.

    Any thread; two writers of the same target must not overlap. */
class KivDurableFile
{
public:
    /** `waitForDisk` is for a file that replaces nothing and can be written
        again (the factory bank, written once into an empty folder): the bytes
        are still written whole under a temporary name and renamed, but without
        waiting for the disk, which for hundreds of files would hold up a
        host's plug-in scan for seconds. */
    enum class Sync { waitForDisk, leaveToSystem };

    static juce::Result write (const juce::File& target, const void* data, size_t numBytes,
                               Sync sync = Sync::waitForDisk);

    /** Stores `text` as UTF-8 without a byte order mark. With a `lineEnding`,
        every line break in the text is written as that ("\r\n" is what JUCE's
        replaceWithText writes by default); nullptr keeps the text's own. */
    static juce::Result writeText (const juce::File& target, const juce::String& text, const char* lineEnding,
                                   Sync sync = Sync::waitForDisk);

    /** True for a regular file the user made read-only (no write bit) or that
        this process may not write: a write refuses to replace it, as a file
        manager would. */
    static bool isReadOnly (const juce::File& file);

    /** For a file kept as a symbolic link (a dotfiles folder): the link's
        target when it is a regular file this user owns inside `home`, so that
        a write goes through to it; otherwise `file` itself, and the write
        replaces the link. */
    static juce::File throughOwnLink (const juce::File& file, const juce::File& home);

    /** Makes `folder` and any missing parents, each synced in its parent, so
        that a durable write into it is not lost with the folder. */
    static juce::Result createFolder (const juce::File& folder);

    /** After many files were written with `leaveToSystem`: waits once for the
        disk to hold them all (the file system of `folder`) and the folder. */
    static void syncWrittenFiles (const juce::File& folder);
};
