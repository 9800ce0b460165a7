#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** File moves and copies of the browser that never replace an existing file
    (the check and the move or copy are one step at the file system, so a file
    that appears meanwhile is not overwritten either), and the check of a
    preset name typed by the user. */
class PresetFileOperations
{
public:
    /** A name usable as a preset file name in its folder: not empty, no path
        separator, no "..", no control character. */
    static bool isValidPresetName (const juce::String& name);

    /** Moves `from` to `to` unless something exists at `to`. */
    static bool moveWithoutReplacing (const juce::File& from, const juce::File& to);

    /** Copies the regular file `from` to a new file `to`; fails when `to` exists. */
    static bool copyWithoutReplacing (const juce::File& from, const juce::File& to);

    /** Hands `folder` to the desktop's file opener ("xdg-open", as one argument,
        never through a shell) in `opener`, which the caller keeps to reap it.
        False when no opener is installed or it could not start. */
    static bool openFolder (const juce::File& folder, std::unique_ptr<juce::ChildProcess>& opener);
};
