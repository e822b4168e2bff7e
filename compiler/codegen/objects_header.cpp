// `<scene>_objects.h`: the banner, the includes, the component, slot-count,
// bind-id and property key macros, then the sections written by the other
// files of this folder in their fixed order. Every function of the header is
// printed here from its record, which the header also returns, so readers of
// its declarations never search its text. Every authored name reaches the
// text through to_upper_c_name or to_c_identifier and is registered, so two
// names that meet in one C name refuse the header instead of breaking the
// application's build.

#include "compiler/codegen/objects_header_writer.h"
#include "compiler/codegen/scene_header_detail.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>
#include <vector>

#include "compiler/support/hash.h"
#include "compiler/support/text.h"

namespace kav::codegen_detail {

std::string hex8(std::uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08Xu", static_cast<unsigned>(value));
  return buffer;
}

std::string hash_literal(std::string_view name) { return hex8(fnv1a32(name)); }

std::string concat_pieces(std::initializer_list<std::string_view> pieces) {
  std::size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  std::string out;
  out.reserve(size);
  for (std::string_view piece : pieces) out += piece;
  return out;
}

bool starts_with_kav_internal(std::string_view name) { return name.starts_with("__kav_"); }

HeaderWriter::HeaderWriter(const ObjectsHeaderInput& in)
    : input(in),
      sym(to_c_identifier(in.symbol)),
      symbol_upper(to_upper_c_name(in.symbol)),
      scene_upper(to_upper_c_name(in.scene_name)) {
  for (const RetainedComponent& c : in.components) by_input.push_back(&c);
  by_name = by_input;
  std::stable_sort(by_name.begin(), by_name.end(),
                   [](const RetainedComponent* a, const RetainedComponent* b) { return a->name < b->name; });
  // Each key hashed once rather than at every comparison of the sort.
  std::vector<std::pair<std::uint32_t, const RetainedComponent*>> keyed;
  keyed.reserve(by_input.size());
  for (const RetainedComponent* c : by_input) keyed.emplace_back(fnv1a32(c->name), c);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  by_key.reserve(keyed.size());
  for (const auto& [key, c] : keyed) by_key.push_back(c);
}

bool HeaderWriter::has_object_key(const RetainedComponent& c) { return !c.name.starts_with("__"); }

bool HeaderWriter::has_wrappers(const RetainedComponent& c) { return c.theme || has_object_key(c); }

bool HeaderWriter::is_part(const RetainedComponent& c) { return !has_object_key(c); }

std::string HeaderWriter::ident(const RetainedComponent& c) const { return to_c_identifier(c.name); }

std::string HeaderWriter::table_name(std::string_view family, const RetainedComponent& c) const {
  if (!is_part(c)) return concat_pieces({"kav_obj_", family, "_", sym, "_", ident(c)});
  return concat_pieces({"kav_obj_part_", family, "_", sym, "_", to_c_identifier(published_name(c.name))});
}

std::string HeaderWriter::prefix(const RetainedComponent& c) const {
  return c.theme ? scene_c_prefix(input.symbol) + "_theme" : object_c_prefix(input.symbol, c.name);
}

std::string HeaderWriter::key_expr(const RetainedComponent& c) const {
  if (c.theme) return "KAV_THEME_KEY_" + scene_upper;
  if (has_object_key(c)) return "KAV_OBJ_KEY_" + to_upper_c_name(c.name);
  return hash_literal(c.name);
}

std::string HeaderWriter::label(const RetainedComponent& c) const {
  return c.theme ? std::string("theme") : comment_safe_c_text(c.name);
}

CNameOwner HeaderWriter::owner(const RetainedComponent& c) const {
  std::string label = (c.theme ? "theme component " : "component ") + quote_name(c.name);
  if (c.theme) return CNameOwner(std::move(label));
  return CNameOwner(std::move(label), CNameSource{CNameSource::Kind::Object, c.name});
}

CNameOwner HeaderWriter::owner(const RetainedComponent& c, const ComponentProperty& p) const {
  return owner(c).part("property " + quote_name(p.name));
}

std::string HeaderWriter::property_key(std::string_view name) const {
  if (!starts_with_kav_internal(name) && property_keys.contains(std::string(name))) {
    return "KAV_PROP_KEY_" + to_upper_c_name(name);
  }
  return hash_literal(name);
}

std::string HeaderWriter::component_key_by_name(std::string_view name) const {
  for (const RetainedComponent* c : by_input) {
    if (c->name == name && !c->theme && has_object_key(*c)) return key_expr(*c);
  }
  return hash_literal(name);
}

const std::string& HeaderWriter::claim(const std::string& name, const CNameOwner& who,
                                       std::optional<std::string> value) {
  const std::string& claimed = names.claim(name, who, std::move(value));
  // The first refusal of the header is kept, whichever check made it.
  if (names.error() && !error) {
    error = names.error();
    collision = names.refusal()->collision;
  }
  return claimed;
}

std::int64_t HeaderWriter::in_range(std::int64_t value, std::int64_t lo, std::int64_t hi,
                                    std::string_view field, const RetainedComponent& c) {
  if (value < lo || value > hi) {
    refuse(std::string(field) + " of " + owner(c).label + " is " + std::to_string(value) +
           ", which does not fit its C field (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
  }
  return value;
}

void HeaderWriter::refuse(std::string message) {
  if (!error) error = Error{ErrorKind::InvalidInput, std::move(message), 0};
}

constexpr std::string_view kFunctionStorage = "static inline ";

void print_c_function(const CFunction& function, std::vector<std::string>& lines) {
  if (function.one_line) {
    std::string line(kFunctionStorage);
    for (const std::string& piece : function.head) line += piece;
    line += " {";
    for (const std::string& piece : function.body) line += " " + piece;
    line += " }";
    lines.push_back(std::move(line));
    return;
  }
  for (std::size_t i = 0; i < function.head.size(); ++i)
    lines.push_back(i == 0 ? std::string(kFunctionStorage) + function.head[i] : function.head[i]);
  lines.emplace_back("{");
  lines.insert(lines.end(), function.body.begin(), function.body.end());
  lines.emplace_back("}");
}

void HeaderWriter::define(std::vector<std::string>& lines, CFunction function) {
  print_c_function(function, lines);
  functions.push_back(std::move(function));
}

const ComponentProperty* first_property_named(const RetainedComponent& c, std::string_view name) {
  for (const ComponentProperty& p : c.properties) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

namespace {

bool uses_dynamic_resource(const ObjectsHeaderInput& in, const RetainedComponent& c) {
  if (c.type != "image") return false;
  for (const ComponentProperty& p : c.properties) {
    if (p.name != "resource") continue;
    for (const auto& [name, bind] : in.dynamic_image_binds) {
      if (bind == p.bind) return true;
    }
  }
  return false;
}

void write_key_macros(HeaderWriter& w, std::vector<std::string>& lines) {
  for (const RetainedComponent* c : w.by_name) {
    const std::string hash = hash_literal(c->name);
    if (HeaderWriter::has_object_key(*c)) {
      // Above the key the application looks the object up by: which use made it.
      if (const auto made = w.input.made_by.find(c->name); made != w.input.made_by.end())
        lines.push_back("/* " + comment_safe_c_text(c->name) + ": " + comment_safe_c_text(made->second) + " */");
      const std::string macro = "KAV_OBJ_KEY_" + to_upper_c_name(c->name);
      lines.push_back("#define " + w.claim(macro, w.owner(*c), hash) + " " + hash);
    }
    // The wrappers and the directory name the theme by its theme key, so a
    // theme component gets it whatever its name.
    if (c->theme) {
      const std::string macro = "KAV_THEME_KEY_" + w.scene_upper;
      lines.push_back("#define " + w.claim(macro, w.owner(*c), hash) + " " + hash);
    }
  }
  lines.emplace_back();

  const std::uint64_t grid = count_list_row_slots(w.input.components, 0);
  const std::uint64_t dynamic = w.input.dynamic_image_slots;
  const std::string scene_owner = "scene " + quote_name(w.input.symbol);
  const std::string grid_macro = "KAV_" + w.symbol_upper + "_GRID_IMAGE_SLOTS";
  const std::string dynamic_macro = "KAV_" + w.symbol_upper + "_DYNAMIC_IMAGE_SLOTS";
  lines.push_back("#define " + w.claim(grid_macro, scene_owner, std::to_string(grid)) + " " +
                  std::to_string(grid));
  lines.push_back("#define " + w.claim(dynamic_macro, scene_owner, std::to_string(dynamic)) + " " +
                  std::to_string(dynamic));
  lines.emplace_back();

  static constexpr std::string_view kLegacyProperties[] = {"value",   "color",   "text",   "resource",
                                                           "visible", "checked", "enabled"};
  for (const RetainedComponent* c : w.by_name) {
    if (c->theme || !HeaderWriter::has_object_key(*c)) continue;
    for (std::string_view name : kLegacyProperties) {
      const ComponentProperty* p = first_property_named(*c, name);
      if (p == nullptr) continue;
      const std::string macro = "KAV_OBJ_" + to_upper_c_name(c->name) + "_" + to_upper_c_name(name);
      const std::string value = std::to_string(p->bind);
      lines.push_back("#define " + w.claim(macro, w.owner(*c, *p), value) + " " + value);
    }
  }
  lines.emplace_back();
}

// The property keys of every component, plus those the generated code itself
// names (positions for reflow, hand angles for clocks): a key used in a
// wrapper must be defined even when no component lists that property.
void write_property_key_macros(HeaderWriter& w, std::vector<std::string>& lines) {
  std::map<std::string, CNameOwner> owners;  // name -> first owner
  for (const RetainedComponent* c : w.by_input) {
    for (const ComponentProperty& p : c->properties) {
      if (!starts_with_kav_internal(p.name)) owners.emplace(p.name, w.owner(*c, p));
    }
    if (c->layout) owners.emplace(c->layout->vertical ? "y" : "x", w.owner(*c).part("the reflow"));
    if (c->type == "clock" && !c->theme) {
      for (const char* hand : {"hour_angle", "minute_angle", "second_angle"}) {
        owners.emplace(hand, w.owner(*c).part("the clock wrapper"));
      }
    }
  }
  for (const auto& [name, who] : owners) {
    const std::string macro = "KAV_PROP_KEY_" + to_upper_c_name(name);
    const std::string hash = hash_literal(name);
    w.claim(macro, who, hash);
    w.property_keys.insert(name);
    lines.push_back("#ifndef " + macro + "\n#define " + macro + " " + hash + "\n#endif");
  }
  lines.emplace_back();
}

}  // namespace

const char* property_kind_name(const RetainedComponent& c, std::string_view name) {
  if (c.theme) return "KAV_COMPONENT_PROP_COLOR";
  if (name == "text") return "KAV_COMPONENT_PROP_TEXT";
  if (name == "color" || name == "fg_color" || name == "track_color") return "KAV_COMPONENT_PROP_COLOR";
  if (name == "visible") return "KAV_COMPONENT_PROP_VISIBLE";
  if (name == "checked") return "KAV_COMPONENT_PROP_CHECKED";
  if (name == "enabled") return "KAV_COMPONENT_PROP_ENABLED";
  if (name == "resource") return "KAV_COMPONENT_PROP_RESOURCE";
  return "KAV_COMPONENT_PROP_VALUE";
}

void write_property_tables(HeaderWriter& w, std::vector<std::string>& lines) {
  for (const RetainedComponent* c : w.by_name) {
    if (c->properties.empty()) continue;
    const std::string table = w.table_name("props", *c);
    lines.push_back("static const kav_component_prop_t " + w.claim(table, w.owner(*c)) + "[] = {");
    std::vector<const ComponentProperty*> sorted;
    for (const ComponentProperty& p : c->properties) sorted.push_back(&p);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ComponentProperty* a, const ComponentProperty* b) { return a->name < b->name; });
    for (const ComponentProperty* p : sorted) {
      const std::string& t = p->value_type;
      const char* value_type = t == "i32"     ? "KAV_VALUE_I32"
                               : t == "bool"  ? "KAV_VALUE_BOOL"
                               : t == "color" ? "KAV_VALUE_COLOR"
                                              : "KAV_VALUE_U32";
      const std::string& s = p->storage;
      const char* storage = s == "u32"        ? "KAV_PROPERTY_STORAGE_U32"
                            : s == "text"     ? "KAV_PROPERTY_STORAGE_TEXT"
                            : s == "color"    ? "KAV_PROPERTY_STORAGE_COLOR"
                            : s == "visible"  ? "KAV_PROPERTY_STORAGE_VISIBLE"
                            : s == "resource" ? "KAV_PROPERTY_STORAGE_RESOURCE"
                                              : "KAV_PROPERTY_STORAGE_I32";
      const std::string& k = p->codec;
      const char* codec = k == "bool_0_1"      ? "KAV_PROPERTY_CODEC_BOOL_0_1"
                          : k == "bool_0_100"  ? "KAV_PROPERTY_CODEC_BOOL_0_100"
                          : k == "range_0_100" ? "KAV_PROPERTY_CODEC_RANGE_0_100"
                                               : "KAV_PROPERTY_CODEC_DIRECT";
      const auto property_ref = static_cast<std::uint16_t>(p->property_index + 1);
      lines.push_back(std::string("    { .prop = ") + property_kind_name(*c, p->name) +
                      ", .reserved = 0, .bind = " + std::to_string(p->bind) +
                      ", .property_ref = " + std::to_string(property_ref) + ", .value_type = " + value_type +
                      ", .storage = " + storage + ", .codec = " + codec +
                      ", .flags = 0, .reserved2 = 0, .key = " + w.property_key(p->name) +
                      ", .min_value = " + hex8(static_cast<std::uint32_t>(p->min_value)) +
                      ", .max_value = " + hex8(static_cast<std::uint32_t>(p->max_value)) + " },");
    }
    lines.push_back("};");
  }
  lines.emplace_back();
}

}  // namespace kav::codegen_detail

