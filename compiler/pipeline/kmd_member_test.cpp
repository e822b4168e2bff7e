/*
 * Builds scene members with build_kmd and checks the bytes that come out, since the encoded layout
 * is what these tests pin down. Small factories make components and properties, build_kmd encodes
 * them, and kmd_view_of parses the result back into header fields and a section map. Tests then
 * fetch a section by type code and compare it whole or read single fields with kmd_le. Refused
 * input takes the other path, through kmd_failure, which turns the outcome into a string. Offsets,
 * record sizes and codes are written as literal numbers, so a change to the encoding has to be
 * made here as well.
 */
#include "compiler/pipeline/kmd_member.h"

#include <gtest/gtest.h>

#include "compiler/support/hash.h"
#include "format/catalog.h"
#include "format/common.h"
#include "format/kmd.h"

namespace kav {
namespace {

using KmdActions = std::map<std::string, std::uint16_t, std::less<>>;

/// A little-endian reader over one section's bytes.
std::uint32_t kmd_le(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
  // Does no bounds check, so callers assert the section's size first. The result is 32 bits wide,
  // which limits width to 4. Nothing is sign-extended: the bytes FB FF read with width 2 give
  // 65531, not -5.
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
  return value;
}

// A parsed member together with the bytes it was parsed from, so one object carries all that a
// test inspects.
struct KmdView {
  ByteBuffer bytes;
  SectionMap sections;
  std::uint16_t major = 0, minor = 0;
  std::uint32_t content_id = 0, profile_id = 0;

