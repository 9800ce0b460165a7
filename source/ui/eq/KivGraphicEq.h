#pragma once

#include "platform/screen/KivTimerWhileShowing.h"
#include "ui/eq/EqGraphGeometry.h"
#include "ui/eq/EqResponseCurves.h"
#include "engine/EqSetting.h"
#include "ui/eq/IKivEqBands.h"
#include "ui/eq/IParamChangedCallback.h"
#include "ui/eq/KivGraphicEqSetting.h"
#include "ui/eq/MultiSelectionHandler.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The EQ's frequency-response graph: one filled curve per band in use,
    computed from display copies of the EQ's own band filters, the summed
    response of each stereo placement, a handle per band with its placement
    arcs and selection rings, the dB and frequency scales and a read-out at
    the pointer. Edits the engine's band records in place on the message
    thread; the EQ processing picks them up through each record's dirty flag.
    The visible dB range is the instance's, through the band view: every
    editor of the instance shows the same, and presets store it. */
template <typename FilterType>
class KivGraphicEq : public juce::Component,
                     public IParamChangedCallback,
                     private juce::Timer
{
public:
    explicit KivGraphicEq (IKivEqBands& bandsToEdit);
    ~KivGraphicEq() override;

    void parameterChanged (bool bandRemoved, bool typeChanged) override;
    virtual void fillBackground (juce::Graphics& g, juce::Component& target);
    virtual void strokeMainCurve (juce::Graphics& g, juce::Path& path);

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    /** The band whose handle (grown by `extra`) is under the pointer, searched
        cyclically from `start`; -1 when none. */
    int getSelectedFilterIndex (const juce::MouseEvent& e, float extra, int start) const;
    int getSelectedFilterIndex (juce::Point<float> position, float extra, int start) const;

    /** Selects the band when it is in use, else the first band in use, else
        none; empties the multi-selection. */
    void selectEqWhenPossible (int index);

    /** Shows the band editor next to the selected band's handle, or hides it when none is selected. */
    void showDisplay();
    /** Places the band editor next to its band's handle (or at the origin) and its type strip under or over it. */
    void updateDisplayPosition (bool atOrigin);

    /** Whether a band change or a new visible range is still undrawn, or a
        band's curve moves with its dynamics. */
    bool needsRepaint();
    /** Copies every band whole into the drawn bands and marks the curves of
        those that now draw differently (or that a state load replaced). */
    void takeWholeBands();

    EqGraphGeometry geometry() const;
    float visibleRange() const;
    float clampedRange (float range) const;
    void setVisibleRange (float decibels);

    static constexpr int numBandColours = 9;
    const juce::String bandColourTexts[numBandColours] { "0xFFee4035", "0xFF0392cf", "0xFFfdf498", "0xFF7bc043", "0xFFf37736",
                                                         "0xFFe036f3", "0xFF6c36f3", "0xFF36f3ba", "0xFFf3f336" };
    const float maxVisibleRange = 48.0f;
    const float minVisibleRange = 4.0f;
    float pointerX = -1.0f;
    std::unique_ptr<KivGraphicEqSetting> bandEditor;

    IKivEqBands& bands;
    // Message thread: the bands as drawn, copied whole from `bands` before
    // drawing (a host may restore a state on its own thread meanwhile), and
    // the sequence of each copy. The curves are designed from these.
    juce::Array<EqSetting> shown;
    std::vector<std::uint32_t> shownSequences;
    MultiSelectionHandler multiSelection;
    EqResponseCurves<FilterType> curves;
    juce::Array<juce::Colour> bandColours; // index = band index
    float drawnRange = IKivEqBands::initialVisibleRange; // message thread: the range of the last drawing

    juce::Colour backgroundColour { 0xff202020 };
    juce::Colour scaleColour { 0x88ffffff };
    juce::Colour curveColour { 0xffcccccc };
    juce::Colour highlightColour { 0xffcccccc };

    int selectedBand = -1;
    float handleRadius = 14.0f;
    /** The band editor's size unit; the scales keep clear of the bottom by 1.76 of it. */
    float editorBaseSize = 14.0f;
    float shadowMargin = 28.0f;
    juce::Image editorShadow;
    EqSetting dragStart;
    bool bandDragActive = false;
    juce::Rectangle<float> rubberBand { -1.0f, -1.0f, 0.0f, 0.0f };

private:
    void timerCallback() override;

    /** Makes band `index` the selected band (no gestures, no list change). */
    void selectBand (int index);
    void hideDisplay();
    void handBandToEditor (int index);

    void paintBandCurves (juce::Graphics& g, const EqGraphGeometry& geo);
    void paintSumCurves (juce::Graphics& g, const EqGraphGeometry& geo);
    void paintHandles (juce::Graphics& g, const EqGraphGeometry& geo);
    void paintScales (juce::Graphics& g, const EqGraphGeometry& geo);
    void drawDbWithText (juce::Graphics& g, const EqGraphGeometry& geo, int decibels);
    void paintReadout (juce::Graphics& g, const EqGraphGeometry& geo);

    KivTimerWhileShowing ticking { *this, *this, 30 };   // last: stops before the rest goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivGraphicEq)
};
