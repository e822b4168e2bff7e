// Where one member of one expanded object comes from: written on the object, passed to a
// component, taken from a component definition or a parameter default, applied by a style,
// resolved from a theme or given as a bounded default. Questions without an answer fall back
// to "generated_or_default" with a null source; nothing here fails.

#include "compiler/authoring/inspection/inspection.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "compiler/frontend/frontend.h"
#include "compiler/authoring/inspection/inspection_internal.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"
#include "compiler/support/json_pointer.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

// Longest text an inspection carries whole, in characters.
constexpr std::size_t kTextViewLimit = 160;
// Member names an object's view lists.
constexpr std::size_t kObjectViewKeys = 32;

// Members of a component use object that stand for the component's root object itself.
constexpr std::array<std::string_view, 5> kUseRootMembers{"x", "y", "name", "parent", "parent_name"};

// A fresh Origin already is the fallback answer. The steps below replace it as a whole when they
// find something and leave it alone otherwise. declared keeps the value as written in the source,
// which may differ from the final value, as a "$" reference or a theme reference does.
struct Origin {
  std::string origin = "generated_or_default";
  nlohmann::json source = nullptr;
  std::optional<nlohmann::json> declared;
};

// The key goes through json_pointer_token because a "/" inside it would otherwise read as one more
// step of the pointer.
std::string object_pointer(std::uint64_t index, std::string_view key) {
  return "/objects/" + std::to_string(index) + "/" + json_pointer_token(key);
}

// Accepts a null array and an index past the end, so the result of json_member can be passed in
// unchecked.
const nlohmann::json* element_at(const nlohmann::json* array, std::uint64_t index) {
  if (array == nullptr || !array->is_array() || index >= array->size()) return nullptr;
  return &(*array)[index];
}

// The declaration inside a component definition: a referenced parameter's argument or
// default, else the definition's own member. Returns false when the definition has no
// member of that name.
bool component_declaration(const ComponentUse& use, const NodeComponent& component, const nlohmann::json* own,
                           std::uint64_t object_index, std::string_view key, Origin& out) {
  // component.member is the position of the object within the definition, not on the screen;
  // object_index is the position of the use object on the screen.
  const nlohmann::json* member = element_at(json_member(use.definition, "objects"), component.member);
  const nlohmann::json* written = member != nullptr ? json_member(*member, key) : nullptr;
  if (written == nullptr) return false;
  const nlohmann::json* params = json_member(use.definition, "params");
  // A text starting with "$" counts as a reference only when the definition has parameters.
  // Otherwise it is reported below as a plain member of the definition.
  if (written->is_string() && written->get_ref<const std::string&>().starts_with("$") &&
      params != nullptr && params->is_array() &&
      !params->empty()) {
    const std::string_view wanted = std::string_view(written->get_ref<const std::string&>()).substr(1);
    for (std::size_t p = 0; p < params->size(); ++p) {
      const std::optional<std::string> name = json_object_name((*params)[p]);
      if (!name || *name != wanted) continue;
      // An argument on the use object wins over the parameter's default. For "$title", the member
      // "title" of the use object is reported first, and failing that a pointer such as
      // "/params/1/default" into the definition.
      if (own != nullptr && json_has_member(*own, *name)) {
        out = Origin{"component_argument", source_reference_json(0, object_pointer(object_index, *name)),
                     (*own)[*name]};
        return true;
      }
      if (const nlohmann::json* fallback = json_member((*params)[p], "default")) {
        out = Origin{"component_definition",
                     inspection::with_pointer_suffix(use.source, "/params/" + std::to_string(p) + "/default"), *fallback};
        return true;
      }
      // The first parameter of that name settles the search. With neither argument nor default,
      // the definition's own member is reported, and declared then holds the "$" text itself.
      break;
    }
  }
  out = Origin{"component_definition",
               inspection::with_pointer_suffix(use.source, "/objects/" + std::to_string(component.member) + "/" +
                                                   json_pointer_token(key)),
               *written};
  return true;
}

// Step 1: the declaration in the scene file or in the component definition.
void find_declaration(const InspectionRecord& record, const InspectionNode& node, std::string_view key,
                      Origin& out) {
  // Without an object index there is no place in the source to point to, so the fallback stays.
  if (node.source.generated || !node.source.object_index) return;
  const std::uint64_t index = *node.source.object_index;
  const nlohmann::json* own = element_at(json_member(record.document, "objects"), index);
  if (node.source.component) {
    // Once the component use is found this branch returns either way. A member that the definition
    // lacks is therefore not looked up on the use object, where the same name could be an
    // argument.
    if (const auto use = record.components.find(node.source.component->name); use != record.components.end()) {
      const bool root_member = std::find(kUseRootMembers.begin(), kUseRootMembers.end(), key) != kUseRootMembers.end();
      // Member 0 is the component's root. For the names in kUseRootMembers the use object has the
      // first say, and the definition is asked only when the use object leaves the name out. These
      // fixed names need no escaping in the pointer.
      if (own != nullptr && node.source.component->member == 0 && root_member && json_has_member(*own, key)) {
        out = Origin{"authored", source_reference_json(0, "/objects/" + std::to_string(index) + "/" + std::string(key)),
                     (*own)[std::string(key)]};
        return;
      }
      (void)component_declaration(use->second, *node.source.component, own, index, key, out);
      return;
    }
  }
  if (own != nullptr && json_has_member(*own, key))
    out = Origin{"authored", source_reference_json(0, object_pointer(index, key)), (*own)[std::string(key)]};
}

