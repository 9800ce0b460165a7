/*
 * Declares, with C layout, the extension tables that pass between a CLAP host and this plugin:
 * string identifiers looked up through get_extension, bit flags, and structs of function pointers.
 * Plugin-side tables are filled by the plugin and handed to the host; host-side tables come back
 * from the host and are called by the plugin. The static_asserts at the end pin each struct's size
 * and field offsets for Linux x86-64, so any change of field order or type that moves the binary
 * layout fails to compile.
 */
#pragma once

// Our own declarations of the CLAP 1.2 extensions the module offers or uses:
// ports, parameters, state, latency, render, GUI and the Linux main-loop
// helpers (timer and fd support), plus the host's log and thread check.

#include "platform/clap/ClapTypes.h"

// C linkage keeps these declarations in line with the C headers that hosts are built against.
extern "C"
{

// Each identifier is matched by its text, and as a static constant every translation unit holds
// its own copy, so lookups must compare with strcmp, not by pointer.
static constexpr const char* CLAP_EXT_AUDIO_PORTS = "clap.audio-ports";
static constexpr const char* CLAP_EXT_NOTE_PORTS = "clap.note-ports";
static constexpr const char* CLAP_EXT_PARAMS = "clap.params";
static constexpr const char* CLAP_EXT_STATE = "clap.state";
static constexpr const char* CLAP_EXT_LATENCY = "clap.latency";
static constexpr const char* CLAP_EXT_RENDER = "clap.render";
static constexpr const char* CLAP_EXT_GUI = "clap.gui";
static constexpr const char* CLAP_EXT_TIMER_SUPPORT = "clap.timer-support";
static constexpr const char* CLAP_EXT_POSIX_FD_SUPPORT = "clap.posix-fd-support";
static constexpr const char* CLAP_EXT_THREAD_CHECK = "clap.thread-check";
static constexpr const char* CLAP_EXT_LOG = "clap.log";

// Audio ports ------------------------------------------------------------------

static constexpr const char* CLAP_PORT_MONO = "mono";
// clap_audio_port_info::port_type points at one of these strings; a stereo port goes with a
// channel_count of 2.
static constexpr const char* CLAP_PORT_STEREO = "stereo";

enum : uint32_t
{
    // These bits are OR'ed into clap_audio_port_info::flags and must keep the bit positions the
    // host reads.
    CLAP_AUDIO_PORT_IS_MAIN = 1u << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1u << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1u << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1u << 3,
};

// A 4-byte id at 0, name at 4 and flags at 260 make name 256 bytes; channel_count ends at 268, so
// 4 bytes of padding put port_type at 272, and in_place_pair at 280 plus 4 trailing bytes give
// 288.
typedef struct clap_audio_port_info
{
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;
    clap_id in_place_pair;
} clap_audio_port_info_t;

// The host calls get with indexes below count for the same is_input; get fills *info and its bool
// reports success.
typedef struct clap_plugin_audio_ports
{
    uint32_t (*count) (const clap_plugin_t* plugin, bool is_input);
    bool (*get) (const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_audio_port_info_t* info);
} clap_plugin_audio_ports_t;

// Note ports -------------------------------------------------------------------

enum : uint32_t
{
    // A note port lists every dialect it accepts as OR'ed bits in supported_dialects and names one
    // of them in preferred_dialect.
    CLAP_NOTE_DIALECT_CLAP = 1u << 0,
    CLAP_NOTE_DIALECT_MIDI = 1u << 1,
    CLAP_NOTE_DIALECT_MIDI_MPE = 1u << 2,
    CLAP_NOTE_DIALECT_MIDI2 = 1u << 3,
};

// 12 bytes of id and dialect fields plus the 256-byte name give 268, with only 4-byte alignment
// since no field needs 8.
typedef struct clap_note_port_info
{
    clap_id id;
    uint32_t supported_dialects;
    uint32_t preferred_dialect;
    char name[CLAP_NAME_SIZE];
} clap_note_port_info_t;

typedef struct clap_plugin_note_ports
{
    uint32_t (*count) (const clap_plugin_t* plugin, bool is_input);
    bool (*get) (const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_note_port_info_t* info);
} clap_plugin_note_ports_t;

// Parameters -------------------------------------------------------------------

enum : uint32_t
{
    // The values jump from bit 10 to bit 15; each bit must keep the host's position, since the
    // flags travel as a raw uint32_t.
    CLAP_PARAM_IS_STEPPED = 1u << 0,
    CLAP_PARAM_IS_PERIODIC = 1u << 1,
    CLAP_PARAM_IS_HIDDEN = 1u << 2,
    CLAP_PARAM_IS_READONLY = 1u << 3,
    CLAP_PARAM_IS_BYPASS = 1u << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1u << 5,
    CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1u << 6,
    CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1u << 7,
    CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1u << 8,
    CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1u << 9,
    CLAP_PARAM_IS_MODULATABLE = 1u << 10,
    CLAP_PARAM_REQUIRES_PROCESS = 1u << 15,
    CLAP_PARAM_IS_ENUM = 1u << 16,
};

enum : uint32_t
{
    // Bits for the flags argument of clap_host_params::rescan; they may be OR'ed together.
    CLAP_PARAM_RESCAN_VALUES = 1u << 0,
    CLAP_PARAM_RESCAN_TEXT = 1u << 1,
    CLAP_PARAM_RESCAN_INFO = 1u << 2,
    CLAP_PARAM_RESCAN_ALL = 1u << 3,
};

// cookie is an opaque pointer; with name at 16 and min_value at 1296, module spans 1024 bytes, and
// the three doubles fill 1296 to 1320.
typedef struct clap_param_info
{
    clap_id id;
    uint32_t flags;
    void* cookie;
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE];
    double min_value;
    double max_value;
    double default_value;
} clap_param_info_t;

