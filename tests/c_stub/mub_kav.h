/*
 * A stand-in for the device runtime's public header, written for kavc's own
 * tests: it declares just what the generated objects headers name, so that
 * they can be compiled (and their inline code run) without the runtime.
 * Field orders follow the designated initialisers the generator writes,
 * which C++ requires to be in declaration order.
 */
#ifndef KAVC_TEST_MUB_KAV_STUB_H
#define KAVC_TEST_MUB_KAV_STUB_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* MUB_OK is zero, so a result used bare as a condition is false on success and true on failure. In
   C++ this enum takes no plain integer without a cast, so a mub_kav_err_t cannot be returned
   directly where a mub_err_t is declared, though the reverse converts silently. */
typedef enum {
    MUB_OK = 0,
    MUB_ERR_INVALID_ARG = 1,
    MUB_ERR_NO_MEM = 2,
    MUB_ERR_INVALID_SIZE = 3,
} mub_err_t;
/* A plain integer rather than an enum, so its error constants are made by casting, as
   MUB_KAV_ERR_INVALID_ARG is below. Prototypes here use one or the other of the two result types,
   and inline code that returns a call's result has to match it. */
typedef int32_t mub_kav_err_t;

/* Left incomplete on purpose of use through a pointer: code that includes this header can hold and
   pass a handle but cannot take the size of the object or read its members. */
typedef struct mub_kav mub_kav;
typedef mub_kav *mub_kav_handle_t;
/* Component and property keys are aliases of the same integer type, so the compiler does not
   notice when the two are swapped in a call. The prototypes below keep one order: component key
   first, then property key. */
typedef uint32_t kav_component_key_t;
typedef uint32_t kav_property_key_t;
typedef uint8_t mub_kav_ease_t;

typedef enum { KAV_VALUE_I32, KAV_VALUE_U32, KAV_VALUE_BOOL, KAV_VALUE_COLOR } kav_value_type_t;
/* The members of the union share storage, so type and the matching member must be set together. An
   initialiser without a designator inside data fills i32, the first member; a boolean or a color
   needs its member named. */
typedef struct {
    kav_value_type_t type;
    union {
        int32_t i32;
        uint32_t u32;
        bool boolean;
        uint32_t color;
    } data;
} kav_value_t;

/* Counted from zero, so VALUE is 0 and RESOURCE is 6, which fits the 8-bit prop of
   kav_component_prop_t. */
enum {
    KAV_COMPONENT_PROP_VALUE, KAV_COMPONENT_PROP_TEXT, KAV_COMPONENT_PROP_COLOR, KAV_COMPONENT_PROP_VISIBLE,
    KAV_COMPONENT_PROP_CHECKED, KAV_COMPONENT_PROP_ENABLED, KAV_COMPONENT_PROP_RESOURCE,
};
/* This numbering is not that of the KAV_COMPONENT_PROP_ constants, although some words recur: TEXT
   is 1 there and 2 here, RESOURCE is 6 there and 5 here. A prop number therefore cannot be copied
   into storage. */
enum {
    KAV_PROPERTY_STORAGE_I32, KAV_PROPERTY_STORAGE_U32, KAV_PROPERTY_STORAGE_TEXT, KAV_PROPERTY_STORAGE_COLOR,
    KAV_PROPERTY_STORAGE_VISIBLE, KAV_PROPERTY_STORAGE_RESOURCE,
};
/* DIRECT is 0, so an initialiser that leaves codec out selects it. */
enum {
    KAV_PROPERTY_CODEC_DIRECT, KAV_PROPERTY_CODEC_BOOL_0_1, KAV_PROPERTY_CODEC_BOOL_0_100,
    KAV_PROPERTY_CODEC_RANGE_0_100,
};

/* Both limits are unsigned whatever value_type says. A limit of -10 has to be cast and is held as
   4294967286; without the cast, a braced initialiser with that constant is a narrowing error in
   C++. */
