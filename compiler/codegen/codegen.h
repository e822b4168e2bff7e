#pragma once
// Generated C and small reports of one compile: the per-scene objects header
// (component keys, tables, typed wrappers, directory, reflow helpers), the C
// name mappings every generated name passes through, chart helpers with
// their name checks, the make-style dependency file and the scene build
// manifest.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/codegen/component_records.h"
#include "compiler/codegen/scene_manifest.h"
#include "compiler/support/result.h"

namespace kav {


struct Diagnostic;
struct PropertyDescriptor;

// ---- C names -------------------------------------------------------------

/// Macro part of a name: a-z upper-cased, A-Z and 0-9 kept, every other
/// character (each scalar) "_". "speed-gauge" gives "SPEED_GAUGE".
[[nodiscard]] std::string to_upper_c_name(std::string_view name);
/// Identifier part: ASCII letters and digits kept, every other scalar "_";
/// empty gives "_", a leading digit gets "_" in front ("1st" gives "_1st").
[[nodiscard]] std::string to_c_identifier(std::string_view name);
/// "kav_" and the identifier form of a scene's stem: how every function and
/// type generated for the scene begins ("3d" gives "kav__3d").
[[nodiscard]] std::string scene_c_prefix(std::string_view stem);
/// The scene prefix, "_" and the identifier form of an object's name: how the
/// functions generated for one object begin. Headers and sidecars both name
/// functions through these two.
[[nodiscard]] std::string object_c_prefix(std::string_view stem, std::string_view object);
/// The C names the actions header defines for one action of a scene. The header prints and
/// claims these, and the API cards and the runtime API facts read them, so all of them name
/// the same functions.
struct ActionCNames {
  std::string id_macro;      ///< KAV_ACT_ID_<ACTION>
  std::string enumerator;    ///< KAV_<SCENE>_ACTION_<ACTION>
  std::string event_test;    ///< kav_<scene>_event_is_<action>
  std::string handler;       ///< kav_<scene>_on_<action>, the application's strong handler
  std::string weak_handler;  ///< kav_<scene>_weak_event_handler_<action>, the header's weakref
};
[[nodiscard]] ActionCNames action_c_names(std::string_view stem, std::string_view action);
/// The names the actions header defines once per scene that has actions.
struct SceneActionCNames {
  std::string stem;                  ///< the stem as given, which every name is formed from
  std::string scene_macro;           ///< the macro form of the stem
  std::string prefix;                ///< scene_c_prefix of the stem
  std::string dispatcher;            ///< kav_<scene>_dispatch_call
  std::string handler_prefix_macro;  ///< KAV_<SCENE>_EVENT_HANDLER_PREFIX
};
[[nodiscard]] SceneActionCNames scene_action_c_names(std::string_view stem);
/// An event test as an application declares it: "static inline bool <event_test>(const
/// mub_kav_event_t *event);" on one line.
[[nodiscard]] std::string event_test_declaration(std::string_view event_test);
/// How the helpers of one timeline begin: kav_<scene>_timeline_<timeline>.
[[nodiscard]] std::string timeline_c_prefix(std::string_view stem, std::string_view timeline);
/// How the rig helpers of a scene begin: kav_<scene>_rig_.
[[nodiscard]] std::string rig_c_prefix(std::string_view stem);
/// The application header a build with `symbol` writes: "<symbol>_kav.h".
[[nodiscard]] std::string application_header_name(std::string_view symbol);
/// The symbol of an application header when none is asked for.
inline constexpr std::string_view kDefaultApplicationSymbol = "bundle";
/// `text` as one C string literal: `"` and `\` escaped, bytes outside
/// 0x20..0x7E as \xNN closing the literal piece, "?" next to "?" as "\?".
[[nodiscard]] std::string quote_c_string(std::string_view text);
/// `text` made safe inside a C block comment: printable ASCII, no "*/" or
/// "/*", no trigraph; other bytes as \xNN.
[[nodiscard]] std::string comment_safe_c_text(std::string_view text);

// ---- objects header ------------------------------------------------------

/// Inputs of `<scene>_objects.h`.
struct ObjectsHeaderInput {
  std::string symbol;      ///< identifier stem of the scene
  std::string scene_name;  ///< for the banner and the theme key
  std::map<std::string, std::uint16_t> dynamic_image_binds;
  std::vector<RetainedComponent> components;
  /// The scene's runtime image targets, grid cells included (its requirement figure).
  std::uint64_t dynamic_image_slots = 0;
  /// Object name -> the component use that made the object ("the use of component \"row\" at
  /// $.objects[3]"), so that an application tells apart the objects of two uses.
  std::map<std::string, std::string> made_by{};
};

/// The dynamic image targets a scene needs: `start` plus grid_image_slots of every component.
[[nodiscard]] std::uint64_t count_list_row_slots(std::span<const RetainedComponent> components,
                                                 std::uint64_t start);
/// The dynamic image targets one component needs: for a grid that shows a resource per cell,
/// one target per cell of the visible rows and three rows more for those that scroll in; 0
/// for any other.
[[nodiscard]] std::uint64_t grid_image_slots(const RetainedComponent& component);

/// The object or template whose authored name gave a C name, for a later step to find it in
/// the scene: an addressable object by its "name", a template by its own name.
struct CNameSource {
  enum class Kind : std::uint8_t { Object, Template };
  Kind kind = Kind::Object;
  std::string name;
  friend bool operator==(const CNameSource&, const CNameSource&) = default;
};

/// Who claims a C name: the text a refusal names it by ("component \"a\"", "the rig look-at
/// helpers") and, where there is one, the object or template it stands for.
struct CNameOwner {
  // A bare label is an owner that stands for no object, so a label converts.
  CNameOwner(std::string label_in) : label(std::move(label_in)) {}
  CNameOwner(const char* label_in) : label(label_in) {}
  CNameOwner(std::string label_in, std::optional<CNameSource> source_in)
      : label(std::move(label_in)), source(std::move(source_in)) {}
  std::string label;
  std::optional<CNameSource> source;
  /// "<what> of <owner>": a part of the owner, standing for the same object.
  [[nodiscard]] CNameOwner part(std::string_view what) const {
    return CNameOwner(std::string(what) + " of " + label, source);
  }
};

/// One C name a header defines, with who asked for it: identifiers must be
/// unique, a macro may repeat only with the same value.
struct GeneratedCName {
  std::string name;
  std::string owner;                 ///< "component \"a\"" and the like, for messages
  std::optional<std::string> value;  ///< a macro's value; none for an identifier
  std::optional<CNameSource> source{};  ///< what the owner stands for, where it is an object or template
};

/// One side of two claims of a C name.
struct CNameClaim {
  std::string owner{};
  std::optional<CNameSource> source{};
  std::optional<std::size_t> scene{};  ///< across screens: the screen's place in the project
  std::string scene_stem{};            ///< with `scene`: the screen's stem
  std::string place{};                 ///< where the author wrote it ("$.objects[3]"); empty when unknown
};

/// Two owners whose generated C meets in one name: `later` is the claim refused. When both
/// sides are one owner (of one screen), one authored name was given twice.
struct CNameCollision {
  std::string name;
  CNameClaim later;
  CNameClaim earlier;
};

/// "generated C name <name> of <later> collides with the one of <earlier>; rename one of them",
/// each side followed by ' in scene "<stem>"' across screens and " at <place>" where known;
/// one owner on both sides is "the same name again" (or "the same name at <place>").
[[nodiscard]] std::string c_name_collision_message(const CNameCollision& collision);

/// Why a scene's headers cannot be made: the refusal, and when two owners meet in one C name,
/// that collision as a record (the refusal's message is written from it).
struct HeaderRefusal {
  Error error{};
  std::optional<CNameCollision> collision{};
};

/// One `static inline` function a generated header defines. The header prints it, and the API
/// cards and the daemon's answers read its declaration, so all of them say the same thing.
struct CFunction {
  std::string name;  ///< the C identifier
  /// The head without "static inline ", in the lines the header lays it out on:
  /// {"mub_err_t kav_s_o_set_text(", "        mub_kav_handle_t kav, const char *text)"}.
  std::vector<std::string> head;
  std::vector<std::string> body;  ///< the lines between the braces
  bool one_line = false;          ///< head, body and braces on one line

