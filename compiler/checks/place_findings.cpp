// Places the finished findings of one build in the files as their author wrote them. Every
// finding arrives with its origin: the scene file it belongs to and a JSON path into the scene
// as loaded (a component definition under "$.components.<name>", a style under
// "$.styles.<name>"), or an object index and member of the scene. Placing reads each file once
// and answers every finding of it from one SceneText.

#include "compiler/checks/checks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks_codes.h"
#include "compiler/diagnostics/image_error.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/filesystem/file_listing.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/i18n/i18n_codes.h"
#include "compiler/project/project_codes.h"
#include "compiler/project/scene_load.h"
#include "compiler/project/scene_ranges.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"
#include "compiler/support/path.h"
#include "compiler/widget/component_diagnostics.h"

namespace kav {
namespace {

/// One file findings are placed in: its text, what the scanner learnt of it and, for a scene,
/// its document, parsed once for every question asked of it.
struct PlacedFile {
  std::string owned;      ///< the text read here; empty when it is borrowed
  std::string_view text;  ///< `owned`, or a text the build holds for longer than its placing
  std::unique_ptr<SceneText> scanned;
  std::optional<std::filesystem::path> path;
  std::optional<nlohmann::json> document;
};

// A component name that is its own last path component: no separator, not "." or "..".
bool is_plain_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

bool is_member(const JsonPathSegment& segment, std::string_view name) {
  const auto* text = std::get_if<std::string>(&segment);
  return text != nullptr && *text == name;
}

std::vector<std::string> segment_texts(std::span<const JsonPathSegment> segments) {
  std::vector<std::string> texts;
  for (const JsonPathSegment& segment : segments) {
    if (const auto* index = std::get_if<std::uint64_t>(&segment))
      texts.push_back(std::to_string(*index));
    else
      texts.push_back(std::get<std::string>(segment));
  }
  return texts;
}

/// The files of one build, each read at most once. The scenes are those of the project before
/// the build's (only to name a definition's first screen), then the build's own.
class WrittenFiles {
 public:
  WrittenFiles(const FileReads& reads, std::span<const WrittenScene> earlier, std::span<const WrittenScene> scenes,
               const ComponentFolder* components)
      : reads_(reads), earlier_(earlier), own_(scenes), own_from_(earlier.size()), components_(components) {}

  /// The build's scene a finding belongs to: the one its file names, or the only one.
  std::optional<std::size_t> scene_of(const Diagnostic& d) const {
    if (!d.file) return scene_count() == own_from_ + 1 ? std::optional<std::size_t>(own_from_) : std::nullopt;
    for (std::size_t i = own_from_; i < scene_count(); ++i)
      if (scene_written(i).path && paths_equal(*d.file, *scene_written(i).path)) return i;
    return std::nullopt;
  }

  PlacedFile* scene(std::size_t i) {
    auto found = scene_files_.find(i);
    if (found != scene_files_.end()) return found->second.get();
    std::unique_ptr<PlacedFile> file;
    const WrittenScene& scene = scene_written(i);
    if (scene.text) {
      // The build holds the text while its findings are placed: borrowed, not copied.
      file = make_borrowed(*scene.text, scene.path);
    } else if (scene.path) {
      if (std::expected<std::string, Diagnostic> text = read_scene_text(reads_, *scene.path))
        file = make(std::move(*text), scene.path);
    }
    if (file)
      if (auto parsed = parse_json(file->text)) file->document = std::move(*parsed);
    return scene_files_.emplace(i, std::move(file)).first->second.get();
  }

  /// The file of the build's components folder that defines `name`, as its author wrote it.
  PlacedFile* component(const std::string& name) {
    if (components_ == nullptr || !is_plain_file_name(name)) return nullptr;
    auto found = component_files_.find(name);
    if (found != component_files_.end()) return found->second.get();
    std::unique_ptr<PlacedFile> file;
    // Named as the folder was named, whatever path its listing gave the file.
    if (const FolderComponent* written = components_->file_named(name))
      file = make_borrowed(written->text, components_->directory / (name + ".json"));
    return component_files_.emplace(name, std::move(file)).first->second.get();
  }

