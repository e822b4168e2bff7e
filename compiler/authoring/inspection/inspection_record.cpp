// The inspection record of one scene: created with the scene's source, told about every
// component file the loader reads, given one node per expanded object after component
// expansion, and finally consumed with the compiled content id. The inspection document
// itself, where each object and each laid-out field came from, is built from the record in
// layout_provenance.cpp.

#include "compiler/authoring/inspection/inspection.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "compiler/authoring/inspection/inspection_internal.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fingerprint.h"
#include "compiler/frontend/origin_records.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"
#include "compiler/support/json_pointer.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

// Views the characters as bytes without copying, so `text` has to outlive the call. The tests show
// the two usual outcomes: a scene without a path reports "buffer", a component file unchanged on
// disk reports "matches".
nlohmann::json disk_state_of(const FileReads& reads, std::string_view text,
                             const std::optional<std::filesystem::path>& path) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return source_disk_state(reads, std::span<const std::uint8_t>(bytes, text.size()), path);
}

// Counts the objects in the record's own parse of the source. A null document or an "objects" that
// is no array gives 0, and with 0 no expanded object can pass the own-object range check in
// inspection_component_source_of.
std::uint64_t source_object_count(const nlohmann::json& document) {
  const nlohmann::json* objects = json_member(document, "objects");
  return objects != nullptr && objects->is_array() ? objects->size() : 0;
}

}  // namespace

namespace inspection {

nlohmann::json with_pointer_suffix(const nlohmann::json& source, std::string_view suffix) {
  if (!source.is_object()) return source;
  nlohmann::json copy = source;
  const std::string* pointer = json_field_str_ptr(source, "pointer");
  // `pointer` points into `source`, not into `copy`, so writing the copy's member does not disturb
  // the text being read. "/components/card" with "/objects/2" becomes
  // "/components/card/objects/2"; an empty pointer leaves the suffix alone.
  copy["pointer"] = (pointer != nullptr ? *pointer : std::string()) + std::string(suffix);
  return copy;
}

nlohmann::json member_or_null(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = json_member(object, key);
  return value != nullptr ? *value : nlohmann::json(nullptr);
}

nlohmann::json geometry_view(const nlohmann::json& object) {
  nlohmann::json view = nlohmann::json::object();
  for (const char* key : {"x", "y", "w", "h"}) view[key] = member_or_null(object, key);
  return view;
}

}  // namespace inspection

// Text that does not parse is no failure here: the document stays null, and the objects expanded
// later come out untraced instead of being matched to the wrong place.
InspectionRecord::InspectionRecord(const FileReads& reads_in, std::string_view text,
                                   const std::optional<std::filesystem::path>& path, std::uint64_t offset)
    : object_offset(offset), reads(reads_in) {
  auto parsed = parse_json(text);
  document = parsed ? std::move(*parsed) : nlohmann::json(nullptr);
  // The scene has to be the first entry, because references into it are written with the fixed
  // file number 0. Component files are appended after it.
  files.push_back(disk_state_of(reads, text, path));
  styles = nullptr;
}

// A second file under the same name replaces the first. The text is kept for the disk state, the
// parsed value for the comparison with the definition in use; neither reaches `files` until a node
// turns out to come from that component.
void InspectionRecord::record_component_source(std::string_view name, std::string_view text,
                                               const std::filesystem::path& path, const nlohmann::json& value) {
  component_sources.insert_or_assign(std::string(name), ComponentFile{std::string(text), value, path});
}

