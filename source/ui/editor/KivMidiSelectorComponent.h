#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KivDirectMidiOutput;

/** The top bar's selector of the hardware MIDI output port. Its bounds come
    from the surface's top-bar layout. For now an empty field in its place. */
class KivMidiSelectorComponent : public juce::Component
{
public:
    explicit KivMidiSelectorComponent (KivDirectMidiOutput& output);
    ~KivMidiSelectorComponent() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivMidiSelectorComponent)
};
