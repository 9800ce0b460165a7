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
};
