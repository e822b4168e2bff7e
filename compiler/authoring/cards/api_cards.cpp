// Application API cards: the exact C signatures a compiled scene offers, the declarations of
// the functions code generation writes into its objects header, so an agent can call them
// without running the application's build.

#include "compiler/authoring/authoring.h"
#include "compiler/authoring/cards/cards.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "compiler/codegen/codegen.h"
#include "compiler/context/context.h"
#include "compiler/pipeline/generated_outputs.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

using json = nlohmann::json;

/// The name under which a scene entry lists its theme's helpers, and by which `--name` asks
/// for them: the word their C names carry ("kav_<stem>_theme_set_<field>_rgb888").
constexpr std::string_view kThemeCardName = "theme";

/// The header an application includes to reach the functions of the cards.
json included_header(const CompileContext* context) {
  if (context == nullptr) return application_header_name(kDefaultApplicationSymbol);
  const std::optional<std::string> name = path_file_name(context->artifacts.api_header);
  if (!name || !is_valid_utf8(*name)) return nullptr;
  return *name;
}

}  // namespace

std::expected<json, std::string> agent_scene_api_cards(std::span<const CompiledScene> scenes,
                                                       std::span<const std::string> names, bool several_scenes,
                                                       const CompileContext* context) {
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
    // The functions the objects header gives one component, as it gives them when it holds
    // that component alone; a header that cannot be generated so offers none, and the
    // header's own internals are no part of its interface.
    const auto signatures_of = [&](const RetainedComponent& component) {
      ObjectsHeaderInput one = header;
      one.components = {component};
      json signatures = json::array();
      if (Result<ObjectsHeader> built = build_objects_header(one))
        for (const CFunction& function : built->functions)
          if (!function.name.starts_with("kavc_internal_")) signatures.push_back(function.declaration());
      return signatures;
    };
    std::vector<const RetainedComponent*> objects;
    const RetainedComponent* theme = nullptr;
    for (const RetainedComponent& component : scene.components) {
      if (component.theme) theme = &component;
      else if (!component.name.starts_with("__")) objects.push_back(&component);
    }
    std::stable_sort(objects.begin(), objects.end(),
                     [](const RetainedComponent* a, const RetainedComponent* b) { return a->name < b->name; });
    json functions = json::object();
    for (const RetainedComponent* object : objects)
      if (selected(object->name)) functions[object->name] = signatures_of(*object);
    json callbacks = json::object();
    for (const auto& [name, id] : scene.lowered.context_names) {
      if (!selected(name)) continue;
      callbacks[name] = event_test_declaration(action_c_names(header.symbol, name).event_test);
    }
    const auto scene_id = static_cast<std::uint16_t>(scene.scene_index);
    json entry = json{{"callbacks", std::move(callbacks)},
                      {"objects", std::move(functions)},
                      {"scene_id", scene_id},
                      {"screen", scene.screen.screen},
                      {"stem", header.symbol}};
    // A screen's dynamic themes are set through helpers of their own, named "theme" after
    // the screen's stem as the objects' helpers are named after the objects.
    if (theme != nullptr && selected(std::string(kThemeCardName))) entry["theme"] = signatures_of(*theme);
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
  return json{{"include", included_header(context)}, {"scenes", std::move(entries)}, {"schema_version", 1}};
}

}  // namespace kav
