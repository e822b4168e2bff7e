#pragma once
// Where the objects the front end writes were written by their author. Every step that makes
// an object or a member the author did not write in that place (a component's members, a
// style's members, a composite's parts) records it on the object, in the bookkeeping member
// "__kav_origin"; at the end of the pass the records become one AuthoredOrigin per object, and
// findings about the rewritten array are pointed at what the author wrote.
//
// A record is {"at": <path>, "members": {<member>: <path>}, "values": {<member>: <path>},
// "placed": <path>, "defined": <path>}, each part optional. "members" names where a member was
// written, key and value; "values" where only its value came from (a component's argument or a
// parameter's default); "placed" where the object's place on the screen was given (the use that
// places a component's members); "defined" where the definition wrote a use's first object,
// which stands where the use is. A path that starts with "." or "[" is relative to the
// composite that made the object. Placing findings at the origins is findings_at_origins.h.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/frontend/object_sources.h"

namespace kav::frontend {

inline constexpr std::string_view kOriginKey = "__kav_origin";
/// The member an object the author wrote carries once it stands elsewhere in the array: the
/// index it was written at in "objects".
inline constexpr std::string_view kWrittenIndexKey = "__kav_written_index";

/// Where `object`, at `index` of the rewritten array, was written in "objects": what it
/// records, else its own place when that is one of the `authored_count` the author wrote.
[[nodiscard]] std::optional<std::uint64_t> written_index_of(const nlohmann::json& object, std::size_t index,
                                                            std::size_t authored_count);

/// Records that `object` itself was written at `at`.
void set_written_at(nlohmann::json& object, std::string at);
/// Records that member `member` of `object`, key and value, was written at `path`.
void set_member_written_at(nlohmann::json& object, std::string_view member, std::string path);
/// Records that the value of member `member` of `object` came from `path`.
void set_value_written_at(nlohmann::json& object, std::string_view member, std::string path);
/// Records that the place of `object` on the screen was given at `path` (a component use).
void set_placed_at(nlohmann::json& object, std::string path);
/// Records that `object`, a use's first object, was written at `path` in its definition.
void set_defined_at(nlohmann::json& object, std::string path);
/// Gives `to`, which stands where `from` was written, the record of `from`; the members `to`
/// recorded itself, relative to `from`, stay on top of it.
void copy_origin_record(const nlohmann::json& from, nlohmann::json& to);

/// The origin of an object as recorded on it, `fallback_at` standing for its place when no
/// place is recorded. Relative paths stay relative.
[[nodiscard]] AuthoredOrigin recorded_origin(const nlohmann::json& object, std::string_view fallback_at);

/// One origin per object of the rewritten array: an object without a record was written where
/// written_index_of says, a composite's
/// part was written where its composite was, and what a record says overrides both.
[[nodiscard]] std::vector<AuthoredOrigin> build_object_origins(const nlohmann::json& objects,
                                                             std::size_t authored_count);

// Reading the paths of the records, for the origins built here and the findings placed at them.

/// Whether a recorded `path` is relative to the composite that made the object.
[[nodiscard]] bool is_relative_origin_path(std::string_view path);
/// Whether `path` is `base` or a place inside it.
[[nodiscard]] bool is_within_path(std::string_view path, std::string_view base);

/// The member a path names right after its object, and the rest of the path.
struct MemberStep {
  std::string member;
  std::string tail;
};
/// The first step of `rest`, a place below an object: ".w.min" -> {"w", ".min"}; none when
/// `rest` is empty or starts with an index.
[[nodiscard]] std::optional<MemberStep> first_member_step(std::string_view rest);

/// Where the value of a text below a member (an event's argument, ".events[0].scene") came
/// from, with what `rest` names below that text: the longest such text `rest` lies in.
[[nodiscard]] std::optional<std::string> value_written_below(const AuthoredOrigin& origin, std::string_view rest);

}  // namespace kav::frontend
