#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The user's home folder as the settings and presets may use it.

    HOME comes from whoever started the host: empty, relative or pointing at
    nothing, JUCE would take it as the file-system root or the host's working
    folder and write there. HOME counts only when it is an absolute path to an
    existing folder; otherwise the password database's entry for this user
    does, under the same test; otherwise there is no home and the plug-in runs
    without files. Any thread. */
class KivHomeFolder
{
public:
    /** The home folder, or a default juce::File when there is none. */
    static juce::File find();

    /** The rule itself: `environment` (HOME, null when unset) first, then what
        `passwordEntry` returns. */
    static juce::File choose (const char* environment, const std::function<juce::String()>& passwordEntry);

    /** This user's home folder in the password database (getpwuid_r); empty
        when there is no entry. */
    static juce::String passwordDatabaseHome();

    /** Where find() asks for the password database's entry; tests replace it
        to stand for a user without one. */
    static inline std::function<juce::String()> passwordEntry = &KivHomeFolder::passwordDatabaseHome;

    /** `path` with a leading "~" (alone or before "/") as `home`; empty when it
        starts with "~" and there is no home. Other paths unchanged. */
    static juce::String expandTilde (const juce::String& path, const juce::File& home);
};
