#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KivDirectMidiOutput;

/** The top bar's selector of the hardware MIDI output port: shows the port
    that is open ("Plug-in Out" when none is) and, on a click, a menu of the
    ports. Its bounds come from the surface's top-bar layout. Message thread. */
class KivMidiSelectorComponent : public juce::Component
{
public:
    explicit KivMidiSelectorComponent (KivDirectMidiOutput& output);
    ~KivMidiSelectorComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;

    /** The menu's result: opens the port named at position `result` - 1 of the
        list the menu showed (0: dismissed, nothing happens). The name decides,
        so a port plugged in or out while the menu was open cannot shift the
        choice to another port. */
    void chooseShown (const juce::StringArray& shown, int result);

    /** The label's text: the open port's name, else "Plug-in Out". */
    juce::String getLabelText() const;

private:
    KivDirectMidiOutput* output;
    juce::Colour backgroundColour { 0xff303030 };
    juce::Colour textColour { 0xffcccccc };
    juce::PopupMenu menu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivMidiSelectorComponent)
};
