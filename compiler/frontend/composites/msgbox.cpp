// The message box composite: a zero-size placeholder in the box's slot and, above the
// whole scene, a dimmed backdrop holding a centred panel with title, text and buttons. The
// title, the text and the button captions take the box's own font and font size when it
// writes them.
//
// A message box is modal: it belongs to the screen, wherever it is written. Only the
// placeholder keeps the parent the author gave it; the backdrop hangs from the screen, so
// that no container it is written in (offset, laid out, clipping or sliding) moves it, clips
// it or hides part of it, and its panel stays centred on the screen.

#include "compiler/frontend/composites/composites.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <tuple>

#include "compiler/frontend/composites/composite_read.h"
#include "compiler/frontend/frontend_codes.h"
#include "compiler/frontend/origin_records.h"
#include "compiler/support/json_access.h"

namespace kav {

using namespace composite_detail;

namespace {
// The panel's height beside its text: the title's band above it (66) and the buttons' below (88).
constexpr std::int64_t kMsgboxBesideText = 154;
}  // namespace

std::optional<CompositeExpansion> expand_msgbox(const json& box, std::uint32_t index, std::int64_t screen_w,
                                                std::int64_t screen_h, std::vector<Diagnostic>& diagnostics) {
  ExactGeometry geometry;
  std::vector<std::string> captions;
  std::vector<std::size_t> caption_at;  ///< where each caption was written among the buttons
  if (const json* buttons = json_member(box, "buttons"); buttons != nullptr && buttons->is_array())
    for (std::size_t k = 0; k < buttons->size(); ++k)
      if ((*buttons)[k].is_string()) {
        captions.push_back((*buttons)[k].get<std::string>());
        caption_at.push_back(k);
      }
  if (captions.empty()) {
    report(diagnostics, kMsgboxCode, object_path(index) + ".buttons: expected a non-empty string array");
    return std::nullopt;
  }

  const std::int64_t W = json_field_i64_or(box, "w", 480);
  const std::int64_t H = json_field_i64_or(box, "h", 260);
  const std::string name = json_field_str_or(box, "name", "__mb" + std::to_string(index));
  const auto title = json_field_str(box, "title");
  const auto text = json_field_str(box, "text");
  const PartColour fg = read_colour(box, "fg_color", "#FFFFFF");
  const PartColour bg = read_colour(box, "bg_color", "#243048");
  const PartColour bc = read_colour(box, "button_color", "#3A4A70");
  const std::int64_t radius = json_field_i64_or(box, "radius", 14);
  const bool hidden = json_field_bool_or(box, "hidden", true);
  const bool dismissable = json_field_bool_or(box, "dismissable", false);
  const auto callback = json_field_str(box, "callback");
  const std::string panel = "__" + name + "_panel";
  const std::int64_t SW = screen_w;
  const std::int64_t SH = screen_h;

  CompositeExpansion out;
  out.shown_as = name;
  out.replacement = json{{"type", "container"}, {"x", 0}, {"y", 0}, {"w", 0}, {"h", 0}, {"__kav_placeholder", true}};
  set_parent_reference(box, out.replacement);

  json backdrop{{"type", "container"}, {"x", 0}, {"y", 0}, {"w", SW}, {"h", SH}, {"bg_color", "#000000"},
                {"opacity", 150}, {"hidden", hidden}, {"name", name},
                {"events", json::array({click(dismissable ? "hide" : "show", name)})}, {"parent", -1}};
  inherit_disabled_style(box, backdrop);
  out.overlay.push_back(std::move(backdrop));

  json& panel_object = out.overlay.emplace_back(
      json{{"type", "container"}, {"parent_name", name}, {"name", panel}, {"x", geometry.div(geometry.sub(SW, W), 2)},
           {"y", geometry.div(geometry.sub(SH, H), 2)}, {"w", W}, {"h", H}, {"radius", radius}});
  put_colour(panel_object, "bg_color", bg);
  // A panel larger than the screen is centred all the same, so the screen cuts it on both
  // sides: its captions and buttons may be lost. Said at the size to change.
  for (const auto& [field, size, screen] : {std::tuple{"w", W, SW}, std::tuple{"h", H, SH}}) {
    if (size <= screen || screen <= 0) continue;
    const std::string path = object_path(index) + "." + field;
    const bool wide = std::string_view(field) == "w";
    std::string message = path + ": a msgbox " + std::to_string(size) + " px " + (wide ? "wide" : "tall") +
                          " is larger than the " + std::to_string(screen) + " px " + (wide ? "width" : "height") +
                          " of the screen, which cuts it on both sides (set " + field + " to at most " +
                          std::to_string(screen) + ")";
    diagnostics.push_back(
        diagnostic_at_path(make_diagnostic(kMsgboxCode, Severity::Warning, std::move(message)), path));
  }
  const auto n = static_cast<std::int64_t>(captions.size());
  const bool has_title = title && !title->empty();
  const bool has_text = text && !text->empty();
  // Whether the parts' texts fit the room the box leaves them is known only with their font:
  // each part says what shares the width and what the panel keeps beside the text, and the
  // text lowering names the width and the height that hold them all. A part is never
  // narrower than a pixel, so it can be measured.
  const auto group = [&](std::string_view part, std::int64_t count, std::int64_t beside, json texts) {
    return json{{"part", part}, {"count", count}, {"beside", beside}, {"texts", std::move(texts)}};
  };
  json label_texts = json::array();
  if (has_title) label_texts.push_back({{"text", *title}, {"h", 40}, {"align", "center"}});
  if (has_text) label_texts.push_back({{"text", *text}});
  json captions_held = json::array();
  for (const std::string& caption : captions) captions_held.push_back({{"text", caption}, {"h", 56}, {"align", "center"}});
  json groups = json::array();
  if (has_title || has_text)
    groups.push_back(group(has_title && has_text ? "title and text" : has_title ? "title" : "text", 1, 48,
                           std::move(label_texts)));
  groups.push_back(group(n == 1 ? "button" : "buttons", n, geometry.add(geometry.mul(16, n), 32), std::move(captions_held)));
  const json width_room{{"w", W},         {"h", H},          {"beside_text", kMsgboxBesideText},
                        {"screen_w", SW}, {"screen_h", SH}, {"groups", std::move(groups)}};
  const std::int64_t label_w = std::max<std::int64_t>(geometry.sub(W, 48), 1);
  if (has_title) {
    json& label = out.overlay.emplace_back(json{{"type", "label"}, {"parent_name", panel}, {"x", 24}, {"y", 18},
                                                {"w", label_w}, {"h", 40}, {"text", *title},
                                                {"text_align", "center"}, {kMsgboxWidthKey, width_room}});
    put_colour(label, "fg_color", fg);
    copy_text_font(box, label);
    frontend::set_member_written_at(label, "text", ".title");
  }
  if (has_text) {
    // The text takes what the panel leaves between the title and the buttons. Whether that
    // holds it is known only with its font, so the text lowering judges it with the box's
    // other parts (and names the height that does).
    const std::int64_t text_h = geometry.sub(H, kMsgboxBesideText);
    json& label = out.overlay.emplace_back(json{{"type", "label"}, {"parent_name", panel}, {"x", 24}, {"y", 66},
                                                {"w", label_w}, {"h", std::max<std::int64_t>(text_h, 0)},
                                                {"text", *text},
                                                {kMsgboxTextKey, {{"h", H}, {"beside_text", kMsgboxBesideText}}},
                                                {kMsgboxWidthKey, width_room}});
    put_colour(label, "fg_color", fg);
    copy_text_font(box, label);
  }

  const std::int64_t button_width =
      std::max<std::int64_t>(geometry.div(geometry.sub(geometry.sub(W, geometry.mul(16, n)), 32), n), 1);
  for (std::int64_t k = 0; k < n; ++k) {
    json events = json::array();
    if (callback && !callback->empty()) {
      json call_event = click("call", *callback);
      call_event["arg"] = k;
      events.push_back(std::move(call_event));
    }
    events.push_back(click("hide", name));
    json& button = out.overlay.emplace_back(
        json{{"type", "button"}, {"parent_name", panel},
             {"x", geometry.add(24, geometry.mul(k, geometry.add(button_width, 16)))}, {"y", geometry.sub(H, 76)},
             {"w", button_width}, {"h", 56}, {"text", captions[static_cast<std::size_t>(k)]},
             {"radius", 10}, {"events", std::move(events)}, {kMsgboxWidthKey, width_room}});
    put_colour(button, "fg_color", fg);
    put_colour(button, "bg_color", bc);
    copy_text_font(box, button);
    frontend::set_member_written_at(button, "text",
                                    ".buttons[" + std::to_string(caption_at[static_cast<std::size_t>(k)]) + "]");
  }

  if (!check_expanded_geometry(geometry, index, kMsgboxCode, diagnostics))
    return std::nullopt;
  return out;
}

}  // namespace kav
