/*
 * Turns the rows of kTable into named compile-time constants, so that code can refer to a record,
 * field or code without a text lookup of its own. In a record namespace the table is searched for
 * the structure, and the fields are then taken from that result; an enum namespace does the same
 * with group and its codes. Declaration order therefore matters inside a namespace, while the
 * record and enum namespaces do not depend on one another. The lookups run from this header to the
 * table, so a row added there gets no handle until a line is added here.
 */
#pragma once
// Typed handles of the compiled scene member "KSB1".
// Per record structure a namespace with its `structure` handle and one handle
// per field; per enum group a namespace with one code per value;
// and the format's magic, base version, sections and features.
// Each handle is looked up in ksb_tables.h when this header compiles, so a
// misspelt name stops the build; format/record.h shows how writers use them.
// A name that is a C++ keyword takes a trailing underscore (`goto_`).

#include "format/ksb_tables.h"
#include "format/record.h"

namespace kav::ksb {

// A constexpr reference has to bind to an object with static storage, which a table at namespace
// scope has. It refers to the one table without copying its rows, and the lookups below all go
// through it, so this line alone decides which table the header describes.
inline constexpr const catalog_tables::FormatTable& kTable = catalog_tables::kKsbTable;

/// The magic, as text and as `file_header.magic` stores it, and the base version.
inline constexpr std::string_view magic = kTable.magic;
// The qualified call is needed: inside kav::ksb the plain name magic_code already means the
// constant being declared here, not the function. KRB1 builds its native patch magic with the same
// function name from catalog_tables, so use this constant rather than packing the letters by hand
// in an order of your own.
inline constexpr std::uint32_t magic_code = catalog_tables::magic_code(kTable.magic);
// Built from the table's major and minor, so it follows a change of the base version there. The
// feature handles below have this same type, which lets a feature be set beside the base version;
// in KRB1, for example, the base is 1.4 and the vector feature 1.5.
inline constexpr FormatVersion version{kTable.major, kTable.minor};

namespace section {
// A section is found by its name, not by its position in the table. Nothing in this header ties a
// section to the record stored in it: the commands section and the command structure are separate
// lookups, and the writer has to bring the right pair together.
inline constexpr SectionSpec scene_meta = catalog_detail::find_section(kTable, "scene_meta");
inline constexpr SectionSpec commands = catalog_detail::find_section(kTable, "commands");
inline constexpr SectionSpec state_defaults =
    catalog_detail::find_section(kTable, "state_defaults");
inline constexpr SectionSpec bind_index = catalog_detail::find_section(kTable, "bind_index");
inline constexpr SectionSpec cmd_ref_lists = catalog_detail::find_section(kTable, "cmd_ref_lists");
inline constexpr SectionSpec action_table = catalog_detail::find_section(kTable, "action_table");
inline constexpr SectionSpec hit_index = catalog_detail::find_section(kTable, "hit_index");
inline constexpr SectionSpec tile_index = catalog_detail::find_section(kTable, "tile_index");
inline constexpr SectionSpec res_refs = catalog_detail::find_section(kTable, "res_refs");
inline constexpr SectionSpec templates = catalog_detail::find_section(kTable, "templates");
inline constexpr SectionSpec glyph_runs = catalog_detail::find_section(kTable, "glyph_runs");
inline constexpr SectionSpec text_defaults = catalog_detail::find_section(kTable, "text_defaults");
inline constexpr SectionSpec clip_table = catalog_detail::find_section(kTable, "clip_table");
inline constexpr SectionSpec action_params = catalog_detail::find_section(kTable, "action_params");
inline constexpr SectionSpec debug_names = catalog_detail::find_section(kTable, "debug_names");
inline constexpr SectionSpec vis_groups = catalog_detail::find_section(kTable, "vis_groups");
// There is no fixed rule that leads from a record's name to a section's name: this header has
// command beside commands, but property_descriptor beside property_table. Take the quoted text
// from the table's section rows instead of deriving it.
inline constexpr SectionSpec property_table =
    catalog_detail::find_section(kTable, "property_table");
inline constexpr SectionSpec effect_table = catalog_detail::find_section(kTable, "effect_table");
inline constexpr SectionSpec behavior_targets =
    catalog_detail::find_section(kTable, "behavior_targets");
inline constexpr SectionSpec command_effect_spans =
    catalog_detail::find_section(kTable, "command_effect_spans");
inline constexpr SectionSpec render_effects =
    catalog_detail::find_section(kTable, "render_effects");
inline constexpr SectionSpec transform_groups =
    catalog_detail::find_section(kTable, "transform_groups");
inline constexpr SectionSpec command_groups =
    catalog_detail::find_section(kTable, "command_groups");
inline constexpr SectionSpec hit_groups = catalog_detail::find_section(kTable, "hit_groups");
inline constexpr SectionSpec hit_geometry = catalog_detail::find_section(kTable, "hit_geometry");
inline constexpr SectionSpec timeline_clips =
    catalog_detail::find_section(kTable, "timeline_clips");
inline constexpr SectionSpec timeline_tracks =
    catalog_detail::find_section(kTable, "timeline_tracks");
inline constexpr SectionSpec timeline_keys = catalog_detail::find_section(kTable, "timeline_keys");
inline constexpr SectionSpec rig_joints = catalog_detail::find_section(kTable, "rig_joints");
inline constexpr SectionSpec rig_constraints =
    catalog_detail::find_section(kTable, "rig_constraints");
inline constexpr SectionSpec image_warps = catalog_detail::find_section(kTable, "image_warps");
}  // namespace section

namespace feature {
// A feature handle is a version and not a bit, so features are told apart by major and minor, not
// by masking. KRB1 has a vector feature too, at 1.5; this one comes from the KSB1 table, and the
// two numbers need not agree.
inline constexpr FormatVersion vector = catalog_detail::find_feature(kTable, "vector");
// The three procedural features are looked up apart, so each brings the version of its own row.
// Asking for procedural gives that row's numbers and says nothing about procedural_extended or
// procedural_controls.
inline constexpr FormatVersion procedural = catalog_detail::find_feature(kTable, "procedural");
inline constexpr FormatVersion procedural_extended =
    catalog_detail::find_feature(kTable, "procedural_extended");
inline constexpr FormatVersion procedural_controls =
    catalog_detail::find_feature(kTable, "procedural_controls");
inline constexpr FormatVersion opacity_u8 = catalog_detail::find_feature(kTable, "opacity_u8");
inline constexpr FormatVersion line_endpoints =
    catalog_detail::find_feature(kTable, "line_endpoints");
inline constexpr FormatVersion cancel_reset = catalog_detail::find_feature(kTable, "cancel_reset");
inline constexpr FormatVersion template_text_overflow =
    catalog_detail::find_feature(kTable, "template_text_overflow");
inline constexpr FormatVersion glyph_opacity =
    catalog_detail::find_feature(kTable, "glyph_opacity");
inline constexpr FormatVersion background_alpha =
    catalog_detail::find_feature(kTable, "background_alpha");
inline constexpr FormatVersion input_cancel = catalog_detail::find_feature(kTable, "input_cancel");
inline constexpr FormatVersion instance_order =
    catalog_detail::find_feature(kTable, "instance_order");
inline constexpr FormatVersion hierarchy = catalog_detail::find_feature(kTable, "hierarchy");
inline constexpr FormatVersion vector_opacity =
    catalog_detail::find_feature(kTable, "vector_opacity");
inline constexpr FormatVersion text_wrap = catalog_detail::find_feature(kTable, "text_wrap");
inline constexpr FormatVersion timeline = catalog_detail::find_feature(kTable, "timeline");
// Much the same name stands in three places: feature::image_warp is a version,
// section::image_warps a section, and the image_warp namespace below a record. A writer that emits
// warps may need all three, and none of them is derived from another here.
inline constexpr FormatVersion image_warp = catalog_detail::find_feature(kTable, "image_warp");
inline constexpr FormatVersion motion_extensions =
    catalog_detail::find_feature(kTable, "motion_extensions");
inline constexpr FormatVersion swipe_target = catalog_detail::find_feature(kTable, "swipe_target");
}  // namespace feature

namespace command {
// Tag needs no body, as it serves only as a template argument. Each record namespace declares its
// own, so Field<command::Tag> and Field<res_ref::Tag> are different types although they come from
// one template. A function template that deduces a single Tag from a structure and a field
// together rejects a pair taken from two records at compile time.
struct Tag;
// Tag has to be written out, since a table and a text give the compiler nothing to deduce it from.
// The text alone selects the record, and it is not compared with the Tag, so both must belong to
// the namespace they stand in.
inline constexpr Structure<Tag> structure = catalog_detail::find_structure<Tag>(kTable, "command");
// To the compiler the variable's name and the quoted name are two unrelated things. A quoted name
// that does not exist stops the build, but one that belongs to another field of the same record is
// accepted, so keep the two equal when copying a line.
inline constexpr Field<Tag> opcode = structure.field("opcode");
// Many records have a field called flags, and a handle stands for the row of its own record only.
// The KRB1 tables show how they can differ: flags is four bytes at offset 0 in media_extensions
// but two bytes at offset 4 in anim_header. Do not carry a width or offset from one record to
// another.
inline constexpr Field<Tag> flags = structure.field("flags");
inline constexpr Field<Tag> state_slot = structure.field("state_slot");
// template_entry, hit_index_entry, vis_group and transform_group have x1, y1, x2 and y2 as well.
// Code that copies a rectangle between two of these records has to name the handles of both sides,
// because the same name is a different type in each.
inline constexpr Field<Tag> x1 = structure.field("x1");
inline constexpr Field<Tag> y1 = structure.field("y1");
inline constexpr Field<Tag> x2 = structure.field("x2");
inline constexpr Field<Tag> y2 = structure.field("y2");
inline constexpr Field<Tag> clip_id = structure.field("clip_id");
inline constexpr Field<Tag> layer = structure.field("layer");
// The command has a single params field, while the layout of the parameters differs by opcode and
// is given by the _params records that follow. The opcodes have a record of matching name, as
// fill_rect has fill_rect_params, apart from clip_push and clip_pop.
inline constexpr Field<Tag> params = structure.field("params");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace command

namespace fill_rect_params {
// From here to draw_procedural_params the namespaces describe parameter records. An opcode and its
// record are linked by name only and no constant maps one to the other, so a new opcode with
// parameters needs a namespace here as well as a code in opcode.
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "fill_rect_params");
inline constexpr Field<Tag> color = structure.field("color");
inline constexpr Field<Tag> opacity = structure.field("opacity");
// This is the field, while the codes are in the namespace value_mode. Inside fill_rect_params the
// bare name means the field, yet value_mode::width still reaches the code, because C++ passes over
// variables when it looks up a name that stands before a double colon.
inline constexpr Field<Tag> value_mode = structure.field("value_mode");
inline constexpr Field<Tag> grad_color = structure.field("grad_color");
inline constexpr Field<Tag> grad_dir = structure.field("grad_dir");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace fill_rect_params

namespace fill_round_rect_params {
// Compared with fill_rect_params, this record drops grad_color and grad_dir and has radius,
// stroke_width and stroke_mode instead. Names found in both, such as color, still give handles of
// different types.
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "fill_round_rect_params");
inline constexpr Field<Tag> color = structure.field("color");
inline constexpr Field<Tag> radius = structure.field("radius");
inline constexpr Field<Tag> stroke_width = structure.field("stroke_width");
inline constexpr Field<Tag> opacity = structure.field("opacity");
inline constexpr Field<Tag> stroke_mode = structure.field("stroke_mode");
inline constexpr Field<Tag> value_mode = structure.field("value_mode");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace fill_round_rect_params

namespace blit_opaque_params {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "blit_opaque_params");
inline constexpr Field<Tag> res_ref = structure.field("res_ref");
inline constexpr Field<Tag> src_x = structure.field("src_x");
inline constexpr Field<Tag> src_y = structure.field("src_y");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace blit_opaque_params

namespace draw_static_tile_params {
// This record has the same four field names as blit_opaque_params. If the quoted structure name
// were copied from there, the field lookups would still succeed and the build would pass, so
// compare this text with the namespace by eye when editing.
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "draw_static_tile_params");
inline constexpr Field<Tag> res_ref = structure.field("res_ref");
inline constexpr Field<Tag> src_x = structure.field("src_x");
inline constexpr Field<Tag> src_y = structure.field("src_y");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace draw_static_tile_params

namespace blit_alpha_params {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "blit_alpha_params");
inline constexpr Field<Tag> res_ref = structure.field("res_ref");
inline constexpr Field<Tag> src_x = structure.field("src_x");
inline constexpr Field<Tag> src_y = structure.field("src_y");
inline constexpr Field<Tag> opacity = structure.field("opacity");
// KRB1's resource_entry has an alpha_mode too, one byte at offset 6. The two fields belong to
// different formats and tables, and nothing here makes their codes agree.
inline constexpr Field<Tag> alpha_mode = structure.field("alpha_mode");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace blit_alpha_params

namespace draw_glyph_run_params {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "draw_glyph_run_params");
inline constexpr Field<Tag> run_off = structure.field("run_off");
// font_ref stands both here and in glyph_run_header. They are two fields in two records, so a
// writer that fills both records sets the reference twice and has to keep the two in step itself.
inline constexpr Field<Tag> font_ref = structure.field("font_ref");
inline constexpr Field<Tag> color = structure.field("color");
inline constexpr Field<Tag> opacity = structure.field("opacity");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace draw_glyph_run_params

namespace draw_arc_params {
// There is no reserved field in this record, nor in blit_image_fit_params or
// draw_procedural_params. A helper that clears padding through a reserved handle therefore cannot
// be applied to the parameter records without exception.
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "draw_arc_params");
inline constexpr Field<Tag> color = structure.field("color");
inline constexpr Field<Tag> start_deg = structure.field("start_deg");
inline constexpr Field<Tag> sweep_deg = structure.field("sweep_deg");
inline constexpr Field<Tag> thickness = structure.field("thickness");
inline constexpr Field<Tag> opacity = structure.field("opacity");
inline constexpr Field<Tag> value_mode = structure.field("value_mode");
}  // namespace draw_arc_params

namespace draw_line_params {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "draw_line_params");
inline constexpr Field<Tag> color = structure.field("color");
inline constexpr Field<Tag> thickness = structure.field("thickness");
inline constexpr Field<Tag> opacity = structure.field("opacity");
inline constexpr Field<Tag> diagonal = structure.field("diagonal");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace draw_line_params

namespace fill_ellipse_params {
// The field names are those of fill_round_rect_params without radius. A structure text that
// pointed there by mistake would compile in this namespace, whereas the opposite mistake would
// stop the build at the radius lookup.
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "fill_ellipse_params");
inline constexpr Field<Tag> color = structure.field("color");
inline constexpr Field<Tag> stroke_width = structure.field("stroke_width");
inline constexpr Field<Tag> opacity = structure.field("opacity");
inline constexpr Field<Tag> stroke_mode = structure.field("stroke_mode");
inline constexpr Field<Tag> value_mode = structure.field("value_mode");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace fill_ellipse_params

namespace draw_needle_params {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "draw_needle_params");
inline constexpr Field<Tag> color = structure.field("color");
inline constexpr Field<Tag> angle_deg = structure.field("angle_deg");
inline constexpr Field<Tag> tail_length = structure.field("tail_length");
inline constexpr Field<Tag> thickness = structure.field("thickness");
inline constexpr Field<Tag> opacity = structure.field("opacity");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace draw_needle_params

namespace draw_instances_params {
// The other parameter records have a color or a res_ref; this one has neither. A helper that sets
// one of those for whatever opcode it meets has to leave draw_instances out.
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "draw_instances_params");
inline constexpr Field<Tag> paint_after = structure.field("paint_after");
inline constexpr Field<Tag> component_key = structure.field("component_key");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace draw_instances_params

namespace blit_image_fit_params {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "blit_image_fit_params");
inline constexpr Field<Tag> res_ref = structure.field("res_ref");
inline constexpr Field<Tag> scale_slot = structure.field("scale_slot");
// The handles only say where the two limits are stored. Keeping min_scale_q8 from exceeding
// max_scale_q8 is up to the code that writes the values.
inline constexpr Field<Tag> min_scale_q8 = structure.field("min_scale_q8");
inline constexpr Field<Tag> max_scale_q8 = structure.field("max_scale_q8");
inline constexpr Field<Tag> fit_mode = structure.field("fit_mode");
inline constexpr Field<Tag> position_x = structure.field("position_x");
inline constexpr Field<Tag> position_y = structure.field("position_y");
inline constexpr Field<Tag> flags = structure.field("flags");
}  // namespace blit_image_fit_params

