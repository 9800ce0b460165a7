/*
 * Adapts a JUCE AudioProcessor to the CLAP plug-in interface. The constructor fills the
 * clap_plugin_t table with captureless lambdas that reach the instance through from(p) and forward
 * to members, and static extension tables work the same way. init creates the processor and its
 * ClapParameterTable on the message thread. activate reserves the MIDI and scratch buffers and
 * prepares the processor, and process turns host events into a MidiBuffer, runs processBlock, then
 * sends parameter changes and MIDI back. Flags set from any thread are acted on in onMainThread
 * after request_callback, and destroy tears everything down under lifetimeLock before deleting the
 * instance.
 */
#include "platform/clap/module/ClapPluginAdapter.h"

#include "platform/jucewrapper/IKivStateApplier.h"
#include "platform/midi/MidiEventAppender.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include <dlfcn.h>

#include <cmath>
#include <mutex>
#include <optional>
#include <cstring>
#include <vector>

namespace
{
    // A block's MIDI has its room from activate on, so that it never grows on
    // the audio thread: the host's events take at most hostMidiBytes (about
    // 29,000 notes or controllers, events past them dropped, then room kept
    // for what ends the notes), and what the plug-in adds to the block the rest.
    constexpr int hostMidiBytes = 256 * 1024 + MidiEventAppender::soundEndRoomBytes,
                  midiBufferBytes = hostMidiBytes + 16 * 1024;
    // The most MIDI events one block sends the host, as the other formats.
    constexpr int maxOutgoingEvents = 2048;

    // Instances start and end one at a time (a few milliseconds each): JUCE's
    // set-up and shut-down and the processor's construction, made on several
    // threads at once while the host drives JUCE's messages, corrupted the heap.
    std::mutex lifetimeLock;
    /** Keeps this module loaded for good: a destroy that a thread of ours
        finishes may outlive the host's deinit and dlclose. */
    void keepModuleLoaded()
    {
        // call_once makes only the first hand-on reopen the module. dladdr finds this module's
        // file from one of its own function addresses. RTLD_NOLOAD takes only the already loaded
        // image, and RTLD_NODELETE keeps it mapped after the host's dlclose. The handle is never
        // closed.
        static std::once_flag once;
        std::call_once (once, []
        {
            Dl_info info {};
            if (dladdr (reinterpret_cast<void*> (&keepModuleLoaded), &info) != 0 && info.dli_fname != nullptr)
                dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        });
    }
    // The fallback buffer for hosts that hand over fewer than two channels.
    constexpr uint32_t maxScratchFrames = 8192;
    // A state is a preset document (at most 1 MB) in JUCE's binary XML
    // container; anything this long is not ours and is refused unread.
    constexpr size_t maxStateBytes = 8 * 1024 * 1024;

    // strncpy does not terminate the string when the text fills capacity - 1 bytes, so the last
    // byte is always forced to zero and long names are cut. capacity must be at least 1.
    void copyName (char* dest, size_t capacity, const char* text)
    {
        std::strncpy (dest, text, capacity - 1);
        dest[capacity - 1] = '\0';
    }

    // Gives the byte length of a complete message for its status byte, or 0 to refuse it. For
    // channel messages, the 0xe0 mask matches both program change and channel pressure as two-byte
    // messages: 0xC5 and 0xD3 give 2, while 0x90 gives 3. In system common, 0xF1 and 0xF3 give 2
    // and 0xF2 gives 3, and every other status counts as one byte.
    int midiLength (uint8_t status)
    {
        if (status < 0x80 || status == 0xf0 || status == 0xf7)
            return 0; // running status and sysex fragments are not allowed here
        if (status < 0xf0)
            return (status & 0xe0) == 0xc0 ? 2 : 3;
        switch (status)
        {
            case 0xf1: case 0xf3: return 2;
            case 0xf2: return 3;
            default: return 1;
        }
    }
}

//==============================================================================
ClapPluginAdapter::ClapPluginAdapter (const clap_host_t* h, const clap_plugin_descriptor_t* descriptor)
    : host (h)
{
    plugin.desc = descriptor;
    plugin.plugin_data = this;
    // Captureless lambdas convert to plain function pointers, as the C table needs. Each one finds
    // this instance again through from(p).
    plugin.init = [] (const clap_plugin_t* p) { return from (p).init(); };
    plugin.destroy = [] (const clap_plugin_t* p) { from (p).destroy(); };
    plugin.activate = [] (const clap_plugin_t* p, double rate, uint32_t minCount, uint32_t maxCount)
    { return from (p).activate (rate, minCount, maxCount); };
    plugin.deactivate = [] (const clap_plugin_t* p) { from (p).deactivate(); };
    // start_processing only reports whether activate succeeded, and stop_processing has nothing to
    // undo.
    plugin.start_processing = [] (const clap_plugin_t* p) { return from (p).active; };
    plugin.stop_processing = [] (const clap_plugin_t*) {};
    plugin.reset = [] (const clap_plugin_t* p) { from (p).reset(); };
    plugin.process = [] (const clap_plugin_t* p, const clap_process_t* process)
    { return process != nullptr ? from (p).process (*process) : CLAP_PROCESS_ERROR; };
    plugin.get_extension = [] (const clap_plugin_t* p, const char* id) { return from (p).getExtension (id); };
    plugin.on_main_thread = [] (const clap_plugin_t* p) { from (p).onMainThread(); };
}