typedef struct {
    uint8_t prop;
    uint8_t reserved;
    uint16_t bind;
    uint16_t property_ref;
    uint8_t value_type;
    uint8_t storage;
    uint8_t codec;
    uint8_t flags;
    uint16_t reserved2;
    kav_property_key_t key;
    uint32_t min_value;
    uint32_t max_value;
} kav_component_prop_t;

enum {
    KAV_COMPONENT_KIND_GENERIC, KAV_COMPONENT_KIND_RANGE, KAV_COMPONENT_KIND_LIST, KAV_COMPONENT_KIND_GRID,
    KAV_COMPONENT_KIND_WHEEL, KAV_COMPONENT_KIND_DRAWER, KAV_COMPONENT_KIND_TOGGLE, KAV_COMPONENT_KIND_DROPDOWN,
    KAV_COMPONENT_KIND_DROPDOWN_DYNAMIC, KAV_COMPONENT_KIND_PAGE_FLOW, KAV_COMPONENT_KIND_STACK_VIEW,
    KAV_COMPONENT_KIND_MESSAGE_LIST,
};

/* config is untyped, so kind is the member that can tell a reader which configuration struct to
   expect behind it; a mismatch between the two would compile. props is a bare pointer and its
   length travels separately in prop_count. */
typedef struct {
    kav_component_key_t key;
    uint8_t kind;
    uint16_t prop_count;
    uint8_t reserved;
    const kav_component_prop_t *props;
    const void *config;
} kav_component_entry_t;
/* entry is 16 bits wide while the directory's count is a size_t, so a route cannot hold a number
   above 65535. */
typedef struct { uint16_t bind; uint16_t entry; } kav_component_route_t;
/* The same shape as kav_component_route_t but a distinct type, so a table keyed by bind cannot be
   put where one keyed by property_ref is expected without a diagnostic. */
typedef struct { uint16_t property_ref; uint16_t entry; } kav_component_property_route_t;
/* Three tables, each a pointer with its own length beside it. The pointers are to const data that
   this struct does not contain, so the tables must outlive the directory that names them. */
typedef struct {
    const kav_component_entry_t *entries;
    size_t count;
    const kav_component_route_t *routes;
    size_t route_count;
    const kav_component_property_route_t *property_routes;
    size_t property_route_count;
} kav_component_directory_t;

/* The largest value a uint16_t holds, which leaves 0 as an ordinary slot number. An initialiser
   that omits vis_slot therefore yields slot 0 and not this marker, which has to be written out. */
#define KAV_LIST_VIS_SLOT_NONE 0xFFFFu
typedef struct {
    uint16_t template_id;
    int16_t x, y;
    uint16_t width, height, row_height;
    uint32_t item_count;
    uint16_t transform_group_ref;
    bool scroll_snapshot;
    bool snap_disabled;
    bool cyclic;
    uint16_t vis_slot;
    const char *const *items;
} kav_list_config_t;
/* The list settings are embedded as the first member, so in C a pointer to this struct can be
   converted to a pointer to its kav_list_config_t. Moving list from the front would break such a
   conversion. */
typedef struct {
    kav_list_config_t list;
    uint16_t columns, cell_width, cell_height, column_gap, row_gap, resource_slot, text_slot;
} kav_grid_config_t;
/* As in the grid, list stays first. The slots and measures are 16-bit and the four colors 32-bit,
   so a color put among the slots would lose its upper half. */
typedef struct {
    kav_list_config_t list;
    uint16_t bubble_x_slot, bubble_w_slot, bubble_h_slot, bubble_color_slot;
    uint16_t text_slot, text_color_slot, padding_x, padding_y;
    uint16_t gap, side_margin, max_bubble_width, max_message_height;
    uint32_t incoming_color, outgoing_color, incoming_text_color, outgoing_text_color;
} kav_message_list_config_t;
/* The limits are signed here, unlike those of kav_component_prop_t, so -10 is written as it is,
   without a cast. */
typedef struct { int32_t min; int32_t max; } kav_range_config_t;
typedef struct {
    uint16_t text_bind;
    uint16_t option_count;
    const char *const *options;
} kav_dropdown_config_t;
/* option_text_binds carries no length of its own; the only element count in the struct is
   base.option_count. option_text_max_bytes is a size and not a number of elements. */
