#pragma once
// Path helpers that compare and split paths by components, as the texts and
// outputs of kavc need, and the one form of operating-system error texts.
// std::filesystem::path compares and splits by characters instead ("a/b/" and
// "a/b" differ there, and the parent of "/" is "/").

#include <compare>
#include <concepts>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "compiler/support/result.h"

namespace kav {

enum class PathComponentKind { RootDir, CurDir, ParentDir, Normal };

/// One component; `text` borrows the bytes of the path it came from.
struct PathComponent {
  PathComponentKind kind = PathComponentKind::Normal;
  std::string_view text;
  friend bool operator==(const PathComponent&, const PathComponent&) = default;
};

/// Components of `path`: a leading "/" is RootDir; a leading "." (not after a
/// root) is CurDir; empty and other "." components are skipped; ".." is ParentDir.
[[nodiscard]] std::vector<PathComponent> path_components(std::string_view path);

/// Equality by components: "a//b", "a/./b" and "a/b/" equal "a/b"; "./a" does not equal "a".
[[nodiscard]] bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b);

/// paths_equal where "\" separates components as "/" does: for paths a user may have written
/// on either kind of system (the scenes a compile context lists).
[[nodiscard]] bool paths_equal_any_separator(std::string_view a, std::string_view b);

/// Order by components (root, ".", "..", then names by bytes), consistent with paths_equal.
[[nodiscard]] std::strong_ordering compare_paths(const std::filesystem::path& a,
                                                 const std::filesystem::path& b);

/// The path without its last component: "a/b" -> "a", "f" -> "", "/a" -> "/";
/// none for "" and "/".
[[nodiscard]] std::optional<std::filesystem::path> path_parent(const std::filesystem::path& path);

/// The last component when it is a name (none for "", "/", ".." and "a/..").
[[nodiscard]] std::optional<std::string> path_file_name(const std::filesystem::path& path);

/// Text after the last "." of the file name; none when there is no dot or the
/// only dot starts the name (".json"); "a." has the empty extension.
[[nodiscard]] std::optional<std::string> path_extension(const std::filesystem::path& path);

/// The file name without its extension (".json" stays ".json").
[[nodiscard]] std::optional<std::string> path_file_stem(const std::filesystem::path& path);

/// `tail` appended with one "/" between; an absolute `tail` replaces `base`.
[[nodiscard]] std::filesystem::path join_path(const std::filesystem::path& base,
                                              const std::filesystem::path& tail);

/// `path` as it stands when absolute, else joined onto the folder of the file `base`: a path
/// written in a file names a file beside it. "." stands for the folder when there is no base
/// or the base has no folder part ("main.json", "/").
[[nodiscard]] std::filesystem::path join_onto_base_folder(const std::filesystem::path& path,
                                                          const std::optional<std::filesystem::path>& base);

/// `path` with its file name replaced by `name` (or `name` appended when it has none).
[[nodiscard]] std::filesystem::path with_file_name(const std::filesystem::path& path,
                                                   std::string_view name);

/// Path text for messages: each invalid UTF-8 sequence becomes U+FFFD.
[[nodiscard]] std::string display_path(const std::filesystem::path& path);

/// `path` without "." components: "././a.ttf" is "a.ttf", "ui/./a.png" is "ui/a.png", "." when
/// nothing else is left. A path written in a file, tidied so, is that file's name for it, read
/// from the file's folder.
[[nodiscard]] std::filesystem::path tidy_path(const std::filesystem::path& path);

/// display_path of tidy_path.
[[nodiscard]] std::string display_path_tidy(const std::filesystem::path& path);

/// A path written in the file `base`, named from where the user named `base`: as written when
/// absolute, else joined onto the folder of `base` as named (none when `base` has no folder
/// part), tidied (tidy_path). "font.ttf" written in "proj/g.json" is "proj/font.ttf", in
/// "g.json" or "./g.json" "font.ttf"; "../f.ttf" in "proj/g.json" is "proj/../f.ttf".
[[nodiscard]] std::filesystem::path path_as_named(const std::filesystem::path& path,
                                                  const std::optional<std::filesystem::path>& base);

/// `text` with every mention of the path `from` (its display form) shown as `to` instead: how a
/// message made with the path a compile read names the file as the user named it.
void rename_path_in_text(std::string& text, const std::filesystem::path& from, const std::filesystem::path& to);

/// Renames the file the active alternative of `detail` names (its `path` member, or the `path`
/// of the error it wraps in `error`) by `rename`, and the same path in the text of the file
/// layer's failure it carries (its `source` or `error` member, as "<path> is not a regular
/// file"): how an error made with the path a compile read shows the path the user named instead.
template <typename Variant, typename Rename>
void rename_detail_path(Variant& detail, Rename&& rename) {
  std::visit(
      [&](auto& alternative) {
        if constexpr (requires { alternative.path; }) {
          const std::filesystem::path read = alternative.path;
          alternative.path = rename(read);
          if constexpr (requires { { alternative.source } -> std::same_as<Error&>; })
            rename_path_in_text(alternative.source.message, read, alternative.path);
          if constexpr (requires { { alternative.error } -> std::same_as<Error&>; })
            rename_path_in_text(alternative.error.message, read, alternative.path);
        } else if constexpr (requires { alternative.error.path; }) {
          alternative.error.path = rename(alternative.error.path);
        }
      },
      detail);
}

/// "<strerror text> (os error N)", the one form of operating-system error texts.
[[nodiscard]] std::string os_error_text(int errnum);

/// An error for a refused system call: NotFound for ENOENT, else Io; the
/// message is os_error_text and os_error is `errnum`.
[[nodiscard]] Error error_from_errno(int errnum);

/// Creates `path` and its missing ancestors; existing directories are fine and
/// the empty path succeeds without doing anything.
[[nodiscard]] Result<void> create_dir_all(const std::filesystem::path& path);

/// create_dir_all that says which folders it made, outermost first, so that a caller whose
/// later step fails can take them away again (remove_made_dirs); on its own failure it has
/// taken away those it made already.
[[nodiscard]] Result<std::vector<std::filesystem::path>> create_missing_dirs(const std::filesystem::path& path);

/// Removes the folders `made` that are still empty, innermost first; the others stay.
void remove_made_dirs(std::span<const std::filesystem::path> made);

}  // namespace kav
