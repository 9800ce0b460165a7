#pragma once

#include "engine/EqSetting.h"
#include "engine/IEqMultiSelectionCallback.h"
#include "ui/eq/IKivEqBands.h"
#include "ui/eq/IMultiSelectionCallback.h"

#include <juce_core/juce_core.h>

/** The EQ graph's multi-band selection: the list of selected bands (in the
    order they were added, without repeats), the band being edited, and one
    forwarder per band installed in the band record. The rules for spreading
    an edit of the edited band over the other listed bands live here; the
    band records never call the forwarders, so an edit changes only its own
    band. Message thread only. */
class MultiSelectionHandler : public IMultiSelectionCallback
{
public:
    /** Band i's forwarder: passes every call on with i as the source. */
    class MultiSelectionCallback : public IEqMultiSelectionCallback
    {
    public:
        MultiSelectionCallback (int band, MultiSelectionHandler& owner) : bandIndex (band), handler (&owner) {}

        void setEnabled (bool e) override { handler->setEnabled (bandIndex, e); }
        void setMode (int m) override { handler->setMode (bandIndex, m); }
        void setGain (float start, float g) override { handler->setGain (bandIndex, start, g); }
        void setQDelta (float d) override { handler->setQDelta (bandIndex, d); }
        void setFrequencyFactor (float f) override { handler->setFrequencyFactor (bandIndex, f); }
        void setDynamicEnabled (bool e) override { handler->setDynamicEnabled (bandIndex, e); }
        void setDynamicSideGain (bool e) override { handler->setDynamicSideGain (bandIndex, e); }
        void setDynamicAutoThreshold (bool e) override { handler->setDynamicAutoThreshold (bandIndex, e); }
        void setDynamicRangeDelta (float d) override { handler->setDynamicRangeDelta (bandIndex, d); }
        void setDynamicThresholdDb (float t) override { handler->setDynamicThresholdDb (bandIndex, t); }
        void setDynamicAttackSec (float a) override { handler->setDynamicAttack (bandIndex, a); }
        void setDynamicReleaseSec (float r) override { handler->setDynamicRelease (bandIndex, r); }
        void setDbOctave (int s) override { handler->setDbOctave (bandIndex, s); }

        int bandIndex;
        MultiSelectionHandler* handler;
    };

    /** Builds one forwarder per band and installs it in the band record. */
    explicit MultiSelectionHandler (IKivEqBands& bandsToSelect);
    /** Takes the forwarders out of the band records first: the records outlive the editor. */
    ~MultiSelectionHandler() override;

    bool isSelected (int band) const { return selection.contains (band); }
    /** Adds the band, or removes it when listed. */
    void toggle (int band);
    void clear() { selection.clearQuick(); }

    void setEnabled (int source, bool enabled) override;
    void setMode (int source, int mode) override;
    void setGain (int source, float gainAtGestureStart, float newGain) override;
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

    juce::OwnedArray<MultiSelectionCallback> callbacks; // index = band index
    IKivEqBands* bands;
    juce::Array<int> selection;
    int currentBand = -1;

private:
    /** Calls change (band) for every listed band other than the current one,
        when the source is the current band. */
    template <typename Change>
    void forOthers (int source, Change&& change)
    {
        if (source != currentBand || bands == nullptr)
            return;
        for (int k : selection)
            if (k != currentBand && k >= 0 && k < bands->size())
                change (bands->getReference (k));
    }
};
