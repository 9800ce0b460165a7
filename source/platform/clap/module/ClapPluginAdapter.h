#pragma once

#include "platform/clap/module/ClapEditorWindow.h"
#include "platform/clap/module/ClapMainLoop.h"
#include "platform/clap/module/ClapParameterTable.h"
#include "platform/clap/module/ClapPlayHead.h"
#include "platform/clap/ClapExtensions.h"
#include "platform/clap_juce_extensions/clap_juce_audio_processor_capabilities.h"
#include "platform/jucewrapper/MessageThreadWaitBound.h"

class MidiEventAppender;

/** destroy's bound, its thread named for it. */
struct ClapDestroyWaitBound : MessageThreadWaitBound
{
    ClapDestroyWaitBound() : MessageThreadWaitBound ("CLAP destroy wait") {}
};

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

/** One CLAP plug-in instance driving a juce::AudioProcessor made by
    createPluginFilter: lifecycle, ports, audio and events, parameters, state,
    latency, render mode and the embedded editor. The host owns it through the
    clap_plugin_t it exposes and frees it with destroy(). */
class ClapPluginAdapter
{
public:
    ClapPluginAdapter (const clap_host_t* host, const clap_plugin_descriptor_t* descriptor);
    ~ClapPluginAdapter();

    const clap_plugin_t* getPlugin() const noexcept { return &plugin; }

private:
    static ClapPluginAdapter& from (const clap_plugin_t* p) { return *static_cast<ClapPluginAdapter*> (p->plugin_data); }

    // Set-up and lifecycle: main thread, except start/stop/reset on the audio thread.
    bool init();
    // destroy: tearDown with the message thread held off, then finishDestroy
    // (the loop, then the adapter itself), on this thread, or on one of ours
    // once the message thread is free when it is not within a bound.
    void destroy();
    void tearDown();
    void finishDestroy();
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    void reset();
    void onMainThread();
    const void* getExtension (const char* id) const;

    // Audio and events: the audio thread.
    clap_process_status process (const clap_process_t& process);
    void readEvents (const clap_input_events_t* in, uint32_t frames);
    void readEvent (const clap_event_header_t& header, uint32_t frames, MidiEventAppender& appender);
    void writeEvents (const clap_output_events_t* out, uint32_t frames);

    // Parameters: main thread, flush on the audio thread while active.
    void flush (const clap_input_events_t* in, const clap_output_events_t* out);

    // State: main thread.
    bool saveState (const clap_ostream_t* stream);
    bool loadState (const clap_istream_t* stream);

    // Editor: the host's main thread. Each call holds JUCE's message-manager
    // lock, which is free when the host drives JUCE's loop on this thread and
    // holds JUCE's own message thread off otherwise.
    bool guiCreate (const char* api, bool floating);
    void guiDestroy();
    bool guiGetSize (uint32_t* width, uint32_t* height);
    bool guiAdjustSize (uint32_t* width, uint32_t* height);
    bool guiSetSize (uint32_t width, uint32_t height);
    bool guiSetParent (const clap_window_t* window);

    template <typename T>
    const T* hostExtension (const char* id) const
    {
        return host->get_extension != nullptr ? static_cast<const T*> (host->get_extension (host, id)) : nullptr;
    }

    static const clap_plugin_audio_ports_t audioPortsExtension;
    static const clap_plugin_note_ports_t notePortsExtension;
    static const clap_plugin_params_t paramsExtension;
    static const clap_plugin_state_t stateExtension;
    static const clap_plugin_latency_t latencyExtension;
    static const clap_plugin_render_t renderExtension;
    static const clap_plugin_gui_t guiExtension;
    static const clap_plugin_timer_support_t timerExtension;
    static const clap_plugin_posix_fd_support_t fdExtension;

    const clap_host_t* host;
    clap_plugin_t plugin;

    // Set when the host destroys the instance: from then on nothing of ours
    // calls the host, though the message thread may finish a preset load.
    std::atomic<bool> hostClosed { false };
    // Bounds destroy's wait for JUCE's own message thread.
    juce::SharedResourcePointer<ClapDestroyWaitBound> destroyWaitBound;

    // Host services, looked up in init (main thread), read-only afterwards.
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_state_t* hostState = nullptr;
    const clap_host_latency_t* hostLatency = nullptr;
    const clap_host_gui_t* hostGui = nullptr;

    // Built in init, released by tearDown and finishDestroy, in this order.
    std::unique_ptr<ClapMainLoop> mainLoop;
    std::unique_ptr<juce::AudioProcessor> processor;
    clap_juce_extensions::clap_juce_audio_processor_capabilities* capabilities = nullptr;
    std::unique_ptr<ClapParameterTable> parameters;
    std::unique_ptr<ClapEditorWindow> editorWindow; // main thread only

    // Audio thread only while active; sized in activate.
    ClapPlayHead playHead;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> scratch;
    double sampleRate = 44100.0;
    uint32_t maxFrames = 0;
    bool active = false;            // main thread writes while not processing
    int reportedLatency = 0;        // main thread only

    // Requests raised on any thread, served on the main thread in onMainThread.
    std::atomic<bool> rescanValuesPending { false };
    std::atomic<bool> rescanInfoPending { false };
    std::atomic<bool> markDirtyPending { false };
};