typedef struct {
    kav_dropdown_config_t base;
    const uint16_t *option_text_binds;
    uint16_t option_text_max_bytes;
} kav_dropdown_text_config_t;
typedef enum { KAV_GESTURE_AXIS_HORIZONTAL, KAV_GESTURE_AXIS_VERTICAL } kav_gesture_axis_t;
/* cyclic and stop_anywhere are bytes, not bool as in the list configuration: 2 stays 2 instead of
   becoming true, so a comparison with 1 differs from a test for nonzero. */
typedef struct {
    uint16_t group_id;
    int16_t x, y;
    uint16_t width, height, page_count;
    int32_t selected;
    kav_gesture_axis_t axis;
    uint8_t cyclic, stop_anywhere;
    uint16_t page_extent;
    uint16_t vis_slot_ref;
} kav_page_flow_config_t;
typedef enum { KAV_STACK_VIEW_EASE_LINEAR, KAV_STACK_VIEW_EASE_OUT, KAV_STACK_VIEW_EASE_IN_OUT } kav_stack_view_ease_t;
/* The easing is an enum of its own, not the 8-bit mub_kav_ease_t that the animation calls take.
   Omitted from an initialiser, it is 0, KAV_STACK_VIEW_EASE_LINEAR. */
typedef struct {
    uint16_t group_id;
    int16_t x, y;
    uint16_t width, height, page_count;
    int32_t initial_page;
    kav_gesture_axis_t axis;
    int32_t capacity;
    int32_t transition_ms;
    kav_stack_view_ease_t transition_easing;
} kav_stack_view_config_t;
typedef enum { KAV_DRAWER_EDGE_LEFT, KAV_DRAWER_EDGE_RIGHT, KAV_DRAWER_EDGE_TOP, KAV_DRAWER_EDGE_BOTTOM } kav_drawer_edge_t;
/* KAV_DRAWER_EDGE_LEFT is 0, so a drawer whose initialiser omits edge gets the left one. */
typedef struct {
    uint16_t group_id;
    int16_t x, y;
    uint16_t width, height;
    kav_drawer_edge_t edge;
    uint8_t initially_open;
} kav_drawer_config_t;

typedef struct { uint32_t key; uint8_t kind; } mub_kav_component_info_t;
/* List and grid handles point to different incomplete structs, so passing one for the other is
   caught at compile time. Message lists share the list handle. */
typedef struct mub_kav_list_state *mub_kav_list_t;
typedef struct mub_kav_grid_state *mub_kav_grid_t;
/* This has the same signature as the grid callback, so unlike the handles the two callback types
   are interchangeable to the compiler. user_ctx is untyped, and the callback has to cast it back
   to what was registered. */
typedef void (*mub_kav_list_bind_cb_t)(mub_kav_handle_t kav, uint32_t index, void *user_ctx);
typedef void (*mub_kav_grid_bind_cb_t)(mub_kav_handle_t kav, uint32_t index, void *user_ctx);
typedef struct mub_kav_message_source mub_kav_message_source_t;
typedef struct { uint32_t loops; uint8_t ease; } mub_kav_animation_config_t;
/* The value is stored inline, while the single-property setter takes a pointer to one. Each
   element also names its own component, so one array can address several components. */
typedef struct {
    kav_component_key_t component;
    kav_property_key_t property;
    kav_value_t value;
} kav_component_property_update_t;

/* bounds is a nested struct and needs its own braces in an initialiser. visible_slots is only a
   pointer, so visible_slot_count must be kept in step with the array. */
typedef struct {
    uint32_t scene_content_id;
    struct { int32_t x1, y1, x2, y2; } bounds;
    uint16_t group_ref;
    const uint16_t *visible_slots;
    uint32_t visible_slot_count;
    uint16_t width_slot_ref;
    uint16_t height_slot_ref;
    int32_t width_min, width_max, height_min, height_max;
} mub_kav_visibility_target_t;

