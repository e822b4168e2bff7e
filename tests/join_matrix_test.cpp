// The join matrix: every widget type of the registry with every feature its card offers,
// through `kavc pack`. The widget types, their bind targets and their colour fields are read
// from the built kavc (`kavc cards`), so a new widget or field joins by itself; each type
// needs only its smallest object in kFixtures. Each cell is one screen; the cells of a
// feature are packed together as one project (and the plain ones alone as well), the draw
// lists decoded, and each cell judged: either the widget's commands are there, inside its
// box, carrying what was written (the colour, the slot, the visibility group, the setter in
// the header), or the screen is refused with a finding that names the field and the widget.
// The outcome the product must give is written beside each cell that is not simply drawn
// (kRefused, or the cell itself where a feature refuses every widget's cell alike); cells
// whose mend is still under way are listed in kCellsBeingMended.
//
// Besides one feature at a time, the pairs users combine: each colour field in each theme
// kind with each bind target the widget accepts, each layout place with each bind target, a
// style named inside a component, a component use written before a cover of the screen, a
// composite (a widget the front end makes of parts) with a fault inside a component used
// twice, the widget on the first page of a tab view of a component used twice, a localised
// text of a components folder's definition, and each widget in a pack of two screens (each
// screen's manifest and header its own). A pair
// that adds a bind to a feature expects what that feature expects ("<feature> + bind <t>"),
// and what it still builds is drawn and bound as written.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <cctype>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/support/test_support.h"
#include "format/catalog.h"
#include "format/ksb.h"
#include "format/record.h"
#include "tests/e2e_support.h"

