// The component directory: the entries the runtime searches by key (so they
// are sorted by key hash), and the routes from a bind id or property
// reference of a component's `value` property back to its entry. A route
// table is written only when it has rows, and the directory then says NULL.

#include <map>

#include "compiler/codegen/objects_header_writer.h"

namespace kav::codegen_detail {
namespace {

// The option binds are tested before the type, because a dropdown with bound option texts also has
// the type "dropdown" and would otherwise get the plain kind. Types without a line of their own
// become GENERIC.
const char* directory_kind(const RetainedComponent& c) {
  const std::string& t = c.type;
  if (c.dropdown && !c.dropdown->option_text_binds.empty()) return "KAV_COMPONENT_KIND_DROPDOWN_DYNAMIC";
  if (t == "arc" || t == "slider" || t == "progress") return "KAV_COMPONENT_KIND_RANGE";
  if (t == "list") return "KAV_COMPONENT_KIND_LIST";
  if (t == "grid") return "KAV_COMPONENT_KIND_GRID";
  if (t == "wheel") return "KAV_COMPONENT_KIND_WHEEL";
  if (t == "drawer") return "KAV_COMPONENT_KIND_DRAWER";
  if (t == "toggle") return "KAV_COMPONENT_KIND_TOGGLE";
  if (t == "dropdown") return "KAV_COMPONENT_KIND_DROPDOWN";
  if (t == "page_flow") return "KAV_COMPONENT_KIND_PAGE_FLOW";
  if (t == "stackview") return "KAV_COMPONENT_KIND_STACK_VIEW";
  if (t == "message_list") return "KAV_COMPONENT_KIND_MESSAGE_LIST";
  return "KAV_COMPONENT_KIND_GENERIC";
}

// The configuration the entry points to: only tables that were written (a
// theme component's list is not).
std::string directory_config(const HeaderWriter& w, const RetainedComponent& c) {
  // The first record that is set decides, so a component with both a grid and a list record points
  // to its grid table.
  if (c.dropdown) return "&" + w.table_name("dropdown", c);
  if (c.message_list) return "&" + w.table_name("message_list", c);
  if (c.grid) return "&" + w.table_name("grid", c);
  // A theme component's list falls through to the tests below and ends as NULL when no other
  // record is set.
  if (c.list && !c.theme) return "&" + w.table_name("list", c);
  if (c.drawer) return "&" + w.table_name("drawer", c);
  if (c.range) return "&" + w.table_name("range", c);
  if (c.page_flow) return "&" + w.table_name("page_flow", c);
  if (c.stack_view) return "&" + w.table_name("stack_view", c);
  return "NULL";
}

}  // namespace

// Routes hold positions in w.by_key, so the entries must be printed in that same order. The tables
// are written before the directory because a C initializer can only name what is already declared.
void write_component_directory(HeaderWriter& w, std::vector<std::string>& lines) {
  // The maps give rows in ascending order with each id once. emplace keeps the first entry: if
  // entries 2 and 5 both have bind 7, the route is 7 to 2.
  std::map<std::uint16_t, std::size_t> bind_routes;
  std::map<std::uint16_t, std::size_t> property_routes;
  for (std::size_t entry = 0; entry < w.by_key.size(); ++entry) {
    const ComponentProperty* value = first_property_named(*w.by_key[entry], "value");
    // A component without a "value" property gets no route but still has its entry.
    if (value == nullptr) continue;
    bind_routes.emplace(value->bind, entry);
    // References count from one: property index 0 is written as 1, index 4 as 5.
    property_routes.emplace(static_cast<std::uint16_t>(value->property_index + 1), entry);
  }

  // These names belong to the whole scene, so the scene and not a component is given as their
  // owner.
  const std::string scene_owner = "scene " + quote_name(w.input.symbol);
  const std::string entries = w.claim("kav_obj_entries_" + w.sym, scene_owner);
  lines.push_back("static const kav_component_entry_t " + entries + "[] = {");
  for (const RetainedComponent* c : w.by_key) {
    // NULL goes with a prop_count of 0, as both come from the same list.
    const std::string props = c->properties.empty() ? "NULL" : w.table_name("props", *c);
    // The count goes through in_range with the bounds 0 to 0xFFFF and the component it belongs to.
    lines.push_back("    { .key = " + w.key_expr(*c) + ", .kind = " + directory_kind(*c) +
                    ", .prop_count = " +
                    std::to_string(w.in_range(static_cast<std::int64_t>(c->properties.size()), 0, 0xFFFF,
                                              "property count", *c)) +
                    ", .reserved = 0,");
    lines.push_back("      .props = " + props + ", .config = " + directory_config(w, *c) + ", }, /* " +
                    comment_safe_c_text(c->type) + ": " + w.label(*c) + " */");
  }
  lines.emplace_back("};");
  lines.emplace_back();

  // Stays NULL with a count of 0 when there are no rows, because standard C has no array of zero
  // elements. The property routes below follow the same rule.
  std::string routes = "NULL";
  if (!bind_routes.empty()) {
    routes = w.claim("kav_obj_routes_" + w.sym, scene_owner);
    lines.push_back("static const kav_component_route_t " + routes + "[] = {");
    for (const auto& [bind, entry] : bind_routes) {
      lines.push_back("    { .bind = " + std::to_string(bind) + ", .entry = " + std::to_string(entry) + " },");
    }
    lines.emplace_back("};");
    lines.emplace_back();
  }
  std::string property_table = "NULL";
  if (!property_routes.empty()) {
    property_table = w.claim("kav_obj_property_routes_" + w.sym, scene_owner);
    lines.push_back("static const kav_component_property_route_t " + property_table + "[] = {");
    for (const auto& [ref, entry] : property_routes) {
      lines.push_back("    { .property_ref = " + std::to_string(ref) + ", .entry = " + std::to_string(entry) + " },");
    }
    lines.emplace_back("};");
    lines.emplace_back();
  }
  // Each count is the size of the container its rows were printed from, so table and count cannot
  // drift apart.
  lines.push_back("static const kav_component_directory_t " + w.claim("kav_obj_directory_" + w.sym, scene_owner) +
                  " = {");
  lines.push_back("    .entries = " + entries + ", .count = " + std::to_string(w.by_key.size()) + ",");
  lines.push_back("    .routes = " + routes + ", .route_count = " + std::to_string(bind_routes.size()) + ",");
  lines.push_back("    .property_routes = " + property_table +
                  ", .property_route_count = " + std::to_string(property_routes.size()) + ",");
  lines.emplace_back("};");
  lines.emplace_back();
}

}  // namespace kav::codegen_detail