typedef struct {
    const uint16_t *point_binds;
    uint32_t scene_content_id;
    uint16_t capacity;
    int16_t plot_top, plot_bottom;
    int32_t value_min, value_max;
} mub_kav_chart_series_t;

/* The observer returns nothing, so it has no way to report a failure or a decision through its
   result. */
typedef void (*mub_kav_pointer_observer_t)(mub_kav_handle_t kav, int32_t x, int32_t y, bool pressed, void *user_ctx);

/* Scene switching, as the API cards suggest it. */
typedef enum {
    MUB_KAV_NO_TRANSITION = 0,
} mub_kav_transition_t;
mub_err_t mub_kav_goto_scene(mub_kav_handle_t kav, uint16_t scene_id, mub_kav_transition_t transition);

/* As with the other prototypes here, there is no body: a check that only compiles succeeds, but a
   program that calls it must supply a definition when linking. The result arrives through out, and
   the return value carries the status. */
mub_err_t mub_kav_component_get_info(mub_kav_handle_t kav, kav_component_key_t key, mub_kav_component_info_t *out);
/* Returns the handle itself instead of a status. Binding comes before the two calls below, because
   they take that handle. */
mub_kav_grid_t mub_kav_grid_bind_component(mub_kav_handle_t kav, kav_component_key_t key, mub_kav_grid_bind_cb_t cb, void *ctx);
mub_err_t mub_kav_grid_set_total(mub_kav_handle_t kav, mub_kav_grid_t grid, uint32_t total);
mub_err_t mub_kav_grid_refresh(mub_kav_handle_t kav, mub_kav_grid_t grid);
mub_kav_list_t mub_kav_list_bind_component(mub_kav_handle_t kav, kav_component_key_t key, mub_kav_list_bind_cb_t cb, void *ctx);
mub_err_t mub_kav_list_set_total(mub_kav_handle_t kav, mub_kav_list_t list, uint32_t total);
mub_err_t mub_kav_list_refresh(mub_kav_handle_t kav, mub_kav_list_t list);
/* A message list takes a source object where a plain list takes a callback and context, yet it
   returns the same handle type as mub_kav_list_bind_component. */
mub_kav_list_t mub_kav_message_list_bind_component(mub_kav_handle_t kav, kav_component_key_t key, const mub_kav_message_source_t *source);
mub_err_t mub_kav_message_list_changed(mub_kav_handle_t kav, mub_kav_list_t list, uint32_t prepended_count);

mub_err_t mub_kav_component_get_value(mub_kav_handle_t kav, kav_component_key_t key, int32_t *out);
mub_err_t mub_kav_component_set_value(mub_kav_handle_t kav, kav_component_key_t key, int32_t value);
mub_err_t mub_kav_component_get_color(mub_kav_handle_t kav, kav_component_key_t key, uint32_t *out);
mub_err_t mub_kav_component_set_color(mub_kav_handle_t kav, kav_component_key_t key, uint32_t value);
mub_err_t mub_kav_component_get_visible(mub_kav_handle_t kav, kav_component_key_t key, bool *out);
mub_err_t mub_kav_component_set_visible(mub_kav_handle_t kav, kav_component_key_t key, bool value);
mub_err_t mub_kav_component_get_checked(mub_kav_handle_t kav, kav_component_key_t key, bool *out);
mub_err_t mub_kav_component_set_checked(mub_kav_handle_t kav, kav_component_key_t key, bool value);
mub_err_t mub_kav_component_get_enabled(mub_kav_handle_t kav, kav_component_key_t key, bool *out);
mub_err_t mub_kav_component_set_enabled(mub_kav_handle_t kav, kav_component_key_t key, bool value);
mub_err_t mub_kav_component_get_position(mub_kav_handle_t kav, kav_component_key_t key, int32_t *x, int32_t *y);
mub_err_t mub_kav_component_set_position(mub_kav_handle_t kav, kav_component_key_t key, int32_t x, int32_t y);
/* The parameter types equal those of mub_kav_component_set_position, so offsets passed to the
   wrong one of the two still compile. */
