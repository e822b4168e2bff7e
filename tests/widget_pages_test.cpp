// Every widget type has the three files its card names: a page in English and one in Chinese
// (docs/en/components/<type>.md, docs/zh-cn/components/<type>.md) and a whole screen that uses
// it (examples/usage/widgets/<type>/<type>.json). The pages are written from the widget
// registry and the example by this test and must match it; every example packs through the
// built kavc without a finding, and a value action aimed at its widget is accepted exactly
// where the widget's card offers a value bind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/codegen/scene_headers.h"
#include "compiler/support/test_support.h"
#include "compiler/support/text.h"
#include "compiler/widget/widget.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using kav::testing::TempDir;

fs::path source_tree() { return fs::weakly_canonical(fixture_path("../..")); }

std::string example_path(std::string_view type) {
  return "examples/usage/widgets/" + std::string(type) + "/" + std::string(type) + ".json";
}

/// The words of a page in one language.
struct Language {
  std::string_view code;  ///< the folder below docs/
  std::string_view note;  ///< after the summary, or empty
  std::string_view widget_kind;
  std::string_view composite_kind;
  std::string_view example_heading;
  std::string_view example_intro;  ///< "{path}" and "{type}" stand for the example and the type
  std::string_view binds_heading;
  std::string_view binds;  ///< "{targets}" stands for the listed targets
  /// A bind that takes no "bind_target": "{drives}" stands for what its field row says it drives.
  std::string_view fixed_bind;
  std::string_view value_actions;
  std::string_view no_bind;
  std::string_view events_heading;
  std::string_view events;  ///< "{events}" stands for the listed events
  std::string_view no_events;
  std::string_view dynamic;
  std::string_view fields_heading;
  std::string_view table_head;
  std::string_view separator;  ///< between listed names
};

constexpr Language kEnglish{
    "en",
    "",
    "Kind: `{kind}`, a widget.",
    "Kind: `composite`: kavc expands it into ordinary widgets before it checks the scene.",
    "Example",
    "A whole screen that uses it, [{path}](../../../{path}); `kavc pack {path} -o {type}.kavb` packs it:",
    "Binds",
    "`\"bind\": \"<name>\"` makes a public state, `KAV_BIND_<NAME>`, and `\"bind_target\"` picks what it drives: "
    "{targets}.",
    "`\"bind\": \"<name>\"` makes a public state, `KAV_BIND_<NAME>`: the {drives}. It takes no `\"bind_target\"`.",
    "A value action (`set_value`, `add_value`, `toggle_value`) aimed at it drives its value.",
    "It takes no bind.",
    "Events",
    "An entry of `\"events\"` answers {events}.",
    "It takes no `\"events\"`.",
    "What may change at run time, and how far: [Dynamic properties](../../scenes.md#dynamic-properties).",
    "Fields",
    "| Field | Type | Default | Description |",
    ", ",
};

constexpr Language kChinese{
    "zh-cn",
    "（概述与字段说明取自编译器的组件注册表，为英文原文。）",
    "类别：`{kind}`，普通组件。",
    "类别：`composite`：kavc 在检查场景之前把它展开为普通组件。",
    "示例",
    "使用它的完整屏幕：[{path}](../../../{path})；用 `kavc pack {path} -o {type}.kavb` 打包：",
    "绑定",
    "`\"bind\": \"<名称>\"` 生成公开状态 `KAV_BIND_<名称>`，`\"bind_target\"` 选择它驱动的内容：{targets}。",
    "`\"bind\": \"<名称>\"` 生成公开状态 `KAV_BIND_<名称>`：{drives}。它不接受 `\"bind_target\"`。",
    "指向它的数值动作（`set_value`、`add_value`、`toggle_value`）驱动它的数值。",
    "它不接受绑定。",
    "事件",
    "`\"events\"` 的条目可响应 {events}。",
    "它不接受 `\"events\"`。",
    "运行时可变的属性及其范围：[Dynamic properties](../../scenes.md#dynamic-properties)（英文）。",
    "字段",
    "| 字段 | 类型 | 默认值 | 说明 |",
    "、",
};