namespace draw_procedural_params {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "draw_procedural_params");
inline constexpr Field<Tag> color = structure.field("color");
inline constexpr Field<Tag> phase_slot = structure.field("phase_slot");
inline constexpr Field<Tag> playing_slot = structure.field("playing_slot");
inline constexpr Field<Tag> period_ms = structure.field("period_ms");
// Several records have a kind, among them res_ref, effect_descriptor, render_effect and
// rig_constraint, and the header has a separate group of codes for several of them. The group
// named after this record is procedural_kind; a code from another group would be accepted by the
// compiler and mean something else.
inline constexpr Field<Tag> kind = structure.field("kind");
inline constexpr Field<Tag> opacity = structure.field("opacity");
}  // namespace draw_procedural_params

namespace glyph_run_header {
// A record has one fixed size, so a run of varying length cannot be a single record. The header
// with its glyph_count is described here and the individual glyph in glyph_run_glyph, with sizes
// and offsets of its own.
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "glyph_run_header");
inline constexpr Field<Tag> font_ref = structure.field("font_ref");
inline constexpr Field<Tag> glyph_count = structure.field("glyph_count");
inline constexpr Field<Tag> flags = structure.field("flags");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace glyph_run_header

namespace glyph_run_glyph {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "glyph_run_glyph");
inline constexpr Field<Tag> glyph_id = structure.field("glyph_id");
inline constexpr Field<Tag> x = structure.field("x");
inline constexpr Field<Tag> y = structure.field("y");
}  // namespace glyph_run_glyph

