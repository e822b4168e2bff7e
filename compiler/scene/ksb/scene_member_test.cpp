/*
 * Builds small lowered screens, encodes them and compares the resulting sections with hand-written
 * bytes. The usual path is a `SceneIr` wrapped in `KsbSceneInputs`, passed to `write_and_read`,
 * which encodes the member and parses it back; `section_bytes` then cuts out one section to
 * compare with a little-endian list made by `le`. Tests of flags and warps call the command
 * encoder directly, because visibility coverage and transform groups are plain arguments there.
 * Refusal tests call `write_scene_ksb` themselves so that they can look at the error. The inputs
 * only borrow the scene, so it has to outlive the write, but not the member read back.
 */
#include "compiler/scene/ksb/scene_member.h"

#include <memory>

#include <gtest/gtest.h>

#include "format/catalog.h"
#include "format/common.h"
#include "format/ksb.h"

namespace kav {
namespace {

// Takes pairs of value and width in bytes and emits the low byte first: {240, 2} gives F0 00. Bits
// above the width are dropped, and the width must not exceed 8, since a shift of 64 or more is
// undefined.
ByteBuffer le(std::initializer_list<std::pair<std::uint64_t, int>> fields) {
  ByteBuffer out;
  for (auto [value, width] : fields)
    for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return out;
}

// The sections point into the heap buffer that `bytes` shares, so copying or moving this struct
// leaves the views valid. Taking `sections` out and letting the last owner go would leave them
// dangling.
struct ReadMember {
  FormatVersion version;
  std::uint32_t content_id = 0;
  std::uint32_t profile_id = 0;
  SectionMap sections;                      ///< views into `bytes`
  std::shared_ptr<const ByteBuffer> bytes;  ///< the member, kept alive for the views
};

/// Reads the member back through the container reader, which checks the header and CRC.
ReadMember read_member(ByteBuffer member_bytes) {
  // The buffer gets its final place on the heap before anything is parsed; the views made below
  // would not survive a later copy into another buffer.
  const auto owned = std::make_shared<const ByteBuffer>(std::move(member_bytes));
  const ByteBuffer& bytes = *owned;
  const CatalogFormat& format = format_catalog().ksb;
  // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
  // Execution therefore goes on after a failure, and the steps below test their results before
  // using them.
  EXPECT_TRUE(parse_container_header(format, bytes).has_value());
  auto sections = parse_section_directory(format, bytes);
  EXPECT_TRUE(sections.has_value());
  ReadMember out;
  out.bytes = owned;
  auto header = RecordView<common::file_header::Tag>::at(common::file_header::structure, bytes);
  if (header) {
    out.version = {static_cast<std::uint16_t>(header->get(common::file_header::version_major)),
                   static_cast<std::uint16_t>(header->get(common::file_header::version_minor))};
    out.content_id = static_cast<std::uint32_t>(header->get(common::file_header::content_id));
    out.profile_id = static_cast<std::uint32_t>(header->get(common::file_header::target_profile_id));
  }
  if (sections) out.sections = *sections;
  return out;
}

// Copies the bytes, so the result does not depend on the member. A missing section and an empty
// one both come back empty; a test that must tell them apart asks `sections` directly.
ByteBuffer section_bytes(const ReadMember& member, const SectionSpec& spec) {
  auto found = member.sections.find(spec.type_code);
  if (found == member.sections.end()) return {};
  return ByteBuffer(found->second.bytes.begin(), found->second.bytes.end());
}

// A refused write is recorded as a failure with its message and yields a default `ReadMember`
// without sections, so the calling test carries on and has to expect missing entries.
ReadMember write_and_read(const KsbSceneInputs& inputs) {
  auto bytes = write_scene_ksb(inputs);
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().message());
  return bytes ? read_member(std::move(*bytes)) : ReadMember{};
}

DrawItem rect(DrawBox box, FillRect params) { return DrawItem{box, params}; }

// Without a slot the fill is unbound, which the encoded command shows as slot 0xFFFF.
FillRect fill(std::uint32_t color, bool opaque, std::optional<std::uint16_t> slot = std::nullopt) {
  FillRect f;
  f.color = color;
  f.opaque = opaque;
  f.state_slot = slot;
  return f;
}
BlitOpaque blit(std::optional<std::uint16_t> slot) {
  BlitOpaque b;
  b.state_slot = slot;
  return b;
}
// The slot is not optional here: a call that names only the kind still binds slot 0.
DrawProcedural procedural(std::uint32_t kind, std::uint16_t slot = 0) {
  DrawProcedural p;
  p.kind = static_cast<std::uint8_t>(kind);
  p.state_slot = slot;
  return p;
}
DrawGlyphRun glyphs(std::uint8_t opacity) {
  DrawGlyphRun g;
  g.opacity = opacity;
  return g;
}
BlitImageFit warped(const ImageWarp& warp) {
  BlitImageFit b;
  b.warp = warp;
  return b;
}
// `link` comes out as the action id in byte 0 of the 16-byte action record.
Behavior action(ActionParams params, std::uint16_t link, std::uint8_t event = 0) {
  Behavior b;
  b.params = std::move(params);
  b.link = link;
  b.event = event;
  return b;
}
// Leaving out `command` matters for the output: the hit geometry section appears once an entry
// names a command.
BehaviorTarget hit(std::optional<std::uint32_t> command, std::optional<std::uint16_t> slot, Rect16 box) {
  BehaviorTarget t;
  t.command = command;
  t.slot = slot;
  t.hit_box = box;
  return t;
}
StateSlot state(std::uint8_t kind, std::int32_t value, std::uint16_t text, std::uint8_t align, std::uint8_t ellipsis) {
  StateSlot s;
  s.kind = kind;
  s.value = value;
  s.text = text;
  s.text_align = align;
  s.ellipsis = ellipsis;
  return s;
}
// The template claims its commands from the tail of `scene.commands`, after the screen's own, so a
// test must push at least as many commands as its templates count together.
TemplateRecord template_of(std::uint16_t commands) {
  TemplateRecord t;
  t.cmd_count = commands;
  return t;
}
// The end value of 100 is what a screen-level effect leaves as the upper bound of its slot's
// property descriptor.
PropertyBinding opacity_effect(std::uint16_t slot) {
  PropertyBinding b;
  b.slot = slot;
  b.to = 100;
  b.effect = static_cast<std::uint8_t>(ksb::render_effect_kind::opacity);
  return b;
}
// The count is 1 whatever the length of `data`.
ContainerSection extra(std::uint16_t type, ByteBuffer data) {
  ContainerSection section;
  section.data = std::move(data);
  section.count = 1;
  section.section_type = type;
  return section;
}

TEST(SceneMember, EmptyScreenHoldsMetaAndAnEmptyCommandList) {
  SceneIr scene;
  KsbSceneInputs inputs(scene);
  inputs.scene_id = 3;
  inputs.screen_w = 320;
  inputs.screen_h = 240;
  inputs.target_profile_id = 9;
  inputs.content_id = 0xCAFE;
  const ReadMember member = write_and_read(inputs);
  // Two sections are the minimum: metadata and the command list are written even when there is
  // nothing to draw. The assertion is fatal so that the lookups by type code below are not reached
  // without them.
  ASSERT_EQ(member.sections.size(), 2u);
  EXPECT_EQ(member.version, ksb::version);
  EXPECT_EQ(member.version, (FormatVersion{2, 7}));
  EXPECT_EQ(member.content_id, 0xCAFEu);
  EXPECT_EQ(member.profile_id, 9u);
  EXPECT_EQ(member.sections.at(ksb::section::commands.type_code).count, 0u);
  EXPECT_TRUE(member.sections.at(ksb::section::commands.type_code).bytes.empty());
  // scene_id, w, h, colour profile RGB565, flags, bg, cmd count, slots, binds, tiles, alpha 0.
  EXPECT_EQ(section_bytes(member, ksb::section::scene_meta),
            le({{3, 2}, {320, 2}, {240, 2}, {0, 1}, {0, 1}, {0, 4}, {0, 4}, {0, 2}, {0, 2},
                {0, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 1}, {0, 3}}));
}

// A command record is 32 bytes: a 16-byte head shared by the kinds, then 16 bytes of parameters.
// The box is written in the order given, and pixel format 2 goes straight into the colour profile
// byte.
TEST(SceneMember, OneRectangleGoldenBytes) {
  SceneIr scene;
  scene.commands.push_back(rect({10, 20, 110, 70}, fill(0xF800, true)));
  KsbSceneInputs inputs(scene);
  inputs.screen_w = 240;
  inputs.screen_h = 160;
  inputs.bg_color = 0x1234;
  inputs.pixel_format = 2;
  const ReadMember member = write_and_read(inputs);
  EXPECT_EQ(section_bytes(member, ksb::section::scene_meta),
            le({{0, 2}, {240, 2}, {160, 2}, {2, 1}, {0, 1}, {0x1234, 4}, {1, 4}, {0, 2}, {0, 2},
                {0, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 1}, {0, 3}}));
  // opcode fill_rect 1, flags opaque 2, no slot, box, clip 0xFFFF, layer 0,
  // params: colour, opacity 255, value mode 0, gradient colour 0, direction 0, reserved; reserved word.
  EXPECT_EQ(section_bytes(member, ksb::section::commands),
            le({{1, 1}, {2, 1}, {0xFFFF, 2}, {10, 2}, {20, 2}, {110, 2}, {70, 2}, {0xFFFF, 2}, {0, 2},
                {0xF800, 4}, {255, 1}, {0, 1}, {0, 4}, {0, 1}, {0, 1}, {0, 4}}));
  EXPECT_EQ(member.sections.at(ksb::section::commands.type_code).count, 1u);
}

TEST(SceneMember, CommandFlagsFollowKindPlaceAndGroups) {
  // `flags` and `slot` follow members with defaults but have none themselves, and rows are filled
  // by position, so each row spells out the two booleans as well.
  struct Case {
    const char* name;
    DrawParams params;
    bool template_local = false;
    bool in_vis_group = false;
    std::uint8_t flags;
    std::uint16_t slot;
  };
  // Bit 0 is set in the rows that have a slot, bit 1 marks opaque and bit 2 template-local. The
  // drawing kind decides too: a bound fill keeps opaque (1 | 2 = 3) while a bound blit drops it
  // (1), a static tile is opaque without being told, and an ellipse in a template does not get bit
  // 2 although `blit_alpha` does.
  const std::vector<Case> cases{
      {"bound opaque fill keeps opaque", fill(0, true, 4), false, false, 3, 4},
      {"bound opaque blit loses opaque", blit(2), false, false, 1, 2},
      {"unbound opaque blit", blit(std::nullopt), false, false, 2, 0xFFFF},
      {"opaque fill inside a visibility group", fill(0, true), false, true, 0, 0xFFFF},
      {"template blit_alpha", BlitAlpha{}, true, false, 4, 0xFFFF},
      {"template ellipse", FillEllipse{}, true, false, 0, 0xFFFF},
      {"static tile", DrawStaticTile{}, false, false, 2, 0xFFFF},
      {"needle", DrawNeedle{}, false, false, 0, 0xFFFF},
      {"procedural", procedural(0, 7), false, false, 1, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<DrawItem> items{DrawItem{{0, 0, 4, 4}, c.params}};
    const std::vector<std::uint8_t> covered{static_cast<std::uint8_t>(c.in_vis_group)};
    ByteBuffer warps;
    // The item's place follows from the screen command count alone: with 0 the single item lies
    // past the screen's commands and counts as template-local, with 1 it belongs to the screen.
    auto bytes = ksb_encode_commands({items, c.template_local ? 0u : 1u, covered, {}, {}, false}, warps);
    ASSERT_TRUE(bytes.has_value());
    ASSERT_EQ(bytes->size(), 32u);
    EXPECT_EQ((*bytes)[1], c.flags);
    // The slot is a little-endian u16 in bytes 2 and 3.
    EXPECT_EQ((*bytes)[2] | (*bytes)[3] << 8, c.slot);
  }
}

// The group list runs parallel to the items, so its single 0 puts the fill into transform group 0.
// The same fill outside a group would have flags 2; the static group clears them to 0.
TEST(SceneMember, StaticTransformGroupDropsOpaque) {
  const std::vector<DrawItem> items{rect({0, 0, 4, 4}, fill(0, true))};
  const std::vector<std::uint16_t> groups{0};
  std::vector<TransformGroup> transform(1);
  transform[0].flags = static_cast<std::uint16_t>(ksb::transform_group_flag::static_);
  ByteBuffer warps;
  auto bytes = ksb_encode_commands({items, 1, {}, groups, transform, false}, warps);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ((*bytes)[1], 0);
}

// Each warped image appends one 22-byte record, and its command stores that record's index in byte
// 28, so 0 and 1 here. Index and append order must stay in step. Corner offsets are signed bytes,
// x before y: -1 is 0xFF, -4 is 0xFC.
TEST(SceneMember, WarpedImagesCollectWarpRecordsInOrder) {
  ImageWarp warp;
  warp.offsets = {{1, -1}, {2, -2}, {3, -3}, {4, -4}};
  const std::vector<DrawItem> items{DrawItem{{0, 0, 8, 8}, warped(warp)}, DrawItem{{0, 0, 8, 8}, warped(warp)}};
  ByteBuffer warps;
  auto bytes = ksb_encode_commands({items, 2, {}, {}, {}, false}, warps);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(le({{0xFFFF, 2}, {2, 1}, {0, 1}, {1, 1}, {0xFF, 1}, {2, 1}, {0xFE, 1}, {3, 1}, {0xFD, 1}, {4, 1},
                {0xFC, 1}, {0, 5}, {0, 5}}),
            ByteBuffer(warps.begin(), warps.begin() + 22));
  EXPECT_EQ(warps.size(), 44u);
  EXPECT_EQ((*bytes)[28], 0);
  EXPECT_EQ((*bytes)[32 + 28], 1);
  EXPECT_EQ((*bytes)[16 + 11] & ksb::image_fit_flag::warp, ksb::image_fit_flag::warp);
}

// The newest capability sets the version; older ones used beside it do not change it. `meta_alpha`
// follows from the same choice: rows below 2.18 expect 0, and newer rows without an explicit alpha
// expect 255, fully opaque.
TEST(SceneMember, VersionFollowsTheNewestCapability) {
  struct Case {
    const char* name;
    SceneIr scene;
    bool swipe_target = true;
    std::optional<std::uint8_t> alpha;
    FormatVersion version;
    std::uint8_t meta_alpha;
  };
  std::vector<Case> cases;
  {
    Case c{"pulse", {}, true, {}, {2, 10}, 0};
    c.scene.commands.push_back(DrawItem{{}, procedural(ksb::procedural_kind::pulse)});
    cases.push_back(std::move(c));
  }
  {
    Case c{"flip card", {}, true, {}, {2, 11}, 0};
    c.scene.commands.push_back(DrawItem{{}, procedural(ksb::procedural_kind::flip_card)});
    cases.push_back(std::move(c));
  }
  {
    // Two capabilities at once: pulse alone asks for 2.10, the cancel event for 2.19, and the
    // higher one wins. That version carries the background alpha, so the byte becomes 255 although
    // the scene gave none.
    Case c{"cancel event and procedural", {}, true, {}, {2, 19}, 255};
    c.scene.commands.push_back(DrawItem{{}, procedural(ksb::procedural_kind::pulse)});
    c.scene.action_table.push_back(action({}, 0, static_cast<std::uint8_t>(ksb::event::cancel)));
    cases.push_back(std::move(c));
  }
  {
    // 2.17 is one step below the version of the background alpha, so that byte stays 0.
    Case c{"glyph run of opacity 128", {}, true, {}, {2, 17}, 0};
    c.scene.commands.push_back(DrawItem{{}, glyphs(128)});
    cases.push_back(std::move(c));
  }
  {
    // Pulse is there as the older capability that must lose: 2.27 comes from the cleared
    // `swipe_target`.
    Case c{"not a swipe target", {}, false, {}, {2, 27}, 255};
    c.scene.commands.push_back(DrawItem{{}, procedural(ksb::procedural_kind::pulse)});
    cases.push_back(std::move(c));
  }
  {
    // The screen is empty, so the explicit alpha alone lifts the version to 2.18, and its value is
    // written as given rather than as 255.
    Case c{"explicit background alpha", {}, true, std::uint8_t{0x80}, {2, 18}, 0x80};
    cases.push_back(std::move(c));
  }
  {
    // A template text that ends in an ellipsis needs the overflow capability and nothing newer.
    Case c{"template text with ellipsis", {}, true, {}, {2, 16}, 0};
    // The only command belongs to the template, which leaves the screen itself with none.
    c.scene.commands.push_back(rect({}, fill(0, false)));
    c.scene.templates.push_back(template_of(1));
    TemplateSlot text{"TITLE_TEXT", 0, 0, 0};
    text.ellipsis = true;
    c.scene.templates[0].slots.push_back(text);
    // The template's state count is kept by hand and must agree with the slots pushed above.
    c.scene.templates[0].state_count = 1;
    cases.push_back(std::move(c));
  }
  {
    // Differs from the row before in `wrap` instead of `ellipsis`, which moves the version from
    // 2.16 to 2.23 and, being past 2.18, also turns the alpha byte to 255.
    Case c{"template text that wraps", {}, true, {}, {2, 23}, 255};
    c.scene.commands.push_back(rect({}, fill(0, false)));
    c.scene.templates.push_back(template_of(1));
    TemplateSlot text{"TITLE_TEXT", 0, 0, 0};
    text.wrap = true;
    c.scene.templates[0].slots.push_back(text);
    c.scene.templates[0].state_count = 1;
    cases.push_back(std::move(c));
  }
  {
    // Ellipsis and wrap on a colour slot mean nothing.
    Case c{"template colour slot", {}, true, {}, {2, 7}, 0};
    c.scene.commands.push_back(rect({}, fill(0, false)));
    c.scene.templates.push_back(template_of(1));
    TemplateSlot color{"TITLE_FG_COLOR", 1, 0, 0, 0x00FF00};
    color.ellipsis = true;
    color.wrap = true;
    c.scene.templates[0].slots.push_back(color);
    c.scene.templates[0].state_count = 1;
    cases.push_back(std::move(c));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The inputs hold a reference to the scene inside the case, which is why they are built per
    // iteration, after the vector has stopped growing.
    KsbSceneInputs inputs(c.scene);
    inputs.background_alpha = c.alpha;
    inputs.swipe_target = c.swipe_target;
    const ReadMember member = write_and_read(inputs);
    EXPECT_EQ(member.version, c.version);
    const ByteBuffer meta = section_bytes(member, ksb::section::scene_meta);
    ASSERT_EQ(meta.size(), 32u);
    EXPECT_EQ(meta[ksb::scene_meta::background_alpha.offset], c.meta_alpha);
  }
}

// The opacity sits in byte 10 of the parameters, after the 16-byte head. An opacity of 128 forces
// the version that has the byte. A run of 255 needs nothing new, so the member stays at 2.7 and
// the byte reads 0, not 255; a reader of that version must not take it as transparent.
TEST(SceneMember, GlyphOpacityIsWrittenOnlyWhenTheVersionCarriesIt) {
  SceneIr scene;
  scene.commands.push_back(DrawItem{{}, glyphs(128)});
  ReadMember member = write_and_read(KsbSceneInputs(scene));
  EXPECT_EQ(section_bytes(member, ksb::section::commands)[16 + 10], 128);
  // Changing the scene does not disturb the member read before, which owns its bytes.
  scene.commands[0] = DrawItem{{}, glyphs(255)};
  member = write_and_read(KsbSceneInputs(scene));
  EXPECT_EQ(member.version, (FormatVersion{2, 7}));
  EXPECT_EQ(section_bytes(member, ksb::section::commands)[16 + 10], 0);
}

// Offset 0 is what an action without parameters carries, so the first string begins at 4. Lengths
// include the closing zero: "ab" takes 3 bytes, which puts "abcd" at 4 + 3 = 7 with length 5 and
// no padding between them.
TEST(SceneMember, ActionParametersPoolStartsAfterFourZeroBytes) {
  SceneIr scene;
  scene.action_table.push_back(action(TextParams{"ab"}, 0));
  scene.action_table.push_back(action(TextParams{"abcd"}, 1));
  scene.action_table.push_back(action({}, 2));
  const ReadMember member = write_and_read(KsbSceneInputs(scene));
  const ByteBuffer pool = section_bytes(member, ksb::section::action_params);
  EXPECT_EQ(pool, ByteBuffer({0, 0, 0, 0, 'a', 'b', 0, 'a', 'b', 'c', 'd', 0}));
  const ByteBuffer table = section_bytes(member, ksb::section::action_table);
  ASSERT_EQ(table.size(), 48u);
  EXPECT_EQ(table[6], 3);       // param_len
  EXPECT_EQ(table[12], 4);      // param_off
  EXPECT_EQ(table[16 + 6], 5);
  EXPECT_EQ(table[16 + 12], 7);
  EXPECT_EQ(table[32 + 12], 0);  // no parameters
  EXPECT_EQ(table[32 + 0], 2);   // action id
}

// With no parameters at all the whole pool is left out, including its four leading zero bytes.
TEST(SceneMember, NoActionParametersWritesNoPool) {
  SceneIr scene;
  scene.action_table.push_back(action({}, 0));
  const ReadMember member = write_and_read(KsbSceneInputs(scene));
  EXPECT_FALSE(member.sections.contains(ksb::section::action_params.type_code));
}

TEST(SceneMember, GatedHitEntryCarriesItsSlot) {
  SceneIr scene;
  scene.hit_index.push_back(hit(std::nullopt, 5, {1, 2, 3, 4}));
  // Six states make slots 0 to 5 exist, so the entry's slot 5 is the last valid one.
  scene.state_defaults.resize(6);
  const ReadMember member = write_and_read(KsbSceneInputs(scene));
  EXPECT_EQ(section_bytes(member, ksb::section::hit_index),
            le({{1, 2}, {2, 2}, {3, 2}, {4, 2}, {0, 2}, {0, 2}, {0, 2}, {22, 2}}));
  EXPECT_FALSE(member.sections.contains(ksb::section::hit_geometry.type_code));
}

// One entry that names a command is enough for the section, which then holds a u32 for both
// entries: command 0 as itself, and 0xFFFFFFFF for the entry without a command. In the test above
// no entry names one, so neither the section nor this version is needed.
TEST(SceneMember, HitGeometryMarksTheHierarchyVersion) {
  SceneIr scene;
  scene.hit_index.push_back(hit(0, std::nullopt, {}));
  scene.hit_index.push_back(hit(std::nullopt, std::nullopt, {}));
  const ReadMember member = write_and_read(KsbSceneInputs(scene));
  EXPECT_EQ(member.version, ksb::feature::hierarchy);
  EXPECT_EQ(section_bytes(member, ksb::section::hit_geometry), le({{0, 4}, {0xFFFFFFFF, 4}}));
}

TEST(SceneMember, StateDefaultsAndDefaultPropertyDescriptors) {
  SceneIr scene;
  scene.state_defaults.push_back(state(kSlotColor, 0x00FF00, kNone16, 0, 0));
  scene.state_defaults.push_back(state(kSlotText, 0, 2, 1, 1));
  scene.effect_table.push_back(TargetRef{});
  const ReadMember member = write_and_read(KsbSceneInputs(scene));
  EXPECT_EQ(member.sections.at(ksb::section::state_defaults.type_code).count, 2u);
  // A colour keeps its value in `color`; a centred text with ellipsis has flags 1 | 3 << 4 | 1 << 1 | 8.
  EXPECT_EQ(section_bytes(member, ksb::section::state_defaults),
            le({{0, 4}, {0x00FF00, 4}, {0xFFFF, 2}, {0xFFFF, 2}, {0xFFFF, 2}, {1 | 2 << 4, 2},
                {0, 4}, {0, 4}, {0xFFFF, 2}, {2, 2}, {0xFFFF, 2}, {59, 2}}));
  // Each state slot gets a 24-byte descriptor even though the scene has no property records. The
  // fifth byte repeats the kind found in bits 4 and up of the state flags, 2 for the colour and 3
  // for the text, and the closing 0xFFFFFFFF leaves the upper bound open.
  EXPECT_EQ(section_bytes(member, ksb::section::property_table),
            le({{0, 2}, {0xFFFF, 2}, {2, 1}, {0, 1}, {0, 2}, {1, 4}, {0, 4}, {0, 4}, {0xFFFFFFFF, 4},
                {1, 2}, {0xFFFF, 2}, {3, 1}, {0, 1}, {0, 2}, {1, 4}, {0, 4}, {0, 4}, {0xFFFFFFFF, 4}}));
}

TEST(SceneMember, ScreenOpacityEffectClampsItsDescriptorTemplateEffectDoesNot) {
  SceneIr scene;
  scene.state_defaults.resize(2);
  scene.commands.push_back(rect({}, fill(0, false)));
  scene.commands.push_back(rect({}, fill(0, false)));
  // Of the two commands the template takes the last, so command 0 is the screen's and command 1
  // the template's.
  scene.templates.push_back(template_of(1));
  scene.property_table.spans = {{0, 1}, {1, 1}};
  scene.property_table.records = {opacity_effect(0), opacity_effect(1)};
  const ReadMember member = write_and_read(KsbSceneInputs(scene));
  const ByteBuffer table = section_bytes(member, ksb::section::property_table);
  ASSERT_EQ(table.size(), 48u);
  // The upper bound is the last u32 of a 24-byte descriptor, at 20 for slot 0 and at 24 + 20 = 44
  // for slot 1. The first shrinks to the effect's end value of 100, the second keeps all bits set.
  EXPECT_EQ(ByteBuffer(table.begin() + 20, table.begin() + 24), le({{100, 4}}));
  EXPECT_EQ(ByteBuffer(table.begin() + 44, table.begin() + 48), le({{0xFFFFFFFF, 4}}));
}

// The templates claim 3 + 4 of the 17 commands, which leaves 10 to the screen. The first template
// therefore starts at command 10 and the second at 10 + 3 = 13; both indices count from the start
// of the shared command list.
TEST(SceneMember, TemplatesFollowTheScreenCommands) {
  SceneIr scene;
  for (int i = 0; i < 17; ++i) scene.commands.push_back(rect({}, fill(0, false)));
  scene.templates.push_back(template_of(3));
  scene.templates.push_back(template_of(4));
  const ReadMember member = write_and_read(KsbSceneInputs(scene));
  const ByteBuffer table = section_bytes(member, ksb::section::templates);
  ASSERT_EQ(table.size(), 64u);
  EXPECT_EQ(table[4], 10);
  EXPECT_EQ(table[32 + 0], 1);
  EXPECT_EQ(table[32 + 4], 13);
  const ByteBuffer meta = section_bytes(member, ksb::section::scene_meta);
  EXPECT_EQ(meta[7], ksb::scene_flag::templates);
  // Template commands are template-local.
  EXPECT_EQ(section_bytes(member, ksb::section::commands)[10 * 32 + 1], ksb::command_flag::template_local);
}

TEST(SceneMember, TemplateTextStatesFollowTheScreenStates) {
  SceneIr scene;
  scene.state_defaults.push_back(state(kSlotColor, 0x0000FF, kNone16, 0, 0));
  scene.commands.push_back(rect({}, fill(0, false)));
  scene.commands.push_back(rect({}, fill(0, false)));
  scene.templates.push_back(template_of(1));
  // The reference points into the vector, so no further template may be pushed while it is in use.
  TemplateRecord& row = scene.templates[0];
  row.slots.push_back(TemplateSlot{"TITLE_FG_COLOR", 1, 1, 0, 0x112233});
  TemplateSlot text{"TITLE_TEXT", 0, 1, 0};
  text.text = 2;
  text.text_align = 1;
  text.ellipsis = true;
  row.slots.push_back(text);
  row.slots.push_back(TemplateSlot{"BAR_VALUE", 2, 1, 0, 40});
  // Must match the three slots above; it is the count the template record carries next to the byte
  // offset of its first state. One screen state of 16 bytes comes before them, hence offset 16.
  row.state_count = 3;
  const ReadMember member = write_and_read(KsbSceneInputs(scene));
  // The screen's colour, then the template's: colour in `color`, the text's pool granule with
  // centred alignment and ellipsis (visible | text << 4 | 1 << 1 | 8), and a value.
  EXPECT_EQ(section_bytes(member, ksb::section::state_defaults),
            le({{0, 4}, {0x0000FF, 4}, {0xFFFF, 2}, {0xFFFF, 2}, {0xFFFF, 2}, {1 | 2 << 4, 2},
                {0, 4}, {0x112233, 4}, {0xFFFF, 2}, {0xFFFF, 2}, {0xFFFF, 2}, {1 | 2 << 4, 2},
                {0, 4}, {0, 4}, {0xFFFF, 2}, {2, 2}, {0xFFFF, 2}, {59, 2},
                {40, 4}, {0, 4}, {0xFFFF, 2}, {0xFFFF, 2}, {0xFFFF, 2}, {1 | 1 << 4, 2}}));
  const ByteBuffer table = section_bytes(member, ksb::section::templates);
  ASSERT_EQ(table.size(), 32u);
  // state_count 3, its states 16 bytes into the section.
  EXPECT_EQ(ByteBuffer(table.begin() + 10, table.begin() + 16), le({{3, 2}, {16, 4}}));
  EXPECT_EQ(member.version, ksb::feature::template_text_overflow);
}

// The state count is stored in 16 bits: 65535 is the largest that fits, and one more is refused as
// a whole instead of wrapping to 0. The error names the field and its width, from which the
// message is put together.
TEST(SceneMember, LimitsRefuseTheMember) {
  SceneIr scene;
  scene.state_defaults.resize(65535);
  EXPECT_TRUE(write_scene_ksb(KsbSceneInputs(scene)).has_value());
  scene.state_defaults.resize(65536);
  auto refused = write_scene_ksb(KsbSceneInputs(scene));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), (BinaryError{BinaryError::IntegerRange{"scene state count", 16}}));
  EXPECT_EQ(refused.error().message(), "scene state count must fit in 16 bits");
}

