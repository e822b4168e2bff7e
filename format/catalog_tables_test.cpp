/*
 * Pins the contents of the built format catalog to literal numbers, so that a changed row in the
 * tables shows up as a failed expectation. The fixture builds a catalog and hands out pointers
 * into it, by format name or as one flat list of structures. Some tests walk that whole list and
 * check rules such as packing and unique codes; others run a local table of cases through the
 * by-name lookups and compare offsets, sizes, codes and versions. The totals and the per-format
 * counts describe the same catalog, so a deliberate change to the tables usually means editing
 * several tests here together.
 */
#include <gtest/gtest.h>

#include <set>

#include "format/catalog.h"

namespace kav {
namespace {

class CatalogTables : public ::testing::Test {
 protected:
  // GoogleTest makes a fresh fixture object for each test, so the catalog is rebuilt each time.
  // The pointers and references the helpers return point into this member and are valid only as
  // long as the fixture lives.
  FormatCatalog c_ = build_format_catalog();

  // Pairs each format with the short name the case tables use. The vector is a temporary, but its
  // pointers lead into c_, so callers may keep a pointer after the vector is gone.
  std::vector<std::pair<std::string, const CatalogFormat*>> formats() const {
    return {{"ksb", &c_.ksb},   {"krb", &c_.krb}, {"kfb", &c_.kfb},
            {"kavb", &c_.kavb}, {"ksr", &c_.ksr}, {"kmd", &c_.kmd}};
  }

  // Finds a format by a linear search over formats(). The common part is not in that list, so
  // tests with "common" rows must branch to the catalog_common_* lookups before calling this.
  const CatalogFormat& format(std::string_view name) const {
    for (const auto& [n, f] : formats())
      if (n == name) return *f;
    // Reached only for a name that formats() does not list; such a name yields the ksb format, so
    // a case row has to spell its format exactly as it is written there.
    return c_.ksb;
  }