namespace procedural_options {
// This record does not follow the naming rule of the parameter records: there is no opcode called
// procedural_options, and draw_procedural already has draw_procedural_params. Code that finds a
// record by its opcode's name will not arrive here.
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "procedural_options");
inline constexpr Field<Tag> strength = structure.field("strength");
inline constexpr Field<Tag> depth = structure.field("depth");
inline constexpr Field<Tag> spacing = structure.field("spacing");
inline constexpr Field<Tag> bubbles = structure.field("bubbles");
}  // namespace procedural_options

namespace image_warp {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "image_warp");
inline constexpr Field<Tag> mask_ref = structure.field("mask_ref");
inline constexpr Field<Tag> grid_size = structure.field("grid_size");
inline constexpr Field<Tag> reserved = structure.field("reserved");
inline constexpr Field<Tag> offsets = structure.field("offsets");
}  // namespace image_warp

namespace scene_meta {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "scene_meta");
inline constexpr Field<Tag> scene_id = structure.field("scene_id");
inline constexpr Field<Tag> screen_w = structure.field("screen_w");
inline constexpr Field<Tag> screen_h = structure.field("screen_h");
inline constexpr Field<Tag> color_profile = structure.field("color_profile");
inline constexpr Field<Tag> flags = structure.field("flags");
inline constexpr Field<Tag> bg_color = structure.field("bg_color");
// To this header the counts in scene_meta are fields like any other. They are not computed from
// the sections, so the writer supplies them and has to update them when it adds or drops a
// command, a state slot or a bind.
inline constexpr Field<Tag> cmd_count = structure.field("cmd_count");
inline constexpr Field<Tag> state_slot_count = structure.field("state_slot_count");
inline constexpr Field<Tag> bind_count = structure.field("bind_count");
inline constexpr Field<Tag> tile_w = structure.field("tile_w");
inline constexpr Field<Tag> tile_h = structure.field("tile_h");
inline constexpr Field<Tag> tiles_x = structure.field("tiles_x");
inline constexpr Field<Tag> tiles_y = structure.field("tiles_y");
// feature::background_alpha has the same name but is a version, while this is a place in the
// record. Writing the field does not raise a version, and naming the feature does not fill the
// field.
inline constexpr Field<Tag> background_alpha = structure.field("background_alpha");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace scene_meta

namespace state_default {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "state_default");
// value, color and res_ref are separate fields here, so a record has room for each at once.
// state_kind also has value and color, as codes; state_default::value is a Field and
// state_kind::value a number, and the qualifier is what tells them apart.
inline constexpr Field<Tag> value = structure.field("value");
inline constexpr Field<Tag> color = structure.field("color");
inline constexpr Field<Tag> res_ref = structure.field("res_ref");
inline constexpr Field<Tag> text_off = structure.field("text_off");
inline constexpr Field<Tag> glyph_run = structure.field("glyph_run");
inline constexpr Field<Tag> flags = structure.field("flags");
}  // namespace state_default

namespace bind_index_entry {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "bind_index_entry");
inline constexpr Field<Tag> bind_id = structure.field("bind_id");
inline constexpr Field<Tag> type = structure.field("type");
inline constexpr Field<Tag> flags = structure.field("flags");
inline constexpr Field<Tag> state_slot = structure.field("state_slot");
// scene_meta, template_entry and vis_group have a cmd_count as well. The name promises the same
// sort of number, not the same width or offset, so use the handle of the record being written.
inline constexpr Field<Tag> cmd_count = structure.field("cmd_count");
inline constexpr Field<Tag> cmd_list_off = structure.field("cmd_list_off");
}  // namespace bind_index_entry

