// The user settings file, read when a processor starts.
#include "FuzzSupport.h"
#include "core/KivProperties.h"

// The first settings object in a process pays for what is set up once (the
// home folder and the preset folder with the factory bank, among others); the
// inputs are timed without that.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    KivFuzz::initialise();
    const KivProperties firstInProcess;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto settingsFile = KivFuzz::temporaryHome().getChildFile (".wembrook/KIV-Q5R.xml");
    settingsFile.getParentDirectory().createDirectory();
    settingsFile.replaceWithData (data, size);

    KivFuzz::inLinearTime (size, []
    {
        KivFuzz::onSmallStack ([]
        {
            KivProperties properties;
            juce::ignoreUnused (properties.getDefaultPresetDirectory(),
                                properties.readFileProperty (sysexDirectoryProperty),
                                properties.readFileProperty (tuningDirectoryProperty),
                                properties.getProperty (midiDeviceNameProperty, {}),
                                properties.getProperty (KivPropertiesBase::scaleKey, {}));
        });
    });
    return 0;
}