  /// Whether scene `i` defines the component `name` in its own "components": its definition
  /// then stands for the folder's of that name.
  bool defines_own(std::size_t i, const std::string& name) {
    const nlohmann::json* root = document(i);
    const nlohmann::json* own = root != nullptr ? json_member(*root, "components") : nullptr;
    return own != nullptr && own->is_object() && own->contains(name);
  }

  /// The definition of the components folder that `file` names, when it is one.
  PlacedFile* component_file(const std::string& file) {
    const std::filesystem::path path(file);
    if (components_ == nullptr || path.extension() != ".json" ||
        !paths_equal(path.parent_path(), components_->directory))
      return nullptr;
    return component(path.stem().string());
  }

  /// The first scene that uses the component of the components folder named `name`, itself
  /// or through the definitions it uses; none when no scene does.
  std::optional<std::size_t> first_scene_using(const std::string& name) {
    for (std::size_t i = 0; i < scene_count(); ++i)
      if (folder_components_used(i).contains(name)) return i;
    return std::nullopt;
  }

  /// The screen a scene names, read once from its text.
  std::optional<std::string> screen(std::size_t i) {
    auto found = screens_.find(i);
    if (found != screens_.end()) return found->second;
    std::optional<std::string> name;
    if (const nlohmann::json* root = document(i))
      if (const std::string* screen = json_field_str_ptr(*root, "screen")) name = *screen;
    return screens_.emplace(i, std::move(name)).first->second;
  }

 private:
  /// Scene `i` as written, parsed once; null when it cannot be read or parsed.
  const nlohmann::json* document(std::size_t i) {
    PlacedFile* file = scene(i);
    return file != nullptr && file->document ? &*file->document : nullptr;
  }

  /// The components of the folder scene `i` uses, read once: a name its objects use, or the
  /// objects of a definition it uses do, is the scene's own definition when it writes one,
  /// else the folder's.
  const std::set<std::string, std::less<>>& folder_components_used(std::size_t i) {
    auto found = used_.find(i);
    if (found != used_.end()) return found->second;
    std::set<std::string, std::less<>> folder;
    if (const nlohmann::json* root = document(i)) {
      const nlohmann::json* own = json_member(*root, "components");
      std::vector<std::string> pending;
      add_uses(json_member(*root, "objects"), pending);
      std::set<std::string, std::less<>> seen;
      while (!pending.empty()) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        if (!seen.insert(name).second) continue;
        const nlohmann::json* definition = own != nullptr ? json_member(*own, name) : nullptr;
        if (definition == nullptr && (definition = component_value(name)) != nullptr) folder.insert(name);
        if (definition != nullptr) add_uses(json_member(*definition, "objects"), pending);
      }
    }
    return used_.emplace(i, std::move(folder)).first->second;
  }

  /// The names the objects of `objects` use, when it is an array.
  static void add_uses(const nlohmann::json* objects, std::vector<std::string>& into) {
    if (objects == nullptr || !objects->is_array()) return;
    for (const nlohmann::json& object : *objects)
      if (const std::string* use = json_field_str_ptr(object, "use")) into.push_back(*use);
  }

  /// The definition the components folder holds as `name`, as the build loaded it.
  const nlohmann::json* component_value(const std::string& name) const {
    if (components_ == nullptr || !is_plain_file_name(name)) return nullptr;
    const FolderComponent* file = components_->file_named(name);
    return file != nullptr ? &file->definition : nullptr;
  }

