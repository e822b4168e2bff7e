// The application API header: one include for a whole bundle. It reads the
// scene headers back (from disk, or from the files a driver has planned but
// not written yet) and re-exports their defines under scene-qualified names,
// so that several scenes can be included side by side.

#include "compiler/codegen/scene_headers.h"

#include <algorithm>
#include <map>
#include <set>

#include "compiler/codegen/scene_header_detail.h"
#include "compiler/support/hash.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

constexpr std::string_view kApiDefinePrefixes[] = {"KAV_BIND_",     "KAV_ACT_ID_",   "KAV_OBJ_",
                                                  "KAV_PROP_KEY_", "KAV_TEMPLATE_", "KAV_THEME_KEY_"};

bool api_white_space(char32_t c) {
  return c == 0x09 || c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x20 || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Trims Unicode white space from both ends.
std::string_view api_trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const DecodedScalar s = decode_utf8(text, begin);
    if (!api_white_space(s.scalar)) break;
    begin += s.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const DecodedScalar s = decode_utf8(text, start);
    if (!api_white_space(s.scalar)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> api_split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool api_ident_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The re-exported name of a scene define.
std::string qualified_define(std::string_view scene_upper, std::string_view name) {
  return "KAV_" + std::string(scene_upper) + "_" + std::string(name.substr(4));
}

// A define the application header re-exports under the scene's name and then undefines.
bool is_reexported_define(std::string_view name) {
  for (std::string_view prefix : kApiDefinePrefixes)
    if (name.starts_with(prefix)) return true;
  return false;
}

// A value may name another define of the same scene; the originals are
// undefined after the re-export, so such a name is rewritten to its
// re-exported form.
std::string requalified_value(std::string_view value, std::string_view scene_upper,
                              const std::set<std::string, std::less<>>& names) {
  std::string out;
  for (std::size_t i = 0; i < value.size();) {
    if (api_ident_char(value[i]) && !(value[i] >= '0' && value[i] <= '9')) {
      std::size_t j = i;
      while (j < value.size() && api_ident_char(value[j])) ++j;
      const std::string_view word = value.substr(i, j - i);
      out += names.contains(word) ? qualified_define(scene_upper, word) : std::string(word);
      i = j;
    } else if (value[i] >= '0' && value[i] <= '9') {
      // A number with its suffix (0x1Fu) is one token.
      std::size_t j = i;
      while (j < value.size() && api_ident_char(value[j])) ++j;
      out.append(value.substr(i, j - i));
      i = j;
    } else {
      out += value[i++];
    }
  }
  return out;
}

constexpr std::string_view kSceneHeaderSuffixes[] = {"_binds.h", "_actions.h", "_objects.h", "_templates.h"};

}  // namespace

std::optional<HeaderDefine> parse_header_define(std::string_view line) {
  constexpr std::string_view kDefine = "#define ";
  if (!line.starts_with(kDefine) || line.size() == kDefine.size()) return std::nullopt;
  const std::string_view rest = line.substr(kDefine.size());
  std::size_t pos = 0;
  std::optional<std::size_t> name_end;
  std::size_t value_start = 0;
  while (pos < rest.size()) {
    const DecodedScalar s = decode_utf8(rest, pos);
    if (api_white_space(s.scalar)) {
      name_end = pos;
      value_start = pos + s.length;
      break;
    }
    pos += s.length;
  }
  if (!name_end || *name_end == 0) return std::nullopt;
  HeaderDefine define;
  define.name = std::string(rest.substr(0, *name_end));
  define.value = std::string(api_trim(rest.substr(value_start)));
  if (define.value.empty() || !is_reexported_define(define.name)) return std::nullopt;
  return define;
}

std::vector<GeneratedCName> application_header_c_names(std::string_view symbol, std::span<const std::string> scenes,
                                                       const std::optional<std::string>& font_symbol) {
  const std::string prefix = "kav_" + std::string(symbol);
  const std::string owner = "the application header";
  std::vector<GeneratedCName> names;
  const std::string SYMBOL = to_upper_c_name(symbol);
  for (const std::string& scene : scenes)
    names.push_back({"KAV_" + SYMBOL + "_SCENE_" + to_upper_c_name(scene), owner, std::nullopt});
  for (const char* suffix : {"_scene_id_t", "_directories", "_component_directories", "_dynamic_image_slots",
                             "_config"})
    names.push_back({prefix + suffix, owner, std::nullopt});
  const auto add_linker_symbols = [&](const std::string& base) {
    names.push_back({base + "_start", owner, std::nullopt});
    names.push_back({base + "_end", owner, std::nullopt});
  };
  add_linker_symbols(std::string(symbol));
  if (font_symbol) add_linker_symbols(*font_symbol);
  return names;
}

std::optional<CNameCollision> find_project_c_name_collision(std::span<const SceneCNames> scenes,
                                                           std::span<const GeneratedCName> application) {
  struct Seen {
    const GeneratedCName* name;
    std::size_t scene;
  };
  std::map<std::string, Seen> seen;
  const auto in_scene = [&](const GeneratedCName& n, std::size_t scene) {
    return CNameClaim{n.owner, n.source, scene, scenes[scene].stem, {}};
  };
  for (std::size_t s = 0; s < scenes.size(); ++s) {
    const std::string SCENE = to_upper_c_name(scenes[s].stem);
    for (const GeneratedCName& name : scenes[s].names) {
      const std::string lasting =
          name.value && is_reexported_define(name.name) ? qualified_define(SCENE, name.name) : name.name;
      const auto [at, fresh] = seen.emplace(lasting, Seen{&name, s});
      // One scene's own names were checked together when its headers were planned.
      if (fresh || at->second.scene == s) continue;
      if (name.value && at->second.name->value == name.value) continue;
      return CNameCollision{lasting, in_scene(name, s), in_scene(*at->second.name, at->second.scene)};
    }
  }
  // The application header's own names stay defined beside every scene's.
  for (const GeneratedCName& name : application) {
    const auto at = seen.find(name.name);
    if (at == seen.end()) continue;
    return CNameCollision{name.name, in_scene(*at->second.name, at->second.scene),
                          CNameClaim{name.owner, name.source, std::nullopt, {}, {}}};
  }
  return std::nullopt;
}

Result<void> check_project_header_names(std::span<const SceneCNames> scenes,
                                        std::span<const GeneratedCName> application) {
  if (std::optional<CNameCollision> collision = find_project_c_name_collision(scenes, application))
    return fail(ErrorKind::InvalidInput, c_name_collision_message(*collision));
  return {};
}

std::vector<std::pair<std::string, std::string>> legacy_define_aliases(std::span<const HeaderDefine> defines,
                                                                       std::string_view scene) {
  const std::string upper = to_upper_c_name(scene);
  std::vector<std::pair<std::string, std::string>> out;
  for (const HeaderDefine& d : defines) out.emplace_back(d.name, qualified_define(upper, d.name));
  return out;
}

namespace {

/// The symbol of the bundle and the two forms its names take.
struct ApiHeaderNames {
  explicit ApiHeaderNames(const BundleApiHeaderInput& input)
      : symbol(input.symbol), prefix("kav_" + input.symbol), upper(to_upper_c_name(input.symbol)) {}
  const std::string& symbol;
  std::string prefix;  ///< "kav_<symbol>", of every function and type
  std::string upper;   ///< the symbol upper-cased, of the scene enumeration
};

/// Refuses a symbol that is not a C identifier, a font symbol that is none or the same, and
/// two scenes whose enumerators would be one.
Result<void> check_api_header_names(const BundleApiHeaderInput& input) {
  if (!is_c_identifier(input.symbol)) return fail(ErrorKind::InvalidInput, "--symbol must be a C identifier");
  if (input.font_symbol && !is_c_identifier(*input.font_symbol))
    return fail(ErrorKind::InvalidInput, "--dynamic-font-symbol must be a C identifier");
  if (input.font_symbol && *input.font_symbol == input.symbol)
    return fail(ErrorKind::InvalidInput, "--dynamic-font-symbol must differ from --symbol");
  std::map<std::string, std::string> scene_by_upper;
  for (const std::string& scene : input.scenes) {
    const auto [at, inserted] = scene_by_upper.emplace(to_upper_c_name(scene), scene);
    if (!inserted)
      return fail(ErrorKind::InvalidInput, "scenes \"" + at->second + "\" and \"" + scene +
                                               "\" both give the C name KAV_" + to_upper_c_name(input.symbol) +
                                               "_SCENE_" + at->first);
  }
  return {};
}

/// The opening comment, the include guard and the runtime's header.
std::vector<std::string> api_header_banner(const ApiHeaderNames& names) {
  return {
      "/*",
      " * Application API for embedded bundle " + names.symbol + ".",
      " * Generated by kavc. Include this file instead of individual",
      " * scene headers for the simplest, multi-scene-safe integration.",
      " * Initialize with " + names.prefix + "_config(); the prefix follows SYMBOL/--symbol.",
      " * Use scene event_is/decode_call helpers for callbacks. Raw IDs are scene-local;",
      " * define KAV_BUNDLE_ENABLE_RAW_IDS before including this header to expose them.",
      " * Do not edit.",
      " */",
      "",
      "#pragma once",
      "",
      "#include \"mub_kav.h\"",
      "",
  };
}

/// What one scene's headers leave for the rest of the application header.
struct ReexportedScene {
  std::string directory_entry;  ///< "&kav_obj_directory_<scene>", or "NULL" for a scene without one
  std::vector<std::pair<std::string, std::string>> legacy;  ///< its defines and their qualified names
};

/// Includes scene `index`'s headers, re-exports their defines under the scene's name (object
/// keys always, raw ids on request) and undefines the originals; every header read joins the
/// fingerprint `included`.
ReexportedScene reexport_scene_headers(const BundleApiHeaderInput& input, std::size_t index,
                                       const SceneHeaderReader& read, std::uint32_t& included,
                                       std::vector<std::string>& L) {
  const std::string& scene = input.scenes[index];
  const std::string SCENE = to_upper_c_name(scene);
  const std::string folder = "scene" + std::to_string(index);
  std::vector<HeaderDefine> defines;
  std::optional<std::string> objects_text;
  for (std::string_view suffix : kSceneHeaderSuffixes) {
    const std::string file = scene + std::string(suffix);
    std::optional<std::string> text = read(input.gen_dir / folder / file);
    if (!text) continue;
    L.push_back("#include \"" + folder + "/" + file + "\"");
    included = crc32(*text, crc32(folder + "/" + file + '\n', included));
    for (std::string_view line : api_split_lines(*text))
      if (std::optional<HeaderDefine> d = parse_header_define(line)) defines.push_back(std::move(*d));
    if (suffix == "_objects.h") objects_text = std::move(text);
  }
  L.push_back("");
  std::set<std::string, std::less<>> names;
  for (const HeaderDefine& d : defines) names.insert(d.name);
  const auto reexport = [&](const HeaderDefine& d) {
    return "#define " + qualified_define(SCENE, d.name) + " " + requalified_value(d.value, SCENE, names);
  };
  bool has_raw = false;
  for (const HeaderDefine& d : defines) {
    if (d.name.starts_with("KAV_OBJ_KEY_"))
      L.push_back(reexport(d));
    else
      has_raw = true;
  }
  if (has_raw) {
    L.push_back("#if defined(KAV_BUNDLE_ENABLE_RAW_IDS) || defined(KAV_BUNDLE_ENABLE_LEGACY_NAMES)");
    for (const HeaderDefine& d : defines)
      if (!d.name.starts_with("KAV_OBJ_KEY_")) L.push_back(reexport(d));
    L.push_back("#endif");
  }
  // A name defined twice in one scene is undefined once.
  std::set<std::string> undone;
  for (const HeaderDefine& d : defines)
    if (undone.insert(d.name).second) L.push_back("#undef " + d.name);
  const std::string directory = "kav_obj_directory_" + to_c_identifier(scene);
  L.push_back("");
  return {objects_text && objects_text->find(directory) != std::string::npos ? "&" + directory : "NULL",
          index == 0 ? legacy_define_aliases(defines, scene) : std::vector<std::pair<std::string, std::string>>{}};
}

/// The scene enumeration: a scene's id is its place in the bundle.
void write_scene_enum(const BundleApiHeaderInput& input, const ApiHeaderNames& names, std::vector<std::string>& L) {
  L.push_back("typedef enum {");
  for (std::size_t index = 0; index < input.scenes.size(); ++index)
    L.push_back("    KAV_" + names.upper + "_SCENE_" + to_upper_c_name(input.scenes[index]) + " = " +
                std::to_string(index) + ",");
  L.push_back("} " + names.prefix + "_scene_id_t;");
  L.push_back("");
}

/// The linker symbols of the embedded bundle and, when there is one, of the dynamic font.
void write_linker_symbols(const BundleApiHeaderInput& input, std::vector<std::string>& L) {
  L.push_back("#ifdef __cplusplus");
  L.push_back("extern \"C\" {");
  L.push_back("#endif");
  L.push_back("extern const uint8_t " + input.symbol + "_start[];");
  L.push_back("extern const uint8_t " + input.symbol + "_end[];");
  if (input.font_symbol) {
    L.push_back("extern const uint8_t " + *input.font_symbol + "_start[];");
    L.push_back("extern const uint8_t " + *input.font_symbol + "_end[];");
  }
  L.push_back("#ifdef __cplusplus");
  L.push_back("}");
  L.push_back("#endif");
  L.push_back("");
}

/// The table of every scene's component directory, by scene id, and its accessor; without
/// any directory the accessor answers none.
void write_component_directories(const BundleApiHeaderInput& input, const ApiHeaderNames& names,
                                 std::span<const std::string> entries, bool has_directories,
                                 std::vector<std::string>& L) {
  if (has_directories) {
    L.push_back("static const kav_component_directory_t *const");
    L.push_back(names.prefix + "_directories[] = {");
    for (const std::string& entry : entries) L.push_back("    " + entry + ",");
    L.push_back("};");
    L.push_back("");
  }
  L.push_back("static inline const kav_component_directory_t *const *");
  L.push_back(names.prefix + "_component_directories(uint16_t *out_count)");
  L.push_back("{");
  L.push_back("    if (out_count != NULL) {");
  L.push_back("        *out_count = " + std::to_string(has_directories ? input.scenes.size() : 0) + ";");
  L.push_back("    }");
  L.push_back(has_directories ? "    return " + names.prefix + "_directories;" : "    return NULL;");
  L.push_back("}");
  L.push_back("");
}

/// The dynamic image targets the bundle needs, for the runtime's configuration.
void write_dynamic_image_slots(const BundleApiHeaderInput& input, const ApiHeaderNames& names,
                               std::vector<std::string>& L) {
  L.push_back("static inline size_t");
  L.push_back(names.prefix + "_dynamic_image_slots(void)");
  L.push_back("{");
  L.push_back("    return " + std::to_string(input.dynamic_image_slots) + ";");
  L.push_back("}");
  L.push_back("");
}

/// The runtime configuration: the bundle, the dynamic font, the image cache and the
/// component directories.
void write_config_function(const BundleApiHeaderInput& input, const ApiHeaderNames& names, bool has_directories,
                           std::vector<std::string>& L) {
  const std::string& symbol = input.symbol;
  L.push_back("static inline mub_kav_config_t " + names.prefix + "_config(void)");
  L.push_back("{");
  L.push_back("    mub_kav_config_t config = MUB_KAV_CONFIG_INIT();");
  L.push_back("    config.bundle = " + symbol + "_start;");
  L.push_back("    config.bundle_size = (size_t)(" + symbol + "_end - " + symbol + "_start);");
  if (input.font_symbol) {
    const std::string& font = *input.font_symbol;
    L.push_back("    config.ttf = " + font + "_start;");
    L.push_back("    config.ttf_size = (size_t)(" + font + "_end - " + font + "_start);");
  }
  if (input.image_cache_disabled) {
    L.push_back("    (void)mub_kav_config_set(&config,");
    L.push_back("        MUB_KAV_FIELD_ENABLE_IMAGE_CACHE, 0);");
  } else if (input.image_cache_bytes && *input.image_cache_bytes != 0) {
    L.push_back("    config.image_cache_bytes = " + std::to_string(*input.image_cache_bytes) + ";");
  }
  if (has_directories) {
    L.push_back("    config.directories =");
    L.push_back("        " + names.prefix + "_component_directories(");
    L.push_back("            &config.directory_count);");
  }
  L.push_back("    return config;");
  L.push_back("}");
  L.push_back("");
}

/// Scene 0's raw ids under their unqualified names, for applications that opt in.
void write_legacy_aliases(std::span<const std::pair<std::string, std::string>> legacy, std::vector<std::string>& L) {
  L.push_back("/* Advanced compatibility: opt in to the unqualified raw IDs from");
  L.push_back(" * scene 0. Normal applications use the typed helpers above. */");
  L.push_back("#ifdef KAV_BUNDLE_ENABLE_LEGACY_NAMES");
  std::set<std::string> aliased;
  for (const auto& [name, target] : legacy)
    if (aliased.insert(name).second) L.push_back("#define " + name + " " + target);
  L.push_back("#endif");
  L.push_back("");
}

/// The fingerprint of the included headers, written into the opening comment once every
/// header has been read.
void insert_headers_fingerprint(std::uint32_t included, std::vector<std::string>& L) {
  const auto comment_end = std::find(L.begin(), L.end(), " * Do not edit.");
  L.insert(comment_end, {" * Scene headers' fingerprint: " + hex32_text(included) + " (CRC-32 of the headers",
                         " * included below; it changes whenever one of them does)."});
}

}  // namespace

Result<std::string> bundle_api_header_text(const BundleApiHeaderInput& input, const SceneHeaderReader& read) {
  if (Result<void> checked = check_api_header_names(input); !checked) return std::unexpected(checked.error());
  const ApiHeaderNames names(input);
  std::vector<std::string> L = api_header_banner(names);
  std::vector<std::string> entries;
  std::vector<std::pair<std::string, std::string>> legacy;
  // A build system sees the scene headers only through this one: it must change whenever
  // they do, or C that includes it is compiled against the old ones until the next build.
  std::uint32_t included = 0;
  for (std::size_t index = 0; index < input.scenes.size(); ++index) {
    ReexportedScene scene = reexport_scene_headers(input, index, read, included, L);
    entries.push_back(std::move(scene.directory_entry));
    if (index == 0) legacy = std::move(scene.legacy);
  }
  write_scene_enum(input, names, L);
  write_linker_symbols(input, L);
  const bool has_directories =
      std::any_of(entries.begin(), entries.end(), [](const std::string& entry) { return entry != "NULL"; });
  if (!input.scenes.empty()) write_component_directories(input, names, entries, has_directories, L);
  write_dynamic_image_slots(input, names, L);
  write_config_function(input, names, has_directories, L);
  write_legacy_aliases(legacy, L);
  insert_headers_fingerprint(included, L);
  return codegen_detail::join_header_lines(L);
}

Result<GeneratedFile> plan_bundle_api_header(const std::filesystem::path& header_path,
                                             const BundleApiHeaderInput& input,
                                             std::span<const GeneratedFile> planned) {
  // Each scene's headers are read back: index the planned files once, the first of a path winning.
  std::map<std::filesystem::path, const std::string*> by_path;
  for (const GeneratedFile& file : planned) by_path.try_emplace(file.path.lexically_normal(), &file.text);
  const SceneHeaderReader read = [&](const std::filesystem::path& path) -> std::optional<std::string> {
    const auto found = by_path.find(path.lexically_normal());
    if (found == by_path.end()) return std::nullopt;
    return *found->second;
  };
  Result<std::string> text = bundle_api_header_text(input, read);
  if (!text) return std::unexpected(text.error());
  return GeneratedFile{header_path, std::move(*text)};
}

Result<std::vector<GeneratedFile>> plan_project_headers(std::span<const SceneHeaderInput> scenes,
                                                        const std::filesystem::path& gen_dir,
                                                        const std::optional<std::filesystem::path>& api_header,
                                                        BundleApiHeaderInput api) {
  std::vector<PlannedSceneHeaders> planned;
  std::vector<std::string> stems;
  planned.reserve(scenes.size());
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    std::expected<PlannedSceneHeaders, HeaderRefusal> one = plan_scene_header_set(scenes[i], "scene" + std::to_string(i));
    if (!one) return std::unexpected(std::move(one.error().error));
    planned.push_back(std::move(*one));
    stems.push_back(scenes[i].stem);
  }
  return place_project_headers(std::move(planned), std::move(stems), gen_dir, api_header, std::move(api));
}