// Step 2: a member the object did not have before its style filled it in.
void find_style(const InspectionRecord& record, const InspectionNode& node, std::string_view key, Origin& out) {
  // Runs after find_declaration and overwrites its result. The test on node.fields is what keeps
  // an object's own member from being credited to the style.
  if (!node.style || node.fields.contains(key)) return;
  const nlohmann::json* style = json_member(record.styles, *node.style);
  const nlohmann::json* value = style != nullptr ? json_member(*style, key) : nullptr;
  if (value == nullptr) return;
  out = Origin{"style",
               source_reference_json(0, "/styles/" + json_pointer_token(*node.style) + "/" + json_pointer_token(key)),
               *value};
}

// Must agree with inspection_value_view on limit and unit. Arrays and objects count as incomplete
// even when empty, because their view gives a description in place of the value.
bool value_complete(const nlohmann::json& value) {
  if (value.is_array() || value.is_object()) return false;
  if (value.is_string()) return count_scalars(value.get_ref<const std::string&>()) <= kTextViewLimit;
  return true;
}

}  // namespace

// Scalars and short strings come back unchanged; anything else becomes a small object that
// describes it, which bounds the size of the view.
nlohmann::json inspection_value_view(const nlohmann::json& value) {
  if (value.is_object()) {
    nlohmann::json keys = nlohmann::json::array();
    for (const auto& [key, member] : value.items()) {
      if (keys.size() == kObjectViewKeys) break;
      keys.push_back(key);
    }
    // length is the full member count, so an object with 40 members lists 32 keys and says 40.
    return nlohmann::json{{"keys", std::move(keys)}, {"kind", "object"}, {"length", value.size()}};
  }
  if (value.is_array()) return nlohmann::json{{"kind", "array"}, {"length", value.size()}};
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (count_scalars(text) <= kTextViewLimit) return value;
    std::size_t end = 0;
    // Advances by whole characters so that the preview does not end inside a multibyte one. A text
    // of 200 two-byte characters gives a preview of 320 bytes and reports 400.
    for (std::size_t n = 0; n < kTextViewLimit && end < text.size(); ++n) end += decode_utf8(text, end).length;
    return nlohmann::json{{"bytes", text.size()}, {"preview", text.substr(0, end)}, {"truncated", true}};
  }
  return value;
}

nlohmann::json inspect_value_origin(const InspectionRecord& record, const InspectionNode& node, std::string_view key,
                                    const nlohmann::json& value) {
  Origin found;
  // The order matters: the style step overwrites what the declaration step found, and the theme
  // and bounded cases below build on the result of both.
  find_declaration(record, node, key, found);
  find_style(record, node, key, found);
  // Copied before the source is redirected below, so that the reply can still name the place of
  // the declaration.
  const nlohmann::json declared_at = found.source;

  const nlohmann::json* theme_ref = json_member(node.theme_refs, key);
  // A reference recorded in theme_refs goes before the declared value. The expression yields a
  // copy, whose life this const reference extends, so later changes to found do not touch it.
  const nlohmann::json& reference =
      theme_ref != nullptr ? *theme_ref : (found.declared ? *found.declared : nlohmann::json(nullptr));
  if (const std::string* theme = json_field_str_ptr(reference, "theme")) {
    std::string pointer = "/themes/" + json_pointer_token(*theme);
    const nlohmann::json* themes = json_member(record.document, "themes");
    const nlohmann::json* entry = themes != nullptr ? json_member(*themes, *theme) : nullptr;
    // The pointer goes one step deeper when the theme entry has a default, as in
    // "/themes/accent/default"; otherwise it stops at the entry, even if the document has none of
    // that name.
    if (entry != nullptr && json_has_member(*entry, "default")) pointer += "/default";
    found.origin = "theme";
    found.source = source_reference_json(0, pointer);
  } else if (json_is_bounded_expression(reference)) {
    found.origin = "bounded_default";
    // Points at the default within the expression: "/objects/2/w" becomes "/objects/2/w/default".
    found.source = inspection::with_pointer_suffix(found.source, "/default");
  }

  nlohmann::json result = nlohmann::json::object();
  result["origin"] = found.origin;
  result["source"] = found.source;
  result["value"] = inspection_value_view(value);
  result["value_complete"] = value_complete(value);
  // The two optional members appear only when they add something: declared_at when the source was
  // redirected, declared_value when the written form differs from the final value, as a bounded
  // expression differs from its number.
  if (!json_equal(declared_at, found.source)) result["declared_at"] = declared_at;
  if (found.declared && !found.declared->is_null() && !json_equal(*found.declared, value))
    result["declared_value"] = inspection_value_view(*found.declared);
  return result;
}

}  // namespace kav