  /// Every structure of the catalog with where it lives, common ones as "common".
  std::vector<std::tuple<std::string, std::string, const CatalogStructure*>> all_structures()
      const {
    std::vector<std::tuple<std::string, std::string, const CatalogStructure*>> out;
    // The binding is by reference, so &s is the address of the entry inside c_. Binding by value
    // would store the address of a loop copy that is gone after the iteration.
    for (const auto& [name, s] : c_.common_structures) out.emplace_back("common", name, &s);
    for (const auto& [fname, f] : formats())
      for (const auto& [name, s] : f->structures) out.emplace_back(fname, name, &s);
    return out;
  }
};

// Sums over the six formats plus the common part. For example, the structures are 42 + 15 + 5 + 1
// + 1 + 13 = 77 in the formats and 2 common ones, which gives 79; the addends are the rows of
// CountsPerFormat.
TEST_F(CatalogTables, TotalsOfTheWholeCatalog) {
  std::size_t features = 0, sections = 0, structures = 0, fields = 0, groups = 0, values = 0,
              raw_runs = 0, most_fields = 0;
  for (const auto& [name, f] : formats()) {
    features += f->features.size();
    sections += f->sections.size();
    groups += f->enums.size();
    for (const auto& [g, group] : f->enums) values += group.size();
  }
  // Common enum groups belong to no format, so the loop above misses them: 52 groups come from the
  // formats and 7 from here, 59 together. Common structures need no such step, because
  // all_structures() already includes them.
  groups += c_.common_enums.size();
  for (const auto& [g, group] : c_.common_enums) values += group.size();
  for (const auto& [where, name, s] : all_structures()) {
    ++structures;
    fields += s->fields.size();
    most_fields = std::max(most_fields, s->fields.size());
    // A field without a type name is a raw run of bytes, which is how the 15 raw runs are told
    // apart from typed fields.
    for (const auto& field : s->fields)
      if (!field.type_name) ++raw_runs;
  }
  EXPECT_EQ(features, 30u);
  EXPECT_EQ(sections, 56u);
  EXPECT_EQ(structures, 79u);
  EXPECT_EQ(fields, 510u);
  EXPECT_EQ(groups, 59u);
  EXPECT_EQ(values, 264u);
  EXPECT_EQ(raw_runs, 15u);
  EXPECT_EQ(most_fields, 21u);
  // Together with the maximum above, this shows that rig_joint is a structure that reaches the
  // limit of 21 fields.
  EXPECT_EQ(c_.ksb.structures.at("rig_joint").fields.size(), 21u);
}

TEST_F(CatalogTables, CountsPerFormat) {
  struct Case {
    std::string_view format;
    std::size_t features, sections, structures, groups;
  };
  // Columns are features, sections, structures and enum groups. Each column has to add up to the
  // totals above once the common part is included: the sections, for instance, are 31 + 4 + 5 + 0
  // + 0 + 16 = 56.
  const Case cases[] = {
      {"ksb", 19, 31, 42, 38}, {"krb", 6, 4, 15, 7}, {"kfb", 1, 5, 5, 3},
      {"kavb", 2, 0, 1, 2},    {"ksr", 0, 0, 1, 1},  {"kmd", 2, 16, 13, 1},
  };
  for (const Case& k : cases) {
    // The expectations in the loop print only values, so the trace adds the row's name to a
    // failure message. The other table-driven tests do the same.
    SCOPED_TRACE(k.format);
    const CatalogFormat& f = format(k.format);
    EXPECT_EQ(f.features.size(), k.features);
    EXPECT_EQ(f.sections.size(), k.sections);
    EXPECT_EQ(f.structures.size(), k.structures);
    EXPECT_EQ(f.enums.size(), k.groups);
  }
  EXPECT_EQ(c_.common_structures.size(), 2u);
  EXPECT_EQ(c_.common_enums.size(), 7u);
}

// Walks the fields in stored order with a running offset, so a gap, an overlap or a swapped pair
// shows up as a field whose offset differs from the sum of the widths before it. In timeline_key,
// bezier_y2_q6 sits at 12 with width 1, so reserved must start at 13; its 3 bytes then end at 16,
// the structure's size.
TEST_F(CatalogTables, EveryStructureIsPackedFromZeroWithUniqueNames) {
  const std::set<std::string> types{"u8", "i8", "u16", "i16", "u32", "i32"};
  for (const auto& [where, name, s] : all_structures()) {
    SCOPED_TRACE(where + "." + name);
    std::size_t offset = 0;
    std::set<std::string> names;
    // An empty structure has nothing to walk, and ASSERT ends the whole test at that point instead
    // of going on to the next structure.
    ASSERT_FALSE(s->fields.empty());
    for (const auto& field : s->fields) {
      SCOPED_TRACE(field.name);
      // insert() reports false in second when the name is already in the set, which is how a
      // duplicate field name is caught.
      EXPECT_TRUE(names.insert(field.name).second);
      EXPECT_EQ(field.offset, offset);
      if (field.type_name) {
        EXPECT_TRUE(types.contains(*field.type_name));
        EXPECT_EQ(field.size, std::nullopt);  // typed fields take their type's width
      } else {
        // This must be ASSERT, because the next line dereferences the optional and an empty one
        // would be undefined behaviour.
        ASSERT_TRUE(field.size.has_value());
        EXPECT_GT(*field.size, 0u);
      }
      // A zero width would leave the running offset unchanged and let two fields share an offset
      // without the offset check noticing.
      EXPECT_GT(field_width(field), 0u);
      offset += field_width(field);
    }
    // The end of the last field must meet the declared size, so trailing padding has to be a field
    // of its own, as the reserved runs are.
    EXPECT_EQ(offset, s->size);
  }
}

TEST_F(CatalogTables, MagicsAreFourCharactersAndDistinct) {
  // One set is shared by all the formats, so the magics are compared with each other as 32-bit
  // numbers, not only as text.
  std::set<std::uint32_t> magics;
  for (const auto& [name, f] : formats()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(f->magic.size(), 4u);
    EXPECT_TRUE(magics.insert(format_magic_u32(f->magic)).second);
  }
}

TEST_F(CatalogTables, SectionTypeCodesAreUniqueWithinEachFormat) {
  for (const auto& [name, f] : formats()) {
    SCOPED_TRACE(name);
    // The set is declared inside the loop because codes may repeat between formats: 1 is
    // scene_meta in ksb and manifest in kmd.
    std::set<std::uint16_t> codes;
    for (const auto& [section, spec] : f->sections)
      EXPECT_TRUE(codes.insert(spec.type_code).second);
  }
}

TEST_F(CatalogTables, StructureSizes) {
  struct Case {
    std::string_view format;  // "common" for the common part
    std::string_view structure;
    std::size_t size;
  };
  // Written out by hand and not derived from the catalog, so a size that changes in the tables
  // disagrees with its row here.
  const Case cases[] = {
      {"common", "file_header", 32},
      {"common", "section_directory_entry", 16},
      // scene member
      {"ksb", "command", 32},
      {"ksb", "blit_alpha_params", 12},
      {"ksb", "blit_image_fit_params", 12},
      {"ksb", "blit_opaque_params", 12},
      {"ksb", "draw_arc_params", 12},
      {"ksb", "draw_glyph_run_params", 12},
      {"ksb", "draw_instances_params", 12},
      {"ksb", "draw_line_params", 12},
      {"ksb", "draw_needle_params", 12},
      {"ksb", "draw_procedural_params", 12},
      {"ksb", "draw_static_tile_params", 12},
      {"ksb", "fill_ellipse_params", 12},
      {"ksb", "fill_rect_params", 12},
      {"ksb", "fill_round_rect_params", 12},
      {"ksb", "glyph_run_header", 8},
      {"ksb", "glyph_run_glyph", 6},
      {"ksb", "image_warp", 22},
      {"ksb", "procedural_options", 4},
      {"ksb", "scene_meta", 32},
      {"ksb", "state_default", 16},
      {"ksb", "bind_index_entry", 12},
      {"ksb", "res_ref", 8},
      {"ksb", "tile_index_header", 8},
      {"ksb", "tile_index_entry", 8},
      {"ksb", "template_entry", 32},
      {"ksb", "action_entry", 16},
      {"ksb", "hit_index_entry", 16},
      {"ksb", "hit_group", 2},
      {"ksb", "hit_geometry", 4},
      {"ksb", "vis_group", 24},
      {"ksb", "transform_group", 28},
      {"ksb", "command_group", 2},
      {"ksb", "property_descriptor", 24},
      {"ksb", "effect_descriptor", 8},
      {"ksb", "render_effect", 8},
      {"ksb", "command_effect_span", 8},
      {"ksb", "behavior_target", 4},
      {"ksb", "timeline_clip", 20},
      {"ksb", "timeline_track", 12},
      {"ksb", "timeline_key", 16},
      {"ksb", "rig_joint", 44},
      {"ksb", "rig_constraint", 16},
      // resource member
      {"krb", "resource_entry", 40},
      {"krb", "media_extensions", 4},
      {"krb", "dither_entry", 4},
      {"krb", "anim_header", 12},
      {"krb", "anim_frame", 20},
      {"krb", "anim_patch", 16},
      {"krb", "anim_native_patch", 4},
      {"krb", "anim_deflate_header", 8},
      {"krb", "anim_deflate_group", 16},
      {"krb", "anim_span_frame", 8},
      {"krb", "anim_span_rect", 8},
      {"krb", "vector_header", 8},
      {"krb", "vector_path", 12},
      {"krb", "vector_point", 12},
      {"krb", "vector_morph_point", 20},
      // font member
      {"kfb", "font_meta", 24},
      {"kfb", "glyph_entry", 16},
      {"kfb", "cmap_entry", 6},
      {"kfb", "atlas_page", 10},
      {"kfb", "packed_glyph_payload", 6},
      // bundle and requirements
      {"kavb", "bundle_entry", 24},
      {"ksr", "requirements", 48},
      // component data member
      {"kmd", "manifest", 24},
      {"kmd", "component_descriptor", 16},
      {"kmd", "component_property", 24},
      {"kmd", "action_descriptor", 8},
      {"kmd", "range_config", 8},
      {"kmd", "list_config", 32},
      {"kmd", "grid_config", 48},
      {"kmd", "message_list_config", 72},
      {"kmd", "page_flow_config", 20},
      {"kmd", "stack_view_config", 20},
      {"kmd", "drawer_config", 16},
      {"kmd", "dropdown_config", 8},
      {"kmd", "dropdown_text_config", 12},
  };
  // This counts the rows of the table above, not the catalog. A new structure first fails
  // TotalsOfTheWholeCatalog; it then needs a row here, and both counts of 79 go up.
  EXPECT_EQ(std::size(cases), 79u);
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.format) + "." + std::string(k.structure));
    // Common structures are held outside the formats, so the first column decides which lookup is
    // used. Both results must be checked before they are dereferenced.
    auto s = k.format == "common" ? catalog_common_structure(c_, k.structure)
                                  : format_structure(format(k.format), k.structure);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ((*s)->size, k.size);
  }
}

