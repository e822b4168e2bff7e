/*
 * Checks the card builders, the calls that wrap them and the authoring guide. Most card tests walk
 * the real widget registry and compute what they expect from its descriptors, so a new widget or
 * property is covered without editing them. Some pin exact values of named types such as "label",
 * "rect" and "container", and these need a change when the registry changes those values. The
 * tests share no state and may run in any order.
 */
#include "compiler/authoring/authoring.h"
#include "compiler/authoring/cards/cards.h"

#include <set>
#include <variant>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/support/json.h"
#include "compiler/support/json_test_support.h"
#include "compiler/widget/widget.h"

namespace kav {
namespace {

using kav::testing::compact_json;

// Multisets keep repeats, so a name that is in both lists, or twice in one, makes the comparison
// fail. It also fails if the registry lists a name twice for one type, since the card would show
// it once.
TEST(WidgetCards, FieldsAndMoreFieldsNameEveryPropertyOnce) {
  const PropertyFrequency frequency = property_name_frequency();
  for (const WidgetSpec& spec : widget_registry().widgets) {
    SCOPED_TRACE(spec.name);
    const nlohmann::json card = widget_card_json(spec, frequency);
    std::multiset<std::string> named;
    for (const nlohmann::json& field : card["fields"]) named.insert(field["name"].get<std::string>());
    for (const nlohmann::json& name : card["more_fields"]) named.insert(name.get<std::string>());
    std::multiset<std::string> expected;
    for (const PropertyDescriptor* row : widget_property_list(spec)) expected.insert(std::string(row->name));
    EXPECT_EQ(named, expected);
    // Required fields lead the card.
    std::size_t leading = 0;
    // Counts the required rows, then expects exactly that many entries at the front of the card to
    // be required.
    for (const PropertyDescriptor* row : widget_property_list(spec)) leading += row->required ? 1 : 0;
    for (std::size_t i = 0; i < leading; ++i) EXPECT_TRUE(card["fields"][i]["required"].get<bool>());
    // Building the card again must give the same text, so neither content nor order may vary
    // between calls.
    EXPECT_EQ(compact_json(card), compact_json(widget_card_json(spec, frequency)));
  }
}

TEST(WidgetCards, EveryRegistryDefaultIsOnTheCard) {
  // A field listed on the card shows its default there too; "defaults" holds them all, the
  // more fields' included, and the brief card the colours.
  const PropertyFrequency frequency = property_name_frequency();
  for (const WidgetSpec& spec : widget_registry().widgets) {
    SCOPED_TRACE(spec.name);
    const nlohmann::json card = widget_card_json(spec, frequency);
    const nlohmann::json colors = widget_registry_defaults(spec, true);
    std::size_t expected = 0;
    for (const PropertyDescriptor* row : widget_property_list(spec)) {
      // A monostate default is the one card_default_json turns into null, so such a row must not
      // be in "defaults". The size check below catches an extra key.
      if (std::holds_alternative<std::monostate>(row->default_value)) continue;
      ++expected;
      // Stops the test here if the key is missing, because the comparison of field defaults below
      // reads "defaults" by key from a const object, which needs the key to exist.
      ASSERT_TRUE(card["defaults"].contains(std::string(row->name))) << row->name;
      EXPECT_EQ(colors.contains(std::string(row->name)), row->kind == PropertyKind::Color) << row->name;
    }
    EXPECT_EQ(card["defaults"].size(), expected);
    for (const nlohmann::json& field : card["fields"]) {
      if (field.contains("default")) {
        EXPECT_EQ(card["defaults"][field["name"].get<std::string>()], field["default"]);
      }
    }
  }
  // The brief form answers in the order asked, so index 0 is "label" and index 1 is "rect". The
  // colours are the registry's own, not the lower-case samples that widget_card_example writes.
  const std::vector<std::string> names{"label", "rect"};
  auto brief = agent_widget_cards(names, true, false);
  ASSERT_TRUE(brief.has_value());
  EXPECT_EQ((*brief)["widgets"][0]["color_defaults"]["fg_color"], "#FFFFFF");
  EXPECT_EQ((*brief)["widgets"][0]["color_defaults"]["disabled_color"], "#808080");
  EXPECT_FALSE((*brief)["widgets"][1]["color_defaults"].contains("fg_color"));
}

TEST(WidgetCards, CommonNamesGoToMoreFieldsAndDynamicFollowsTheDescriptor) {
  const PropertyFrequency frequency = property_name_frequency();
  // Must stay the same sum as in card_template_fields, rounding included; if the percentage
  // changes there, it has to change here.
  const std::uint32_t threshold = static_cast<std::uint32_t>(widget_registry().widgets.size() * 40 / 100);
  const WidgetSpec& label = *widget_registry_entry("label");
  const nlohmann::json card = widget_card_json(label, frequency);
  for (const nlohmann::json& field : card["fields"]) {
    const PropertyDescriptor& row = *widget_property_map(label).at(field["name"].get<std::string>());
    EXPECT_EQ(field["dynamic"], row.dynamic) << row.name;
    EXPECT_EQ(field["doc"], std::string(row.doc));
  }
  for (const nlohmann::json& name : card["more_fields"]) {
    SCOPED_TRACE(name.get<std::string>());
    // A name at or below the threshold would have been listed as distinctive, so each one left
    // over must be above it.
    EXPECT_GT(frequency.at(name.get<std::string>()), threshold);
  }
}

// Uses the real bounds of the arc, so it also fails if the registry stops giving "min" or "max" an
// integer default.
TEST(WidgetCards, TheArcExampleSitsHalfwayBetweenItsBounds) {
  const WidgetSpec& arc = *widget_registry_entry("arc");
  const nlohmann::json example = widget_card_example(arc, card_example_fields(arc));
  EXPECT_EQ(example["fg_color"], "#ffffff");
  EXPECT_EQ(example["bg_color"], "#202020");
  EXPECT_EQ(example["bind"], "item_value");
  ASSERT_TRUE(example.contains("min") && example.contains("max"));
  const std::int64_t min = example["min"].get<std::int64_t>();
  const std::int64_t max = example["max"].get<std::int64_t>();
  EXPECT_EQ(example["value"].get<std::int64_t>(), min + (max - min) / 2);
  EXPECT_EQ(example["parent"], -1);
}

// Covers the three outcomes: no name gives every type, an exact name gives one card, and "switch",
// which names no type, gives an error and not the card of a similar type.
TEST(WidgetCards, CardsGetNamesOneTypeExactlyOrEveryType) {
  auto all = agent_widget_card(std::nullopt);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ((*all)["cards"].size(), widget_registry().widgets.size());
  auto one = agent_widget_card("slider");
  ASSERT_TRUE(one.has_value());
  ASSERT_EQ((*one)["cards"].size(), 1u);
  EXPECT_EQ((*one)["cards"][0]["type"], "slider");
  EXPECT_FALSE(agent_widget_card("switch").has_value());
  EXPECT_EQ(agent_widget_card_list()["widgets"].size(), widget_registry().widgets.size());
}

// A name asked for twice gives one card. The last argument decides what an unknown name does: with
// false it fails the whole call, with true the known cards come back and the unknown name is
// reported beside them.
TEST(CardsDocument, AliasesUnknownNamesAndRepeats) {
  const std::vector<std::string> twice{"label", "label"};
  auto repeated = agent_widget_cards(twice, false, false);
  ASSERT_TRUE(repeated.has_value());
  EXPECT_EQ((*repeated)["cards"].size(), 1u);

  const std::vector<std::string> mixed{"label", "qqqqqqqq"};
  EXPECT_FALSE(agent_widget_cards(mixed, false, false).has_value());
  auto resolved = agent_widget_cards(mixed, false, true);
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ((*resolved)["cards"].size(), 1u);
  EXPECT_EQ((*resolved)["unknown_widgets"].size(), 1u);
  EXPECT_FALSE(resolved->contains("aliases_resolved"));

  // With no known name at all the call fails even when unknown names are tolerated, and the error
  // joins the messages with "; ".
  const std::vector<std::string> unknown{"qqqqqqqq", "zzzzzzzz"};
  auto failed = agent_widget_cards(unknown, true, true);
  ASSERT_FALSE(failed.has_value());
  EXPECT_NE(failed.error().find("; "), std::string::npos);
}

TEST(CardsDocument, CompactTypesTellBoundsChoicesAndDynamicForms) {
  const WidgetSpec& label = *widget_registry_entry("label");
  const auto rows = widget_property_map(label);
  // The braces are literal text saying that the field also takes an object form; the bounds are
  // those of a signed 16-bit integer.
  EXPECT_EQ(compact_field_type(label, *rows.at("x")), "int(-32768..32767)|{default,min,max}");
  const PropertyDescriptor* text = rows.at("text");
  // Reads the flag from the descriptor, so the test holds whether or not the label's text is
  // dynamic.
  EXPECT_EQ(compact_field_type(label, *text), std::string("string") + (text->dynamic ? "|dynamic" : ""));
  for (const auto& [name, row] : rows) {
    if (row->choices.empty()) continue;
    EXPECT_TRUE(compact_field_type(label, *row).starts_with("enum(")) << name;
  }
  std::vector<std::string> names{"container"};
  auto brief = agent_widget_cards(names, true, false);
  ASSERT_TRUE(brief.has_value());
  const nlohmann::json& card = (*brief)["widgets"][0];
  EXPECT_EQ(card["layout_fields"]["layout"], "enum(row|column|grid)");
  // The two lists are read side by side, so each name needs its type at the same index.
  EXPECT_EQ(card["field_names"].size(), card["field_types"].size());
}

TEST(AuthoringGuide, ElevenNumberedLinesUnderItsHeading) {
  const std::string_view guide = authoring_guide_text();
  EXPECT_TRUE(guide.starts_with("# MUB-KAV Quick Authoring & Runtime Guide\n\n1. "));
  EXPECT_TRUE(guide.ends_with("\n"));
  // One line end for the heading, one for the blank line and eleven for the numbered lines make
  // 13, so no numbered line may wrap.
  EXPECT_EQ(std::count(guide.begin(), guide.end(), '\n'), 13);
  EXPECT_NE(guide.find("\n11. Interactive testing: "), std::string_view::npos);
}

}  // namespace
}  // namespace kav
