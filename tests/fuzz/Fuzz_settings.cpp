// The user settings file, read when a processor starts.
#include "FuzzSupport.h"
#include "core/KivProperties.h"

KIV_FUZZ_INITIALISE()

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
