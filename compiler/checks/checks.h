#pragma once
// Checks of scene objects and the property readers they share. The scene root
// checks run the root keys, then over `objects` the style field support, the
// layout size bounds, the parent references and, per object, its shape,
// events, widget type, fields and type rules; last the source ranges of all
// object findings. Every broken rule is one Diagnostic; the checks go on with
// the next rule and the next object and never change the scene. The front end
// runs the same object checks again on what it expands. Colours, visuals,
// chart data and layout bounds have their own headers in this folder.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/project/scene_ranges.h"  // SceneText: the checks' text with its memo of places

namespace kav {

struct ComponentFolder;
struct PropertyDescriptor;
struct WidgetSpec;

using OptionalPath = std::optional<std::filesystem::path>;

/// Checks one scene text; `path` only becomes the `file` of the findings.
[[nodiscard]] std::vector<Diagnostic> parse_scene_root(std::string_view text, const OptionalPath& path);
/// The same checks; when the text parses, `document` receives it, so that a compile going on
/// from the checks does not parse the text again.
[[nodiscard]] std::vector<Diagnostic> parse_scene_root(std::string_view text, const OptionalPath& path,
                                                       std::optional<nlohmann::json>& document);
/// The checks of a scene already parsed: `root` is what `text` reads as, and `text` only
/// places the findings (an empty text places none). The text entry points above parse and
/// call this.
[[nodiscard]] std::vector<Diagnostic> check_scene_root(const nlohmann::json& root, const SceneText& text,
                                                       const OptionalPath& path);
/// The same operation, as the project tools' layout check calls it.
[[nodiscard]] std::vector<Diagnostic> parse_scene_root_default(std::string_view text,
                                                               const OptionalPath& path);

/// The "KAVC-RS-IO" error of a scene file that could not be read, with the file set.
[[nodiscard]] Diagnostic scene_read_failure(const std::filesystem::path& path, const Error& error);
/// A scene file's text through `reads`; a failed read is the "KAVC-RS-IO" error with the
/// file set.
[[nodiscard]] std::expected<std::string, Diagnostic> read_scene_text(const FileReads& reads,
                                                                     const std::filesystem::path& path);
/// Reads a scene file and checks it; an unreadable file is the one "KAVC-RS-IO" finding.
[[nodiscard]] std::vector<Diagnostic> read_and_parse_scene_file(const FileReads& reads,
                                                                const std::filesystem::path& path);

/// Checks the objects of one component as if they were a scene's `objects`
/// (object checks only: no root keys, no range pass, no file).
[[nodiscard]] std::vector<Diagnostic> component_scene_diagnostics(
    std::span<const nlohmann::json> objects);

/// Did-you-mean answers for members a widget type does not accept, kept while one list of
/// objects is checked: a slip repeated on every object of a type is matched once. The
/// answers are views of the registry's names and the alias tables.
struct MemberSuggestions {
  std::unordered_map<std::string, std::optional<std::string_view>> by_type_and_name;
};

/// Element `index` of `objects`: its shape, events, component use or widget type. `styles` is
/// the scene's "styles" table (null when it has none): a "style" naming one of them is no
/// value of the widget's own "style".
void check_scene_object(const OptionalPath& file, const SceneText& text, const nlohmann::json& value,
                        std::uint32_t index, const nlohmann::json* styles, MemberSuggestions& suggestions,
                        std::vector<Diagnostic>& diagnostics);
/// Requires member `field` of the object to be a string.
void require_object_string_field(const OptionalPath& file, const SceneText& text,
                                 const nlohmann::json& object, std::uint32_t index,
                                 std::string_view field, std::vector<Diagnostic>& diagnostics);

/// Members against the widget type: unsupported, missing, bounded, values, bind target, type rules.
void check_object_fields(const OptionalPath& file, const SceneText& text, const nlohmann::json& object,
                         std::uint32_t index, const WidgetSpec& widget, const nlohmann::json* styles,
                         MemberSuggestions& suggestions, std::vector<Diagnostic>& diagnostics);
/// The rules of one widget type ("dropdown", "tabview", ...) that read the members as written;
/// most types have none. Those that read its size are check_sized_widget_rules.
void check_widget_type_rules(const OptionalPath& file, const SceneText& text,
                             const nlohmann::json& object, std::uint32_t index,
                             std::string_view widget_type, std::vector<Diagnostic>& diagnostics);
/// Whether a widget type has rules that read its size (a slider's track, a needle's tail, a
/// tab bar against its view's height, a drop-down's text beside its arrow).
[[nodiscard]] bool widget_rules_read_size(std::string_view widget_type);
/// Those rules, on `object` with the size it is drawn at (its "w" and "h").
void check_sized_widget_rules(const OptionalPath& file, const SceneText& text, const nlohmann::json& object,
                              std::uint32_t index, std::string_view widget_type,
                              std::vector<Diagnostic>& diagnostics);

/// "selected is out of range" with the range a `selected` index among `count` of `item`
/// ("tab", "option") has, and the index written.
[[nodiscard]] std::string selected_out_of_range_text(std::int64_t selected, std::size_t count, std::string_view item);

/// Whether `value` fits the descriptor's kind and bounds; one finding when not.
void check_property_value(const OptionalPath& file, const SceneText& text, std::uint32_t index,
                          const PropertyDescriptor& descriptor, const nlohmann::json& value,
                          std::vector<Diagnostic>& diagnostics);
/// An integer 0..4294967295, or "#", "0x" or "0X" and 6 or 8 hex digits (white space trimmed).
[[nodiscard]] bool is_color_literal(const nlohmann::json& value);

/// What a `scroll` shorthand asks of a layer or container: scrolling along `axis` ("row" or
/// "column", the layout the object takes unless it has one), or no scrolling.
struct ScrollShorthand {
  bool scrolling = false;
  std::string_view axis;  ///< static text; empty without scrolling
};
/// The shorthand a `scroll` value of an object of `type` stands for: "x" and "horizontal"
/// scroll along a row; "y", "vertical", "auto", "both" and true along a column; "none",
/// "false" and false not at all. None for another type or any other value, which the front
/// end leaves as written.
[[nodiscard]] std::optional<ScrollShorthand> read_scroll_shorthand(std::string_view type,
                                                                   const nlohmann::json& value);

/// Layout and style members (margins, min/max sizes, outline, shadow, ...) against each object's type.
void check_style_field_support(std::span<const nlohmann::json> objects,
                               std::vector<Diagnostic>& diagnostics);
/// Every member of every expanded object against its widget type: what styles, themes and
/// composites added as well as what the author wrote ("label does not support colr" at
/// "$.objects[0].colr"). Objects a component produced were checked against their use; on
/// objects a composite made only the layout and style members are judged.
void check_unsupported_fields(std::span<const nlohmann::json> objects, std::vector<Diagnostic>& diagnostics);
/// The rules of every "shape" object, and the widget rules that read a size, as the objects
/// are drawn: the front end calls them once styles, themes, components and layout have given
/// each its members and its box. A composite's own parts are not judged. Findings name the
/// object's member and carry no range.
void check_drawn_objects(std::span<const nlohmann::json> objects, std::vector<Diagnostic>& diagnostics);
/// The same rules, on the scene as written, for the objects drawn as they are written (no
/// style, plain sizes, no layout places them); the scene checks run them when their own
/// errors stop the build before the front end.
void check_objects_drawn_as_written(const OptionalPath& file, const SceneText& text,
                                    std::span<const nlohmann::json> objects, std::vector<Diagnostic>& diagnostics);
/// Members every object may carry: the style reference, the front end's reserved "__kav_"
/// members and the dynamic bindings.
[[nodiscard]] bool is_free_object_member(std::string_view name);
/// Member `field` of a component instance must be an integer or a bounded expression.
void check_optional_int_field(const OptionalPath& file, const SceneText& text,
                              const nlohmann::json& object, std::uint32_t index,
                              std::string_view field, std::vector<Diagnostic>& diagnostics);

/// One scene of a build as its author wrote it: its file as named, and its text when the
/// caller holds it (an editor's); without a text the file is read as written.
struct WrittenScene {
  std::optional<std::filesystem::path> path;
  std::optional<std::string> text;
};

/// Places every finding of one build once, in the files as their author wrote them (each file
/// read once for all of `reports`), and keeps one finding per code and place in each report:
/// the one step that places findings and drops those repeated. A finding belongs to the scene
/// its file names (or to the one scene without a file); it is placed by its path, or by its
/// object index and member: a path below "$.components.<name>" in the component's own file
/// when the build's components folder holds it (as loaded for the build, never read again),
/// any other in the scene. The place sets `file`, the path
/// relative to that file, the object index (for the scene's own objects) and member, the range
/// (the value for schema and type findings, else the member name; an element or event entry
/// where the path names one; the action or object when the member is not written, without
/// replacement texts) and the screen the scene names; a message that opens with a place in a
/// definition moved to its own file names that place from the file's root. A related place the
/// finding names is placed the same way, in the file of the scene it names (the finding's when
/// it names none). A JSON syntax error keeps its place; a finding of no scene of the build
/// keeps its own. A fault of a definition of the components folder names the first screen that
/// uses it, of `earlier_scenes` (the project's screens before a screen built on its own, as the
/// build read them) first. Never fails.
void place_findings(const FileReads& reads, std::span<const WrittenScene> scenes, const ComponentFolder* components,
                    std::span<std::vector<Diagnostic>* const> reports,
                    std::span<const WrittenScene> earlier_scenes = {});

/// Keeps the first of the findings below error that repeat one another across `reports`, in
/// their order (one code and place, as place_findings keeps one in each report): where one
/// answer holds several reports (a project preview's screens), a warning that several of them
/// reached is told once, in the first. An error stays in every report it refuses, so each
/// says why it was refused. Run after place_findings.
void keep_findings_once_across(std::span<std::vector<Diagnostic>* const> reports);

/// `parent` and `parent_name` references: ambiguity, range, cycles.
[[nodiscard]] std::vector<Diagnostic> resolve_object_parents(std::span<const nlohmann::json> objects);

/// The accepted argument of "set_color" and "set_bg_color": a profile-native
/// value, or a six-digit colour text as written.
struct ActionColorArg {
  enum class Form : std::uint8_t { Native, Text };
  Form form = Form::Native;
  std::uint32_t native = 0;
  std::string text;
  friend bool operator==(const ActionColorArg&, const ActionColorArg&) = default;
};

/// The colour rule; `value` is null when the argument is absent.
[[nodiscard]] std::expected<ActionColorArg, Diagnostic> check_set_bg_color_arg(
    const nlohmann::json* value);
/// The integer rule of every other action; negative values of "call" and
/// "add_value" come back in two's complement.
[[nodiscard]] std::expected<std::uint32_t, Diagnostic> check_action_arg(std::string_view action,
                                                                       const nlohmann::json& value);

}  // namespace kav