TEST_F(CatalogTables, SampleFields) {
  struct Case {
    std::string_view format;
    std::string_view structure;
    std::string_view field;
    std::optional<std::string> type;  // nullopt: raw run
    std::size_t offset;
    std::size_t width;
  };
  // Rows can be checked against the sizes above. In command, params starts at 16 and is 12 wide,
  // the size of each *_params structure in StructureSizes, so reserved follows at 28 and ends at
  // 32. The raw run list in grid_config is 32 bytes wide, the same as list_config.
  const Case cases[] = {
      {"common", "file_header", "magic", "u32", 0, 4},
      {"common", "file_header", "version_minor", "u16", 6, 2},
      {"common", "file_header", "crc32", "u32", 12, 4},
      {"common", "file_header", "section_count", "u16", 16, 2},
      {"common", "file_header", "content_id", "u32", 24, 4},
      {"common", "section_directory_entry", "type", "u16", 0, 2},
      {"common", "section_directory_entry", "count", "u32", 12, 4},
      {"ksb", "command", "params", std::nullopt, 16, 12},
      {"ksb", "command", "reserved", "u32", 28, 4},
      {"ksb", "draw_glyph_run_params", "color", "u32", 6, 4},  // not naturally aligned
      {"ksb", "blit_image_fit_params", "max_scale_q8", "u16", 6, 2},
      {"ksb", "image_warp", "offsets", std::nullopt, 4, 18},
      {"ksb", "scene_meta", "background_alpha", "u8", 28, 1},
      {"ksb", "scene_meta", "reserved", std::nullopt, 29, 3},
      {"ksb", "res_ref", "kind", "u8", 4, 1},
      {"ksb", "res_ref", "flags", "u8", 5, 1},
      {"ksb", "template_entry", "state_defaults_off", "u32", 12, 4},
      {"ksb", "transform_group", "origin_y", "i16", 26, 2},
      {"ksb", "render_effect", "max_value", "i16", 6, 2},
      {"ksb", "timeline_key", "bezier_y2_q6", "i8", 12, 1},
      {"ksb", "timeline_key", "reserved", std::nullopt, 13, 3},
      {"ksb", "rig_joint", "target_rot_slot", "u16", 18, 2},
      {"ksb", "rig_joint", "follow_parent_q8", "i16", 40, 2},
      {"ksb", "rig_constraint", "ref_angle_deci", "i16", 12, 2},
      {"krb", "resource_entry", "cache_policy", "u8", 7, 1},
      {"krb", "resource_entry", "aux", "u32", 32, 4},
      {"krb", "anim_frame", "qoi_size", "u32", 16, 4},
      {"krb", "vector_point", "reserved", std::nullopt, 9, 3},
      {"krb", "vector_morph_point", "end_y_q16", "i32", 16, 4},
      {"kfb", "glyph_entry", "bearing_y", "i8", 9, 1},
      {"kfb", "glyph_entry", "reserved", std::nullopt, 11, 5},
      {"kfb", "atlas_page", "flags", "u16", 8, 2},
      {"kavb", "bundle_entry", "name_hash", "u32", 16, 4},
      {"ksr", "requirements", "stack_view_max_depth", "u16", 22, 2},
      {"ksr", "requirements", "glyph_run_slots", "u32", 24, 4},
      {"ksr", "requirements", "reserved4", "u32", 44, 4},
      {"kmd", "grid_config", "list", std::nullopt, 0, 32},
      {"kmd", "message_list_config", "incoming_color", "u32", 56, 4},
      {"kmd", "page_flow_config", "cyclic", "u8", 15, 1},
      {"kmd", "range_config", "min_value", "i32", 0, 4},
      {"kmd", "action_descriptor", "key", "u32", 4, 4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.structure) + "." + std::string(k.field));
    auto s = k.format == "common" ? catalog_common_structure(c_, k.structure)
                                  : format_structure(format(k.format), k.structure);
    ASSERT_TRUE(s.has_value());
    auto f = structure_field(**s, k.field);
    ASSERT_TRUE(f.has_value());
    // Two empty optionals compare equal, so a raw run matches only a row that says nullopt, and a
    // typed field must match by type name.
    EXPECT_EQ((*f)->type_name, k.type);
    EXPECT_EQ((*f)->offset, k.offset);
    // The width goes through field_width() because a typed field stores no size of its own;
    // reading the size member directly would fail for those rows.
    EXPECT_EQ(field_width(**f), k.width);
  }
}

