/*
 * Declares, in plain C layout inside extern "C", the CLAP plug-in ABI that the module exports and
 * uses. It covers the entry record, the factory that lists descriptors and creates instances, and
 * the plug-in and host objects as tables of function pointers. It also covers the per-block
 * process record with its audio buffers and event lists. A host goes from the entry's get_factory
 * to create_plugin and then to the plug-in's function pointers, each of which receives the plug-in
 * object, whose plugin_data pointer can carry per-instance state. Every event starts with a common
 * header whose size and type let a reader walk mixed lists, and the static_asserts at the end fail
 * the build if any size or offset drifts on Linux x86-64.
 */
#pragma once

// Our own declarations of the CLAP 1.2 plug-in ABI: entry, factory, plug-in
// and host objects, processing and events. Plain C layouts, natural alignment;
// the static_asserts pin every size and offset the module and the test loader
// rely on (Linux x86-64).

#include <cstddef>
#include <cstdint>

extern "C"
{

typedef uint32_t clap_id;
typedef int64_t clap_beattime;
typedef int64_t clap_sectime;

// Reserved id meaning "none". Because clap_id is unsigned 32-bit, this is 4294967295, the largest
// value, so real parameter and timer ids must stay below it; ClapParameterTable asserts this for
// its ids.
static constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;
static constexpr uint32_t CLAP_NAME_SIZE = 256;
static constexpr uint32_t CLAP_PATH_SIZE = 1024;
// Fixed-point scale for clap_beattime and clap_sectime: a stored value is beats or seconds times
// 2^31. For example, 1.5 beats is stored as 1.5 * 2147483648 = 3221225472, and an int64_t still
// holds about 4.29 billion beats before overflowing.
static constexpr int64_t CLAP_BEATTIME_FACTOR = 1LL << 31;
static constexpr int64_t CLAP_SECTIME_FACTOR = 1LL << 31;

// Major, minor and revision triple carried by the entry, the descriptors and the host object; only
// major takes part in the compatibility check.
typedef struct clap_version
{
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
} clap_version_t;

// The version we were written against; hosts accept any major >= 1.
static constexpr clap_version_t CLAP_VERSION = { 1, 2, 10 };

// Accepts any major of at least 1, so {1, 0, 0} and {2, 5, 0} both pass and only major 0 is
// refused; minor and revision are never looked at.
inline bool clap_version_is_compatible (clap_version_t v) { return v.major >= 1; }

struct clap_host;
struct clap_plugin;
struct clap_plugin_descriptor;

// Entry and factory --------------------------------------------------------

typedef struct clap_plugin_entry
{
    clap_version_t clap_version;
    // init receives the module's path and returns whether the module is usable. ClapEntry's
    // version refuses a null path and counts calls, and its factory creates nothing until init has
    // succeeded at least once.
    bool (*init) (const char* plugin_path);
    void (*deinit) (void);
    // Returns an untyped pointer that the caller casts according to the id it asked for; for
    // CLAP_PLUGIN_FACTORY_ID this is a clap_plugin_factory_t, and any other id gives null in
    // ClapEntry.
    const void* (*get_factory) (const char* factory_id);
} clap_plugin_entry_t;

static constexpr const char* CLAP_PLUGIN_FACTORY_ID = "clap.plugin-factory";

typedef struct clap_plugin_factory
{
    // The host asks for the count, reads descriptors for indexes 0 to count-1, then creates an
    // instance by descriptor id while passing its own host object. ClapEntry reports one plug-in
    // and returns null for any other index.
    uint32_t (*get_plugin_count) (const struct clap_plugin_factory* factory);
    const struct clap_plugin_descriptor* (*get_plugin_descriptor) (const struct clap_plugin_factory* factory, uint32_t index);
    const struct clap_plugin* (*create_plugin) (const struct clap_plugin_factory* factory,
                                                const struct clap_host* host,
                                                const char* plugin_id);
} clap_plugin_factory_t;

typedef struct clap_plugin_descriptor
{
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    // features ends at the first null pointer, as in { "instrument", "synthesizer", "stereo",
    // nullptr }, so readers must stop there rather than use a count.
    const char* const* features; // null-terminated
} clap_plugin_descriptor_t;

// Events ---------------------------------------------------------------------

typedef struct clap_event_header
{
    // size is the byte size of the whole event with its header, which lets a reader skip or copy
    // an event type it does not know. time is the sample offset of the event inside the current
    // block.
    uint32_t size;
    uint32_t time;
    // space_id selects the namespace that type is read in; the type values below belong to
    // CLAP_CORE_EVENT_SPACE_ID (0), which ClapParameterTable sets on every event it sends.
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
} clap_event_header_t;

static constexpr uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

enum : uint32_t
{
    CLAP_EVENT_IS_LIVE = 1u << 0,
    CLAP_EVENT_DONT_RECORD = 1u << 1,
};

enum : uint16_t
{
    // Types in the core space, each naming the struct that follows the header: 0 to 3 use
    // clap_event_note_t, 4 the note expression, 5 the parameter value, 6 the modulation, 7 and 8
    // the gesture struct, 9 the transport and 10 to 12 the MIDI structs.
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

typedef struct clap_event_note
{
    clap_event_header_t header;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    // key ends at byte 26, so 6 padding bytes move velocity to the 8-byte boundary at 32, making
    // the struct 40 bytes (checked below).
    double velocity;
} clap_event_note_t;

enum : int32_t
{
    CLAP_NOTE_EXPRESSION_VOLUME = 0,
    CLAP_NOTE_EXPRESSION_PAN = 1,
    CLAP_NOTE_EXPRESSION_TUNING = 2,
    CLAP_NOTE_EXPRESSION_VIBRATO = 3,
    CLAP_NOTE_EXPRESSION_EXPRESSION = 4,
    CLAP_NOTE_EXPRESSION_BRIGHTNESS = 5,
    CLAP_NOTE_EXPRESSION_PRESSURE = 6,
};

typedef struct clap_event_note_expression
{
    clap_event_header_t header;
    int32_t expression_id;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double value;
} clap_event_note_expression_t;

typedef struct clap_event_param_value
{
    clap_event_header_t header;
    clap_id param_id;
    // Opaque pointer the plug-in handed out in its parameter info. ClapParameterTable fills it
    // with its own entry but still looks parameters up by param_id, because hosts may send null
    // here.
    void* cookie;
    // note_id, port_index, channel and key narrow a change to one note or channel.
    // ClapParameterTable's outgoing events set all four to -1, so the change applies to the
    // parameter as a whole.
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    // After param_id at 16 come 4 padding bytes so cookie sits at 24; key ends at 42 and is padded
    // to 48 for value, giving 56 bytes.
    double value;
} clap_event_param_value_t;

typedef struct clap_event_param_mod
{
    clap_event_header_t header;
    clap_id param_id;
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    // Modulation offset, with the same addressing fields as a value event; the layout matches, so
    // amount sits where value does, at offset 48.
    double amount;
} clap_event_param_mod_t;

typedef struct clap_event_param_gesture
{
    clap_event_header_t header;
    // Only header and param_id: begin and end events bracket one user edit so the host can group
    // it. With 4-byte alignment and no pointer, the struct is 20 bytes with no tail padding.
    clap_id param_id;
} clap_event_param_gesture_t;

enum : uint32_t
{
    // Says which transport fields hold data: tempo is meaningful only with HAS_TEMPO, the beat
    // positions only with HAS_BEATS_TIMELINE, the second positions only with HAS_SECONDS_TIMELINE,
    // and the time signature only with HAS_TIME_SIGNATURE.
    CLAP_TRANSPORT_HAS_TEMPO = 1u << 0,
    CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 1u << 1,
    CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 1u << 2,
    CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 1u << 3,
    CLAP_TRANSPORT_IS_PLAYING = 1u << 4,
    CLAP_TRANSPORT_IS_RECORDING = 1u << 5,
    CLAP_TRANSPORT_IS_LOOP_ACTIVE = 1u << 6,
    CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 1u << 7,
};

typedef struct clap_event_transport
{
    clap_event_header_t header;
    uint32_t flags;
    // Positions are fixed-point values in the units above. After the 4-byte flags at 16, padding
    // brings song_pos_beats to 24; the eight 8-byte fields then end at 96, where bar_number and
    // the two signature halves fill the last 8 bytes.
    clap_beattime song_pos_beats;
    clap_sectime song_pos_seconds;
    double tempo;
    double tempo_inc;
    clap_beattime loop_start_beats;
    clap_beattime loop_end_beats;
    clap_sectime loop_start_seconds;
    clap_sectime loop_end_seconds;
    clap_beattime bar_start;
    int32_t bar_number;
    uint16_t tsig_num;
    uint16_t tsig_denom;
} clap_event_transport_t;

typedef struct clap_event_midi
{
    clap_event_header_t header;
    uint16_t port_index;
    // Raw MIDI 1.0 bytes, status byte first. data starts at 18, right after the 2-byte port, and
    // the 4-byte alignment pads the struct from 21 to 24 bytes.
    uint8_t data[3];
} clap_event_midi_t;

typedef struct clap_event_midi_sysex
{
    clap_event_header_t header;
    uint16_t port_index;
    // The message bytes live outside the event, so the event keeps a fixed size; 6 padding bytes
    // after port_index put the pointer at 24, and size counts the bytes behind it.
    const uint8_t* buffer;
    uint32_t size;
} clap_event_midi_sysex_t;

typedef struct clap_event_midi2
{
    clap_event_header_t header;
    uint16_t port_index;
    // Four 32-bit words of one MIDI 2.0 packet; 2 padding bytes after port_index align them at 20,
    // giving 36 bytes.
    uint32_t data[4];
} clap_event_midi2_t;

typedef struct clap_input_events
{
    void* ctx;
    // Read by index: size gives the count and get returns a header for any index below it. The
    // reader checks the header's space and type before treating it as a larger event.
    uint32_t (*size) (const struct clap_input_events* list);
    const clap_event_header_t* (*get) (const struct clap_input_events* list, uint32_t index);
} clap_input_events_t;

typedef struct clap_output_events
{
    void* ctx;
    // Takes an event by its header, whose size field tells the host how many bytes to read; the
    // bool reports whether the host accepted it.
    bool (*try_push) (const struct clap_output_events* list, const clap_event_header_t* event);
} clap_output_events_t;

// Processing -----------------------------------------------------------------

typedef int32_t clap_process_status;

enum : int32_t
{
    // Value returned by process: ERROR reports failure, CONTINUE keeps processing, and
    // CONTINUE_IF_NOT_QUIET lets the host stop once the output is silent. TAIL asks to run until
    // the effect's tail ends, and SLEEP lets the host stop calling until new events arrive.
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};

typedef struct clap_audio_buffer
{
    // data32 or data64 holds channel_count channel pointers. Bit i of constant_mask set means
    // channel i holds one value for the whole block, so mask 0b10 marks channel 1 as constant.
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    uint64_t constant_mask;
} clap_audio_buffer_t;

typedef struct clap_process
{
    int64_t steady_time;
    // Every buffer holds frames_count samples per channel, and event times fall inside 0 to
    // frames_count-1. transport may be null when the host supplies none.
    uint32_t frames_count;
    const clap_event_transport_t* transport;
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
} clap_process_t;

// Plug-in and host -------------------------------------------------------------

typedef struct clap_plugin
{
    // The host calls init once, then activate with the sample rate and the bounds on block size,
    // then start_processing, process and stop_processing on the audio thread, then deactivate, and
    // finally destroy.
    const clap_plugin_descriptor_t* desc;
    void* plugin_data;
    bool (*init) (const struct clap_plugin* plugin);
    void (*destroy) (const struct clap_plugin* plugin);
    bool (*activate) (const struct clap_plugin* plugin, double sample_rate, uint32_t min_frames_count, uint32_t max_frames_count);
    void (*deactivate) (const struct clap_plugin* plugin);
    bool (*start_processing) (const struct clap_plugin* plugin);
    void (*stop_processing) (const struct clap_plugin* plugin);
    void (*reset) (const struct clap_plugin* plugin);
    clap_process_status (*process) (const struct clap_plugin* plugin, const clap_process_t* process);
    const void* (*get_extension) (const struct clap_plugin* plugin, const char* id);
    void (*on_main_thread) (const struct clap_plugin* plugin);
} clap_plugin_t;

typedef struct clap_host
{
    clap_version_t clap_version;
    // host_data belongs to the host. request_callback asks the host to call the plug-in's
    // on_main_thread later, which is how ClapMainLoop picks up fd changes announced on other
    // threads.
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void* (*get_extension) (const struct clap_host* host, const char* extension_id);
    void (*request_restart) (const struct clap_host* host);
    void (*request_process) (const struct clap_host* host);
    void (*request_callback) (const struct clap_host* host);
} clap_host_t;

} // extern "C"

// Layout checks (Linux x86-64) -------------------------------------------------

static_assert (sizeof (bool) == 1);
// Each offset follows from natural alignment. For example, clap_plugin_entry_t puts init at 16
// because the 12-byte version is padded to the next 8-byte pointer boundary.
static_assert (sizeof (clap_version_t) == 12 && alignof (clap_version_t) == 4);
static_assert (sizeof (clap_plugin_entry_t) == 40);
static_assert (offsetof (clap_plugin_entry_t, init) == 16 && offsetof (clap_plugin_entry_t, get_factory) == 32);
static_assert (sizeof (clap_plugin_factory_t) == 24 && offsetof (clap_plugin_factory_t, create_plugin) == 16);
static_assert (sizeof (clap_plugin_descriptor_t) == 88);
static_assert (offsetof (clap_plugin_descriptor_t, id) == 16 && offsetof (clap_plugin_descriptor_t, version) == 64
               && offsetof (clap_plugin_descriptor_t, features) == 80);
static_assert (sizeof (clap_plugin_t) == 96);
static_assert (offsetof (clap_plugin_t, init) == 16 && offsetof (clap_plugin_t, process) == 72
               && offsetof (clap_plugin_t, on_main_thread) == 88);
static_assert (sizeof (clap_host_t) == 88);
static_assert (offsetof (clap_host_t, host_data) == 16 && offsetof (clap_host_t, version) == 48
               && offsetof (clap_host_t, get_extension) == 56 && offsetof (clap_host_t, request_callback) == 80);
static_assert (sizeof (clap_process_t) == 64);
static_assert (offsetof (clap_process_t, transport) == 16 && offsetof (clap_process_t, audio_inputs_count) == 40
               && offsetof (clap_process_t, in_events) == 48 && offsetof (clap_process_t, out_events) == 56);
static_assert (sizeof (clap_audio_buffer_t) == 32 && offsetof (clap_audio_buffer_t, channel_count) == 16
               && offsetof (clap_audio_buffer_t, constant_mask) == 24);
// Without pointers the header is 4-aligned and 16 bytes long: size at 0, time at 4, space_id at 8,
// type at 10 and flags at 12.
static_assert (sizeof (clap_event_header_t) == 16 && alignof (clap_event_header_t) == 4);
static_assert (offsetof (clap_event_header_t, space_id) == 8 && offsetof (clap_event_header_t, type) == 10
               && offsetof (clap_event_header_t, flags) == 12);
static_assert (sizeof (clap_event_note_t) == 40);
static_assert (offsetof (clap_event_note_t, note_id) == 16 && offsetof (clap_event_note_t, port_index) == 20
               && offsetof (clap_event_note_t, channel) == 22 && offsetof (clap_event_note_t, key) == 24
               && offsetof (clap_event_note_t, velocity) == 32);
static_assert (sizeof (clap_event_note_expression_t) == 40);
static_assert (offsetof (clap_event_note_expression_t, expression_id) == 16 && offsetof (clap_event_note_expression_t, note_id) == 20
               && offsetof (clap_event_note_expression_t, port_index) == 24 && offsetof (clap_event_note_expression_t, channel) == 26
               && offsetof (clap_event_note_expression_t, key) == 28 && offsetof (clap_event_note_expression_t, value) == 32);
static_assert (sizeof (clap_event_param_value_t) == 56);
static_assert (offsetof (clap_event_param_value_t, param_id) == 16 && offsetof (clap_event_param_value_t, cookie) == 24
               && offsetof (clap_event_param_value_t, note_id) == 32 && offsetof (clap_event_param_value_t, key) == 40
               && offsetof (clap_event_param_value_t, value) == 48);
static_assert (sizeof (clap_event_param_mod_t) == 56 && offsetof (clap_event_param_mod_t, amount) == 48);
static_assert (sizeof (clap_event_param_gesture_t) == 20 && offsetof (clap_event_param_gesture_t, param_id) == 16);
static_assert (sizeof (clap_event_transport_t) == 104);
static_assert (offsetof (clap_event_transport_t, flags) == 16 && offsetof (clap_event_transport_t, song_pos_beats) == 24
               && offsetof (clap_event_transport_t, tempo) == 40 && offsetof (clap_event_transport_t, loop_start_beats) == 56
               && offsetof (clap_event_transport_t, bar_start) == 88 && offsetof (clap_event_transport_t, bar_number) == 96
               && offsetof (clap_event_transport_t, tsig_num) == 100 && offsetof (clap_event_transport_t, tsig_denom) == 102);
static_assert (sizeof (clap_event_midi_t) == 24 && offsetof (clap_event_midi_t, port_index) == 16
               && offsetof (clap_event_midi_t, data) == 18);
static_assert (sizeof (clap_event_midi_sysex_t) == 40 && offsetof (clap_event_midi_sysex_t, buffer) == 24
               && offsetof (clap_event_midi_sysex_t, size) == 32);
static_assert (sizeof (clap_event_midi2_t) == 36 && offsetof (clap_event_midi2_t, data) == 20);
static_assert (sizeof (clap_input_events_t) == 24 && offsetof (clap_input_events_t, get) == 16);
static_assert (sizeof (clap_output_events_t) == 16 && offsetof (clap_output_events_t, try_push) == 8);
