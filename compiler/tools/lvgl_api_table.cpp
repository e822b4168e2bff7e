// The LVGL mapping table: every LVGL function the migration scan counts, with its KAV
// counterpart, the widget type its creation call becomes in a skeleton scene, the guidance
// note and the tier. Row order is the order of counting and of trying creation calls, and
// it is public: reports list files and scenes list objects in the order it gives.

#include <array>

#include "compiler/tools/lvgl_migration.h"

namespace kav {
namespace {

// The array's length is deduced from the rows, and the names are views of string literals, so
// nothing is allocated or built at run time. Spellings that differ between LVGL versions need a
// row each, as do names that extend another: lv_scr_load is matched at identifier boundaries and
// so does not count lv_scr_load_anim. The target is text for the reader, while the skeleton type
// is a single widget type: lv_btnmatrix_create reports "grid + button" but becomes a "grid". An
// empty skeleton type means no object, which also applies to creating calls such as
// lv_keyboard_create and lv_timer_create.
inline constexpr std::array kLvglApiMappings{
    LvglApiMapping{"lv_label_create", MigrationTier::Direct, "label", "label", "1:1 static/dynamic text"},
    LvglApiMapping{"lv_btn_create", MigrationTier::Direct, "button", "button", "1:1 button with press feedback"},
    LvglApiMapping{"lv_button_create", MigrationTier::Direct, "button", "button", "1:1 LVGL v9 button"},
    LvglApiMapping{"lv_img_create", MigrationTier::Direct, "image", "image", "1:1 compiled image/animation"},
    LvglApiMapping{"lv_image_create", MigrationTier::Direct, "image", "image", "1:1 LVGL v9 image"},
    LvglApiMapping{"lv_slider_create", MigrationTier::Direct, "slider", "slider", "1:1 range slider"},
    LvglApiMapping{"lv_arc_create", MigrationTier::Direct, "arc", "arc", "1:1 arc gauge/control"},
    LvglApiMapping{"lv_bar_create", MigrationTier::Direct, "progress", "progress", "1:1 progress bar"},
    LvglApiMapping{"lv_switch_create", MigrationTier::Direct, "toggle", "toggle", "1:1 boolean switch"},
    LvglApiMapping{"lv_checkbox_create", MigrationTier::Direct, "checkbox", "checkbox", "1:1 checkbox"},
    LvglApiMapping{"lv_dropdown_create", MigrationTier::Direct, "dropdown", "dropdown", "1:1 dropdown selector"},
    LvglApiMapping{"lv_roller_create", MigrationTier::Direct, "wheel", "wheel", "1:1 cyclic wheel picker"},
    LvglApiMapping{"lv_spinner_create", MigrationTier::Direct, "spinner", "spinner", "1:1 procedural spinner"},
    LvglApiMapping{"lv_chart_create", MigrationTier::Direct, "chart", "chart", "1:1 time-series chart"},
    LvglApiMapping{"lv_list_create", MigrationTier::Direct, "list", "list", "Recycled-row template list"},
    LvglApiMapping{"lv_obj_create", MigrationTier::Direct, "container", "container", "Container or styled rect"},
    LvglApiMapping{"lv_line_create", MigrationTier::Direct, "shape", "shape", "Procedural/SVG vector shape"},
    LvglApiMapping{"lv_led_create", MigrationTier::Direct, "rect", "rect", "Rounded indicator rect with color bind"},
    LvglApiMapping{"lv_btnmatrix_create", MigrationTier::Direct, "grid + button", "grid",
                   "Compile-time grid layout of buttons"},
    LvglApiMapping{"lv_buttonmatrix_create", MigrationTier::Direct, "grid + button", "grid",
                   "Compile-time grid layout of buttons"},
    LvglApiMapping{"lv_textarea_create", MigrationTier::Assisted, "label (input: true)", "label",
                   "Use label with input:true + mub_kav_keyboard_attach"},
    LvglApiMapping{"lv_keyboard_create", MigrationTier::Assisted, "compiled keyboard", "",
                   "Bind via mub_kav_keyboard_attach()"},
    LvglApiMapping{"lv_tileview_create", MigrationTier::Assisted, "page_flow", "container",
                   "Convert tiles into page_flow pages"},
    LvglApiMapping{"lv_tabview_create", MigrationTier::Assisted, "page_flow / stackview", "container",
                   "Tab bar buttons + page_flow"},
    LvglApiMapping{"lv_table_create", MigrationTier::Assisted, "list (row template)", "list",
                   "Map table rows to recycled list template"},
    LvglApiMapping{"lv_msgbox_create", MigrationTier::Assisted, "container (visible bind)", "container",
                   "Modal container toggled via visible bind"},
    LvglApiMapping{"lv_calendar_create", MigrationTier::Assisted, "grid + template", "grid",
                   "Calendar grid via component template"},
    LvglApiMapping{"lv_spinbox_create", MigrationTier::Assisted, "label + +/- buttons", "container",
                   "Numeric label + increment/decrement buttons"},
    LvglApiMapping{"lv_anim_init", MigrationTier::Assisted, "timelines / component_animate", "",
                   "Move declarative animations to scene timelines"},
    LvglApiMapping{"lv_anim_start", MigrationTier::Assisted, "mub_kav_timeline_play", "",
                   "Trigger authored timeline or property tween"},
    LvglApiMapping{"lv_timer_create", MigrationTier::Assisted, "mub_kav_timer_create", "",
                   "Replace with MUB-KAV render-task timer"},
    LvglApiMapping{"lv_scr_load", MigrationTier::Assisted, "mub_kav_goto_scene", "",
                   "Split each screen into its own scene JSON"},
    LvglApiMapping{"lv_scr_load_anim", MigrationTier::Assisted, "mub_kav_goto_scene", "",
                   "Use built-in slide/fade scene transitions"},
    LvglApiMapping{"lv_screen_load", MigrationTier::Assisted, "mub_kav_goto_scene", "",
                   "LVGL v9 scene switch -> mub_kav_goto_scene"},
    LvglApiMapping{"lv_screen_load_anim", MigrationTier::Assisted, "mub_kav_goto_scene", "",
                   "LVGL v9 animated switch -> mub_kav_goto_scene"},
    LvglApiMapping{"lv_obj_set_flex_flow", MigrationTier::Assisted, "layout: row / column", "",
                   "Compile-time flow layout on container"},
    LvglApiMapping{"lv_obj_set_grid_dsc_array", MigrationTier::Assisted, "grid", "", "Compile-time grid layout"},
    LvglApiMapping{"lv_style_init", MigrationTier::Assisted, "styles / themes", "",
                   "Lift reusable lv_style_t into JSON styles/themes"},
    LvglApiMapping{"lv_canvas_create", MigrationTier::Custom, "canvas (external frame sink)", "container",
                   "Map procedural pixel writes to mub_kav_canvas_push()"},
    LvglApiMapping{"lv_meter_create", MigrationTier::Custom, "needle + arc / baked dial", "container",
                   "Pre-bake dial artwork + bind needle rotation"},
    LvglApiMapping{"lv_scale_create", MigrationTier::Custom, "needle + arc / SVG", "container",
                   "LVGL v9 scale -> SVG/baked dial + needle"},
    LvglApiMapping{"lv_spangroup_create", MigrationTier::Custom, "multiple labels", "label",
                   "Split styled spans into separate labels"},
    LvglApiMapping{"lv_gif_create", MigrationTier::Custom, "image (compiled anim)", "image",
                   "Compile GIF directly via kavc (anim_spans / anim_deflate)"},
    LvglApiMapping{"lv_lottie_create", MigrationTier::Custom, "image (compiled anim)", "image",
                   "Pre-render Lottie to APNG/WebP and compile via kavc"},
    LvglApiMapping{"lv_ffmpeg_player_create", MigrationTier::Custom, "image (video import)", "image",
                   "Use kavc compile-time video import options"},
    LvglApiMapping{"lv_oxa_create", MigrationTier::Custom, "kavc oxa-convert", "image",
                   "Statically transcode .oxa at build time to remove runtime OXA decoder"},
    LvglApiMapping{"LV_EVENT_DRAW_", MigrationTier::Custom, "extension / pre-baked art", "",
                   "Custom draw hooks need pre-baked artwork or overlay builder"},
    LvglApiMapping{"lv_draw_rect", MigrationTier::Custom, "overlay_builder / custom", "",
                   "Direct draw calls -> declarative widgets or overlay builder"},
};

// Because the length is deduced, a dropped or doubled row would otherwise compile unnoticed.
// Adding a row means changing this number, and the count given in the header's comment, on
// purpose.
static_assert(kLvglApiMappings.size() == 48);
// Only the one row that stands for a family of names ends in "_".
static_assert([] {
  // The lambda is called on the spot during compilation, so the check costs nothing at run time.
  int prefixes = 0;
  // The underscore changes how a row is counted: "LV_EVENT_DRAW_" takes in each identifier that
  // begins with it, such as LV_EVENT_DRAW_MAIN, whereas other names must match whole. A stray
  // trailing underscore would turn an ordinary row into a prefix.
  for (const LvglApiMapping& row : kLvglApiMappings) prefixes += row.api.ends_with('_') ? 1 : 0;
  // Tests for equality, so losing the family row stops the build just as adding a second one does.
  // A new family needs this number raised.
  return prefixes == 1;
}());

}  // namespace

// The span refers to a constant with static storage, so it and pointers to single rows stay valid
// for the whole run. MigrateApiUsage relies on this when it keeps a pointer to its row instead of
// a copy. Callers must keep the order when they walk the rows.
std::span<const LvglApiMapping> lvgl_api_mappings() { return kLvglApiMappings; }

// The lower-case spelling is for machine-read output, so a change here changes the values that
// readers of the JSON compare against. The view points to a literal and needs no owner.
std::string_view migration_tier_json_name(MigrationTier tier) {
  // There is no default label, so a compiler that checks switches over enumerations can point out
  // a tier added to the enum but not here.
  switch (tier) {
    case MigrationTier::Direct: return "direct";
    case MigrationTier::Assisted: return "assisted";
    case MigrationTier::Custom: return "custom";
  }
  // An enum with a fixed underlying type can hold a number that has no enumerator, for instance 7
  // after a cast. Such a value leaves the switch and is reported as the tier with the least direct
  // counterpart; without this return the function would run off its end, which is undefined
  // behaviour.
  return "custom";
}

// Differs from the JSON name only in its capital letter. The two are kept as separate functions so
// that the wording shown to people can change without touching the JSON values. A new tier needs a
// case in both.
std::string_view migration_tier_markdown_name(MigrationTier tier) {
  switch (tier) {
    case MigrationTier::Direct: return "Direct";
    case MigrationTier::Assisted: return "Assisted";
    case MigrationTier::Custom: return "Custom";
  }
  // Uses the same fallback as the JSON name, so a value outside the enum gets the same tier in
  // both renderings.
  return "Custom";
}

}  // namespace kav
