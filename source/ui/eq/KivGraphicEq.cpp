/*
 * Draws and edits the EQ's bands on a response graph. Each paint and each timer tick first copies
 * the live band records into `shown` through takeWholeBands, which marks the curves of changed
 * bands stale. Paint then has the curves compute their columns and layers the band fills,
 * placement sums, handles, scales, read-out, editor shadow and rubber band. Mouse handlers write
 * the live records directly, mark them dirty and pass relative changes for the source band to the
 * multi-selection. The band editor floats beside the hovered or selected handle, with its type
 * strip above or below it.
 */
#include "ui/eq/KivGraphicEq.h"

#include "engine/EqFilterAdvanced.h"
#include "engine/FastMath.h"
#include "core/KivEqMidiNoteMap.h"
#include "ui/kit/KivLookAndFeelBase.h"
#include "ui/kit/MelatoninShadow.h"

#include <cmath>

namespace
{
    /** Grid frequencies with their fractions of the width on the note scale. */
    struct GridLine
    {
        float hz;
        const char* label;
    };

    // Only 20, 50, 100, 200, 500, 1k, 2k, 5k, 10k and 20k carry a label; the other entries draw an
    // unlabelled line.
    constexpr GridLine gridLines[] = {
        { 10.0f, "" },    { 20.0f, "20" },   { 30.0f, "" },     { 40.0f, "" },     { 50.0f, "50" },   { 60.0f, "" },
        { 70.0f, "" },    { 80.0f, "" },     { 90.0f, "" },     { 100.0f, "100" }, { 200.0f, "200" }, { 300.0f, "" },
        { 400.0f, "" },   { 500.0f, "500" }, { 600.0f, "" },    { 700.0f, "" },    { 800.0f, "" },    { 900.0f, "" },
        { 1000.0f, "1k" }, { 2000.0f, "2k" }, { 3000.0f, "" },   { 4000.0f, "" },   { 5000.0f, "5k" }, { 6000.0f, "" },
        { 7000.0f, "" },  { 8000.0f, "" },   { 9000.0f, "" },   { 10000.0f, "10k" }, { 20000.0f, "20k" },
    };

    // Maps a frequency to its note number (69 at 440 Hz, 12 per octave) over a 146-note width. 440
    // Hz gives 69/146 ≈ 0.47, 20 kHz about 0.93 and 10 Hz about 0.02; the caller clamps the result
    // to the width.
    float gridFraction (float hz) { return static_cast<float> ((12.0 * std::log2 (hz / 440.0) + 69.0) / 146.0); }

    juce::Colour alpha (juce::Colour c, int a) { return c.withAlpha (static_cast<juce::uint8> (a)); }

    /** The placement tints of the sum curves: JUCE's colour masked to its
        upper bits, over a grey floor, at 0xcc. */
    juce::Colour placementColour (juce::Colour stereo, int mode)
    {
        // Example: red 0xffff0000 masks to 0x990000 and ORs to 0xccff6666, a light red at alpha
        // 0xcc. Any mode outside 1 to 4 uses the stereo colour.
        const auto tint = [] (juce::uint32 argb) { return juce::Colour ((argb & 0x999999u) | 0xcc666666u); };
        switch (mode)
        {
            case 1: return tint (juce::Colours::red.getARGB());
            case 2: return tint (juce::Colours::blue.getARGB());
            case 3: return tint (juce::Colours::green.getARGB());
            case 4: return tint (juce::Colours::yellow.getARGB());
            default: return alpha (stereo, 0xcc);
        }
    }

    /** An arc on the handle's circle, angles clockwise from 12 o'clock. */
    void addArc (juce::Path& path, float cx, float cy, float radius, float from, float to)
    {
        // The x coordinate uses sin and y subtracts cos, so angle 0 points straight up and 90°
        // points right. For example, 225° to 315° spans the left side.
        const auto point = [&] (float a) { return juce::Point<float> (cx + radius * std::sin (a), cy - radius * std::cos (a)); };
        path.startNewSubPath (point (from));
        // Points are placed every 0.05 rad, then at the exact end. A span shorter than one step
        // becomes a single straight segment.
        for (float a = from + 0.05f; a < to; a += 0.05f)
            path.lineTo (point (a));
        path.lineTo (point (to));
    }

    // These are the types whose handle gets a vertical bar to the band's own curve at the handle's
    // x.
    bool hasConnectingBar (int type)
    {
        return type == EqSetting::LowShelf || type == EqSetting::LowPass || type == EqSetting::HighShelf
            || type == EqSetting::HighPass || type == EqSetting::Notch || type == EqSetting::Tilt;
    }
}

