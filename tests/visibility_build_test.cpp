// Showing and hiding ordinary widgets through the built kavc: a button's show, hide and
// toggle reach any widget, by name or by index, and a tab view with all of its parts; every
// bind target a widget's card lists binds that state; a checkbox and a radio without colours
// draw in the registry's; and an action aimed at a widget without the bind it needs says what
// the widget lacks.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/support/test_support.h"
#include "format/catalog.h"
#include "format/ksb.h"
#include "format/record.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Each widget type as a small object that compiles without a finding, placed by the test.
// A grid needs its cell template, which the test adds after it.
const std::map<std::string, std::string> kWidgets{
    {"container", R"("type":"container","w":80,"h":40,"bg_color":"#1C2B3A")"},
    {"label", R"("type":"label","w":120,"h":24,"text":"Status","fg_color":"#FFFFFF","font_charset":"@ascii")"},
    {"button",
     R"("type":"button","w":80,"h":32,"bg_color":"#2A3A4A","text":"OK","fg_color":"#FFFFFF","font_charset":"@ascii","callback":"pressed")"},
    {"image", R"("type":"image","w":16,"h":16,"image":"logo.png")"},
    {"rect", R"("type":"rect","w":80,"h":40,"bg_color":"#1C2B3A")"},
    {"shape", R"("type":"shape","shape":"circle","w":40,"h":40,"bg_color":"#F0A020")"},
    {"progress", R"("type":"progress","w":120,"h":16,"value":40,"bg_color":"#2A3A4A","fg_color":"#40C080")"},
    {"chart", R"("type":"chart","w":120,"h":60,"bg_color":"#1C2B3A","fg_color":"#F0A020","points":[10,40,35])"},
    {"slider", R"("type":"slider","w":120,"h":20,"bg_color":"#2A3A4A","fg_color":"#30A0F0")"},
    {"arc", R"("type":"arc","w":60,"h":60,"bg_color":"#2A3A4A","fg_color":"#30A0F0")"},
    {"needle", R"("type":"needle","w":60,"h":60,"fg_color":"#F04030")"},
    {"spinner", R"("type":"spinner","w":40,"h":40,"fg_color":"#38BDF8")"},
    {"effect", R"("type":"effect","w":60,"h":60,"effect":"pulse","fg_color":"#F0A020")"},
    {"charging_orb", R"("type":"charging_orb","w":48,"h":48,"value":70,"fg_color":"#40C080")"},
    {"carousel", R"("type":"carousel","w":200,"h":80,"icons":["logo.png","logo.png","logo.png"])"},
    {"flip_card", R"("type":"flip_card","w":96,"h":64,"front":"logo.png","back":"logo.png")"},
    {"toggle", R"("type":"toggle","w":52,"h":24)"},
    {"checkbox", R"("type":"checkbox","w":24,"h":24)"},
    {"radio", R"("type":"radio","w":24,"h":24)"},
    {"clock", R"("type":"clock","w":72,"h":72,"bg_color":"#1C2B3A")"},
    {"page_flow", R"("type":"page_flow","w":100,"h":60,"page_count":1,"bg_color":"#1C2B3A")"},
    {"stackview", R"("type":"stackview","w":100,"h":60,"page_count":1,"bg_color":"#1C2B3A")"},
    {"drawer", R"("type":"drawer","w":100,"h":60,"edge":"left","bg_color":"#1C2B3A")"},
    {"layer", R"("type":"layer","w":100,"h":60,"bg_color":"#1C2B3A")"},
    {"list", R"("type":"list","w":100,"h":60,"item_height":20,"items":["a","b"],"fg_color":"#FFFFFF")"},
    {"wheel", R"("type":"wheel","w":100,"h":60,"item_height":20,"items":["a","b"],"fg_color":"#FFFFFF")"},
    {"grid", R"("type":"grid","w":100,"h":60,"cell_template":"cell","column_count":2,"item_count":2)"},
};

const std::string kGridCell = R"({"type":"rect","template":"cell","w":40,"h":20,"bg_color":"#2A3A4A"})";

/// The object of `type` at (x, y) with the members `extra` (",..." or empty).
std::string widget_at(const std::string& type, int x, int y, const std::string& extra) {
  return "{" + kWidgets.at(type) + ",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + extra + "}";
}

/// The object of `type` at (x, y) bound to "bound_<target>" through `target`, with the text
/// or picture that a text or resource bind drives.
std::string bound_widget_at(const std::string& type, int x, int y, const std::string& target) {
  json object = json::parse(widget_at(type, x, y, ""));
  object["name"] = "item_" + target;
  object["bind"] = "bound_" + target;
  object["bind_target"] = target;
  if (target == "text") {
    if (!object.contains("text")) object["text"] = "12";
    if (!object.contains("fg_color")) object["fg_color"] = "#FFFFFF";
    object["font_charset"] = "@ascii";
    // A checkbox's or radio's caption stands beside its mark: the box holds both.
    if (type == "checkbox" || type == "radio") object["w"] = 64;
  }
  if (target == "resource" && !object.contains("image")) object["image"] = "logo.png";
  return object.dump();
}

/// One built scene: the run, its scene member's sections and its headers.
struct Built {
  RunResult run;
  ByteBuffer member;      ///< the scene member's bytes, which `sections` views
  SectionMap sections;
  std::string binds_header;
  std::string objects_header;

  [[nodiscard]] std::span<const std::uint8_t> section(SectionSpec spec) const {
    const auto found = sections.find(spec.type_code);
    return found == sections.end() ? std::span<const std::uint8_t>() : found->second.bytes;
  }
  /// The findings kavc printed, as JSON (an empty array when it printed none).
  [[nodiscard]] json findings() const { return printed_findings(run.err); }
};

/// Builds the objects as "main.json" in `dir` (with DejaVu Sans and a small picture beside it),
/// or packs them as a project of that one screen when `pack` is set.
Built build_objects(const fs::path& dir, const std::vector<std::string>& objects, bool pack = false) {
  std::string list;
  for (const std::string& object : objects) list += (list.empty() ? "" : ",\n") + object;
  write_file(dir / "main.json", std::string(R"({"screen":"main","w":480,"h":320,"font":")") + kSans +
                                    R"(","default_font_size":14,"objects":[)" + list + "]}");
  write_opaque_png(dir / "logo.png", 16, 16, 0x20, 0x80);
  RunOptions options;
  options.cwd = dir.string();
  Built built;
  built.run = pack ? run_kavc({"pack", "main.json", "-o", "out/app.kavb"}, options)
                   : run_kavc({"build", "main.json", "-o", "out"}, options);
  if (built.run.status != 0) return built;
  const fs::path out = pack ? dir / "out" / "scene0" : dir / "out";
  built.member = read_bytes(out / "main.ksb");
  auto sections = parse_section_directory(format_catalog().ksb, built.member);
  EXPECT_TRUE(sections.has_value()) << sections.error().message();
  if (sections) built.sections = std::move(*sections);
  built.binds_header = read_file(out / "main_binds.h");
  built.objects_header = read_file(out / "main_objects.h");
  return built;
}

/// The bind record of bind id `id`, if the scene member has one.
std::optional<RecordView<ksb::bind_index_entry::Tag>> bind_record(const Built& built, std::uint64_t id) {
  for (const auto& bind : records_of(built.section(ksb::section::bind_index), ksb::bind_index_entry::structure))
    if (bind.get(ksb::bind_index_entry::bind_id) == id) return bind;
  return std::nullopt;
}

/// A visibility group driven by `slot` over commands that lie inside `box` (x1, y1, x2, y2):
/// a group's box is the union of its commands, within the object's.
std::optional<RecordView<ksb::vis_group::Tag>> group_within(const Built& built, std::uint64_t slot,
                                                            std::vector<std::int64_t> box) {
  for (const auto& group : records_of(built.section(ksb::section::vis_groups), ksb::vis_group::structure)) {
    const auto i16 = [&](const auto& field) { return std::int64_t{static_cast<std::int16_t>(group.get(field))}; };
    const bool inside = i16(ksb::vis_group::x1) >= box[0] && i16(ksb::vis_group::y1) >= box[1] &&
                        i16(ksb::vis_group::x2) <= box[2] && i16(ksb::vis_group::y2) <= box[3];
    if (group.get(ksb::vis_group::state_slot) == slot && inside && group.get(ksb::vis_group::cmd_count) > 0)
      return group;
  }
  return std::nullopt;
}

/// The id the binds header gives `name` ("#define KAV_BIND_<NAME> <id>"), if it names it.
std::optional<std::uint64_t> header_bind_id(const Built& built, const std::string& upper_name) {
  const std::string define = "#define KAV_BIND_" + upper_name + " ";
  const std::size_t at = built.binds_header.find(define);
  if (at == std::string::npos) return std::nullopt;
  return std::stoull(built.binds_header.substr(at + define.size()));
}

/// The object's box (x, y, x + w, y + h) from its fixture and place.
std::vector<std::int64_t> box_of(const std::string& type, int x, int y) {
  const json object = json::parse("{" + kWidgets.at(type) + "}");
  return {x, y, x + object["w"].get<std::int64_t>(), y + object["h"].get<std::int64_t>()};
}

// ---- Show, hide and toggle reach every widget ---------------------------------------------

TEST(VisibilityBuild, ShowHideAndToggleReachOrdinaryWidgetsByNameAndByIndex) {
  // Three buttons show, hide and toggle object 6, a named widget, by its name; three more do
  // the same to object 7, an unnamed widget of the same type, by its index.
  const std::vector<std::string> actions{"show", "hide", "toggle"};
  const std::vector<std::uint32_t> codes{ksb::action::show, ksb::action::hide, ksb::action::toggle};
  for (const std::string type : {"label", "button", "image", "shape", "progress", "chart", "slider", "arc",
                                 "needle", "spinner", "toggle", "checkbox", "radio", "clock", "list", "wheel",
                                 "effect"}) {
    SCOPED_TRACE(type);
    std::vector<std::string> objects;
    for (const std::string target : {R"("target_name":"panel_item")", R"("target":7)"})
      for (std::size_t a = 0; a < actions.size(); ++a)
        objects.push_back(R"({"type":"button","x":)" + std::to_string(10 + 90 * a) + R"(,"y":)" +
                          std::to_string(objects.size() < 3 ? 10 : 50) +
                          R"(,"w":80,"h":32,"bg_color":"#2A3A4A","events":[{"event":"click","action":")" +
                          actions[a] + R"(",)" + target + "}]}");
    objects.push_back(widget_at(type, 100, 120, R"(,"name":"panel_item")"));
    objects.push_back(widget_at(type, 300, 120, ""));
    const kav::testing::TempDir temp;
    const Built built = build_objects(temp.root(), objects);
    ASSERT_EQ(built.run.status, 0) << built.run.err;
    EXPECT_EQ(built.findings(), json::array());

    // Each action drives a visibility bind of each target, whose slot shows that target's
    // commands. The action table is in touch order, so the two are told apart by place.
    std::map<std::uint64_t, std::vector<std::uint64_t>> binds_by_action;
    for (const auto& entry : records_of(built.section(ksb::section::action_table), ksb::action_entry::structure))
      binds_by_action[entry.get(ksb::action_entry::action)].push_back(entry.get(ksb::action_entry::target_bind));
    for (std::size_t a = 0; a < actions.size(); ++a) {
      SCOPED_TRACE(actions[a]);
      const std::vector<std::uint64_t>& binds = binds_by_action[codes[a]];
      ASSERT_EQ(binds.size(), 2u);
      for (const int x : {100, 300}) {
        SCOPED_TRACE(x);
        const auto shows_target = [&](std::uint64_t id) {
          const std::optional<RecordView<ksb::bind_index_entry::Tag>> bind = bind_record(built, id);
          return bind && bind->get(ksb::bind_index_entry::type) == ksb::bind_type::visible &&
                 group_within(built, bind->get(ksb::bind_index_entry::state_slot), box_of(type, x, 120));
        };
        EXPECT_EQ(std::count_if(binds.begin(), binds.end(), shows_target), 1);
      }
    }
    // The named widget gets its visibility helpers, as a rectangle does.
    EXPECT_NE(built.objects_header.find("kav_main_panel_item_set_visible("), std::string::npos);
    EXPECT_NE(built.objects_header.find("kav_main_panel_item_get_visible("), std::string::npos);
  }
}

TEST(VisibilityBuild, ShowHideAndToggleOfATabViewDriveEveryPartOfIt) {
  // A tab view is a background, its bar of buttons with their indicators and its pages; the
  // show, hide and toggle of three buttons must hide all of it, whether they name the tab
  // view or give its index, and whether it starts shown or hidden.
  struct Case {
    std::string name;
    std::string target;  ///< the target member of each button's event
    std::string extra;   ///< members added to the tab view
    bool hidden = false;
    std::string c_name;  ///< the name the objects header gives it, when it has one
  };
  const Case cases[] = {
      {"by name", R"("target_name":"tabs")", R"(,"name":"tabs")", false, "tabs"},
      {"by index", R"("target":3)", R"(,"name":"tabs")", false, "tabs"},
      {"by index, without a name", R"("target":3)", "", false, ""},
      {"hidden, by name", R"("target_name":"tabs")", R"(,"name":"tabs","hidden":true)", true, "tabs"},
      {"hidden, by index", R"("target_idx":3)", R"(,"hidden":true)", true, ""},
  };
  const std::vector<std::string> actions{"show", "hide", "toggle"};
  const std::vector<std::int64_t> box{20, 120, 220, 220};  // the tab view's, x1, y1, x2, y2
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> objects;
    for (std::size_t a = 0; a < actions.size(); ++a)
      objects.push_back(R"({"type":"button","x":)" + std::to_string(10 + 90 * a) +
                        R"(,"y":10,"w":80,"h":32,"bg_color":"#2A3A4A","events":[{"event":"click","action":")" +
                        actions[a] + R"(",)" + c.target + "}]}");
    objects.push_back(R"({"type":"tabview","x":20,"y":120,"w":200,"h":100,"tabs":["A","B"],"bar_height":24,)"
                      R"("bg_color":"#1C2B3A","fg_color":"#FFFFFF","active_color":"#F0A020")" +
                      c.extra + "}");
    const kav::testing::TempDir temp;
    const Built built = build_objects(temp.root(), objects, true);
    ASSERT_EQ(built.run.status, 0) << built.run.err;
    EXPECT_EQ(built.findings(), json::array());

    // The tab view's commands: everything drawn inside its box, its background among them,
    // which is kept when it starts hidden (something shows it).
    std::vector<std::size_t> drawn;
    bool background = false;
    const auto commands = records_of(built.section(ksb::section::commands), ksb::command::structure);
    for (std::size_t k = 0; k < commands.size(); ++k) {
      const std::vector<std::int64_t> at = command_box(commands[k]);
      if (at[0] < box[0] || at[1] < box[1] || at[2] > box[2] || at[3] > box[3]) continue;
      drawn.push_back(k);
      background = background || at == box;
    }
    EXPECT_TRUE(background) << drawn.size() << " commands inside the tab view";

    // Each action drives one visibility bind, the same for all three, whose groups hold every
    // command of the tab view and which starts as the tab view does.
    std::set<std::uint64_t> slots;
    for (const auto& entry : records_of(built.section(ksb::section::action_table), ksb::action_entry::structure)) {
      const std::uint64_t action = entry.get(ksb::action_entry::action);
      if (action != ksb::action::show && action != ksb::action::hide && action != ksb::action::toggle) continue;
      const auto bind = bind_record(built, entry.get(ksb::action_entry::target_bind));
      ASSERT_TRUE(bind.has_value());
      EXPECT_EQ(bind->get(ksb::bind_index_entry::type), ksb::bind_type::visible);
      slots.insert(bind->get(ksb::bind_index_entry::state_slot));
    }
    ASSERT_EQ(slots.size(), 1u);
    const std::uint64_t slot = *slots.begin();
    std::set<std::uint64_t> shown;
    for (const auto& group : records_of(built.section(ksb::section::vis_groups), ksb::vis_group::structure))
      if (group.get(ksb::vis_group::state_slot) == slot)
        for (std::uint64_t k = 0; k < group.get(ksb::vis_group::cmd_count); ++k)
          shown.insert(group.get(ksb::vis_group::cmd_first) + k);
    for (const std::size_t k : drawn) EXPECT_TRUE(shown.contains(k)) << "command " << k << " stays drawn";
    const auto defaults = records_of(built.section(ksb::section::state_defaults), ksb::state_default::structure);
    ASSERT_LT(slot, defaults.size());
    EXPECT_EQ((defaults[slot].get(ksb::state_default::flags) & ksb::state_flag::visible) != 0, !c.hidden);

    // The application's setter and the visibility it reads drive that same slot.
    if (!c.c_name.empty()) {
      EXPECT_NE(built.objects_header.find("kav_main_" + c.c_name + "_set_visible("), std::string::npos);
      EXPECT_NE(built.objects_header.find("kav_main_" + c.c_name + "_visibility_slots[] = {" + std::to_string(slot) + "}"),
                std::string::npos)
          << built.objects_header;
    }
  }
}

// ---- Every bind target a card lists ------------------------------------------------------

TEST(VisibilityBuild, EveryBindTargetAWidgetsCardListsBindsThatState) {
  // The cards as kavc prints them: every widget type with its bind targets.
  std::vector<std::string> types;
  for (const auto& [type, object] : kWidgets) types.push_back(type);
  for (const std::string type : {"glass", "tabview", "dropdown", "msgbox", "table", "keyboard", "message_list"})
    types.push_back(type);
  std::vector<std::string> args{"cards", "--brief"};
  args.insert(args.end(), types.begin(), types.end());
  const RunResult cards = run_kavc(args);
  ASSERT_EQ(cards.status, 0) << cards.err;
  const json widgets = json::parse(cards.out).at("widgets");
  ASSERT_EQ(widgets.size(), 34u);

  const std::map<std::string, std::uint64_t> bind_types{{"visible", ksb::bind_type::visible},
                                                        {"value", ksb::bind_type::i32},
                                                        {"color", ksb::bind_type::color},
                                                        {"text", ksb::bind_type::text},
                                                        {"resource", ksb::bind_type::resource},
                                                        {"data", ksb::bind_type::i32}};
  std::size_t checked = 0;
  for (const json& card : widgets) {
    const std::string type = card.at("example").at("type").get<std::string>();
    if (!card.contains("bind_targets")) continue;
    SCOPED_TRACE(type);
    ASSERT_TRUE(kWidgets.contains(type)) << "no fixture for a widget with bind targets";
    // One object per bind target, each with a bind named after its target.
    std::vector<std::string> objects;
    std::vector<std::string> targets;
    for (const json& target : card.at("bind_targets")) {
      targets.push_back(target.get<std::string>());
      objects.push_back(bound_widget_at(type, 10 + 70 * static_cast<int>(targets.size() - 1), 100, targets.back()));
    }
    if (type == "grid") objects.push_back(kGridCell);
    const kav::testing::TempDir temp;
    const Built built = build_objects(temp.root(), objects);
    EXPECT_EQ(built.run.status, 0) << built.run.err;
    EXPECT_EQ(built.findings(), json::array());
    if (built.run.status != 0) continue;
    for (std::size_t k = 0; k < targets.size(); ++k) {
      const std::string& target = targets[k];
      SCOPED_TRACE(target);
      std::string upper = "BOUND_" + target;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // A chart's data bind is one bind per point.
      const std::optional<std::uint64_t> id = header_bind_id(built, target == "data" ? upper + "_0" : upper);
      EXPECT_TRUE(id.has_value()) << built.binds_header;
      const std::optional<RecordView<ksb::bind_index_entry::Tag>> bind =
          id ? bind_record(built, *id) : std::nullopt;
      EXPECT_TRUE(bind.has_value());
      if (!bind) continue;
      EXPECT_EQ(bind->get(ksb::bind_index_entry::type), bind_types.at(target));
      if (target == "visible") {
        EXPECT_TRUE(group_within(built, bind->get(ksb::bind_index_entry::state_slot),
                                 box_of(type, 10 + 70 * static_cast<int>(k), 100))
                        .has_value());
        EXPECT_NE(built.objects_header.find("kav_main_item_visible_set_visible("), std::string::npos);
      }
      ++checked;
    }
  }
  EXPECT_EQ(checked, 74u);  // every target of every card above
}

TEST(VisibilityBuild, ALabelListWheelOrButtonBoundToVisibilityCompiles) {
  // The three refusals of before, each alone in its scene; the button has no events, so its
  // own advice that it takes no input is all that is reported.
  struct Case {
    std::string object;
    std::vector<std::string> codes;
  };
  const Case cases[] = {
      {widget_at("label", 10, 10, R"(,"bind":"shown","bind_target":"visible")"), {}},
      {widget_at("list", 10, 10, R"(,"bind":"shown","bind_target":"visible")"), {}},
      {widget_at("wheel", 10, 10, R"(,"bind":"shown","bind_target":"visible")"), {}},
      {R"({"type":"button","x":10,"y":10,"w":80,"h":32,"bg_color":"#2A3A4A","bind":"shown","bind_target":"visible"})",
       {"KAVC-RS-BUTTON-INTERACTION"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    const kav::testing::TempDir temp;
    const Built built = build_objects(temp.root(), {c.object});
    ASSERT_EQ(built.run.status, 0) << built.run.err;
    std::vector<std::string> codes;
    for (const json& finding : built.findings()) codes.push_back(finding.at("code").get<std::string>());
    EXPECT_EQ(codes, c.codes);
    const std::optional<std::uint64_t> id = header_bind_id(built, "SHOWN");
    ASSERT_TRUE(id.has_value()) << built.binds_header;
    const auto bind = bind_record(built, *id);
    ASSERT_TRUE(bind.has_value());
    EXPECT_EQ(bind->get(ksb::bind_index_entry::type), ksb::bind_type::visible);
  }
}

// ---- Checkbox and radio in the registry's colours -----------------------------------------

TEST(VisibilityBuild, ACheckboxAndARadioWithoutColoursDrawInTheRegistrysColours) {
  // The same scene written with the registry's colours spelt out draws the same commands
  // and the same touch areas.
  const kav::testing::TempDir temp;
  const Built implicit = build_objects(
      temp.root() / "implicit",
      {R"({"type":"checkbox","name":"agree","x":10,"y":10,"w":24,"h":24,"bind":"agree"})",
       R"({"type":"radio","name":"choice","x":60,"y":10,"w":24,"h":24,"bind":"choice"})"});
  const Built spelt = build_objects(
      temp.root() / "spelt",
      {R"({"type":"checkbox","name":"agree","x":10,"y":10,"w":24,"h":24,"bind":"agree","fg_color":"#50B878"})",
       R"({"type":"radio","name":"choice","x":60,"y":10,"w":24,"h":24,"bind":"choice","fg_color":"#55A0E8"})"});
  ASSERT_EQ(implicit.run.status, 0) << implicit.run.err;
  ASSERT_EQ(spelt.run.status, 0) << spelt.run.err;
  EXPECT_EQ(implicit.findings(), json::array());
  // Drawn: ring and mark of each.
  const auto commands = records_of(implicit.section(ksb::section::commands), ksb::command::structure);
  EXPECT_EQ(commands.size(), 4u);
  const std::span<const std::uint8_t> drawn = implicit.section(ksb::section::commands);
  const std::span<const std::uint8_t> expected = spelt.section(ksb::section::commands);
  EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), expected.begin(), expected.end()));
  // Clickable: each has its touch area and its toggle.
  const auto hits = records_of(implicit.section(ksb::section::hit_index), ksb::hit_index_entry::structure);
  EXPECT_EQ(hits.size(), 2u);
  const std::span<const std::uint8_t> touched = implicit.section(ksb::section::hit_index);
  const std::span<const std::uint8_t> spelt_hits = spelt.section(ksb::section::hit_index);
  EXPECT_TRUE(std::equal(touched.begin(), touched.end(), spelt_hits.begin(), spelt_hits.end()));
  // The binds reach the headers.
  EXPECT_TRUE(header_bind_id(implicit, "AGREE").has_value()) << implicit.binds_header;
  EXPECT_TRUE(header_bind_id(implicit, "CHOICE").has_value()) << implicit.binds_header;
}

// ---- A target without the bind an action needs --------------------------------------------

TEST(VisibilityBuild, AnActionOnAWidgetWithoutItsBindSaysWhatTheWidgetLacks) {
  const std::string p = "$.objects[1].events[0]";
  const std::string button_to = R"({"type":"button","x":200,"y":10,"w":80,"h":32,"bg_color":"#2A3A4A","events":[)";
  struct Case {
    std::string name;
    std::vector<std::string> objects;
    std::string code;
    std::string message;
    std::string path;
  };
  const Case cases[] = {
      {"set_color on a slider",
       {widget_at("slider", 10, 10, R"(,"name":"level")"),
        button_to + R"({"action":"set_color","target_name":"level","arg":"#FF0000"}]})"},
       "KAVC-RS-ACTION-TARGET",
       p + R"(: target object has no color bind for set_color; slider binds only "visible", "value", "text", )"
           R"("resource")",
       p + ".target_name"},
      {"set_text on a needle",
       {widget_at("needle", 10, 10, ""), button_to + R"({"action":"set_text","target":0,"param":"x"}]})"},
       "KAVC-RS-ACTION-TARGET",
       p + R"(: target object has no text bind for set_text; give it "bind" with "bind_target": "text", or list )"
           R"("text" in its "dynamic")",
       p + ".target"},
      {"set_text on an effect",
       {widget_at("effect", 10, 10, ""), button_to + R"({"action":"set_text","target":0,"param":"x"}]})"},
       "KAVC-RS-ACTION-TARGET",
       p + R"(: target object has no text bind for set_text; effect binds only "visible", "value")", p + ".target"},
      // The slider names a colour bind in its dynamic list that it never makes.
      {"set_color on a slider that lists color as dynamic",
       {widget_at("slider", 10, 10, R"(,"name":"level","dynamic":["color"])"),
        button_to + R"({"action":"set_color","target_name":"level","arg":"#FF0000"}]})"},
       "KAVC-RS-ACTION-TARGET",
       p + R"(: target object has no color bind for set_color; slider binds only "visible", "value", "text", )"
           R"("resource")",
       p + ".target_name"},
      {"set_color on a label without a bind",
       {widget_at("label", 10, 10, R"(,"name":"status")"),
        button_to + R"({"action":"set_color","target_name":"status","arg":"#FF0000"}]})"},
       "KAVC-RS-ACTION-TARGET",
       p + R"(: target object has no color bind for set_color; give it "bind" with "bind_target": "color", or )"
           R"(list "color" in its "dynamic")",
       p + ".target_name"},
      {"set_opacity on a rectangle",
       {widget_at("rect", 10, 10, R"(,"name":"panel")"),
        button_to + R"({"action":"set_opacity","target_name":"panel","arg":128}]})"},
       "KAVC-RS-ACTION-TARGET",
       p + R"(: target object has no opacity bind for set_opacity; declare its "opacity" as {"default", "min", )"
           R"("max"})",
       p + ".target_name"},
      {"set_value on a label",
       {widget_at("label", 10, 10, R"(,"name":"status")"),
        button_to + R"({"action":"set_value","target_name":"status","arg":3}]})"},
       "KAVC-RS-ACTION-TARGET", p + ": target object has no value bind for set_value; label takes no value actions",
       p + ".target_name"},
      // Its own finding about the colour stays when no action meets it.
      {"a slider that lists color as dynamic",
       {widget_at("slider", 10, 10, R"(,"name":"level","dynamic":["color"])")},
       "KAVC-RS-DYNAMIC-UNSUPPORTED", "slider.color requires a unique writable color property named color",
       "$.objects[0].dynamic[0]"},
      // A needle binds the text it carries; without one the bind would drive nothing.
      {"a needle without text bound to text",
       {widget_at("needle", 10, 10, R"(,"bind":"reading","bind_target":"text")")},
       "KAVC-RS-BIND-TARGET", R"($.objects[0].bind_target: needle has no text to bind; give it "text")",
       "$.objects[0].bind_target"},
      {"a slider without a picture bound to resource",
       {widget_at("slider", 10, 10, R"(,"bind":"picture","bind_target":"resource")")},
       "KAVC-RS-BIND-TARGET", R"($.objects[0].bind_target: slider has no image to bind; give it "image")",
       "$.objects[0].bind_target"},
      {"a needle bound to color",
       {widget_at("needle", 10, 10, R"(,"bind":"reading","bind_target":"color")")},
       "KAVC-RS-BIND-TARGET",
       R"($.objects[0].bind_target: needle has no "color" bind; its bind targets are "visible", "value", "text", )"
       R"("resource")",
       "$.objects[0].bind_target"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kav::testing::TempDir temp;
    const Built built = build_objects(temp.root(), c.objects);
    EXPECT_EQ(built.run.status, 2);
    const json findings = built.findings();
    ASSERT_EQ(findings.size(), 1u) << built.run.err;
    EXPECT_EQ(findings[0].at("code"), c.code);
    EXPECT_EQ(findings[0].at("message"), c.message);
    EXPECT_EQ(findings[0].at("path"), c.path);
    EXPECT_EQ(findings[0].at("severity"), "error");
  }
}

}  // namespace
}  // namespace kav::e2e