std::string listed(std::span<const std::string_view> names, std::string_view separator) {
  std::string out;
  for (std::string_view name : names) out += (out.empty() ? "" : std::string(separator)) + "`" + std::string(name) + "`";
  return out;
}

/// What the bind of a type that takes one without a "bind_target" drives, as its field row says
/// ("value bind of the selected index"); none for a type without such a bind. A type whose
/// "bind_target" row offers no choice refuses its bind.
std::optional<std::string> fixed_bind_drives(const WidgetSpec& widget) {
  const PropertyMap& rows = widget_property_map(widget);
  const auto bind = rows.find("bind");
  if (bind == rows.end() || rows.contains("bind_target")) return std::nullopt;
  const std::string_view doc = bind->second->doc;
  return std::string(doc.substr(0, doc.find(';')));
}

/// The page of `widget` in `language`, around the text of its example screen.
std::string widget_page(const WidgetSpec& widget, const Language& language, const std::string& example) {
  const std::string type(widget.name);
  const std::string path = example_path(type);
  std::string page = "# `" + type + "`\n\n";
  page += "<!-- Written from the widget registry and " + path +
          " by tests/widget_pages_test.cpp: do not edit by hand.\n"
          "     Rewrite every page with KAV_WRITE_WIDGET_PAGES=1 build/tests/kavc_e2e_tests "
          "--gtest_filter=WidgetPages.ThePagesAreWrittenFromTheRegistry -->\n\n";
  page += std::string(widget.summary);
  if (!language.note.empty()) page += language.note;
  page += "\n\n";
  page += widget.composite ? std::string(language.composite_kind)
                           : replace_all(language.widget_kind, "{kind}", widget_category(widget));
  page += "\n\n## " + std::string(language.example_heading) + "\n\n";
  page += replace_all(replace_all(language.example_intro, "{path}", path), "{type}", type) + "\n\n";
  page += "```json\n" + example + (example.ends_with("\n") ? "" : "\n") + "```\n\n";
  page += "## " + std::string(language.binds_heading) + "\n\n";
  if (!widget.bind_targets.empty()) {
    page += replace_all(language.binds, "{targets}", listed(widget.bind_targets, language.separator));
    if (widget_has_bind_target(widget, "value")) page += " " + std::string(language.value_actions);
    page += "\n\n";
  } else if (const std::optional<std::string> drives = fixed_bind_drives(widget)) {
    page += replace_all(language.fixed_bind, "{drives}", *drives);
    if (widget.implicit_bind == ImplicitBind::Value) page += " " + std::string(language.value_actions);
    page += "\n\n";
  } else {
    page += std::string(language.no_bind) + "\n\n";
  }
  page += "## " + std::string(language.events_heading) + "\n\n";
  const std::vector<std::string_view> events = widget_event_names(widget);
  page += events.empty() ? std::string(language.no_events)
                         : replace_all(language.events, "{events}", listed(events, language.separator));
  page += "\n\n" + std::string(language.dynamic) + "\n\n";
  page += "## " + std::string(language.fields_heading) + "\n\n";
  page += std::string(language.table_head) + "\n|---|---|---|---|\n";
  for (const std::string& row : reference_field_rows(widget)) page += row + "\n";
  return page;
}

fs::path page_path(const Language& language, std::string_view type) {
  return source_tree() / "docs" / std::string(language.code) / "components" / (std::string(type) + ".md");
}

TEST(WidgetPages, ThePagesAreWrittenFromTheRegistry) {
  const bool write = std::getenv("KAV_WRITE_WIDGET_PAGES") != nullptr;
  std::set<std::string> expected;
  for (const Language* language : {&kEnglish, &kChinese}) {
    for (const WidgetSpec& widget : widget_registry().widgets) {
      SCOPED_TRACE(std::string(language->code) + " " + std::string(widget.name));
      const fs::path path = page_path(*language, widget.name);
      expected.insert(path.filename().string());
      const std::string example = read_file(source_tree() / example_path(widget.name));
      ASSERT_FALSE(example.empty()) << example_path(widget.name);
      const std::string page = widget_page(widget, *language, example);
      if (write) write_file(path, page);
      EXPECT_EQ(read_file(path), page) << path << " does not match the registry; run this test with "
                                       << "KAV_WRITE_WIDGET_PAGES=1 to write it again";
    }
    // No page of a type the registry no longer has.
    std::set<std::string> present;
    for (const auto& entry : fs::directory_iterator(page_path(*language, "x").parent_path()))
      present.insert(entry.path().filename().string());
    EXPECT_EQ(present, expected) << language->code;
  }
}