mub_err_t mub_kav_component_translate(mub_kav_handle_t kav, kav_component_key_t key, int32_t dx, int32_t dy);
/* duration_ms and ease are both integers, and ease has 8 bits. If the two are swapped, a duration
   of 300 silently becomes ease 44, which is 300 - 256. */
mub_err_t mub_kav_component_animate_position_to(mub_kav_handle_t kav, kav_component_key_t key, int32_t x, int32_t y,
                                                uint32_t duration_ms, mub_kav_ease_t ease);
mub_err_t mub_kav_component_stop_position_animation(mub_kav_handle_t kav, kav_component_key_t key);
/* The color is given as RGB888, eight bits per channel, so #305070 is 0x305070.
   mub_kav_component_set_color names no such format for its value. */
mub_err_t mub_kav_component_set_property_color_rgb888(mub_kav_handle_t kav, kav_component_key_t key,
                                                      kav_property_key_t prop, uint32_t rgb888);
mub_err_t mub_kav_component_set_text(mub_kav_handle_t kav, kav_component_key_t key, const char *text);
mub_err_t mub_kav_image_get_scale(mub_kav_handle_t kav, kav_component_key_t key, uint32_t *out);
/* The scale is Q16 fixed point: 65536 stands for 1.0 and 98304 for 1.5. Passing a plain 1 would
   mean 1/65536. */
mub_err_t mub_kav_image_set_scale(mub_kav_handle_t kav, kav_component_key_t key, uint32_t scale_q16);
mub_err_t mub_kav_component_set_image(mub_kav_handle_t kav, kav_component_key_t key, const void *data, size_t size);
mub_err_t mub_kav_component_get_property(mub_kav_handle_t kav, kav_component_key_t key, kav_property_key_t prop,
                                         kav_value_t *out);
mub_err_t mub_kav_component_set_property(mub_kav_handle_t kav, kav_component_key_t key, kav_property_key_t prop,
                                         const kav_value_t *value);
/* count is the number of elements in updates, not their size in bytes. */
mub_err_t mub_kav_component_set_properties(mub_kav_handle_t kav, const kav_component_property_update_t *updates,
                                           size_t count);
mub_err_t mub_kav_component_animate_property(mub_kav_handle_t kav, kav_component_key_t key, kav_property_key_t prop,
                                             const kav_value_t *from, const kav_value_t *to, uint32_t duration_ms,
                                             mub_kav_ease_t ease);
/* Unlike mub_kav_component_animate_property, this takes no starting value, so the caller supplies
   just the end. */
mub_err_t mub_kav_component_animate_property_to(mub_kav_handle_t kav, kav_component_key_t key,
                                                kav_property_key_t prop, const kav_value_t *to,
                                                uint32_t duration_ms, mub_kav_ease_t ease);
mub_err_t mub_kav_component_play_animation(mub_kav_handle_t kav, kav_component_key_t key, kav_property_key_t prop,
                                           const kav_value_t *from, const kav_value_t *to,
                                           const mub_kav_animation_config_t *config);
mub_err_t mub_kav_component_stop_animation(mub_kav_handle_t kav, kav_component_key_t key, kav_property_key_t prop);
mub_err_t mub_kav_dropdown_set_options_text(mub_kav_handle_t kav, kav_component_key_t key,
                                            const char *const *options, size_t count);
mub_err_t mub_kav_dropdown_get_option_count(mub_kav_handle_t kav, kav_component_key_t key, size_t *out_count);
/* index is 16 bits although the count above comes back as a size_t, so a loop over the options has
   to narrow its counter. capacity bounds the caller's buffer, and out_size is a separate result. */
mub_err_t mub_kav_dropdown_get_option_text(mub_kav_handle_t kav, kav_component_key_t key, uint16_t index,
                                           char *out_text, size_t capacity, size_t *out_size);
mub_err_t mub_kav_query_visibility(mub_kav_handle_t kav, const mub_kav_visibility_target_t *target, bool *out);
mub_err_t mub_kav_set_pointer_observer(mub_kav_handle_t kav, mub_kav_pointer_observer_t observer, void *user_ctx);
/* The chart calls return mub_kav_err_t, unlike the component calls above, so a wrapper declared
   with mub_err_t would not compile as C++ without a cast. */