TEST_F(CatalogTables, SampleEnumCodes) {
  struct Case {
    std::string_view format;  // "common" for the common groups
    std::string_view group;
    std::string_view value;
    std::uint32_t code;
  };
  // Codes span the full unsigned 32-bit range: dropdown_text_index is 2147483648, which is bit 31
  // alone and does not fit a signed 32-bit integer.
  const Case cases[] = {
      {"common", "codec", "vector", 10},
      {"common", "codec", "rle16_a8", 8},
      {"common", "runtime_feature", "image_warp", 256},
      {"common", "pixel_format", "rgb565", 0},
      {"common", "pixel_format", "rgb565_a8", 7},
      {"common", "alpha_mode", "a8_plane", 3},
      {"common", "header_flag", "debug", 1},
      {"common", "runtime_link_abi", "version", 1},
      {"ksb", "opcode", "clip_pop", 8},
      {"ksb", "opcode", "draw_procedural", 15},
      {"ksb", "command_flag", "template_local", 4},
      {"ksb", "image_fit_flag", "rotation_edge_aa", 64},
      {"ksb", "procedural_kind", "shimmer_diagonal", 11},
      {"ksb", "value_mode", "none", 0},
      {"ksb", "state", "kind_mask", 112},
      {"ksb", "state_kind", "unknown", 0},
      {"ksb", "state_kind", "color", 2},
      {"ksb", "bind_type", "color", 1},
      {"ksb", "bind_text_align", "shift", 1},
      {"ksb", "resource_ref_flag", "font_auto", 2},
      {"ksb", "scene_flag", "swipe_target_excluded", 8},
      {"ksb", "action", "call", 7},
      {"ksb", "action", "timeline_seek", 25},
      {"ksb", "action_arg_flag", "dropdown_text_index", 2147483648u},
      {"ksb", "render_effect_kind", "opacity", 9},
      {"ksb", "render_effect_kind", "opacity_u8", 16},
      {"ksb", "render_effect_kind", "position_y2", 18},
      {"ksb", "effect_kind", "command", 0},
      {"ksb", "hit_flags_slot", "shift", 2},
      {"ksb", "behavior_flag", "cancel_reset", 8},
      {"ksb", "timeline_limit", "clips", 64},
      {"ksb", "timeline_limit", "tracks_per_clip", 128},
      {"ksb", "timeline_interpolation", "step", 0},
      {"ksb", "timeline_interpolation", "cubic_bezier", 5},
      {"ksb", "rig_limit", "constraints", 128},
      {"ksb", "rig_limit", "active_ik", 8},
      {"ksb", "rig_constraint_target", "morph", 3},
      {"krb", "cache_policy", "preload", 2},
      {"krb", "anim_flag", "spans", 64},
      {"krb", "anim_patch_magic", "native", 0x5741524Bu},  // "KRAW" little-endian
      {"krb", "anim_deflate_limit", "workspace_reserve", 12288},
      {"krb", "anim_span_limit", "max_group_bytes", 65536},
      {"krb", "anim_span_op", "mask", 3},
      {"krb", "media_extension", "oxa4", 2},
      {"kfb", "atlas_format", "packed_a8", 2},
      {"kfb", "cmap", "ascii_count", 95},
      {"kfb", "packed_a8_limit", "max_scratch_bytes", 4096},
      {"kavb", "layout", "member_alignment", 64},
      {"kavb", "member_kind", "ksb", 1},
      {"kavb", "member_kind", "requirements", 5},
      {"ksr", "requirements_version", "content_capacity", 3},
      {"kmd", "runtime_abi", "major", 1},
      {"kmd", "runtime_abi", "minor", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.group) + "." + std::string(k.value));
    // The result is compared without a separate check for presence, since an empty optional never
    // equals a code; a missing group or value therefore fails the expectation below.
    auto code = k.format == "common" ? catalog_common_enum_value(c_, k.group, k.value)
                                     : format_enum_value(format(k.format), k.group, k.value);
    EXPECT_EQ(code, k.code);
  }
}