// The card of every widget names its two pages and its example, and all three are files of the
// tree; the guide says where they are.
TEST(WidgetPages, EveryCardNamesFilesThatExist) {
  const RunResult cards = run_kavc({"cards"});
  ASSERT_EQ(cards.status, 0) << cards.err;
  const json document = json::parse(cards.out);
  ASSERT_EQ(document.at("cards").size(), widget_registry().widgets.size());
  for (const json& card : document.at("cards")) {
    const std::string type = card.at("type");
    SCOPED_TRACE(type);
    for (const std::string& path :
         {card.at("doc_paths").at("en").get<std::string>(), card.at("doc_paths").at("zh-cn").get<std::string>(),
          card.at("example_path").get<std::string>()})
      EXPECT_TRUE(fs::is_regular_file(source_tree() / path)) << path;
    EXPECT_EQ(card.at("example_path"), example_path(type));
  }
  const RunResult guide = run_kavc({"cards", "--guide", "--format", "text"});
  EXPECT_NE(guide.out.find("docs/en/components/<type>.md"), std::string::npos);
  EXPECT_NE(guide.out.find("examples/usage/widgets/<type>/<type>.json"), std::string::npos);
  // The reference sends its reader to a section that is there.
  EXPECT_NE(run_kavc({"docs"}).out.find("See \"Dynamic properties\" in docs/scenes.md"), std::string::npos);
  EXPECT_NE(read_file(source_tree() / "docs" / "scenes.md").find("\n## Dynamic properties\n"), std::string::npos);
}

/// The Binds section of a page.
std::string binds_section(const std::string& page) {
  const std::size_t from = page.find("## Binds\n");
  if (from == std::string::npos) return {};
  return page.substr(from, page.find("\n## ", from + 1) - from);
}

// Every page's Binds section says what kavc does with a bind on its widget: a page that says
// it takes none is refused a "bind", and a page that tells what the bind drives packs one into
// a public state of that name, as the widget's card lists it.
TEST(WidgetPages, EveryPageSaysWhatABindOnItsWidgetDoes) {
  TempDir probes;
  fs::copy(source_tree() / "examples" / "images", probes / "images", fs::copy_options::recursive);
  std::vector<std::string> brief{"cards", "--brief"};
  for (const WidgetSpec& widget : widget_registry().widgets) brief.emplace_back(widget.name);
  const RunResult cards_run = run_kavc(brief);
  ASSERT_EQ(cards_run.status, 0) << cards_run.err;
  // The cards come in the order asked, each naming its page.
  std::map<std::string, json> cards;
  const json brief_cards = json::parse(cards_run.out);
  for (const json& card : brief_cards.at("widgets"))
    cards[fs::path(card.at("doc_paths").at("en").get<std::string>()).stem().string()] = card;
  for (const WidgetSpec& widget : widget_registry().widgets) {
    const std::string type(widget.name);
    SCOPED_TRACE(type);
    const std::string binds = binds_section(read_file(page_path(kEnglish, type)));
    const bool takes_none = binds.find(kEnglish.no_bind) != std::string::npos;
    json scene = read_json(source_tree() / example_path(type));
    for (json& object : scene.at("objects")) {
      if (object.value("type", "") != type) continue;
      object["bind"] = "probe_state";
      object.erase("bind_target");
      // A type whose bind drives one of several states is given the first its page names.
      if (!widget.bind_targets.empty()) object["bind_target"] = std::string(widget.bind_targets.front());
      break;
    }
    const fs::path probe = probes / "usage" / "widgets" / type / (type + ".json");
    write_file(probe, scene.dump());
    const fs::path out = probes / "out" / type;
    const RunResult packed = run_kavc({"pack", probe.string(), "-o", (out / "app.kavb").string(), "--api-header",
                                       (out / "app.h").string()});
    if (takes_none) {
      EXPECT_NE(packed.status, 0) << binds;
      continue;
    }
    EXPECT_EQ(packed.status, 0) << binds << packed.err;
    EXPECT_NE(read_file(out / "app.h").find("KAV_BIND_PROBE_STATE"), std::string::npos) << binds;
    const auto card = cards.find(type);
    ASSERT_NE(card, cards.end()) << cards_run.out.substr(0, 400);
    const json& names = card->second.at("field_names");
    EXPECT_NE(std::find(names.begin(), names.end(), "bind"), names.end()) << names.dump();
    for (std::string_view target : widget.bind_targets)
      EXPECT_NE(binds.find("`" + std::string(target) + "`"), std::string::npos) << target;
  }
}