// Members initialise in declaration order. So `bands` is set before `shown` takes its size, and
// before `drawnRange` reads visibleRange(), which also needs the min and max range fields declared
// earlier.
template <typename FilterType>
KivGraphicEq<FilterType>::KivGraphicEq (IKivEqBands& bandsToEdit)
    : bands (bandsToEdit),
      shown ([n = bandsToEdit.size()] { juce::Array<EqSetting> blank; blank.resize (n); return blank; }()),
      shownSequences ((size_t) bandsToEdit.size(), 1u), // odd: matches no whole write
      multiSelection (bandsToEdit),
      curves (shown),
      drawnRange (visibleRange())
{
    // Fills `shown` before anything draws. Since no copy matches the starting sequence, every
    // band's curve begins stale.
    takeWholeBands();
    setOpaque (true);

    bandEditor = std::make_unique<KivGraphicEqSetting> (*this, 14.0f);
    addChildComponent (*bandEditor);

    for (int i = 0; i < bands.size(); ++i)
        bandColours.add (juce::Colour (static_cast<juce::uint32> (bandColourTexts[i % numBandColours].getHexValue32())));

    // Lays the editor out at the origin so its width and height are known for the shadow image
    // below.
    updateDisplayPosition (true);

    // The editor's shadow, rendered once: only the part around the editor.
    const int editorWidth = bandEditor->getWidth(), editorHeight = bandEditor->getHeight();
    const int margin = (int) shadowMargin;
    // A transparent image with shadowMargin on each side. Paint draws it offset by that margin, so
    // the editor covers the hole in the middle.
    editorShadow = juce::Image (juce::Image::ARGB, editorWidth + 2 * margin, editorHeight + 2 * margin, true);
    {
        juce::Graphics g (editorShadow);
        // Clips out the editor's own rectangle, so only the shadow around it is kept.
        g.excludeClipRegion ({ margin, margin, editorWidth, editorHeight });
        juce::Path outline;
        outline.addRoundedRectangle ((float) margin, (float) margin, (float) editorWidth, (float) editorHeight, 4.0f);
        MelatoninShadow shadow ({ { juce::Colour (0x33000000), 14, { 4, 4 }, 0 } });
        shadow.render (g, outline);
    }

    addChildComponent (*bandEditor->typeStrip);
    // Selects band 0 if it is in use, else the first band in use, else hides the editor.
    selectEqWhenPossible (0);
}

template <typename FilterType>
KivGraphicEq<FilterType>::~KivGraphicEq()
{
    // Stops polling before the members it reads are destroyed.
    stopTimer();
    // The editor calls back into the graph: it goes while the graph is whole.
    removeChildComponent (bandEditor->typeStrip.get());
    bandEditor.reset();
}

template <typename FilterType>
EqGraphGeometry KivGraphicEq<FilterType>::geometry() const
{
    return { static_cast<float> (getWidth()), static_cast<float> (getHeight()), visibleRange() };
}

template <typename FilterType>
float KivGraphicEq<FilterType>::visibleRange() const
{
    return clampedRange (bands.getVisibleRange());
}

template <typename FilterType>
float KivGraphicEq<FilterType>::clampedRange (float range) const
{
    // A broken preset must not flip or flatten the axis.
    return std::isfinite (range) ? juce::jlimit (minVisibleRange, maxVisibleRange, range) : IKivEqBands::initialVisibleRange;
}

template <typename FilterType>
void KivGraphicEq<FilterType>::setVisibleRange (float decibels)
{
    // Stores the clamped range in the shared band view without repainting. The next tick sees it
    // differ from drawnRange and repaints then.
    bands.setVisibleRange (juce::jlimit (minVisibleRange, maxVisibleRange, decibels));
}

template <typename FilterType>
int KivGraphicEq<FilterType>::getSelectedFilterIndex (const juce::MouseEvent& e, float extra, int start) const
{
    return getSelectedFilterIndex (e.position, extra, start);
}

template <typename FilterType>
int KivGraphicEq<FilterType>::getSelectedFilterIndex (juce::Point<float> position, float extra, int start) const
{
    return geometry().hitTest (bands, handleRadius, extra, start, position.x, position.y);
}

template <typename FilterType>
void KivGraphicEq<FilterType>::selectEqWhenPossible (int index)
{
    multiSelection.clear();

    // Example: with index 2 out of use and bands 0 and 3 in use, band 0 is picked.
    int chosen = -1;
    if (index >= 0 && index < bands.size() && bands.getReference (index).on)
        chosen = index;
    else
        for (int i = 0; i < bands.size() && chosen < 0; ++i)
            if (bands.getReference (i).on)
                chosen = i;

    // The graph and the multi-selection keep the same current band; it is -1 when no band is in
    // use.
    selectedBand = chosen;
    multiSelection.currentBand = chosen;
    if (chosen >= 0)
        handBandToEditor (chosen);
    else
        hideDisplay();
    repaint();
}

template <typename FilterType>
void KivGraphicEq<FilterType>::handBandToEditor (int index)
{
    // An out-of-range index leaves the editor on its previous band.
    if (index >= 0 && index < bands.size())
        bandEditor->setBand (&bands.getReference (index));
}

template <typename FilterType>
void KivGraphicEq<FilterType>::hideDisplay()
{
    bandEditor->setVisible (false);
    bandEditor->typeStrip->setVisible (false);
}

template <typename FilterType>
void KivGraphicEq<FilterType>::showDisplay()
{
    if (selectedBand < 0)
    {
        hideDisplay();
        return;
    }

    updateDisplayPosition (false);
    bandEditor->setBand (bandEditor->band); // refreshes, keeping text being typed
    bandEditor->setVisible (true);
    // The text fields keep keyboard focus only while the user is typing in one of them.
    if (! bandEditor->isTyping())
        for (auto* field : { &bandEditor->frequencyEditor, &bandEditor->gainEditor, &bandEditor->qEditor })
            field->giveAwayKeyboardFocus();
}

