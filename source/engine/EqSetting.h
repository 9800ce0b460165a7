#pragma once

#include <atomic>
#include <cstdint>

/** One band of a parametric equaliser, plus the flags through which the
    editor and the state loader hand edits to the audio thread. What only the
    editor needs (its repaint marks, gesture starts, multi-selection, the
    graph's visible range) lives in the editor, not here.

    Threading: the setters and direct field writes run on the message thread;
    a state loader on a host's thread replaces a band with storeWhole. Every
    shared field is a Shared value (a relaxed atomic), so any reader on any
    thread meets a whole value, never half a write, and no access is a race.
    Writers store the values first and then raise `dirty` by atomic exchange;
    the processing takes `dirty` by exchange with false and redesigns from a
    whole band, which it copies without waiting (tryCopyWhole), or from its
    last whole copy while a replacement is being written (it then takes
    `dirty` again at the next block). The graph draws from copyWhole copies,
    so it never draws half a band. */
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

    /** A field that one thread writes while others read it: every access is
        one relaxed atomic load or store of the whole value. Reads and writes
        like a plain field. */
    template <typename T>
    class Shared
    {
    public:
        Shared (T initial = T {}) noexcept : value (initial) {}
        Shared (const Shared& other) noexcept : value (other.load()) {}
        Shared& operator= (const Shared& other) noexcept { store (other.load()); return *this; }
        Shared& operator= (T newValue) noexcept { store (newValue); return *this; }
        operator T() const noexcept { return load(); }

        T load (std::memory_order order = std::memory_order_relaxed) const noexcept { return value.load (order); }
        void store (T newValue, std::memory_order order = std::memory_order_relaxed) noexcept { value.store (newValue, order); }

    private:
        std::atomic<T> value;
    };

    EqSetting() = default;
    EqSetting (const EqSetting& other);
    EqSetting& operator= (const EqSetting& other);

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

    /** Replaces every field a copy carries in one write; for a writer off the
        message thread (the state loader). Concurrent writers take turns.
        Raises no flag: the caller does. */
    void storeWhole (const EqSetting& values) noexcept;

    /** Copies the same fields into `into` as one whole band, waiting out a
        write in progress (so not for the audio thread). Returns the sequence of the copied
        write, which changes with every storeWhole. */
    std::uint32_t copyWhole (EqSetting& into) const noexcept;

    /** One attempt of copyWhole, without waiting (for the audio thread):
        false, with `into` unusable, when a write ran meanwhile. */
    bool tryCopyWhole (EqSetting& into) const noexcept;

    /** Audio thread: true once for every raise of `dynamicDirty` since the last take. */
    bool takeDynamicDirty() noexcept
    {
        return dynamicDirty.load (std::memory_order_relaxed) && dynamicDirty.exchange (false, std::memory_order_acquire);
    }

    /** Raises the hand-over flag after direct field writes. */
    void markDirty() { dirty.exchange (true); }

    static bool isGainType (int type) { return type == Bell || type == LowShelf || type == HighShelf || type == Tilt; }
    static bool canHaveDynamics (int type) { return type == Bell || type == LowShelf || type == HighShelf; }

    std::atomic<bool> dirty { false };  // writers exchange to true; the processing exchanges to false
    Shared<bool> on = false;
    Shared<bool> enabled = false;
    Shared<float> gain = 0.0f;          // dB, within +-MaximalDbGain by its writers
    Shared<int32_t> dbOctave = 0;       // slope index 0..5
    Shared<int32_t> mode = 0;           // 0 stereo, 1 left, 2 right, 3 mid, 4 side
    Shared<float> frequency = 1000.0f;
    Shared<float> q = 0.5f;
    Shared<bool> cutBypass = false;     // editor writes; only the sample-by-sample path reads it
    Shared<bool> dynamicEnabled = false;
    Shared<bool> dynamicAutoThreshold = true;
    Shared<float> dynamicRange = -12.0f;
    // Message thread raises it on every dynamics change; the block processing
    // takes it by exchange, so a raise between its read and its clear is kept.
    std::atomic<bool> dynamicDirty { false };
    Shared<bool> dynamicSideChain = false;
    Shared<float> dynamicThreshold = -12.0f;
    Shared<float> dynamicAttack = 0.1f;
    Shared<float> dynamicRelease = 0.1f;
    Shared<bool> crossoverFilter = false;
    Shared<Type> type = Bell;

    /** dB, the gain change the band's dynamics make right now, for the
        editor's drawing (relaxed loads); the message thread stores 0 when it
        switches the dynamics. The block processing does not store it, so it
        stays 0 and the drawn gain is the band's own. Not copied. */
    std::atomic<float> dynamicGainOffset { 0.0f };

private:
    void copyStoredFields (const EqSetting& other);
    bool copyFieldsOnce (EqSetting& into, std::uint32_t before) const noexcept;

    template <typename Visit>
    static void forEachWholeField (Visit&& visit);

    // storeWhole makes it odd while it writes and even after; copyWhole
    // compares it before and after its copy.
    std::atomic<std::uint32_t> sequence { 0 };
};