mub_kav_err_t mub_kav_chart_set_series(mub_kav_handle_t kav, const mub_kav_chart_series_t *series,
                                       const int32_t *values, size_t count);
mub_kav_err_t mub_kav_chart_append(mub_kav_handle_t kav, const mub_kav_chart_series_t *series, int32_t value);

/* Events, timelines, rigs, templates and the configuration record, as the
 * actions, templates and application API headers name them. */
#define MUB_KAV_ERR_INVALID_ARG ((mub_kav_err_t)1)

typedef enum { MUB_KAV_EVENT_NONE = 0, MUB_KAV_EVENT_CLICK = 1, MUB_KAV_EVENT_CALL = 2 } mub_kav_event_type_t;
/* A zeroed event has type MUB_KAV_EVENT_NONE. arg is unsigned, so a handler that expects a signed
   number must convert it: -1 is carried as 4294967295. */
typedef struct {
    mub_kav_event_type_t type;
    uint16_t scene_id;
    uint16_t action_id;
    uint32_t arg;
    uint16_t list;
    uint32_t item;
} mub_kav_event_t;

typedef struct { bool loop; uint32_t start_ms; } mub_kav_timeline_play_options_t;
typedef struct { uint32_t position_ms; bool playing; } mub_kav_timeline_state_info_t;
mub_kav_err_t mub_kav_timeline_play_key(mub_kav_handle_t kav, uint32_t key, bool loop);
/* Looping moves from an argument into the options struct, which also holds start_ms. */
mub_kav_err_t mub_kav_timeline_play_key_ex(mub_kav_handle_t kav, uint32_t key,
                                           const mub_kav_timeline_play_options_t *options);
mub_kav_err_t mub_kav_timeline_seek_key(mub_kav_handle_t kav, uint32_t key, uint32_t position_ms);
mub_kav_err_t mub_kav_timeline_pause_key(mub_kav_handle_t kav, uint32_t key);
mub_kav_err_t mub_kav_timeline_resume_key(mub_kav_handle_t kav, uint32_t key);
mub_kav_err_t mub_kav_timeline_stop_key(mub_kav_handle_t kav, uint32_t key);
mub_kav_err_t mub_kav_timeline_get_state_key(mub_kav_handle_t kav, uint32_t key,
                                             mub_kav_timeline_state_info_t *out_state);

typedef struct {
    int32_t end_x;
    int32_t end_y;
    int32_t target_x;
    int32_t target_y;
    int8_t bend;
    uint16_t blend_ms;
    uint16_t smooth_freq_hz_q8;
    uint16_t smooth_damping_q8;
} mub_kav_rig_ik_config_t;
/* Expands to a bare brace list, so it works as an initialiser and not as an assigned value. The
   list is positional: (10, 20, 30, 40, 1) gives end 10, 20, target 30, 40 and bend 1, with the
   last three members zero. Reordering the struct would silently change what each argument sets.
   The casts prevent narrowing errors in C++. */
#define MUB_KAV_RIG_IK_CONFIG_INIT(ex, ey, tx, ty, b) \
    { (int32_t)(ex), (int32_t)(ey), (int32_t)(tx), (int32_t)(ty), (int8_t)(b), 0U, 0U, 0U }
/* weight_q16 is fixed point with 65536 for 1.0, while the smoothing members of the IK
   configuration are Q8, where 1.0 is 256. */
mub_kav_err_t mub_kav_rig_set_look_at(mub_kav_handle_t kav, int32_t target_x, int32_t target_y,
                                      uint32_t weight_q16, uint16_t blend_ms);
mub_kav_err_t mub_kav_rig_clear_look_at(mub_kav_handle_t kav, uint16_t blend_ms);
mub_kav_err_t mub_kav_rig_set_ik_2bone(mub_kav_handle_t kav, uint32_t upper, uint32_t lower,
                                       const mub_kav_rig_ik_config_t *config);