template <typename FilterType>
void KivGraphicEq<FilterType>::updateDisplayPosition (bool atOrigin)
{
    auto& editor = *bandEditor;
    editor.setBounds (0, 0, 10, 10);

    const auto geo = geometry();
    int ax = 0, ay = 0;
    if (! atOrigin && ! bands.isEmpty())
    {
        // Anchors to the editor's band, or to band 0 before the editor has one. With atOrigin, or
        // with no bands, the anchor is (0, 0).
        const auto& band = editor.band != nullptr ? *editor.band : bands.getReference (0);
        ax = (int) geo.xOfBand (band);
        ay = (int) geo.yOfBand (band);
    }

    const float u = editor.sizeUnit;
    // Sizes scale with sizeUnit u. For u = 14 the height is 49, the margin 8, and the width ends 8
    // px past the remove button's right edge.
    const int editorWidth = (int) ((float) editor.removeButton->getRight() + 0.5882353f * u);
    const int editorHeight = (int) (3.5294118f * u);
    const int margin = (int) (0.5882353f * u);
    const int w = getWidth(), h = getHeight();

    // The editor is centred on the handle, then kept inside the left edge and then the right edge.
    // The right clamp comes last, so a graph narrower than the editor leaves x negative.
    int x = std::max (0, ax - editorWidth / 2);
    if (x + editorWidth > w)
        x = w - editorWidth;

    // A handle at or above the middle puts the editor 12 px above it; a lower handle puts it 12 px
    // below.
    int y = geo.halfHeight > (float) (ay - 1) ? ay - 12 - editorHeight : ay + 12;
    // Example: height 49, margin 8 and a handle at y 30 give -31, which is past -8. It flips to
    // 42, 12 px under the handle. The editor may overhang each edge by up to the margin.
    if (y < -margin)
        y += editorHeight + 24;
    const int limit = h + margin;
    if (y + editorHeight > limit)
        y -= editorHeight + 24;
    // If it is still too low after flipping up, the editor is pinned so its bottom sits at the
    // margin below the graph.
    if (y + editorHeight > limit)
        y = limit - editorHeight;

    editor.setBounds (x, y, editorWidth, editorHeight);

    // The strip is half the editor's height, rounded up: 49 gives quarter 12 and a strip height of
    // 25. It goes below the editor when that leaves room, else above it.
    const int quarter = editorHeight / 4;
    const int stripHeight = std::max (0, editorHeight - 2 * quarter);
    const int stripY = y + editorHeight + 2 * quarter < h ? y + editorHeight : y - stripHeight;
    editor.typeStrip->setBounds (x, stripY, editorWidth, stripHeight);
}

template <typename FilterType>
void KivGraphicEq<FilterType>::parameterChanged (bool bandRemoved, bool)
{
    // Ignored while no band is selected; the type flag plays no part here.
    if (selectedBand < 0)
        return;
    if (bandRemoved)
    {
        // A removed band moves the selection to the first band still in use.
        selectEqWhenPossible (-1);
        hideDisplay();
    }
    repaint();
}

template <typename FilterType>
void KivGraphicEq<FilterType>::takeWholeBands()
{
    // Bounded by both arrays, so only the first shown.size() bands are ever copied and drawn.
    for (int i = 0; i < bands.size() && i < shown.size(); ++i)
    {
        auto& band = bands.getReference (i);
        auto& drawn = shown.getReference (i);
        // Keeps the previous drawn state for drawAlike to compare with the fresh copy.
        const EqSetting before (drawn);
        const auto sequence = band.copyWhole (drawn);
        // The atomic gain offset is copied on its own, after copyWhole, with relaxed loads and
        // stores.
        drawn.dynamicGainOffset.store (band.dynamicGainOffset.load (std::memory_order_relaxed), std::memory_order_relaxed);
        // Whoever edited the band (the graph, its band editor, the multi-selection, a state load), the drawing follows.
        if (sequence != shownSequences[(size_t) i] || ! EqResponseCurves<FilterType>::drawAlike (before, drawn))
            curves.markStale (i);
        // Remembered so the band is only marked again when its sequence moves.
        shownSequences[(size_t) i] = sequence;
    }
}

template <typename FilterType>
bool KivGraphicEq<FilterType>::needsRepaint()
{
    // Refreshes `shown` first, so the stale flags checked below include changes made since the
    // last paint.
    takeWholeBands();
    // Another editor of the instance or a state load may have changed it.
    if (visibleRange() != drawnRange)
        return true;
    // Bands out of use are neither drawn nor cleared by the drawing: their
    // flags must not keep the graph repainting.
    for (int i = 0; i < shown.size(); ++i)
    {
        const auto& band = shown.getReference (i);
        // An enabled band in use with dynamics on keeps the graph repainting on every tick for as
        // long as it stays so.
        if (band.on && (curves.isStale (i) || (band.enabled && band.dynamicEnabled)))
            return true;
    }
    return false;
}