ClapPluginAdapter::~ClapPluginAdapter() = default;

void ClapPluginAdapter::destroy()
{
    // Set first, because the parameter table's callbacks may still run on the message thread and
    // they check this flag before calling the host.
    hostClosed = true;

    // With no loop, or with the host's timer, the whole teardown runs inline on this thread.
    if (mainLoop == nullptr || mainLoop->isHostDriven())
    {
        // With the host's timer the instance's timers and async calls run on
        // this thread, between the host's calls, and the editor's lock is
        // free here.
        {
            // The editor's message-manager lock is taken only when an editor exists, and it is
            // released before finishDestroy.
            std::optional<juce::MessageManagerLock> editorLock;
            if (editorWindow != nullptr)
                editorLock.emplace();
            tearDown();
        }
        finishDestroy();
        return;
    }

    // Without it, JUCE's own thread runs them (a program change's preset
    // load) whatever the host does here: they are held off while the instance
    // goes, after one that is running has finished, as in JUCE's VST3 and VST2
    // wrappers. That thread may be in a call to the host that waits for a lock
    // the host holds while it destroys us: past a bound, a thread of ours
    // finishes the destroy once the message thread is free, and this returns.
    MessageThreadWaitBound::runWithoutWaitingLong (*destroyWaitBound, "CLAP destroy",
                                                   [this] { tearDown(); },
                                                   [this] { finishDestroy(); });

    // What runs on may outlive the host's deinit: the module stays loaded.
    if (MessageThreadWaitBound::handedOn().load() > 0)
        keepModuleLoaded();
}

void ClapPluginAdapter::tearDown()
{
    // Serialises this teardown with every other instance's init and teardown.
    const std::lock_guard<std::mutex> lifetime (lifetimeLock);

    // Deactivates first, so that releaseResources runs while the processor and parameters still
    // exist.
    if (active)
        deactivate();

    // The editor and the parameter table both refer to the processor, so both go before it.
    editorWindow.reset();
    parameters.reset();

    if (processor != nullptr)
    {
        // The play head is a member of this adapter, so the processor must not keep a pointer to
        // it. The processor is deleted as the message thread, just as init created it.
        processor->setPlayHead (nullptr);
        mainLoop->runAsMessageThread ([this] { processor.reset(); });
    }
}

void ClapPluginAdapter::finishDestroy()
{
    {
        // Without the message thread held: the last instance's loop stops it.
        const std::lock_guard<std::mutex> lifetime (lifetimeLock);
        // The loop is dropped under lifetimeLock. delete this must come last, and nothing of the
        // instance may be touched after it.
        mainLoop.reset();
    }

    delete this;
}

//==============================================================================
bool ClapPluginAdapter::init()
{
    // A repeated init keeps the existing processor and reports success.
    if (processor != nullptr)
        return true;

    // Host extensions are looked up once here. Any of them may be null, and every later use checks
    // for that.
    hostParams = hostExtension<clap_host_params_t> (CLAP_EXT_PARAMS);
    hostState = hostExtension<clap_host_state_t> (CLAP_EXT_STATE);
    hostLatency = hostExtension<clap_host_latency_t> (CLAP_EXT_LATENCY);
    hostGui = hostExtension<clap_host_gui_t> (CLAP_EXT_GUI);

    const std::lock_guard<std::mutex> lock (lifetimeLock);
    mainLoop = std::make_unique<ClapMainLoop> (*host);

    // JUCE 7 has no CLAP wrapper type; the processor sees an undefined one.
    mainLoop->runAsMessageThread ([this]
    {
        processor = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_Undefined);
    });

    // At least one output bus is needed, because the adapter offers exactly one stereo output
    // port.
    if (processor == nullptr || processor->getBusCount (false) < 1)
        return false;

    // This is null when the processor lacks that interface, and readEvent then skips direct
    // events.
    capabilities = dynamic_cast<clap_juce_extensions::clap_juce_audio_processor_capabilities*> (processor.get());
    processor->setPlayHead (&playHead);
    // The block size is provisional until activate passes the host's maximum.
    processor->setRateAndBufferSizeDetails (sampleRate, 512);

    parameters = std::make_unique<ClapParameterTable> (*processor);
    // These run on the message thread too, which may finish a preset load
    // after the host destroyed us.
    parameters->onPendingChange = [this]
    {
        // Asks the host to call flush, where sendPendingTo hands over the waiting changes.
        if (! hostClosed && hostParams != nullptr && hostParams->request_flush != nullptr)
            hostParams->request_flush (host);
    };
    // This may run on any thread, so it only sets atomic flags and asks for a main-thread
    // callback. onMainThread then does the rescans and mark_dirty. A latency change asks for a
    // restart, and the next activate reports the new value.
    parameters->onProcessorChanged = [this] (const juce::AudioProcessorListener::ChangeDetails& details)
    {
        if (hostClosed)
            return;
        if (details.latencyChanged && processor->getLatencySamples() != reportedLatency && host->request_restart != nullptr)
            host->request_restart (host);
        if (details.parameterInfoChanged)
            rescanInfoPending = true;
        if (details.programChanged)
            rescanValuesPending = true;
        if (details.nonParameterStateChanged)
            markDirtyPending = true;
        if (host->request_callback != nullptr)
            host->request_callback (host);
    };

    // Baseline for both latency comparisons, the one in onProcessorChanged and the one in
    // activate.
    reportedLatency = processor->getLatencySamples();
    return true;
}

