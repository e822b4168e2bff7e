// Application API cards: the exact C signatures a compiled scene offers, cut out of the
// objects header that code generation writes for it, so an agent can call them without
// running the application's build.

#include "compiler/authoring/authoring.h"
#include "compiler/authoring/cards/cards.h"

#include <algorithm>
#include <cctype>
#include <set>

#include <nlohmann/json.hpp>

#include "compiler/codegen/codegen.h"
#include "compiler/pipeline/generated_outputs.h"
#include "compiler/pipeline/pipeline.h"

namespace kav {
namespace {

using json = nlohmann::json;

constexpr std::string_view kStaticInline = "static inline ";

// The words of `head` joined by single spaces.
std::string joined_words(std::string_view head) {
  std::string out;
  std::size_t i = 0;
  while (i < head.size()) {
    while (i < head.size() && std::isspace(static_cast<unsigned char>(head[i]))) ++i;
    const std::size_t start = i;
    while (i < head.size() && !std::isspace(static_cast<unsigned char>(head[i]))) ++i;
    if (i > start) out += (out.empty() ? "" : " ") + std::string(head.substr(start, i - start));
  }
  return out;
}

// The head of a function (before its body's "{") and the last word before its "(".
struct FunctionHead {
  std::string_view head;
  std::string name;
};

std::optional<FunctionHead> function_head(std::string_view piece) {
  const std::size_t brace = piece.find('{');
  if (brace == std::string_view::npos) return std::nullopt;
  const std::string_view head = piece.substr(0, brace);
  const std::size_t paren = head.find('(');
  if (paren == std::string_view::npos) return std::nullopt;
  const std::string before = joined_words(head.substr(0, paren));
  const std::size_t space = before.rfind(' ');
  return FunctionHead{head, space == std::string::npos ? before : before.substr(space + 1)};
}

// The pieces of a header after each "static inline ", the text before the first dropped.
std::vector<std::string_view> static_inline_pieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t at = text.find(kStaticInline);
  while (at != std::string_view::npos) {
    const std::size_t start = at + kStaticInline.size();
    at = text.find(kStaticInline, start);
    pieces.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
  }
  return pieces;
}

}  // namespace

std::optional<std::string> static_inline_signature(std::string_view piece) {
  const std::optional<FunctionHead> head = function_head(piece);
  if (!head) return std::nullopt;
  std::string_view name = head->name;
  while (name.starts_with('*')) name.remove_prefix(1);
  if (name.starts_with("kavc_internal_")) return std::nullopt;
  return std::string(kStaticInline) + joined_words(head->head) + ";";
}

std::optional<std::string> static_inline_declaration_named(std::string_view piece,
                                                           std::optional<std::string_view> expected,
                                                           std::string_view kind, std::string_view alternative) {
  const std::optional<FunctionHead> head = function_head(piece);
  if (!head) return std::nullopt;
  const bool named = expected && head->name == *expected;
  const bool colour_alternative = kind == "color" && head->name == alternative;
  if (!named && !colour_alternative) return std::nullopt;
  return joined_words(head->head) + ";";
}

std::expected<json, std::string> agent_scene_api_cards(std::span<const CompiledScene> scenes,
                                                       std::span<const std::string> names, bool several_scenes) {
  const std::set<std::string, std::less<>> filter(names.begin(), names.end());
  std::set<std::string, std::less<>> matched;
  const auto selected = [&](const std::string& name) {
    if (filter.empty()) return true;
    if (!filter.contains(name)) return false;
    matched.insert(name);
    return true;
  };
  json entries = json::array();
  for (const CompiledScene& scene : scenes) {
    const ObjectsHeaderInput header = scene_header_input(scene).objects;
    std::vector<const RetainedComponent*> objects;
    for (const RetainedComponent& component : scene.components)
      if (!component.name.starts_with("__")) objects.push_back(&component);
    std::stable_sort(objects.begin(), objects.end(),
                     [](const RetainedComponent* a, const RetainedComponent* b) { return a->name < b->name; });
    json functions = json::object();
    for (const RetainedComponent* object : objects) {
      if (!selected(object->name)) continue;
      ObjectsHeaderInput one = header;
      one.components = {*object};
      json signatures = json::array();
      // A header that cannot be generated for this object alone offers no functions.
      if (Result<std::string> text = component_directory_header(one))
        for (std::string_view piece : static_inline_pieces(*text))
          if (std::optional<std::string> signature = static_inline_signature(piece)) signatures.push_back(*signature);
      functions[object->name] = std::move(signatures);
    }
    json callbacks = json::object();
    for (const auto& [name, id] : scene.lowered.context_names) {
      if (!selected(name)) continue;
      callbacks[name] = "static inline bool kav_" + header.symbol + "_event_is_" + name +
                        "(const mub_kav_event_t *event);";
    }
    const auto scene_id = static_cast<std::uint16_t>(scene.scene_index);
    json entry = json{{"callbacks", std::move(callbacks)},
                      {"objects", std::move(functions)},
                      {"scene_id", scene_id},
                      {"screen", scene.screen.screen},
                      {"stem", header.symbol}};
    if (several_scenes)
      entry["goto_scene"] = "mub_kav_goto_scene(kav, " + std::to_string(scene_id) + ", MUB_KAV_NO_TRANSITION);";
    entries.push_back(std::move(entry));
  }
  std::vector<std::string> unmatched;
  for (const std::string& name : filter)
    if (!matched.contains(name)) unmatched.push_back(name);
  if (!unmatched.empty()) {
    std::string text = "unknown object or callback: ";
    for (std::size_t i = 0; i < unmatched.size(); ++i) text += (i > 0 ? ", " : "") + unmatched[i];
    return std::unexpected(std::move(text));
  }
  return json{{"include", "bundle_kav.h"}, {"scenes", std::move(entries)}, {"schema_version", 1}};
}

}  // namespace kav
