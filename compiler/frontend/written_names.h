#pragma once
// The names the author wrote, for the findings of a name that names nothing. What such a
// finding lists, and the name its did-you-mean puts in place of the one written, are names the
// author wrote where that reference can reach them: never a name expansion made, such as a
// composite's parts ("__list_panel", a message list's "bubble") or the fresh name of a second
// use's member.

#include <cstddef>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/diagnostics/suggest.h"

namespace kav::frontend {

/// The string "name" of each object of the scene's array as the author wrote it, read before
/// expansion.
[[nodiscard]] std::vector<std::string> authored_object_names(const nlohmann::json& objects);

class WrittenNames {
 public:
  /// No names: every reference reaches none.
  WrittenNames() = default;
  /// `authored` holds authored_object_names of the scene; `objects` is the array as expanded,
  /// whose tab views name the pages an author places objects on; `components` holds the
  /// scene's definitions (null for none), whose members' names are kept.
  WrittenNames(std::span<const std::string> authored, const nlohmann::json& objects,
               const nlohmann::json* components);

  /// The names a reference written at `written_at` (a path into the scene as written) may
  /// mean, in byte order: the scene's objects and tab pages, and when the reference is written
  /// in a component definition, the names that definition gives its members as well.
  [[nodiscard]] std::vector<std::string> reachable_from(std::string_view written_at) const;

 private:
  std::set<std::string, std::less<>> scene_;
  /// Each definition's names for its members, as it writes them.
  std::map<std::string, std::vector<std::string>, std::less<>> definitions_;
};

/// How a finding about an object name that names nothing lists the names the author wrote:
/// " (named: [...])", or " (no object is named)"; its did-you-mean is "Use object `<name>`".
inline constexpr NamesMeant kObjectNamesMeant{"named", "no object is named", "object"};

/// "<path>: <refusal> <quoted name>", then the names as kObjectNamesMeant lists them; placed at
/// `path`, with the did-you-mean of the one near name, which replaces the name written.
[[nodiscard]] Diagnostic unknown_object_name(const DiagnosticCode& code, const std::string& path,
                                             std::string_view refusal, std::string_view name,
                                             std::span<const std::string> names);

}  // namespace kav::frontend
