#pragma once

#include "ui/kit/MelatoninShadow.h"

#include <juce_audio_utils/juce_audio_utils.h>

/** The ordinary on-screen keyboard on the processor's keyboard state, with
    shadows along its edges and under each black key that is not down. */
class KivMidiKeyboardComponent : public juce::MidiKeyboardComponent
{
public:
    KivMidiKeyboardComponent (juce::MidiKeyboardState& keyboardState, Orientation keyboardOrientation);
    ~KivMidiKeyboardComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusLost (FocusChangeType cause) override;

    /** True while a black-key shadow image is cached (dropped on resize). */
    bool hasBlackKeyShadow() const noexcept { return blackKeyShadow.isValid(); }

protected:
    void drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;

private:
    // Shared by every black key; rebuilt at the first black key after a resize.
    juce::Image blackKeyShadow;
    MelatoninShadow topShadow { { { juce::Colour (0x66000000), 28, { 0, 8 } } } };
    MelatoninShadow leftShadow { { { juce::Colour (0x44000000), 17, { 0, 0 } } } };
    MelatoninShadow rightShadow { { { juce::Colour (0x44000000), 17, { 0, 0 } } } };
    MelatoninShadow keyShadow { { { juce::Colour (0x66000000), 10, { 0, 4 } } } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivMidiKeyboardComponent)
};