// Takes its snapshot in two passes: one node per expanded object, then one ComponentUse per
// component those nodes name. It has to run before set_declared_values and
// inspect_layout_provenance, since both address nodes by object index.
void InspectionRecord::inspect_styles_components(const nlohmann::json& objects, const nlohmann::json& scene) {
  const nlohmann::json* scene_styles = json_member(scene, "styles");
  styles = scene_styles != nullptr ? *scene_styles : nlohmann::json(nullptr);

  // Expansion can make the array longer than the source, so the count comes from the parsed source
  // and not from `objects`. In the tests a scene with 5 written objects expands to 7.
  const std::uint64_t source_count = source_object_count(document);
  nodes.clear();
  if (objects.is_array()) {
    nodes.reserve(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
      InspectionNode node;
      // An element that is no object still gets a node, with no fields, so that nodes[i] keeps
      // describing objects[i].
      if (objects[i].is_object())
        for (const auto& [key, value] : objects[i].items()) node.fields.insert(key);
      node.style = json_field_str(objects[i], "style");
      // Fresh for each object: the set holds the indices met on one owner chain, and sharing it
      // would make later objects look like cycles.
      std::set<std::uint64_t> visited;
      node.source = inspection_component_source_of(i, objects, object_offset, source_count, visited);
      node.theme_refs = nlohmann::json::object();
      nodes.push_back(std::move(node));
    }
  }

  // A set, so a component used by many nodes adds its file once, and files are numbered in the
  // order of component names.
  std::set<std::string, std::less<>> used;
  for (const InspectionNode& node : nodes)
    if (node.source.component) used.insert(node.source.component->name);
  const nlohmann::json* scene_components = json_member(scene, "components");
  const nlohmann::json* document_components = json_member(document, "components");
  for (const std::string& name : used) {
    ComponentUse use;
    const nlohmann::json* definition = scene_components != nullptr ? json_member(*scene_components, name) : nullptr;
    use.definition = definition != nullptr ? *definition : nlohmann::json(nullptr);
    use.source = nullptr;
    // A recorded file takes precedence over the scene's own "components". If that file differs
    // from the definition, the scene is not tried instead and the source stays null.
    if (const auto file = component_sources.find(name); file != component_sources.end()) {
      // A definition that differs from its file gets no source rather than a wrong one.
      if (json_equal(file->second.json, use.definition)) {
        // The entry is appended before the reference is made, because files.size() - 1 is the
        // number of the file just added: 1 for the first component, as the scene holds 0.
        files.push_back(disk_state_of(reads, file->second.text, file->second.path));
        use.source = source_reference_json(files.size() - 1, "");
      }
    } else if (const nlohmann::json* written =
                   document_components != nullptr ? json_member(*document_components, name) : nullptr;
               written != nullptr && json_equal(*written, use.definition)) {
      // The name is escaped as a JSON Pointer token, so a component "a/b~c" gives
      // "/components/a~1b~0c" and its slash is not read as a further level.
      use.source = source_reference_json(0, "/components/" + json_pointer_token(name));
    }
    components.insert_or_assign(name, std::move(use));
  }
}

// An index without a node is ignored, so values handed over before inspect_styles_components has
// built the nodes are dropped.
void InspectionRecord::set_declared_values(std::size_t index, nlohmann::json values) {
  if (index < nodes.size()) nodes[index].theme_refs = std::move(values);
}

// Keeps only the four geometry members of each entry, at the same index as the object: {"w":10}
// becomes w 10 with h, x and y null. Input that is no array leaves the list empty, and every
// geometry value then compares against null.
void InspectionRecord::set_authored_geometry(nlohmann::json geometry) {
  before_layout.clear();
  if (!geometry.is_array()) return;
  before_layout.reserve(geometry.size());
  for (const nlohmann::json& entry : geometry) before_layout.push_back(inspection::geometry_view(entry));
}

void InspectionRecord::record_layout_paths(std::uint32_t object_index, std::span<const std::string_view> names) {
  // The lookup creates the entry even when `names` is empty. The document relies on that to tell
  // an object with an empty list from one that was not reported at all. Repeated calls for one
  // object merge their names.
  std::set<std::string, std::less<>>& fields = controlled_fields[object_index];
  for (std::string_view name : names) fields.emplace(name);
}