// With one state only slot 0 exists, so slot 1 is one past the end. It is refused with the
// integer-range error although the number itself would fit its field.
TEST(SceneMember, PropertyRecordNamingAMissingSlotIsRefused) {
  SceneIr scene;
  scene.state_defaults.resize(1);
  scene.bind_entries.emplace_back();
  scene.bind_entries.back().slot = 1;
  auto refused = write_scene_ksb(KsbSceneInputs(scene));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "property state_slot must fit in 16 bits");
}

TEST(SceneMember, ExtraSectionsAreSortedIn) {
  SceneIr scene;
  KsbSceneInputs inputs(scene);
  // The two sections join metadata and commands, which makes four, and their presence alone raises
  // the version. The clip data is one zero-filled record of full size.
  inputs.extra_sections = {extra(ksb::section::timeline_keys.type_code, ByteBuffer(8, 1)),
                           extra(ksb::section::timeline_clips.type_code,
                                 ByteBuffer(ksb::timeline_clip::structure.size, 0))};
  const ReadMember member = write_and_read(inputs);
  EXPECT_EQ(member.sections.size(), 4u);
  EXPECT_EQ(member.version, ksb::feature::timeline);
}

// In records of 2 bytes the first has key 3 in byte 1. In records of 3 bytes the 9 is the first
// byte of an incomplete second record and is not looked at, and no section has type 30. The
// effects work alike: the kind is byte 2 of an 8-byte record, so 17 counts, while the 16 at
// position 8 + 2 belongs to a record cut off after 3 bytes.
TEST(SceneMember, RecordScansSeeOnlyCompleteRecords) {
  const std::vector<ContainerSection> sections{extra(31, {0, 3, 0, 9})};
  EXPECT_TRUE(ksb_find_record_with_key(sections, 31, 2, 3));
  EXPECT_FALSE(ksb_find_record_with_key(sections, 31, 3, 9));
  EXPECT_FALSE(ksb_find_record_with_key(sections, 30, 2, 3));
  const std::uint8_t effects[] = {0, 0, 17, 0, 0, 0, 0, 0, 0, 0, 16};
  const std::uint8_t endpoints[] = {17, 18};
  const std::uint8_t opacity[] = {16};
  EXPECT_TRUE(render_effects_have_kind(effects, endpoints));
  EXPECT_FALSE(render_effects_have_kind(effects, opacity));
}

}  // namespace
}  // namespace kav

