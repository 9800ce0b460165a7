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
    current values (a read overlapping a write is repaired by the next take).
    A state loader on another thread replaces a band with storeWhole, and the
    graph draws from copyWhole copies, so it never draws half a band. */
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

    /** Replaces every stored field (those a copy carries, and the visible
        range) in one write; for a writer off the message thread (the state
        loader). Concurrent writers take turns. Raises no flag: the caller does. */
    void storeWhole (const EqSetting& values) noexcept;

    /** Copies the same fields into `into` as one whole band, waiting out a
        write in progress (so not for the audio thread). Returns the sequence of the copied
        write, which changes with every storeWhole. */
    std::uint32_t copyWhole (EqSetting& into) const noexcept;

    /** The sequence copyWhole would return now (odd while a write runs). */
    std::uint32_t wholeSequence() const noexcept { return sequence.load (std::memory_order_acquire); }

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

    template <typename Visit>
    static void forEachWholeField (Visit&& visit);

    // storeWhole makes it odd while it writes and even after; copyWhole
    // compares it before and after its copy.
    std::atomic<std::uint32_t> sequence { 0 };
};
