#pragma once
// The glyph packs a project needs: the distinct (font file, pixel size) pairs that the texts of
// its screens draw with, counted once over every screen's expanded document. The shared
// registry makes its labels from them, and the project's glyph-pack limit is judged on their
// number the same way on every road, before any screen is compiled.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/font/font.h"
#include "compiler/frontend/object_sources.h"
#include "compiler/pipeline/project_compile.h"
#include "compiler/scene/context/text_resources.h"
#include "compiler/scene/lower/runtime_objects.h"

namespace kav {

/// Expands `copy`, a copy of a screen's document as loaded, by the front end when it is an
/// object, as the project's own figures read it, and says where each object came from; the
/// expansion's findings are the screen's own compile's to report.
[[nodiscard]] std::vector<ObjectSource> expand_screen_copy(nlohmann::json& copy);

/// The objects of an expanded screen the project's figures walk, with the flags that say which
/// of them the runtime never shows.
struct ScreenObjects {
  std::span<const nlohmann::json> objects;
  ObjectFlags flags;
};
/// None for a screen that is no object or has no "objects" array: the project passes it over.
[[nodiscard]] std::optional<ScreenObjects> screen_objects(const ExpandedSceneCopy& scene);

/// The font of a text object of the screen whose document is `root`, its path resolved from
/// the screen's file.
[[nodiscard]] LabelFontResolver screen_font_resolver(const FileReads& reads, const nlohmann::json& root,
                                                     const std::optional<std::filesystem::path>& file);

/// The glyph packs the screens draw with together, in order of first use, each with the
/// characters and the link policy the screens ask of it; hidden objects ask for none. The
/// findings of the collection are the screens' own compiles' to report.
[[nodiscard]] FontPackSet project_font_packs(const FileReads& reads, std::span<const ExpandedSceneCopy> scenes);

/// The "KAVC-RS-BUNDLE-FONT-LIMIT" finding of a project of `scenes` screens whose texts draw
/// with `packs` distinct (font, size) glyph packs, more than the runtime's `max_font_packs`;
/// none when they fit.
[[nodiscard]] std::optional<Diagnostic> bundle_font_limit_finding(std::size_t packs, std::size_t scenes,
                                                                  std::uint32_t max_font_packs);
/// The same finding for the expanded screens `scenes` taken together; none when they fit.
[[nodiscard]] std::optional<Diagnostic> project_font_limit_finding(const FileReads& reads,
                                                                   std::span<const ExpandedSceneCopy> scenes,
                                                                   std::uint32_t max_font_packs);

/// Whether the font file `path` can be read and opens as a font. A glyph pack of a font that
/// does not is no pack the screens can share: each screen that names the font tells it itself.
[[nodiscard]] bool font_file_opens(const FileReads& reads, const std::filesystem::path& path);

}  // namespace kav