// The size check and the loop work together. With exactly 15 names and a name found for each code
// from 1 to 15, no code can be shared and none can lie outside that range. The actions start at 0,
// so their 26 names cover 0 to 25.
TEST_F(CatalogTables, OpcodesAndActionsRunWithoutGaps) {
  const EnumGroup& opcodes = c_.ksb.enums.at("opcode");
  // If the count is wrong, the loop proves nothing about gaps, so the test stops here.
  ASSERT_EQ(opcodes.size(), 15u);
  for (std::uint32_t code = 1; code <= 15; ++code) EXPECT_TRUE(enum_value_name(opcodes, code));
  EXPECT_FALSE(enum_value_name(opcodes, 0));
  const EnumGroup& actions = c_.ksb.enums.at("action");
  ASSERT_EQ(actions.size(), 26u);
  for (std::uint32_t code = 0; code <= 25; ++code) EXPECT_TRUE(enum_value_name(actions, code));
  EXPECT_FALSE(enum_value_name(c_.ksb.enums.at("render_effect_kind"), 0));
}

TEST_F(CatalogTables, StateFlagsPackAsTheConstantsSay) {
  // value() throws when the group or value is missing, which GoogleTest reports as a failure of
  // this test.
  auto code = [&](std::string_view group, std::string_view value) {
    return format_enum_value(c_.ksb, group, value).value();
  };
  // A visible text slot, right-aligned, with ellipsis.
  const std::uint32_t flags =
      code("state_flag", "visible") |
      (code("state_text_align", "right") << code("state", "text_align_shift")) |
      code("state_flag", "text_ellipsis") |
      (code("state_kind", "text") << code("state", "kind_shift"));
  // The sum is 48 + 4 + 9. The kind mask is 112, bits 4 to 6, and selects 48; the alignment mask
  // selects 4; the remaining bits 8 and 1 come from the two plain flags. The masks below confirm
  // that neither field spills into the other.
  EXPECT_EQ(flags, 61u);
  EXPECT_EQ(flags & code("state", "kind_mask"), 48u);
  EXPECT_EQ(flags & code("state", "text_align_mask"), 4u);
}