namespace kav::e2e::join_matrix {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kScreenW = 320;
constexpr int kScreenH = 240;

// ---- The widgets ---------------------------------------------------------------------------

/// The smallest object of a widget type that draws without a finding, at (20, 20) unless it
/// has no place of its own, and the objects it needs beside it.
struct Fixture {
  std::string object;
  std::vector<std::string> helpers = {};  ///< written before the widget
};

const std::map<std::string, Fixture> kFixtures{
    {"container", {R"({"type":"container","x":20,"y":20,"w":80,"h":40,"bg_color":"#1C2B3A"})"}},
    {"label", {R"({"type":"label","x":20,"y":20,"w":120,"h":24,"text":"Status","fg_color":"#FFFFFF","font_charset":"@ascii"})"}},
    {"button",
     {R"({"type":"button","x":20,"y":20,"w":80,"h":32,"bg_color":"#2A3A4A","text":"OK","fg_color":"#FFFFFF","font_charset":"@ascii","callback":"pressed"})"}},
    {"image", {R"({"type":"image","x":20,"y":20,"w":16,"h":16,"image":"logo.png"})"}},
    {"rect", {R"({"type":"rect","x":20,"y":20,"w":80,"h":40,"bg_color":"#1C2B3A"})"}},
    {"shape", {R"({"type":"shape","shape":"circle","x":20,"y":20,"w":40,"h":40,"bg_color":"#F0A020"})"}},
    {"progress", {R"({"type":"progress","x":20,"y":20,"w":120,"h":16,"value":40,"bg_color":"#2A3A4A","fg_color":"#40C080"})"}},
    {"chart",
     {R"({"type":"chart","x":20,"y":20,"w":120,"h":60,"bg_color":"#1C2B3A","fg_color":"#F0A020","points":[10,40,35]})"}},
    {"slider", {R"({"type":"slider","x":20,"y":20,"w":120,"h":20,"bg_color":"#2A3A4A","fg_color":"#30A0F0"})"}},
    {"arc", {R"({"type":"arc","x":20,"y":20,"w":60,"h":60,"bg_color":"#2A3A4A","fg_color":"#30A0F0"})"}},
    {"needle", {R"({"type":"needle","x":20,"y":20,"w":60,"h":60,"fg_color":"#F04030"})"}},
    {"spinner", {R"({"type":"spinner","x":20,"y":20,"w":40,"h":40,"fg_color":"#38BDF8"})"}},
    {"effect", {R"({"type":"effect","x":20,"y":20,"w":60,"h":60,"effect":"pulse","fg_color":"#F0A020"})"}},
    {"charging_orb", {R"({"type":"charging_orb","x":20,"y":20,"w":48,"h":48,"value":70,"fg_color":"#40C080"})"}},
    {"carousel", {R"({"type":"carousel","x":20,"y":20,"w":140,"h":80,"icons":["logo.png","logo.png","logo.png"]})"}},
    {"flip_card", {R"({"type":"flip_card","x":20,"y":20,"w":96,"h":64,"front":"logo.png","back":"logo.png"})"}},
    {"glass",
     {R"({"type":"glass","x":20,"y":40,"w":60,"h":20,"backdrop":"backdrop","blur":4,"tint_color":"#D8EAFF","tint_opacity":80})",
      {R"({"type":"image","name":"backdrop","x":20,"y":20,"w":60,"h":40,"image":"logo.png","fit":"stretch"})"}}},
    {"toggle", {R"({"type":"toggle","x":20,"y":20,"w":52,"h":24})"}},
    {"checkbox", {R"({"type":"checkbox","x":20,"y":20,"w":24,"h":24})"}},
    {"radio", {R"({"type":"radio","x":20,"y":20,"w":24,"h":24})"}},
    {"clock", {R"({"type":"clock","x":20,"y":20,"w":72,"h":72,"bg_color":"#1C2B3A"})"}},
    {"page_flow", {R"({"type":"page_flow","x":20,"y":20,"w":100,"h":60,"page_count":1,"bg_color":"#1C2B3A"})"}},
    {"stackview", {R"({"type":"stackview","x":20,"y":20,"w":100,"h":60,"page_count":1,"bg_color":"#1C2B3A"})"}},
    {"drawer", {R"({"type":"drawer","x":20,"y":20,"w":100,"h":60,"edge":"left","bg_color":"#1C2B3A"})"}},
    {"layer", {R"({"type":"layer","x":20,"y":20,"w":100,"h":60,"bg_color":"#1C2B3A"})"}},
    {"tabview",
     {R"({"type":"tabview","x":20,"y":20,"w":140,"h":80,"tabs":["A","B"],"bar_height":24,"bg_color":"#1C2B3A","fg_color":"#FFFFFF","active_color":"#F0A020"})"}},
    {"dropdown",
     {R"({"type":"dropdown","x":20,"y":20,"w":100,"h":28,"options":["One","Two"],"bg_color":"#1C2B3A","fg_color":"#FFFFFF","panel_color":"#2A3A4A"})"}},
    {"msgbox",
     {R"({"type":"msgbox","w":200,"h":180,"title":"Note","text":"Saved","buttons":["OK"],"bg_color":"#22384C","fg_color":"#FFFFFF","button_color":"#F0A020"})"}},
    {"table",
     {R"({"type":"table","x":20,"y":20,"w":140,"h":80,"row_height":40,"columns":["A","B"],"rows":[["1","2"]],"bg_color":"#1C2B3A","fg_color":"#FFFFFF","header_color":"#2A3A4A","grid_color":"#3A4A5A"})"}},
    {"keyboard",
     {R"({"type":"keyboard","x":20,"y":20,"w":150,"h":110,"font_size":8,"function_font_size":8,"bg_color":"#0C1218","fg_color":"#FFFFFF","key_color":"#2A3A4A"})"}},
    {"list", {R"({"type":"list","x":20,"y":20,"w":100,"h":60,"item_height":20,"items":["a","b"],"fg_color":"#FFFFFF"})"}},
    {"wheel", {R"({"type":"wheel","x":20,"y":20,"w":100,"h":60,"item_height":20,"items":["a","b"],"fg_color":"#FFFFFF"})"}},
    {"grid",
     {R"({"type":"grid","x":20,"y":20,"w":100,"h":60,"cell_template":"cell","column_count":2,"item_count":2})",
      {R"({"type":"rect","template":"cell","w":40,"h":20,"bg_color":"#2A3A4A"})"}}},
    {"message_list",
     {R"({"type":"message_list","x":20,"y":20,"w":140,"h":80,"background_color":"#1C2B3A","font_charset":"@ascii"})"}},
};

/// What `kavc cards` says of a widget type.
struct Card {
  std::string type;
  bool composite = false;  ///< the front end makes it of parts
  std::vector<std::string> bind_targets;
  std::vector<std::string> colour_fields;  ///< every field of type colour
  std::map<std::string, std::string> colour_defaults;  ///< the registry's colour of a field left out
  std::set<std::string> fields;
};

/// The cards of every widget type the built kavc knows, in its order.
const std::vector<Card>& cards() {
  static const std::vector<Card> all = [] {
    std::vector<Card> out;
    const RunResult listed = run_kavc({"cards", "--list"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    std::vector<std::string> args{"cards", "--brief"};
    const json listing = json::parse(listed.out);
    std::set<std::string> composites;
    for (const json& widget : listing.at("widgets")) {
      args.push_back(widget.at("type").get<std::string>());
      if (widget.value("kind", "") == "composite") composites.insert(widget.at("type").get<std::string>());
    }
    const RunResult brief = run_kavc(args);
    EXPECT_EQ(brief.status, 0) << brief.err;
    const json briefs = json::parse(brief.out);
    for (const json& card : briefs.at("widgets")) {
      Card c;
      c.type = card.at("example").at("type").get<std::string>();
      c.composite = composites.contains(c.type);
      if (card.contains("bind_targets")) c.bind_targets = card["bind_targets"].get<std::vector<std::string>>();
      for (const auto& [field, kind] : card.at("field_types").items()) {
        c.fields.insert(field);
        if (kind.get<std::string>().starts_with("color")) c.colour_fields.push_back(field);
      }
      if (card.contains("color_defaults"))
        for (const auto& [field, colour] : card["color_defaults"].items()) c.colour_defaults[field] = colour.get<std::string>();
      out.push_back(std::move(c));
    }
    return out;
  }();
  return all;
}

/// The card of widget type `type`.
const Card& card_of(const std::string& type) {
  const std::vector<Card>& all = cards();
  return *std::find_if(all.begin(), all.end(), [&](const Card& c) { return c.type == type; });
}
/// The fixture's object as JSON, named "item".
json widget_object(const std::string& type) {
  json object = json::parse(kFixtures.at(type).object);
  object["name"] = "item";
  return object;
}

/// A box (x1, y1, x2, y2), right and bottom edges outside.
struct Box {
  std::int64_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  [[nodiscard]] bool holds(const Box& b) const { return b.x1 >= x1 && b.y1 >= y1 && b.x2 <= x2 && b.y2 <= y2; }
  [[nodiscard]] Box moved(std::int64_t dx, std::int64_t dy) const { return {x1 + dx, y1 + dy, x2 + dx, y2 + dy}; }
  [[nodiscard]] std::string text() const {
    return "(" + std::to_string(x1) + "," + std::to_string(y1) + ")-(" + std::to_string(x2) + "," + std::to_string(y2) +
           ")";
  }
};

/// Where an object draws: its own box, or the screen's centre for a widget without a place.
Box box_of(const json& object) {
  const std::int64_t w = object.at("w").get<std::int64_t>();
  const std::int64_t h = object.at("h").get<std::int64_t>();
  if (!object.contains("x")) return {(kScreenW - w) / 2, (kScreenH - h) / 2, (kScreenW + w) / 2, (kScreenH + h) / 2};
  const std::int64_t x = object.at("x").get<std::int64_t>();
  const std::int64_t y = object.at("y").get<std::int64_t>();
  return {x, y, x + w, y + h};
}

/// Where a widget may draw beyond its box, by design, and why.
std::vector<Box> extent_of(const std::string& type, const json& object) {
  const Box box = box_of(object);
  std::vector<Box> extent{box};
  if (type == "msgbox") {
    extent.push_back({0, 0, kScreenW, kScreenH});  // modal: its dimmed backdrop covers the screen
  } else if (type == "dropdown") {
    // Its option list opens below it, one row of its height per option, beside a shadow;
    // an invisible backdrop catches the tap that closes it, wherever it lands.
    const std::int64_t rows = static_cast<std::int64_t>(object.at("options").size());
    extent.push_back({box.x1 - 20, box.y1, box.x2 + 20, box.y2 + 8 + rows * (box.y2 - box.y1)});
    extent.push_back({-32768, -32768, 32767, 32767});
  } else if (type == "table") {
    // A table is as tall as its rows: its "h" is not read.
    const std::int64_t rows = static_cast<std::int64_t>(object.at("rows").size()) + 1;
    extent.push_back({box.x1, box.y1, box.x2, box.y1 + rows * object.value("row_height", std::int64_t{44})});
  }
  return extent;
}

// ---- Packing cells -------------------------------------------------------------------------

/// The finding a refused cell must get.
struct Refusal {
  std::string code;        ///< empty: any code
  std::string path;        ///< the path it must name (or begin with, when it ends in ".")
  bool error = false;      ///< it must stop the pack (a widget the C still calls is never dropped)
  std::string file = {};   ///< the file it must name, as the pack prints it; empty: any
  bool once = false;       ///< the only finding of its code: one fault, however many objects reach it
};

/// One cell: a screen with one widget and what the feature adds.
struct Cell {
  std::string widget;
  std::string feature;
  json scene;                         ///< the screen's document (its "screen" is set by the run)
  json item;                          ///< the widget's object as written in the scene
  std::vector<Box> extent;            ///< where it may draw
  std::vector<std::string> pack_args; ///< what the pack needs beyond the scenes
  std::map<std::string, std::string> files;  ///< files the pack reads beside the scenes
  std::vector<Box> helpers = {};      ///< where the objects it needs beside it draw
  std::vector<Box> covers = {};       ///< objects the feature writes over the widget, known by their box
  bool draw_list_passes = false;      ///< packed with the draw-list passes on (else as written)
  bool in_template = false;           ///< the widget is a member of a recycled template
  /// A screen packed beside the cell it is the reference of, and judged only through that cell.
  bool beside_only = false;
  /// The finding the cell must get, where a feature gives every widget's cell one (else kRefused's).
  std::optional<Refusal> refusal = std::nullopt;
  [[nodiscard]] std::string id() const { return widget + " / " + feature; }
};

/// What one screen became in a pack.
struct Packed {
  bool compiled = false;   ///< the pack wrote its member
  json findings = json::array();  ///< the findings naming its file
  ByteBuffer member;
  SectionMap sections;
  std::string headers;     ///< every header written for it, joined
  std::string manifest;    ///< its build manifest
  fs::path folder;         ///< where its member and font members are
  [[nodiscard]] std::span<const std::uint8_t> section(SectionSpec spec) const {
    const auto found = sections.find(spec.type_code);
    return found == sections.end() ? std::span<const std::uint8_t>() : found->second.bytes;
  }
};

json make_scene(const json& objects) {
  return json{{"w", kScreenW}, {"h", kScreenH}, {"font", kSans}, {"default_font_size", 14}, {"objects", objects}};
}

/// The scene of `widget` with `item` as the widget's object, its helpers before it.
json scene_with(const std::string& widget, const json& item, const json& after = json::array()) {
  json objects = json::array();
  for (const std::string& helper : kFixtures.at(widget).helpers) objects.push_back(json::parse(helper));
  objects.push_back(item);
  for (const json& object : after) objects.push_back(object);
  return make_scene(objects);
}

std::string screen_name(std::size_t index) { return "cell" + std::to_string(index); }

/// Packs `cells` (by index into `all`) as one project in `dir`; returns what each became.
std::map<std::size_t, Packed> pack_cells(const fs::path& dir, const std::vector<Cell>& all,
                                         const std::vector<std::size_t>& cells) {
  fs::create_directories(dir);
  write_opaque_png(dir / "logo.png", 16, 16, 0x20, 0x80);
  std::vector<std::string> args{"pack"};
  std::set<std::string> extra_args;
  std::vector<std::string> pack_args;
  for (const std::size_t index : cells) {
    json scene = all[index].scene;
    scene["screen"] = screen_name(index);
    write_file(dir / (screen_name(index) + ".json"), scene.dump(1));
    args.push_back(screen_name(index) + ".json");
    for (const auto& [name, text] : all[index].files) write_file(dir / name, text);
    if (pack_args.empty()) pack_args = all[index].pack_args;
  }
  for (std::string arg : {"-o", "out/app.kavb", "--pixel-format", "rgb888"}) args.push_back(arg);
  if (!all[cells.front()].draw_list_passes) args.insert(args.end(), kNoDrawListPasses.begin(), kNoDrawListPasses.end());
  args.insert(args.end(), pack_args.begin(), pack_args.end());
  RunOptions options;
  options.cwd = dir.string();
  const RunResult run = run_kavc(args, options);
  const json findings = printed_findings(run.err);
  if (std::getenv("KAV_MATRIX_DEBUG") != nullptr)
    std::cerr << dir << ": " << run.status << " " << run.err.substr(0, 2000) << "\n";
  // A finding names the screen it is about, or the screen's file (one in a component's file
  // names the screen that uses it); one that names neither is the project's, and every cell
  // gets it.
  std::set<std::string> screens;
  for (const std::size_t index : cells) screens.insert(screen_name(index));
  const auto screen_of = [&](const json& finding) {
    if (!finding.is_object()) return std::string();
    if (const std::string screen = finding.value("screen", json()).is_string() ? finding["screen"].get<std::string>() : "";
        screens.contains(screen))
      return screen;
    return finding.contains("file") && finding["file"].is_string()
               ? fs::path(finding["file"].get<std::string>()).stem().string()
               : std::string();
  };
  std::map<std::size_t, Packed> out;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    Packed& packed = out[cells[k]];
    for (const json& finding : findings)
      if (const std::string screen = screen_of(finding); screen == screen_name(cells[k]) || !screens.contains(screen))
        packed.findings.push_back(finding);
    const fs::path folder = dir / "out" / ("scene" + std::to_string(k));
    packed.folder = folder;
    packed.member = read_bytes(folder / (screen_name(cells[k]) + ".ksb"));
    if (run.status != 0 || packed.member.empty()) continue;
    auto sections = parse_section_directory(format_catalog().ksb, packed.member);
    if (!sections) continue;
    packed.sections = std::move(*sections);
    packed.compiled = true;
    for (const std::string& name : files_below(folder))
      if (name.ends_with(".h")) packed.headers += read_file(folder / name);
    packed.manifest = read_file(folder / (screen_name(cells[k]) + ".manifest.md"));
  }
  return out;
}

/// Packs the cells as one project; when some are refused, packs the others again without
/// them (a pack stops after the stage that refused, so later stages speak only then), so
/// that one refusal hides nothing of the rest.
std::map<std::size_t, Packed> pack_project(const fs::path& dir, const std::vector<Cell>& all,
                                           const std::vector<std::size_t>& cells) {
  std::map<std::size_t, Packed> out;
  std::vector<std::size_t> rest = cells;
  for (int round = 0; !rest.empty(); ++round) {
    std::map<std::size_t, Packed> packed = pack_cells(dir / ("round" + std::to_string(round)), all, rest);
    std::vector<std::size_t> next;
    for (const std::size_t index : rest) {
      const json& findings = packed[index].findings;
      const bool refused = std::any_of(findings.begin(), findings.end(), [](const json& f) {
        return !f.is_object() || f.value("severity", "") == "error";
      });
      if (!packed[index].compiled && !refused) next.push_back(index);
      out[index] = std::move(packed[index]);
    }
    if (next.size() == rest.size()) break;  // nothing named: the project's own refusal
    rest = std::move(next);
  }
  return out;
}

/// Runs `jobs` on at most three threads.
void run_parallel(std::vector<std::function<void()>> jobs) {
  std::mutex lock;
  std::size_t next = 0;
  const auto worker = [&] {
    for (;;) {
      std::function<void()> job;
      {
        std::lock_guard<std::mutex> hold(lock);
        if (next == jobs.size()) return;
        job = std::move(jobs[next++]);
      }
      job();
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) threads.emplace_back(worker);
  for (std::thread& thread : threads) thread.join();
}

// ---- Reading a member ----------------------------------------------------------------------

struct Command {
  std::size_t index = 0;
  std::uint64_t opcode = 0;
  std::uint64_t flags = 0;
  Box box;       ///< as recorded
  Box visible;   ///< as the screen shows it: inside the viewport of its transform group
  std::optional<std::uint64_t> text_colour;  ///< a glyph run's colour
};

std::int64_t as_i16(std::uint64_t raw) { return static_cast<std::int16_t>(raw); }

/// The commands of a member, template-local ones (drawn relative to their row) left out; or,
/// with `template_local`, those alone.
std::vector<Command> commands_of(const Packed& packed, bool template_local = false) {
  std::vector<Command> out;
  const auto records = records_of(packed.section(ksb::section::commands), ksb::command::structure);
  const auto groups = records_of(packed.section(ksb::section::command_groups), ksb::command_group::structure);
  const auto transforms = records_of(packed.section(ksb::section::transform_groups), ksb::transform_group::structure);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& r = records[i];
    Command c;
    c.index = i;
    c.opcode = r.get(ksb::command::opcode);
    c.flags = r.get(ksb::command::flags);
    c.box = {as_i16(r.get(ksb::command::x1)), as_i16(r.get(ksb::command::y1)), as_i16(r.get(ksb::command::x2)),
             as_i16(r.get(ksb::command::y2))};
    c.visible = c.box;
    if (c.opcode == ksb::opcode::draw_glyph_run) c.text_colour = param_of(r, ksb::draw_glyph_run_params::color);
    // Inside the viewport of its transform group and of every group that holds that one.
    std::uint64_t group = i < groups.size() ? groups[i].get(ksb::command_group::group_id) : 0xFFFF;
    for (std::size_t depth = 0; group < transforms.size() && depth < transforms.size(); ++depth) {
      const auto& t = transforms[group];
      const Box viewport{as_i16(t.get(ksb::transform_group::viewport_x1)), as_i16(t.get(ksb::transform_group::viewport_y1)),
                         as_i16(t.get(ksb::transform_group::viewport_x2)), as_i16(t.get(ksb::transform_group::viewport_y2))};
      if (viewport.x2 > viewport.x1 && viewport.y2 > viewport.y1)
        c.visible = {std::max(c.visible.x1, viewport.x1), std::max(c.visible.y1, viewport.y1),
                     std::min(c.visible.x2, viewport.x2), std::min(c.visible.y2, viewport.y2)};
      group = t.get(ksb::transform_group::parent_group);
    }
    if (((c.flags & ksb::command_flag::template_local) != 0) == template_local) out.push_back(c);
  }
  return out;
}

/// The commands inside `area` (the cell's own objects, not what the feature adds elsewhere),
/// less those of the objects the widget needs beside it (`helpers`) that lie outside `extent`.
std::vector<Command> commands_in(const Packed& packed, const Box& area, const std::vector<Box>& helpers = {},
                                 const std::vector<Box>& extent = {}) {
  std::vector<Command> out;
  for (const Command& c : commands_of(packed)) {
    if (c.box.x1 >= area.x2 || c.box.y1 >= area.y2) continue;
    const auto holds = [&](const Box& b) { return b.holds(c.box); };
    if (std::any_of(helpers.begin(), helpers.end(), holds) && std::none_of(extent.begin(), extent.end(), holds)) continue;
    out.push_back(c);
  }
  return out;
}

/// The commands that lie outside every box of `extent`.
std::vector<Command> outside(const std::vector<Command>& commands, const std::vector<Box>& extent) {
  std::vector<Command> out;
  for (const Command& c : commands)
    if (c.visible.x2 > c.visible.x1 && c.visible.y2 > c.visible.y1 &&
        std::none_of(extent.begin(), extent.end(), [&](const Box& b) { return b.holds(c.visible); }))
      out.push_back(c);
  return out;
}

/// True when the member holds `rgb` as a colour word anywhere (its commands, state defaults
/// or property table).
bool carries_colour(const Packed& packed, std::uint32_t rgb) {
  const std::array<std::uint8_t, 4> word{static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
                                         static_cast<std::uint8_t>(rgb >> 16), 0};
  const auto found = std::search(packed.member.begin(), packed.member.end(), word.begin(), word.end());
  if (found != packed.member.end()) return true;
  std::array<std::uint8_t, 4> opaque = word;
  opaque[3] = 0xFF;
  return std::search(packed.member.begin(), packed.member.end(), opaque.begin(), opaque.end()) != packed.member.end();
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// ---- Expected outcomes ---------------------------------------------------------------------

/// The widget types a recycled template draws.
const std::vector<std::string> kTemplateMembers{"container", "rect", "label", "button", "image", "progress"};

// Cells the product refuses, by design, with the finding that names the field and widget.
const std::map<std::string, Refusal> kRefused = [] {
  std::map<std::string, Refusal> all{
    // Without colours nothing of it would show.
    {"shape / colours left out", {"KAVC-RS-SHAPE-VISUAL", "$.objects[0].type"}},
    {"chart / colours left out", {"KAVC-RS-CHART-COLOR", "$.objects[0].fg_color", true}},
    {"chart / colours left out, bound to color", {"KAVC-RS-CHART-COLOR", "$.objects[0].fg_color", true}},
    {"spinner / colours left out", {"KAVC-RS-SPINNER-COLOR", "$.objects[0].fg_color", true}},
    {"spinner / colours left out, bound to text", {"KAVC-RS-SPINNER-COLOR", "$.objects[0].fg_color", true}},
    {"clock / colours left out", {"KAVC-RS-CLOCK-COLOR", "$.objects[0]", true}},
    {"clock / colours left out, bound to text", {"KAVC-RS-CLOCK-COLOR", "$.objects[0]", true}},
    {"container / colours left out", {"KAVC-RS-EMPTY-VISUAL", "$.objects[0]"}},
    {"rect / colours left out", {"KAVC-RS-EMPTY-VISUAL", "$.objects[0]"}},
    {"page_flow / colours left out", {"KAVC-RS-EMPTY-VISUAL", "$.objects[0]"}},
    {"stackview / colours left out", {"KAVC-RS-EMPTY-VISUAL", "$.objects[0]"}},
    {"drawer / colours left out", {"KAVC-RS-EMPTY-VISUAL", "$.objects[0]"}},
    {"layer / colours left out", {"KAVC-RS-EMPTY-VISUAL", "$.objects[0]"}},
    {"progress / colours left out", {"KAVC-RS-MISSING-VISUAL-COLOR", "$.objects[0].fg_color"}},
    {"slider / colours left out", {"KAVC-RS-MISSING-VISUAL-COLOR", "$.objects[0].fg_color"}},
    {"arc / colours left out", {"KAVC-RS-MISSING-VISUAL-COLOR", "$.objects[0].fg_color"}},
    {"needle / colours left out", {"KAVC-RS-MISSING-VISUAL-COLOR", "$.objects[0].fg_color"}},
    // Its callback would reach a button of which nothing is drawn.
    {"button / colours left out", {"KAVC-RS-MISSING-VISUAL-COLOR", "$.objects[0].fg_color", true}},
    // A widget the application drives is never dropped: refused where the registry has no
    // colour for it.
    {"container / colours left out, bound to color", {"", "$.objects[0].", true}},
    {"rect / colours left out, bound to color", {"", "$.objects[0].", true}},
    {"page_flow / colours left out, bound to color", {"", "$.objects[0].", true}},
    {"stackview / colours left out, bound to color", {"", "$.objects[0].", true}},
    {"drawer / colours left out, bound to color", {"", "$.objects[0].", true}},
    {"layer / colours left out, bound to color", {"", "$.objects[0].", true}},
    {"button / colours left out, bound to color", {"", "$.objects[0].", true}},
    {"progress / colours left out, bound to value", {"", "$.objects[0].fg_color", true}},
    {"slider / colours left out, bound to value", {"", "$.objects[0].fg_color", true}},
    {"arc / colours left out, bound to value", {"", "$.objects[0].fg_color", true}},
    {"needle / colours left out, bound to value", {"", "$.objects[0].fg_color", true}},
    // A glass lies over its backdrop, beside it in one parent; a layout puts them apart.
    {"glass / layout row", {"KAVC-GLASS", "$.objects[2]", true}},
    {"glass / layout row written out", {"KAVC-GLASS", "$.objects[2]", true}},
    {"glass / layout column", {"KAVC-GLASS", "$.objects[2]", true}},
    {"glass / layout column written out", {"KAVC-GLASS", "$.objects[2]", true}},
    {"glass / layout grid", {"KAVC-GLASS", "$.objects[2]", true}},
    {"glass / layout grid written out", {"KAVC-GLASS", "$.objects[2]", true}},
    {"glass / layout stretch column", {"KAVC-GLASS", "$.objects[2]", true}},
    {"glass / layout stretch column written out", {"KAVC-GLASS", "$.objects[2]", true}},
    // Square widgets are refused the width of a grid cell or a stretched column.
    {"clock / layout grid", {"KAVC-RS-CLOCK-SIZE", "$.objects[1]", true}},
    {"clock / layout grid written out", {"KAVC-RS-CLOCK-SIZE", "$.objects[1]", true}},
    {"clock / layout stretch column", {"KAVC-RS-CLOCK-SIZE", "$.objects[1]", true}},
    {"clock / layout stretch column written out", {"KAVC-RS-CLOCK-SIZE", "$.objects[1]", true}},
    {"shape / layout grid", {"KAVC-RS-SHAPE-CIRCLE", "$.objects[1].type", true}},
    {"shape / layout grid written out", {"KAVC-RS-SHAPE-CIRCLE", "$.objects[1].type", true}},
    {"shape / layout stretch column", {"KAVC-RS-SHAPE-CIRCLE", "$.objects[1].type", true}},
    {"shape / layout stretch column written out", {"KAVC-RS-SHAPE-CIRCLE", "$.objects[1].type", true}},
    {"effect / layout grid", {"KAVC-EFFECT-BOUNDS", "$.objects[1]", true}},
    {"effect / layout grid written out", {"KAVC-EFFECT-BOUNDS", "$.objects[1]", true}},
    {"effect / layout stretch column", {"KAVC-EFFECT-BOUNDS", "$.objects[1]", true}},
    {"effect / layout stretch column written out", {"KAVC-EFFECT-BOUNDS", "$.objects[1]", true}},
    {"charging_orb / layout grid", {"KAVC-EFFECT-BOUNDS", "$.objects[1]", true}},
    {"charging_orb / layout grid written out", {"KAVC-EFFECT-BOUNDS", "$.objects[1]", true}},
    {"charging_orb / layout stretch column", {"KAVC-EFFECT-BOUNDS", "$.objects[1]", true}},
    {"charging_orb / layout stretch column written out", {"KAVC-EFFECT-BOUNDS", "$.objects[1]", true}},
    {"glass / inside a clipping container", {"KAVC-GLASS", "$.objects[2]", true}},
    // A message box has no place of its own: it is centred on the screen.
    {"msgbox / component used twice", {"KAVC-RS-UNSUPPORTED-FIELD", "$.objects[0].x", true}},
  };
  // A recycled template draws boxes, texts, pictures and progress fills: any other widget in a
  // grid's cell template is refused by name rather than drawn as a bare box.
  for (const auto& [widget, fixture] : kFixtures) {
    // A table expands into labels and containers, which a template draws (below).
    if (widget == "table" ||
        std::find(kTemplateMembers.begin(), kTemplateMembers.end(), widget) != kTemplateMembers.end())
      continue;
    const std::size_t index = fixture.helpers.size() + 2;  // after its helpers, the grid and the cell
    const bool effect = std::set<std::string>{"glass", "effect", "carousel", "flip_card", "charging_orb"}.contains(widget);
    all[widget + " / in a grid cell template"] = {effect ? "KAVC-EFFECT-TEMPLATE" : "KAVC-RS-TEMPLATE-MEMBER",
                                                  "$.objects[" + std::to_string(index) + "].type", true};
  }
  // A composite is refused at its type as written before it is expanded: the refusal is its one
  // finding (a message box is never lifted out of the template, a keyboard's keys never reach it).
  for (const char* composite : {"dropdown", "keyboard", "message_list", "msgbox", "tabview"})
    all[std::string(composite) + " / in a grid cell template"] = {"KAVC-RS-TEMPLATE-MEMBER", "$.objects[2].type",
                                                                  true, "", true};
  // A table's cells in a template are the instance's texts, which the runtime writes: the
  // characters they may take are asked for by name.
  all["table / in a grid cell template"] = {"KAVC-RS-FONT-CHARSET", "$.objects[2].font_charset"};
  // A composite's colour naming a theme the scene does not declare, in a component used twice:
  // the definition wrote it once, so it is one finding, in the component's file, at the member.
  for (const char* composite : {"dropdown", "keyboard", "message_list", "msgbox", "table", "tabview"})
    all[std::string(composite) + " / composite inside a use used twice"] = {
        "KAVC-RS-THEMES", "$.objects[0].", true, "components/" + std::string(composite) + ".json", true};
  // A dynamic theme in a colour the widget draws as the scene is built: a warning names the
  // widget and the field, where the theme's default is drawn.
  for (const char* cell : {"progress bg_color", "slider bg_color", "slider fg_color", "slider knob_color",
                           "arc bg_color", "needle fg_color", "effect bg_color", "effect fg_color",
                           "charging_orb bg_color", "charging_orb fg_color", "toggle bg_color", "toggle fg_color",
                           "toggle knob_color", "checkbox bg_color", "checkbox border_color", "checkbox fg_color",
                           "radio bg_color", "radio border_color", "radio fg_color", "list fg_color", "wheel fg_color",
                           "clock bg_color", "clock border_color", "clock fg_color", "clock hour_color",
                           "clock minute_color", "clock second_color", "clock tick_color",
                           "message_list incoming_color", "message_list message_text_color", "glass tint_color",
                           "spinner fg_color", "spinner bg_color"}) {
    const std::string text(cell);
    const std::size_t space = text.find(' ');
    const std::string widget = text.substr(0, space);
    const std::string field = text.substr(space + 1);
    const std::string object = widget == "glass" ? "$.objects[1]." : "$.objects[0].";
    all[widget + " / dynamic theme " + field] = {"KAVC-RS-THEME-FIXED", object + field};
  }
  return all;
}();

/// Cells whose mend is under way: the outcome above (drawn, or the refusal in kRefused) is
/// what the product must give; until the mend lands on main such a cell is only reported.
/// A cell matches when its widget is `widget` and its feature begins with `feature`.
struct BeingMended {
  std::string widget;
  std::string feature;
  std::string why;
};

// A listed cell that holds fails the test, so the list shrinks as mends land.
const std::vector<BeingMended> kCellsBeingMended = [] {
  std::vector<BeingMended> all{
      // Found by this matrix.
  };
  return all;
}();

const BeingMended* being_mended(const std::string& widget, const std::string& feature) {
  // The cell a feature compares with ("... written out") is a cell of its own.
  const bool reference = feature.ends_with("written out");
  for (const BeingMended& m : kCellsBeingMended)
    if (m.widget == widget && feature.starts_with(m.feature) && reference == m.feature.ends_with("written out"))
      return &m;
  return nullptr;
}

/// The feature a pair adds a bind to: "dynamic theme fg_color" of "dynamic theme fg_color +
/// bind value", "layout row written out" of "layout row + bind value written out".
std::string feature_without_bind(const std::string& feature) {
  const std::size_t at = feature.find(" + bind ");
  if (at == std::string::npos) return feature;
  const std::size_t end = feature.find(' ', at + 8);
  return feature.substr(0, at) + (end == std::string::npos ? "" : feature.substr(end));
}

/// The finding a cell must get, if any: its own entry in kRefused, else that of the feature
/// it adds a bind to (a bind changes nothing of why the feature is refused).
const Refusal* expected_refusal(const Cell& cell) {
  if (cell.refusal) return &*cell.refusal;
  if (const auto found = kRefused.find(cell.id()); found != kRefused.end()) return &found->second;
  if (const auto found = kRefused.find(cell.widget + " / " + feature_without_bind(cell.feature)); found != kRefused.end())
    return &found->second;
  return nullptr;
}

// Colour fields a widget accepts and draws nothing with (the colour reaches no part of its
// member): each is a field the author may write and never see.
const std::set<std::string> kColoursNotDrawn{
    "container fg_color", "image fg_color",   "rect fg_color",      "shape fg_color",   "page_flow fg_color",
    "stackview fg_color", "drawer fg_color",  "layer fg_color",     "grid fg_color",    "chart bg_color",
    "needle bg_color",    "needle border_color", "spinner bg_color",
    // drawn into the spinner's own pictures, not as a colour word
    "spinner fg_color",
    // the colours of the messages the application adds at run time
    "message_list outgoing_color", "message_list outgoing_text_color",
    // frosted into the glass's own picture
    "glass tint_color",
};

// ---- The features --------------------------------------------------------------------------

/// A fault a definition writes on a widget (members written over its fixture) and the one
/// finding it gets: its code, its place below the object ("" for the object itself), and
/// whether it stops the pack.
struct WrittenFault {
  json members;
  std::string code;
  std::string place;
  bool error = true;
};

/// Too narrow to be drawn: most widgets are warned so at their width.
const WrittenFault kTooNarrow{{{"w", 0}}, "KAVC-RS-INVALID-SIZE", ".w", false};

/// The widgets whose fault is another, or refused otherwise.
const std::map<std::string, WrittenFault> kWrittenFaults{
    {"clock", {{{"w", 80}, {"h", 60}}, "KAVC-RS-CLOCK-SIZE", ""}},
    {"effect", {{{"w", 0}}, "KAVC-EFFECT-BOUNDS", ""}},
    {"charging_orb", {{{"w", 0}}, "KAVC-EFFECT-BOUNDS", ""}},
    {"carousel", {{{"w", 0}}, "KAVC-EFFECT-BOUNDS", ""}},
    {"flip_card", {{{"w", 0}}, "KAVC-EFFECT-BOUNDS", ""}},
    {"glass", {{{"w", 0}}, "KAVC-GLASS", ""}},
    {"keyboard", {{{"w", 0}}, "KAVC-RS-KEYBOARD", ""}},
    {"dropdown", {{{"w", 0}}, "KAVC-RS-DROPDOWN", ""}},
    {"message_list", {{{"w", 0}}, "KAVC-RS-MESSAGE-LIST", ""}},
    {"table", {{{"w", 0}}, "KAVC-RS-TABLE", ""}},
    {"tabview", {{{"w", 0}}, "KAVC-RS-TABVIEW", ""}},
    {"msgbox", {{{"w", 0}}, "KAVC-RS-MSGBOX", ".w", false}},
    {"grid", {{{"w", 0}}, "KAVC-RS-GRID-TEMPLATE-SIZE", ".w"}},
    {"needle", {{{"w", 0}}, "KAVC-RS-NEEDLE-TAIL", ".tail_length"}},
    {"shape", {{{"w", 0}}, "KAVC-RS-SHAPE-CIRCLE", ".type"}},
    {"slider", {{{"w", 0}}, "KAVC-RS-SLIDER-SIZE", ".type"}},
};

/// What a cell observed: empty when it holds, else what is wrong.
using Verdict = std::vector<std::string>;

/// The common judgement of a drawn cell: no finding, some commands, all inside the extent.
Verdict judge_drawn(const Cell& cell, const Packed& packed, const Box& area) {
  Verdict wrong;
  if (!packed.findings.empty()) wrong.push_back("findings: " + packed.findings.dump());
  if (!packed.compiled) {
    wrong.push_back("not compiled");
    return wrong;
  }
  std::vector<Command> commands = commands_in(packed, area, cell.helpers, cell.extent);
  std::erase_if(commands, [&](const Command& c) {
    return std::any_of(cell.covers.begin(), cell.covers.end(), [&](const Box& b) { return b.text() == c.box.text(); });
  });
  if (commands.empty()) wrong.push_back("no command drawn: silently dropped");
  for (const Command& c : outside(commands, cell.extent))
    wrong.push_back("command " + std::to_string(c.index) + " (opcode " + std::to_string(c.opcode) + ") drawn at " +
                    c.visible.text() + ", outside its box " + cell.extent.front().text());
  return wrong;
}

/// The judgement of a widget drawn inside a template: no finding, and the template's own
/// commands hold the widget's beside the template root's one fill.
Verdict judge_drawn_in_template(const Packed& packed) {
  Verdict wrong;
  if (!packed.findings.empty()) wrong.push_back("findings: " + packed.findings.dump());
  if (!packed.compiled) {
    wrong.push_back("not compiled");
    return wrong;
  }
  if (commands_of(packed, true).size() < 2) wrong.push_back("no template command drawn for it: silently dropped");
  return wrong;
}

Verdict judge_refused(const Refusal& refusal, const Packed& packed) {
  const auto names = [&](const json& f) {
    if (!f.is_object() || !f.contains("path") || !f["path"].is_string()) return false;
    const std::string path = f["path"].get<std::string>();
    const bool place = refusal.path.ends_with(".") ? path.starts_with(refusal.path) || path + "." == refusal.path
                                                   : path == refusal.path;
    const bool file = refusal.file.empty() || f.value("file", json()) == json(refusal.file);
    return place && file && (refusal.code.empty() || f.value("code", "") == refusal.code);
  };
  if (refusal.once) {
    const auto of_code = std::count_if(packed.findings.begin(), packed.findings.end(), [&](const json& f) {
      return f.is_object() && f.value("code", "") == refusal.code;
    });
    if (of_code != 1)
      return {"expected one " + refusal.code + " in " + refusal.file + ", got " + packed.findings.dump()};
  }
  for (const json& f : packed.findings)
    if (names(f) && f.value("severity", "") == "error") return {};
  if (!refusal.error)
    for (const json& f : packed.findings)
      if (names(f)) return {};
  return {"expected " + std::string(refusal.error ? "the error " : "") + refusal.code + " at " + refusal.path + ", got " + packed.findings.dump()};
}


/// The bind type a bind target makes.
std::uint64_t bind_type_of(const std::string& target) {
  if (target == "visible") return ksb::bind_type::visible;
  if (target == "color") return ksb::bind_type::color;
  if (target == "text") return ksb::bind_type::text;
  if (target == "resource") return ksb::bind_type::resource;
  return ksb::bind_type::i32;  // value, data
}

/// The bind record of the id the binds header gives `name`, if both exist.
std::optional<RecordView<ksb::bind_index_entry::Tag>> bind_named(const Packed& packed, const std::string& name) {
  const std::string define = "_BIND_" + upper(name) + " ";
  std::size_t at = packed.headers.find("#define KAV" + define);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t value = packed.headers.find(' ', at + 8) + 1;
  const std::uint64_t id = std::stoull(packed.headers.substr(value));
  for (const auto& bind : records_of(packed.section(ksb::section::bind_index), ksb::bind_index_entry::structure))
    if (bind.get(ksb::bind_index_entry::bind_id) == id) return bind;
  return std::nullopt;
}

/// The commands shown by the visibility groups of `slot`.
std::set<std::size_t> shown_by(const Packed& packed, std::uint64_t slot) {
  std::set<std::size_t> shown;
  for (const auto& group : records_of(packed.section(ksb::section::vis_groups), ksb::vis_group::structure))
    if (group.get(ksb::vis_group::state_slot) == slot) {
      const std::uint64_t first = group.get(ksb::vis_group::cmd_first);
      for (std::uint64_t i = 0; i < group.get(ksb::vis_group::cmd_count); ++i) shown.insert(first + i);
    }
  return shown;
}

/// The commands of a member with the numbers of its resources and fonts left out: those count
/// the resources of the whole project, so one picture has another number beside other screens.
std::vector<std::uint8_t> commands_drawn(const Packed& packed) {
  const auto commands = packed.section(ksb::section::commands);
  std::vector<std::uint8_t> out(commands.begin(), commands.end());
  const std::size_t size = ksb::command::structure.size;
  const std::size_t params = ksb::command::params.offset;
  for (std::size_t at = 0; at + size <= out.size(); at += size) {
    const std::uint8_t opcode = out[at];
    std::size_t from = 0, to = 0;
    if (opcode == ksb::opcode::blit_opaque || opcode == ksb::opcode::blit_alpha ||
        opcode == ksb::opcode::draw_static_tile || opcode == ksb::opcode::blit_image_fit)
      to = 2;  // res_ref
    if (opcode == ksb::opcode::draw_glyph_run) from = 4, to = 6;  // font_ref
    if (opcode == ksb::opcode::draw_procedural) {
      // A carousel's and a flip card's word in place of a colour numbers their pictures.
      const std::uint8_t kind = out[at + params + ksb::draw_procedural_params::kind.offset];
      if (kind == ksb::procedural_kind::carousel || kind == ksb::procedural_kind::carousel_tilt ||
          kind == ksb::procedural_kind::carousel_perspective || kind == ksb::procedural_kind::flip_card)
        to = 4;
    }
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(at + params + from),
              out.begin() + static_cast<std::ptrdiff_t>(at + params + to), 0);
  }
  return out;
}

/// The state defaults of a member, one record each, their resource numbers left out as above.
std::vector<std::vector<std::uint8_t>> state_defaults_of(const Packed& packed) {
  const auto defaults = packed.section(ksb::section::state_defaults);
  const std::size_t size = ksb::state_default::structure.size;
  std::vector<std::vector<std::uint8_t>> out;
  for (std::size_t at = 0; at + size <= defaults.size(); at += size) {
    std::vector<std::uint8_t> record(defaults.begin() + static_cast<std::ptrdiff_t>(at),
                                     defaults.begin() + static_cast<std::ptrdiff_t>(at + size));
    std::fill_n(record.begin() + static_cast<std::ptrdiff_t>(ksb::state_default::res_ref.offset), 2, 0);
    out.push_back(std::move(record));
  }
  return out;
}

/// The commands and state defaults of a member, resource numbers left out.
std::vector<std::uint8_t> drawing_of(const Packed& packed) {
  std::vector<std::uint8_t> out = commands_drawn(packed);
  for (const std::vector<std::uint8_t>& record : state_defaults_of(packed)) out.insert(out.end(), record.begin(), record.end());
  return out;
}

bool same_drawing(const Packed& a, const Packed& b) { return drawing_of(a) == drawing_of(b); }

/// The same commands, and the same state defaults in any order: the slots of a component's
/// members are numbered after the screen's own objects, written out in the order written.
bool same_drawing_any_slot_order(const Packed& a, const Packed& b) {
  std::vector<std::vector<std::uint8_t>> left = state_defaults_of(a), right = state_defaults_of(b);
  std::sort(left.begin(), left.end());
  std::sort(right.begin(), right.end());
  return commands_drawn(a) == commands_drawn(b) && left == right;
}

/// The finding codes and paths of a pack, to compare two roads.
std::set<std::string> finding_places(const json& findings) {
  std::set<std::string> out;
  for (const json& f : findings) out.insert(f.is_object() ? f.value("code", "") + " " + f.value("path", "") : f.dump());
  return out;
}

constexpr std::uint32_t kWritten = 0x123456;  // the colour every colour cell writes
const Box kCellArea{0, 0, kScreenW, 212};      // the widget's part of a screen; actions sit below
const Box kScreen{0, 0, kScreenW, kScreenH};
constexpr int kTabViewW = 160;  // two tab views side by side fill a screen's width

// An opaque cover of the whole screen that takes taps, written after what it covers.
constexpr std::uint32_t kCoverColour = 0x0A0B0C;
constexpr const char* kCover =
    R"({"type":"container","name":"cover","x":0,"y":0,"w":320,"h":240,"bg_color":"#0A0B0C","callback":"covered"})";

/// A widget whose parts lie above every object of the screen, by design, wherever it is
/// written: all of it (`whole`) or what it opens beyond its own box.
struct AboveByDesign {
  bool whole = false;
  std::string why;
};
const std::map<std::string, AboveByDesign> kAboveEverything{
    {"msgbox", {true, "a message box is modal: all of it lies above the screen and takes its taps"}},
    {"dropdown", {false, "its option list, and the backdrop that closes it, open above the screen; the control "
                         "itself lies where it is written"}},
};

/// One feature: the cells it makes of a card, and how such a cell is judged beyond being
/// drawn inside its box. `reference` is the cell the feature compares with, when it has one.
struct Feature {
  std::string name;
  std::function<void(const Card&, std::vector<Cell>&, std::vector<std::optional<std::size_t>>&)> make;
  std::function<Verdict(const Cell&, const Packed&, const Packed* reference)> judge;
  bool also_alone = false;  ///< packed alone too, and judged the same both ways
  /// A cell whose expected finding is a warning is judged by `judge` as well: what it still
  /// builds must be drawn and registered as written.
  bool judged_beside_warning = false;
  /// Each cell is packed with its reference as a project of those two screens, and only so.
  bool in_pairs = false;
  /// A cell refused as expected is judged by `judge` as well: what its finding offers, and what
  /// the repair makes of it.
  bool judged_when_refused = false;
};

/// Adds `cell` (and returns its index).
std::size_t add(std::vector<Cell>& cells, std::vector<std::optional<std::size_t>>& refs, Cell cell,
                std::optional<std::size_t> reference = std::nullopt) {
  if (cell.extent.empty()) cell.extent = extent_of(cell.widget, cell.item);
  for (const std::string& helper : kFixtures.at(cell.widget).helpers) {
    const json object = json::parse(helper);
    if (object.contains("x")) cell.helpers.push_back(box_of(object));
  }
  cells.push_back(std::move(cell));
  refs.push_back(reference);
  return cells.size() - 1;
}

Cell plain_cell(const std::string& type, const std::string& feature, json item, json after = json::array()) {
  Cell cell{type, feature, scene_with(type, item, after), item, {}, {}, {}};
  return cell;
}

/// A checkbox's or radio's caption stands beside its mark: its box is made wide enough for both.
void give_caption_room(const std::string& type, json& item) {
  if (type == "checkbox" || type == "radio") item["w"] = 96;
}

/// `item` as a member of a grid's cell template: the grid, the template's root and the widget,
/// after the objects the widget needs beside it.
Cell template_cell(const std::string& type, const std::string& feature, json item) {
  item["parent_name"] = "tcell";
  if (item.contains("x")) {
    item["x"] = 0;
    item["y"] = 0;
  }
  const json grid{{"type", "grid"}, {"x", 10},  {"y", 10}, {"w", 200}, {"h", 150}, {"cell_template", "tcell"},
                  {"column_count", 1}, {"item_count", 2}};
  const json root{{"type", "container"}, {"template", "tcell"}, {"name", "tcell"},
                  {"w", 190},            {"h", 140},           {"bg_color", "#0C1218"}};
  Cell cell = plain_cell(type, feature, item);
  cell.scene = scene_with(type, grid, json::array({root, item}));
  // A modal lies above the whole screen wherever it is written, a cell too.
  const auto above = kAboveEverything.find(type);
  const bool modal = above != kAboveEverything.end() && above->second.whole;
  cell.extent = {modal ? kScreen : box_of(grid)};
  cell.in_template = !modal;
  return cell;
}

/// The fixture's object showing a short Spanish word readably, with room for it.
json text_object(const Card& card) {
  json item = widget_object(card.type);
  item["text"] = "S\u00ed";
  if (card.fields.contains("fg_color") && !item.contains("fg_color")) item["fg_color"] = "#FFFFFF";
  if (item["h"].get<int>() < 24) item["h"] = 24;
  give_caption_room(card.type, item);
  return item;
}

/// The fixture's object bound to `target`, with what that bind needs.
json bound_object(const std::string& type, const std::string& target) {
  json item = widget_object(type);
  item["bind"] = "b_" + target;
  item["bind_target"] = target;
  if (target == "text") {
    if (!item.contains("text")) item["text"] = "12";
    if (!item.contains("fg_color")) item["fg_color"] = "#FFFFFF";
    item["font_charset"] = "@ascii";
    give_caption_room(type, item);
  }
  if (target == "resource" && !item.contains("image")) item["image"] = "logo.png";
  return item;
}

/// A bound cell's bind ("b_<target>", made by bound_object) is in the header and the member,
/// of its type, with the application's setter for what it drives; a visibility bind shows
/// every command of the widget.
Verdict judge_bind(const Cell& cell, const Packed& packed) {
  Verdict wrong;
  const std::string target = cell.item.at("bind_target").get<std::string>();
  const auto bind = bind_named(packed, target == "data" ? "b_data_0" : "b_" + target);
  if (!bind) return Verdict{"no bind b_" + target + " in the header and the member"};
  if (bind->get(ksb::bind_index_entry::type) != bind_type_of(target))
    wrong.push_back("bind of type " + std::to_string(bind->get(ksb::bind_index_entry::type)));
  // The application's setter for what the bind drives (a needle's value is its angle).
  const std::multimap<std::string, std::string> setters{
      {"visible", "set_visible"}, {"text", "set_text"},   {"value", "set_value"}, {"value", "set_angle"},
      {"color", "set_color"},     {"resource", "set_image"}, {"data", "set_series"}};
  const auto [first, last] = setters.equal_range(target);
  if (first != last && std::none_of(first, last, [&](const auto& setter) {
        return packed.headers.find("_item_" + setter.second + "(") != std::string::npos;
      }))
    wrong.push_back("no kav_<screen>_item_" + first->second + " in the header");
  if (target == "visible") {
    const std::set<std::size_t> shown = shown_by(packed, bind->get(ksb::bind_index_entry::state_slot));
    for (const Command& c : commands_in(packed, kCellArea, cell.helpers, cell.extent))
      if (!shown.contains(c.index))
        wrong.push_back("command " + std::to_string(c.index) + " is not in the bind's visibility group");
  }
  return wrong;
}

/// The commands an action's target bind shows, when it drives a visibility bind.
std::optional<std::set<std::size_t>> shown_by_action(const Packed& packed, const RecordView<ksb::action_entry::Tag>& entry) {
  const std::uint64_t id = entry.get(ksb::action_entry::target_bind);
  for (const auto& bind : records_of(packed.section(ksb::section::bind_index), ksb::bind_index_entry::structure))
    if (bind.get(ksb::bind_index_entry::bind_id) == id && bind.get(ksb::bind_index_entry::type) == ksb::bind_type::visible)
      return shown_by(packed, bind.get(ksb::bind_index_entry::state_slot));
  return std::nullopt;
}

/// The actions of the hit regions that lie inside (when `inside`) or outside `area`.
std::vector<RecordView<ksb::action_entry::Tag>> actions_hit(const Packed& packed, const Box& area, bool inside) {
  std::vector<RecordView<ksb::action_entry::Tag>> entries;
  const auto table = records_of(packed.section(ksb::section::action_table), ksb::action_entry::structure);
  for (const auto& hit : records_of(packed.section(ksb::section::hit_index), ksb::hit_index_entry::structure)) {
    if ((as_i16(hit.get(ksb::hit_index_entry::y1)) < area.y2) != inside) continue;
    const std::uint64_t first = hit.get(ksb::hit_index_entry::action_first);
    for (std::uint64_t k = first; k < first + hit.get(ksb::hit_index_entry::action_count) && k < table.size(); ++k)
      entries.push_back(table[k]);
  }
  return entries;
}

/// The cell of `feature` whose screen holds `objects`, with the widget (`item`, as the
/// fixture's object) and the objects it needs beside it as a component of its own (their places less (20, 20), so that a use at
/// (10, 10) draws the widget 10 up and left of the fixture's place); `offsets` are the moves
/// of each use that places the widget, for where it may draw. `framed`: the component's
/// first object is an empty frame that holds them, so that the widget is one of the members
/// the use's root is followed by. The component is named `component` (the type when empty):
/// every cell of a feature shares one components folder.
Cell component_cell(const std::string& type, const std::string& feature, const json& item, const json& objects,
                    const std::vector<std::pair<std::int64_t, std::int64_t>>& offsets, bool framed = false,
                    std::string component = {}) {
  if (component.empty()) component = type;
  json members = json::array();
  if (framed) members.push_back({{"type", "container"}, {"w", 300}, {"h", 200}});
  for (const std::string& helper : kFixtures.at(type).helpers) members.push_back(json::parse(helper));
  json inner = item;
  inner.erase("name");
  members.push_back(inner);
  for (json& member : members)
    if (member.contains("x")) {
      member["x"] = member["x"].get<int>() - 20;
      member["y"] = member["y"].get<int>() - 20;
    }
  // Each widget's component has a file of its own in the feature's one folder.
  Cell cell{type, feature, make_scene(objects), item, {}, {"--components-dir", "components"},
            {{"components/" + component + ".json", json{{"objects", members}}.dump(1)}}};
  const bool placed = item.contains("x");
  for (const Box& b : extent_of(type, item))
    for (const auto& [dx, dy] : offsets) cell.extent.push_back(placed ? b.moved(dx, dy) : b);
  // The objects it needs beside it move with each use.
  for (const std::string& helper : kFixtures.at(type).helpers)
    if (const json object = json::parse(helper); object.contains("x"))
      for (const auto& [dx, dy] : offsets) cell.helpers.push_back(box_of(object).moved(dx, dy));
  return cell;
}

/// A use of the widget's component (named `component`, the type when empty): at (10, 10), or
/// without a place for a widget that has none of its own.
json use_of(const std::string& type, const std::string& component = {}) {
  json use{{"use", component.empty() ? type : component}};
  if (widget_object(type).contains("x")) use.update({{"x", 10}, {"y", 10}});
  return use;
}

/// Two uses of the widget's component `component`, whose definition reads integer parameter
/// `param` (`fine` by default) and whose second use passes `bad`: the one finding `code` is at
/// that argument, in the screen's file (see add_one_use_argument_cell).
Cell one_use_argument_cell(const Card& card, const std::string& feature, const std::string& component,
                           const json& item, const std::string& param, const json& fine, const json& bad,
                           const std::string& code) {
  json second = use_of(card.type, component);
  if (second.contains("x")) second.update({{"x", 160}, {"y", 110}});
  second[param] = bad;
  Cell cell = component_cell(card.type, feature, item, json::array({use_of(card.type, component), second}),
                             {{-10, -10}, {140, 90}}, false, component);
  std::string& definition = cell.files.begin()->second;
  json written = json::parse(definition);
  written["params"] = json::array({{{"name", param}, {"type", "integer"}, {"default", fine}}});
  definition = written.dump(1);
  cell.refusal = Refusal{code, "$.objects[1]." + param, true, "", true};
  return cell;
}

/// Adds a cell of one_use_argument_cell, its finding in its screen's file.
void add_one_use_argument_cell(std::vector<Cell>& cells, std::vector<std::optional<std::size_t>>& refs, Cell cell) {
  const std::size_t index = add(cells, refs, std::move(cell));
  cells[index].refusal->file = screen_name(index) + ".json";
}

/// A cell whose fault one use makes: the definition, right for the other use, has no finding.
Verdict definition_has_no_finding(const Cell& cell, const Packed& packed, const Packed*) {
  Verdict wrong;
  const std::string definition = cell.files.begin()->first;
  for (const json& f : packed.findings)
    if (f.is_object() && f.value("file", json()) == json(definition))
      wrong.push_back("the definition, right for the first use, has a finding: " + f.dump());
  return wrong;
}

/// The widget of the style cells in its two forms: the style's members written on it, and the
/// style named "s" in their place; the style holds a colour in a colour field the fixture
/// writes (else its first), and its font size where it has one.
struct StyledForms {
  json style;
  json written;
  json named;
};

StyledForms styled_forms(const Card& card) {
  StyledForms forms{json::object(), widget_object(card.type), widget_object(card.type)};
  std::string field = card.colour_fields.front();
  for (const std::string& f : card.colour_fields)
    if (forms.written.contains(f)) {
      field = f;
      break;
    }
  forms.style[field] = "#123456";
  if (card.fields.contains("font_size")) forms.style["font_size"] = forms.written.value("font_size", 9);
  for (const auto& [name, value] : forms.style.items()) {
    forms.written[name] = value;
    forms.named.erase(name);
  }
  forms.named["style"] = "s";
  return forms;
}

/// A place in a layout: what its container is given.
struct Place {
  std::string name;
  json layout;
  bool fills_width;
};

const std::vector<Place>& layout_places() {
  static const std::vector<Place> places{
      {"row", {{"layout", "row"}}, false},
      {"column", {{"layout", "column"}}, false},
      {"grid", {{"layout", "grid"}, {"grid_columns", 1}}, true},
      {"stretch column", {{"layout", "column"}, {"align_cross", "stretch"}}, true}};
  return places;
}

/// The cells of `item` laid out at `place` (named `feature`), each with its reference: the same
/// written out at the place and size the layout gives it ("<feature> written out"). A widget
/// without a place of its own keeps it inside a layout: it has no reference.
void add_laid_out(const Place& place, const std::string& type, json item, const std::string& feature,
                  std::vector<Cell>& cells, std::vector<std::optional<std::size_t>>& refs) {
  const json box{{"type", "container"}, {"name", "box"}, {"x", 10}, {"y", 10}, {"w", 300}, {"h", 190}};
  json laid = box;
  for (const auto& [name, value] : place.layout.items()) laid[name] = value;
  if (!item.contains("x")) {
    item["parent_name"] = "box";
    Cell cell = plain_cell(type, feature, item);
    cell.scene = scene_with(type, laid, json::array({item}));
    add(cells, refs, cell);
    return;
  }
  json written = item;
  written["parent_name"] = "box";
  written["x"] = 0;
  written["y"] = 0;
  if (place.fills_width) written["w"] = 300;
  json absolute = written;
  absolute["x"] = 10;
  absolute["y"] = 10;
  Cell reference = plain_cell(type, feature + " written out", written);
  reference.scene = scene_with(type, box, json::array({written}));
  reference.extent = extent_of(type, absolute);
  const std::size_t ref = add(cells, refs, reference);
  item.erase("x");
  item.erase("y");
  item["parent_name"] = "box";
  Cell cell = plain_cell(type, feature, item);
  cell.scene = scene_with(type, laid, json::array({item}));
  cell.extent = reference.extent;
  add(cells, refs, cell, ref);
}

/// The judge of a cell that must draw as its reference; `otherwise` says what differs.
std::function<Verdict(const Cell&, const Packed&, const Packed*)> drawn_as_reference(std::string otherwise) {
  return [otherwise](const Cell&, const Packed& packed, const Packed* reference) {
    if (reference != nullptr && !same_drawing(packed, *reference)) return Verdict{otherwise};
    return Verdict{};
  };
}

/// A laid-out cell draws as its reference, and a bound one registers its bind.
Verdict judge_laid_out(const Cell& cell, const Packed& packed, const Packed* reference) {
  Verdict wrong;
  if (reference != nullptr && !same_drawing(packed, *reference))
    wrong.push_back("laid out it draws otherwise than written at its laid-out place and size");
  if (cell.item.contains("bind"))
    for (std::string& w : judge_bind(cell, packed)) wrong.push_back(std::move(w));
  return wrong;
}

/// Where the second of two screens moves the widget and the objects it needs beside it.
constexpr std::int64_t kSecondDx = 100;
constexpr std::int64_t kSecondDy = 60;

/// The `$.objects[N]` a manifest names, each N once.
std::set<std::int64_t> manifest_objects(const std::string& manifest) {
  std::set<std::int64_t> out;
  const std::string mark = "$.objects[";
  for (std::size_t at = manifest.find(mark); at != std::string::npos; at = manifest.find(mark, at + 1))
    out.insert(std::stoll(manifest.substr(at + mark.size())));
  return out;
}

/// The bounds the objects header gives the widget's visibility query ("{x1,y1,x2,y2}"), if any.
std::optional<std::string> header_bounds(const std::string& headers) {
  const std::size_t at = headers.find("_item_visibility = {");
  if (at == std::string::npos) return std::nullopt;
  const std::size_t from = headers.find(".bounds = {", at);
  if (from == std::string::npos) return std::nullopt;
  const std::size_t start = from + 10;
  return headers.substr(start, headers.find('}', start) - start + 1);
}

/// The screens whose C names the headers carry ("kav_<screen>_"), each once.
std::set<std::string> header_screens(const std::string& headers) {
  std::set<std::string> out;
  for (std::size_t at = headers.find("kav_cell"); at != std::string::npos; at = headers.find("kav_cell", at + 1)) {
    std::size_t end = at + 8;
    while (end < headers.size() && std::isdigit(static_cast<unsigned char>(headers[end]))) ++end;
    out.insert(headers.substr(at + 4, end - at - 4));
  }
  return out;
}

/// The cell of `feature` whose screen holds a use of the widget's component `component`
/// (framed, the widget named "item" in it) for each of `use_names`, each use 10 px further than
/// the one before where the widget has a place, and then a button whose click toggles `target`.
Cell toggled_member_cell(const Card& card, const std::string& feature, const std::string& component,
                         const std::vector<std::string>& use_names, const std::string& target,
                         const std::string& root_name) {
  json uses = json::array();
  for (const std::string& name : use_names) {
    json use = use_of(card.type, component);
    use["name"] = name;
    if (use.contains("x")) use.update({{"x", 10 * uses.size() + 10}, {"y", 10 * uses.size() + 10}});
    uses.push_back(use);
  }
  const json toggle{{"event", "click"}, {"action", "toggle"}, {"target_name", target}};
  uses.push_back({{"type", "button"}, {"x", 10},  {"y", 212}, {"w", 60},
                  {"h", 24},         {"bg_color", "#2A3A4A"}, {"events", json::array({toggle})}});
  std::vector<std::pair<std::int64_t, std::int64_t>> offsets;
  for (const json& use : uses)
    if (use.contains("use")) offsets.push_back({use.value("x", 20) - 20, use.value("y", 20) - 20});
  Cell cell = component_cell(card.type, feature, widget_object(card.type), uses, offsets, true, component);
  // The widget keeps its name in the component, after its frame (the root, which takes the
  // use's name) and the objects it needs beside it.
  std::string& definition = cell.files.begin()->second;
  json written = json::parse(definition);
  written["objects"][kFixtures.at(card.type).helpers.size() + 1]["name"] = "item";
  if (!root_name.empty()) written["objects"][0]["name"] = root_name;
  definition = written.dump(1);
  return cell;
}

/// The feature `name` of a button toggling `target`, a name the uses of the widget's component
/// `component_suffix` named `use_names` make or nearly make, which the lookup refuses;
/// `judge` says what the finding offers and what the repair makes of it. The frame, the
/// component's root, is named `root_name` in the definition when one is given.
Feature refused_toggle_feature(const std::string& name, const std::string& component_suffix,
                               const std::vector<std::string>& use_names, const std::string& target,
                               std::function<Verdict(const Cell&, const Packed&, const Packed*)> judge,
                               const std::string& root_name = {}) {
  auto make = [=](const Card& card, std::vector<Cell>& cells, std::vector<std::optional<std::size_t>>& refs) {
    Cell cell = toggled_member_cell(card, name, card.type + component_suffix, use_names, target, root_name);
    const std::string at = "$.objects[" + std::to_string(use_names.size()) + "].events[0].target_name";
    cell.refusal = Refusal{"KAVC-RS-ACTION-TARGET", at, true};
    add(cells, refs, cell);
  };
  return {name, make, std::move(judge), false, false, false, true};
}

/// Writes the screen of `cell`, named `screen`, as "<screen>.json" in `dir`, with the files it
/// reads beside it; the options that run kavc there.
RunOptions write_cell_project(const Cell& cell, const fs::path& dir, const std::string& screen) {
  json scene = cell.scene;
  scene["screen"] = screen;
  write_file(dir / (screen + ".json"), scene.dump(1));
  for (const auto& [name, text] : cell.files) write_file(dir / name, text);
  write_opaque_png(dir / "logo.png", 16, 16, 0x20, 0x80);
  RunOptions options;
  options.cwd = dir.string();
  return options;
}

/// Writes `cell` as the project of its screen `screen`, runs `diagnose --fix` there, lets
/// `after_fix` judge (and change) the screen the repair left, and packs it: every step that goes
/// wrong is added to `wrong`.
void fix_then_pack(const Cell& cell, const std::string& screen, Verdict& wrong,
                   const std::function<void(const RunResult& fixed, const fs::path& file)>& after_fix) {
  kav::testing::TempDir dir;
  const RunOptions options = write_cell_project(cell, dir.root(), screen);
  const fs::path file = dir / (screen + ".json");
  after_fix(run_kavc({"diagnose", screen + ".json", "--components-dir", "components", "--fix"}, options), file);
  const RunResult packed = run_kavc({"pack", screen + ".json", "--components-dir", "components", "-o", "out/app.kavb"},
                                    options);
  if (packed.status != 0) wrong.push_back("as repaired, it does not pack: " + packed.err);
}

std::vector<Feature> features() {
  std::vector<Feature> all;

  // The widget as its fixture writes it, alone and beside the others.
  all.push_back({"plain",
                 [](const Card& card, auto& cells, auto& refs) {
                   add(cells, refs, plain_cell(card.type, "plain", widget_object(card.type)));
                 },
                 [](const Cell&, const Packed&, const Packed*) { return Verdict{}; }, true});

  // Each bind target the card lists: the bind is in the header and the member, of its type,
  // and a visibility bind shows the widget's commands.
  all.push_back({"bind",
                 [](const Card& card, auto& cells, auto& refs) {
                   for (const std::string& target : card.bind_targets)
                     add(cells, refs, plain_cell(card.type, "bind " + target, bound_object(card.type, target)));
                 },
                 [](const Cell& cell, const Packed& packed, const Packed*) { return judge_bind(cell, packed); },
                 true});

  // Shown, hidden and toggled by a button, by the widget's name and by its index: each
  // action drives a visibility bind whose groups hold every command of the widget.
  for (const std::string how : {"name", "index"}) {
    all.push_back({"actions by " + how,
                   [how](const Card& card, auto& cells, auto& refs) {
                     const json item = widget_object(card.type);
                     const std::size_t index = kFixtures.at(card.type).helpers.size();
                     json buttons = json::array();
                     int x = 10;
                     for (const char* action : {"show", "hide", "toggle"}) {
                       json event{{"event", "click"}, {"action", action}};
                       if (how == "name") event["target_name"] = "item";
                       else event["target"] = index;
                       buttons.push_back({{"type", "button"}, {"x", x}, {"y", 212}, {"w", 60}, {"h", 24},
                                          {"bg_color", "#2A3A4A"}, {"events", json::array({event})}});
                       x += 70;
                     }
                     add(cells, refs, plain_cell(card.type, "actions by " + how, item, buttons));
                   },
                   [](const Cell& cell, const Packed& packed, const Packed*) {
                     Verdict wrong;
                     // The actions of the three buttons below the widget (a composite has
                     // actions of its own).
                     std::size_t actions = 0;
                     for (const auto& entry : actions_hit(packed, kCellArea, false)) {
                       const std::uint64_t action = entry.get(ksb::action_entry::action);
                       if (action != ksb::action::show && action != ksb::action::hide && action != ksb::action::toggle) continue;
                       ++actions;
                       const std::optional<std::set<std::size_t>> shown = shown_by_action(packed, entry);
                       if (!shown) {
                         wrong.push_back("action " + std::to_string(action) + " drives no visibility bind");
                         continue;
                       }
                       std::size_t missed = 0;
                       for (const Command& c : commands_in(packed, kCellArea, cell.helpers, cell.extent))
                         missed += shown->contains(c.index) ? 0 : 1;
                       if (missed != 0)
                         wrong.push_back("action " + std::to_string(action) + " leaves " + std::to_string(missed) +
                                         " of the widget's commands drawn");
                     }
                     if (actions != 3) wrong.push_back(std::to_string(actions) + " show/hide/toggle actions, not 3");
                     return wrong;
                   }});
  }

  // Each bind target the card lists beside the widget's own click, which hides a mark
  // below it: the widget still answers the tap (a hit region inside the widget's part of
  // the screen carries the hide, and it drives the mark's visibility), or the scene is
  // refused by name. A bind never silently drops the widget's events.
  all.push_back({"bind with events",
                 [](const Card& card, auto& cells, auto& refs) {
                   if (!card.fields.contains("events")) return;
                   for (const std::string& target : card.bind_targets) {
                     json item = bound_object(card.type, target);
                     item["events"] = json::array({{{"event", "click"}, {"action", "hide"}, {"target_name", "mark"}}});
                     const json mark{{"type", "rect"}, {"name", "mark"}, {"x", 10}, {"y", 216},
                                     {"w", 20},       {"h", 10},         {"bg_color", "#FF0000"}};
                     add(cells, refs, plain_cell(card.type, "bind " + target + " with events", item, json::array({mark})));
                   }
                 },
                 [](const Cell&, const Packed& packed, const Packed*) {
                   for (const auto& entry : actions_hit(packed, kCellArea, true)) {
                     if (entry.get(ksb::action_entry::action) != ksb::action::hide) continue;
                     const std::optional<std::set<std::size_t>> shown = shown_by_action(packed, entry);
                     if (!shown) return Verdict{"its hide drives no visibility bind: its target is not registered"};
                     for (const Command& c : commands_of(packed))
                       if (c.box.y1 >= kCellArea.y2 && shown->contains(c.index)) return Verdict{};
                     return Verdict{"its hide shows none of the mark's commands"};
                   }
                   return Verdict{"no hit region of the widget carries its hide: its events silently dropped"};
                 }});

  // A theme colour in each colour field, static and dynamic, beside the colour written out:
  // a static theme draws as the colour does, a dynamic one draws it and the header sets it.
  all.push_back({"colours",
                 [](const Card& card, auto& cells, auto& refs) {
                   for (const std::string& field : card.colour_fields) {
                     json item = widget_object(card.type);
                     if (field == "border_color" && !item.contains("border_width")) item["border_width"] = 2;
                     item[field] = "#123456";
                     const std::size_t written = add(cells, refs, plain_cell(card.type, "colour " + field, item));
                     item[field] = json{{"theme", "c"}};
                     Cell fixed = plain_cell(card.type, "theme " + field, item);
                     fixed.scene["themes"] = {{"c", "#123456"}};
                     add(cells, refs, fixed, written);
                     Cell dynamic = plain_cell(card.type, "dynamic theme " + field, item);
                     dynamic.scene["themes"] = {{"c", {{"type", "color"}, {"default", "#123456"}, {"dynamic", true}}}};
                     add(cells, refs, dynamic, written);
                   }
                 },
                 [](const Cell& cell, const Packed& packed, const Packed* reference) {
                   Verdict wrong;
                   const std::string field = cell.feature.substr(cell.feature.rfind(' ') + 1);
                   const bool drawn = !kColoursNotDrawn.contains(cell.widget + " " + field);
                   if (carries_colour(packed, kWritten) != drawn)
                     wrong.push_back(drawn ? "the colour written is nowhere in the member"
                                           : "the colour is drawn now: take it off kColoursNotDrawn");
                   if (cell.feature.starts_with("theme ") && reference != nullptr && !same_drawing(packed, *reference))
                     wrong.push_back("the static theme draws otherwise than the colour written");
                   if (cell.feature.starts_with("dynamic theme ") && drawn &&
                       packed.headers.find("_theme_set_c(") == std::string::npos)
                     wrong.push_back("no setter for the dynamic theme in the header");
                   return wrong;
                 }});

  // A style that holds a colour (and a font size, where the widget has one) draws as the
  // same members written on the widget.
  all.push_back({"style",
                 [](const Card& card, auto& cells, auto& refs) {
                   if (card.colour_fields.empty()) return;
                   const StyledForms forms = styled_forms(card);
                   const std::size_t written = add(cells, refs, plain_cell(card.type, "style written out", forms.written));
                   Cell styled = plain_cell(card.type, "style", forms.named);
                   styled.scene["styles"] = {{"s", forms.style}};
                   add(cells, refs, styled, written);
                 },
                 drawn_as_reference("the style draws otherwise than its members written on the widget")});

  // Each place in a layout: the widget draws as it does written at the place and size the
  // layout gives it.
  for (const Place& place : layout_places())
    all.push_back({"layout " + place.name,
                   [place](const Card& card, auto& cells, auto& refs) {
                     add_laid_out(place, card.type, widget_object(card.type), "layout " + place.name, cells, refs);
                   },
                   judge_laid_out});

  // Each place in a layout beside each bind target the widget accepts: drawn as written out
  // there, bound as written.
  for (const Place& place : layout_places())
    all.push_back({"layout " + place.name + " + bind",
                   [place](const Card& card, auto& cells, auto& refs) {
                     for (const std::string& target : card.bind_targets)
                       add_laid_out(place, card.type, bound_object(card.type, target),
                                    "layout " + place.name + " + bind " + target, cells, refs);
                   },
                   judge_laid_out});

  // Inside a component used twice: both uses draw the widget, each inside its own box.
  all.push_back({"component",
                 [](const Card& card, auto& cells, auto& refs) {
                   const json item = widget_object(card.type);
                   const std::size_t alone = add(cells, refs, plain_cell(card.type, "component reference", item));
                   Cell cell = component_cell(card.type, "component used twice", item,
                                              json::array({{{"use", card.type}, {"x", 10}, {"y", 10}},
                                                           {{"use", card.type}, {"x", 160}, {"y", 110}}}),
                                              {{-10, -10}, {140, 90}});
                   add(cells, refs, cell, alone);
                 },
                 [](const Cell& cell, const Packed& packed, const Packed* reference) {
                   if (cell.feature != "component used twice" || reference == nullptr) return Verdict{};
                   const std::size_t once = commands_in(*reference, kCellArea).size();
                   const std::size_t twice = commands_in(packed, kCellArea).size();
                   if (twice != 2 * once)
                     return Verdict{std::to_string(twice) + " commands for two uses of a widget that draws " +
                                    std::to_string(once)};
                   return Verdict{};
                 }});

  // A composite inside a component used twice, one of the colours it writes into its parts
  // naming a theme the scene does not declare: each use expands the composite, and both
  // expansions reach the one member the definition wrote. It is refused with one finding, in
  // the component's file (kRefused).
  all.push_back({"composite inside a use",
                 [](const Card& card, auto& cells, auto& refs) {
                   if (!card.composite) return;
                   json item = widget_object(card.type);
                   const auto written = std::find_if(card.colour_fields.begin(), card.colour_fields.end(),
                                                     [&](const std::string& f) { return item.contains(f); });
                   if (written == card.colour_fields.end()) return;
                   item[*written] = {{"theme", "missing"}};
                   json second = use_of(card.type);
                   if (second.contains("x")) second.update({{"x", 160}, {"y", 110}});
                   add(cells, refs,
                       component_cell(card.type, "composite inside a use used twice", item,
                                      json::array({use_of(card.type), second}), {{-10, -10}, {140, 90}}));
                 },
                 [](const Cell&, const Packed&, const Packed*) { return Verdict{}; }});

  // Inside a component used before an opaque cover that fills the screen and takes taps: the
  // use's objects paint where the use is written, under the cover, and the cover takes the
  // tap before any of them. A widget without a place of its own is used without one.
  all.push_back({"component before an overlay",
                 [](const Card& card, auto& cells, auto& refs) {
                   const json item = widget_object(card.type);
                   Cell cell = component_cell(card.type, "inside a component use written before an overlay", item,
                                              json::array({use_of(card.type), json::parse(kCover)}), {{-10, -10}},
                                              item.contains("x"));
                   cell.covers.push_back(kScreen);
                   add(cells, refs, cell);
                 },
                 [](const Cell& cell, const Packed& packed, const Packed*) {
                   Verdict wrong;
                   const auto records = records_of(packed.section(ksb::section::commands), ksb::command::structure);
                   std::optional<std::size_t> cover;
                   for (std::size_t i = 0; i < records.size(); ++i)
                     if (records[i].get(ksb::command::opcode) == ksb::opcode::fill_rect &&
                         (param_of(records[i], ksb::fill_rect_params::color) & 0xFFFFFF) == kCoverColour)
                       cover = i;
                   if (!cover) return Verdict{"the cover written after the use is not drawn"};
                   // What may lie above it by design: all of a modal, or what a widget opens
                   // beyond its own box.
                   const auto by_design = kAboveEverything.find(cell.widget);
                   const Box own = cell.item.contains("x") ? box_of(cell.item).moved(-10, -10) : box_of(cell.item);
                   const auto may_lie_above = [&](const Box& b) {
                     return by_design != kAboveEverything.end() && (by_design->second.whole || !own.holds(b));
                   };
                   for (const Command& c : commands_in(packed, kCellArea, cell.helpers, cell.extent))
                     if (c.index > *cover && !may_lie_above(c.box))
                       wrong.push_back("command " + std::to_string(c.index) + " (opcode " + std::to_string(c.opcode) +
                                       ") drawn above the cover written after the use");
                   // Hit entries front first: the cover's (the screen's box, calling its callback)
                   // before every entry of the widget.
                   const auto table = records_of(packed.section(ksb::section::action_table), ksb::action_entry::structure);
                   bool cover_met = false;
                   for (const auto& hit : records_of(packed.section(ksb::section::hit_index), ksb::hit_index_entry::structure)) {
                     const Box box{as_i16(hit.get(ksb::hit_index_entry::x1)), as_i16(hit.get(ksb::hit_index_entry::y1)),
                                   as_i16(hit.get(ksb::hit_index_entry::x2)), as_i16(hit.get(ksb::hit_index_entry::y2))};
                     const std::uint64_t first = hit.get(ksb::hit_index_entry::action_first);
                     bool calls = false;
                     for (std::uint64_t k = first; k < first + hit.get(ksb::hit_index_entry::action_count) && k < table.size(); ++k)
                       calls = calls || table[k].get(ksb::action_entry::action) == ksb::action::call;
                     if (box.text() == kScreen.text() && calls && !cover_met) {
                       cover_met = true;
                       continue;
                     }
                     if (!cover_met && !may_lie_above(box))
                       wrong.push_back("a hit region at " + box.text() + " takes the tap before the cover written after the use");
                   }
                   if (!cover_met) wrong.push_back("the cover written after the use takes no tap");
                   return wrong;
                 }});

  // A style named by the widget inside a component: the use draws as the same component with
  // the style's members written on the widget.
  all.push_back({"style in a component",
                 [](const Card& card, auto& cells, auto& refs) {
                   if (card.colour_fields.empty()) return;
                   const StyledForms forms = styled_forms(card);
                   const std::string plain = card.type + "_written", named = card.type + "_styled";
                   const std::size_t written =
                       add(cells, refs,
                           component_cell(card.type, "style in a component written out", forms.written,
                                          json::array({use_of(card.type, plain)}), {{-10, -10}}, false, plain));
                   Cell styled = component_cell(card.type, "style in a component", forms.named,
                                                json::array({use_of(card.type, named)}), {{-10, -10}}, false, named);
                   styled.scene["styles"] = {{"s", forms.style}};
                   add(cells, refs, styled, written);
                 },
                 drawn_as_reference("the style in a component draws otherwise than its members written on the widget")});

  // Each colour field in each theme kind (the colour written, a static theme, a dynamic one)
  // beside each bind target the widget accepts: the colour is drawn as written (a dynamic
  // theme with its setter, unless it is reported fixed) and the bind is registered.
  all.push_back({"theme kind + bind",
                 [](const Card& card, auto& cells, auto& refs) {
                   for (const std::string& field : card.colour_fields)
                     for (const std::string kind : {"colour", "theme", "dynamic theme"})
                       for (const std::string& target : card.bind_targets) {
                         json item = bound_object(card.type, target);
                         if (field == "border_color" && !item.contains("border_width")) item["border_width"] = 2;
                         item[field] = kind == "colour" ? json("#123456") : json{{"theme", "c"}};
                         Cell cell = plain_cell(card.type, kind + " " + field + " + bind " + target, item);
                         if (kind == "theme") cell.scene["themes"] = {{"c", "#123456"}};
                         if (kind == "dynamic theme")
                           cell.scene["themes"] = {{"c", {{"type", "color"}, {"default", "#123456"}, {"dynamic", true}}}};
                         add(cells, refs, cell);
                       }
                 },
                 [](const Cell& cell, const Packed& packed, const Packed*) {
                   Verdict wrong = judge_bind(cell, packed);
                   const std::string kind_and_field = feature_without_bind(cell.feature);
                   const std::string field = kind_and_field.substr(kind_and_field.rfind(' ') + 1);
                   const bool drawn = !kColoursNotDrawn.contains(cell.widget + " " + field);
                   if (drawn && !carries_colour(packed, kWritten)) wrong.push_back("the colour written is nowhere in the member");
                   if (kind_and_field.starts_with("dynamic theme ") && drawn && expected_refusal(cell) == nullptr &&
                       packed.headers.find("_theme_set_c(") == std::string::npos)
                     wrong.push_back("no setter for the dynamic theme in the header");
                   return wrong;
                 },
                 false, true});

  // A goto inside a component use, on the widget's click: to the first screen, the widget is
  // drawn and its tap carries the goto; to a screen no pack has, the warning is placed at the
  // goto in the component's file, and the widget still builds with its tap.
  all.push_back({"goto inside a use",
                 [](const Card& card, auto& cells, auto& refs) {
                   if (!card.fields.contains("events")) return;
                   for (const int scene : {0, 999}) {
                     json item = widget_object(card.type);
                     item["events"] = json::array({{{"event", "click"}, {"action", "goto"}, {"scene", scene}}});
                     // Each cell's component has a file of its own: cells packed together share a folder.
                     const std::string component = card.type + (scene == 0 ? "_goto" : "_unknown_goto");
                     Cell cell = component_cell(card.type,
                                                scene == 0 ? "a goto inside a use" : "an unknown goto inside a use",
                                                item, json::array({use_of(card.type, component)}), {{-10, -10}}, false,
                                                component);
                     if (scene != 0)
                       cell.refusal = Refusal{"KAVC-RS-GOTO-SCENE-UNKNOWN",
                                              "$.objects[" + std::to_string(kFixtures.at(card.type).helpers.size()) +
                                                  "].events[0].scene"};
                     add(cells, refs, cell);
                   }
                 },
                 [](const Cell& cell, const Packed& packed, const Packed*) {
                   const std::uint64_t scene = cell.item.at("events")[0].at("scene").get<std::uint64_t>();
                   for (const auto& entry : actions_hit(packed, kCellArea, true))
                     if (entry.get(ksb::action_entry::action) == ksb::action::goto_ &&
                         entry.get(ksb::action_entry::arg) == scene)
                       return Verdict{};
                   return Verdict{"no hit region of the widget carries its goto to screen " + std::to_string(scene)};
                 },
                 false, true});

  // Each widget in a pack of two screens, the second with another object first and the widget
  // elsewhere: each screen's manifest names its own objects, and each screen's header its own
  // screen and the widget's place there.
  all.push_back({"two screens",
                 [](const Card& card, auto& cells, auto& refs) {
                   const json item = widget_object(card.type);
                   const std::size_t first = add(cells, refs, plain_cell(card.type, "first of two screens", item));
                   const bool placed = item.contains("x");
                   const auto moved = [&](json object) {
                     if (placed && object.contains("x")) {
                       object["x"] = object["x"].get<std::int64_t>() + kSecondDx;
                       object["y"] = object["y"].get<std::int64_t>() + kSecondDy;
                     }
                     return object;
                   };
                   json objects = json::array(
                       {{{"type", "rect"}, {"x", 0}, {"y", 216}, {"w", 10}, {"h", 10}, {"bg_color", "#FF0000"}}});
                   for (const std::string& helper : kFixtures.at(card.type).helpers)
                     objects.push_back(moved(json::parse(helper)));
                   objects.push_back(moved(item));
                   Cell second = plain_cell(card.type, "second of two screens", moved(item));
                   second.scene = make_scene(objects);
                   for (const Box& b : extent_of(card.type, item))
                     second.extent.push_back(placed ? b.moved(kSecondDx, kSecondDy) : b);
                   for (const std::string& helper : kFixtures.at(card.type).helpers)
                     if (const json object = json::parse(helper); object.contains("x"))
                       second.helpers.push_back(box_of(object).moved(kSecondDx, kSecondDy));
                   add(cells, refs, second, first);
                 },
                 [](const Cell& cell, const Packed& packed, const Packed* first) {
                   if (first == nullptr || !first->compiled) return Verdict{};
                   Verdict wrong;
                   std::set<std::int64_t> shifted;
                   for (const std::int64_t n : manifest_objects(first->manifest)) shifted.insert(n + 1);
                   if (manifest_objects(packed.manifest) != shifted)
                     wrong.push_back("the second screen's manifest names objects " +
                                     json(manifest_objects(packed.manifest)).dump() + ", the first's " +
                                     json(manifest_objects(first->manifest)).dump() + ": each must name its own");
                   for (const Packed* screen : {first, &packed})
                     if (header_screens(screen->headers).size() != 1)
                       wrong.push_back("a screen's headers name the screens " + json(header_screens(screen->headers)).dump());
                   const auto one = header_bounds(first->headers);
                   const auto two = header_bounds(packed.headers);
                   if (one.has_value() != two.has_value()) {
                     wrong.push_back("one screen's header has the widget's visibility query, the other's not");
                   } else if (one) {
                     const json a = json::parse("[" + one->substr(1, one->size() - 2) + "]");
                     json b = a;
                     if (cell.item.contains("x"))
                       b = {a[0].get<int>() + kSecondDx, a[1].get<int>() + kSecondDy, a[2].get<int>() + kSecondDx,
                            a[3].get<int>() + kSecondDy};
                     if (json::parse("[" + two->substr(1, two->size() - 2) + "]") != b)
                       wrong.push_back("the second screen's header bounds the widget at " + *two + ", not at " + b.dump());
                   }
                   return wrong;
                 },
                 false, false, true});

  // Inside a container that clips its children, with the draw-list passes on and the static
  // bake taking anything of two commands: nothing shows outside the container, baked or not.
  all.push_back({"clipped",
                 [](const Card& card, auto& cells, auto& refs) {
                   json item = widget_object(card.type);
                   if (!item.contains("x")) return;  // a widget without a place is never a child
                   item["parent_name"] = "clip";
                   item["x"] = 10;
                   item["y"] = 10;
                   const json clip{{"type", "container"}, {"name", "clip"},         {"x", 10},
                                   {"y", 10},           {"w", 60},              {"h", 50},
                                   {"clip_children", true}, {"bg_color", "#0C1218"}};
                   Cell cell = plain_cell(card.type, "inside a clipping container", item);
                   cell.scene = scene_with(card.type, clip, json::array({item}));
                   cell.scene["static_bake_min_commands"] = 2;
                   cell.extent = {box_of(clip)};
                   cell.draw_list_passes = true;
                   add(cells, refs, cell);
                 },
                 [](const Cell&, const Packed&, const Packed*) { return Verdict{}; }});

  // A localised text draws as the same text written out.
  all.push_back({"localised text",
                 [](const Card& card, auto& cells, auto& refs) {
                   if (!card.fields.contains("text")) return;
                   json item = text_object(card);
                   Cell written = plain_cell(card.type, "text written out", item);
                   written.pack_args = {"--i18n", "i18n", "--locale", "es"};
                   written.files = {{"i18n/es.json", R"({"_meta":{"name":"Español"},"m":{"k":"Sí"}})"}};
                   item["text"] = "$i18n:m.k";
                   Cell localised = written;
                   localised.feature = "localised text";
                   localised.item = item;
                   localised.scene = scene_with(card.type, item);
                   const std::size_t ref = add(cells, refs, written);
                   add(cells, refs, localised, ref);
                 },
                 drawn_as_reference("the localised text draws otherwise than the same text written out")});

  // Inside a grid's cell template, as a member of the cell: drawn as the template's own
  // commands, or refused by name where a template cannot draw the widget (kRefused).
  all.push_back({"in a grid cell template",
                 [](const Card& card, auto& cells, auto& refs) {
                   add(cells, refs, template_cell(card.type, "in a grid cell template", widget_object(card.type)));
                 },
                 [](const Cell&, const Packed&, const Packed*) { return Verdict{}; }});

  // The same with a dynamic theme in its first colour a theme can name: a template instance
  // reads only its own slots, so a member draws the theme's default and a warning names the
  // member and the field; a widget a template cannot draw is refused by name as without it.
  all.push_back({"dynamic theme in a grid cell template",
                 [](const Card& card, auto& cells, auto& refs) {
                   const auto field = std::find_if(card.colour_fields.begin(), card.colour_fields.end(),
                                                   [](const std::string& f) { return f == "bg_color" || f == "fg_color"; });
                   if (field == card.colour_fields.end()) return;
                   json item = widget_object(card.type);
                   item[*field] = json{{"theme", "c"}};
                   Cell cell = template_cell(card.type, "dynamic theme " + *field + " in a grid cell template", item);
                   cell.scene["themes"] = {{"c", {{"type", "color"}, {"default", "#123456"}, {"dynamic", true}}}};
                   const std::string at = "$.objects[" + std::to_string(kFixtures.at(card.type).helpers.size() + 2) + "].";
                   // A table is drawn as its parts, which are template members.
                   if (card.type == "table" ||
                       std::find(kTemplateMembers.begin(), kTemplateMembers.end(), card.type) != kTemplateMembers.end())
                     cell.refusal = Refusal{"KAVC-RS-THEME-FIXED", at + *field};
                   else if (const auto refused = kRefused.find(card.type + " / in a grid cell template");
                            refused != kRefused.end() && refused->second.error)
                     cell.refusal = refused->second;
                   add(cells, refs, cell);
                 },
                 [](const Cell& cell, const Packed& packed, const Packed*) {
                   Verdict wrong;
                   if (commands_of(packed, true).size() < 2) wrong.push_back("no template command drawn for it");
                   const std::string field = cell.feature.substr(14, cell.feature.find(' ', 14) - 14);
                   if (!kColoursNotDrawn.contains(cell.widget + " " + field) && !carries_colour(packed, kWritten))
                     wrong.push_back("the theme's default is nowhere in the member");
                   return wrong;
                 },
                 false, true});

  // Under a right-to-left locale: the first text of every run-time slot the widget has (a
  // text bind, a dropdown's field) is drawn as static text is, its Arabic letters joined and
  // in visual order; and a button's caption, whose own alignment is centred, stays centred.
  // The one catalog of the right-to-left cells, which pack together.
  static constexpr const char* kArabicCatalog =
      R"({"_meta":{"name":"العربية"},"m":{"open":"افتح","home":"مرحبا بكم في البيت"}})";
  all.push_back({"right-to-left",
                 [](const Card& card, auto& cells, auto& refs) {
                   const auto in_arabic = [&](const std::string& feature, const json& item) {
                     Cell cell = plain_cell(card.type, feature, item);
                     cell.pack_args = {"--i18n", "i18n", "--locale", "ar"};
                     cell.files = {{"i18n/ar.json", kArabicCatalog}};
                     add(cells, refs, cell);
                   };
                   if (std::find(card.bind_targets.begin(), card.bind_targets.end(), "text") != card.bind_targets.end()) {
                     json item = bound_object(card.type, "text");
                     item["text"] = "$i18n:m.open";
                     item["font_charset"] = "\u0627\u0641\u062A\u062D";
                     in_arabic("right-to-left run-time text", item);
                   }
                   if (card.type == "dropdown") {
                     json item = widget_object(card.type);
                     item["options"] = {"$i18n:m.open", "Two"};
                     in_arabic("right-to-left run-time text", item);
                   }
                   if (card.type == "button") {
                     json item = widget_object(card.type);
                     item["text"] = "$i18n:m.open";
                     in_arabic("right-to-left caption", item);
                   }
                   // A run-time text the device wraps: its slot holds "مرحبا بكم في البيت" as two
                   // lines in a box 90 px wide.
                   if (card.fields.contains("text_wrap") &&
                       std::find(card.bind_targets.begin(), card.bind_targets.end(), "text") != card.bind_targets.end()) {
                     json item = bound_object(card.type, "text");
                     item["text"] = "$i18n:m.home";
                     item["text_wrap"] = true;
                     item["w"] = 90;
                     item["h"] = 60;
                     item["font_charset"] = "\u0645\u0631\u062D\u0628\u0627";
                     Cell cell = plain_cell(card.type, "right-to-left wrapped run-time text", item);
                     cell.pack_args = {"--i18n", "i18n", "--locale", "ar"};
                     cell.files = {{"i18n/ar.json", kArabicCatalog}};
                     add(cells, refs, cell);
                   }
                 },
                 [](const Cell& cell, const Packed& packed, const Packed*) {
                   const std::vector<DrawnRun> runs = drawn_runs(packed.member, packed.folder);
                   const Box own = box_of(cell.item);
                   std::vector<DrawnRun> inside;
                   for (const DrawnRun& run : runs)
                     if (own.holds({run.box[0], run.box[1], run.box[2], run.box[3]})) inside.push_back(run);
                   std::string seen;
                   for (const DrawnRun& run : inside) {
                     seen += " [";
                     for (const char32_t c : run.text) {
                       char code[16];
                       std::snprintf(code, sizeof code, " U+%04X", static_cast<unsigned>(c));
                       seen += code;
                     }
                     seen += " ]";
                   }
                   if (cell.feature == "right-to-left wrapped run-time text") {
                     // The slot's text, laid out line by line as the device lays out a slot, shows
                     // the lines the compiled run draws, top to bottom.
                     for (const SlotTextRun& slot : slot_text_runs(packed.member, packed.folder)) {
                       if (!own.holds({slot.box[0], slot.box[1], slot.box[2], slot.box[3]})) continue;
                       if (slot.device_lines.size() < 2) return Verdict{"the slot's text is laid out on one line"};
                       if (slot.device_lines != slot.drawn_lines)
                         return Verdict{"the slot's text, laid out as the device lays it out, draws other lines than the "
                                        "compiled run; its runs:" + seen};
                       return Verdict{};
                     }
                     return Verdict{"no text slot in the widget"};
                   }
                   if (cell.feature == "right-to-left caption") {
                     if (inside.size() != 1) return Verdict{std::to_string(inside.size()) + " glyph runs in the button, not 1"};
                     const std::int64_t left = inside[0].box[0] - own.x1;
                     const std::int64_t right = own.x2 - inside[0].box[2];
                     if (std::abs(left - right) > 2)
                       return Verdict{"the caption is drawn " + std::to_string(left) + " px from the left edge and " +
                                      std::to_string(right) + " from the right: not centred"};
                     return Verdict{};
                   }
                   // "افتح": alef, feh, teh, hah, joined (final hah, medial teh, initial feh,
                   // isolated alef) and from the left.
                   const std::u32string drawn = U"\uFEA2\uFE98\uFED3\uFE8D";
                   if (std::none_of(inside.begin(), inside.end(), [&](const DrawnRun& run) { return run.text == drawn; }))
                     return Verdict{"no glyph run in the widget draws the word joined and in visual order; its runs:" + seen};
                   return Verdict{};
                 }});

  // A localised text of a member of a components folder's definition draws as the same text
  // written out there: the catalog stands in for the definition's text wherever it is written.
  all.push_back({"localised member from a components folder",
                 [](const Card& card, auto& cells, auto& refs) {
                   if (!card.fields.contains("text")) return;
                   json item = text_object(card);
                   const std::string plain = card.type + "_written", named = card.type + "_localised";
                   const auto localised_cell = [&](const std::string& feature, const json& widget,
                                                   const std::string& component) {
                     Cell cell = component_cell(card.type, feature, widget, json::array({use_of(card.type, component)}),
                                                {{-10, -10}}, false, component);
                     for (const char* arg : {"--i18n", "i18n", "--locale", "es"}) cell.pack_args.push_back(arg);
                     cell.files["i18n/es.json"] = R"({"_meta":{"name":"Español"},"m":{"k":"Sí"}})";
                     return cell;
                   };
                   const std::size_t written = add(
                       cells, refs,
                       localised_cell("localised member from a components folder written out", item, plain));
                   item["text"] = "$i18n:m.k";
                   add(cells, refs, localised_cell("localised member from a components folder", item, named), written);
                 },
                 drawn_as_reference("the localised member draws otherwise than the same text written out in the "
                                    "components folder")});

  // Inside a use's tab page: a component whose tab view holds the widget (and the objects it
  // needs beside it) on its first page, used twice side by side, draws as the two tab views
  // written out, each with the widget on its own first page.
  all.push_back({"use's tab page",
                 [](const Card& card, auto& cells, auto& refs) {
                   const json tabview{{"type", "tabview"}, {"name", "tv"}, {"w", kTabViewW}, {"h", 200},
                                      {"tabs", {"A", "B"}}, {"bar_height", 20}, {"bg_color", "#0C1218"}};
                   // The widget and its helpers on the page named `page`, their places on the page
                   // the fixture's places less (20, 20), their names given `suffix` as the second
                   // use gives them.
                   const auto on_page = [&](const std::string& page, const std::string& suffix) {
                     json objects = json::array();
                     for (const std::string& helper : kFixtures.at(card.type).helpers)
                       objects.push_back(json::parse(helper));
                     objects.push_back(widget_object(card.type));
                     for (json& object : objects) {
                       if (object.contains("x")) {
                         object["x"] = object["x"].get<int>() - 20;
                         object["y"] = object["y"].get<int>() - 20;
                       }
                       object["parent_name"] = page;
                       for (const char* key : {"name", "template", "backdrop", "cell_template"})
                         if (object.contains(key)) object[key] = object[key].get<std::string>() + suffix;
                     }
                     return objects;
                   };
                   json written = json::array();
                   for (const auto& [name, x] : {std::pair<std::string, int>{"tv", 0}, {"tv_2", kTabViewW}}) {
                     json view = tabview;
                     view["name"] = name;
                     view["x"] = x;
                     view["y"] = 0;
                     written.push_back(view);
                     for (json& object : on_page(name + "_tab0", name == "tv" ? "" : "_2")) written.push_back(object);
                   }
                   std::vector<Box> extent{{0, 0, kTabViewW, 200}, {kTabViewW, 0, 2 * kTabViewW, 200}};
                   // What a widget opens above the screen lies where it opens.
                   if (kAboveEverything.contains(card.type))
                     for (const Box& b : extent_of(card.type, widget_object(card.type))) extent.push_back(b);
                   Cell reference = plain_cell(card.type, "use's tab page written out", widget_object(card.type));
                   reference.scene = make_scene(written);
                   reference.extent = extent;
                   const std::size_t ref = add(cells, refs, reference);

                   json members = json::array({tabview});
                   for (json& object : on_page("tv_tab0", "")) members.push_back(object);
                   const std::string component = card.type + "_tabbed";
                   Cell cell{card.type, "use's tab page",
                             make_scene(json::array({{{"use", component}, {"x", 0}, {"y", 0}},
                                                     {{"use", component}, {"x", kTabViewW}, {"y", 0}}})),
                             widget_object(card.type), extent, {"--components-dir", "components"},
                             {{"components/" + component + ".json", json{{"objects", members}}.dump(1)}}};
                   add(cells, refs, cell, ref);
                 },
                 [](const Cell&, const Packed& packed, const Packed* reference) {
                   if (reference != nullptr && !same_drawing_any_slot_order(packed, *reference))
                     return Verdict{"the uses' tab pages draw otherwise than the two tab views written out"};
                   return Verdict{};
                 }});

  // Its optional colours left out: drawn in the registry's colours, or refused by name; a
  // bound widget the application still drives is never dropped with a warning.
  all.push_back({"colours left out",
                 [](const Card& card, auto& cells, auto& refs) {
                   json item = widget_object(card.type);
                   for (const std::string& field : card.colour_fields) item.erase(field);
                   add(cells, refs, plain_cell(card.type, "colours left out", item));
                   for (const std::string& target : card.bind_targets) {
                     if (target == "visible") continue;
                     json bound = item;
                     bound["bind"] = "driven";
                     bound["bind_target"] = target;
                     if (target == "text") {
                       if (!bound.contains("text")) bound["text"] = "12";
                       bound["font_charset"] = "@ascii";
                     }
                     if (target == "resource" && !bound.contains("image")) bound["image"] = "logo.png";
                     add(cells, refs, plain_cell(card.type, "colours left out, bound to " + target, bound));
                     break;
                   }
                 },
                 [](const Cell& cell, const Packed& packed, const Packed*) {
                   // Its text is drawn in the registry's colour for it (the one `kavc cards`
                   // prints), never in one nobody wrote. The cells pack as rgb888: #RRGGBB is
                   // the colour word itself.
                   const Card& card = card_of(cell.widget);
                   const auto fg = card.colour_defaults.find("fg_color");
                   if (fg == card.colour_defaults.end()) return Verdict{};
                   const std::uint64_t rgb = std::stoull(fg->second.substr(1, 6), nullptr, 16);
                   Verdict wrong;
                   for (const Command& c : commands_in(packed, kCellArea, cell.helpers, cell.extent))
                     if (c.text_colour && (*c.text_colour & 0xFFFFFF) != rgb)
                       wrong.push_back("text " + std::to_string(c.index) + " drawn in " + std::to_string(*c.text_colour) +
                                       ", not the registry's " + fg->second);
                   return wrong;
                 },
                 true});

  // A fault the definition writes on the widget as its first object, which stands where each
  // of the two uses is written: one finding, in the component's file, at the widget, as at any
  // other object of a definition. The objects it needs stand in the screen before the uses.
  all.push_back({"fault on a use's first object",
                 [](const Card& card, auto& cells, auto& refs) {
                   const auto special = kWrittenFaults.find(card.type);
                   const WrittenFault& fault = special != kWrittenFaults.end() ? special->second : kTooNarrow;
                   json item = widget_object(card.type);
                   item.update(fault.members);
                   const std::string component = card.type + "_first_fault";
                   json objects = json::array();
                   for (const std::string& helper : kFixtures.at(card.type).helpers) objects.push_back(json::parse(helper));
                   json second = use_of(card.type, component);
                   if (second.contains("x")) second.update({{"x", 160}, {"y", 110}});
                   objects.push_back(use_of(card.type, component));
                   objects.push_back(second);
                   Cell cell = component_cell(card.type, "fault on a use's first object", item, objects,
                                              {{-10, -10}, {140, 90}}, false, component);
                   const std::string file = "components/" + component + ".json";
                   const json widget = json::parse(cell.files.at(file)).at("objects").back();
                   cell.files[file] = json{{"objects", json::array({widget})}}.dump(1);
                   cell.refusal = Refusal{fault.code, "$.objects[0]" + fault.place, fault.error, file, true};
                   add(cells, refs, cell);
                 },
                 [](const Cell&, const Packed&, const Packed*) { return Verdict{}; }});

  // A screen defines a component of its own, of the name of one the components folder holds,
  // with a fault on the widget; beside it a screen uses the folder's definition, which is clean.
  // The screen's own definition is its alone: the one finding stands there, at the widget, in
  // that screen's file, never at its use as something the use makes; the other screen has none.
  all.push_back({"fault in a screen's own definition beside a folder use of its name",
                 [](const Card& card, auto& cells, auto& refs) {
                   const auto special = kWrittenFaults.find(card.type);
                   const WrittenFault& fault = special != kWrittenFaults.end() ? special->second : kTooNarrow;
                   const std::string component = card.type + "_own_def";
                   Cell beside = component_cell(card.type, "folder definition beside a screen's own",
                                                widget_object(card.type), json::array({use_of(card.type, component)}),
                                                {{-10, -10}}, false, component);
                   beside.beside_only = true;
                   const std::size_t first = add(cells, refs, beside);
                   Cell own = beside;
                   own.feature = "fault in a screen's own definition beside a folder use of its name";
                   own.beside_only = false;
                   // The widget, after the objects it needs, with the fault written over it.
                   json definition = json::parse(own.files.begin()->second);
                   const std::size_t widget = definition["objects"].size() - 1;
                   definition["objects"][widget].update(fault.members);
                   own.scene["components"] = {{component, definition}};
                   own.refusal = Refusal{fault.code,
                                         "$.components." + component + ".objects[" + std::to_string(widget) + "]" + fault.place,
                                         fault.error, "", true};
                   const std::size_t index = add(cells, refs, own, first);
                   cells[index].refusal->file = screen_name(index) + ".json";
                 },
                 [](const Cell&, const Packed& packed, const Packed* beside) {
                   Verdict wrong;
                   for (const json& f : packed.findings)
                     if (f.is_object() && f.value("message", "").find("as this use makes it") != std::string::npos)
                       wrong.push_back("the own definition's fault is told at its use: " + f.dump());
                   if (beside != nullptr && !beside->findings.empty())
                     wrong.push_back("the screen that uses the folder's definition has findings: " + beside->findings.dump());
                   return wrong;
                 },
                 false, false, true, true});

  // The definition takes the widget's size from parameters whose defaults fit it, and the second
  // of two uses passes the size the fault on a use's first object writes: one finding, at that
  // use (at the argument, where the finding names the member it gave), none at the first use
  // and none in the definition, which is right for the first.
  all.push_back({"size one use's argument makes wrong",
                 [](const Card& card, auto& cells, auto& refs) {
                   const auto special = kWrittenFaults.find(card.type);
                   const WrittenFault& fault = special != kWrittenFaults.end() ? special->second : kTooNarrow;
                   const std::string component = card.type + "_sized";
                   json second = use_of(card.type, component);
                   if (second.contains("x")) second.update({{"x", 160}, {"y", 110}});
                   for (const auto& [member, bad] : fault.members.items()) second["size_" + member] = bad;
                   Cell cell = component_cell(card.type, "size one use's argument makes wrong", widget_object(card.type),
                                              json::array({use_of(card.type, component), second}),
                                              {{-10, -10}, {140, 90}}, false, component);
                   // The widget, after the objects it needs, reads each faulty member from its parameter.
                   std::string& definition = cell.files.begin()->second;
                   json written = json::parse(definition);
                   json& widget = written["objects"][kFixtures.at(card.type).helpers.size()];
                   for (const auto& [member, bad] : fault.members.items()) {
                     written["params"].push_back({{"name", "size_" + member}, {"type", "integer"}, {"default", widget[member]}});
                     widget[member] = "$size_" + member;
                   }
                   definition = written.dump(1);
                   cell.refusal = Refusal{fault.code, "$.objects[1].size_w", fault.error, "", true};
                   const std::size_t index = add(cells, refs, cell);
                   cells[index].refusal->file = screen_name(index) + ".json";
                 },
                 definition_has_no_finding, false, false, false, true});

  // The widget's click goes to the screen a parameter names, whose default is the first
  // screen, and the second of two uses passes -1: one finding, at that use's argument.
  all.push_back({"action argument one use's argument makes wrong",
                 [](const Card& card, auto& cells, auto& refs) {
                   if (!card.fields.contains("events")) return;
                   json item = widget_object(card.type);
                   item["events"] = json::array({{{"event", "click"}, {"action", "goto"}, {"scene", "$to"}}});
                   add_one_use_argument_cell(cells, refs,
                                             one_use_argument_cell(card, "action argument one use's argument makes wrong",
                                                                   card.type + "_goto_arg", item, "to", 0, -1,
                                                                   "KAVC-RS-ACTION-ARG"));
                 },
                 definition_has_no_finding, false, false, false, true});

  // Beside the widget, the definition holds a page flow of two named pages whose page count is
  // a parameter, 2 by default, and the second of two uses passes 9: one finding, at that use's
  // argument.
  all.push_back({"page count one use's argument makes wrong",
                 [](const Card& card, auto& cells, auto& refs) {
                   Cell cell = one_use_argument_cell(card, "page count one use's argument makes wrong",
                                                     card.type + "_page_count", widget_object(card.type), "pages", 2, 9,
                                                     "KAVC-RS-PAGE-FLOW-PAGES");
                   std::string& definition = cell.files.begin()->second;
                   json written = json::parse(definition);
                   // First, in a frame that holds the widget too, so that no page, template or
                   // parent of the widget's takes them in, nor they the widget.
                   json flow = json::array({{{"type", "container"}, {"w", 300}, {"h", 200}},
                                            {{"type", "page_flow"}, {"name", "flow_pf"}, {"parent", 0}, {"w", 100},
                                             {"h", 60}, {"page_count", "$pages"}, {"pages", {"flow_a", "flow_b"}},
                                             {"bg_color", "#1C2B3A"}}});
                   for (const std::string name : {"flow_a", "flow_b"})
                     flow.push_back({{"type", "container"}, {"name", name}, {"parent", 1}, {"x", name == "flow_a" ? 0 : 100},
                                     {"y", 0}, {"w", 100}, {"h", 60}, {"bg_color", "#22384C"}});
                   for (json& member : written["objects"]) {
                     if (member.contains("parent") && member["parent"].is_number_integer())
                       member["parent"] = member["parent"].get<int>() + 4;
                     flow.push_back(member);
                   }
                   written["objects"] = flow;
                   definition = written.dump(1);
                   add_one_use_argument_cell(cells, refs, std::move(cell));
                 },
                 definition_has_no_finding, false, false, false, true});

  // A typo of the name a named use gave the widget ("u1_item" for the widget named "item" in its
  // component), in a button's toggle: the lookup lists the name the use made and offers it in
  // place of the one written, and `diagnose --fix` repairs the scene, which then packs.
  all.push_back(refused_toggle_feature(
      "typo of a use's member", "_named", {"u1"}, "u1_itme", [](const Cell& cell, const Packed& packed, const Packed*) {
        Verdict wrong;
        const json offered = json::parse(R"([{"title":"Use object `u1_item`","replacement":"\"u1_item\""}])");
        for (const json& f : packed.findings)
          if (f.is_object() && f.value("path", "") == "$.objects[1].events[0].target_name") {
            if (f.value("message", "").find("\"u1_item\"") == std::string::npos)
              wrong.push_back("the names listed leave out u1_item: " + f.value("message", ""));
            if (f.value("suggestions", json()) != offered)
              wrong.push_back("u1_item is not offered: " + f.value("suggestions", json()).dump());
          }
        fix_then_pack(cell, "typo", wrong, [&](const RunResult& fixed, const fs::path& file) {
          if (read_json(file).at(json::json_pointer("/objects/1/events/0/target_name")) != "u1_item")
            wrong.push_back("the repair left the name as written: " + fixed.err);
        });
        return wrong;
      }));

  // A misspelling of the name the named use "u1" would have made of its root "box" ("u1_boxx"),
  // in a button's toggle: the root bears the use's name, which the lookup offers in place of the
  // one written, and `diagnose --fix` writes "u1", after which the scene packs.
  all.push_back(refused_toggle_feature(
      "misspelt name a use would have made of its root", "_rooted", {"u1"}, "u1_boxx",
      [](const Cell& cell, const Packed& packed, const Packed*) {
        Verdict wrong;
        const json offered = json::parse(R"([{"title":"Use object `u1`","replacement":"\"u1\""}])");
        const std::string at = "$.objects[1].events[0].target_name";
        bool found = false;
        for (const json& f : packed.findings)
          if (f.is_object() && f.value("path", "") == at) {
            found = true;
            if (f.value("suggestions", json()) != offered)
              wrong.push_back("u1 is not offered: " + f.value("suggestions", json()).dump());
          }
        if (!found) wrong.push_back("the misspelt name is not refused at " + at);
        fix_then_pack(cell, "rooted", wrong, [&](const RunResult& fixed, const fs::path& file) {
          if (read_json(file).at(json::json_pointer("/objects/1/events/0/target_name")) != "u1")
            wrong.push_back("the repair did not write u1: " + fixed.err);
        });
        return wrong;
      },
      "box"));

  // The name the widget bears in its component ("item"), which the two named uses "u1" and "u2"
  // each made their own ("u1_item", "u2_item"), in a button's toggle: the lookup offers both
  // names alike, neither with a replacement, and `diagnose --fix` leaves the scene as written
  // and says why; once the author writes one of them, the scene packs.
  all.push_back(refused_toggle_feature(
      "pre-use name several uses made", "_twice_named", {"u1", "u2"}, "item",
      [](const Cell& cell, const Packed& packed, const Packed*) {
        Verdict wrong;
        const json offered = json::parse(R"([{"title":"Use object `u1_item`","replacement":null},)"
                                         R"({"title":"Use object `u2_item`","replacement":null}])");
        const std::string at = "$.objects[2].events[0].target_name";
        for (const json& f : packed.findings)
          if (f.is_object() && f.value("path", "") == at && f.value("suggestions", json()) != offered)
            wrong.push_back("u1_item and u2_item are not offered alike: " + f.value("suggestions", json()).dump());
        fix_then_pack(cell, "alike", wrong, [&](const RunResult& fixed, const fs::path& file) {
          json chosen = read_json(file);
          json written = cell.scene;
          written["screen"] = "alike";
          if (chosen != written) wrong.push_back("the repair chose a name: " + fixed.err);
          const std::string told = "kavc: not fixed alike.json: " + at +
                                   ": it may mean object `u1_item` or `u2_item` alike; write the one meant\n";
          if (fixed.err.find(told) == std::string::npos) wrong.push_back("the repair did not say why: " + fixed.err);
          chosen["objects"][2]["events"][0]["target_name"] = "u2_item";
          write_file(file, chosen.dump(1));
        });
        return wrong;
      }));

  // A grid of a component, its cell template holding the widget, used away from (0, 0): the use
  // moves the grid, never the cell, which draws (its commands, hits and bounds) as the same
  // grid written at the use's place; a widget a template cannot draw is refused by name, in
  // the component's file, as the same template written in the scene is.
  all.push_back({"in a grid cell template of a use away from (0, 0)",
                 [](const Card& card, auto& cells, auto& refs) {
                   const std::string feature = "in a grid cell template of a use away from (0, 0)";
                   const std::string component = card.type + "_gallery";
                   constexpr int kUseX = 60, kUseY = 40;
                   Cell reference = template_cell(card.type, feature + " written out", widget_object(card.type));
                   json& written = reference.scene["objects"];
                   const std::size_t grid_at = kFixtures.at(card.type).helpers.size();
                   written[grid_at]["x"] = kUseX;
                   written[grid_at]["y"] = kUseY;
                   if (reference.in_template) reference.extent = {box_of(written[grid_at])};
                   // The grid, the cell's root and the widget as the component's objects; the objects
                   // the widget needs beside it stay in the screen, before the use.
                   json members = json::array();
                   for (std::size_t k = grid_at; k < written.size(); ++k) members.push_back(written[k]);
                   members[0].erase("x");
                   members[0].erase("y");
                   json objects = json::array();
                   for (std::size_t k = 0; k < grid_at; ++k) objects.push_back(written[k]);
                   objects.push_back({{"use", component}, {"x", kUseX}, {"y", kUseY}});
                   Cell cell = reference;
                   cell.feature = feature;
                   cell.scene = make_scene(objects);
                   cell.pack_args = {"--components-dir", "components"};
                   cell.files = {{"components/" + component + ".json", json{{"objects", members}}.dump(1)}};
                   if (const auto refused = kRefused.find(card.type + " / in a grid cell template"); refused != kRefused.end()) {
                     reference.refusal = refused->second;
                     Refusal in_definition = refused->second;
                     in_definition.path = "$.objects[2" + in_definition.path.substr(in_definition.path.find(']'));
                     in_definition.file = "components/" + component + ".json";
                     cell.refusal = in_definition;
                   }
                   const std::size_t ref = add(cells, refs, reference);
                   add(cells, refs, cell, ref);
                 },
                 [](const Cell& cell, const Packed& packed, const Packed* reference) {
                   Verdict wrong;
                   if (reference == nullptr || cell.refusal) return wrong;
                   if (!same_drawing(packed, *reference))
                     wrong.push_back("the use's grid draws otherwise than the same grid written at the use's place");
                   for (const SectionSpec spec : {ksb::section::templates, ksb::section::hit_index})
                     if (!std::ranges::equal(packed.section(spec), reference->section(spec)))
                       wrong.push_back("its " + std::string(spec.type_code == ksb::section::templates.type_code
                                                                ? "template records"
                                                                : "hit regions") +
                                       " differ from the same grid written at the use's place");
                   return wrong;
                 }});

  // A glass written after a named use, over the image that use made ("u1_bg") beside the widget:
  // the glass finds the use's member as its backdrop, and the screen draws as the same objects
  // written out.
  all.push_back({"glass over a use's member",
                 [](const Card& card, auto& cells, auto& refs) {
                   const std::string feature = "glass over a use's member";
                   const std::string component = card.type + "_glassed";
                   const json image = json::parse(
                       R"({"type":"image","name":"bg","x":170,"y":140,"w":120,"h":50,"image":"logo.png","fit":"stretch"})");
                   const json glass = json::parse(
                       R"({"type":"glass","parent_name":"u1","backdrop":"u1_bg","x":175,"y":145,"w":60,"h":30,"blur":2})");
                   const std::vector<Box> beside{{180, 150, 300, 200}};
                   // The use's root is a frame, which takes a place whether or not the widget has one.
                   const json use{{"use", component}, {"name", "u1"}, {"x", 10}, {"y", 10}};
                   Cell cell = component_cell(card.type, feature, widget_object(card.type), json::array({use, glass}),
                                              {{-10, -10}}, true, component);
                   std::string& definition = cell.files.begin()->second;
                   json members = json::parse(definition)["objects"];
                   members.push_back(image);
                   definition = json{{"objects", members}}.dump(1);
                   // Written out: the use's root named as the use, its members in it, named as the
                   // use names them, then the glass.
                   json written = json::array();
                   for (json member : members) {
                     if (written.empty()) {
                       member.update({{"name", "u1"}, {"x", 10}, {"y", 10}});
                     } else {
                       for (const char* key : {"name", "template", "cell_template", "backdrop"})
                         if (member.contains(key)) member[key] = "u1_" + member[key].get<std::string>();
                       member["parent_name"] = "u1";
                     }
                     written.push_back(member);
                   }
                   written.push_back(glass);
                   Cell reference = cell;
                   reference.feature = feature + " written out";
                   reference.scene = make_scene(written);
                   reference.pack_args.clear();
                   reference.files.clear();
                   for (Cell* c : {&reference, &cell}) c->helpers.insert(c->helpers.end(), beside.begin(), beside.end());
                   const std::size_t ref = add(cells, refs, reference);
                   add(cells, refs, cell, ref);
                 },
                 [](const Cell&, const Packed& packed, const Packed* reference) {
                   Verdict wrong;
                   const Box pane{185, 155, 245, 185};
                   const std::vector<Command> drawn = commands_of(packed);
                   if (std::none_of(drawn.begin(), drawn.end(), [&](const Command& c) {
                         return pane.holds(c.box) &&
                                (c.opcode == ksb::opcode::blit_opaque || c.opcode == ksb::opcode::blit_alpha);
                       }))
                     wrong.push_back("no band of the glass is drawn over the use's image");
                   if (reference != nullptr && !same_drawing_any_slot_order(packed, *reference))
                     wrong.push_back("the glass over the use's member draws otherwise than written out");
                   return wrong;
                 }});
  return all;
}

// ---- The test ------------------------------------------------------------------------------

TEST(JoinMatrix, EveryWidgetWithEveryFeatureItsCardOffers) {
  // Every widget type the registry knows has its fixture, and no fixture is left over.
  std::set<std::string> known;
  for (const Card& card : cards()) known.insert(card.type);
  std::set<std::string> fixtures;
  for (const auto& [type, fixture] : kFixtures) fixtures.insert(type);
  ASSERT_EQ(known, fixtures) << "every widget type of the registry needs its smallest object in kFixtures";

  // The cells of every feature, numbered across the matrix.
  const std::vector<Feature> all_features = features();
  std::vector<Cell> cells;
  std::vector<std::optional<std::size_t>> references;
  std::vector<std::size_t> feature_of;
  std::vector<std::vector<std::size_t>> cells_of(all_features.size());
  for (std::size_t f = 0; f < all_features.size(); ++f)
    for (const Card& card : cards()) {
      const std::size_t before = cells.size();
      all_features[f].make(card, cells, references);
      for (std::size_t i = before; i < cells.size(); ++i) {
        feature_of.push_back(f);
        cells_of[f].push_back(i);
      }
    }
  for (const auto& [id, refusal] : kRefused)
    EXPECT_TRUE(std::any_of(cells.begin(), cells.end(), [&](const Cell& c) { return c.id() == id; })) << id;
  for (const BeingMended& m : kCellsBeingMended)
    EXPECT_TRUE(std::any_of(cells.begin(), cells.end(), [&](const Cell& c) { return being_mended(c.widget, c.feature) == &m; }))
        << m.widget << " / " << m.feature;

  // One project per feature (with the cells its refusals left packed again), and every cell
  // of a feature that is judged alone in a pack of its own; three kavc at a time.
  const kav::testing::TempDir temp;
  std::vector<std::map<std::size_t, Packed>> projects(all_features.size());
  std::map<std::size_t, Packed> alone;
  std::mutex alone_lock;
  std::vector<std::function<void()>> jobs;
  std::mutex project_lock;
  for (std::size_t f = 0; f < all_features.size(); ++f) {
    if (all_features[f].in_pairs) {
      for (const std::size_t i : cells_of[f])
        if (references[i])
          jobs.push_back([&, f, i] {
            const std::size_t first = *references[i];
            auto packed = pack_cells(temp / ("pair" + std::to_string(i)), cells, {first, i});
            std::lock_guard<std::mutex> hold(project_lock);
            projects[f][first] = std::move(packed[first]);
            projects[f][i] = std::move(packed[i]);
          });
      continue;
    }
    // The cells expected to be refused, or whose mend is under way, are packed apart, so
    // that the others pack in one run.
    std::vector<std::size_t> ordinary, apart;
    for (const std::size_t i : cells_of[f])
      (expected_refusal(cells[i]) != nullptr || being_mended(cells[i].widget, cells[i].feature) ? apart : ordinary)
          .push_back(i);
    for (const auto& [name, group] : {std::pair{"", ordinary}, std::pair{"-apart", apart}})
      if (!group.empty())
        jobs.push_back([&, f, name = std::string(name), group = group] {
          auto packed = pack_project(temp / ("feature" + std::to_string(f) + name), cells, group);
          std::lock_guard<std::mutex> hold(project_lock);
          for (auto& [index, one] : packed) projects[f][index] = std::move(one);
        });
    if (all_features[f].also_alone)
      for (const std::size_t i : cells_of[f])
        jobs.push_back([&, i] {
          auto packed = pack_cells(temp / ("alone" + std::to_string(i)), cells, {i});
          std::lock_guard<std::mutex> hold(alone_lock);
          alone[i] = std::move(packed[i]);
        });
  }
  run_parallel(std::move(jobs));

  // Judge every cell.
  std::vector<std::string> failing;
  std::vector<std::string> mended;
  std::size_t judged = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Cell& cell = cells[i];
    if (cell.beside_only) continue;
    const Feature& feature = all_features[feature_of[i]];
    const Packed& packed = projects[feature_of[i]].at(i);
    Verdict wrong;
    const Packed* reference = nullptr;
    if (references[i]) reference = &projects[feature_of[*references[i]]].at(*references[i]);
    const Refusal* refusal = expected_refusal(cell);
    if (refusal != nullptr) {
      wrong = judge_refused(*refusal, packed);
      if ((feature.judged_beside_warning && !refusal->error && packed.compiled) || feature.judged_when_refused)
        for (std::string& w : feature.judge(cell, packed, reference)) wrong.push_back(std::move(w));
    } else {
      wrong = cell.in_template ? judge_drawn_in_template(packed) : judge_drawn(cell, packed, kCellArea);
      if (packed.compiled)
        for (std::string& w : feature.judge(cell, packed, reference)) wrong.push_back(std::move(w));
    }
    if (feature.also_alone) {
      const Packed& one = alone.at(i);
      if (finding_places(one.findings) != finding_places(packed.findings))
        wrong.push_back("alone it gets " + one.findings.dump() + ", in a project " + packed.findings.dump());
      else if (one.compiled && packed.compiled && !same_drawing(one, packed))
        wrong.push_back("alone it draws otherwise than in a project");
    }
    ++judged;
    const BeingMended* mending = being_mended(cell.widget, cell.feature);
    if (!wrong.empty() && mending == nullptr) {
      std::string text = cell.id() + ":";
      for (const std::string& w : wrong) text += "\n    " + w;
      failing.push_back(text);
    }
    if (wrong.empty() && mending != nullptr) mended.push_back(cell.id() + " (" + mending->why + ")");
  }
  std::string report;
  for (const std::string& f : failing) report += f + "\n";
  EXPECT_TRUE(failing.empty()) << failing.size() << " of " << judged << " cells fail:\n" << report;
  std::string holding;
  for (const std::string& m : mended) holding += m + "\n";
  EXPECT_TRUE(mended.empty()) << "these cells hold now: take them off kCellsBeingMended\n" << holding;
}

}  // namespace
}  // namespace kav::e2e::join_matrix
