#pragma once

#include "../TestHome.h"

#include <juce_core/juce_core.h>
#include <cstdlib>

/** A fresh, empty HOME for the life of a test, inside the process's temporary
    HOME, so that settings-file tests never see each other's files. */
class ScopedHome
{
public:
    ScopedHome()
        : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {})),
          folder (juce::File (previous).getNonexistentChildFile ("home", {}, false))
    {
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        // JUCE's settings queries may still be writing their cache here.
        kivtest::waitForChildProcesses();
        kivtest::removeFolder (folder.getFullPathName().toStdString());
    }

    juce::File settingsFile() const { return folder.getChildFile (".wembrook/KIV-Q5R.xml"); }
    juce::File fallbackPresetFolder() const { return folder.getChildFile (".wembrook/KIV-Q5R/presets"); }

    // A preset folder with a sub-folder gets no factory bank, so processors start
    // from the parameter defaults instead of the bank's default patch.
    bool keepFactoryBankOut() const { return fallbackPresetFolder().getChildFile ("Tests").createDirectory().wasOk(); }

    const juce::String previous;
    const juce::File folder;
};