  static std::unique_ptr<PlacedFile> make(std::string text, const OptionalPath& path) {
    auto file = std::make_unique<PlacedFile>();
    file->owned = std::move(text);
    file->text = file->owned;
    file->scanned = std::make_unique<SceneText>(file->text);
    file->path = path;
    return file;
  }
  static std::unique_ptr<PlacedFile> make_borrowed(std::string_view text, const OptionalPath& path) {
    auto file = std::make_unique<PlacedFile>();
    file->text = text;
    file->scanned = std::make_unique<SceneText>(file->text);
    file->path = path;
    return file;
  }

  /// The project's scenes before the build's (`earlier_`), then the build's own.
  [[nodiscard]] std::size_t scene_count() const { return earlier_.size() + own_.size(); }
  [[nodiscard]] const WrittenScene& scene_written(std::size_t i) const {
    return i < earlier_.size() ? earlier_[i] : own_[i - earlier_.size()];
  }

  const FileReads& reads_;
  std::span<const WrittenScene> earlier_;
  std::span<const WrittenScene> own_;
  std::size_t own_from_ = 0;  ///< the first of the build's own scenes
  const ComponentFolder* components_;
  std::map<std::size_t, std::unique_ptr<PlacedFile>> scene_files_;
  std::map<std::string, std::unique_ptr<PlacedFile>> component_files_;
  std::map<std::size_t, std::optional<std::string>> screens_;
  std::map<std::size_t, std::set<std::string, std::less<>>> used_;
};

/// Members whose value is a name the author gave something else: an object (a parent, an
/// action's source or target, a glass panel's backdrop), a style, a theme, a component to use,
/// a timeline, a bind (an action's text target), a rig joint (a constraint's source and
/// target, an IK chain's joints).
constexpr std::array<std::string_view, 12> kNameReferenceMembers{
    "parent_name", "src_name", "style", "theme", "use", "target_name", "target", "timeline", "backdrop",
    "source",      "upper",    "lower"};

/// Members of an event entry whose value is a word of the system's own vocabulary: the event
/// and the action it names.
constexpr std::array<std::string_view, 2> kVocabularyMembers{"event", "action"};

/// Whether a finding is about a name written as a reference at the member its path ends in
/// (its did-you-mean replaces that name), or about an event or action named there, not about
/// the member itself, as a member a widget lacks or a parent given twice is. A rig joint's
/// "parent" names a joint, and a text's "$i18n:" reference a key of the catalog.
bool about_named_reference(const Diagnostic& d, std::span<const JsonPathSegment> segments) {
  if (d.code == kUnsupportedFieldCode.code || d.code == kParentAmbiguousCode.code || segments.empty()) return false;
  if (d.code == kI18nMissing.code) return true;
  const auto* member = std::get_if<std::string>(&segments.back());
  if (member == nullptr) return false;
  if (*member == "parent") return is_member(segments.front(), "rigs");
  return std::find(kNameReferenceMembers.begin(), kNameReferenceMembers.end(), *member) != kNameReferenceMembers.end() ||
         std::find(kVocabularyMembers.begin(), kVocabularyMembers.end(), *member) != kVocabularyMembers.end();
}

/// How many segments of a path name the entry it is in: an action or an object of the scene
/// ("actions", i or "objects", i), or an object of a definition written in the scene
/// ("components", name, "objects", j); 0 for a path in none.
std::size_t entry_length(std::span<const JsonPathSegment> segments) {
  const auto is_entry = [&](std::size_t at, bool actions) {
    return segments.size() >= at + 2 && std::holds_alternative<std::uint64_t>(segments[at + 1]) &&
           (is_member(segments[at], "objects") || (actions && is_member(segments[at], "actions")));
  };
  if (is_entry(0, true)) return 2;
  if (segments.size() >= 2 && is_member(segments[0], "components") &&
      std::holds_alternative<std::string>(segments[1]) && is_entry(2, false))
    return 4;
  return 0;
}

/// The range of what `segments` name in `file`: a member of one of its objects by the rules of
/// the object ranges (the value of a schema finding, an element, an event entry), any other
/// path by its text; a finding about a name written as a reference is placed on that name. An
/// action's missing member shows the action, an object's missing member the object. None when
/// nothing of the path is written.
std::optional<SourceRange> range_in(const PlacedFile& file, std::span<const JsonPathSegment> segments,
                                    const Diagnostic& d, bool& widened) {
  const SceneText& text = *file.scanned;
  widened = false;
  const bool reference = about_named_reference(d, segments);
  const bool in_object = segments.size() >= 3 && is_member(segments[0], "objects") &&
                         std::holds_alternative<std::uint64_t>(segments[1]) &&
                         std::holds_alternative<std::string>(segments[2]) &&
                         std::get<std::uint64_t>(segments[1]) <= UINT32_MAX;
  // A path below a member's member ("bg_color.theme") is placed by its text; an element of a
  // member (a row, an event entry) by the object ranges' rules, but a name an event entry
  // refers to by its text, on the name.
  const bool below_member = in_object && segments.size() > 3 && std::holds_alternative<std::string>(segments[3]);
  if (in_object && !below_member && reference && segments.size() == 3) {
    Diagnostic probe;
    place_on_object_value(text, static_cast<std::uint32_t>(std::get<std::uint64_t>(segments[1])),
                          std::get<std::string>(segments[2]), probe);
    if (probe.range) return probe.range;
  } else if (in_object && !below_member && !reference) {
    Diagnostic probe;
    probe.code = d.code;
    probe.path = format_json_path(std::vector<JsonPathSegment>(segments.begin(), segments.end()));
    probe.object_index = static_cast<std::uint32_t>(std::get<std::uint64_t>(segments[1]));
    probe.property = std::get<std::string>(segments[2]);
    attach_object_diagnostic_ranges(text, std::span<Diagnostic>(&probe, 1));
    if (probe.range) return probe.range;
  } else {
    const std::vector<std::string> texts = segment_texts(segments);
    const bool prefer_value =
        reference || d.code == kSchemaFieldCode.code || d.code == kUnsupportedTypeCode.code;
    if (std::optional<SourceRange> range = json_path_text_range(text, texts, prefer_value)) return range;
  }
  // What the path names is not written: the nearest entry that is, an action or an object, of
  // the scene or of a definition the scene holds.
  const std::size_t entry = entry_length(segments);
  if (entry == 0 || segments.size() == entry) return std::nullopt;
  widened = true;
  return json_path_text_range(text, segment_texts(segments.subspan(0, entry)), true);
}

/// The file a path of scene `scene` leads into: a component's definition that the components
/// folder holds, and the scene does not write itself, is in its own file, where the path then
/// starts (`segments` lose the first two, and `definition` names the component); anything else
/// is in the scene's file.
PlacedFile* file_of(std::vector<JsonPathSegment>& segments, std::size_t scene, WrittenFiles& files,
                    std::optional<std::string>& definition) {
  if (segments.size() >= 2 && is_member(segments[0], "components") && std::holds_alternative<std::string>(segments[1])) {
    const std::string& name = std::get<std::string>(segments[1]);
    PlacedFile* file = files.component(name);
    if (file != nullptr && !files.defines_own(scene, name)) {
      definition = name;
      segments.erase(segments.begin(), segments.begin() + 2);
      return file;
    }
  }
  return files.scene(scene);
}

/// The message of a finding placed in a definition's own file. A message opens with its place
/// part, the place the finding was made at as the scene names it (below `definition`,
/// "$.components.<name>"), and its text follows: the place is written from the root of the
/// definition's file, the text as it was made.
std::string message_at_place(const std::string& message, const std::string& definition) {
  if (!message.starts_with(definition)) return message;
  // A longer name that begins with this one ("$.components.card2") is another definition.
  const std::string_view rest = std::string_view(message).substr(definition.size());
  if (!rest.empty() && (std::isalnum(static_cast<unsigned char>(rest.front())) != 0 || rest.front() == '_'))
    return message;
  return "$" + std::string(rest);
}

std::optional<std::string> file_text(const PlacedFile& file) {
  return file.path ? std::optional(display_path(*file.path)) : std::nullopt;
}

/// Places another place finding `d` names: by its path, in the file of its own scene (the
/// finding's when it names none).
void place_related(RelatedPlace& place, const Diagnostic& d, std::optional<std::size_t> scene, WrittenFiles& files) {
  if (place.file) {
    Diagnostic probe;
    probe.file = place.file;
    scene = files.scene_of(probe);
  }
  if (!scene || !place.path) return;
  std::optional<std::vector<JsonPathSegment>> segments = parse_json_path(*place.path);
  if (!segments) return;
  std::optional<std::string> definition;
  PlacedFile* file = file_of(*segments, *scene, files, definition);
  if (file == nullptr) return;
  place.file = file_text(*file);
  place.path = format_json_path(*segments);
  bool widened = false;
  place.range = range_in(*file, *segments, d, widened);
}

/// A picture a component names is read from the folder of the scene that uses it, which is not
/// where its finding stands (the component's file, at the member or the parameter's default
/// that names it): the message of one that cannot be read says which folder it was read from.
void say_where_a_picture_was_read(Diagnostic& d, const PlacedFile& scene) {
  if (!d.message.starts_with(kImageReadFailureLead) || !scene.path) return;
  d.message += "; read from the folder of " + display_path(*scene.path) + ", the scene that uses the component";
}

/// Places one finding of scene `scene` (none: not a scene's) in its file as written, and
/// returns the component whose file of the components folder it was placed in.
std::optional<std::string> place_one(Diagnostic& d, std::optional<std::size_t> scene, WrittenFiles& files) {
  if (d.code == kJsonSyntaxCode.code) return std::nullopt;  // found in the bytes of the file itself
  PlacedFile* own_file = nullptr;
  if (!scene) {
    // A definition of the components folder found at a path of its own file (its localisation,
    // made before any scene): placed there. Any other finding is the project's, or another
    // file's: placed where it was made.
    if (!d.file || !d.path || (own_file = files.component_file(*d.file)) == nullptr) return std::nullopt;
  } else {
    for (RelatedPlace& place : d.related) place_related(place, d, scene, files);
  }
  if (!d.path && d.object_index) {
    d.path = d.property ? object_field_path(*d.object_index, *d.property) : "$.objects[" + std::to_string(*d.object_index) + "]";
  }
  if (!d.path) {
    d.range.reset();
    drop_replacements_without_range(d);
    return std::nullopt;
  }
  std::optional<std::vector<JsonPathSegment>> segments = parse_json_path(*d.path);
  if (!segments) return std::nullopt;
  std::optional<std::string> definition;
  PlacedFile* file = own_file != nullptr ? own_file : file_of(*segments, *scene, files, definition);
  if (file == nullptr) return std::nullopt;
  const bool in_component = own_file != nullptr || definition.has_value();
  if (definition) {
    // The definition's own file: the path and the message name it from there.
    d.path = format_json_path(*segments);
    d.message = message_at_place(d.message, component_field_path("$.components", *definition));
    if (PlacedFile* used_by = scene ? files.scene(*scene) : nullptr; used_by != nullptr && file != used_by)
      say_where_a_picture_was_read(d, *used_by);
  }
  d.file = file_text(*file);
  // Which object and member the place names: an object index only for the scene's own objects.
  d.object_index.reset();
  // A finding on a whole object may name the member to change; any deeper place names its own.
  if (segments->size() != 2) d.property.reset();
  if (segments->size() >= 3 && is_member((*segments)[0], "objects") &&
      std::holds_alternative<std::uint64_t>((*segments)[1]) && std::holds_alternative<std::string>((*segments)[2])) {
    if (!in_component && std::get<std::uint64_t>((*segments)[1]) <= UINT32_MAX)
      d.object_index = static_cast<std::uint32_t>(std::get<std::uint64_t>((*segments)[1]));
    d.property = std::get<std::string>((*segments)[2]);
  } else if (segments->size() == 2 && is_member((*segments)[0], "objects") &&
             std::holds_alternative<std::uint64_t>((*segments)[1]) && !in_component &&
             std::get<std::uint64_t>((*segments)[1]) <= UINT32_MAX) {
    d.object_index = static_cast<std::uint32_t>(std::get<std::uint64_t>((*segments)[1]));
  } else if (segments->size() >= 3 && is_member((*segments)[0], "styles") &&
             std::holds_alternative<std::string>((*segments)[2])) {
    d.property = std::get<std::string>((*segments)[2]);
  } else if (segments->size() >= 5 && is_member((*segments)[0], "components") && is_member((*segments)[2], "objects") &&
             std::holds_alternative<std::string>((*segments)[4])) {
    // A definition the scene holds itself: the member of its object, as in a component's file.
    d.property = std::get<std::string>((*segments)[4]);
  }
  bool widened = false;
  d.range = range_in(*file, *segments, d, widened);
  // A replacement was meant for the member itself, not for the entry that stands in for it.
  if (widened) {
    for (Suggestion& suggestion : d.suggestions) suggestion.replacement.reset();
  }
  drop_replacements_without_range(d);
  return definition;
}

/// What makes two findings one: the code and the place, or everything for a finding without one.
std::string place_key(const Diagnostic& d) {
  std::string key = d.code + '\n' + std::string(severity_text(d.severity)) + '\n' + d.file.value_or("") + '\n' +
                    d.path.value_or("");
  if (d.range)
    key += '\n' + std::to_string(d.range->start.line) + ':' + std::to_string(d.range->start.character) + '-' +
           std::to_string(d.range->end.line) + ':' + std::to_string(d.range->end.character);
  if (!d.path && !d.range) key += '\n' + d.message;
  return key;
}

}  // namespace

