/*
 * Loads the built plug-in module once per test program, then lets each test create instances
 * against a recording host, feed them event lists and process blocks into a stereo buffer. Module
 * owns the dlopen handle and the entry's init and deinit, and sharedModule keeps one for the whole
 * run. Host hands the plug-in a clap_host_t and extension tables whose C callbacks find the Host
 * again through host_data, and counts or stores each request. Instance creates, initialises and
 * tears down one plug-in against one Host, which must outlive it, and start must succeed before
 * process. EventList serves as input or output events through its ctx pointer, and the free
 * functions build core events with their header filled in.
 */
#pragma once

// A small CLAP host of our own: opens the built .clap with dlopen, offers the
// host extensions the module looks for, and records what the plug-in asks of
// it. Single-threaded: the test thread is both main and audio thread.

#include "platform/clap/ClapExtensions.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace claptest
{
    /** The module file, loaded and initialised for the lifetime of the object. */
    struct Module
    {
        // Stops at the first failure, leaving initialised false and factory null. Because &&
        // short-circuits, entry->init runs only when clap_entry was found and its version is
        // compatible, so the destructor's deinit pairs only with a successful init.
        explicit Module (const char* path = KIV_CLAP_PATH)
        {
            // RTLD_NOW resolves every symbol at load, so an unresolved one fails here rather than
            // mid-test; RTLD_LOCAL keeps the module's symbols out of the global namespace.
            handle = dlopen (path, RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr)
                return;
            entry = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
            if (entry != nullptr && clap_version_is_compatible (entry->clap_version) && entry->init (path))
            {
                initialised = true;
                // factory can still be null if get_factory returns null, which is why callers
                // assert on it.
                factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
            }
        }

        // deinit must come before dlclose, since the entry's code lives in the loaded image.
        ~Module()
        {
            if (initialised)
                entry->deinit();
            if (handle != nullptr)
                dlclose (handle);
        }

        void* handle = nullptr;
        const clap_plugin_entry_t* entry = nullptr;
        const clap_plugin_factory_t* factory = nullptr;
        bool initialised = false;
    };

    /** One loaded module for the whole test program, as a host keeps it. */
    inline const Module& sharedModule()
    {
        // Constructed on the first call and destroyed after main returns, so every Instance made
        // from it must already be gone by then.
        static Module module;
        return module;
    }

    /** Owns events of any type in one list, usable as CLAP input or output. */
    struct EventList
    {
        // The lambdas capture nothing, so they convert to the C function pointers; they reach this
        // list only through ctx.
        EventList()
        {
            in.ctx = this;
            in.size = [] (const clap_input_events_t* l) { return (uint32_t) self (l->ctx).events.size(); };
            in.get = [] (const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t*
            {
                auto& list = self (l->ctx);
                // An index past the end yields nullptr instead of reading out of range.
                return i < list.events.size() ? reinterpret_cast<const clap_event_header_t*> (list.events[i].data()) : nullptr;
            };
            out.ctx = this;
            out.try_push = [] (const clap_output_events_t* l, const clap_event_header_t* e)
            {
                auto& list = self (l->ctx);
                // Only a time earlier than the last stored event's sets the flag, e.g. times 10
                // then 5; equal times do not. It stays set until clear.
                if (! list.events.empty() && e->time < list.header (list.events.size() - 1).time)
                    list.outOfOrder = true;
                // Copies e->size bytes, so the type-specific fields after the header are kept, not
                // just the header.
                list.add (e, e->size);
                // A sysex buffer lives only for this call: keep a copy.
                if (e->space_id == CLAP_CORE_EVENT_SPACE_ID && e->type == CLAP_EVENT_MIDI_SYSEX)
                {
                    auto* s = reinterpret_cast<const clap_event_midi_sysex_t*> (e);
                    // Payloads collect in sysex in push order, apart from the events list.
                    list.sysex.emplace_back (s->buffer, s->buffer + s->size);
                }
                // Always accepts, so the plug-in never sees a full queue.
                return true;
            };
        }

        // A copy would keep ctx pointing at the source list; with the copy constructor deleted no
        // move constructor is declared, so lists cannot be moved either.
        EventList (const EventList&) = delete;

        template <typename Event>
        void add (const Event& e) { add (&e.header, sizeof (Event)); }

        void add (const void* e, size_t size)
        {
            const auto* bytes = static_cast<const uint8_t*> (e);
            events.emplace_back (bytes, bytes + size); // heap blocks keep events 8-byte aligned
        }

        // i must be below events.size(); there is no bounds check.
        const clap_event_header_t& header (size_t i) const { return *reinterpret_cast<const clap_event_header_t*> (events[i].data()); }

        // Event must be the struct matching type, since sizeof(Event) bytes are copied from each
        // matching stored event.
        template <typename Event>
        std::vector<Event> all (uint16_t type) const
        {
            std::vector<Event> result;
            for (size_t i = 0; i < events.size(); ++i)
                if (header (i).space_id == CLAP_CORE_EVENT_SPACE_ID && header (i).type == type)
                {
                    Event e;
                    std::memcpy (&e, events[i].data(), sizeof (Event));
                    result.push_back (e);
                }
            return result;
        }

        // Resetting outOfOrder too lets one list be reused block after block.
        void clear() { events.clear(); sysex.clear(); outOfOrder = false; }

        static EventList& self (void* ctx) { return *static_cast<EventList*> (ctx); }

        std::vector<std::vector<uint8_t>> events;
        std::vector<std::vector<uint8_t>> sysex;
        bool outOfOrder = false;
        clap_input_events_t in {};
        clap_output_events_t out {};
    };

    inline clap_event_header_t header (uint16_t type, uint32_t size, uint32_t time)
    {
        return { size, time, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
    }

    // The id rule hosts rely on across versions: 31 * h + c over the ID's
    // characters, in 32-bit unsigned arithmetic.
    inline clap_id hashOf (const char* id)
    {
        // Unsigned arithmetic wraps modulo 2^32, and the cast through uint8_t keeps bytes above
        // 127 positive. For "ab": h = 97, then 31 * 97 + 98 = 3105.
        uint32_t h = 0;
        for (auto* c = id; *c != 0; ++c)
            h = 31u * h + (uint32_t) (uint8_t) *c;
        return h;
    }

    /** A whole-tone SysEx dump named `name` (padded with spaces to ten bytes);
        every tone byte 0 except those in `tone`. */
    inline std::vector<uint8_t> toneDump (const char* name, std::initializer_list<std::pair<int, uint8_t>> tone = {})
    {
        // Seven fixed leading bytes, then 59 data bytes, then 0xf7: 67 bytes in all.
        std::vector<uint8_t> m { 0xf0, 0x41, 0x35, 0x00, 0x21, 0x20, 0x01 };
        std::vector<uint8_t> data (59, 0);
        for (size_t i = 0; i < 10; ++i)
            data[i] = (uint8_t) (i < std::strlen (name) ? name[i] : ' ');
        for (auto [number, value] : tone)
            data[(size_t) number] = value;
        m.insert (m.end(), data.begin(), data.end());
        m.push_back (0xf7);
        return m;
    }

    // The bytes must outlive the block that carries the event.
    inline clap_event_midi_sysex_t sysex (const std::vector<uint8_t>& bytes, uint32_t time)
    {
        clap_event_midi_sysex_t e {};
        e.header = header (CLAP_EVENT_MIDI_SYSEX, sizeof (e), time);
        e.buffer = bytes.data();
        e.size = (uint32_t) bytes.size();
        return e;
    }

    inline clap_event_note_t note (uint16_t type, int16_t key, double velocity, uint32_t time, int16_t channel = 0)
    {
        clap_event_note_t e {};
        e.header = header (type, sizeof (e), time);
        // -1 leaves the note without an id, so the plug-in can match it only by key and channel.
        e.note_id = -1;
        e.port_index = 0;
        e.channel = channel;
        e.key = key;
        e.velocity = velocity;
        return e;
    }

    inline clap_event_midi_t midi (uint8_t b0, uint8_t b1, uint8_t b2, uint32_t time)
    {
        clap_event_midi_t e {};
        e.header = header (CLAP_EVENT_MIDI, sizeof (e), time);
        e.data[0] = b0;
        e.data[1] = b1;
        e.data[2] = b2;
        return e;
    }

    inline clap_event_param_value_t paramValue (clap_id id, double value, uint32_t time = 0)
    {
        clap_event_param_value_t e {};
        e.header = header (CLAP_EVENT_PARAM_VALUE, sizeof (e), time);
        e.param_id = id;
        e.note_id = -1;
        // Each -1 here is the CLAP wildcard, so the value applies to the parameter as a whole
        // rather than to one note, port, channel or key.
        e.port_index = -1;
        e.channel = -1;
        e.key = -1;
        e.value = value;
        return e;
    }

    inline clap_event_note_expression_t expression (int32_t id, int16_t key, double value, uint32_t time = 0)
    {
        clap_event_note_expression_t e {};
        e.header = header (CLAP_EVENT_NOTE_EXPRESSION, sizeof (e), time);
        e.expression_id = id;
        e.note_id = -1;
        e.port_index = 0;
        e.channel = 0;
        e.key = key;
        e.value = value;
        return e;
    }

    /** The host side: what the plug-in can ask for, and a record of the asks. */
    struct Host
    {
        // With either flag false, extension answers null for that id, as a host lacking timers or
        // fd support would.
        explicit Host (bool offerTimers = true, bool offerFds = true) : withTimers (offerTimers), withFds (offerFds)
        {
            host.clap_version = { 1, 1, 6 }; // an older 1.x host must be fine
            host.host_data = this;
            host.name = "kiv clap loader";
            host.vendor = "tests";
            host.url = "";
            host.version = "1.0";
            // host_data is this, so the Host must stay at its address while a plug-in holds &host.
            host.get_extension = [] (const clap_host_t* h, const char* id) { return self (h).extension (id); };
            host.request_restart = [] (const clap_host_t* h) { ++self (h).restarts; };
            host.request_process = [] (const clap_host_t*) {};
            host.request_callback = [] (const clap_host_t* h) { ++self (h).callbacks; };

            params.rescan = [] (const clap_host_t* h, uint32_t flags) { self (h).rescans.push_back (flags); };
            params.clear = [] (const clap_host_t*, clap_id, uint32_t) {};
            params.request_flush = [] (const clap_host_t* h) { ++self (h).flushRequests; };
            state.mark_dirty = [] (const clap_host_t* h) { ++self (h).dirtyMarks; };
            latency.changed = [] (const clap_host_t* h) { ++self (h).latencyChanges; };
            timers.register_timer = [] (const clap_host_t* h, uint32_t period, clap_id* id)
            {
                auto& s = self (h);
                *id = s.nextTimer++;
                s.timerPeriods[*id] = period;
                return true;
            };
            // Fails for an id never registered or already removed.
            timers.unregister_timer = [] (const clap_host_t* h, clap_id id) { return self (h).timerPeriods.erase (id) == 1; };
            // Registering an fd twice fails; modify succeeds only for an fd in the set.
            fds.register_fd = [] (const clap_host_t* h, int fd, clap_posix_fd_flags_t) { return self (h).fdSet.insert (fd).second; };
            fds.modify_fd = [] (const clap_host_t* h, int fd, clap_posix_fd_flags_t) { return self (h).fdSet.count (fd) == 1; };
            fds.unregister_fd = [] (const clap_host_t* h, int fd) { return self (h).fdSet.erase (fd) == 1; };
            gui.resize_hints_changed = [] (const clap_host_t*) {};
            gui.request_resize = [] (const clap_host_t*, uint32_t, uint32_t) { return true; };
            gui.request_show = [] (const clap_host_t*) { return true; };
            gui.request_hide = [] (const clap_host_t*) { return true; };
            gui.closed = [] (const clap_host_t*, bool) {};
        }

        const void* extension (const char* id)
        {
            // Every asked id is recorded, even those answered with null, so tests can check what
            // the plug-in looked for.
            asked.insert (id);
            if (std::strcmp (id, CLAP_EXT_PARAMS) == 0) return &params;
            if (std::strcmp (id, CLAP_EXT_STATE) == 0) return &state;
            if (std::strcmp (id, CLAP_EXT_LATENCY) == 0) return &latency;
            if (std::strcmp (id, CLAP_EXT_GUI) == 0) return &gui;
            if (withTimers && std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0) return &timers;
            if (withFds && std::strcmp (id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &fds;
            return nullptr;
        }

        static Host& self (const clap_host_t* h) { return *static_cast<Host*> (h->host_data); }

        bool withTimers, withFds;
        clap_host_t host {};
        clap_host_params_t params {};
        clap_host_state_t state {};
        clap_host_latency_t latency {};
        clap_host_timer_support_t timers {};
        clap_host_posix_fd_support_t fds {};
        clap_host_gui_t gui {};

        std::set<std::string> asked;
        std::vector<uint32_t> rescans;
        std::map<clap_id, uint32_t> timerPeriods;
        std::set<int> fdSet;
        clap_id nextTimer = 1;
        int restarts = 0, callbacks = 0, flushRequests = 0, dirtyMarks = 0, latencyChanges = 0;
    };

    /** One plug-in instance from create to destroy, with a stereo output. */
    struct Instance
    {
        // If the factory is null or create_plugin fails, plugin stays null and initialised false,
        // and the destructor does nothing.
        Instance (const Module& module, Host& h, const char* id = "com.wembrook.kivq5r") : host (h)
        {
            if (module.factory != nullptr)
                plugin = module.factory->create_plugin (module.factory, &host.host, id);
            if (plugin != nullptr)
                initialised = plugin->init (plugin);
        }

        // Undoes only the steps start achieved, in reverse: stop_processing, then deactivate, then
        // destroy.
        ~Instance()
        {
            if (plugin == nullptr)
                return;
            if (processing)
                plugin->stop_processing (plugin);
            if (active)
                plugin->deactivate (plugin);
            plugin->destroy (plugin);
        }

        template <typename T>
        const T* extension (const char* id) const { return static_cast<const T*> (plugin->get_extension (plugin, id)); }

        bool start (double rate = 48000.0, uint32_t maxFrames = 512)
        {
            // Frames per block range from 1 to maxFrames, and process must not be given more
            // frames than maxFrames, since the buffers are sized to it.
            active = plugin->activate (plugin, rate, 1, maxFrames);
            // start_processing is tried only after a successful activate; start returns false if
            // either step fails.
            processing = active && plugin->start_processing (plugin);
            left.assign (maxFrames, 0.0f);
            right.assign (maxFrames, 0.0f);
            return processing;
        }

        /** Processes one block with `in`; output events land in `out`. */
        clap_process_status process (uint32_t frames, EventList& in, EventList& out, const clap_event_transport_t* transport = nullptr)
        {
            std::fill (left.begin(), left.end(), 123.0f); // a plug-in must overwrite every sample
            std::fill (right.begin(), right.end(), 123.0f);
            channels[0] = left.data();
            channels[1] = right.data();
            clap_audio_buffer_t output {};
            output.data32 = channels;
            output.channel_count = 2;
            // Starts with every bit set; whatever the plug-in leaves is read back after the call
            // into lastConstantMask.
            output.constant_mask = ~0ull;

            clap_process_t p {};
            p.steady_time = steadyTime;
            p.frames_count = frames;
            p.transport = transport;
            p.audio_outputs = &output;
            p.audio_outputs_count = 1;
            p.in_events = &in.in;
            p.out_events = &out.out;
            // p already holds the old value, so each block starts where the last ended: two
            // 512-frame blocks get 0 and 512.
            steadyTime += frames;
            const auto status = plugin->process (plugin, &p);
            lastConstantMask = output.constant_mask;
            return status;
        }

        Host& host;
        const clap_plugin_t* plugin = nullptr;
        bool initialised = false, active = false, processing = false;
        std::vector<float> left, right;
        float* channels[2] {};
        int64_t steadyTime = 0;
        uint64_t lastConstantMask = 0;
    };
}
