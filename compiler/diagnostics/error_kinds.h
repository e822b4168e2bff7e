#pragma once
// Error kinds that travel between areas unchanged, with their two text forms:
// the message users see, and the developer form used only where an internal
// failure is reported for developers (the variant name and its fields:
// InvalidAlphaMask, DuplicateResource(3),
// UnsupportedCodec { board: "kelt-s3", codec: "jpeg", resource_id: 7 }).
//
// Each kind also lists its underlying causes, nearest first, for the
// "Caused by:" lines of the command line. A variant that shows the wrapped
// error's own message is transparent: its causes are the wrapped error's.
//
// The kinds of other areas follow the same rules: CatalogError (format/),
// BinaryError and BundleReadError (binary/), ProfileError (project/),
// CompileContextError (context/). The developer-form helpers below are
// shared with them.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "compiler/binary/binary.h"
#include "compiler/support/json.h"
#include "compiler/support/result.h"
#include "format/catalog.h"

namespace kav {

// ---- Developer forms ---------------------------------------------------------

/// A text in double quotes, escaped as quote_name does.
[[nodiscard]] std::string debug_text(std::string_view text);
/// A path like a text; a byte that is not part of valid UTF-8 shows as \xNN.
[[nodiscard]] std::string debug_path(const std::filesystem::path& path);
/// "Name(a, b)"; with no fields the name alone.
[[nodiscard]] std::string debug_tuple(std::string_view name,
                                      std::initializer_list<std::string> fields);
/// One named field of debug_record: its name and its value's developer form.
struct DebugField {
  std::string_view name;
  std::string value;
};
/// "Name { a: 1, b: \"x\" }"; with no fields the name alone.
[[nodiscard]] std::string debug_record(std::string_view name,
                                       std::initializer_list<DebugField> fields);
/// An I/O error: Os { code: 2, kind: NotFound, message: "No such file or directory" }
/// for an operating-system failure, else Custom { kind: InvalidInput, error: "..." }.
[[nodiscard]] std::string debug_io_error(const Error& error);

/// A text reader's error: Error("trailing comma", line: 1, column: 4), or
/// Error("...") when the reader knows no place.
[[nodiscard]] std::string debug_reader_error(std::string_view description,
                                             std::optional<std::pair<std::uint64_t, std::uint64_t>> place);
/// The JSON reader's error; it always shows its place, 0 where unknown.
[[nodiscard]] std::string debug_json_error(const JsonError& error);

/// True when alternative number `Kind` of `Variant` is `V`. Kinds whose
/// kind() reads the variant's index assert with it that their enum follows
/// their variants.
template <typename Variant, auto Kind, typename V>
inline constexpr bool alternative_is =
    std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(Kind), Variant>, V>;

/// Causes of the errors of other areas, nearest first.
[[nodiscard]] std::vector<std::string> catalog_error_causes(const CatalogError& error);
[[nodiscard]] std::vector<std::string> binary_error_causes(const BinaryError& error);

// ---- VideoError --------------------------------------------------------------

/// A failure of video import: "video {path}: {reason}".
struct VideoError {
  std::filesystem::path path;
  std::string reason;

  [[nodiscard]] std::string message() const;
  [[nodiscard]] std::string developer_form() const;
  [[nodiscard]] std::vector<std::string> causes() const { return {}; }
  friend bool operator==(const VideoError&, const VideoError&) = default;
};

// ---- KmdError ----------------------------------------------------------------

/// A failure of the component data member writer. Format and Binary are
/// transparent; Invalid shows its text.
struct KmdError {
  struct Format {
    CatalogError error;
    friend bool operator==(const Format&, const Format&) = default;
  };
  struct Binary {
    BinaryError error;
    friend bool operator==(const Binary&, const Binary&) = default;
  };
  struct Invalid {
    std::string text;
    friend bool operator==(const Invalid&, const Invalid&) = default;
  };

  std::variant<Format, Binary, Invalid> detail;

  [[nodiscard]] std::string message() const;
  [[nodiscard]] std::string developer_form() const;
  [[nodiscard]] std::vector<std::string> causes() const;
  friend bool operator==(const KmdError&, const KmdError&) = default;
};

}  // namespace kav
