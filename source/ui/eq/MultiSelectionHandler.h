#pragma once

#include "engine/EqSetting.h"
#include "ui/eq/IKivEqBands.h"
#include "ui/eq/IMultiSelectionCallback.h"

#include <juce_core/juce_core.h>

#include <type_traits>
#include <vector>

/** The EQ graph's multi-band selection: the list of selected bands (in the
    order they were added, without repeats), the band being edited, each
    band's gain when the last gain gesture began, and the rules for spreading
    an edit of the edited band over the other listed bands. Only the graph
    calls it, for its own edits: the band records know nothing of it, so a
    state load changes each band alone. Message thread only. */
class MultiSelectionHandler : public IMultiSelectionCallback
{
public:
    explicit MultiSelectionHandler (IKivEqBands& bandsToSelect);

    bool isSelected (int band) const { return selection.contains (band); }
    /** Adds the band, or removes it when listed. */
    void toggle (int band);
    void clear() { selection.clearQuick(); }

    /** Notes the band's gain as the start of a gain gesture (mouse down). */
    void beginGainGesture (int band);
    /** The band's gain when its last gain gesture began; 0 before any. */
    float gainAtGestureStart (int band) const;

    void setEnabled (int source, bool enabled) override;
    void setMode (int source, int mode) override;
    /** The others move from their own gesture starts; `sourceStart` is the source band's. */
    void setGain (int source, float sourceStart, float newGain) override;
    void setQDelta (int source, float delta) override;
    void setFrequencyFactor (int source, float factor) override;
    void setDynamicEnabled (int source, bool enabled) override;
    void setDynamicSideGain (int source, bool sideChain) override;
    void setDynamicAutoThreshold (int source, bool autoThreshold) override;
    void setDynamicRangeDelta (int source, float delta) override;
    void setDynamicThresholdDb (int source, float thresholdDb) override;
    void setDynamicAttack (int source, float seconds) override;
    void setDynamicRelease (int source, float seconds) override;
    void setDbOctave (int source, int dbOctave) override;

    IKivEqBands* bands;
    juce::Array<int> selection;
    int currentBand = -1;
    std::vector<float> gestureStartGains; // index = band index

private:
    /** Calls change (band), or change (index, band), for every listed band
        other than the current one, when the source is the current band. */
    template <typename Change>
    void forOthers (int source, Change&& change)
    {
        if (source != currentBand || bands == nullptr)
            return;
        for (int k : selection)
            if (k != currentBand && k >= 0 && k < bands->size())
            {
                if constexpr (std::is_invocable_v<Change&, int, EqSetting&>)
                    change (k, bands->getReference (k));
                else
                    change (bands->getReference (k));
            }
    }
};
