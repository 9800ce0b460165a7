#pragma once

#include "platform/screen/KivTimerWhileShowing.h"
#include "ui/kit/KivDisplayParemterChangedCallback.h"
#include "platform/melatonin/DropShadow.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Params;

/** The small glowing screen in the INFO box: the program name on top, and the
    name and value text of the parameter whose control the pointer last
    entered. Texts are always read back from the parameter itself on a 100 ms
    timer. Message thread only. */
class KivDisplay : public KivDisplayParemterChangedCallback,
                   public juce::Component,
                   private juce::Timer
{
public:
    explicit KivDisplay (Params& params);
    ~KivDisplay() override;

    void showParameterValue (juce::String name, juce::String text) override;
    void showParameterValue (juce::String parameterId, float value) override;
    void showParameterValueIfActive (juce::String parameterId, float value) override;

    void paint (juce::Graphics& g) override;

    const juce::String& getValueText() const noexcept { return valueText; }
    const juce::String& getParameterLabel() const noexcept { return parameterLabel; }
    const juce::String& getProgramName() const noexcept { return programName; }
    const juce::String& getActiveParameterId() const noexcept { return activeParameterId; }

    /** Runs one tick of the refresh timer at once. */
    void refreshNow() { timerCallback(); }

    // Written by the editor when it applies a colour scheme; repaint after.
    juce::Colour textColour { 0xff121212 };
    juce::Colour screenColour { juce::Colour (0xff779966).interpolatedWith (juce::Colour (0xff1c1c1e), 0.1f) };
    juce::Colour surroundColour { 0x00000000 };

private:
    void timerCallback() override;
    void renderText (juce::Graphics& g, melatonin::DropShadow& shadow, juce::String text, int x, int y,
                     int displayWidth, int height, float fontHeight, const juce::Justification& justification);

    juce::String valueText;
    juce::String parameterLabel;
    juce::String programName;
    bool refreshPending = false;
    juce::String activeParameterId;
    Params& params;

    // Kept across paints so the blurred glyph masks are reused every 100 ms.
    melatonin::DropShadow glow { melatonin::ShadowParameters { juce::Colour (0xcc121212), 12, {}, 0, false } };

    KivTimerWhileShowing ticking { *this, *this, 100 };   // last: stops before the rest goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivDisplay)
};
