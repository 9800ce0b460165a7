#pragma once

#include "platform/clap/ClapExtensions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <unordered_map>
#include <vector>

/** The processor's parameters as CLAP sees them.

    A parameter's CLAP id is the hash of its ID string (juce::String::hashCode
    as unsigned), so it stays the same across versions and hosts can keep
    automation. Values are JUCE's normalised 0...1 in both directions.

    Changes the processor makes itself (MIDI learn, SysEx, presets, the
    editor) arrive through AudioProcessorListener on any thread; each
    parameter keeps them in atomic slots (latest value plus gesture bits) until
    the next process() or flush() sends them to the host. */
class ClapParameterTable : private juce::AudioProcessorListener
{
public:
    struct Entry
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        clap_id id = CLAP_INVALID_ID;
        // Any thread sets bits and value; the audio thread (or the main thread
        // in flush) takes them by exchange.
        std::atomic<uint32_t> pending { 0 };
        std::atomic<float> pendingValue { 0.0f };
    };

    explicit ClapParameterTable (juce::AudioProcessor& processor);
    ~ClapParameterTable() override;

    static clap_id idFor (const juce::AudioProcessorParameter& parameter);

    uint32_t count() const noexcept { return (uint32_t) entries.size(); }
    bool getInfo (uint32_t index, clap_param_info_t* info) const;
    bool getValue (clap_id id, double* value) const;
    bool valueToText (clap_id id, double value, char* buffer, uint32_t capacity) const;
    bool textToValue (clap_id id, const char* text, double* value) const;

    /** Applies a host PARAM_VALUE event; audio thread, or main thread in flush. */
    void applyHostEvent (const clap_event_param_value_t& event);

    /** Sends the changes the processor made since the last call. */
    void sendPendingTo (const clap_output_events_t* out, uint32_t time);

    /** Calls on this thread are not sent back to the host (host-initiated
        changes and state loads). */
    struct ScopedHostChange
    {
        ScopedHostChange();
        ~ScopedHostChange();
        bool previous;
    };

    /** Called outside the audio thread when a change waits for the host;
        the adapter asks the host for a flush. */
    std::function<void()> onPendingChange;
    /** Called on any thread with JUCE's change details. */
    std::function<void (const juce::AudioProcessorListener::ChangeDetails&)> onProcessorChanged;

    /** Marks the calling thread as the audio thread while processing, so
        changes made there wait for the end of the block. */
    struct ScopedAudioThread
    {
        ScopedAudioThread();
        ~ScopedAudioThread();
        bool previous;
    };

private:
    enum : uint32_t { gestureBegin = 1, valueChanged = 2, gestureEnd = 4 };

    Entry* find (clap_id id) const;
    void mark (int index, uint32_t bits, float value);

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;

    juce::AudioProcessor& processor;
    std::vector<Entry> entries;                       // fixed after construction
    std::unordered_map<clap_id, Entry*> byId;         // fixed after construction
    std::vector<Entry*> byIndex;                      // processor index -> entry, fixed
    std::atomic<bool> anyPending { false };           // any thread sets, sender clears
};