/* Takes the same pair of keys as the setter, in the same order, since no handle is returned to
   identify the pair. */
mub_kav_err_t mub_kav_rig_release_ik_2bone(mub_kav_handle_t kav, uint32_t upper, uint32_t lower,
                                           uint16_t blend_ms);

typedef struct { uint16_t id; uint16_t width; uint16_t height; uint16_t max_instances; } mub_kav_template_desc_t;
/* Widgets are 16-bit and rows 32-bit plain integers, so a row passed to a widget setter compiles
   and is cut short: 65537 becomes 1. */
typedef uint16_t mub_kav_widget_t;
typedef uint32_t mub_kav_row_t;
mub_kav_widget_t mub_kav_widget_create_template(mub_kav_handle_t kav, const mub_kav_template_desc_t *desc,
                                                int16_t x, int16_t y);
mub_err_t mub_kav_widget_set_text(mub_kav_handle_t kav, mub_kav_widget_t widget, uint16_t slot, const char *utf8);
mub_err_t mub_kav_widget_set_color(mub_kav_handle_t kav, mub_kav_widget_t widget, uint16_t slot, uint32_t color);
mub_err_t mub_kav_widget_set_value(mub_kav_handle_t kav, mub_kav_widget_t widget, uint16_t slot, uint32_t value);
mub_err_t mub_kav_widget_set_image(mub_kav_handle_t kav, mub_kav_widget_t widget, uint16_t slot, const void *data,
                                   size_t size);
/* The row setters mirror the widget setters argument for argument but return mub_kav_err_t, so the
   two families cannot share one result type in C++. */
mub_kav_err_t mub_kav_row_set_text(mub_kav_handle_t kav, mub_kav_row_t row, uint16_t slot, const char *utf8);
mub_kav_err_t mub_kav_row_set_color(mub_kav_handle_t kav, mub_kav_row_t row, uint16_t slot, uint32_t color);
mub_kav_err_t mub_kav_row_set_value(mub_kav_handle_t kav, mub_kav_row_t row, uint16_t slot, uint32_t value);
mub_kav_err_t mub_kav_row_set_image(mub_kav_handle_t kav, mub_kav_row_t row, uint16_t slot, const void *data,
                                    size_t size);

/* The sizes stand beside pointers to const data that the record only refers to. directories is an
   array of pointers to directories, not an array of directories, and directory_count is its
   length. */
typedef struct {
    const uint8_t *bundle;
    size_t bundle_size;
    const uint8_t *ttf;
    size_t ttf_size;
    uint32_t image_cache_bytes;
    bool enable_image_cache;
    const kav_component_directory_t *const *directories;
    uint16_t directory_count;
} mub_kav_config_t;
typedef enum { MUB_KAV_FIELD_ENABLE_IMAGE_CACHE = 1 } mub_kav_config_field_t;
/* Defined here as static inline, so each source file that includes the header has its own copy and
   nothing need be linked for it. */
static inline mub_kav_config_t mub_kav_config_default(void)
{
    /* Starts uninitialised, so every member has to be assigned below; a field added to the struct
       and forgotten here would be returned with an indeterminate value. */
    mub_kav_config_t config;
    config.bundle = NULL;
    config.bundle_size = 0;
    config.ttf = NULL;
    config.ttf_size = 0;
    config.image_cache_bytes = 0;
    /* The one default that is not null or zero: the cache is on even though image_cache_bytes is
       0. */
    config.enable_image_cache = true;
    config.directories = NULL;
    config.directory_count = 0;
    return config;
}
/* This is a function call, so it can initialise a local variable, but C does not accept it for an
   object of static storage duration. */
#define MUB_KAV_CONFIG_INIT() mub_kav_config_default()
/* The value is a uint32_t whichever field is chosen, so the boolean cache switch is passed as 0 or
   1. */
mub_err_t mub_kav_config_set(mub_kav_config_t *config, mub_kav_config_field_t field, uint32_t value);

#ifdef __cplusplus
}
#endif

#endif
