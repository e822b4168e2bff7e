#pragma once
// The scene front end: rewrites one scene document (a JSON object) in place into the plain
// object tree that lowering reads. Composite widgets, component uses, styles, parent names,
// themes, scroll shorthands, actions declared apart and bounded declarations are expanded
// into ordinary objects and members; findings are appended to the caller's diagnostics and
// never stop the pass.
//
// Plugging in:
//  * Composite expanders. The six composite kinds have fixed slots in kCompositeKinds
//    (composite_kinds.cpp), in the order their passes run. A kind whose slot holds no
//    expander is left as written. An expander receives the composite object and its
//    indexes, returns the objects that replace it, and never edits the composite itself:
//
//      std::optional<CompositeExpansion> expand_msgbox_slot(const CompositeCall& call,
//                                                           std::vector<Diagnostic>& out);
//
//    Tests and tools may run expand_composites_with() over their own table.
//  * The scene checks, dynamic lists and layout are called directly. What belongs to areas
//    above the front end (rig targets, the editor's inspection record) comes in as
//    interfaces in FrontEndServices, which the caller builds once; the rig scan is required,
//    the inspection record optional.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/frontend/written_names.h"
#include "compiler/project/scene_load.h"

namespace kav {

struct FrontEndServices;  // below: what one run needs from other areas
class InspectionSink;     // below: the editor's provenance record

// ---- The pass ----

/// Where an object of the rewritten array was written by its author, and those of its members
/// that were written elsewhere: JSON paths into the scene document as loaded, where a
/// component's definition stands under "$.components.<name>" and a style under
/// "$.styles.<name>". `at` is empty for an object made from nothing the author wrote.
struct AuthoredOrigin {
  std::string at{};
  /// Members written, key and value, somewhere else than in the object (a style's).
  std::map<std::string, std::string, std::less<>> members{};
  /// Members whose value alone came from somewhere else (a component's argument or default).
  std::map<std::string, std::string, std::less<>> values{};
  /// Where the object's place on the screen was given, when not by what is written at `at`:
  /// the component use (the outermost, for a use written in a definition) that places the
  /// members of its component. Empty: at `at`.
  std::string placed{};
  /// For the first object a component use makes, which stands at `at` where the use is
  /// written: where the definition wrote it. Empty for every other object.
  std::string defined{};
  /// Where member `name` was written: its entry, else the object's place followed by the name
  /// (for a use's first object, its place in the definition, which wrote what no one else did).
  [[nodiscard]] std::string member(std::string_view name) const;
  /// Where the value of member `name` was written: its value's entry, else member(name).
  [[nodiscard]] std::string value(std::string_view name) const;
  friend bool operator==(const AuthoredOrigin&, const AuthoredOrigin&) = default;
};

/// Where one object of the rewritten array comes from.
struct ObjectSource {
  bool authored = false;
  std::uint32_t source_index = 0;  ///< index in the authored array (object or component use)
  /// Made by a component use: the component and the member of its definition's objects that
  /// made it (or made the composite that owns it); empty otherwise.
  std::string component{};
  std::optional<std::uint32_t> member{};
  AuthoredOrigin origin{};
  friend bool operator==(const ObjectSource&, const ObjectSource&) = default;
};

/// What a call of point_findings_at_origins is given: some findings (one a step reports once
/// for several objects, a few of one use), or every finding one step made about the scene.
enum class FindingsInHand : std::uint8_t { Some, EveryOfTheScene };

/// Findings made about the rewritten array (a path "$.objects[i]...", or an object index with
/// its property) name instead where the author wrote what they are about: the path becomes the
/// origin's, the object index and property follow it (an object index only for a path into
/// the scene's own objects), the mentions of the old place in the message follow too, and the
/// range is left to be placed. A finding about the name of a member a widget lacks goes where
/// the member was written; any other to where its value was. A finding of one of the
/// `placement` codes, about where a whole object lands on the screen, goes where its place was
/// given: a component's member to the use that places it. Findings already about what the
/// author wrote, and objects of unknown origin, are left alone.
///
/// A finding about the whole object that names the member to change goes where that member's
/// value was written when a use's argument or a parameter's default gave it. When `findings`
/// are every finding of their step for the whole scene, a finding about the whole of an object
/// a definition wrote that some objects made from it got and others did not is the fault of
/// those uses, not of what the definition wrote: it goes to each use whose object got it, as a
/// finding about where a member lands does.
void point_findings_at_origins(std::span<Diagnostic> findings, std::span<const ObjectSource> sources,
                               DiagnosticCodeTable placement = {},
                               FindingsInHand in_hand = FindingsInHand::Some);

/// One screen of a project for point_faults_of_some_screens_at_uses: its findings, already
/// pointed at their origins, and the sources of its objects.
struct ScreenFindings {
  std::span<Diagnostic> findings;
  std::span<const ObjectSource> sources;
  bool compiled = false;  ///< its compile went through every check
  /// The components the screen's file defines itself: those definitions are its alone, and
  /// only the components folder's are shared with other screens.
  std::set<std::string, std::less<>> own_definitions{};
};

/// A finding a screen told at what a component definition wrote, because every use of that
/// screen made it so, is the fault of those uses when a screen that compiled has a use of the
/// same definition without it: what the definition wrote is the same in every screen. It is
/// then told at each use that made it, as a fault some uses of one screen have is. A
/// definition a screen writes itself is that screen's alone, whatever its name.
void point_faults_of_some_screens_at_uses(std::span<const ScreenFindings> screens);

/// What the pass returns besides the rewritten document.
struct FrontEndResult {
  std::vector<ObjectSource> source_map;     ///< one per object of the final array
  /// Every object once, back to front: generated ones after their owner, a component use's
  /// members after its root, in the use's place.
  std::vector<std::uint32_t> object_order;
  /// (object index, position in its "events") -> index in the root "actions".
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> action_events;
  /// The names in reach, for the findings of names that name nothing.
  frontend::WrittenNames written_names;
  /// How many objects the author wrote in "objects", a use counted once: the objects an index
  /// written in the scene counts.
  std::size_t written_object_count = 0;
};

/// What the steps after the front end offer for a name that names nothing written on an
/// object of the rewritten array: the names that reference reaches (WrittenNames), found from
/// where the author wrote the object (FrontEndResult::source_map). Borrows the result, which
/// must outlive it.
class NameReach {
 public:
  explicit NameReach(const FrontEndResult& front_end) : front_end_(front_end) {}
  /// The names a reference in member `member` of object `object` may mean.
  [[nodiscard]] NamesInReach of_member(std::uint64_t object, std::string_view member) const;
  /// The names a reference in entry `event` of the "events" of object `object` may mean; an
  /// entry copied from the scene's "actions" reaches the scene's names.
  [[nodiscard]] NamesInReach of_event(std::uint64_t object, std::uint64_t event) const;
  /// The names a reference written at `written_at`, a path into the scene as written
  /// ("$.timelines.fade.tracks[0].target"), may mean.
  [[nodiscard]] NamesInReach of_path(std::string_view written_at) const;
  /// How many of the `all` objects of the rewritten array an object index in entry `event` of
  /// the "events" of object `object` may name: one written in the scene (the object's own
  /// events, the scene's "actions") counts the objects the author wrote; one a definition wrote
  /// was made the index of its use's member by the expansion, and may name any.
  [[nodiscard]] std::uint64_t objects_an_index_counts(std::uint64_t object, std::uint64_t event,
                                                      std::uint64_t all) const;
  /// Where object `object` was written, for what lowering names an object by (the label of a
  /// picture it renders): a use's member where its definition wrote it
  /// ("$.components.busy.objects[1]"), any other object at its own path.
  [[nodiscard]] std::string written_object(std::uint64_t object) const;