namespace kav {
namespace {

TEST(SceneMember, TileIndexSectionAndGrid) {
  // Bins of 3 columns and 2 rows: the index holds 8 + 6 x 8 bytes, its lists follow the
  // binds' command lists in the command-reference pool.
  SceneIr scene;
  scene.commands.push_back(rect({0, 0, 10, 10}, fill(0xF800, true)));
  scene.commands.push_back(rect({40, 0, 50, 10}, fill(0xF800, true)));
  scene.cmd_ref_lists = {1};
  // One list of command indices per tile, then the tile size of 32 x 16 and the grid of 3 x 2,
  // which covers the 96 x 32 screen exactly. The lists are written as given: the last tile names
  // both commands although neither rectangle reaches it.
  const TileBins bins{{{0}, {1}, {}, {}, {}, {0, 1}}, 32, 16, 3, 2};
  KsbSceneInputs inputs(scene);
  inputs.screen_w = 96;
  inputs.screen_h = 32;
  inputs.tile_bins = &bins;
  const ReadMember member = write_and_read(inputs);
  EXPECT_EQ(section_bytes(member, ksb::section::scene_meta),
            le({{0, 2}, {96, 2}, {32, 2}, {0, 1}, {1, 1}, {0, 4}, {2, 4}, {0, 2}, {0, 2},
                {32, 2}, {16, 2}, {3, 2}, {2, 2}, {0, 1}, {0, 3}}));
  // Counts tiles only; the 8-byte header is not included.
  EXPECT_EQ(member.sections.at(ksb::section::tile_index.type_code).count, 6u);
  // An entry is a byte offset into the pool, a length in commands and a zero word. The bind list
  // fills the first 4 bytes, so tile 0 starts at 4, tile 1 at 4 + 2 = 6 and the last tile at 8
  // with two commands. Empty tiles have offset 0 and length 0, so the length has to be checked
  // before the offset is followed.
  EXPECT_EQ(section_bytes(member, ksb::section::tile_index),
            le({{0, 4}, {0, 4},                           // header
                {4, 4}, {1, 2}, {0, 2}, {6, 4}, {1, 2}, {0, 2},  // tiles 0 and 1
                {0, 4}, {0, 2}, {0, 2}, {0, 4}, {0, 2}, {0, 2}, {0, 4}, {0, 2}, {0, 2},
                {8, 4}, {2, 2}, {0, 2}}));
  // The bind list (one u32), then the tile lists as u16 runs.
  EXPECT_EQ(section_bytes(member, ksb::section::cmd_ref_lists), le({{1, 4}, {0, 2}, {1, 2}, {0, 2}, {1, 2}}));
}

}  // namespace
}  // namespace kav