namespace res_ref {
// res_ref is a record here but a field in the three blit parameter records, in
// draw_static_tile_params and in state_default. res_ref::structure describes a whole record, while
// blit_alpha_params::res_ref is one field inside another record.
struct Tag;
inline constexpr Structure<Tag> structure = catalog_detail::find_structure<Tag>(kTable, "res_ref");
inline constexpr Field<Tag> resource_id = structure.field("resource_id");
inline constexpr Field<Tag> kind = structure.field("kind");
inline constexpr Field<Tag> flags = structure.field("flags");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace res_ref

namespace tile_index_header {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "tile_index_header");
// Two reserved fields in one record need numbers in their names: a lookup by name can return only
// one row, and two variables called reserved could not stand in the same namespace.
inline constexpr Field<Tag> reserved0 = structure.field("reserved0");
inline constexpr Field<Tag> reserved1 = structure.field("reserved1");
}  // namespace tile_index_header

namespace tile_index_entry {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "tile_index_entry");
inline constexpr Field<Tag> list_off = structure.field("list_off");
inline constexpr Field<Tag> count = structure.field("count");
inline constexpr Field<Tag> flags = structure.field("flags");
}  // namespace tile_index_entry

namespace template_entry {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "template_entry");
inline constexpr Field<Tag> template_id = structure.field("template_id");
inline constexpr Field<Tag> flags = structure.field("flags");
inline constexpr Field<Tag> cmd_first = structure.field("cmd_first");
inline constexpr Field<Tag> cmd_count = structure.field("cmd_count");
inline constexpr Field<Tag> state_count = structure.field("state_count");
// The record names three ranges. Commands and hits are given as a first and a count, but the state
// defaults as state_defaults_off with state_count, so a helper written for first and count pairs
// does not fit this one.
inline constexpr Field<Tag> state_defaults_off = structure.field("state_defaults_off");
inline constexpr Field<Tag> hit_first = structure.field("hit_first");
inline constexpr Field<Tag> hit_count = structure.field("hit_count");
inline constexpr Field<Tag> max_instances = structure.field("max_instances");
inline constexpr Field<Tag> x1 = structure.field("x1");
inline constexpr Field<Tag> y1 = structure.field("y1");
inline constexpr Field<Tag> x2 = structure.field("x2");
inline constexpr Field<Tag> y2 = structure.field("y2");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace template_entry

namespace action_entry {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "action_entry");
inline constexpr Field<Tag> action_id = structure.field("action_id");
inline constexpr Field<Tag> event = structure.field("event");
// Inside action_entry the bare names event and action mean these fields, and their codes are in
// the namespaces event and action. Both groups have a none, taken from different rows, so write
// event::none and action::none each in its own field.
inline constexpr Field<Tag> action = structure.field("action");
inline constexpr Field<Tag> target_bind = structure.field("target_bind");
inline constexpr Field<Tag> param_len = structure.field("param_len");
inline constexpr Field<Tag> arg = structure.field("arg");
inline constexpr Field<Tag> param_off = structure.field("param_off");
}  // namespace action_entry

namespace hit_index_entry {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "hit_index_entry");
inline constexpr Field<Tag> x1 = structure.field("x1");
inline constexpr Field<Tag> y1 = structure.field("y1");
inline constexpr Field<Tag> x2 = structure.field("x2");
inline constexpr Field<Tag> y2 = structure.field("y2");
inline constexpr Field<Tag> z = structure.field("z");
inline constexpr Field<Tag> action_first = structure.field("action_first");
inline constexpr Field<Tag> action_count = structure.field("action_count");
inline constexpr Field<Tag> flags = structure.field("flags");
}  // namespace hit_index_entry

namespace hit_group {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "hit_group");
inline constexpr Field<Tag> group_id = structure.field("group_id");
}  // namespace hit_group

namespace command_group {
// This record and hit_group both have group_id as their only handle, so exchanging the two
// structure texts would compile without a word. The separate Tags guard the use of the handles,
// not the text they were looked up with.
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "command_group");
inline constexpr Field<Tag> group_id = structure.field("group_id");
}  // namespace command_group

namespace hit_geometry {
// Here the section and the record have exactly the same name, as with scene_meta.
// section::hit_geometry is the section, and hit_geometry::structure the layout of a record.
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "hit_geometry");
inline constexpr Field<Tag> command_index = structure.field("command_index");
}  // namespace hit_geometry

namespace vis_group {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "vis_group");
inline constexpr Field<Tag> group_id = structure.field("group_id");
inline constexpr Field<Tag> state_slot = structure.field("state_slot");
inline constexpr Field<Tag> cmd_first = structure.field("cmd_first");
inline constexpr Field<Tag> cmd_count = structure.field("cmd_count");
inline constexpr Field<Tag> flags = structure.field("flags");
inline constexpr Field<Tag> x1 = structure.field("x1");
inline constexpr Field<Tag> y1 = structure.field("y1");
inline constexpr Field<Tag> x2 = structure.field("x2");
inline constexpr Field<Tag> y2 = structure.field("y2");
// vis_group_flag has a match_value too, but that is a code and this is a field. Storing a value
// here leaves flags as it was, so a writer has to deal with the two separately.
inline constexpr Field<Tag> match_value = structure.field("match_value");
}  // namespace vis_group

namespace transform_group {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "transform_group");
inline constexpr Field<Tag> parent_group = structure.field("parent_group");
inline constexpr Field<Tag> state_x = structure.field("state_x");
inline constexpr Field<Tag> state_y = structure.field("state_y");
inline constexpr Field<Tag> flags = structure.field("flags");
// The record holds two rectangles with parallel names, viewport_x1 to viewport_y2 and x1 to y2.
// Both sets exist, so a quoted name that lost its viewport_ prefix would still compile and make
// the handle point into the other rectangle.
inline constexpr Field<Tag> viewport_x1 = structure.field("viewport_x1");
inline constexpr Field<Tag> viewport_y1 = structure.field("viewport_y1");
inline constexpr Field<Tag> viewport_x2 = structure.field("viewport_x2");
inline constexpr Field<Tag> viewport_y2 = structure.field("viewport_y2");
inline constexpr Field<Tag> x1 = structure.field("x1");
inline constexpr Field<Tag> y1 = structure.field("y1");
inline constexpr Field<Tag> x2 = structure.field("x2");
inline constexpr Field<Tag> y2 = structure.field("y2");
inline constexpr Field<Tag> origin_x = structure.field("origin_x");
inline constexpr Field<Tag> origin_y = structure.field("origin_y");
}  // namespace transform_group

namespace property_descriptor {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "property_descriptor");
inline constexpr Field<Tag> state_slot = structure.field("state_slot");
inline constexpr Field<Tag> legacy_bind = structure.field("legacy_bind");
inline constexpr Field<Tag> kind = structure.field("kind");
inline constexpr Field<Tag> flags = structure.field("flags");
inline constexpr Field<Tag> reserved = structure.field("reserved");
// command_effect_span has an effect_first and an effect_count as well, and the header has both an
// effect_table and a render_effects section. A first index means something only together with the
// array it counts in, so do not move a range from one record to the other on the strength of the
// name.
inline constexpr Field<Tag> effect_first = structure.field("effect_first");
inline constexpr Field<Tag> effect_count = structure.field("effect_count");
// render_effect has a min_value and a max_value of its own. The two pairs are stored
// independently, so narrowing the range here does not narrow it there.
inline constexpr Field<Tag> min_value = structure.field("min_value");
inline constexpr Field<Tag> max_value = structure.field("max_value");
}  // namespace property_descriptor