bool ClapPluginAdapter::activate (double rate, uint32_t minFrames, uint32_t maxFramesIn)
{
    // Refuses a repeated activate and any bad rate or frame counts. maxFramesIn must fit an int,
    // since JUCE sizes are ints.
    if (processor == nullptr || active || ! std::isfinite (rate) || rate <= 0.0
        || maxFramesIn == 0 || minFrames > maxFramesIn || maxFramesIn > (uint32_t) std::numeric_limits<int>::max())
        return false;

    sampleRate = rate;
    maxFrames = maxFramesIn;
    // The MIDI room is reserved once here so that process never allocates. Scratch is capped: with
    // a host maximum of 16384 frames it holds 8192, and process refuses any larger block that
    // needs it.
    midi.ensureSize (midiBufferBytes);
    scratch.setSize (2, (int) std::min (maxFrames, maxScratchFrames));

    processor->setRateAndBufferSizeDetails (sampleRate, (int) maxFrames);
    processor->prepareToPlay (sampleRate, (int) maxFrames);

    // Latency may change only here; tell the host when it did.
    const auto latency = processor->getLatencySamples();
    if (latency != reportedLatency)
    {
        reportedLatency = latency;
        if (hostLatency != nullptr && hostLatency->changed != nullptr)
            hostLatency->changed (host);
    }

    // Set last, so process refuses blocks until prepareToPlay has finished.
    active = true;
    return true;
}

void ClapPluginAdapter::deactivate()
{
    if (! active)
        return;
    // Cleared before releaseResources, so any process call from now on returns an error.
    active = false;
    processor->releaseResources();
}

void ClapPluginAdapter::reset()
{
    if (processor != nullptr)
        processor->reset();
}

