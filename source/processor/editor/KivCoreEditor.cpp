// The processor's one way into the editor, in a file of its own so that a
// program that never opens an editor (the fuzz targets) builds without it.
#include "processor/KivCore.h"

#include "ui/editor/KivComponent.h"

juce::AudioProcessorEditor* KivCore::createEditor()
{
    return new KivComponent (*this);
}
