// The fuzz targets never open an editor; their build leaves the editor's code
// out, and the processor has none to give.
#include "processor/KivCore.h"

juce::AudioProcessorEditor* KivCore::createEditor()
{
    return nullptr;
}