void ClapPluginAdapter::onMainThread()
{
    if (mainLoop != nullptr)
        mainLoop->onMainThread();

    if (hostParams != nullptr && hostParams->rescan != nullptr)
    {
        // Each exchange clears its flag as it reads it, so several changes before one callback
        // cause one rescan. The info rescan already covers values and text.
        if (rescanInfoPending.exchange (false))
            hostParams->rescan (host, CLAP_PARAM_RESCAN_INFO | CLAP_PARAM_RESCAN_TEXT | CLAP_PARAM_RESCAN_VALUES);
        if (rescanValuesPending.exchange (false))
            hostParams->rescan (host, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
    }

    if (markDirtyPending.exchange (false) && hostState != nullptr && hostState->mark_dirty != nullptr)
        hostState->mark_dirty (host);
}

const void* ClapPluginAdapter::getExtension (const char* id) const
{
    // Before a successful init, the host gets no extensions.
    if (id == nullptr || processor == nullptr)
        return nullptr;

    const auto is = [id] (const char* name) { return std::strcmp (id, name) == 0; };

    if (is (CLAP_EXT_AUDIO_PORTS)) return &audioPortsExtension;
    if (is (CLAP_EXT_NOTE_PORTS)) return &notePortsExtension;
    if (is (CLAP_EXT_PARAMS)) return &paramsExtension;
    if (is (CLAP_EXT_STATE)) return &stateExtension;
    if (is (CLAP_EXT_LATENCY)) return &latencyExtension;
    if (is (CLAP_EXT_RENDER)) return &renderExtension;

    // The editor works with either loop; the loop helpers only matter when
    // the host drives JUCE's messages.
    if (is (CLAP_EXT_GUI))
        return processor->hasEditor() ? &guiExtension : nullptr;
    // The timer and fd helpers are offered only when the host drives JUCE's messages, since only
    // then does mainLoop need them.
    if (mainLoop != nullptr && mainLoop->isHostDriven())
    {
        if (is (CLAP_EXT_TIMER_SUPPORT)) return &timerExtension;
        if (is (CLAP_EXT_POSIX_FD_SUPPORT)) return &fdExtension;
    }
    return nullptr;
}

//==============================================================================
clap_process_status ClapPluginAdapter::process (const clap_process_t& p)
{
    if (! active)
        return CLAP_PROCESS_ERROR;

    // Marks this thread for the whole block, so parameter changes made inside processBlock wait
    // for writeEvents.
    const ClapParameterTable::ScopedAudioThread audioThread;
    const auto frames = p.frames_count;

    // No output channel is declared constant.
    for (uint32_t i = 0; p.audio_outputs != nullptr && i < p.audio_outputs_count; ++i)
        p.audio_outputs[i].constant_mask = 0;

    // A block with no frames only handles parameter events, as flush does.
    if (frames == 0)
    {
        flush (p.in_events, p.out_events);
        return CLAP_PROCESS_CONTINUE;
    }

    auto* out = p.audio_outputs_count > 0 ? p.audio_outputs : nullptr;
    // Direct processing needs two non-null output channels. Otherwise the processor renders into
    // scratch and the result is copied afterwards.
    const bool direct = out != nullptr && out->data32 != nullptr && out->channel_count >= 2
                        && out->data32[0] != nullptr && out->data32[1] != nullptr;

    // An oversized block is refused with silenced outputs, clearing at most maxFrames samples:
    // with frames 10000 and maxFrames 4096, 4096 samples per channel.
    if (frames > maxFrames || (! direct && frames > (uint32_t) scratch.getNumSamples()))
    {
        for (uint32_t ch = 0; out != nullptr && out->data32 != nullptr && ch < out->channel_count; ++ch)
            if (out->data32[ch] != nullptr)
                juce::FloatVectorOperations::clear (out->data32[ch], (int) std::min (frames, maxFrames));
        return CLAP_PROCESS_ERROR;
    }

    // Transport and events are taken before processBlock, so that this block's notes and parameter
    // values apply to it.
    playHead.update (p.transport, sampleRate);
    midi.clear();
    readEvents (p.in_events, frames);

    juce::AudioBuffer<float> buffer;
    if (direct)
        buffer.setDataToReferTo (out->data32, 2, (int) frames);
    else
        buffer.setDataToReferTo (scratch.getArrayOfWritePointers(), 2, (int) frames);

    {
        // The callback lock is held while processing. A suspended processor gives silence instead.
        const juce::ScopedLock lock (processor->getCallbackLock());
        if (processor->isSuspended())
            buffer.clear();
        else
            processor->processBlock (buffer, midi);
    }

    if (out != nullptr && out->data32 != nullptr)
    {
        // Only two channels are rendered. With scratch, those two are copied into the host's first
        // two, and every channel past two is cleared.
        for (uint32_t ch = direct ? 2u : 0u; ch < out->channel_count; ++ch)
        {
            if (out->data32[ch] == nullptr)
                continue;
            if (! direct && ch < 2)
                juce::FloatVectorOperations::copy (out->data32[ch], scratch.getReadPointer ((int) ch), (int) frames);
            else
                juce::FloatVectorOperations::clear (out->data32[ch], (int) frames);
        }
    }

    // Sent after processBlock, so changes made during the block go out with it.
    writeEvents (p.out_events, frames);
    return CLAP_PROCESS_CONTINUE;
}

void ClapPluginAdapter::readEvents (const clap_input_events_t* in, uint32_t frames)
{
    if (in == nullptr || in->size == nullptr || in->get == nullptr)
        return;

    // Events come in time order: appending keeps a block's cost linear in them.
    MidiEventAppender appender { midi, hostMidiBytes, MidiEventAppender::soundEndRoomBytes };
    const auto count = in->size (in);
    for (uint32_t i = 0; i < count; ++i)
        if (const auto* header = in->get (in, i); header != nullptr && header->size >= sizeof (clap_event_header_t))
            readEvent (*header, frames, appender);
}

void ClapPluginAdapter::readEvent (const clap_event_header_t& header, uint32_t frames, MidiEventAppender& appender)
{
    // Times past the block are pinned to its last frame: time 600 in a 512-frame block becomes
    // 511. frames is at least 1 here, because process returned earlier for 0.
    const auto time = (int) std::min (header.time, frames - 1);

    // Direct events go to the processor first and are not converted, even core ones.
    if (capabilities != nullptr && capabilities->supportsDirectEvent (header.space_id, header.type))
    {
        capabilities->handleDirectEvent (&header, time);
        return;
    }

    if (header.space_id != CLAP_CORE_EVENT_SPACE_ID)
        return;

    switch (header.type)
    {
        case CLAP_EVENT_NOTE_ON:
        {
            if (header.size < sizeof (clap_event_note_t))
                return;
            const auto& e = reinterpret_cast<const clap_event_note_t&> (header);
            // A note-on needs a real key and channel. CLAP's -1 wildcards are refused here.
            if (e.key < 0 || e.key > 127 || e.channel < 0 || e.channel > 15 || ! std::isfinite (e.velocity))
                return;
            // JUCE reads velocity 0 as note-off; CLAP does not.
            const auto velocity = (float) juce::jlimit (1.0 / 127.0, 1.0, e.velocity);
            // JUCE channels are 1-based, CLAP channels 0-based.
            appender.add (juce::MidiMessage::noteOn (e.channel + 1, e.key, velocity), time);
            return;
        }

        case CLAP_EVENT_NOTE_OFF:
        case CLAP_EVENT_NOTE_CHOKE:
        {
            if (header.size < sizeof (clap_event_note_t))
                return;
            const auto& e = reinterpret_cast<const clap_event_note_t&> (header);
            // Only the upper bounds are checked, because -1 is a wildcard for note-off and choke.
            if (e.key > 127 || e.channel > 15)
                return;

            const bool choke = header.type == CLAP_EVENT_NOTE_CHOKE;
            // A choke ends notes with velocity 0, and so does a non-finite release velocity.
            const auto velocity = (! choke && std::isfinite (e.velocity)) ? (float) juce::jlimit (0.0, 1.0, e.velocity) : 0.0f;
            // Channel -1 expands to all 16 channels.
            const int firstChannel = e.channel < 0 ? 0 : e.channel, lastChannel = e.channel < 0 ? 15 : e.channel;

            for (int ch = firstChannel; ch <= lastChannel; ++ch)
            {
                // A choke of every key silences the channel at once.
                if (choke && e.key < 0)
                {
                    appender.add (juce::MidiMessage::allNotesOff (ch + 1), time);
                    continue;
                }

                // Key -1 on a note-off gives 128 note-offs per channel. With channel -1 as well,
                // that makes 2048 messages, bounded by the appender's room.
                const int firstKey = e.key < 0 ? 0 : e.key, lastKey = e.key < 0 ? 127 : e.key;
                for (int key = firstKey; key <= lastKey; ++key)
                    appender.add (juce::MidiMessage::noteOff (ch + 1, key, velocity), time);
            }
            return;
        }

        case CLAP_EVENT_PARAM_VALUE:
            // Parameter changes skip the MIDI buffer and go straight to the table.
            if (header.size >= sizeof (clap_event_param_value_t))
                parameters->applyHostEvent (reinterpret_cast<const clap_event_param_value_t&> (header));
            return;

        case CLAP_EVENT_MIDI:
        {
            if (header.size < sizeof (clap_event_midi_t))
                return;
            const auto& e = reinterpret_cast<const clap_event_midi_t&> (header);
            // The length comes from the status byte alone, so a two-byte message uses only data[0]
            // and data[1].
            if (const auto length = midiLength (e.data[0]); length > 0)
                appender.add (e.data, length, time);
            return;
        }

        case CLAP_EVENT_MIDI_SYSEX:
        {
            if (header.size < sizeof (clap_event_midi_sysex_t))
                return;
            const auto& e = reinterpret_cast<const clap_event_midi_sysex_t&> (header);
            // The buffer dies with this call; the MIDI buffer keeps a copy.
            if (e.buffer != nullptr && e.size >= 2 && e.size <= (uint32_t) hostMidiBytes && e.buffer[0] == 0xf0)
                appender.add (e.buffer, (int) e.size, time);
            return;
        }

        default:
            // Expressions the processor does not take, modulation, gestures,
            // mid-block transport and MIDI 2 are not used.
            return;
    }
}

void ClapPluginAdapter::writeEvents (const clap_output_events_t* out, uint32_t frames)
{
    if (out == nullptr || out->try_push == nullptr)
        return;

    // Parameter changes go out first, all at time 0.
    parameters->sendPendingTo (out, 0);

    if (! processor->producesMidi())
        return;

    int sent = 0;
    // Empty events are skipped without counting, and event number 2049 ends the loop.
    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;
        const auto size = metadata.numBytes;
        if (size <= 0)
            continue;
        if (++sent > maxOutgoingEvents)
            break;

        // Positions are pinned into the block: a position of -3 becomes 0.
        const auto time = (uint32_t) juce::jlimit (0, (int) frames - 1, metadata.samplePosition);

        if (data[0] == 0xf0)
        {
            clap_event_midi_sysex_t e {};
            e.header = { sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI_SYSEX, 0 };
            e.port_index = 0;
            // The event points into midi, which is cleared at the start of the next process call.
            e.buffer = data;
            e.size = (uint32_t) size;
            out->try_push (out, &e.header);
        }
        else if (size <= 3)
        {
            clap_event_midi_t e {};
            e.header = { sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0 };
            e.port_index = 0;
            std::memcpy (e.data, data, (size_t) size);
            out->try_push (out, &e.header);
        }
    }
}