namespace effect_descriptor {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "effect_descriptor");
inline constexpr Field<Tag> target = structure.field("target");
inline constexpr Field<Tag> kind = structure.field("kind");
inline constexpr Field<Tag> flags = structure.field("flags");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace effect_descriptor

namespace render_effect {
// This record is not a variant of effect_descriptor, although both have kind and flags. Their
// codes are kept in separate groups, effect_kind and render_effect_kind; effect_kind::command, for
// example, has no counterpart in the second.
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "render_effect");
inline constexpr Field<Tag> property = structure.field("property");
inline constexpr Field<Tag> kind = structure.field("kind");
inline constexpr Field<Tag> flags = structure.field("flags");
inline constexpr Field<Tag> min_value = structure.field("min_value");
inline constexpr Field<Tag> max_value = structure.field("max_value");
}  // namespace render_effect

namespace command_effect_span {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "command_effect_span");
inline constexpr Field<Tag> effect_first = structure.field("effect_first");
inline constexpr Field<Tag> effect_count = structure.field("effect_count");
inline constexpr Field<Tag> flags = structure.field("flags");
}  // namespace command_effect_span

namespace behavior_target {
// The flags of a behavior target can carry more than single bits: behavior_flag holds a route_mask
// next to its flags, and behavior_route the route codes. Setting the word to one flag by plain
// assignment would drop the rest.
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "behavior_target");
inline constexpr Field<Tag> property = structure.field("property");
inline constexpr Field<Tag> flags = structure.field("flags");
}  // namespace behavior_target

namespace timeline_clip {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "timeline_clip");
inline constexpr Field<Tag> id = structure.field("id");
inline constexpr Field<Tag> duration_ms = structure.field("duration_ms");
// The word order is not uniform: first_track here and first_key in timeline_track, but cmd_first
// in vis_group. The quoted text has to follow the table's row, not the pattern of a neighboring
// record.
inline constexpr Field<Tag> first_track = structure.field("first_track");
inline constexpr Field<Tag> track_count = structure.field("track_count");
inline constexpr Field<Tag> flags = structure.field("flags");
inline constexpr Field<Tag> blend_ms = structure.field("blend_ms");
inline constexpr Field<Tag> loop_delay_min_ms = structure.field("loop_delay_min_ms");
inline constexpr Field<Tag> loop_delay_max_ms = structure.field("loop_delay_max_ms");
}  // namespace timeline_clip

namespace timeline_track {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "timeline_track");
inline constexpr Field<Tag> property = structure.field("property");
inline constexpr Field<Tag> value_type = structure.field("value_type");
// A track and a key each have an interpolation. As these are two fields in two records, they can
// hold different codes, and changing one does not change the other.
inline constexpr Field<Tag> interpolation = structure.field("interpolation");
inline constexpr Field<Tag> first_key = structure.field("first_key");
inline constexpr Field<Tag> key_count = structure.field("key_count");
inline constexpr Field<Tag> spring_stiffness = structure.field("spring_stiffness");
inline constexpr Field<Tag> spring_damping = structure.field("spring_damping");
}  // namespace timeline_track

namespace timeline_key {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "timeline_key");
inline constexpr Field<Tag> time_ms = structure.field("time_ms");
inline constexpr Field<Tag> value = structure.field("value");
inline constexpr Field<Tag> interpolation = structure.field("interpolation");
// The two control points of a cubic curve take four fields, listed x before y and point 1 before
// point 2. The quoted names differ by a single character and all exist, so a swapped pair would
// build and bend the curve the wrong way.
inline constexpr Field<Tag> bezier_x1_q6 = structure.field("bezier_x1_q6");
inline constexpr Field<Tag> bezier_y1_q6 = structure.field("bezier_y1_q6");
inline constexpr Field<Tag> bezier_x2_q6 = structure.field("bezier_x2_q6");
inline constexpr Field<Tag> bezier_y2_q6 = structure.field("bezier_y2_q6");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace timeline_key

namespace rig_joint {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "rig_joint");
inline constexpr Field<Tag> id = structure.field("id");
// The record has both an id and a parent_index, and they are different sorts of number. Reordering
// joints can leave the ids as they are but changes what an index refers to, so parent_index has to
// be worked out again.
inline constexpr Field<Tag> parent_index = structure.field("parent_index");
inline constexpr Field<Tag> flags = structure.field("flags");
// Six fields of a joint end in _slot, from angle_slot to target_rot_slot. They are independent of
// one another, so one joint can name six different slots, and the writer fills them one by one.
inline constexpr Field<Tag> angle_slot = structure.field("angle_slot");
inline constexpr Field<Tag> local_x_slot = structure.field("local_x_slot");
inline constexpr Field<Tag> local_y_slot = structure.field("local_y_slot");
inline constexpr Field<Tag> target_x_slot = structure.field("target_x_slot");
inline constexpr Field<Tag> target_y_slot = structure.field("target_y_slot");
inline constexpr Field<Tag> target_rot_slot = structure.field("target_rot_slot");
inline constexpr Field<Tag> offset_x = structure.field("offset_x");
inline constexpr Field<Tag> offset_y = structure.field("offset_y");
inline constexpr Field<Tag> pivot_dx_q1 = structure.field("pivot_dx_q1");
inline constexpr Field<Tag> pivot_dy_q1 = structure.field("pivot_dy_q1");
inline constexpr Field<Tag> center_x_q1 = structure.field("center_x_q1");
inline constexpr Field<Tag> center_y_q1 = structure.field("center_y_q1");
inline constexpr Field<Tag> min_angle_deci = structure.field("min_angle_deci");
inline constexpr Field<Tag> max_angle_deci = structure.field("max_angle_deci");
// timeline_track has fields of these two names as well. The pair is stored per joint here and per
// track there, so tuning one leaves the other as it was.
inline constexpr Field<Tag> spring_stiffness = structure.field("spring_stiffness");
inline constexpr Field<Tag> spring_damping = structure.field("spring_damping");
inline constexpr Field<Tag> follow_parent_q8 = structure.field("follow_parent_q8");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace rig_joint

namespace rig_constraint {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "rig_constraint");
inline constexpr Field<Tag> kind = structure.field("kind");
inline constexpr Field<Tag> flags = structure.field("flags");
// Do not read the group rig_constraint_target as codes for this field. Its values, such as
// rotation and morph, are not joints, while target_joint and source_joint each refer to one.
inline constexpr Field<Tag> target_joint = structure.field("target_joint");
inline constexpr Field<Tag> source_joint = structure.field("source_joint");
inline constexpr Field<Tag> weight_q8 = structure.field("weight_q8");
inline constexpr Field<Tag> min_delta_deci = structure.field("min_delta_deci");
inline constexpr Field<Tag> max_delta_deci = structure.field("max_delta_deci");
inline constexpr Field<Tag> ref_angle_deci = structure.field("ref_angle_deci");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace rig_constraint

