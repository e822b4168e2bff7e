#pragma once
// The state shared by the sections of one objects header: the component
// orders, the C names derived from authored names, and the register of every
// C name written, which refuses two authored names that meet in one C name.
// Private to compiler/codegen.

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/codegen/c_name_register.h"
#include "compiler/codegen/codegen.h"
#include "compiler/support/text.h"

namespace kav::codegen_detail {

class HeaderWriter {
 public:
  explicit HeaderWriter(const ObjectsHeaderInput& input);

  const ObjectsHeaderInput& input;
  std::string sym;           ///< identifier form of the scene symbol
  std::string symbol_upper;  ///< macro form of the scene symbol
  std::string scene_upper;   ///< macro form of the scene name
  std::vector<const RetainedComponent*> by_name;  ///< name order
  std::vector<const RetainedComponent*> by_key;   ///< directory order
  std::vector<const RetainedComponent*> by_input;
  /// Property names whose KAV_PROP_KEY_ macro the header defines.
  std::set<std::string> property_keys;

  /// Whether the component has a KAV_OBJ_KEY_ macro (a name that does not begin with "__").
  static bool has_object_key(const RetainedComponent& c);
  /// The component gets typed wrappers (not a "__" name, or the theme).
  static bool has_wrappers(const RetainedComponent& c);
  /// One of the compiler's own parts (a composite's label or panel, the theme): a name that
  /// begins with "__". The firmware never calls them: they get no helpers, and their tables
  /// are named without the "__" (see table_name).
  static bool is_part(const RetainedComponent& c);
  std::string ident(const RetainedComponent& c) const;    ///< to_c_identifier(name)
  /// "kav_obj_<family>_<sym>_<name>" for an authored component; for a part
  /// "kav_obj_part_<family>_<sym>_<name without its "__">", a family no authored name reaches.
  std::string table_name(std::string_view family, const RetainedComponent& c) const;
  std::string prefix(const RetainedComponent& c) const;   ///< kav_<sym>_<name> or kav_<sym>_theme
  std::string key_expr(const RetainedComponent& c) const;  ///< macro or hash literal
  std::string label(const RetainedComponent& c) const;    ///< comment-safe label
  /// The component as messages name it, standing for its object (the theme for none).
  CNameOwner owner(const RetainedComponent& c) const;
  CNameOwner owner(const RetainedComponent& c, const ComponentProperty& p) const;
  /// The key of a property, as the macro when the header defines it.
  std::string property_key(std::string_view name) const;
  /// The key of a component by name: its macro when it has one, else the hash.
  std::string component_key_by_name(std::string_view name) const;

  /// Records a C name; a second owner of an identifier, or a macro with a
  /// second value, refuses the header. Returns `name`.
  const std::string& claim(const std::string& name, const CNameOwner& owner,
                           std::optional<std::string> value = std::nullopt);
  /// A refusal unless `value` lies in lo..hi; returns the value for writing.
  std::int64_t in_range(std::int64_t value, std::int64_t lo, std::int64_t hi, std::string_view field,
                        const RetainedComponent& c);
  void refuse(std::string message);
  /// Prints `function` into `lines` and keeps it among the header's functions.
  void define(std::vector<std::string>& lines, CFunction function);

  CNameRegister names;
  std::vector<CFunction> functions;  ///< in the order the header prints them
  std::optional<Error> error;
  std::optional<CNameCollision> collision;  ///< when a collision made `error`
};

/// build_objects_header with a collision's record beside its refusal.
std::expected<ObjectsHeader, HeaderRefusal> plan_objects_header(const ObjectsHeaderInput& input);

/// The pieces one after another, in a buffer sized once.
std::string concat_pieces(std::initializer_list<std::string_view> pieces);
std::string hash_literal(std::string_view name);  ///< 0x%08Xu of the FNV-1a hash
std::string hex8(std::uint32_t value);            ///< 0x%08Xu
bool starts_with_kav_internal(std::string_view name);  ///< "__kav_" prefix
const ComponentProperty* first_property_named(const RetainedComponent& c, std::string_view name);
/// The KAV_COMPONENT_PROP_ kind of a property of `c`.
const char* property_kind_name(const RetainedComponent& c, std::string_view name);

/// Appends the lines of `function`: "static inline " and its head, then "{", its body and
/// "}" on lines of their own, or all on one line.
void print_c_function(const CFunction& function, std::vector<std::string>& lines);

void write_property_tables(HeaderWriter& w, std::vector<std::string>& lines);
void write_config_tables(HeaderWriter& w, std::vector<std::string>& lines);
void write_typed_api(HeaderWriter& w, std::vector<std::string>& lines);
void write_component_directory(HeaderWriter& w, std::vector<std::string>& lines);
void write_visibility_and_charts(HeaderWriter& w, std::vector<std::string>& lines);
void write_reflow_helpers(HeaderWriter& w, std::vector<std::string>& lines);

}  // namespace kav::codegen_detail