// Six 8-byte pointers give 48, with flush last at 40; the host calls by position, so member order
// matters, not just the names.
typedef struct clap_plugin_params
{
    uint32_t (*count) (const clap_plugin_t* plugin);
    bool (*get_info) (const clap_plugin_t* plugin, uint32_t param_index, clap_param_info_t* param_info);
    bool (*get_value) (const clap_plugin_t* plugin, clap_id param_id, double* out_value);
    // out_buffer_capacity bounds what value_to_text may write into out_buffer.
    bool (*value_to_text) (const clap_plugin_t* plugin, clap_id param_id, double value, char* out_buffer, uint32_t out_buffer_capacity);
    bool (*text_to_value) (const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text, double* out_value);
    void (*flush) (const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out);
} clap_plugin_params_t;

typedef struct clap_host_params
{
    void (*rescan) (const clap_host_t* host, uint32_t flags);
    void (*clear) (const clap_host_t* host, clap_id param_id, uint32_t flags);
    void (*request_flush) (const clap_host_t* host);
} clap_host_params_t;

// State --------------------------------------------------------------------------

typedef struct clap_istream
{
    void* ctx;
    // A count below size is not an error by itself, so a reader that needs a fixed amount keeps
    // calling read until it has it or sees 0 or -1.
    int64_t (*read) (const struct clap_istream* stream, void* buffer, uint64_t size); // 0 = end, -1 = error
} clap_istream_t;

typedef struct clap_ostream
{
    void* ctx;
    // As with read, write may take fewer bytes than size, so a writer keeps calling it with the
    // rest.
    int64_t (*write) (const struct clap_ostream* stream, const void* buffer, uint64_t size); // -1 = error
} clap_ostream_t;

typedef struct clap_plugin_state
{
    // Both take the stream tables above; ctx belongs to whoever made the stream and is only handed
    // back to that stream's own function.
    bool (*save) (const clap_plugin_t* plugin, const clap_ostream_t* stream);
    bool (*load) (const clap_plugin_t* plugin, const clap_istream_t* stream);
} clap_plugin_state_t;

typedef struct clap_host_state
{
    void (*mark_dirty) (const clap_host_t* host);
} clap_host_state_t;

// Latency and render ---------------------------------------------------------------

typedef struct clap_plugin_latency
{
    uint32_t (*get) (const clap_plugin_t* plugin);
} clap_plugin_latency_t;

typedef struct clap_host_latency
{
    void (*changed) (const clap_host_t* host);
} clap_host_latency_t;

