#pragma once

#include "core/AudioProcessorDummy.h"
#include "core/ITreeStateWrapper.h"
#include "core/KivMidiMap.h"
#include "engine/shared/KivSharedText.h"
#include "engine/shared/ParamIds.h"
#include "core/PresetData.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <functional>

/** Owner of both parameter trees (host and internal), the undo manager, lookup by
    ID, SysEx numbering, the MIDI-learn map and the program-wide values. */
class Params : public ITreeStateWrapper
{
public:
    using TextFunction = std::function<juce::String (float value, int maximumLength)>;
    /** Typed text to a real value: the inverse of a parameter's text function. */
    using ValueFunction = std::function<float (const juce::String& text)>;

    explicit Params (juce::AudioProcessor& processor);
    ~Params() override;

    /** Real value (range units) of a parameter; 0 for an unknown ID. Any thread. */
    float getValue (juce::String id) const;

    /** The real value of `id` as its tree state keeps it (either tree), or
        null for an unknown ID. Lives as long as the trees. */
    std::atomic<float>* getRawValue (const juce::String& id) const;

    /** The parameter with this ID in either tree, or null. Any thread. */
    juce::RangedAudioParameter* getParameter (juce::String id) override;

    /** Removes `listener` from every ID of both trees. */
    void removeListeners (juce::AudioProcessorValueTreeState::Listener* listener);

    /** True when `id` is one of the nine internal controls. */
    static bool isInternalParameter (const juce::String& id);

    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayoutNoHost();

    void setupParamFloat (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                          const juce::String& id, const juce::String& name,
                          float minimum, float maximum, float defaultValue,
                          TextFunction text, bool meta, bool automatable, ValueFunction value = {});
    void setupParamInt (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                        const juce::String& id, const juce::String& name,
                        int minimum, int maximum, int defaultValue,
                        TextFunction text, bool meta, bool automatable, ValueFunction value = {});
    void updateSysexTables (const juce::String& id);

    // Program-wide values. The program name is written by loads and saves (the
    // host's thread, the message thread, a CLAP host's main thread), the tone
    // dumps' message-thread work, imports and the browser's rename, and polled
    // by the value display: readers go through a sequence lock, writers take
    // turns under recordLock.
    juce::String getProgramName() const { return programName.get(); }
    void setProgramName (const juce::String& name) { const juce::ScopedLock lock (recordLock); programName.set (name); }

    // Written by preset loads on the message thread and by state loads on the
    // host's thread (a VST2 host's, beside JUCE's own message thread): locked.
    juce::String getProgramFullPath() const { const juce::ScopedLock lock (programPathLock); return programFullPath; }
    void setProgramFullPath (const juce::String& path) { const juce::ScopedLock lock (programPathLock); programFullPath = path; }

    // The rate texts are written by the engine's listener on whichever thread
    // changes the parameter and read by the host's text queries.
    juce::String getArpRateText() const { return arpRateText.get(); }
    void setArpRateText (const juce::String& text) { arpRateText.set (text); }
    void setArpRateText (const char* utf8) noexcept { arpRateText.set (utf8); }
    juce::String getLfoRateText() const { return lfoRateText.get(); }
    void setLfoRateText (const juce::String& text) { lfoRateText.set (text); }
    void setLfoRateText (const char* utf8) noexcept { lfoRateText.set (utf8); }

    // The one MIDI channel (1 to 16) of SysEx, presets and the direct output.
    // Written on the message thread (state loader, options menu), read on the
    // audio thread: atomic.
    int getMidiChannel() const { return midiChannel.load (std::memory_order_relaxed); }
    void setMidiChannel (int channel) { midiChannel.store ((uint8_t) juce::jlimit (1, 16, channel), std::memory_order_relaxed); }

    /** Forgets the undo history and starts a new transaction (after a load). On
        another thread (a VST2 host loading state beside JUCE's message thread)
        it happens on the message thread, soon after. */
    void clearUndoHistory();

    /** Ends the current undo step: parameter values still waiting for the
        tree state's timer are recorded into it first. Message thread. */
    void closeUndoStep();

    std::unique_ptr<AudioProcessorDummy> dummyProcessor;
    // The current preset's record: filled by loads, emptied by tone dumps and
    // imports, read by saves (which work on a copy), on any of the threads
    // above; every access takes recordLock. That lock is taken last and never
    // held while calling out.
    PresetData presetData;
    juce::CriticalSection recordLock;
    juce::HashMap<juce::String, juce::RangedAudioParameter*> parameterMap { 101 };
    juce::HashMap<juce::String, int> idToSysex1 { 101 }, idToSysex2 { 101 };
    juce::HashMap<int, juce::String> sysexToId1 { 101 }, sysexToId2 { 101 };
    // Message thread only: the tree state's timer records parameter changes into it there.
    juce::UndoManager undoManager;
    std::unique_ptr<juce::AudioProcessorValueTreeState> treeState;
    std::unique_ptr<juce::AudioProcessorValueTreeState> treeStateNoHost;
    juce::AudioProcessor& processor;

    KivMidiMap midiMap;
    int parameterCount = 0;
    const int sysexOffset1 = 5;
    const int sysexOffset2 = -54;

private:
    struct UndoReset : juce::AsyncUpdater
    {
        UndoReset (juce::UndoManager& u, std::unique_ptr<juce::AudioProcessorValueTreeState>& t) : undo (u), tree (t) {}
        ~UndoReset() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override
        {
            // The values a load set reach the tree on its timer; recorded
            // after the clear, one undo would bring back the previous preset.
            if (tree != nullptr)
                tree->copyState();
            undo.clearUndoHistory();
            undo.beginNewTransaction ({});
        }
        juce::UndoManager& undo;
        std::unique_ptr<juce::AudioProcessorValueTreeState>& tree;
    };

    UndoReset undoReset { undoManager, treeState };
    KivSharedText<64> arpRateText, lfoRateText;
    std::atomic<uint8_t> midiChannel { 1 };
    KivSharedText<256> programName;
    juce::String programFullPath;
    juce::CriticalSection programPathLock;

    JUCE_DECLARE_NON_COPYABLE (Params)
};
