// Component links: a component's fills still waiting on the placeholder slot become instance
// markers keyed by the component's name, and the scene member carries them.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/pipeline/component_table.h"
#include "compiler/scene/ksb/scene_member.h"
#include "compiler/support/json_test_support.h"
#include "format/catalog.h"
#include "format/ksb.h"

namespace kav {
namespace {

// The slot value these tests give a fill that is still waiting to be linked. A fill with another
// slot, such as 4, counts as bound and must come through unchanged.
constexpr std::uint16_t kPendingSlot = 0xFFFF;

// Every field except box and slot is fixed, so an expected command that differs from its input
// shows what linking did and not a difference in the test data.
DrawItem link_pending_fill(DrawBox box, std::optional<std::uint16_t> slot = kPendingSlot) {
  return DrawItem{box, FillRect{0x123456, 0, false, 255, 0, 0, slot}};
}

// Linking reads just the name and the theme flag of a component, so the other members stay at
// their defaults.
RetainedComponent linked_component(std::string name, bool theme = false) {
  RetainedComponent component;
  component.name = std::move(name);
  component.theme = theme;
  return component;
}

TEST(ComponentLinks, PendingFillsOfAComponentsObjectBecomeInstanceMarkers) {
  const nlohmann::json objects = kav::testing::json_of(R"([
    {"type":"rect"},
    {"type":"rect","name":"meter"},
    {"type":"rect","name":""},
    {"type":"rect","name":"panel"},
    {"type":"rect","name":"theme"}])");
  SceneIr scene;
  const DrawItem round{DrawBox{0, 0, 4, 4}, FillRoundRect{1, 2, 0, 255, 0, 0, kPendingSlot}};
  scene.commands = {link_pending_fill({0, 0, 1, 1}),          // object 0: no component names it
                    link_pending_fill({1, 1, 2, 2}, 4),       // meter, bound already
                    link_pending_fill({2, 2, 3, 3}),          // meter, pending
                    round,                                // meter, pending but not a fill_rect
                    link_pending_fill({4, 4, 5, 5}),          // meter, pending
                    link_pending_fill({5, 5, 6, 6}),          // object 2, unnamed: "__hit_2"
                    link_pending_fill({6, 6, 7, 7}),          // panel, reached only by its name
                    link_pending_fill({7, 7, 8, 8})};         // "theme", the theme component's name
  // Runs parallel to the commands: entry k is the index of the object that drew command k.
  // Commands 1 to 4 all belong to object 1, "meter".
  scene.command_owners = {0, 1, 1, 1, 1, 2, 3, 4};
  // "__hit_2" reaches the unnamed object 2, but "__hit_3" must not reach object 3, which has the
  // name "panel". The theme component must not claim the object that shares its name.
  const std::vector<RetainedComponent> components{linked_component("theme", true), linked_component("meter"),
                                                  linked_component("__hit_2"), linked_component("__hit_3")};
  link_component_commands(objects, components, scene);
  // The first marker number is one past the index of the component's first pending fill. Both
  // "meter" markers therefore hold 3, from command 2, while the "__hit_2" marker holds 6, from
  // command 5.
  const std::vector<DrawItem> expected{link_pending_fill({0, 0, 1, 1}),
                                       link_pending_fill({1, 1, 2, 2}, 4),
                                       DrawItem{DrawBox{2, 2, 3, 3}, DrawInstances{3, 0xC5611FE2u}},
                                       round,
                                       DrawItem{DrawBox{4, 4, 5, 5}, DrawInstances{3, 0xC5611FE2u}},
                                       DrawItem{DrawBox{5, 5, 6, 6}, DrawInstances{6, 0x37538C99u}},
                                       link_pending_fill({6, 6, 7, 7}),
                                       link_pending_fill({7, 7, 8, 8})};
  EXPECT_EQ(scene.commands, expected);
}

TEST(ComponentLinks, TheSceneMemberCarriesTheInstanceMarker) {
  const nlohmann::json objects = kav::testing::json_of(R"([{"type":"rect","name":"meter"}])");
  SceneIr scene;
  scene.commands = {link_pending_fill({10, 20, 30, 40})};
  scene.command_owners = {0};
  link_component_commands(objects, std::vector{linked_component("meter")}, scene);
  BinaryResult<ByteBuffer> member = write_scene_ksb(KsbSceneInputs(scene));
  ASSERT_TRUE(member.has_value()) << member.error().message();
  auto sections = parse_section_directory(format_catalog().ksb, *member);
  ASSERT_TRUE(sections.has_value()) << sections.error().message();
  const auto& commands = sections->at(ksb::section::commands.type_code);
  ASSERT_EQ(commands.count, 1u);
  // The last read below starts at byte 20 and takes four bytes, so 24 bytes must be present before
  // anything is indexed.
  ASSERT_GE(commands.bytes.size(), 24u);
  // opcode draw_instances (13), then at the parameters: paint_after 1, the key of "meter".
  EXPECT_EQ(commands.bytes[0], 13);
  // Each byte is widened to 32 bits before its shift, so a high byte such as 0xC5 moves up 24
  // places without overflowing a signed int. Bytes E2 1F 61 C5 give 0xC5611FE2.
  const auto le32 = [&](std::size_t at) {
    return std::uint32_t{commands.bytes[at]} | std::uint32_t{commands.bytes[at + 1]} << 8 |
           std::uint32_t{commands.bytes[at + 2]} << 16 | std::uint32_t{commands.bytes[at + 3]} << 24;
  };
  EXPECT_EQ(le32(16), 1u);
  EXPECT_EQ(le32(20), 0xC5611FE2u);
}

TEST(ComponentLinks, NothingChangesWithoutComponentsOrObjects) {
  SceneIr scene;
  scene.commands = {link_pending_fill({0, 0, 1, 1})};
  scene.command_owners = {0};
  const std::vector<DrawItem> before = scene.commands;
  // Each call lacks one input. Here "__hit_0" would match an unnamed object 0, but the array is
  // empty although the command's owner is 0; the next call has the object but no component names.
  link_component_commands(nlohmann::json::array(), std::vector{linked_component("__hit_0")}, scene);
  link_component_commands(kav::testing::json_of(R"([{"type":"rect"}])"), {}, scene);
  EXPECT_EQ(scene.commands, before);
}

}  // namespace
}  // namespace kav