// Modes passed to clap_plugin_render::set, whose bool tells the host whether the mode was taken.
enum : int32_t
{
    CLAP_RENDER_REALTIME = 0,
    CLAP_RENDER_OFFLINE = 1,
};

typedef struct clap_plugin_render
{
    bool (*has_hard_realtime_requirement) (const clap_plugin_t* plugin);
    bool (*set) (const clap_plugin_t* plugin, int32_t mode);
} clap_plugin_render_t;

// GUI ------------------------------------------------------------------------------

static constexpr const char* CLAP_WINDOW_API_X11 = "x11";

// unsigned long matches the X11 Window id, 8 bytes on Linux x86-64, so it fits the union beside
// the pointers.
typedef unsigned long clap_xwnd;

// api says which union member is meaningful, for example CLAP_WINDOW_API_X11 selects x11; the
// 8-byte union puts x11 at 8 and the struct at 16 bytes.
typedef struct clap_window
{
    const char* api;
    union
    {
        void* cocoa;
        clap_xwnd x11;
        void* win32;
        void* ptr;
    };
} clap_window_t;

// The three bools take bytes 0 to 2, one padding byte aligns aspect_ratio_width to 4, and the
// struct ends at 12.
typedef struct clap_gui_resize_hints
{
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
} clap_gui_resize_hints_t;

