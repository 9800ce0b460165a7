#pragma once

#include "IEqMultiSelectionCallback.h"

#include <atomic>
#include <cstdint>

/** One band of a parametric equaliser, plus the flags through which the
    editor and the state loader hand edits to the audio thread.

    Threading: every setter and direct field write runs on the message thread;
    the processing reads the fields on the audio thread without a lock. Writers
    store the values first and then raise `dirty` by atomic exchange; the
    processing takes `dirty` by exchange with false and redesigns from the
    current values (a read overlapping a write is repaired by the next take). */
class EqSetting
{
public:
    enum Type : int32_t
    {
        Bell = 0,
        LowShelf,
        LowPass,
        HighShelf,
        HighPass,
        Notch,
        BandPass,
        Tilt,
        AllPass
    };

    static constexpr float MaximalDbGain = 36.0f;

    EqSetting() = default;
    EqSetting (const EqSetting& other);
    EqSetting& operator= (const EqSetting& other);
    virtual ~EqSetting() = default;

    void setOn (bool newOn);
    void setEnabled (bool newEnabled);
    void setGain (float newGain);
    void setQ (float newQ);
    void setFrequency (float newFrequency);
    void setDbOctave (int newDbOctave);
    void setMode (int newMode);
    void setDynamicEnabled (bool newEnabled);
    void setDynamicAutoThreshold (bool newAutoThreshold);
    void setDynamicRange (float newRange);
    void setDynamicThreshold (float newThreshold);
    void setDynamicAttack (float newAttack);
    void setDynamicRelease (float newRelease);
    void setDynamicSideChain (bool newSideChain);

    /** Stores the type and drops what the type cannot use (slope, gain, dynamics). */
    void setType (Type newType);

    void reset();

    /** Audio thread: true once for every raise of `dynamicDirty` since the last take. */
    bool takeDynamicDirty() noexcept
    {
        return dynamicDirty.load (std::memory_order_relaxed) && dynamicDirty.exchange (false, std::memory_order_acquire);
    }

    /** Raises the hand-over flag after direct field writes. */
    void markDirty() { dirty.exchange (true); }

    static bool isGainType (int type) { return type == Bell || type == LowShelf || type == HighShelf || type == Tilt; }
    static bool canHaveDynamics (int type) { return type == Bell || type == LowShelf || type == HighShelf; }

    // Drag gestures of the editor.
    virtual void setGainBeginGesture() { gainAtGestureStart = gain; }
    virtual void setGainEndGesture() {}
    virtual void setFrequencyBeginGesture() {}
    virtual void setFrequencyEndGesture() {}

    /** The editor's multi-selection forwarder: installed and removed by the
        editor, never called by the setters, so that an edit (and a state load
        through the setters) changes only its own band. Message thread only, not owned. */
    IEqMultiSelectionCallback* multiSelectionCallback = nullptr;
    std::atomic<bool> dirty { false };  // writers exchange to true; the processing exchanges to false
    bool changed = false;               // message thread only: the editor's repaint flag
    bool on = false;
    bool enabled = false;
    float gain = 0.0f;                  // dB, within +-MaximalDbGain by its writers
    float gainScale = 1.0f;             // multiplier of the gain for display and the dynamic curve
    int32_t dbOctave = 0;               // slope index 0..5
    int32_t mode = 0;                   // 0 stereo, 1 left, 2 right, 3 mid, 4 side
    float frequency = 1000.0f;
    float q = 0.5f;
    bool cutBypass = false;             // editor writes; only the sample-by-sample path reads it
    bool dynamicEnabled = false;
    bool dynamicAutoThreshold = true;
    float dynamicRange = -12.0f;
    // Message thread raises it on every dynamics change; the block processing
    // takes it by exchange, so a raise between its read and its clear is kept.
    std::atomic<bool> dynamicDirty { false };
    bool dynamicSideChain = false;
    float dynamicThreshold = -12.0f;
    float dynamicAttack = 0.1f;
    float dynamicRelease = 0.1f;
    float visibleDecibelRange = 34.0f;  // editor only; band 0's value is the one that counts
    bool crossoverFilter = false;
    Type type = Bell;
    float gainAtGestureStart = 0.0f;    // message thread only

    /** dB, the gain change the band's dynamics make right now: the audio side
        stores it (relaxed), the editor loads it for drawing; the message
        thread stores 0 when it switches the dynamics. Not copied. */
    std::atomic<float> dynamicGainOffset { 0.0f };

private:
    void copyStoredFields (const EqSetting& other);
};
