#include "compiler/scene/context/scene_context.h"

#include <string>

#include "compiler/diagnostics/suggest.h"
#include "compiler/scene/context/context_codes.h"
#include "compiler/support/text.h"

// Completes the action table once every object is lowered: each action that
// names a bind gets its id and slot and is checked against the bind's type,
// and each navigation action gets its container's id in the high half of its
// argument.

namespace kav {

namespace {

/// How a bind name that names no bind lists the scene's binds.
constexpr NamesMeant kBindNamesMeant{"defined", "", "bind"};

std::optional<std::string_view> expected_container(const ContextCodes& c, std::uint8_t action) {
  if (action == c.action.set_page) return "page_flow";
  if (action == c.action.stack_push || action == c.action.stack_pop) return "stackview";
  if (action == c.action.drawer_open || action == c.action.drawer_close) return "drawer";
  return std::nullopt;
}

}  // namespace

bool navigation_moves(const SceneContext& context, std::uint8_t action, std::string_view type) {
  const std::optional<std::string_view> expected = expected_container(context.codes, action);
  return expected && type == *expected;
}

Result<void> resolve_action_targets(SceneContext& context, std::vector<Diagnostic>& diagnostics,
                                    const std::optional<std::filesystem::path>& file) {
  if (context.behaviors.empty()) return {};
  std::map<std::uint16_t, std::uint8_t> bind_types;
  for (const BindRecord& bind : context.binds) bind_types.insert_or_assign(bind.bind_id, bind.bind_type);
  // Whether bind `id` is of the type an action of `kind` drives.
  const auto bind_fits = [&](std::uint16_t id, const ActionBindKind& kind) {
    const auto type = bind_types.find(id);
    return type != bind_types.end() && type->second == kind.bind_type;
  };

  auto report = [&](std::size_t action, Diagnostic diagnostic, bool origin_required) -> Result<void> {
    auto origin = context.action_origins.find(action);
    if (origin != context.action_origins.end()) {
      diagnostic = diagnostic_with_path(std::move(diagnostic), origin->second.path);
      diagnostic = diagnostic_at_property(std::move(diagnostic),
                                          static_cast<std::uint32_t>(origin->second.object),
                                          "events");
    } else if (origin_required) {
      return std::unexpected(context_internal_error(
          "navigation action " + std::to_string(action) + " has no origin"));
    }
    diagnostics.push_back(diagnostic_with_file(std::move(diagnostic), file));
    return {};
  };

  for (std::size_t i = 0; i < context.behaviors.size(); ++i) {
    Behavior& record = context.behaviors[i];
    if (!record.bind_name) continue;
    const std::string& name = *record.bind_name;
    auto id = context.bind_ids.find(name);
    if (id == context.bind_ids.end()) {
      // An action aimed at an object already follows the advice to address objects; it is
      // told that the object has no such bind.
      const auto origin = context.action_origins.find(i);
      if (origin != context.action_origins.end() && origin->second.missing_bind) {
        (void)report(i, make_diagnostic(kActionTargetCode, *origin->second.missing_bind), false);
        continue;
      }
      // Of the binds an author can name (those the compiler makes for itself begin with "__"),
      // offered only one of the type the action drives, which the check below accepts.
      std::vector<std::string> defined;
      std::vector<std::string> fitting;
      const std::optional<ActionBindKind> kind = action_bind_kind(context, record.action);
      for (const auto& [bind, bind_id] : context.bind_ids) {
        if (bind.starts_with("__")) continue;
        defined.push_back(bind);
        if (!kind || bind_fits(bind_id, *kind)) fitting.push_back(bind);
      }
      const std::string state(kind ? kind->state : "");
      Diagnostic unknown = with_accepted_names_meant(
          make_diagnostic(kActionTargetCode, "action target bind " + quote_name(name) + " was not registered"), name,
          NamesInReach{defined, {}}, NamesInReach{std::move(fitting), {}}, kBindNamesMeant,
          NamesMeant{state + " binds", "no " + state + " bind is defined", "bind"});
      unknown.message +=
          "; target is a case-sensitive bind name, not an object name; use target_name to address an object";
      (void)report(i, std::move(unknown), false);
      continue;
    }
    if (record.bind_id == kNone16) {
      record.bind_id = id->second;
      auto slot = context.bind_slots.find(name);
      if (i < context.behavior_links.size())
        context.behavior_links[i].slot = slot == context.bind_slots.end() ? kNone16 : slot->second;
    }
    if (auto kind = action_bind_kind(context, record.action)) {
      if (!bind_fits(id->second, *kind))
        (void)report(i,
                     make_diagnostic(kActionTargetCode, "action requires a " + std::string(kind->state) + " bind; " +
                                                            quote_name(name) + " has a different type"),
                     false);
    }
  }

  for (const NavTargetRef& nav : context.pending_nav_targets) {
    if (nav.action >= context.behaviors.size())
      return std::unexpected(context_internal_error(
          "navigation action " + std::to_string(nav.action) + " is not in the action table"));
    Behavior& record = context.behaviors[nav.action];
    auto container = context.navigation_containers.find(nav.object);
    if (container != context.navigation_containers.end() &&
        navigation_moves(context, record.action, container->second.type_name)) {
      record.mode = static_cast<std::uint32_t>(container->second.id) << 16 | (record.mode & 0xFFFF);
      continue;
    }
    const auto expected = expected_container(context.codes, record.action);
    auto reported = report(nav.action,
                           make_diagnostic(kActionTargetCode, "navigation target must be a " + std::string(expected.value_or(""))),
                           true);
    if (!reported) return reported;
  }
  return {};
}

}  // namespace kav