// Fifteen pointers give 120; set_parent is the eleventh at 80 and hide the fifteenth at 112, so
// inserting or reordering members shifts every later entry.
typedef struct clap_plugin_gui
{
    bool (*is_api_supported) (const clap_plugin_t* plugin, const char* api, bool is_floating);
    bool (*get_preferred_api) (const clap_plugin_t* plugin, const char** api, bool* is_floating);
    bool (*create) (const clap_plugin_t* plugin, const char* api, bool is_floating);
    void (*destroy) (const clap_plugin_t* plugin);
    bool (*set_scale) (const clap_plugin_t* plugin, double scale);
    bool (*get_size) (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*can_resize) (const clap_plugin_t* plugin);
    bool (*get_resize_hints) (const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
    // adjust_size reads and rewrites *width and *height in place, unlike set_size, which takes
    // them by value.
    bool (*adjust_size) (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*set_size) (const clap_plugin_t* plugin, uint32_t width, uint32_t height);
    bool (*set_parent) (const clap_plugin_t* plugin, const clap_window_t* window);
    bool (*set_transient) (const clap_plugin_t* plugin, const clap_window_t* window);
    void (*suggest_title) (const clap_plugin_t* plugin, const char* title);
    bool (*show) (const clap_plugin_t* plugin);
    bool (*hide) (const clap_plugin_t* plugin);
} clap_plugin_gui_t;

typedef struct clap_host_gui
{
    void (*resize_hints_changed) (const clap_host_t* host);
    bool (*request_resize) (const clap_host_t* host, uint32_t width, uint32_t height);
    bool (*request_show) (const clap_host_t* host);
    bool (*request_hide) (const clap_host_t* host);
    void (*closed) (const clap_host_t* host, bool was_destroyed);
} clap_host_gui_t;

// Main-loop helpers on Linux ---------------------------------------------------------

typedef struct clap_plugin_timer_support
{
    void (*on_timer) (const clap_plugin_t* plugin, clap_id timer_id);
} clap_plugin_timer_support_t;

// register_timer writes the new id through timer_id; the host passes that id to
// clap_plugin_timer_support::on_timer, and unregister_timer takes it back.
typedef struct clap_host_timer_support
{
    bool (*register_timer) (const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);
    bool (*unregister_timer) (const clap_host_t* host, clap_id timer_id);
} clap_host_timer_support_t;

typedef uint32_t clap_posix_fd_flags_t;

enum : uint32_t
{
    // OR'ed into clap_posix_fd_flags_t both when a descriptor is registered or modified and in the
    // flags on_fd reports.
    CLAP_POSIX_FD_READ = 1u << 0,
    CLAP_POSIX_FD_WRITE = 1u << 1,
    CLAP_POSIX_FD_ERROR = 1u << 2,
};

typedef struct clap_plugin_posix_fd_support
{
    void (*on_fd) (const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
} clap_plugin_posix_fd_support_t;

typedef struct clap_host_posix_fd_support
{
    bool (*register_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (*modify_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (*unregister_fd) (const clap_host_t* host, int fd);
} clap_host_posix_fd_support_t;

// Host services ------------------------------------------------------------------------

typedef struct clap_host_thread_check
{
    // Lets the plugin ask the host which thread a call is running on.
    bool (*is_main_thread) (const clap_host_t* host);
    bool (*is_audio_thread) (const clap_host_t* host);
} clap_host_thread_check_t;

enum : int32_t
{
    // Severities passed as the int32_t of clap_host_log::log; the last two report broken protocol
    // use rather than ordinary messages.
    CLAP_LOG_DEBUG = 0,
    CLAP_LOG_INFO = 1,
    CLAP_LOG_WARNING = 2,
    CLAP_LOG_ERROR = 3,
    CLAP_LOG_FATAL = 4,
    CLAP_LOG_HOST_MISBEHAVING = 5,
    CLAP_LOG_PLUGIN_MISBEHAVING = 6,
};

typedef struct clap_host_log
{
    void (*log) (const clap_host_t* host, int32_t severity, const char* msg);
} clap_host_log_t;

} // extern "C"

// Layout checks (Linux x86-64) -------------------------------------------------------------

static_assert (sizeof (clap_audio_port_info_t) == 288);
static_assert (offsetof (clap_audio_port_info_t, name) == 4 && offsetof (clap_audio_port_info_t, flags) == 260
               && offsetof (clap_audio_port_info_t, channel_count) == 264 && offsetof (clap_audio_port_info_t, port_type) == 272
               && offsetof (clap_audio_port_info_t, in_place_pair) == 280);
// Function tables count in 8-byte pointers: two for each ports table and the state table, one for
// each single-function table.
static_assert (sizeof (clap_plugin_audio_ports_t) == 16);
static_assert (sizeof (clap_note_port_info_t) == 268 && alignof (clap_note_port_info_t) == 4);
static_assert (offsetof (clap_note_port_info_t, supported_dialects) == 4 && offsetof (clap_note_port_info_t, preferred_dialect) == 8
               && offsetof (clap_note_port_info_t, name) == 12);
static_assert (sizeof (clap_plugin_note_ports_t) == 16);
static_assert (sizeof (clap_param_info_t) == 1320);
static_assert (offsetof (clap_param_info_t, flags) == 4 && offsetof (clap_param_info_t, cookie) == 8
               && offsetof (clap_param_info_t, name) == 16 && offsetof (clap_param_info_t, module) == 272
               && offsetof (clap_param_info_t, min_value) == 1296 && offsetof (clap_param_info_t, max_value) == 1304
               && offsetof (clap_param_info_t, default_value) == 1312);
static_assert (sizeof (clap_plugin_params_t) == 48 && offsetof (clap_plugin_params_t, flush) == 40);
static_assert (sizeof (clap_host_params_t) == 24);
static_assert (sizeof (clap_istream_t) == 16 && sizeof (clap_ostream_t) == 16);
static_assert (sizeof (clap_plugin_state_t) == 16 && sizeof (clap_host_state_t) == 8);
static_assert (sizeof (clap_plugin_latency_t) == 8 && sizeof (clap_host_latency_t) == 8);
static_assert (sizeof (clap_plugin_render_t) == 16);
static_assert (sizeof (clap_window_t) == 16 && offsetof (clap_window_t, x11) == 8);
static_assert (sizeof (clap_gui_resize_hints_t) == 12 && offsetof (clap_gui_resize_hints_t, aspect_ratio_width) == 4
               && offsetof (clap_gui_resize_hints_t, aspect_ratio_height) == 8);
static_assert (sizeof (clap_plugin_gui_t) == 120 && offsetof (clap_plugin_gui_t, set_parent) == 80
               && offsetof (clap_plugin_gui_t, hide) == 112);
static_assert (sizeof (clap_host_gui_t) == 40);
static_assert (sizeof (clap_plugin_timer_support_t) == 8 && sizeof (clap_host_timer_support_t) == 16);
static_assert (sizeof (clap_plugin_posix_fd_support_t) == 8 && sizeof (clap_host_posix_fd_support_t) == 24);
static_assert (sizeof (clap_host_thread_check_t) == 16 && sizeof (clap_host_log_t) == 8);
