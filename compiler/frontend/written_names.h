#pragma once
// The names a reference can reach, for the findings of a name that names nothing. What such a
// finding lists, and the name its did-you-mean puts in place of the one written, are the names
// that reference can reach: in the scene the names the author wrote and those the component
// uses made, in a definition the names that definition gives where it is written. Never a name
// a composite made of its parts ("__list_panel", a message list's "bubble").

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/diagnostics/suggest.h"

namespace kav::frontend {

/// The string "name" of each object of the scene's array as the author wrote it, read before
/// expansion.
[[nodiscard]] std::vector<std::string> authored_object_names(const nlohmann::json& objects);

/// The object names the component uses of a scene made, read from the array as component
/// expansion leaves it (before the uses' composites are expanded): each member's name and its
/// tab view's pages, and the names a member bore before its named use named it, each with the
/// name it bears now.
struct UseMadeNames {
  std::vector<std::string> names;
  std::vector<std::pair<std::string, std::string>> formerly;
};
[[nodiscard]] UseMadeNames use_made_names(const nlohmann::json& objects);

class WrittenNames {
 public:
  /// No names: every reference reaches none.
  WrittenNames() = default;
  /// `authored` holds authored_object_names of the scene and `made` use_made_names; `objects`
  /// is the array as expanded, whose tab views name the pages an author places objects on;
  /// `components` holds the scene's definitions (null for none).
  WrittenNames(std::span<const std::string> authored, UseMadeNames made, const nlohmann::json& objects,
               const nlohmann::json* components);

  /// The names a reference written at `written_at` (a path into the scene as written) may
  /// mean: in a component definition the names it gives (its members', their tab pages and
  /// what its own uses make), anywhere else the scene's objects, tab pages and the names its
  /// uses made; in both, with the names the members of named uses bore before.
  [[nodiscard]] NamesInReach reachable_from(std::string_view written_at) const;
  /// The name a definition gives its member written at `written_at`
  /// ("$.components.card.objects[1]"), or null when it gives none there.
  [[nodiscard]] const std::string* definition_member_name(std::string_view written_at) const;

 private:
  NamesInReach scene_;
  /// The name each definition's member bears where the definition writes it, by its place.
  std::map<std::string, std::string, std::less<>> member_names_;
  /// Each definition's names, as it gives them where it is written.
  std::map<std::string, NamesInReach, std::less<>> definitions_;
};

/// How a finding about an object name that names nothing lists the names in reach:
/// " (named: [...])", or " (no object is named)"; its did-you-mean is "Use object `<name>`".
inline constexpr NamesMeant kObjectNamesMeant{"named", "no object is named", "object"};

/// "<path>: <refusal> <quoted name>", then the names as kObjectNamesMeant lists them; placed at
/// `path`, with the did-you-mean of the one near name, which replaces the name written.
[[nodiscard]] Diagnostic unknown_object_name(const DiagnosticCode& code, const std::string& path,
                                             std::string_view refusal, std::string_view name,
                                             const NamesInReach& names);

}  // namespace kav::frontend