 private:
  /// Where entry `event` of the "events" of object `object` was written.
  [[nodiscard]] std::string event_written_at(std::uint64_t object, std::uint64_t event) const;

  const FrontEndResult& front_end_;
};

/// Runs the whole front end over `document`, appending to `diagnostics`.
FrontEndResult expand_scene_document(nlohmann::json& document, std::vector<Diagnostic>& diagnostics,
                                     const FrontEndServices& services);

/// name -> index of every object with a string "name"; the last of a shared name wins.
[[nodiscard]] std::map<std::string, std::uint32_t, std::less<>> index_objects_by_name(
    const nlohmann::json& objects);
/// composite owner -> index of the object carrying "__kav_tabview"; the last one wins.
[[nodiscard]] std::map<std::uint64_t, std::uint32_t> index_tabviews_by_owner(
    const nlohmann::json& objects);
/// Calls `visit` with every member of `scene` (a scene document) that names an object by its
/// index in "objects": each object's "parent", and the "target" and "target_idx" of each root
/// action and of each object's events, whatever they hold. Whatever renumbers the objects
/// renumbers these.
void for_each_object_reference(nlohmann::json& scene, const std::function<void(nlohmann::json&)>& visit);
/// The same over one actions or events array (anything else has none).
void for_each_action_reference(nlohmann::json& actions, const std::function<void(nlohmann::json&)>& visit);
/// The value itself when a string, else its string "name" member, else none.
[[nodiscard]] std::optional<std::string> json_object_name(const nlohmann::json& value);

// ---- Composite expansion ----

/// What one expander returns. `replacement` takes the composite's slot; `generated` is
/// appended after the array's objects; `overlay` goes to the very end, above everything.
struct CompositeExpansion {
  nlohmann::json replacement;
  std::vector<nlohmann::json> generated;
  std::vector<nlohmann::json> overlay;
  /// The name of the part whose visibility every other part follows, when that is not the
  /// replacement: an action that shows, hides or toggles the composite by its index acts on
  /// that part, and the replacement is marked to follow it (`__kav_shown_with`).
  std::optional<std::string> shown_as = std::nullopt;
};

/// The arguments of one expander call. `next_index` is the index the first generated
/// object will get; `object` is borrowed for the call.
struct CompositeCall {
  const nlohmann::json& object;
  std::uint32_t index = 0;
  std::uint32_t next_index = 0;
  std::int64_t screen_w = 0;
  std::int64_t screen_h = 0;
};

/// No result: the composite is not expanded (refused with diagnostics, or not meant for it).
using CompositeExpander = std::optional<CompositeExpansion> (*)(const CompositeCall& call,
                                                                std::vector<Diagnostic>& diagnostics);

struct CompositeKind {
  std::string_view type;        ///< the "type" value, compared exactly
  CompositeExpander expand;     ///< nullptr: not expanded
};

/// The six composite kinds in the order their passes run.
[[nodiscard]] std::span<const CompositeKind> composite_kinds();

/// The member a message box writes on its text part: {"h": the box's height as written,
/// "beside_text": what its panel keeps beside the text}. It marks the part whose height
/// follows its text: a text the box leaves no height is not drawn.
inline constexpr std::string_view kMsgboxTextKey = "__kav_msgbox_text";
/// The member a message box writes on each part whose text its room must hold: {"w", "h": the
/// box's size as written, "beside_text": what its panel keeps beside the text, "screen_w",
/// "screen_h": the screen's size, "groups": [{"part": what the parts are called, "count": how
/// many share the width, "beside": what the panel keeps beside them, "texts": [{"text": ...,
/// "h": its height, absent for the text whose height follows it, "align": "center" for a text
/// drawn centred}]}]}. Every part measures every text as it is drawn, so that each names the
/// same sizes. The box holds a group at
/// `count` x the widest text's least width + `beside`, and the text at `beside_text` + its
/// height at the width its group is given; the text lowering measures them and names the
/// width and the height that hold every part when they are more.
inline constexpr std::string_view kMsgboxWidthKey = "__kav_msgbox_width";

/// What one composite was expanded from: enough to expand it again at another box.
struct ExpandedComposite {
  nlohmann::json input;  ///< the composite as its expander read it, its own style and themes resolved
  std::uint32_t next_index = 0;
  std::int64_t screen_w = 0;
  std::int64_t screen_h = 0;
  CompositeExpander expand = nullptr;
};
/// By the composite's object index (its replacement's "__kav_composite_id").
using ExpandedComposites = std::map<std::uint32_t, ExpandedComposite>;

/// What a composite reads from its scene besides itself. A composite resolves its own "style"
/// and the theme references of its colours before it expands, so that every part it makes
/// carries what the author wrote (a dynamic theme's name included); the style and theme steps
/// come too late for a composite, whose object is gone by then.
struct CompositeScene {
  const nlohmann::json* styles = nullptr;   ///< the root "styles", or null
  const nlohmann::json* themes = nullptr;   ///< the root "themes", or null
  ExpandedComposites* expanded = nullptr;   ///< filled when given
};

/// Expands the composites of `objects` (an array) in place with the built-in kinds.
void expand_composites(nlohmann::json& objects, std::int64_t screen_w, std::int64_t screen_h,
                       std::vector<Diagnostic>& diagnostics, const CompositeScene& scene = {});
/// The same over a given table of kinds, one pass per row in row order.
void expand_composites_with(nlohmann::json& objects, std::int64_t screen_w, std::int64_t screen_h,
                            std::vector<Diagnostic>& diagnostics,
                            std::span<const CompositeKind> kinds, const CompositeScene& scene = {});

/// After layout: a composite whose box layout moved or resized is expanded again at that box,
/// and every part it made takes the members that depend on the box (position, size, stroke
/// widths, bounds) from that expansion; what later steps wrote into the parts stays. A box the
/// composite cannot be drawn at is reported under KAVC-RS-LAYOUT-FLOW at the composite.
void fit_composites_to_layout(nlohmann::json& objects, const ExpandedComposites& expanded,
                              std::vector<Diagnostic>& diagnostics, InspectionSink* inspection);

// ---- Recycled templates ----

/// The widget types a template member may have: the template stage draws a box, its text, its
/// picture and a progress bar's fill as template-local commands, and a table, whose parts are
/// containers and labels; nothing of any other widget (a toggle's knob, a checkbox's mark, a
/// slider's track), which is refused, nor any other composite, refused before it expands.
inline constexpr std::array<std::string_view, 7> kTemplateMemberTypes{"container", "rect",     "label", "button",
                                                                      "image",     "progress", "table"};
/// "<path>: a <type> cannot be drawn in the recycled template "<holder>"; a template member is
/// a container, ...": the refusal of a widget a template cannot draw, at its `type` (`path`);
/// `holder` empty when the template is not known.
[[nodiscard]] std::string template_member_refusal(std::string_view path, std::string_view type,
                                                  std::string_view holder);
/// The name of the recycled template whose subtree holds object `index` of `objects` (the
/// object itself a template root included), following each "parent" index and "parent_name"
/// as written; none outside every template.
[[nodiscard]] std::optional<std::string> template_holding(std::span<const nlohmann::json> objects,
                                                          std::size_t index);

/// Copies "enabled", "disabled_color" and "disabled_opacity" present in `source` onto `target`.
void inherit_disabled_style(const nlohmann::json& source, nlohmann::json& target);
/// `given` when present, else a copy of the source's "parent", else none.
[[nodiscard]] std::optional<nlohmann::json> json_parent_field(const std::optional<nlohmann::json>& given,
                                                              const nlohmann::json& source);

// ---- Components, styles, themes, dynamic declarations ----

/// Most objects that component expansion may add to one scene; uses beyond it are refused.
inline constexpr std::size_t kComponentObjectLimit = 100000;
/// Passes of nested component expansion.
inline constexpr std::uint32_t kComponentNestingLimit = 8;

/// Replaces component uses by the component's objects. `components` and `styles` may be
/// null (absent). With `single`, only the use at `index` is expanded, one level deep.
void expand_components(nlohmann::json& objects, const nlohmann::json* components,
                       const nlohmann::json* styles, std::vector<Diagnostic>& diagnostics,
                       bool single = false, std::size_t index = 0);
/// What expanding the component uses of `document` (a scene as loaded, its definitions under
/// "components") finds in the uses and in the definitions they use, each at the place it was
/// written, in the scene's `file`: for a scene whose own checks stop its compile, so that one
/// run reports both. Changes nothing.
void check_component_uses(const nlohmann::json& document, const OptionalPath& file,
                          std::vector<Diagnostic>& diagnostics);
/// An object a component use brings into a scene, as expansion writes it, with where its
/// author wrote it and the index of the use in the scene's "objects" that brought it (the
/// outermost one, for a use inside a definition).
struct UseMember {
  nlohmann::json object;
  AuthoredOrigin origin;
  std::uint32_t use = 0;
};
/// The objects the component uses of `document` (a scene as loaded, its definitions under
/// "components") bring, in the order expansion writes them; a use that does not expand
/// brings nothing (its findings are expansion's own). Changes nothing.
[[nodiscard]] std::vector<UseMember> component_use_members(const nlohmann::json& document);
/// Drops from each object of `objects` (an array) the bookkeeping members expansion writes
/// (where a use's members come from, where their author wrote them), as the pass does at its end.
void remove_expansion_marks(nlohmann::json& objects);
/// A copy of `value` with "$name" / "${name}" references replaced from `arguments` (an object).
[[nodiscard]] nlohmann::json component_param_substitute(const nlohmann::json& value,
                                                        const nlohmann::json& arguments);
/// None when `value` fits the parameter declaration `param` (a name string or an object).
[[nodiscard]] std::optional<std::string> check_component_argument(const nlohmann::json& param,
                                                                  const nlohmann::json& value);

/// Checks the objects one component use produced (`produced`, an array, carrying the origins
/// the expansion recorded) as scene objects and points each finding at where its value was
/// written: the use, an argument, a parameter default, a style or the definition. Appends to
/// `diagnostics`; changes nothing.
void check_component_fields(const nlohmann::json& produced, const nlohmann::json* styles,
                            std::vector<Diagnostic>& diagnostics);

/// Fills members from the named styles; `styles` may be null (absent).
void expand_styles(nlohmann::json& objects, const nlohmann::json* styles,
                   std::vector<Diagnostic>& diagnostics);
/// Resolves theme references of the themeable colour fields; `themes` may be null.
void expand_themes(nlohmann::json& objects, const nlohmann::json* themes,
                   std::vector<Diagnostic>& diagnostics);
/// Normalises bounded declarations into "__kav_dynamic".
void expand_dynamic_declarations(nlohmann::json& objects, std::vector<Diagnostic>& diagnostics);

// ---- Services of other areas ----

/// The editor's per-scene provenance record, as the front end fills it. The inspection side
/// implements it; a run without a record skips every call. It also receives the component
/// files that loading the scene read.
class InspectionSink : public ComponentSourceSink {
 public:
  /// After component expansion: a node per object (a snapshot of its members, its style name,
  /// its component source) and the styles and components the scene uses.
  virtual void inspect_styles_components(const nlohmann::json& objects, const nlohmann::json& document) = 0;
  /// How many object nodes the record holds.
  [[nodiscard]] virtual std::size_t node_count() const = 0;
  /// Node `index`'s theme references and bounded declarations as the author wrote them.
  virtual void set_declared_values(std::size_t index, nlohmann::json values) = 0;
  /// Just before layout: one object per scene object holding its "x", "y", "w", "h".
  virtual void set_authored_geometry(nlohmann::json geometry) = 0;
  /// Member names that layout wrote for one object.
  virtual void record_layout_paths(std::uint32_t object_index, std::span<const std::string_view> names) = 0;
  /// After an error-free layout: where each object's layout values come from.
  virtual void inspect_layout_provenance(const nlohmann::json& objects, const nlohmann::json& document) = 0;
  /// The objects a project compile places in front of the scene's own (the shared registry's):
  /// node ids and source indexes count from them.
  virtual void set_object_offset(std::uint64_t count) = 0;
  /// Once the scene is compiled: the inspection document with the compiled scene's content id,
  /// or none when the front end built none (an expansion with errors). Consumes what the
  /// record gathered.
  [[nodiscard]] virtual std::optional<nlohmann::json> finish(std::uint32_t content_id) = 0;
};

/// Makes the inspection record of each scene that a compile is asked to inspect. The
/// inspection side implements it; a compile that inspects nothing is given none.
class InspectionRecordMaker {
 public:
  virtual ~InspectionRecordMaker() = default;
  /// A fresh record for one scene: `text` is its source as written, `path` its file, which it
  /// compares with what `reads` find there.
  [[nodiscard]] virtual std::unique_ptr<InspectionSink> make_record(
      const FileReads& reads, std::string_view text, const std::optional<std::filesystem::path>& path) const = 0;
};

/// Turns the members that rig joints move into bounded declarations (`rigs` is the scene's
/// "rigs" member or null). The rigs area implements it.
class RigTargetScan {
 public:
  virtual ~RigTargetScan() = default;
  virtual void scan_rig_targets(nlohmann::json& objects, const nlohmann::json* rigs, std::int64_t screen_w,
                                std::int64_t screen_h) const = 0;
};

/// What one run of the front end needs from other areas; the caller builds it.
struct FrontEndServices {
  const RigTargetScan& rigs;
  InspectionSink* inspection = nullptr;  ///< null: no provenance is recorded
};

}  // namespace kav