namespace opcode {
// group holds the rows of one enum group, so code() searches there and not in the whole table.
// That is why none can be a value of value_mode, grad_dir, event, action and behavior_route at
// once and still give the right number in each.
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "opcode");
// The codes are plain std::uint32_t constants and not a C++ enum. They can go straight into
// arithmetic and bit operations, but the compiler sees no difference between opcode::fill_rect and
// action::show: unlike the fields, codes have no Tag to expose a mix-up.
inline constexpr std::uint32_t fill_rect = group.code("fill_rect");
inline constexpr std::uint32_t fill_round_rect = group.code("fill_round_rect");
inline constexpr std::uint32_t blit_opaque = group.code("blit_opaque");
inline constexpr std::uint32_t blit_alpha = group.code("blit_alpha");
inline constexpr std::uint32_t draw_glyph_run = group.code("draw_glyph_run");
inline constexpr std::uint32_t draw_static_tile = group.code("draw_static_tile");
inline constexpr std::uint32_t clip_push = group.code("clip_push");
inline constexpr std::uint32_t clip_pop = group.code("clip_pop");
inline constexpr std::uint32_t draw_arc = group.code("draw_arc");
inline constexpr std::uint32_t draw_line = group.code("draw_line");
inline constexpr std::uint32_t fill_ellipse = group.code("fill_ellipse");
inline constexpr std::uint32_t draw_needle = group.code("draw_needle");
inline constexpr std::uint32_t draw_instances = group.code("draw_instances");
inline constexpr std::uint32_t blit_image_fit = group.code("blit_image_fit");
inline constexpr std::uint32_t draw_procedural = group.code("draw_procedural");
}  // namespace opcode

namespace command_flag {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "command_flag");
inline constexpr std::uint32_t state_bound = group.code("state_bound");
inline constexpr std::uint32_t opaque = group.code("opaque");
// hit_flag has a template_local too. The two come from different groups and need not be the same
// bit, so take the one whose group belongs to the record being written.
inline constexpr std::uint32_t template_local = group.code("template_local");
}  // namespace command_flag

namespace value_mode {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "value_mode");
inline constexpr std::uint32_t none = group.code("none");
// render_effect_kind also has a width and a height. Those numbers come from other rows, so a
// value_mode field has to be written with the constants of this namespace, even where the word is
// the same.
inline constexpr std::uint32_t width = group.code("width");
inline constexpr std::uint32_t height = group.code("height");
inline constexpr std::uint32_t offset_x = group.code("offset_x");
inline constexpr std::uint32_t offset_y = group.code("offset_y");
}  // namespace value_mode

namespace grad_dir {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "grad_dir");
// The number behind none is in the table's row and not visible here. Write grad_dir::none instead
// of assuming zero, so that the code still holds if the row changes.
inline constexpr std::uint32_t none = group.code("none");
inline constexpr std::uint32_t vertical = group.code("vertical");
inline constexpr std::uint32_t horizontal = group.code("horizontal");
}  // namespace grad_dir

namespace stroke_mode {
// state_text_align has a center as well. If the group text named that group by mistake, center
// would still resolve, and the error would show only at a name such as inside.
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "stroke_mode");
inline constexpr std::uint32_t inside = group.code("inside");
inline constexpr std::uint32_t center = group.code("center");
inline constexpr std::uint32_t outside = group.code("outside");
}  // namespace stroke_mode

namespace image_fit {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "image_fit");
inline constexpr std::uint32_t stretch = group.code("stretch");
inline constexpr std::uint32_t contain = group.code("contain");
inline constexpr std::uint32_t cover = group.code("cover");
// KRB1 has a value called native too, in its anim_patch_magic group, where it is a number made
// from the letters KRAW. The two have nothing in common but the word.
inline constexpr std::uint32_t native = group.code("native");
}  // namespace image_fit

namespace image_fit_flag {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "image_fit_flag");
// vector and vector_opacity are also features. The flag is a number for a record and the feature a
// version, and in this header neither follows from the other, so a change to one calls for a look
// at the other.
inline constexpr std::uint32_t vector = group.code("vector");
inline constexpr std::uint32_t tint = group.code("tint");
inline constexpr std::uint32_t vector_opacity = group.code("vector_opacity");
inline constexpr std::uint32_t rotation_subdegree = group.code("rotation_subdegree");
inline constexpr std::uint32_t rotation_smooth = group.code("rotation_smooth");
inline constexpr std::uint32_t warp = group.code("warp");
inline constexpr std::uint32_t rotation_edge_aa = group.code("rotation_edge_aa");
}  // namespace image_fit_flag

namespace procedural_kind {
// Some names extend another, as carousel_tilt and carousel_perspective extend carousel, or
// shimmer_soft extends shimmer. Each is nevertheless a code looked up by its full name, so a
// switch over the kinds needs a case for each one and cannot rely on the base name to cover the
// rest.
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "procedural_kind");
inline constexpr std::uint32_t pulse = group.code("pulse");
inline constexpr std::uint32_t ring = group.code("ring");
inline constexpr std::uint32_t liquid = group.code("liquid");
inline constexpr std::uint32_t shimmer = group.code("shimmer");
inline constexpr std::uint32_t carousel = group.code("carousel");
inline constexpr std::uint32_t energy_orb = group.code("energy_orb");
inline constexpr std::uint32_t fusion_orb = group.code("fusion_orb");
inline constexpr std::uint32_t carousel_tilt = group.code("carousel_tilt");
inline constexpr std::uint32_t carousel_perspective = group.code("carousel_perspective");
inline constexpr std::uint32_t flip_card = group.code("flip_card");
inline constexpr std::uint32_t shimmer_soft = group.code("shimmer_soft");
inline constexpr std::uint32_t shimmer_diagonal = group.code("shimmer_diagonal");
}  // namespace procedural_kind

namespace scene_flag {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "scene_flag");
// tile_index and templates are names of sections as well. The flag is a number and the section
// handle a SectionSpec, so emitting the section and setting the flag are two separate steps for a
// writer.
inline constexpr std::uint32_t tile_index = group.code("tile_index");
inline constexpr std::uint32_t templates = group.code("templates");
inline constexpr std::uint32_t swipe_disabled = group.code("swipe_disabled");
inline constexpr std::uint32_t swipe_target_excluded = group.code("swipe_target_excluded");
}  // namespace scene_flag

namespace state {
// The values here describe how a word is divided, not choices between states: a shift and a mask
// for the alignment, and the same for the kind. Check the rows before combining them. For
// instance, with a shift of 4, a mask of 0x30 applies before shifting, while a mask of 0x3 applies
// after shifting right; using the wrong order gives a wrong result.
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "state");
inline constexpr std::uint32_t text_align_shift = group.code("text_align_shift");
inline constexpr std::uint32_t kind_shift = group.code("kind_shift");
inline constexpr std::uint32_t text_align_mask = group.code("text_align_mask");
inline constexpr std::uint32_t kind_mask = group.code("kind_mask");
}  // namespace state

namespace state_flag {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "state_flag");
// visible is a value in state_flag, state_kind, bind_type and timeline_value_type. Here it belongs
// to a set of flags, in the others to a list of kinds or types, so the number from one group is
// not a substitute for another.
inline constexpr std::uint32_t visible = group.code("visible");
// The same idea can be spelled differently between groups: text_ellipsis here but ellipsis in
// bind_flag, while text_wrap is the same in both. When a line is copied across, both the variable
// and the quoted name may need to change.
inline constexpr std::uint32_t text_ellipsis = group.code("text_ellipsis");
inline constexpr std::uint32_t text_wrap = group.code("text_wrap");
}  // namespace state_flag