namespace kav {

using codegen_detail::HeaderWriter;

std::string CFunction::prototype() const {
  std::string out;
  for (const std::string& line : head) {
    std::size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      const std::size_t start = i;
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      if (i == start) continue;
      if (!out.empty()) out += ' ';
      out.append(line, start, i - start);
    }
  }
  out += ';';
  return out;
}

std::string CFunction::declaration() const { return std::string(codegen_detail::kFunctionStorage) + prototype(); }

namespace codegen_detail {

std::expected<ObjectsHeader, HeaderRefusal> plan_objects_header(const ObjectsHeaderInput& input) {
  HeaderWriter w(input);
  std::vector<std::string> lines{"/*",
                                 " * Component directory for scene " + comment_safe_c_text(input.scene_name) + ".",
                                 " * KAV_OBJ_KEY_<name>: stable component key (kav_component_find).",
                                 " * KAV_OBJ_<name>_<prop>: the property's bind id (advanced/legacy).",
                                 " * Generated by kavc. Do not edit.",
                                 " */",
                                 "",
                                 "#pragma once",
                                 "",
                                 "#include \"mub_kav.h\"",
                                 ""};
  const bool needs_malloc = std::any_of(input.components.begin(), input.components.end(),
                                        [](const RetainedComponent& c) { return c.layout && c.layout->children.size() > 32; });
  if (needs_malloc) lines.insert(lines.end(), {"#include <stdlib.h>", ""});
  if (input.components.empty()) {
    lines.insert(lines.end(), {"/* No runtime-retained components in this scene.",
                               " * For a generated typed control API, give the authored object a",
                               " * stable name and a runtime property (bind/dynamic field). */",
                               ""});
  } else {
    bool extension = false;
    bool assets = false;
    for (const RetainedComponent& c : input.components) {
      extension = extension || codegen_detail::uses_dynamic_resource(input, c);
      if (c.type == "image") {
        assets = assets || codegen_detail::first_property_named(c, "image") != nullptr ||
                 input.dynamic_image_binds.contains(c.name);
      }
    }
    if (extension) lines.insert(lines.end(), {"#include \"mub_kav_extension.h\"", ""});
    if (assets) lines.insert(lines.end(), {"#include \"mub_kav_assets.h\"", ""});
    codegen_detail::write_key_macros(w, lines);
    codegen_detail::write_property_key_macros(w, lines);
    // The wrappers name the property keys, so they follow the key macros.
    codegen_detail::write_typed_api(w, lines);
    codegen_detail::write_property_tables(w, lines);
    codegen_detail::write_config_tables(w, lines);
    // The directory refers to the tables above it.
    codegen_detail::write_component_directory(w, lines);
    codegen_detail::write_visibility_and_charts(w, lines);
    codegen_detail::write_reflow_helpers(w, lines);
  }
  if (w.error) return std::unexpected(HeaderRefusal{*w.error, w.collision});
  ObjectsHeader header;
  // Sized once: the header of a scene of many components runs to megabytes.
  std::size_t size = lines.size();
  for (const std::string& line : lines) size += line.size();
  header.text.reserve(size);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) header.text += '\n';
    header.text += lines[i];
  }
  header.names = w.names.take_names();
  header.functions = std::move(w.functions);
  return header;
}

}  // namespace codegen_detail

Result<ObjectsHeader> build_objects_header(const ObjectsHeaderInput& input) {
  std::expected<ObjectsHeader, HeaderRefusal> planned = codegen_detail::plan_objects_header(input);
  if (!planned) return std::unexpected(std::move(planned.error().error));
  return std::move(*planned);
}

Result<std::string> component_directory_header(const ObjectsHeaderInput& input) {
  Result<ObjectsHeader> header = build_objects_header(input);
  if (!header) return std::unexpected(header.error());
  return std::move(header->text);
}

std::uint64_t grid_image_slots(const RetainedComponent& c) {
  if (!c.grid || c.grid->resource_slot == 0xFFFF || c.grid->cell_height == 0) return 0;
  const std::uint64_t pitch = std::uint64_t{c.grid->cell_height} + c.grid->row_gap;
  const std::uint64_t rows = (std::uint64_t{c.grid->list.height} + pitch - 1) / pitch;
  return std::uint64_t{c.grid->columns} * (rows + 3);
}

std::uint64_t count_list_row_slots(std::span<const RetainedComponent> components, std::uint64_t start) {
  std::uint64_t total = 0;
  for (const RetainedComponent& c : components) total += grid_image_slots(c);
  return start + total;
}

}  // namespace kav