template <typename FilterType>
void KivGraphicEq<FilterType>::timerCallback()
{
    // Polled by the ticking timer; it repaints only when needsRepaint finds something undrawn.
    if (needsRepaint())
        repaint();
}

template <typename FilterType>
void KivGraphicEq<FilterType>::fillBackground (juce::Graphics& g, juce::Component&)
{
    g.fillAll (backgroundColour);
}

template <typename FilterType>
void KivGraphicEq<FilterType>::strokeMainCurve (juce::Graphics& g, juce::Path& path)
{
    g.strokePath (path, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

template <typename FilterType>
void KivGraphicEq<FilterType>::paint (juce::Graphics& g)
{
    // Copies again so a band changed since the last tick is drawn current.
    takeWholeBands();
    const auto geo = geometry();
    // Recorded so needsRepaint stops asking once this range is on screen.
    drawnRange = geo.range;
    fillBackground (g, *this);
    // The curves are computed for the current geometry before any layer uses them. Layers are
    // drawn back to front, ending with the editor's shadow and the rubber band.
    curves.computeColumns (geo);
    paintBandCurves (g, geo);
    paintSumCurves (g, geo);
    paintHandles (g, geo);
    paintScales (g, geo);
    paintReadout (g, geo);

    if (bandEditor->isVisible())
        g.drawImageAt (editorShadow, (int) ((float) bandEditor->getX() - shadowMargin), (int) ((float) bandEditor->getY() - shadowMargin));

    g.setColour (alpha (highlightColour, 0x33));
    // An idle rubber band lies at (-1, -1), outside the component, so nothing visible is filled.
    g.fillRect (rubberBand);
}

template <typename FilterType>
void KivGraphicEq<FilterType>::paintBandCurves (juce::Graphics& g, const EqGraphGeometry& geo)
{
    const juce::PathStrokeType stroke (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
    for (int i = 0; i < shown.size() && i < curves.size(); ++i)
    {
        const auto& band = shown.getReference (i);
        if (! band.on)
            continue;

        const bool dynamic = band.dynamicEnabled;
        const auto colour = bandColours[i];
        const auto& values = curves.bandColumns[(size_t) i];
        const auto& dynamicValues = curves.dynamicColumns[(size_t) i];

        juce::Path path, dynamicPath;
        // Starting 10 px left of the component at 0 dB, and ending at width - 2 on 0 dB, closes
        // each fill against the centre line.
        path.startNewSubPath (-10.0f, geo.halfHeight);
        dynamicPath.startNewSubPath (-10.0f, geo.halfHeight);
        for (int x = 0; x < curves.columns; ++x)
        {
            path.lineTo ((float) x, geo.yOfGain (values[(size_t) x]));
            // The dynamic curve is only traced for an enabled band with dynamics on.
            if (band.enabled && dynamic)
                dynamicPath.lineTo ((float) x, geo.yOfGain (dynamicValues[(size_t) x]));
        }

        if (band.enabled)
        {
            path.lineTo (geo.width - 2.0f, geo.halfHeight);
            // A dynamic band's static fill drops to 0x33, the same as its dynamic fill drawn over
            // it.
            g.setColour (alpha (colour, dynamic ? 0x33 : 0x66));
            g.fillPath (path);
            g.setColour (alpha (colour, 0x66));
            g.strokePath (path, stroke);
            if (dynamic)
            {
                dynamicPath.lineTo (geo.width - 2.0f, geo.halfHeight);
                g.setColour (alpha (colour, 0x33));
                g.fillPath (dynamicPath);
                g.setColour (alpha (colour, 0x66));
                g.strokePath (dynamicPath, stroke);
            }
        }
        else
        {
            // A bypassed band in use draws only its outline, more opaque (0xb2) and unfilled.
            g.setColour (alpha (colour, 0xb2));
            g.strokePath (path, stroke);
        }
    }
}

template <typename FilterType>
void KivGraphicEq<FilterType>::paintSumCurves (juce::Graphics& g, const EqGraphGeometry& geo)
{
    bool anyContribution = false;
    for (bool used : curves.placementUsed)
        anyContribution = anyContribution || used;

    for (int mode = 0; mode < EqResponseCurves<FilterType>::numPlacements; ++mode)
    {
        const auto& sum = curves.sumColumns[(size_t) mode];
        juce::Path path;
        // The start point needs a value even when a sum is empty, so it falls back to 0 dB.
        path.startNewSubPath (0.0f, geo.yOfGain (sum.empty() ? 0.0f : sum[0]));
        bool hasLine = false;
        // Only placements that some band feeds get a curve. When none is fed, placement 0 draws a
        // flat 0 dB line across the full width.
        if (curves.placementUsed[(size_t) mode])
        {
            for (int x = 0; x < curves.columns; ++x)
                path.lineTo ((float) x, geo.yOfGain (sum[(size_t) x]));
            hasLine = curves.columns > 0;
        }
        else if (mode == 0 && ! anyContribution)
        {
            path.lineTo (geo.width, geo.halfHeight);
            hasLine = true;
        }

        if (! hasLine)
            continue;
        g.setColour (placementColour (curveColour, mode));
        strokeMainCurve (g, path);
    }
}

template <typename FilterType>
void KivGraphicEq<FilterType>::paintHandles (juce::Graphics& g, const EqGraphGeometry& geo)
{
    const float r = handleRadius;
    const float pi = juce::MathConstants<float>::pi;
    const auto degrees = [pi] (float d) { return d * pi / 180.0f; };

    for (int i = 0; i < shown.size() && i < curves.size(); ++i)
    {
        const auto& band = shown.getReference (i);
        if (! band.on)
            continue;

        const auto colour = bandColours[i];
        const float hx = geo.xOfBand (band), hy = geo.yOfBand (band);

        if (hasConnectingBar (band.type))
        {
            // The bar spans from the handle to the band's own magnitude at the handle's frequency.
            const float cy = geo.yOfGain (curves.bandMagnitude (i, geo.frequencyOfX (hx)));
            g.setColour (alpha (colour, 0xcc));
            g.fillRect (juce::Rectangle<float> (hx - 2.0f, std::min (hy, cy), 4.0f, std::abs (cy - hy)));
        }

        juce::Path arcs;
        // The mode picks the arcs: 1 draws the left side, 2 the right, 4 both, and 3 a short arc
        // at the top; other modes draw none.
        if (band.mode == 1 || band.mode == 4)
            addArc (arcs, hx, hy, r, degrees (225.0f), degrees (315.0f));
        if (band.mode == 2 || band.mode == 4)
            addArc (arcs, hx, hy, r, degrees (45.0f), degrees (135.0f));
        if (band.mode == 3)
            addArc (arcs, hx, hy, r, degrees (-22.5f), degrees (22.5f));
        if (! arcs.isEmpty())
        {
            g.setColour (colour);
            g.strokePath (arcs, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
        }

        // For r = 14 the rings measure 44 (selected), 48 with a 10 px stroke (in the
        // multi-selection), 14 for the dot and 16 for the dark outline.
        const auto ring = [&] (float diameter) { return juce::Rectangle<float> (diameter, diameter).withCentre ({ hx, hy }); };
        if (i == selectedBand)
        {
            g.setColour (alpha (colour.interpolatedWith (highlightColour, 0.8f), 0xb2));
            g.drawEllipse (ring (2.0f * r + 16.0f), 2.0f);
        }
        if (multiSelection.isSelected (i))
        {
            g.setColour (alpha (colour.interpolatedWith (highlightColour, 0.8f), 0x33));
            g.drawEllipse (ring (2.0f * r + 20.0f), 10.0f);
        }

        g.setColour (colour);
        // An enabled band gets a filled dot; a bypassed one gets only a 4 px circle.
        if (band.enabled)
            g.fillEllipse (ring (2.0f * r - 14.0f));
        else
            g.drawEllipse (ring (2.0f * r - 14.0f), 4.0f);

        g.setColour (juce::Colour (0x88121212));
        g.drawEllipse (ring (2.0f * r - 12.0f), 2.0f);
    }
}

template <typename FilterType>
void KivGraphicEq<FilterType>::drawDbWithText (juce::Graphics& g, const EqGraphGeometry& geo, int decibels)
{
    // Example: height 300 (half 150) and range 24 put 12 dB at y 75 and -24 dB at y 300.
    const int y = (int) (geo.halfHeight - geo.halfHeight * (float) decibels / geo.range);
    // Lines within 20 px of the top, or within 1.76 editorBaseSize of the bottom (about 24 px for
    // 14), are skipped. This also drops values beyond the range.
    if (y < 20 || y > (int) (geo.height - 1.7647059f * editorBaseSize))
        return;

    const int w = (int) geo.width;
    // The line stops 40 px short of the right edge, where the label goes.
    if (w - 40 > 0)
    {
        g.setColour (alpha (scaleColour, 0x40));
        g.fillRect (0, y, w - 40, 1);
    }
    g.setColour (alpha (scaleColour, 0x99));
    g.drawText (juce::String (decibels), w - 42, y - 8, 40, 16, juce::Justification::centredRight, false);
}

template <typename FilterType>
void KivGraphicEq<FilterType>::paintScales (juce::Graphics& g, const EqGraphGeometry& geo)
{
    // A point height of r, sized by the em as the kit does for its embedded faces.
    g.setFont (KivLookAndFeelBase::withPointHeight (juce::Font (handleRadius), handleRadius));

    // At 22 dB or less, the 3, 6, 9, 15 and 18 dB lines are added on both sides of 0. The 24 to 48
    // dB steps are always tried and skipped when off-range.
    const bool fine = geo.range <= 22.0f;
    for (int db : { 48, 36, 24, 12 })
        drawDbWithText (g, geo, db);
    if (fine)
        for (int db : { 18, 15, 9, 6, 3 })
            drawDbWithText (g, geo, db);
    drawDbWithText (g, geo, 0);
    if (fine)
        for (int db : { -3, -6, -9, -15, -18 })
            drawDbWithText (g, geo, db);
    for (int db : { -12, -24, -36, -48 })
        drawDbWithText (g, geo, db);

    const int h = (int) geo.height;
    // Grid lines end 20 px plus half the handle radius above the bottom, leaving room for the
    // labels.
    const float lineHeight = geo.height - 20.0f - handleRadius / 2.0f;
    for (const auto& line : gridLines)
    {
        // x is the note-scale fraction of the width, clamped to the graph.
        const int x = (int) juce::jlimit (0.0f, geo.width, geo.width * gridFraction (line.hz));
        if (lineHeight > 0.0f)
        {
            g.setColour (alpha (scaleColour, 0x40));
            g.fillRect (juce::Rectangle<float> ((float) x, 0.0f, 1.0f, lineHeight));
        }
        g.setColour (alpha (scaleColour, 0x99));
        // Labels are 50 px boxes centred on the line; empty labels draw nothing.
        g.drawText (line.label, x - 25, h - (int) handleRadius - 20, 50, 50, juce::Justification::centred, false);
    }
}

template <typename FilterType>
void KivGraphicEq<FilterType>::paintReadout (juce::Graphics& g, const EqGraphGeometry& geo)
{
    // The not-greater-than-zero test means a pointer at x 0 or below, including the -1 set on
    // exit, shows no read-out.
    if (! (pointerX > 0.0f))
        return;

    const float hz = std::min (geo.frequencyOfX (pointerX), 30000.0f);
    // Gives semitones from 440 Hz, using 0.0022727272 as 1/440 with the fast log. The key is the
    // nearest note number, clamped to 0–127.
    const float note = 12.0f * fastlog2 (hz * 0.0022727272f);
    const int key = juce::jlimit (0, 127, (int) std::floor (note + 69.5f));
    // The offset is key minus pitch in semitones, shown with two decimals. 450 Hz gives note 0.39,
    // key 69 and -0.39. A plus sign is added when the offset is zero or more.
    const float cents = (float) key - (note + 69.0f);

    juce::String text;
    text << (int) hz << " Hz " << KivEqMidiNoteMap[key] << " " << (cents >= 0.0f ? "+" : "") << juce::String (cents, 2);

    g.setColour (alpha (scaleColour, 0x80));
    // A 200 px box centred on the pointer, 2.5 handle radii above the bottom.
    g.drawFittedText (text, (int) pointerX - 100, (int) geo.height - (int) (2.5f * handleRadius), 200, 20,
                      juce::Justification::centred, 2, 0.0f);
}

template <typename FilterType>
void KivGraphicEq<FilterType>::selectBand (int index)
{
    // Unlike selectEqWhenPossible, this keeps the multi-selection and does not check that the band
    // is in use.
    selectedBand = index;
    handBandToEditor (index);
    multiSelection.currentBand = index;
    repaint();
}

template <typename FilterType>
void KivGraphicEq<FilterType>::mouseMove (const juce::MouseEvent& e)
{
    const int hovered = getSelectedFilterIndex (e, 0.0f, 0);
    setMouseCursor (hovered >= 0 ? juce::MouseCursor::UpDownLeftRightResizeCursor : juce::MouseCursor::NormalCursor);
    // Hovering a handle moves the editor to that band, unless it is already open on it.
    if (hovered >= 0 && ! (bandEditor->band == &bands.getReference (hovered) && bandEditor->isVisible()))
    {
        handBandToEditor (hovered);
        showDisplay();
    }

    if (bandEditor->isVisible())
    {
        const auto centre = bandEditor->getBounds().getCentre();
        const auto p = e.getPosition();
        const int d = (int) std::hypot ((float) (centre.x - p.x), (float) (centre.y - p.y));
        // The editor closes once the pointer is farther from its centre than 0.7 of its width,
        // e.g. 140 px for a 200 px editor.
        if (d > (int) (0.7f * (float) bandEditor->getWidth()))
            hideDisplay();
    }
    // The read-out follows the pointer, so every move repaints.
    pointerX = e.position.x;
    repaint();
}

template <typename FilterType>
void KivGraphicEq<FilterType>::mouseExit (const juce::MouseEvent& e)
{
    // Moving onto the editor keeps it open.
    if (! bandEditor->getBounds().expanded (1).contains (e.getPosition()) && ! bandEditor->typeStrip->isVisible())
    {
        hideDisplay();
        pointerX = -1.0f;
        repaint();
    }
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

template <typename FilterType>
void KivGraphicEq<FilterType>::mouseDown (const juce::MouseEvent& e)
{
    // Cleared first, so after any press that returns early a drag draws a rubber band instead of
    // moving a band.
    bandDragActive = false;
    int hit = getSelectedFilterIndex (e, 0.0f, 0);
    const auto& mods = e.mods;

    if (mods.isRightButtonDown())
    {
        multiSelection.clear();
        if (hit < 0)
        {
            // Fit the range to the bands in use.
            float largest = 0.0f;
            // Example: bands in use at +9 and -4 dB give 15 dB. With none in use it gives 6, which
            // setVisibleRange then clamps to 4–48.
            for (int i = 0; i < bands.size(); ++i)
                if (const auto& band = bands.getReference (i); band.on)
                    largest = std::max (largest, std::abs (band.gain));
            setVisibleRange (largest + 6.0f);
        }
        // A right click on a handle only clears the multi-selection.
        return;
    }

    if (hit < 0)
    {
        multiSelection.clear();
        return;
    }

    // Shift or command toggles the band's membership without selecting it or starting a drag.
    if (mods.isShiftDown() || mods.isCommandDown())
    {
        multiSelection.toggle (hit);
        repaint();
        return;
    }

    if (hit == selectedBand)
        hit = getSelectedFilterIndex (e, 0.0f, hit + 1); // the next handle under the pointer
    else if (! multiSelection.isSelected (hit))
        multiSelection.clear();

    selectBand (hit);

    auto& band = bands.getReference (hit);
    // The gestures record each band's gain at the press. mouseDrag reads the pressed band's gain
    // back through gainAtGestureStart.
    multiSelection.beginGainGesture (hit);
    for (int k : multiSelection.selection)
        if (k != hit)
            multiSelection.beginGainGesture (k);

    bandDragActive = true;
    // Drags apply their offsets to this copy of the band at the press, not to the running values,
    // so steps do not accumulate.
    dragStart = band;
    showDisplay();
}

template <typename FilterType>
void KivGraphicEq<FilterType>::mouseDrag (const juce::MouseEvent& e)
{
    // With no band selected and no handle under the pointer, the drag is ignored, rubber band
    // included.
    if (selectedBand < 0 && getSelectedFilterIndex (e, 0.0f, 0) < 0)
        return;

    const auto down = e.mouseDownPosition;
    if (! bandDragActive)
    {
        // The rubber band runs from the press to the pointer, normalised so its width and height
        // are non-negative.
        const float x0 = (float) juce::roundToInt (down.x), y0 = (float) juce::roundToInt (down.y);
        const float x1 = (float) e.getPosition().x, y1 = (float) e.getPosition().y;
        rubberBand = { std::min (x0, x1), std::min (y0, y1), std::abs (x1 - x0), std::abs (y1 - y0) };
        repaint();
        return;
    }

    if (selectedBand < 0 || selectedBand >= bands.size())
        return;

    auto& band = bands.getReference (selectedBand);
    const auto geo = geometry();
    pointerX = e.position.x;

    // Holding command keeps the gain fixed; shift, below, keeps the frequency fixed.
    if (! e.mods.isCommandDown())
    {
        float g = 0.0f;
        // Cut, notch and band-pass bands have no gain, so a vertical drag holds theirs at 0 dB.
        const bool withoutGain = band.type == EqSetting::LowPass || band.type == EqSetting::HighPass
                              || band.type == EqSetting::Notch || band.type == EqSetting::BandPass;
        if (! withoutGain)
        {
            const int dy = juce::roundToInt (e.position.y - down.y);
            // These two lines reduce to start gain minus dy × range / halfHeight. Range 24, half
            // height 150, start 3 dB and 50 px up (dy -50) give 11 dB, then clamped to
            // ±MaximalDbGain.
            const float v = dragStart.gain * geo.halfHeight / geo.range - geo.halfHeight - (float) dy;
            g = juce::jlimit (-EqSetting::MaximalDbGain, EqSetting::MaximalDbGain, 2.0f * geo.range * v / geo.height + geo.range);
        }
        band.gain = g;
        band.markDirty();
        multiSelection.setGain (selectedBand, multiSelection.gainAtGestureStart (selectedBand), band.gain);
        // Only a positive gain beyond the visible range widens it; a cut below -range does not.
        if (band.gain > geo.range)
            setVisibleRange (band.gain);
    }

    if (! e.mods.isShiftDown())
    {
        const int dx = juce::roundToInt (e.position.x - down.x);
        // Read before the move, so the factor below is the band's own step: 1000 to 1200 Hz gives
        // 1.2. Flooring the divisor at 1 keeps it non-zero.
        const float previous = band.frequency;
        const float unclamped = geo.frequencyOfX (geo.xOfFrequency (dragStart.frequency) + (float) dx);
        band.frequency = juce::jlimit (EqGraphGeometry::minFrequency, EqGraphGeometry::maxFrequency, unclamped);
        band.markDirty();
        // The others follow the move the band made, not the pointer past a limit.
        multiSelection.setFrequencyFactor (selectedBand, band.frequency / std::max (previous, 1.0f));
    }

    showDisplay();
    repaint();
}

template <typename FilterType>
void KivGraphicEq<FilterType>::mouseUp (const juce::MouseEvent&)
{
    bandDragActive = false;

    // Only a drag wider than 5 px counts as a rubber band; a plain click leaves the selection
    // alone.
    if (rubberBand.getWidth() > 5.0f)
    {
        const auto geo = geometry();
        juce::Array<int> inside;
        for (int i = 0; i < bands.size(); ++i)
        {
            const auto& band = bands.getReference (i);
            const float x = geo.xOfBand (band), y = geo.yOfBand (band);
            // A half-open test on the handle centre; bands out of use never join.
            if (band.on && rubberBand.getX() <= x && x < rubberBand.getRight() && rubberBand.getY() <= y && y < rubberBand.getBottom())
                inside.add (i);
        }
        // The selected band stays selected if it is inside; otherwise the first band inside
        // becomes selected. The selection is replaced even when nothing is inside, which empties
        // it.
        if (! inside.isEmpty() && ! inside.contains (selectedBand))
            selectBand (inside.getFirst());
        multiSelection.selection = inside;
    }

    // Parked at (-1, -1) so paint's fill shows nothing on the component.
    rubberBand = { -1.0f, -1.0f, 1.0f, 1.0f };
    repaint();
}

template <typename FilterType>
void KivGraphicEq<FilterType>::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int hit = getSelectedFilterIndex (e, 0.0f, 0);
    if (hit >= 0)
    {
        auto& band = bands.getReference (hit);
        // Double-clicking a handle takes the band out of use and selects the first band still in
        // use.
        band.on = false;
        band.markDirty();
        selectEqWhenPossible (-1);
        hideDisplay();
        repaint();
        return;
    }

    // Otherwise the first band out of use becomes the new band; with none free, nothing is added.
    int free = -1;
    for (int i = 0; i < bands.size() && free < 0; ++i)
        if (! bands.getReference (i).on)
            free = i;

    if (free < 0)
    {
        selectEqWhenPossible (-1);
        showDisplay();
        repaint();
        return;
    }

    const int previous = selectedBand;
    const auto geo = geometry();
    auto& band = bands.getReference (free);
    band.reset();
    band.on = true;
    band.enabled = true;
    band.q = 0.70710677f;
    // A new band takes the mode of the band selected before, or 0 when none was selected.
    band.mode = previous >= 0 && previous < bands.size() ? bands.getReference (previous).mode.load() : 0;
    band.frequency = geo.bandFrequencyOfX (e.position.x);
    // The gain comes from the click height: range 24, height 300 and y 75 give 24 - 12 = 12 dB,
    // clamped to ±MaximalDbGain.
    band.gain = juce::jlimit (-EqSetting::MaximalDbGain, EqSetting::MaximalDbGain, 2.0f * geo.range * e.position.y / -geo.height + geo.range);

    // The position picks the type: cuts at the edges, shelves inside them, bells in the middle.
    const int x = (int) e.position.x;
    const int w = (int) geo.width;
    // Example for width 1000: x below 100 gives high-pass, below 300 low shelf, above 842
    // low-pass, above 782 high shelf, else bell. The cut types go through setType; the others set
    // type directly.
    if (x < (int) (0.1f * geo.width))
        band.setType (EqSetting::HighPass);
    else if (x < (int) (0.3f * geo.width))
        band.type = EqSetting::LowShelf;
    else if (x > juce::jlimit (0, w, (int) (0.8429883f * geo.width)))
        band.setType (EqSetting::LowPass);
    else if (x > juce::jlimit (0, w, (int) (0.7824058f * geo.width)))
        band.type = EqSetting::HighShelf;
    else
        band.type = EqSetting::Bell;

    band.dynamicEnabled = false;
    // Dynamics are switched off and the live offset zeroed, with the dynamic flag marked dirty as
    // well as the band.
    band.dynamicDirty = true;
    band.dynamicGainOffset.store (0.0f, std::memory_order_relaxed);
    band.markDirty();

    // Selecting the new band clears the multi-selection and hands the band to the editor before it
    // is shown.
    selectEqWhenPossible (free);
    showDisplay();
    repaint();
}

template <typename FilterType>
void KivGraphicEq<FilterType>::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const float dy = wheel.deltaY;
    int target = -1;
    // The selected band's own handle wins when the pointer is on it. Otherwise, handles grown by
    // 10 px are searched from band 0.
    if (selectedBand >= 0 && selectedBand < bands.size() && bands.getReference (selectedBand).on
        && geometry().handleContains (bands.getReference (selectedBand), handleRadius, e.position.x, e.position.y))
        target = selectedBand;
    else
        target = getSelectedFilterIndex (e, 10.0f, 0);

    if (target < 0)
    {
        hideDisplay();
        // Wheeling over empty space zooms the dB axis: deltaY 0.5 adds 4 dB, clamped to 4–48.
        setVisibleRange (visibleRange() + 8.0f * dy);
        repaint();
        return;
    }

    auto& band = bands.getReference (target);
    if (band.type == EqSetting::LowPass || band.type == EqSetting::HighPass)
    {
        // For cuts, the wheel steps dbOctave; up (dy ≥ 0) moves to a lower value. A step outside
        // 0–5 returns without marking or repainting.
        const int slope = band.dbOctave + (dy >= 0.0f ? -1 : 1);
        if (slope < 0 || slope > 5)
            return;
        band.dbOctave = slope;
        // The multi-selection follows only when the wheeled band is the selected one.
        if (target == selectedBand)
            multiSelection.setDbOctave (target, slope);
    }
    else
    {
        const float previous = juce::jlimit (0.025f, 40.0f, band.q.load());
        // Q scales by 1 - 2·dy, so dy 0.1 turns 1.0 into 0.8. The delta passed on is the clamped
        // old Q minus the new one.
        const float unclamped = band.q * (1.0f - 2.0f * dy);
        band.q = juce::jlimit (0.025f, 40.0f, unclamped);
        if (target == selectedBand)
            multiSelection.setQDelta (target, previous - band.q);
    }
    band.markDirty();
    showDisplay();
    repaint();
}

// Compiles the graph for EqFilterAdvanced here, so the template's member definitions stay in this
// file.
template class KivGraphicEq<EqFilterAdvanced>;