/// The first object of the example screen whose type is `type`.
json widget_of(const json& scene, std::string_view type) {
  for (const json& object : scene.at("objects"))
    if (object.value("type", "") == type) return object;
  return json();
}

// Every example packs alone without a finding and names its widget. Aimed at that widget, a
// value action is accepted exactly where its schema lists the "value" bind target.
TEST(WidgetPages, EveryExamplePacksAndTakesTheValueActionsItsCardOffers) {
  const RunResult schema_run = run_kavc({"schema"});
  ASSERT_EQ(schema_run.status, 0) << schema_run.err;
  const json schema = json::parse(schema_run.out);
  TempDir out;
  // The probes stand three folders below a copy of the example pictures, as the examples do,
  // so that their pictures resolve alike.
  TempDir probes;
  fs::copy(source_tree() / "examples" / "images", probes / "images", fs::copy_options::recursive);
  std::size_t judged = 0;
  for (const WidgetSpec& widget : widget_registry().widgets) {
    const std::string type(widget.name);
    SCOPED_TRACE(type);
    const fs::path path = source_tree() / example_path(type);
    const RunResult packed = run_kavc({"pack", path.string(), "-o", (out / type / "app.kavb").string()});
    EXPECT_EQ(packed.status, 0) << packed.err;
    EXPECT_EQ(printed_findings(packed.err), json::array()) << packed.err;
    json scene = read_json(path);
    EXPECT_EQ(scene.at("screen"), type);
    const json object = widget_of(scene, type);
    ASSERT_TRUE(object.is_object());
    ASSERT_TRUE(object.contains("name"));

    const json& fields = schema.at(type).at("fields");
    if (!fields.contains("bind_target")) continue;
    ++judged;
    const json choices = fields.at("bind_target").at("choices");
    const bool offered = std::find(choices.begin(), choices.end(), "value") != choices.end();
    scene["objects"].push_back({{"type", "rect"}, {"name", "value_probe"}, {"x", 300}, {"y", 220}, {"w", 20},
                                {"h", 20}, {"bg_color", "#FFFFFF"},
                                {"events", json::array({{{"event", "click"}, {"action", "set_value"},
                                                         {"target_name", object.at("name")}, {"arg", 1}}})}});
    const fs::path probe = probes / "usage" / "widgets" / type / (type + ".json");
    write_file(probe, scene.dump());
    const RunResult aimed = run_kavc({"pack", probe.string(), "-o", (probes / "out" / type / "app.kavb").string()});
    std::set<std::string> codes;
    for (const json& finding : printed_findings(aimed.err)) codes.insert(finding.value("code", ""));
    if (offered) {
      EXPECT_EQ(aimed.status, 0) << aimed.err;
      EXPECT_EQ(codes, std::set<std::string>{}) << aimed.err;
    } else {
      EXPECT_NE(aimed.status, 0) << aimed.err;
      EXPECT_EQ(codes, std::set<std::string>{"KAVC-RS-ACTION-TARGET"}) << aimed.err;
    }
  }
  EXPECT_EQ(judged, 27u);
}

}  // namespace
}  // namespace kav::e2e
