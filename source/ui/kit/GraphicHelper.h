#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Painters for the printed decoration of the synth's front panels: section
    headers, group titles with brackets, control titles, connector lines and
    the scales beside faders, switches and knobs. The controls' bounds are read
    in the coordinate space of the panel being painted. */
class GraphicHelper
{
public:
    static void drawHeaderWithBorder (juce::Graphics& g, juce::Component& panel, const juce::String& title,
                                      juce::Colour fill, juce::Colour titleColour, juce::Colour lineColour,
                                      bool leftLine, int from, int to, int headerHeight);

    static void drawTitleKnobGroup (juce::Graphics& g, juce::Component& first, juce::Component& last, float gap,
                                    const juce::String& title, juce::Colour colour, int raise, float margin);

    static void drawTitleTop (juce::Graphics& g, juce::Component& control, const juce::String& title,
                              juce::Colour colour, int raise);

    static void drawConnectToTitle (juce::Graphics& g, juce::Component& start, juce::Component& titleControl,
                                    juce::Colour colour);

    /** Eleven marks beside one fader or a row of them, labelled at top, middle and bottom. */
    static void drawScale (juce::Graphics& g, juce::Component& fader, juce::Component& last,
                           const juce::String& top, const juce::String& middle, const juce::String& bottom,
                           juce::Colour colour);

    /** Four labelled rows (labels bottom to top); "N" and "8'" rows are highlighted. */
    static void drawScale4 (juce::Graphics& g, juce::Component& first, juce::Component& last,
                            const juce::String& label0, const juce::String& label1,
                            const juce::String& label2, const juce::String& label3, juce::Colour colour);

    /** Ticks around a knob; `kind` 2, 4, 5 and 10 or more select special layouts. */
    static void drawScale (juce::Graphics& g, juce::Component& knob, juce::Colour colour, int kind,
                           const juce::String& left, const juce::String& right, float labelSize);

private:
    static void lineAcross (juce::Graphics& g, int left, int right, int y);
};