void ClapPluginAdapter::flush (const clap_input_events_t* in, const clap_output_events_t* out)
{
    // Only parameter events matter without audio; the rest waits for process().
    const auto count = (in != nullptr && in->size != nullptr && in->get != nullptr) ? in->size (in) : 0u;
    {
        std::optional<ClapParameterTable::ScopedAudioThread> audioThread;
        // The thread is marked as the audio thread only while active. Otherwise changes are
        // treated as coming from outside processing.
        if (active)
            audioThread.emplace();

        for (uint32_t i = 0; i < count; ++i)
        {
            const auto* header = in->get (in, i);
            if (header != nullptr && header->space_id == CLAP_CORE_EVENT_SPACE_ID && header->type == CLAP_EVENT_PARAM_VALUE
                && header->size >= sizeof (clap_event_param_value_t))
                parameters->applyHostEvent (*reinterpret_cast<const clap_event_param_value_t*> (header));
        }

        if (out != nullptr && out->try_push != nullptr)
            parameters->sendPendingTo (out, 0);
    }
}

//==============================================================================
bool ClapPluginAdapter::saveState (const clap_ostream_t* stream)
{
    if (stream == nullptr || stream->write == nullptr)
        return false;

    juce::MemoryBlock block;
    // An empty state is refused rather than saved.
    processor->getStateInformation (block);
    // Nothing came: the processor refused to hand out a state it could not read back.
    if (block.isEmpty())
        return false;

    const auto* bytes = static_cast<const char*> (block.getData());
    auto remaining = (uint64_t) block.getSize();
    // write may take fewer bytes than offered, so the loop continues. A count of zero, a negative
    // count or one above what was offered fails the save.
    while (remaining > 0)
    {
        const auto written = stream->write (stream, bytes, remaining);
        if (written <= 0 || (uint64_t) written > remaining)
            return false;
        bytes += written;
        remaining -= (uint64_t) written;
    }
    return true;
}