TEST_F(CatalogTables, SectionsOfEachFormat) {
  struct Case {
    std::string_view format;
    std::string_view section;
    SectionSpec spec;
  };
  // Each spec is the type code followed by whether the section is required. A section that the
  // lookup does not find compares unequal to its spec, so it fails without a check of its own.
  const Case cases[] = {
      {"ksb", "scene_meta", {1, true}},       {"ksb", "commands", {2, true}},
      {"ksb", "cmd_ref_lists", {5, false}},   {"ksb", "command_groups", {23, false}},
      {"ksb", "hit_groups", {24, false}},     {"ksb", "hit_geometry", {26, false}},
      {"ksb", "timeline_keys", {29, false}},  {"ksb", "image_warps", {32, false}},
      {"krb", "res_table", {257, true}},      {"krb", "res_data", {258, true}},
      {"krb", "rgb565_dither", {259, false}}, {"krb", "media_extensions", {260, false}},
      {"kfb", "font_meta", {513, true}},      {"kfb", "cmap", {515, false}},
      {"kfb", "atlas_pages", {516, true}},    {"kfb", "kern", {517, false}},
      {"kmd", "manifest", {1, true}},         {"kmd", "properties", {3, false}},
      {"kmd", "range_configs", {16, false}},  {"kmd", "dropdown_text_binds", {25, false}},
      {"kmd", "item_offsets", {32, false}},   {"kmd", "actions", {48, false}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.format) + "." + std::string(k.section));
    EXPECT_EQ(format_section(format(k.format), k.section), k.spec);
  }
  // Only the first two scene sections are required, and no section has type 25.
  std::size_t required = 0;
  // The rows above already show scene_meta and commands as required, so a count of exactly 2 rules
  // out any other. The gap at 25 holds for ksb alone, as kmd uses that code for
  // dropdown_text_binds.
  for (const auto& [name, spec] : c_.ksb.sections) {
    EXPECT_NE(spec.type_code, 25u) << name;
    if (spec.required) ++required;
  }
  EXPECT_EQ(required, 2u);
  // These two formats have no section rows to sample, so their empty tables are checked directly.
  EXPECT_TRUE(c_.kavb.sections.empty());
  EXPECT_TRUE(c_.ksr.sections.empty());
}