// Tries the component mark first, then the object's own place in the source, then its composite
// owner. Callers pass an empty `visited`; the recursion fills it.
NodeSource inspection_component_source_of(std::uint64_t index, const nlohmann::json& objects,
                                          std::uint64_t object_offset, std::uint64_t source_count,
                                          std::set<std::uint64_t>& visited) {
  const NodeSource untraced{std::nullopt, std::nullopt, true};
  // A failed insert means the owner chain has come back to an object already met. With 4 owned by
  // 5 and 5 by 4, the third step finds 4 again and ends untraced.
  if (!objects.is_array() || index >= objects.size() || !visited.insert(index).second) return untraced;
  const nlohmann::json& object = objects[index];
  // What the author wrote stands where it was written, or records that place once a use's
  // members stand before it.
  const std::optional<std::uint64_t> written = frontend::written_index_of(object, index, object_offset + source_count);
  // The lower bound is tested first, since the unsigned subtraction would wrap for an object in
  // front of the offset. With offset 1 and one source object, 1 maps to source object 0, while 0
  // and 2 are rejected.
  const bool own_object = written && *written >= object_offset && *written - object_offset < source_count;
  // The mark reads [index of the use, component name, member]. It goes before the own-object test
  // because an expanded member may stand at an index within the source range: at index 1 of 3,
  // [0,"card",2] still means member 2 of card, used by object 0.
  if (const nlohmann::json* mark = json_member(object, "__kav_component_source");
      mark != nullptr && mark->is_array() && mark->size() >= 3) {
    const std::optional<std::uint64_t> use = json_uint64((*mark)[0]);
    const std::optional<std::uint64_t> member = json_uint64((*mark)[2]);
    if (use && (*mark)[1].is_string() && member) {
      NodeSource source;
      source.component = NodeComponent{(*mark)[1].get<std::string>(), *member};
      // A use outside the source objects keeps its component but gets no object index, so
      // [9,"card",1] with three source objects yields card member 1 and no place in the scene.
      if (*use >= object_offset && *use - object_offset < source_count) source.object_index = *use - object_offset;
      return source;
    }
  }
  if (own_object) return NodeSource{*written - object_offset, std::nullopt, false};
  if (const std::optional<std::uint64_t> owner = json_field_u64(object, "__kav_composite_owner")) {
    NodeSource source = inspection_component_source_of(*owner, objects, object_offset, source_count, visited);
    // A composite part shares its owner's place and component, yet it was not written there
    // itself, so the flag is set whatever the owner's own flag says.
    source.generated = true;
    return source;
  }
  return untraced;
}

// Extends the component's source by the member's place: "/components/card" becomes
// "/components/card/objects/2" for member 2. A component whose source is null keeps a null source,
// as the suffix is added to objects only.
std::optional<nlohmann::json> inspection_node_definition(
    const std::map<std::string, ComponentUse, std::less<>>& components, const InspectionNode& node) {
  if (!node.source.component) return std::nullopt;
  const auto use = components.find(node.source.component->name);
  if (use == components.end()) return std::nullopt;
  const std::uint64_t member = node.source.component->member;
  return nlohmann::json{{"member", member},
                        {"name", node.source.component->name},
                        {"source", inspection::with_pointer_suffix(use->second.source, "/objects/" + std::to_string(member))}};
}

nlohmann::json inspection_node_source_json(const InspectionNode& node) {
  if (!node.source.object_index) return nullptr;
  // Already counted from the offset, so it is the position in the scene's own "objects" and can go
  // into the pointer as it is.
  const std::uint64_t index = *node.source.object_index;
  return nlohmann::json{{"file", 0}, {"object_index", index}, {"pointer", "/objects/" + std::to_string(index)}};
}

nlohmann::json source_reference_json(std::uint64_t file, std::string_view pointer) {
  return nlohmann::json{{"file", file}, {"pointer", std::string(pointer)}};
}

std::optional<nlohmann::json> inspection_set_compiled_content_id(InspectionRecord&& record,
                                                                 std::uint32_t content_id) {
  // Moving into a local spends the record on both paths, also when there is no document to return.
  // An expansion that stopped with an error leaves `inspection` unset and ends in the empty
  // result.
  InspectionRecord consumed = std::move(record);
  if (!consumed.inspection) return std::nullopt;
  nlohmann::json document = std::move(*consumed.inspection);
  document["compiled_content_id"] = hex32_text(content_id);
  return document;
}

// Moves out of *this, so the record must not be read or finished again afterwards.
std::optional<nlohmann::json> InspectionRecord::finish(std::uint32_t content_id) {
  return inspection_set_compiled_content_id(std::move(*this), content_id);
}

namespace {

class RecordMaker final : public InspectionRecordMaker {
 public:
  std::unique_ptr<InspectionSink> make_record(const FileReads& reads, std::string_view text,
                                              const std::optional<std::filesystem::path>& path) const override {
    // Offset 0 means no objects stand in front of the scene's own, so node ids equal positions in
    // the expanded array.
    return std::make_unique<InspectionRecord>(reads, text, path, 0);
  }
};

}  // namespace

const InspectionRecordMaker& inspection_record_maker() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for callers that store it. The maker has no state, and sharing one is enough.
  static const RecordMaker maker;
  return maker;
}

}  // namespace kav
