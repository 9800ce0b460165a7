#pragma once

#include "core/IProgramSelector.h"
#include "core/LockFreeQueue.h"
#include "core/Params.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>
#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

/** Carries what the MIDI dispatch produces on the audio thread over to the
    message thread: parameter changes and program changes, applied by a 20 ms
    timer so that parameters are set (and the host told) outside the audio
    callback. Also holds the pending event of the block being dispatched. */
class KivMidiProcessorBase : public juce::Timer
{
public:
    struct ParameterChange
    {
        juce::String id;
        float value = 0.0f;
    };

    /** The block's events still to come; lives on processBlock's stack. */
    struct EventIterator
    {
        juce::MidiBufferIterator position, end;
    };

    explicit KivMidiProcessorBase (Params&);
    ~KivMidiProcessorBase() override;

    /** Starts the 20 ms tick. The owner calls it once everything the tick
        reaches (its work, the program selector) is in place: the tick runs on
        the message thread while the owner may still be built on another. */
    void start();

    /** async: queued for the timer (audio thread); otherwise set at once on
        the calling thread. */
    void notifyHostAboutParameterChange (juce::String id, float normalisedValue, bool async);

    /** Message thread, while a SysEx file is imported: queued for the timer as
        the audio thread's changes are, in a queue of its own, so that neither
        producer waits for the other. */
    void queueFromMessageThread (juce::String id, float normalisedValue);

    /** Audio thread: queues a program number for the timer. */
    void queueProgramChange (int program);

    /** Audio thread, start of a block: points the dispatch at the block's events. */
    void beginBlock (EventIterator& iterator) noexcept;

    /** Audio thread: moves the next event of the block into the pending slot
        (or clears it at the end of the block). */
    void advance() noexcept;

    /** Audio thread, end of a block: forgets the block's iterator. */
    void endBlock() noexcept;

    void timerCallback() override;

    /** Message-thread work on what the audio thread left for it (the SysEx
        handler's received tone dumps, a preset step), run by the timer before the
        queued changes. Set once during the processor's construction. */
    std::function<void()> messageThreadWork;

    // Pending event: audio thread only, rewritten at the start of every block.
    // Its bytes lie in the block's MidiBuffer, which nothing changes while the
    // block is dispatched; a juce::MidiMessage would copy a SysEx to the heap.
    bool hasPendingEvent = false;
    int pendingPosition = 0;
    juce::MidiMessageMetadata pendingEvent;
    EventIterator* eventIterator = nullptr; // valid only during a block

    Params* params;

    // Filled on the audio thread, drained by the timer on the message thread.
    // What does not fit between two ticks is coalesced below: only the last
    // value per parameter, and the last program, are kept, and applied after
    // everything queued before them.
    LockFreeQueue<ParameterChange> parameterChanges { 512 };
    // Filled on the message thread during SysEx file imports, drained by the timer.
    LockFreeQueue<ParameterChange> importedChanges;
    // Filled on the audio thread, drained by the timer.
    LockFreeQueue<int> programChanges { 64 };

    IProgramSelector* programSelector = nullptr; // set once during construction

private:
    // The last value of a parameter whose change found its queue full. Once
    // one is pending, later changes of that parameter come here too, so it is
    // applied after what the queue holds and stays the newest.
    struct Latest
    {
        juce::RangedAudioParameter* parameter = nullptr;
        std::atomic<float> value { 0.0f };
        std::atomic<bool> pending { false };
    };

    void applyParameterChanges();
    void drainParameterChanges();
    void selectProgram (int program);

    std::unique_ptr<Latest[]> latest;                                  // one per parameter, made at construction
    std::unordered_map<const juce::RangedAudioParameter*, int> slots;   // construction only, then read
    int numSlots = 0;
    std::vector<int> pendingSlots;                                      // the timer's
    // The last program whose change found its queue full, -1 when none:
    // number and flag in one, so that the timer takes both at once.
    std::atomic<int> latestProgram { -1 };

    JUCE_DECLARE_NON_COPYABLE (KivMidiProcessorBase)
};