TEST_F(CatalogTables, FeatureVersions) {
  struct Case {
    std::string_view format;
    std::string_view feature;
    FormatVersion version;
  };
  // Each version is major, then minor, and is counted per format, so {1, 3} under kfb and {1, 3}
  // under kavb are unrelated. The rows are a sample of 13 out of the 30 features.
  const Case cases[] = {
      {"ksb", "vector", {2, 8}},           {"ksb", "procedural", {2, 10}},
      {"ksb", "opacity_u8", {2, 13}},      {"ksb", "hierarchy", {2, 21}},
      {"ksb", "image_warp", {2, 25}},      {"ksb", "motion_extensions", {2, 26}},
      {"krb", "native_animation", {1, 6}}, {"krb", "media_extensions", {1, 10}},
      {"kfb", "packed_a8", {1, 3}},        {"kavb", "external_animation", {1, 3}},
      {"kavb", "deployable", {1, 4}},      {"kmd", "cyclic", {1, 3}},
      {"kmd", "dropdown_text", {1, 4}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.format) + "." + std::string(k.feature));
    EXPECT_EQ(format_feature(format(k.format), k.feature), k.version);
  }
  // No scene feature has minor 9.
  for (const auto& [name, version] : c_.ksb.features) EXPECT_NE(version.minor, 9u) << name;
}

}  // namespace
}  // namespace kav
