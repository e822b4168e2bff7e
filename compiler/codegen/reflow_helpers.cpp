// The run-time helpers at the end of the objects header: chart series
// helpers and visibility targets (input order), then for each component laid
// out at run time (name order) a reflow function that places the children
// along one axis from their live visibility and sizes, three wrappers and a
// small drag-to-scroll controller.

#include <iterator>
#include <limits>

#include "compiler/codegen/objects_header_writer.h"

namespace kav::codegen_detail {
namespace {

// Held as 64-bit values so that a region bound can be compared with the limits before it is
// narrowed to the 32 bits the runtime keeps.
constexpr std::int64_t kReflowI32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kReflowI32Max = std::numeric_limits<std::int32_t>::max();

std::string reflow_num(std::int64_t value) { return std::to_string(value); }

// Needs c.region to be set, since it is dereferenced unchecked; write_visibility_and_charts tests
// it first. The pieces are written in the order C needs them: the slot array, then the target that
// points at it, then the query function that takes the target's address. Each name is claimed
// before it is printed, with the component as owner, so a clash is reported against that
// component.
void write_visibility_target(HeaderWriter& w, std::vector<std::string>& lines, const RetainedComponent& c) {
  const DynamicRegion& r = *c.region;
  const CNameOwner who = w.owner(c);
  const std::string prefix = object_c_prefix(w.input.symbol, c.name);
  const std::string target = w.claim(prefix + "_visibility", who);
  // A region without slots gets a NULL pointer and a count of 0 instead of an empty array, which
  // standard C does not allow. Slots 3 and 7 give the initialiser {3,7} and a count of 2.
  std::string slots = "NULL";
  if (!r.visible_slots.empty()) {
    slots = w.claim(target + "_slots", who);
    std::string joined;
    for (std::size_t i = 0; i < r.visible_slots.size(); ++i) {
      if (i > 0) joined += ",";
      joined += reflow_num(r.visible_slots[i]);
    }
    lines.push_back("static const uint16_t " + slots + "[] = {" + joined + "};");
  }
  // The runtime keeps bounds and size ranges in 32 bits.
  const auto i32 = [&](std::int64_t value, std::string_view field) {
    // An out-of-range value is recorded as a refusal in the writer and the text goes on being
    // built, so callers need no error path here; the field name tells the author which value was
    // too large.
    return reflow_num(w.in_range(value, kReflowI32Min, kReflowI32Max, field, c));
  };
  // One line per region of a scene that may hold thousands: built in one buffer.
  lines.push_back(concat_pieces(
      {"static const mub_kav_visibility_target_t ", target, " = { .scene_content_id = ", reflow_num(r.scene_content_id),
       "u, .bounds = {", i32(r.x1, "region x1"), ",", i32(r.y1, "region y1"), ",", i32(r.x2, "region x2"), ",",
       i32(r.y2, "region y2"), "}, .group_ref = ", reflow_num(r.group_ref), ", .visible_slots = ", slots,
       ", .visible_slot_count = ", reflow_num(r.visible_slots.size()), ", .width_slot_ref = ",
       reflow_num(r.width_slot_ref), ", .height_slot_ref = ", reflow_num(r.height_slot_ref),
       ", .width_min = ", i32(r.width_min, "region width_min"), ", .width_max = ", i32(r.width_max, "region width_max"),
       ", .height_min = ", i32(r.height_min, "region height_min"), ", .height_max = ",
       i32(r.height_max, "region height_max"), " };"}));
  // The query function binds the static target to the runtime call, so firmware passes just the
  // handle and the output pointer.
  const std::string query = w.claim(prefix + "_get_effective_visible", who);
  CFunction function{query,
                     {concat_pieces({"mub_err_t ", query, "(mub_kav_handle_t kav, bool *out_visible)"})},
                     {concat_pieces({"return mub_kav_query_visibility(kav, &", target, ", out_visible);"})}};
  function.one_line = true;
  w.define(lines, std::move(function));
  lines.emplace_back();
}

// The placement loop of the internal reflow function, as one entry.
std::string placement_code(const ReflowLayout& layout, std::size_t count, std::int64_t extent) {
  // The text built here is a fragment, not a whole function: it relies on `children`, `positions`
  // and `cursor`, which write_reflow declares just before it, and on the parameter names of the
  // internal function's head. Rename one of them there and this text must follow. It also leaves
  // its loops by `break` and never returns, so that write_reflow can add the free and the return
  // after it.
  const std::string n = std::to_string(count);
  // The end padding is part of the range check after each shown child, not only of the final sum.
  // That is what makes the later cast of cursor plus padding to int32_t lossless. When no child is
  // shown the content size is 0, with neither padding counted.
  const std::string pad_end = reflow_num(layout.padding_end);
  // The axis macro is written by name, without the hash fallback of property_key, so a header with
  // a layout depends on that macro being defined. Only the position along the layout axis is set;
  // the other coordinate of a child is left as it was.
  const std::string axis_key = layout.vertical ? "KAV_PROP_KEY_Y" : "KAV_PROP_KEY_X";
  // Visibility comes from the caller's array, else from the fixed value, else from the runtime;
  // size from a positive caller entry, else the size property, else the table. INT32_MIN marks a
  // hidden child, which is why a cursor at that value is refused. With start padding 10, gap 5,
  // end padding 10 and two children of 40, the positions are 10 and 55 and the content is 105. In
  // an extent of 80, offset 40 clamps to 25, giving -15 and 30. Positions are computed and checked
  // in full before the first property is set, so a range error moves nothing.
  return "    mub_err_t err = MUB_OK;\n"
         "    bool any = false;\n"
         "    for (size_t i = 0; i < " + n + " && err == MUB_OK; ++i) {\n"
         "        bool shown = false;\n"
         "        if (visible != NULL) {\n"
         "            shown = visible[i];\n"
         "        } else if (children[i].fixed_visible >= 0) {\n"
         "            shown = children[i].fixed_visible == 1;\n"
         "        } else {\n"
         "            err = mub_kav_component_get_visible(kav, children[i].component, &shown);\n"
         "            if (err != MUB_OK) break;\n"
         "        }\n"
         "        if (!shown) {\n"
         "            positions[i] = INT32_MIN;\n"
         "            continue;\n"
         "        }\n"
         "        int32_t size = (int32_t)children[i].size;\n"
         "        if (sizes != NULL && sizes[i] > 0) {\n"
         "            size = sizes[i];\n"
         "        } else if (children[i].size_property != 0) {\n"
         "            kav_value_t value;\n"
         "            err = mub_kav_component_get_property(kav, children[i].component, children[i].size_property, &value);\n"
         "            if (err != MUB_OK) break;\n"
         "            size = value.data.i32;\n"
         "        }\n"
         "        if (any) cursor += " + reflow_num(layout.gap) + ";\n"
         "        cursor += children[i].margin_start;\n"
         "        if (cursor <= INT32_MIN || cursor > INT32_MAX) {\n"
         "            err = MUB_ERR_INVALID_SIZE;\n"
         "            break;\n"
         "        }\n"
         "        positions[i] = (int32_t)cursor;\n"
         "        cursor += (int64_t)size + children[i].margin_end;\n"
         "        any = true;\n"
         "        if (cursor + " + pad_end + " > INT32_MAX || cursor + " + pad_end + " < INT32_MIN) {\n"
         "            err = MUB_ERR_INVALID_SIZE;\n"
         "            break;\n"
         "        }\n"
         "    }\n"
         "    int32_t content = 0;\n"
         "    int32_t offset = scroll_offset;\n"
         "    if (err == MUB_OK) {\n"
         "        content = any ? (int32_t)(cursor + " + pad_end + ") : 0;\n"
         "        if (out_clamped_offset != NULL) {\n"
         "            int64_t max_offset = (int64_t)content - " + reflow_num(extent) + ";\n"
         "            if (max_offset < 0) max_offset = 0;\n"
         "            if (offset > max_offset) offset = (int32_t)max_offset;\n"
         "            if (offset < 0) offset = 0;\n"
         "        }\n"
         "    }\n"
         "    for (size_t i = 0; i < " + n + " && err == MUB_OK; ++i) {\n"
         "        if (positions[i] == INT32_MIN) continue;\n"
         "        const int64_t at = (int64_t)positions[i] - offset;\n"
         "        if (at < INT16_MIN || at > INT16_MAX) {\n"
         "            err = MUB_ERR_INVALID_ARG;\n"
         "            break;\n"
         "        }\n"
         "        positions[i] = (int32_t)at;\n"
         "    }\n"
         "    for (size_t i = 0; i < " + n + " && err == MUB_OK; ++i) {\n"
         "        if (positions[i] == INT32_MIN) continue;\n"
         "        const kav_value_t value = { .type = KAV_VALUE_I32, .data = { .i32 = positions[i] } };\n"
         "        err = mub_kav_component_set_property(kav, children[i].component, " + axis_key + ", &value);\n"
         "    }\n"
         "    if (err == MUB_OK) {\n"
         "        if (out_content_size != NULL) *out_content_size = content;\n"
         "        if (out_clamped_offset != NULL) *out_clamped_offset = offset;\n"
         "    }";
}

// The drag-to-scroll controller of one reflowed component: its state type and five functions.
void write_scroll_controller(HeaderWriter& w, std::vector<std::string>& lines, const std::string& p,
                             const std::string& internal, const ReflowLayout& layout, std::size_t count,
                             std::int64_t extent) {
  // The arrays in the state type need at least one element to be valid C, so a component without
  // children gets arrays of 1. That element is never filled, because `remember` stays empty in
  // that case.
  const std::string n = std::to_string(count == 0 ? 1 : count);
  const std::string e = reflow_num(extent);
  // The caller's arrays are copied into the state only after a successful reflow, so a failed call
  // leaves the earlier ones in force. A NULL argument keeps what was stored, which lets later
  // drags reuse the visibility and sizes of the last explicit call.
  std::string remember;
  if (count > 0) {
    remember =
        "    if (err == MUB_OK) {\n"
        "        if (visible != NULL) {\n"
        "            for (size_t i = 0; i < " + n + "; ++i) sc->visible[i] = visible[i];\n"
        "            sc->has_visible = true;\n"
        "        }\n"
        "        if (sizes != NULL) {\n"
        "            for (size_t i = 0; i < " + n + "; ++i) sc->sizes[i] = sizes[i];\n"
        "            sc->has_sizes = true;\n"
        "        }\n"
        "    }\n";
  }
  // The firmware owns this state and must zero it before first use, because the functions read
  // has_visible, has_sizes and tracking before they have set them. Until a reflow has filled
  // content_size it is 0, so the largest offset is 0 and a drag cannot scroll.
  lines.push_back("typedef struct {\n"
                  "    int32_t scroll_offset;\n"
                  "    int32_t content_size;\n"
                  "    int32_t drag_start_axis;\n"
                  "    int32_t drag_start_offset;\n"
                  "    bool tracking;\n"
                  "    bool dragging;\n"
                  "    bool has_visible;\n"
                  "    bool has_sizes;\n"
                  "    bool needs_reflow;\n"
                  "    bool visible[" + n + "];\n"
                  "    int32_t sizes[" + n + "];\n"
                  "} " + p + "_scroll_t;");
  lines.emplace_back();
  // Gives the same upper limit as the clamp in the placement code: content 105 in an extent of 80
  // can scroll by 25, and content that fits gives 0.
  w.define(lines, CFunction{p + "_scroll_max",
                            {"int32_t " + p + "_scroll_max(const " + p + "_scroll_t *sc)"},
                            {"    if (sc == NULL || sc->content_size <= " + e + ") return 0;",
                             "    return sc->content_size - " + e + ";"}});
  lines.emplace_back();
  // The stored offset goes in by value and comes back through its own address, so when the content
  // shrinks the state ends up with the clamped offset. The internal function writes its outputs
  // only on success; after an error the old offset and content size remain and needs_reflow
  // records that the children may not match them.
  w.define(lines, CFunction{p + "_scroll_reflow",
                            {"mub_err_t " + p + "_scroll_reflow(mub_kav_handle_t kav, " + p +
                             "_scroll_t *sc, const bool *visible, const int32_t *sizes)"},
                            {"    if (kav == NULL || sc == NULL) return MUB_ERR_INVALID_ARG;",
                             "    const bool *use_visible = visible != NULL ? visible : (sc->has_visible ? sc->visible : "
                             "NULL);",
                             "    const int32_t *use_sizes = sizes != NULL ? sizes : (sc->has_sizes ? sc->sizes : NULL);",
                             "    const mub_err_t err = " + internal +
                                 "(kav, use_visible, use_sizes, sc->scroll_offset, &sc->scroll_offset, "
                                 "&sc->content_size);",
                             "    sc->needs_reflow = err != MUB_OK;\n" + remember + "    return err;"}});
  lines.emplace_back();
  // Uses the remembered arrays, so a scroll keeps the visibility and sizes of the last
  // scroll_reflow that passed them. The requested offset may lie out of range: the internal
  // function clamps it, and the state takes the clamped value on success.
  w.define(lines, CFunction{p + "_scroll_to",
                            {"mub_err_t " + p + "_scroll_to(mub_kav_handle_t kav, " + p + "_scroll_t *sc, int32_t offset)"},
                            {"    if (kav == NULL || sc == NULL) return MUB_ERR_INVALID_ARG;",
                             "    const mub_err_t err = " + internal +
                                 "(kav, sc->has_visible ? sc->visible : NULL, sc->has_sizes ? sc->sizes : NULL, offset, "
                                 "&sc->scroll_offset, &sc->content_size);",
                             "    sc->needs_reflow = err != MUB_OK;", "    return err;"}});
  lines.emplace_back();
  // Tracking starts when a pressed pointer is seen inside the layout box, whose x2 and y2 edges
  // are excluded, and lasts until release, even if the pointer leaves the box. Movement under 6 is
  // ignored; after that the whole distance from the start counts. A drag from 50 to 30 that began
  // at offset 0 asks for offset 20. The result of scroll_to is dropped because the callback
  // returns void; needs_reflow makes the next move try again even when the offset has not changed.
  w.define(lines,
           CFunction{p + "_scroll_on_pointer",
                     {"void " + p + "_scroll_on_pointer(mub_kav_handle_t kav, int32_t x, int32_t y, bool pressed, "
                                    "void *user_ctx)"},
                     {"    " + p + "_scroll_t *sc = (" + p + "_scroll_t *)user_ctx;\n"
                      "    if (sc == NULL) return;\n"
                      "    if (!pressed) {\n"
                      "        sc->tracking = false;\n"
                      "        sc->dragging = false;\n"
                      "        return;\n"
                      "    }\n"
                      "    const int32_t axis = " + (layout.vertical ? "y" : "x") + ";\n"
                      "    if (!sc->tracking) {\n"
                      "        if (x >= " + reflow_num(layout.x1) + " && x < " + reflow_num(layout.x2) + " && y >= " +
                      reflow_num(layout.y1) + " && y < " + reflow_num(layout.y2) + ") {\n"
                      "            sc->tracking = true;\n"
                      "            sc->dragging = false;\n"
                      "            sc->drag_start_axis = axis;\n"
                      "            sc->drag_start_offset = sc->scroll_offset;\n"
                      "        }\n"
                      "        return;\n"
                      "    }\n"
                      "    const int64_t distance = (int64_t)sc->drag_start_axis - axis;\n"
                      "    if (!sc->dragging) {\n"
                      "        if (distance < 6 && distance > -6) return;\n"
                      "        sc->dragging = true;\n"
                      "    }\n"
                      "    int64_t next = (int64_t)sc->drag_start_offset + distance;\n"
                      "    const int32_t max_offset = " + p + "_scroll_max(sc);\n"
                      "    if (next > max_offset) next = max_offset;\n"
                      "    if (next < 0) next = 0;\n"
                      "    if ((int32_t)next != sc->scroll_offset || sc->needs_reflow) {\n"
                      "        (void)" + p + "_scroll_to(kav, sc, (int32_t)next);\n"
                      "    }"}});
  lines.emplace_back();
  // Comes last because C needs scroll_on_pointer declared before its name is used. The state
  // pointer is handed over as the observer's context, so the state must outlive the time in which
  // the observer can be called.
  w.define(lines, CFunction{p + "_scroll_attach",
                            {"mub_err_t " + p + "_scroll_attach(mub_kav_handle_t kav, " + p + "_scroll_t *sc)"},
                            {"    if (kav == NULL || sc == NULL) return MUB_ERR_INVALID_ARG;",
                             "    return mub_kav_set_pointer_observer(kav, " + p + "_scroll_on_pointer, sc);"}});
}

// Needs c.layout to be set; write_reflow_helpers tests it. The internal function is defined first
// because the wrappers and the controller call it, and the wrappers form a chain: reflow calls
// reflow_ex, which calls reflow_layout, which calls the internal one.
void write_reflow(HeaderWriter& w, std::vector<std::string>& lines, const RetainedComponent& c) {
  const ReflowLayout& layout = *c.layout;
  const CNameOwner who = w.owner(c);
  const std::string p = object_c_prefix(w.input.symbol, c.name);
  const std::string internal = w.claim("kavc_internal_" + w.sym + "_" + w.ident(c) + "_layout", who);
  // Widened before the subtraction so that two distant 32-bit edges cannot overflow. Edges 40 and
  // 120 give 80; an empty or inverted box gives 0, so the scroll range then equals the content
  // size.
  std::int64_t extent = layout.vertical ? std::int64_t{layout.y2} - layout.y1 : std::int64_t{layout.x2} - layout.x1;
  if (extent < 1) extent = 0;
  const std::size_t count = layout.children.size();

  std::vector<std::string> body{"    if (kav == NULL) return MUB_ERR_INVALID_ARG;"};
  // Without children there is no table to declare and nothing to place, so the function reports an
  // offset and a content size of 0. The casts to void keep C compilers from warning about unused
  // parameters.
  if (count == 0) {
    body.insert(body.end(), {"    (void)visible; (void)sizes; (void)scroll_offset;",
                             "    if (out_clamped_offset != NULL) *out_clamped_offset = 0;",
                             "    if (out_content_size != NULL) *out_content_size = 0;", "    return MUB_OK;"});
  } else {
    // The field order here must match the order of the values in the rows pushed below, since
    // those are positional initialisers.
    body.emplace_back(
        "    static const struct { kav_component_key_t component; kav_property_key_t size_property; uint16_t size, "
        "margin_start, margin_end; int8_t fixed_visible; } children[] = {");
    for (const ReflowChild& child : layout.children) {
      // The table keeps these in 16 bits: a value outside would wrap silently.
      const std::int64_t size = w.in_range(child.size, 0, 0xFFFF, "reflow child size", c);
      const std::int64_t start = w.in_range(child.margin_start, 0, 0xFFFF, "reflow child margin_start", c);
      const std::int64_t end = w.in_range(child.margin_end, 0, 0xFFFF, "reflow child margin_end", c);
      // A key of 0 tells the placement loop that the child has no size property and that the size
      // in the table applies.
      const std::string size_property = child.size_property ? w.property_key(*child.size_property) : "0";
      // Three states in one signed byte: -1 asks the runtime at each reflow, 1 is shown and 0 is
      // hidden. A visibility array from the caller overrides all three.
      const char* fixed = !child.fixed_visible ? "-1" : (*child.fixed_visible ? "1" : "0");
      // A child of size 40 with margins of 4, no size property and live visibility gives a row of
      // its key followed by 0, 40, 4, 4, -1.
      body.push_back("        { " + w.component_key_by_name(child.name) + ", " + size_property + ", " +
                     reflow_num(size) + ", " + reflow_num(start) + ", " + reflow_num(end) + ", " + fixed + " },");
    }
    body.emplace_back("    };");
    // Up to 32 positions, 128 bytes, live on the stack; a longer list goes to the heap to keep the
    // stack use of the firmware's task bounded.
    if (count <= 32) {
      body.push_back("    int32_t positions[" + std::to_string(count) + "];");
    } else {
      body.push_back("    int32_t *positions = (int32_t *)malloc(" + std::to_string(count) + " * sizeof(*positions));");
      // Returns before the placement code runs, so a failed allocation moves no child and leaves
      // the outputs untouched.
      body.emplace_back("    if (positions == NULL) return MUB_ERR_NO_MEM;");
    }
    // The cursor has 64 bits so that sums of sizes, gaps and margins can be range-checked before
    // they are narrowed to 32.
    body.push_back("    int64_t cursor = " + reflow_num(layout.padding_start) + ";");
    body.push_back(placement_code(layout, count, extent));
    // This test must stay the exact counterpart of the 32 limit above: freeing the stack array, or
    // not freeing the heap one, would follow from changing just one of them.
    if (count > 32) body.emplace_back("    free(positions);");
    body.emplace_back("    return err;");
  }
  w.define(lines, CFunction{internal,
                            {"mub_err_t " + internal +
                             "(mub_kav_handle_t kav, const bool *visible, const int32_t *sizes, int32_t scroll_offset, "
                             "int32_t *out_clamped_offset, int32_t *out_content_size)"},
                            std::move(body)});

  // Passes NULL for the clamped offset, which also switches the clamp off in the placement code:
  // the scroll offset is applied as given.
  const std::string reflow_layout = w.claim(p + "_reflow_layout", who);
  w.define(lines, CFunction{reflow_layout,
                            {"mub_err_t " + reflow_layout +
                             "(mub_kav_handle_t kav, const bool *visible, const int32_t *sizes, int32_t scroll_offset, "
                             "int32_t *out_content_size)"},
                            {"    return " + internal + "(kav, visible, sizes, scroll_offset, NULL, out_content_size);"}});
  const std::string reflow_ex = w.claim(p + "_reflow_ex", who);
  w.define(lines, CFunction{reflow_ex,
                            {"mub_err_t " + reflow_ex + "(mub_kav_handle_t kav, int32_t scroll_offset, int32_t *out_content_size)"},
                            {"    return " + p + "_reflow_layout(kav, NULL, NULL, scroll_offset, out_content_size);"}});
  // The plain form reflows at offset 0 with no caller arrays, so visibility and sizes come from
  // the table and the runtime.
  const std::string reflow = w.claim(p + "_reflow", who);
  w.define(lines, CFunction{reflow,
                            {"mub_err_t " + reflow + "(mub_kav_handle_t kav)"},
                            {"    return " + p + "_reflow_ex(kav, 0, NULL);"}});

  // write_scroll_controller prints these names without claiming them, so they are claimed here,
  // the state type included. A function added to the controller needs its suffix in this list too.
  for (const char* suffix :
       {"_scroll_t", "_scroll_max", "_scroll_reflow", "_scroll_to", "_scroll_on_pointer", "_scroll_attach"}) {
    w.claim(p + suffix, who);
  }
  write_scroll_controller(w, lines, p, internal, layout, count, extent);
  lines.emplace_back();
}

}  // namespace

// The compiler's own parts are not the firmware's to call: they get none of these helpers.
void write_visibility_and_charts(HeaderWriter& w, std::vector<std::string>& lines) {
  for (const RetainedComponent* c : w.by_input) {
    if (HeaderWriter::is_part(*c)) continue;
    if (!c->chart_series.empty()) {
      const std::string ns = object_c_prefix(w.input.symbol, c->name);
      // The chart helpers are named after the namespace and series names;
      // registering them keeps them apart from every other wrapper.
      std::vector<CFunction> helpers = write_chart_series_helpers(lines, ns, c->chart_series);
      // The chart helpers join the function list directly and not through define, which would
      // print each of them into `lines` as well.
      w.functions.insert(w.functions.end(), std::make_move_iterator(helpers.begin()),
                         std::make_move_iterator(helpers.end()));
      for (std::size_t i = 0; i < c->chart_series.size(); ++i) {
        const ChartSeriesRecord& s = c->chart_series[i];
        // A named series adds its identifier to the namespace; a single unnamed one uses the
        // namespace alone; unnamed ones among several add their index, so the second ends in "_1".
        // This has to match the names write_chart_series_helpers prints, or the register would
        // guard the wrong ones.
        const std::string symbol =
            ns + (!s.name.empty() ? "_" + to_c_identifier(s.name)
                                  : (c->chart_series.size() == 1 ? std::string() : "_" + std::to_string(i)));
        // The owner names the series as well as the component, so a clash between two series of
        // one chart can be told apart in the message.
        const CNameOwner who = w.owner(*c).part("series " + quote_name(s.name));
        for (const char* suffix : {"_point_binds", "_series", "_set_series", "_append"}) w.claim(symbol + suffix, who);
      }
    }
    // Tested apart from the chart series, so a component with both gets both sets of helpers.
    if (c->region) write_visibility_target(w, lines, *c);
  }
}

// Components without a layout are skipped here, which is the check write_reflow relies on before
// it dereferences the layout.
void write_reflow_helpers(HeaderWriter& w, std::vector<std::string>& lines) {
  for (const RetainedComponent* c : w.by_name) {
    if (c->layout && !HeaderWriter::is_part(*c)) write_reflow(w, lines, *c);
  }
}

}  // namespace kav::codegen_detail