void place_findings(const FileReads& reads, std::span<const WrittenScene> scenes, const ComponentFolder* components,
                    std::span<std::vector<Diagnostic>* const> reports,
                    std::span<const WrittenScene> earlier_scenes) {
  WrittenFiles files(reads, earlier_scenes, scenes, components);
  for (std::vector<Diagnostic>* diagnostics : reports) {
    for (Diagnostic& d : *diagnostics) {
      const std::optional<std::size_t> scene = files.scene_of(d);
      const std::optional<std::string> definition = place_one(d, scene, files);
      if (!scene || d.screen || d.code == kJsonSyntaxCode.code) continue;
      // A definition's fault is one, whichever screen's compile met it (the others may have
      // stopped before, or not been compiled): it names the first screen of the project that
      // uses it, one before the build's own included.
      const std::optional<std::size_t> first = definition ? files.first_scene_using(*definition) : std::nullopt;
      d.screen = files.screen(first.value_or(*scene));
    }
    // A fault that several uses, parts or screens reached is one finding at the place it was
    // written: the first one reported stands for all.
    std::unordered_set<std::string> seen;
    std::vector<Diagnostic> kept;
    kept.reserve(diagnostics->size());
    for (Diagnostic& d : *diagnostics)
      if (seen.insert(place_key(d)).second) kept.push_back(std::move(d));
    *diagnostics = std::move(kept);
  }
}

void keep_findings_once_across(std::span<std::vector<Diagnostic>* const> reports) {
  std::unordered_set<std::string> seen;
  // An error refuses each report that holds it, and a report refused says why: it stays in each.
  for (std::vector<Diagnostic>* diagnostics : reports)
    std::erase_if(*diagnostics, [&](const Diagnostic& d) {
      return d.severity != Severity::Error && !seen.insert(place_key(d)).second;
    });
}

}  // namespace kav