  // Gives an empty span for an absent section, so a size assertion fails cleanly instead of the
  // lookup throwing. The span borrows from this view, which must outlive it.
  [[nodiscard]] std::span<const std::uint8_t> section(std::uint16_t type) const {
    const auto at = sections.find(type);
    return at == sections.end() ? std::span<const std::uint8_t>{} : at->second.bytes;
  }
};

// Uses EXPECT rather than ASSERT because GoogleTest's fatal assertions need a function returning
// void. A failed parse is therefore recorded and the function carries on.
KmdView kmd_view_of(ByteBuffer bytes) {
  KmdView view;
  // The buffer moves into the view before any parsing, so everything below reads view.bytes; the
  // parameter is moved from after this.
  view.bytes = std::move(bytes);
  const CatalogFormat& format = format_catalog().kmd;
  EXPECT_TRUE(parse_container_header(format, view.bytes).has_value());
  auto sections = parse_section_directory(format, view.bytes);
  EXPECT_TRUE(sections.has_value());
  if (sections) view.sections = *sections;
  const auto header = *RecordView<common::file_header::Tag>::at(common::file_header::structure, view.bytes);
  view.major = static_cast<std::uint16_t>(header.get(common::file_header::version_major));
  view.minor = static_cast<std::uint16_t>(header.get(common::file_header::version_minor));
  view.content_id = static_cast<std::uint32_t>(header.get(common::file_header::content_id));
  view.profile_id = static_cast<std::uint32_t>(header.get(common::file_header::target_profile_id));
  return view;
}

// The slot defaults to 0 and the codec, bounds and bind keep their defaults, so a test sets just
// the fields it is about.
ComponentProperty kmd_property(std::string name, std::string storage, std::uint16_t slot = 0) {
  ComponentProperty p;
  p.name = std::move(name);
  // Must come before storage is moved from on the next line. Storage "visible" carries a bool
  // value; other storage names double as the value type, so "i32" gives "i32" for both.
  p.value_type = storage == "visible" ? "bool" : storage;
  p.storage = std::move(storage);
  p.property_index = slot;
  return p;
}

RetainedComponent kmd_component(std::string name, std::string type = "container") {
  RetainedComponent c;
  c.name = std::move(name);
  c.type = std::move(type);
  return c;
}

// Folds both outcomes into one string, so a build that should have failed shows up as "(built)"
// next to the expected message, and a build that should succeed shows its error text.
std::string kmd_failure(const std::vector<RetainedComponent>& components, const KmdActions& actions = {},
                        std::uint64_t image_base = 0) {
  auto built = build_kmd(0, components, actions, 0, 0, false, image_base);
  return built ? std::string("(built)") : built.error().message();
}

// With nothing to describe, the other sections are left out of the directory rather than written
// with zero length. The profile and content ids differ, so swapping the two arguments would be
// caught.
TEST(KmdMember, EmptySceneHasOnlyTheManifest) {
  auto built = build_kmd(3, {}, {}, 0x11223344, 0xCAFEF00D, false, 0);
  ASSERT_TRUE(built.has_value()) << built.error().message();
  const KmdView view = kmd_view_of(*built);
  EXPECT_EQ(view.major, 1);
  EXPECT_EQ(view.minor, 2);
  EXPECT_EQ(view.content_id, 0xCAFEF00Du);
  EXPECT_EQ(view.profile_id, 0x11223344u);
  ASSERT_EQ(view.sections.size(), 1u);
  const auto manifest = view.section(kmd::section::manifest.type_code);
  // Scene id 3 fills the first two bytes as a little-endian u16. The component, property and
  // action counts at offsets 4, 6 and 8 and the image target total at 10 are all zero.
  const std::vector<std::uint8_t> expected{3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(manifest.begin(), manifest.end()), expected);
}

TEST(KmdMember, ComponentsInKeyOrderPropertiesByName) {
  ComponentProperty value = kmd_property("value", "i32", 4);
  value.codec = "range_0_100";
  value.min_value = -100;
  value.max_value = 100;
  value.bind = 7;
  std::vector<RetainedComponent> components{kmd_component("a", "slider"), kmd_component("b"), kmd_component("c")};
  // Properties are listed as value, color, checked, the reverse of their expected order, so output
  // that merely kept insertion order would fail.
  components[0].properties = {value, kmd_property("color", "color", 2), kmd_property("checked", "bool", 65534)};
  components[0].properties[2].codec = "bool_0_100";
  auto built = build_kmd(0, components, {}, 0, 0, false, 0);
  ASSERT_TRUE(built.has_value()) << built.error().message();
  const KmdView view = kmd_view_of(*built);
  // "a", "c", "b" is the ascending order of their FNV-1a keys.
  ASSERT_LT(fnv1a32("a"), fnv1a32("c"));
  // These assertions guard the test's own premise: if the hash changed, the run would stop here
  // instead of reporting confusing descriptor mismatches.
  ASSERT_LT(fnv1a32("c"), fnv1a32("b"));
  const auto descriptors = view.section(kmd::section::components.type_code);
  // Three descriptors of 16 bytes: the key at offset 0, the first property index at 4, the
  // property count at 6 and the kind at 7.
  ASSERT_EQ(descriptors.size(), 48u);
  EXPECT_EQ(kmd_le(descriptors, 0, 4), fnv1a32("a"));
  EXPECT_EQ(kmd_le(descriptors, 16, 4), fnv1a32("c"));
  EXPECT_EQ(kmd_le(descriptors, 32, 4), fnv1a32("b"));
  // a: three properties from record 0, kind 4 (slider); c starts after them.
  EXPECT_EQ(kmd_le(descriptors, 4, 2), 0u);
  EXPECT_EQ(descriptors[6], 3);
  EXPECT_EQ(descriptors[7], 4);
  // Component a took property records 0 to 2, so the next one starts at 3 even though it has no
  // properties of its own.
  EXPECT_EQ(kmd_le(descriptors, 20, 2), 3u);
  EXPECT_EQ(descriptors[22], 0);

  const auto properties = view.section(kmd::section::properties.type_code);
  // Three records of 24 bytes, so the second starts at 24 and the third at 48.
  ASSERT_EQ(properties.size(), 72u);
  // checked, color, value: byte-wise name order.
  const std::vector<std::uint8_t> checked(properties.begin(), properties.begin() + 24);
  std::vector<std::uint8_t> expected_checked(24, 0);
  const std::uint32_t checked_key = fnv1a32("checked");
  for (int i = 0; i < 4; ++i) expected_checked[i] = static_cast<std::uint8_t>(checked_key >> (8 * i));
  expected_checked[14] = 0xFF;  // slot 65534 + 1
  expected_checked[15] = 0xFF;
  expected_checked[16] = 5;  // compat "checked"
  expected_checked[17] = 0;  // value type bool
  expected_checked[18] = 0;  // storage bool
  expected_checked[19] = 2;  // bool_0_100
  EXPECT_EQ(checked, expected_checked);
  EXPECT_EQ(kmd_le(properties, 24, 4), fnv1a32("color"));
  EXPECT_EQ(properties[24 + 16], 1);
  EXPECT_EQ(kmd_le(properties, 48, 4), fnv1a32("value"));
  // The minimum of -100 is stored in two's complement: 4294967296 - 100 = 4294967196.
  EXPECT_EQ(kmd_le(properties, 48 + 4, 4), 4294967196u);
  EXPECT_EQ(kmd_le(properties, 48 + 8, 4), 100u);
  EXPECT_EQ(kmd_le(properties, 48 + 12, 2), 7u);
  // Property slots are stored one higher, so slot 4 becomes 5, while the bind of 7 just above is
  // stored unchanged.
  EXPECT_EQ(kmd_le(properties, 48 + 14, 2), 5u);
  EXPECT_EQ(properties[48 + 19], 3);

  const auto manifest = view.section(kmd::section::manifest.type_code);
  EXPECT_EQ(kmd_le(manifest, 4, 2), 3u);
  EXPECT_EQ(kmd_le(manifest, 6, 2), 3u);
}

TEST(KmdMember, PropertyClassification) {
  struct Case {
    std::string name, type, storage;
    std::uint8_t compat;
  };
  // The name alone does not settle the code: "selected" gives 7 on a dropdown but 0 on a toggle.
  // "tint" gets 1, the same code the property named "color" gets in the ordering test; both have
  // color storage.
  const std::vector<Case> cases{
      {"selected", "dropdown", "u32", 7}, {"selected", "toggle", "u32", 0}, {"enabled", "toggle", "bool", 0},
      {"visible", "container", "visible", 4}, {"tint", "image", "color", 1}, {"caption", "label", "text", 2},
      {"icon", "image", "resource", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + "/" + c.type);
    RetainedComponent component = kmd_component("x", c.type);
    component.properties = {kmd_property(c.name, c.storage)};
    auto built = build_kmd(0, std::vector{component}, {}, 0, 0, false, 0);
    // ASSERT leaves the whole test, so later cases do not run after a failed build; the trace
    // above names the case that stopped it.
    ASSERT_TRUE(built.has_value()) << built.error().message();
    const KmdView view = kmd_view_of(*built);
    const auto properties = view.section(kmd::section::properties.type_code);
    ASSERT_EQ(properties.size(), 24u);
    EXPECT_EQ(properties[16], c.compat);
  }
}

TEST(KmdMember, Failures) {
  struct Case {
    std::string label;
    std::vector<RetainedComponent> components;
    KmdActions actions;
    std::string message;
    // Defaulted so that rows about components or actions can leave it out. It is 64 bits wide to
    // hold a value beyond the 16-bit limit.
    std::uint64_t image_base = 0;
  };
  RetainedComponent bad_storage = kmd_component("s");
  bad_storage.properties = {kmd_property("level", "float")};
  RetainedComponent bad_type = kmd_component("t");
  bad_type.properties = {kmd_property("value", "i32")};
  // Set after construction because kmd_property derives the value type from the storage, and here
  // the two must disagree so that the storage check passes.
  bad_type.properties[0].value_type = "double";
  RetainedComponent bad_codec = kmd_component("c");
  bad_codec.properties = {kmd_property("value", "i32")};
  bad_codec.properties[0].codec = "percent";
  RetainedComponent slot = kmd_component("slot");
  // Slots are stored plus one, so 65535 would need 65536, which a u16 cannot hold. The ordering
  // test covers 65534, the largest slot that fits.
  slot.properties = {kmd_property("value", "i32", 65535)};
  RetainedComponent many = kmd_component("many");
  // The property count is a single byte in the descriptor, so 256 is the first count that does not
  // fit. The numbered names keep the properties distinct.
  for (int i = 0; i < 256; ++i) many.properties.push_back(kmd_property("p" + std::to_string(i), "i32"));
  RetainedComponent range = kmd_component("r", "slider");
  // One below the smallest 32-bit signed value, hence the LL literal.
  range.range = RangeConfig{-2147483649LL, 0};
  RetainedComponent stack = kmd_component("sv", "stackview");
  stack.stack_view = StackViewConfig{};
  stack.stack_view->capacity = 256;
  RetainedComponent easing = kmd_component("ease", "stackview");
  easing.stack_view = StackViewConfig{};
  // Close to "ease_in_out", which the navigation test shows being accepted, so a prefix match
  // would not be enough.
  easing.stack_view->easing = "ease_in";
  RetainedComponent edge = kmd_component("drawer", "drawer");
  edge.drawer = DrawerConfig{};
  edge.drawer->edge = "Left";
  RetainedComponent flow = kmd_component("flow", "page_flow");
  flow.page_flow = PageFlowConfig{};
  // The page flow visibility slot is also stored plus one, so 65535 overflows just as a property
  // slot does.
  flow.page_flow->vis_slot = 65535;
  RetainedComponent selected = kmd_component("flow2", "page_flow");
  selected.page_flow = PageFlowConfig{};
  selected.page_flow->selected = 70000;
  RetainedComponent dropdown = kmd_component("dd", "dropdown");
  // Three options but two binds: dynamic text needs the two lists to pair up, so the mismatch is
  // refused.
  dropdown.dropdown = DropdownConfig{{"a", "b", "c"}, {1, 2}, 0, 16};

  // Two texts with one FNV-1a key.
  ASSERT_EQ(fnv1a32("costarring"), fnv1a32("liquid"));
  // Building the table copies the components, so the change made to many after the loop does not
  // reach its row here.
  const std::vector<Case> cases{
      {"key collision", {kmd_component("costarring"), kmd_component("liquid")}, {},
       "component key collision: costarring vs liquid"},
      {"storage", {bad_storage}, {}, "unknown property storage float for level"},
      {"value type", {bad_type}, {}, "unknown property value type double for value"},
      {"codec", {bad_codec}, {}, "unknown property codec percent"},
      {"slot", {slot}, {}, "property slot overflow"},
      {"too many", {many}, {}, "component many has too many properties"},
      {"range", {range}, {}, "min_value must be in [-2147483648, 2147483647]: -2147483649"},
      {"capacity", {stack}, {}, "capacity must fit u8: 256"},
      {"easing", {easing}, {}, "unknown stack easing ease_in"},
      {"edge", {edge}, {}, "unknown drawer edge Left"},
      {"page flow slot", {flow}, {}, "page flow visibility slot overflow"},
      {"selected", {selected}, {}, "selected must fit u16: 70000"},
      {"dropdown binds", {dropdown}, {}, "invalid dynamic Dropdown text mapping"},
      {"action collision", {}, {{"costarring", 1}, {"liquid", 2}}, "action key collision: costarring vs liquid"},
      {"image slots", {}, {}, "dynamic image target count does not fit the KMD format: required=65536 max=65535",
       65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(kmd_failure(c.components, c.actions, c.image_base), c.message);
  }
  // The last image total that fits, paired with the 65536 row above to fix the limit from both
  // sides.
  EXPECT_EQ(kmd_failure({}, {}, 65535), "(built)");
  // Dropping one of the 256 properties leaves 255, the largest count a byte holds.
  many.properties.pop_back();
  EXPECT_EQ(kmd_failure({many}), "(built)");
}

TEST(KmdMember, ListItemsShareTheItemTables) {
  RetainedComponent first = kmd_component("a", "list");
  first.list = ListConfig{};
  first.list->items = {"x", "y"};
  first.list->cyclic = true;
  first.list->snap_disabled = true;
  RetainedComponent second = kmd_component("c", "wheel");
  second.list = ListConfig{};
  second.list->items = {"z"};
  second.list->vis_slot = 9;
  // Differs from the one text this list has, so the test can tell the declared item count from the
  // number of stored texts.
  second.list->item_count = 40;
  auto built = build_kmd(0, std::vector{first, second}, {}, 0, 0, false, 0);
  ASSERT_TRUE(built.has_value()) << built.error().message();
  const KmdView view = kmd_view_of(*built);
  EXPECT_EQ(view.minor, 3);  // a cyclic list
  const auto offsets = view.section(kmd::section::item_offsets.type_code);
  // Each text takes its one letter plus a NUL, so the starts are 0, 2 and 4, written as u32.
  const std::vector<std::uint8_t> expected_offsets{0, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(offsets.begin(), offsets.end()), expected_offsets);
  EXPECT_EQ(view.sections.at(kmd::section::item_offsets.type_code).count, 3u);
  const auto strings = view.section(kmd::section::string_data.type_code);
  // The explicit length is needed because the text holds NULs; without it the expected string
  // would end after "x".
  EXPECT_EQ(std::string(strings.begin(), strings.end()), std::string("x\0y\0z\0", 6));
  EXPECT_EQ(view.sections.at(kmd::section::string_data.type_code).count, 0u);

  const auto lists = view.section(kmd::section::list_configs.type_code);
  ASSERT_EQ(lists.size(), 64u);
  EXPECT_EQ(kmd_le(lists, 12, 2), 0xFFFFu);  // no visibility slot
  EXPECT_EQ(kmd_le(lists, 20, 4), 0u);
  EXPECT_EQ(kmd_le(lists, 24, 4), 2u);
  // 6 is the bits 2 and 4 together, with both cyclic and snap_disabled set on this list.
  EXPECT_EQ(kmd_le(lists, 28, 4), 6u);
  // Unlike property and page flow slots, a list's slot is stored as given, with 0xFFFF standing
  // for none.
  EXPECT_EQ(kmd_le(lists, 32 + 12, 2), 9u);
  EXPECT_EQ(kmd_le(lists, 32 + 16, 4), 40u);
  // The second list starts at entry 2 of the shared offset table, after the first list's two
  // texts, and has one text of its own.
  EXPECT_EQ(kmd_le(lists, 32 + 20, 4), 2u);
  EXPECT_EQ(kmd_le(lists, 32 + 24, 4), 1u);

  const auto descriptors = view.section(kmd::section::components.type_code);
  EXPECT_EQ(descriptors[7], 2);                  // list
  // The record reference counts from 1, so the first list record is 1 and the wheel's, second in
  // the same section, is 2.
  EXPECT_EQ(kmd_le(descriptors, 8, 2), 1u);      // its first list record
  EXPECT_EQ(descriptors[16 + 7], 3);             // wheel
  EXPECT_EQ(kmd_le(descriptors, 16 + 8, 2), 2u);
}

TEST(KmdMember, DynamicDropdownAndGrid) {
  RetainedComponent dropdown = kmd_component("dd", "dropdown");
  dropdown.dropdown = DropdownConfig{{"one", "two"}, {5, 6}, 3, 32};
  RetainedComponent grid = kmd_component("g", "grid");
  grid.grid = GridConfig{};
  // Rows are 30 + 3 = 33 apart, so a height of 100 needs four of them. With three more rows and
  // two columns that makes 14 image targets, added to the base of 5 passed to build_kmd.
  grid.grid->list.height = 100;
  grid.grid->cell_height = 30;
  grid.grid->row_gap = 3;
  grid.grid->columns = 2;
  grid.grid->resource_slot = 4;
  // The map iterates by name, a before b, so the ids are assigned the other way round to show that
  // the output is sorted by id.
  auto built = build_kmd(1, std::vector{dropdown, grid}, KmdActions{{"b", 1}, {"a", 2}}, 0, 0, true, 5);
  ASSERT_TRUE(built.has_value()) << built.error().message();
  const KmdView view = kmd_view_of(*built);
  EXPECT_EQ(view.minor, 4);
  const auto texts = view.section(kmd::section::dropdown_text_configs.type_code);
  const std::vector<std::uint8_t> expected_text{1, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(texts.begin(), texts.end()), expected_text);
  const auto binds = view.section(kmd::section::dropdown_text_binds.type_code);
  EXPECT_EQ(std::vector<std::uint8_t>(binds.begin(), binds.end()), (std::vector<std::uint8_t>{5, 0, 6, 0}));
  const auto dropdowns = view.section(kmd::section::dropdown_configs.type_code);
  ASSERT_EQ(dropdowns.size(), 8u);
  EXPECT_EQ(kmd_le(dropdowns, 0, 2), 3u);
  EXPECT_EQ(kmd_le(dropdowns, 2, 2), 2u);
  EXPECT_EQ(kmd_le(dropdowns, 4, 4), 0u);  // the grid has no item texts, so the options come first
  const auto grids = view.section(kmd::section::grid_configs.type_code);
  ASSERT_EQ(grids.size(), 48u);
  EXPECT_EQ(kmd_le(grids, 8, 2), 100u);  // the embedded list's height
  // The grid's own fields follow the embedded list, which takes the same 32 bytes as a standalone
  // list record.
  EXPECT_EQ(kmd_le(grids, 32, 2), 2u);
  EXPECT_EQ(kmd_le(grids, 42, 2), 4u);
  // Actions by identifier: b (1) before a (2).
  const auto actions = view.section(kmd::section::actions.type_code);
  ASSERT_EQ(actions.size(), 16u);
  EXPECT_EQ(kmd_le(actions, 0, 2), 1u);
  EXPECT_EQ(kmd_le(actions, 4, 4), fnv1a32("b"));
  EXPECT_EQ(kmd_le(actions, 8, 2), 2u);
  EXPECT_EQ(kmd_le(actions, 12, 4), fnv1a32("a"));
  // 5 + (ceil(100 / 33) + 3) * 2 dynamic image targets.
  const auto manifest = view.section(kmd::section::manifest.type_code);
  EXPECT_EQ(kmd_le(manifest, 0, 2), 1u);
  EXPECT_EQ(kmd_le(manifest, 8, 2), 2u);
  EXPECT_EQ(kmd_le(manifest, 10, 2), 19u);
  // The dropdown sections are marked required in the directory.
  const std::uint32_t dir_base = common::file_header::structure.size;
  // Without this flag the loop could match nothing and the test would pass with the check never
  // made.
  bool found = false;
  // Scans the raw directory entries by type, so the test does not depend on where the section sits
  // among them.
  for (std::size_t i = 0; i < view.sections.size(); ++i) {
    const auto entry = *RecordView<common::section_directory_entry::Tag>::at(common::section_directory_entry::structure, view.bytes,
                                                                     dir_base + i * common::section_directory_entry::structure.size);
    if (entry.get(common::section_directory_entry::type) != kmd::section::dropdown_text_binds.type_code) continue;
    found = true;
    EXPECT_EQ(entry.get(common::section_directory_entry::flags), common::section_flag::required);
  }
  EXPECT_TRUE(found);
}

TEST(KmdMember, NavigationRecords) {
  RetainedComponent flow = kmd_component("flow", "page_flow");
  flow.page_flow = PageFlowConfig{};
  flow.page_flow->axis = "vertical";
  flow.page_flow->vis_slot = 4;
  flow.page_flow->stop_anywhere = true;
  flow.page_flow->selected = 2;
  flow.page_flow->x = -5;
  flow.page_flow->page_count = 3;
  RetainedComponent stack = kmd_component("stack", "stackview");
  stack.stack_view = StackViewConfig{};
  stack.stack_view->capacity = 255;
  stack.stack_view->easing = "ease_in_out";
  stack.stack_view->transition_ms = 300;
  RetainedComponent drawer = kmd_component("drawer", "drawer");
  drawer.drawer = DrawerConfig{};
  drawer.drawer->edge = "right";
  drawer.drawer->initially_open = true;
  drawer.drawer->width = 80;
  auto built = build_kmd(0, std::vector{flow, stack, drawer}, {}, 0, 0, false, 0);
  ASSERT_TRUE(built.has_value()) << built.error().message();
  const KmdView view = kmd_view_of(*built);
  const auto flows = view.section(kmd::section::page_flow_configs.type_code);
  // x = -5 is FB FF at offset 2, the page count 3 is at 10, the selected page 2 at 12, and
  // visibility slot 4 is stored as 5 at 16.
  const std::vector<std::uint8_t> expected_flow{0, 0, 0xFB, 0xFF, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 1, 2, 5, 0, 0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(flows.begin(), flows.end()), expected_flow);
  const auto stacks = view.section(kmd::section::stack_view_configs.type_code);
  // The capacity of 255 fills its single byte at offset 15, and 300 ms follows as 44 + 1 * 256.
  const std::vector<std::uint8_t> expected_stack{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 44, 1, 2, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(stacks.begin(), stacks.end()), expected_stack);
  const auto drawers = view.section(kmd::section::drawer_configs.type_code);
  const std::vector<std::uint8_t> expected_drawer{0, 0, 0, 0, 0, 0, 80, 0, 0, 0, 3, 1, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(drawers.begin(), drawers.end()), expected_drawer);
}

// Matching is exact, including case and underscores, and an unknown name yields 0 rather than an
// error. Kinds can be shared: arc gives 4, as slider does.
TEST(KmdMember, ComponentKindOfType) {
  EXPECT_EQ(component_kind_of_type("stackview"), 6);
  EXPECT_EQ(component_kind_of_type("stack_view"), 0);
  EXPECT_EQ(component_kind_of_type("arc"), 4);
  EXPECT_EQ(component_kind_of_type("Slider"), 0);
}

TEST(KmdMember, SameInputsSameBytes) {
  RetainedComponent c = kmd_component("x", "toggle");
  c.properties = {kmd_property("checked", "bool")};
  // The calls receive separate vectors, so a result that depended on input addresses or on state
  // left by the first call could differ.
  EXPECT_EQ(build_kmd(0, std::vector{c}, {}, 1, 2, false, 0), build_kmd(0, std::vector{c}, {}, 1, 2, false, 0));
}

}  // namespace
}  // namespace kav