bool ClapPluginAdapter::loadState (const clap_istream_t* stream)
{
    if (stream == nullptr || stream->read == nullptr)
        return false;

    // Read straight into a buffer that doubles when full: a state of n bytes
    // costs O(n), however few bytes the host hands over per call.
    std::vector<char> bytes (64 * 1024);
    size_t size = 0;
    for (;;)
    {
        if (size == bytes.size())
        {
            if (bytes.size() >= maxStateBytes)
                return false;
            // Sizes grow 64 KiB, 128 KiB and so on up to 8 MiB. A stream of exactly maxStateBytes
            // is refused too, because the end-of-stream read comes only after the buffer is full.
            bytes.resize (std::min (bytes.size() * 2, maxStateBytes));
        }

        const auto room = bytes.size() - size;
        const auto read = stream->read (stream, bytes.data() + size, room);
        // A read of 0 marks the end of the stream.
        if (read == 0)
            break;
        if (read < 0 || (uint64_t) read > room)
            return false;
        size += (size_t) read;
    }

    // An empty stream is refused without touching the processor.
    if (size == 0)
        return false;

    bool applied = true;
    {
        // The host asked for these values: no need to echo each one back.
        const ClapParameterTable::ScopedHostChange hostChange;
        // Only the applier interface can report a refusal. A plain setStateInformation counts as
        // applied.
        if (auto* applier = dynamic_cast<IKivStateApplier*> (processor.get()))
            applied = applier->applyStateInformation (bytes.data(), (int) size);
        else
            processor->setStateInformation (bytes.data(), (int) size);
    }

    // The host is told to reread values and text even when the state was refused.
    if (hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (host, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
    // A state refused whole (too large, unsafe, not ours) is no success.
    return applied;
}

//==============================================================================
bool ClapPluginAdapter::guiCreate (const char* api, bool floating)
{
    // Only embedded X11 windows are supported, and only one editor at a time.
    if (api == nullptr || std::strcmp (api, CLAP_WINDOW_API_X11) != 0 || floating || editorWindow != nullptr)
        return false;

    const juce::MessageManagerLock lock;
    if (! lock.lockWasGained())
        return false;

    // The resize callback returns the host's answer, and false when the host has no
    // request_resize.
    editorWindow = std::make_unique<ClapEditorWindow> (*processor, [this] (int w, int h)
    {
        return hostGui != nullptr && hostGui->request_resize != nullptr
               && hostGui->request_resize (host, (uint32_t) w, (uint32_t) h);
    });

    // A window that failed to set up is discarded, and the host is told so.
    if (! editorWindow->isValid())
    {
        editorWindow.reset();
        return false;
    }
    return true;
}

void ClapPluginAdapter::guiDestroy()
{
    const juce::MessageManagerLock lock;
    editorWindow.reset();
}

bool ClapPluginAdapter::guiGetSize (uint32_t* width, uint32_t* height)
{
    const juce::MessageManagerLock lock;
    // The arguments are checked only after the lock has been taken.
    if (editorWindow == nullptr || width == nullptr || height == nullptr || ! lock.lockWasGained())
        return false;
    *width = (uint32_t) editorWindow->getWidth();
    *height = (uint32_t) editorWindow->getHeight();
    return true;
}

bool ClapPluginAdapter::guiAdjustSize (uint32_t* width, uint32_t* height)
{
    const juce::MessageManagerLock lock;
    if (editorWindow == nullptr || width == nullptr || height == nullptr || ! lock.lockWasGained() || ! editorWindow->canResize())
        return false;
    // Sizes are capped at 65536 before the cast to int, so a huge uint32_t cannot turn negative.
    const auto bounds = editorWindow->adjust ((int) std::min (*width, 1u << 16), (int) std::min (*height, 1u << 16));
    *width = (uint32_t) bounds.getWidth();
    *height = (uint32_t) bounds.getHeight();
    return true;
}

bool ClapPluginAdapter::guiSetSize (uint32_t width, uint32_t height)
{
    const juce::MessageManagerLock lock;
    if (editorWindow == nullptr || ! lock.lockWasGained())
        return false;
    return editorWindow->setSizeFromHost ((int) std::min (width, 1u << 16), (int) std::min (height, 1u << 16));
}

bool ClapPluginAdapter::guiSetParent (const clap_window_t* window)
{
    // Checked before the lock, so a bad window never waits for the message thread.
    if (editorWindow == nullptr || window == nullptr || window->api == nullptr
        || std::strcmp (window->api, CLAP_WINDOW_API_X11) != 0 || window->x11 == 0)
        return false;
    const juce::MessageManagerLock lock;
    if (! lock.lockWasGained())
        return false;
    editorWindow->attachTo (window->x11);
    return true;
}

//==============================================================================
// Extension tables. Each entry forwards to the instance behind `plugin`.

const clap_plugin_audio_ports_t ClapPluginAdapter::audioPortsExtension = {
    [] (const clap_plugin_t*, bool isInput) -> uint32_t { return isInput ? 0u : 1u; },
    [] (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info)
    {
        // There is exactly one port, output index 0. Its name comes from the first output bus,
        // falling back to "Output".
        if (isInput || index != 0 || info == nullptr)
            return false;
        auto& self = from (p);
        std::memset (info, 0, sizeof (*info));
        info->id = 0;
        const auto* bus = self.processor->getBus (false, 0);
        copyName (info->name, sizeof (info->name), bus != nullptr ? bus->getName().toRawUTF8() : "Output");
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        // Always stereo, matching the two channels process renders.
        info->channel_count = 2;
        info->port_type = CLAP_PORT_STEREO;
        info->in_place_pair = CLAP_INVALID_ID;
        return true;
    },
};

const clap_plugin_note_ports_t ClapPluginAdapter::notePortsExtension = {
    [] (const clap_plugin_t* p, bool isInput) -> uint32_t
    {
        auto& self = from (p);
        // The counts follow acceptsMidi and producesMidi, so a direction that is not supported has
        // no port.
        return (isInput ? self.processor->acceptsMidi() : self.processor->producesMidi()) ? 1u : 0u;
    },
    [] (const clap_plugin_t* p, uint32_t index, bool isInput, clap_note_port_info_t* info)
    {
        auto& self = from (p);
        if (index != 0 || info == nullptr || ! (isInput ? self.processor->acceptsMidi() : self.processor->producesMidi()))
            return false;
        std::memset (info, 0, sizeof (*info));
        info->id = 0;
        // CLAP's own dialect in: hosts send note expressions only with it.
        info->supported_dialects = CLAP_NOTE_DIALECT_MIDI | CLAP_NOTE_DIALECT_MIDI_MPE | (isInput ? CLAP_NOTE_DIALECT_CLAP : 0u);
        // The output port offers only MIDI dialects, since writeEvents sends only MIDI events.
        info->preferred_dialect = isInput ? CLAP_NOTE_DIALECT_CLAP : CLAP_NOTE_DIALECT_MIDI;
        copyName (info->name, sizeof (info->name), isInput ? "Notes In" : "MIDI Out");
        return true;
    },
};

const clap_plugin_params_t ClapPluginAdapter::paramsExtension = {
    [] (const clap_plugin_t* p) { return from (p).parameters->count(); },
    [] (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info) { return from (p).parameters->getInfo (index, info); },
    [] (const clap_plugin_t* p, clap_id id, double* value) { return from (p).parameters->getValue (id, value); },
    [] (const clap_plugin_t* p, clap_id id, double value, char* text, uint32_t capacity)
    { return from (p).parameters->valueToText (id, value, text, capacity); },
    [] (const clap_plugin_t* p, clap_id id, const char* text, double* value)
    { return from (p).parameters->textToValue (id, text, value); },
    [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) { from (p).flush (in, out); },
};

const clap_plugin_state_t ClapPluginAdapter::stateExtension = {
    [] (const clap_plugin_t* p, const clap_ostream_t* stream) { return from (p).saveState (stream); },
    [] (const clap_plugin_t* p, const clap_istream_t* stream) { return from (p).loadState (stream); },
};

const clap_plugin_latency_t ClapPluginAdapter::latencyExtension = {
    [] (const clap_plugin_t* p) { return (uint32_t) std::max (0, from (p).processor->getLatencySamples()); },
};

const clap_plugin_render_t ClapPluginAdapter::renderExtension = {
    [] (const clap_plugin_t*) { return false; },
    [] (const clap_plugin_t* p, int32_t mode)
    {
        // Any mode other than realtime or offline is refused. Offline switches the processor to
        // non-realtime.
        if (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE)
            return false;
        from (p).processor->setNonRealtime (mode == CLAP_RENDER_OFFLINE);
        return true;
    },
};

const clap_plugin_gui_t ClapPluginAdapter::guiExtension = {
    [] (const clap_plugin_t*, const char* api, bool floating)
    { return api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && ! floating; },
    [] (const clap_plugin_t*, const char** api, bool* floating)
    {
        if (api == nullptr || floating == nullptr)
            return false;
        *api = CLAP_WINDOW_API_X11;
        *floating = false;
        return true;
    },
    [] (const clap_plugin_t* p, const char* api, bool floating) { return from (p).guiCreate (api, floating); },
    [] (const clap_plugin_t* p) { from (p).guiDestroy(); },
    [] (const clap_plugin_t* p, double scale) { auto& self = from (p); return self.editorWindow != nullptr && self.editorWindow->setScale (scale); },
    [] (const clap_plugin_t* p, uint32_t* w, uint32_t* h) { return from (p).guiGetSize (w, h); },
    [] (const clap_plugin_t* p)
    {
        auto& self = from (p);
        const juce::MessageManagerLock lock;
        return self.editorWindow != nullptr && lock.lockWasGained() && self.editorWindow->canResize();
    },
    [] (const clap_plugin_t* p, clap_gui_resize_hints_t* hints)
    {
        auto& self = from (p);
        const juce::MessageManagerLock lock;
        if (hints == nullptr || self.editorWindow == nullptr || ! lock.lockWasGained())
            return false;
        const bool resizable = self.editorWindow->canResize();
        hints->can_resize_horizontally = resizable;
        hints->can_resize_vertically = resizable;
        auto* editor = self.editorWindow->getEditor();
        auto* constrainer = editor != nullptr ? editor->getConstrainer() : nullptr;
        const auto ratio = constrainer != nullptr ? constrainer->getFixedAspectRatio() : 0.0;
        hints->preserve_aspect_ratio = resizable && ratio > 0.0;
        // The aspect ratio is expressed as width over 1000: a ratio of 16/9 gives 1778:1000. A
        // ratio of 0 means no fixed ratio, and both fields are then 0.
        hints->aspect_ratio_width = ratio > 0.0 ? (uint32_t) std::lround (ratio * 1000.0) : 0u;
        hints->aspect_ratio_height = ratio > 0.0 ? 1000u : 0u;
        return true;
    },
    [] (const clap_plugin_t* p, uint32_t* w, uint32_t* h) { return from (p).guiAdjustSize (w, h); },
    [] (const clap_plugin_t* p, uint32_t w, uint32_t h) { return from (p).guiSetSize (w, h); },
    [] (const clap_plugin_t* p, const clap_window_t* window) { return from (p).guiSetParent (window); },
    [] (const clap_plugin_t*, const clap_window_t*) { return false; }, // embedded only
    [] (const clap_plugin_t*, const char*) {},
    [] (const clap_plugin_t* p)
    {
        auto& self = from (p);
        const juce::MessageManagerLock lock;
        if (self.editorWindow == nullptr || ! lock.lockWasGained())
            return false;
        self.editorWindow->setVisible (true);
        return true;
    },
    [] (const clap_plugin_t* p)
    {
        auto& self = from (p);
        const juce::MessageManagerLock lock;
        if (self.editorWindow == nullptr || ! lock.lockWasGained())
            return false;
        self.editorWindow->setVisible (false);
        return true;
    },
};

const clap_plugin_timer_support_t ClapPluginAdapter::timerExtension = {
    [] (const clap_plugin_t* p, clap_id id) { from (p).mainLoop->onTimer (id); },
};

const clap_plugin_posix_fd_support_t ClapPluginAdapter::fdExtension = {
    [] (const clap_plugin_t* p, int fd, clap_posix_fd_flags_t flags) { from (p).mainLoop->onFd (fd, flags); },
};