namespace state_kind {
// color, text, visible and resource are shared with bind_type, but this group has unknown and
// value, and bind_type has i32. Translate between the two by name, case by case; a cast of the
// number would rely on two groups of rows staying aligned.
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "state_kind");
inline constexpr std::uint32_t unknown = group.code("unknown");
inline constexpr std::uint32_t value = group.code("value");
inline constexpr std::uint32_t color = group.code("color");
inline constexpr std::uint32_t text = group.code("text");
inline constexpr std::uint32_t visible = group.code("visible");
inline constexpr std::uint32_t resource = group.code("resource");
}  // namespace state_kind

namespace state_text_align {
// These are bare alignment codes, without a position in a word. The shifts are kept elsewhere, as
// state::text_align_shift and bind_text_align::shift. For instance, a code of 2 with a shift of 4
// is stored as 2 << 4 = 32, so comparing the stored word with the bare code would fail.
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "state_text_align");
inline constexpr std::uint32_t left = group.code("left");
inline constexpr std::uint32_t center = group.code("center");
inline constexpr std::uint32_t right = group.code("right");
}  // namespace state_text_align

namespace bind_type {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "bind_type");
inline constexpr std::uint32_t i32 = group.code("i32");
inline constexpr std::uint32_t color = group.code("color");
inline constexpr std::uint32_t text = group.code("text");
inline constexpr std::uint32_t resource = group.code("resource");
inline constexpr std::uint32_t visible = group.code("visible");
}  // namespace bind_type

namespace bind_flag {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "bind_flag");
inline constexpr std::uint32_t input = group.code("input");
// The mask for the alignment is in this group, but its shift is in bind_text_align. Moving the
// alignment within the word therefore means editing rows in two groups, and a change to only one
// would cut off or misread the code.
inline constexpr std::uint32_t align_mask = group.code("align_mask");
inline constexpr std::uint32_t ellipsis = group.code("ellipsis");
inline constexpr std::uint32_t text_wrap = group.code("text_wrap");
}  // namespace bind_flag

namespace bind_text_align {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "bind_text_align");
inline constexpr std::uint32_t shift = group.code("shift");
}  // namespace bind_text_align

namespace resource_kind {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "resource_kind");
inline constexpr std::uint32_t image = group.code("image");
inline constexpr std::uint32_t baked_tile = group.code("baked_tile");
inline constexpr std::uint32_t font = group.code("font");
inline constexpr std::uint32_t anim = group.code("anim");
}  // namespace resource_kind

namespace resource_ref_flag {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "resource_ref_flag");
// Both values concern fonts, while the kind of a resource is given by resource_kind. res_ref has a
// kind and a flags field side by side, so a font flag does not take the place of
// resource_kind::font.
inline constexpr std::uint32_t font_external = group.code("font_external");
inline constexpr std::uint32_t font_auto = group.code("font_auto");
}  // namespace resource_ref_flag

namespace event {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "event");
inline constexpr std::uint32_t none = group.code("none");
inline constexpr std::uint32_t click = group.code("click");
inline constexpr std::uint32_t press = group.code("press");
inline constexpr std::uint32_t release = group.code("release");
// Only the C++ name takes the underscore. The quoted text stays long because that is the table's
// spelling, and long_ inside the quotes would ask for a row of another name.
inline constexpr std::uint32_t long_ = group.code("long");
inline constexpr std::uint32_t value = group.code("value");
inline constexpr std::uint32_t cancel = group.code("cancel");
}  // namespace event

namespace action {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "action");
inline constexpr std::uint32_t none = group.code("none");
inline constexpr std::uint32_t show = group.code("show");
inline constexpr std::uint32_t hide = group.code("hide");
inline constexpr std::uint32_t toggle = group.code("toggle");
inline constexpr std::uint32_t set_text = group.code("set_text");
inline constexpr std::uint32_t set_color = group.code("set_color");
inline constexpr std::uint32_t set_opacity = group.code("set_opacity");
inline constexpr std::uint32_t call = group.code("call");
inline constexpr std::uint32_t goto_ = group.code("goto");
inline constexpr std::uint32_t back = group.code("back");
inline constexpr std::uint32_t set_value = group.code("set_value");
inline constexpr std::uint32_t toggle_value = group.code("toggle_value");
inline constexpr std::uint32_t add_value = group.code("add_value");
inline constexpr std::uint32_t animate_toggle = group.code("animate_toggle");
inline constexpr std::uint32_t set_page = group.code("set_page");
inline constexpr std::uint32_t stack_push = group.code("stack_push");
inline constexpr std::uint32_t stack_pop = group.code("stack_pop");
inline constexpr std::uint32_t drawer_open = group.code("drawer_open");
inline constexpr std::uint32_t drawer_close = group.code("drawer_close");
inline constexpr std::uint32_t require_enabled = group.code("require_enabled");
inline constexpr std::uint32_t play_glow = group.code("play_glow");
// Three groups begin with timeline_ and deal with playing: these actions, the timeline_action_flag
// values and the timeline_clip_flag values. The action says what to do, and its flags and the
// clip's flags are numbers from groups of their own, so do not merge them into one word.
inline constexpr std::uint32_t timeline_play = group.code("timeline_play");
inline constexpr std::uint32_t timeline_pause = group.code("timeline_pause");
inline constexpr std::uint32_t timeline_resume = group.code("timeline_resume");
inline constexpr std::uint32_t timeline_stop = group.code("timeline_stop");
inline constexpr std::uint32_t timeline_seek = group.code("timeline_seek");
}  // namespace action

namespace action_arg_flag {
// A group with a single value goes through group like the larger ones, so a second value added to
// the table needs just one more code line here.
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "action_arg_flag");
inline constexpr std::uint32_t dropdown_text_index = group.code("dropdown_text_index");
}  // namespace action_arg_flag

namespace hit_flag {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "hit_flag");
inline constexpr std::uint32_t template_local = group.code("template_local");
inline constexpr std::uint32_t vis_gated = group.code("vis_gated");
}  // namespace hit_flag

namespace hit_flags_slot {
// bind_text_align also consists of a lone shift, so the group text is the only thing that
// separates the two lookups, and the wrong one would compile. The value is a number of bit
// positions and not a flag: for instance, with a shift of 4 a flag of 1 is stored as 16.
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "hit_flags_slot");
inline constexpr std::uint32_t shift = group.code("shift");
}  // namespace hit_flags_slot

namespace vis_group_flag {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "vis_group_flag");
inline constexpr std::uint32_t match_value = group.code("match_value");
// block_scene_swipe belongs to a visibility group, whereas swipe_disabled in scene_flag belongs to
// the scene. They are separate numbers for separate flags fields, so setting one does not set the
// other.
inline constexpr std::uint32_t block_scene_swipe = group.code("block_scene_swipe");
}  // namespace vis_group_flag

namespace transform_group_flag {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "transform_group_flag");
inline constexpr std::uint32_t static_ = group.code("static");
}  // namespace transform_group_flag