  /// The head on one line, its words joined by single spaces, ending in ";".
  [[nodiscard]] std::string prototype() const;
  /// "static inline " and the prototype: the declaration as an application would write it.
  [[nodiscard]] std::string declaration() const;
};

struct ObjectsHeader {
  std::string text;
  std::vector<GeneratedCName> names;
  std::vector<CFunction> functions;  ///< every function of the text, in its order
};

/// The whole objects header, or an InvalidInput error when two authored
/// names would give one C name, a value does not fit its C field, or a
/// drawer edge is unknown.
[[nodiscard]] Result<ObjectsHeader> build_objects_header(const ObjectsHeaderInput& input);
/// The text of build_objects_header.
[[nodiscard]] Result<std::string> component_directory_header(const ObjectsHeaderInput& input);

// ---- charts --------------------------------------------------------------

/// Appends the point-bind array, series descriptor and two forwarding
/// functions of every series of one chart; `ns` is `kav_<scene>_<chart>`.
/// Returns the functions it wrote.
std::vector<CFunction> write_chart_series_helpers(std::vector<std::string>& lines, std::string_view ns,
                                                  std::span<const ChartSeriesRecord> series);

struct ChartNameClaim {
  std::string path;
  std::string description;
  std::string property;  ///< name, series or bind
  std::uint32_t object_index = 0;
};

[[nodiscard]] ChartNameClaim chart_name_claim(std::uint32_t object_index, std::string_view chart_name,
                                              std::size_t series_index,
                                              const std::optional<std::string>& series_name,
                                              std::size_t series_count);

/// Collisions of chart helper names and chart point bind macros, as errors.
[[nodiscard]] std::vector<Diagnostic> check_chart_c_names(
    const nlohmann::json& objects, const std::vector<bool>& runtime_marks,
    std::span<const LoweredChart> charts, const std::map<std::string, std::uint16_t>& public_binds);

// ---- dependency file -----------------------------------------------------

/// The path escaped for a Make or Ninja rule; refuses NUL and line breaks and
/// (with `windows_forms`) Windows device paths.
[[nodiscard]] Result<std::string> normalize_generated_path(std::string_view path, bool windows_forms);
/// The text "<target>: <deps...>\n", the target named as the caller names the output (as the
/// command line did), so that the rule of a build file that names it so is the one that meets
/// it; the dependencies sorted, each once. Refused when a path cannot be held by a rule.
[[nodiscard]] Result<std::string> depfile_text(const std::filesystem::path& target,
                                               std::span<const std::string> dependencies);

// ---- report records ------------------------------------------------------

struct ImageUseRow {
  std::optional<std::uint64_t> object_index;
  std::optional<std::string> object_name;
  std::optional<std::string> authored_codec;
  bool template_use = false;
  std::optional<bool> initially_visible;
};

[[nodiscard]] nlohmann::json image_use_row_json(const ImageUseRow& row);
/// The category name of a shared property group, "unknown" when none fits.
[[nodiscard]] std::string_view property_group_category(std::span<const PropertyDescriptor> group);

}  // namespace kav