Result<std::vector<GeneratedFile>> place_project_headers(std::vector<PlannedSceneHeaders> planned,
                                                         std::vector<std::string> stems,
                                                         const std::filesystem::path& gen_dir,
                                                         const std::optional<std::filesystem::path>& api_header,
                                                         BundleApiHeaderInput api) {
  std::vector<GeneratedFile> files;
  std::vector<SceneCNames> names;
  api.gen_dir = gen_dir;
  api.scenes = std::move(stems);
  for (std::size_t i = 0; i < planned.size(); ++i) names.push_back({api.scenes[i], planned[i].names});
  // The application header includes every scene's headers, and an application may include
  // several itself: the project is refused before anything is written.
  const std::vector<GeneratedCName> application =
      api_header ? application_header_c_names(api.symbol, api.scenes, api.font_symbol) : std::vector<GeneratedCName>{};
  if (Result<void> checked = check_project_header_names(names, application); !checked)
    return std::unexpected(checked.error());
  // A header's text does not depend on its folder: each scene's folder joins the output folder.
  for (PlannedSceneHeaders& one : planned)
    for (GeneratedFile& file : one.files) {
      file.path = gen_dir / file.path;
      files.push_back(std::move(file));
    }
  if (api_header) {
    Result<GeneratedFile> header = plan_bundle_api_header(*api_header, api, files);
    if (!header) return std::unexpected(header.error());
    files.push_back(std::move(*header));
  }
  return files;
}

}  // namespace kav