namespace effect_kind {
// command, vis_group and transform_group are also the names of record namespaces above. A variable
// and a namespace cannot share a name in one scope, so these codes could not be declared directly
// in kav::ksb; inside effect_kind they do not clash.
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "effect_kind");
inline constexpr std::uint32_t command = group.code("command");
inline constexpr std::uint32_t vis_group = group.code("vis_group");
inline constexpr std::uint32_t transform_group = group.code("transform_group");
}  // namespace effect_kind

namespace render_effect_kind {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "render_effect_kind");
inline constexpr std::uint32_t color = group.code("color");
inline constexpr std::uint32_t translate_x = group.code("translate_x");
inline constexpr std::uint32_t translate_y = group.code("translate_y");
inline constexpr std::uint32_t width = group.code("width");
inline constexpr std::uint32_t height = group.code("height");
inline constexpr std::uint32_t radius = group.code("radius");
inline constexpr std::uint32_t arc_start = group.code("arc_start");
inline constexpr std::uint32_t arc_sweep = group.code("arc_sweep");
inline constexpr std::uint32_t opacity = group.code("opacity");
inline constexpr std::uint32_t position_x = group.code("position_x");
inline constexpr std::uint32_t position_y = group.code("position_y");
inline constexpr std::uint32_t needle_angle = group.code("needle_angle");
inline constexpr std::uint32_t image_rotation = group.code("image_rotation");
inline constexpr std::uint32_t vector_morph = group.code("vector_morph");
inline constexpr std::uint32_t procedural_parameter = group.code("procedural_parameter");
// opacity and opacity_u8 are two codes, and position_y likewise stands beside position_y1 and
// position_y2. A writer has to pick the exact one: the shorter name does not include the longer
// ones, and confusing them would compile.
inline constexpr std::uint32_t opacity_u8 = group.code("opacity_u8");
inline constexpr std::uint32_t position_y1 = group.code("position_y1");
inline constexpr std::uint32_t position_y2 = group.code("position_y2");
}  // namespace render_effect_kind

namespace behavior_flag {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "behavior_flag");
// A mask covers a part of the word, so a new route has to replace the old one and not be added to
// it. For instance, with a mask of 3, going from route 2 to route 1 by OR alone would leave 3;
// clear the masked bits first, then set the new code.
inline constexpr std::uint32_t route_mask = group.code("route_mask");
inline constexpr std::uint32_t instant = group.code("instant");
inline constexpr std::uint32_t cancel_reset = group.code("cancel_reset");
}  // namespace behavior_flag

namespace behavior_route {
// The alignment groups come with a shift, but neither this group nor behavior_flag has one for the
// route. A new route code therefore has to lie inside route_mask as it stands: with a mask of 3, a
// code of 4 would vanish, since 4 & 3 is 0.
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "behavior_route");
inline constexpr std::uint32_t none = group.code("none");
inline constexpr std::uint32_t hit = group.code("hit");
inline constexpr std::uint32_t range = group.code("range");
}  // namespace behavior_route

namespace timeline_limit {
// These are upper bounds and not choices, carried by the same lookup as the codes. Being
// constants, they can size an array or stand in a static_assert. Declaring them enforces nothing,
// so code that adds clips or tracks has to compare its own count with them.
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "timeline_limit");
inline constexpr std::uint32_t clips = group.code("clips");
inline constexpr std::uint32_t tracks_per_clip = group.code("tracks_per_clip");
}  // namespace timeline_limit

namespace timeline_clip_flag {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "timeline_clip_flag");
inline constexpr std::uint32_t auto_play = group.code("auto_play");
inline constexpr std::uint32_t loop = group.code("loop");
inline constexpr std::uint32_t alternate = group.code("alternate");
inline constexpr std::uint32_t additive = group.code("additive");
}  // namespace timeline_clip_flag

namespace timeline_action_flag {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "timeline_action_flag");
inline constexpr std::uint32_t override_loop = group.code("override_loop");
// timeline_clip_flag has a loop as well. One number is meant for a clip's flags and the other for
// an action's, so building an action's flags from the clip constant would compile but need not set
// the right bit. override_loop is a further flag here that the clip group does not have.
inline constexpr std::uint32_t loop = group.code("loop");
inline constexpr std::uint32_t mask_conflicts = group.code("mask_conflicts");
}  // namespace timeline_action_flag

namespace timeline_interpolation {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "timeline_interpolation");
inline constexpr std::uint32_t step = group.code("step");
inline constexpr std::uint32_t linear = group.code("linear");
inline constexpr std::uint32_t ease_in = group.code("ease_in");
inline constexpr std::uint32_t ease_out = group.code("ease_out");
inline constexpr std::uint32_t ease_in_out = group.code("ease_in_out");
// The key has four bezier_ fields for the shape of this curve. They take up space in timeline_key
// whatever the interpolation is, because a record's size is fixed, so a writer has to decide on
// contents for them with the other codes too.
inline constexpr std::uint32_t cubic_bezier = group.code("cubic_bezier");
}  // namespace timeline_interpolation

namespace timeline_value_type {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "timeline_value_type");
inline constexpr std::uint32_t signed_ = group.code("signed");
inline constexpr std::uint32_t unsigned_ = group.code("unsigned");
inline constexpr std::uint32_t visible = group.code("visible");
inline constexpr std::uint32_t color = group.code("color");
// boolean takes no underscore because only bool is a keyword, unlike signed and unsigned above.
// The quoted names are the table's spelling in all three cases.
inline constexpr std::uint32_t boolean = group.code("boolean");
}  // namespace timeline_value_type

namespace rig_limit {
// As with timeline_limit, these are numbers to compare against. The three are independent: a rig
// can stay within joints and constraints and still exceed active_ik, so test each one.
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "rig_limit");
inline constexpr std::uint32_t active_ik = group.code("active_ik");
inline constexpr std::uint32_t joints = group.code("joints");
inline constexpr std::uint32_t constraints = group.code("constraints");
}  // namespace rig_limit

namespace rig_joint_flag {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "rig_joint_flag");
inline constexpr std::uint32_t target_subdegree = group.code("target_subdegree");
// The target slot fields of rig_joint are part of every joint record, since the layout does not
// change with the flags. has_target is a separate piece of information, so filling those fields
// does not set it.
inline constexpr std::uint32_t has_target = group.code("has_target");
}  // namespace rig_joint_flag

namespace rig_constraint_kind {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "rig_constraint_kind");
inline constexpr std::uint32_t couple = group.code("couple");
inline constexpr std::uint32_t aim = group.code("aim");
// look_at_x and look_at_y are two codes, and a rig_constraint record has a single kind field. One
// record can therefore hold only one of them, and a joint that needs both takes two records, which
// count separately against rig_limit::constraints.
inline constexpr std::uint32_t look_at_x = group.code("look_at_x");
inline constexpr std::uint32_t look_at_y = group.code("look_at_y");
}  // namespace rig_constraint_kind

namespace rig_constraint_target {
// These short names occur as fields too, for instance in glyph_run_glyph. Keep the full qualifier
// where a code is used, because a using-directive for both namespaces would make the bare names
// ambiguous.
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "rig_constraint_target");
inline constexpr std::uint32_t rotation = group.code("rotation");
inline constexpr std::uint32_t x = group.code("x");
inline constexpr std::uint32_t y = group.code("y");
inline constexpr std::uint32_t morph = group.code("morph");
}  // namespace rig_constraint_target

}  // namespace kav::ksb
