// The two text forms of ProfileError. The reader variants are transparent:
// users see the reader's own message, developers its own developer form.

#include "compiler/project/profile.h"

#include <type_traits>

#include "compiler/diagnostics/error_kinds.h"

namespace kav {

namespace {
using Detail = decltype(ProfileError::detail);
static_assert(alternative_is<Detail, ProfileErrorKind::Io, ProfileError::Io> &&
              alternative_is<Detail, ProfileErrorKind::Yaml, ProfileError::Yaml> &&
              alternative_is<Detail, ProfileErrorKind::Json, ProfileError::Json> &&
              alternative_is<Detail, ProfileErrorKind::Validation, ProfileError::Validation>);
}  // namespace

std::string ProfileError::message() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, Io>) {
          return e.error.message;
        } else if constexpr (std::is_same_v<E, Validation>) {
          return e.text;
        } else {
          return e.error.message();
        }
      },
      detail);
}

std::string ProfileError::developer_form() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, Io>) {
          return debug_tuple("Io", {debug_io_error(e.error)});
        } else if constexpr (std::is_same_v<E, Yaml>) {
          std::optional<std::pair<std::uint64_t, std::uint64_t>> place;
          if (e.error.has_position) place = std::pair{e.error.line, e.error.column};
          return debug_tuple("Yaml", {debug_reader_error(e.error.description, place)});
        } else if constexpr (std::is_same_v<E, Json>) {
          return debug_tuple("Json", {debug_json_error(e.error)});
        } else {
          return debug_tuple("Validation", {debug_text(e.text)});
        }
      },
      detail);
}

// None of the readers' errors wraps another, and Validation is plain text.
std::vector<std::string> ProfileError::causes() const { return {}; }

}  // namespace kav
