// Profile files (YAML, and so JSON too) with their capability and calibration
// artifacts, and the profile object stored in a compile context. Both roads
// end in validate_profile; the artifact checks are shared.

#include "compiler/project/profile_file.h"

#include <array>
#include <filesystem>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/support/json.h"
#include "compiler/support/number.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"

namespace kav {

namespace {

// The 32 keys a profile file may hold, in ProfileBuilder order.
inline constexpr std::array<std::string_view, 32> kProfileKeys{
    "name", "pixel_format", "resource_alignment", "stride_alignment", "tile_width", "tile_height",
    "tile_index_min_commands", "static_bake_min_commands", "static_bake_max_bytes", "bundle_max_bytes",
    "font_codec", "image_compress_min_pixels", "image_codec", "image_dither", "image_auto_min_pixels",
    "image_auto_min_savings_percent", "image_cache_budget_bytes", "image_cache_enabled",
    "image_auto_allow_lossy", "hardware_jpeg", "jpeg_quality", "animation_max_players",
    "animation_frame_budget_bytes", "animation_speed_hardware_jpeg", "animation_deflate", "animation_oxa4",
    "image_png", "image_png8", "image_alpha_trim", "deflate_zopfli", "capability", "calibration"};

ProfileError validation(std::string message) { return ProfileError::validation(std::move(message)); }

// The integer test is needed because 1.0 would compare equal to 1; it and the string "1" are both
// refused. A true result also proves that the value is an object, which callers rely on before
// they look up members.
bool is_schema_version_one(const nlohmann::json& value) {
  if (!value.is_object()) return false;
  auto found = value.find("schema_version");
  return found != value.end() && found->is_number_integer() && *found == 1;
}

// An empty array passes, since no item contradicts the rule; whether a needed entry is present is
// checked separately.
bool is_string_list(const nlohmann::json& value) {
  if (!value.is_array()) return false;
  for (const nlohmann::json& item : value)
    if (!item.is_string()) return false;
  return true;
}

// Case is ignored because the two callers spell formats differently: load_profile passes the
// file's text, such as "rgb565", and profile_from_context_value passes the upper-case name, such
// as "RGB565". Either finds a capability entry written in the other case.
bool list_contains_ignoring_case(const nlohmann::json& list, std::string_view text) {
  for (const nlohmann::json& item : list)
    if (item.is_string() && eq_ignore_ascii_case(item.get_ref<const std::string&>(), text)) return true;
  return false;
}

// Two identity members match when both are equal strings, or neither is a string.
bool identity_matches(const nlohmann::json& a, const nlohmann::json& b, const char* key) {
  // A missing member, or a value that is no object, becomes a null pointer, so the tests below
  // need no separate case for it. A string on one side with nothing on the other is a mismatch.
  const nlohmann::json* x = a.is_object() && a.contains(key) ? &a.at(key) : nullptr;
  const nlohmann::json* y = b.is_object() && b.contains(key) ? &b.at(key) : nullptr;
  const bool x_text = x && x->is_string();
  const bool y_text = y && y->is_string();
  if (x_text && y_text) return x->get_ref<const std::string&>() == y->get_ref<const std::string&>();
  return !x_text && !y_text;
}

// Errors here are of kind Yaml and carry no position, while the other key readers report
// Validation errors. Names are compared exactly, so "A8" is refused.
ProfileResult<std::optional<FontCodec>> profile_key_font_codec(const YamlValue& doc) {
  const YamlValue* value = doc.find("font_codec");
  if (value == nullptr) return std::optional<FontCodec>{};
  if (value->kind == YamlValue::Kind::String) {
    if (value->text == "a8") return std::optional<FontCodec>{FontCodec::A8};
    if (value->text == "a8_rle") return std::optional<FontCodec>{FontCodec::A8Rle};
    return std::unexpected(ProfileError{ProfileError::Yaml{
        YamlError{"unknown variant `" + value->text + "`, expected `a8` or `a8_rle`"}}});
  }
  return std::unexpected(ProfileError{ProfileError::Yaml{
      YamlError{"invalid type: " + yaml_value_description(*value) + ", expected `a8` or `a8_rle`"}}});
}

}  // namespace

namespace profile_detail {

// Separates three outcomes: an absent key is a success holding an empty optional, a string is a
// success holding its text, and a value of another kind is an error. The caller can therefore
// apply a default to absence without hiding a wrong type. For example, "name: 12" fails with
// "profile name must be a string".
ProfileResult<std::optional<std::string>> profile_key_string(const YamlValue& doc, std::string_view key) {
  const YamlValue* value = doc.find(key);
  if (value == nullptr) return std::optional<std::string>{};
  if (value->kind != YamlValue::Kind::String)
    return std::unexpected(validation("profile " + std::string(key) + " must be a string"));
  return std::optional<std::string>{value->text};
}

ProfileResult<std::optional<std::uint32_t>> profile_key_u32(const YamlValue& doc, std::string_view key) {
  const YamlValue* value = doc.find(key);
  if (value == nullptr) return std::optional<std::uint32_t>{};
  // The range is checked before the cast, which would otherwise wrap: 4294967296 would become 0
  // and -1 would become 4294967295. Both limits, 0 and 4294967295, are accepted.
  if (value->kind != YamlValue::Kind::Integer || value->integer < 0 || value->integer > 4294967295)
    return std::unexpected(validation("profile " + std::string(key) + " must be an unsigned 32-bit integer"));
  return std::optional<std::uint32_t>{static_cast<std::uint32_t>(value->integer)};
}

ProfileResult<std::optional<std::uint32_t>> profile_key_u32_or_auto(const YamlValue& doc,
                                                                    std::string_view key) {
  const YamlValue* value = doc.find(key);
  if (value == nullptr) return std::optional<std::uint32_t>{};
  // "auto" is stored as 0, so from here on it cannot be told apart from a written 0. An absent key
  // is different: it leaves the slot empty, and validate_profile picks the default.
  if (value->kind == YamlValue::Kind::String && value->text == "auto") return std::optional<std::uint32_t>{0u};
  if (value->kind != YamlValue::Kind::Integer || value->integer < 0 || value->integer > 4294967295)
    return std::unexpected(
        validation("profile " + std::string(key) + " must be an unsigned 32-bit integer or 'auto'"));
  return std::optional<std::uint32_t>{static_cast<std::uint32_t>(value->integer)};
}

ProfileResult<std::optional<bool>> profile_key_bool(const YamlValue& doc, std::string_view key) {
  const YamlValue* value = doc.find(key);
  if (value == nullptr) return std::optional<bool>{};
  if (value->kind != YamlValue::Kind::Bool)
    return std::unexpected(validation("profile " + std::string(key) + " must be a bool"));
  return std::optional<bool>{value->boolean};
}

// Loads the JSON file that the given key names, or returns an empty OptionalJson when the key is
// absent. On success a non-empty result is an object with schema_version 1; its other members are
// not examined until check_profile_artifacts.
ProfileResult<OptionalJson> load_profile_artifact(const FileReads& reads, std::string_view profile_path,
                                                  const YamlValue& doc,
                                                  std::string_view key) {
  const YamlValue* value = doc.find(key);
  if (value == nullptr) return OptionalJson{};
  if (value->kind != YamlValue::Kind::String)
    return std::unexpected(validation("profile " + std::string(key) + " must be a string"));
  // The name is joined to the directory of the profile, not the process's working directory:
  // "cap.json" in "boards/a.yaml" means "boards/cap.json". When the profile path has no parent,
  // "." stands in.
  const std::filesystem::path artifact =
      join_path(path_parent(std::filesystem::path(profile_path)).value_or("."), value->text);
  const std::string shown = display_path(artifact);
  // Goes through the caller's reads, whereas load_profile takes the profile itself from
  // reads.on_disk(). A failure becomes a Validation error that names the key and the path, not an
  // Io error.
  auto text = fs_read_to_string(reads, artifact);
  if (!text)
    return std::unexpected(validation("cannot read " + std::string(key) + " " + shown + ": " + text.error().message));
  auto parsed = parse_json(*text);
  if (!parsed) {
    // The reader's text alone does not say which of the profile's files it read.
    parsed.error().description = "invalid JSON in " + std::string(key) + " " + shown + ": " + parsed.error().description;
    return std::unexpected(ProfileError{ProfileError::Json{std::move(parsed.error())}});
  }
  if (!is_schema_version_one(*parsed))
    return std::unexpected(validation(shown + ": " + std::string(key) + " schema_version must be 1"));
  return OptionalJson(std::move(*parsed));
}

// Accepts exactly YYYY-MM-DD with a day that exists in that month. "2024-02-29" passes because
// 2024 is a leap year; "2023-02-29" fails against 28 days, and "2024-2-09" fails on the width of
// its month.
bool is_iso_date(std::string_view text) {
  std::array<std::string_view, 3> fields;
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dash = text.find('-', start);
    // Stops before a fourth field would be written past the end of the array. "2024-01-05-" also
    // ends here, because its last dash opens an empty fourth field.
    if (count == 3) return false;
    fields[count++] = text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  // Fewer than three fields are refused here, and the widths are fixed before any number is
  // parsed.
  if (count != 3 || fields[0].size() != 4 || fields[1].size() != 2 || fields[2].size() != 2) return false;
  auto year = parse_int<std::uint32_t>(fields[0]);
  auto month = parse_int<std::uint32_t>(fields[1]);
  auto day = parse_int<std::uint32_t>(fields[2]);
  if (!year || !month || !day) return false;
  if (*month < 1 || *month > 12) return false;
  // Century years are leap years only when divisible by 400: 2000 is one, 1900 is not.
  const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
  constexpr std::array<std::uint32_t, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month was checked to be 1 to 12 above, so the index stays within 0 to 11.
  const std::uint32_t length = *month == 2 && leap ? 29 : kDays[*month - 1];
  return *day >= 1 && *day <= length;
}

// Checks shared by profile files and compile contexts. A null artifact skips its own group, and
// the identity comparison runs only when both are given. The steps depend on their order: presence
// is proven before at() is used, and the lists are proven to be string lists before they are
// searched. The first failure is returned, prefixed with the label.
ProfileResult<void> check_profile_artifacts(std::string_view label, const YamlValue& doc,
                                            std::string_view pixel_format, const nlohmann::json* capability,
                                            const nlohmann::json* calibration) {
  const std::string prefix = std::string(label) + ": ";
  // The object test makes this usable on any JSON value; a value that is no object is reported as
  // missing the first key of the list.
  auto has = [](const nlohmann::json& object, const char* key) {
    return object.is_object() && object.contains(key);
  };
  if (capability != nullptr) {
    for (const char* key :
         {"board", "target", "panel", "pixel_formats", "codecs", "alpha_modes", "acceleration", "qiv_revision"})
      if (!has(*capability, key)) return std::unexpected(validation(prefix + "capability missing key: " + key));
    for (const char* key : {"pixel_formats", "codecs", "alpha_modes"})
      if (!is_string_list(capability->at(key)))
        return std::unexpected(validation(prefix + "capability " + key + " must be a string list"));
    if (!capability->at("acceleration").is_object())
      return std::unexpected(validation(prefix + "capability acceleration must be a mapping"));
    if (!list_contains_ignoring_case(capability->at("pixel_formats"), pixel_format))
      return std::unexpected(validation(prefix + "profile pixel format " + quote_name(pixel_format) +
                                        " is not supported by its capability artifact"));
    // Read from the source document, as no builder is passed in. In load_profile this comes before
    // the builder is filled, so a hardware_jpeg of the wrong type is reported here first when a
    // capability is present. An absent key counts as false and asks nothing of the codecs.
    auto hardware_jpeg = profile_key_bool(doc, "hardware_jpeg");
    if (!hardware_jpeg) return std::unexpected(hardware_jpeg.error());
    if (hardware_jpeg->value_or(false) && !list_contains_ignoring_case(capability->at("codecs"), "jpeg"))
      return std::unexpected(validation(prefix + "hardware_jpeg requires JPEG target capability"));
  }
  if (calibration != nullptr) {
    for (const char* key : {"board", "target", "measured_at", "status", "qiv_revision", "metrics"})
      if (!has(*calibration, key)) return std::unexpected(validation(prefix + "calibration missing key: " + key));
    if (!calibration->at("metrics").is_object())
      return std::unexpected(validation(prefix + "calibration metrics must be a mapping"));
    const nlohmann::json& measured = calibration->at("measured_at");
    // The string test must come first, because get_ref on another type throws.
    if (!measured.is_string() || !is_iso_date(measured.get_ref<const std::string&>()))
      return std::unexpected(validation(prefix + "calibration measured_at must be an ISO date"));
    const nlohmann::json& status = calibration->at("status");
    if (status.is_string() && status.get_ref<const std::string&>() == "stale")
      return std::unexpected(validation(prefix + "calibration is marked stale"));
    // Guards against pairing measurements from one board, target or qiv_revision with the
    // capability of another. Both sides are known to contain these keys by now, so only their
    // values are compared.
    if (capability != nullptr) {
      for (const char* key : {"board", "target", "qiv_revision"})
        if (!identity_matches(*capability, *calibration, key))
          return std::unexpected(validation(prefix + "capability/calibration target mismatch"));
    }
  }
  return {};
}

// Lets a JSON object stand in for a parsed profile file, so that check_profile_artifacts and its
// key readers need only one document type. Arrays and objects are converted recursively, and the
// result owns copies of all texts.
YamlValue yaml_from_json(const nlohmann::json& value) {
  YamlValue out;
  switch (value.type()) {
    // Null needs no assignment: it is left as a default-constructed YamlValue.
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      break;
    case nlohmann::json::value_t::boolean:
      out.kind = YamlValue::Kind::Bool;
      out.boolean = value.get<bool>();
      break;
    // The JSON library keeps unsigned and signed integers as separate types, with parsed
    // non-negative numbers in the unsigned one. Both become Integer, each fetched with its own
    // type so that large unsigned values do not pass through a signed one.
    case nlohmann::json::value_t::number_unsigned:
      out.kind = YamlValue::Kind::Integer;
      out.integer = value.get<std::uint64_t>();
      break;
    case nlohmann::json::value_t::number_integer:
      out.kind = YamlValue::Kind::Integer;
      out.integer = value.get<std::int64_t>();
      break;
    case nlohmann::json::value_t::number_float:
      out.kind = YamlValue::Kind::Float;
      out.number = value.get<double>();
      break;
    case nlohmann::json::value_t::string:
      out.kind = YamlValue::Kind::String;
      out.text = value.get<std::string>();
      break;
    case nlohmann::json::value_t::array:
      out.kind = YamlValue::Kind::Sequence;
      for (const nlohmann::json& item : value) out.items.push_back(yaml_from_json(item));
      break;
    case nlohmann::json::value_t::object:
      out.kind = YamlValue::Kind::Mapping;
      // YAML mappings may have keys of any kind, so the JSON key is wrapped in a String value to
      // be found by name.
      for (const auto& [key, item] : value.items()) {
        YamlValue k;
        k.kind = YamlValue::Kind::String;
        k.text = key;
        out.entries.emplace_back(std::move(k), yaml_from_json(item));
      }
      break;
    case nlohmann::json::value_t::binary:
      break;
  }
  return out;
}

}  // namespace profile_detail

// Works from the outside in: read and parse the file, refuse unknown keys, load the artifacts,
// check them against the file, fill the builder, then resolve it. The first failure ends the load,
// so this order decides which of several mistakes the user sees.
ProfileResult<TargetProfile> load_profile(std::string_view path, const FileReads& reads) {
  using namespace profile_detail;
  // The file itself is the disk's, as the user named it, and one of the reads it records.
  auto text = fs_read_to_string(reads.on_disk(), std::filesystem::path(path));
  if (!text) {
    // The system's text alone does not say which file.
    text.error().message = "cannot read profile " + std::string(path) + ": " + text.error().message;
    return std::unexpected(ProfileError{ProfileError::Io{std::move(text.error())}});
  }
  auto doc = parse_yaml(*text);
  if (!doc) return std::unexpected(ProfileError{ProfileError::Yaml{std::move(doc.error())}});
  const std::string label(path);
  if (!doc->is_mapping()) return std::unexpected(validation(label + ": profile must be a mapping"));
  // Runs before the artifacts are opened, so a misspelled key is reported ahead of a missing
  // artifact file.
  for (const auto& [key, unused] : doc->entries) {
    if (key.kind != YamlValue::Kind::String) continue;  // other keys are neither checked nor read
    bool known = false;
    for (std::string_view name : kProfileKeys) known = known || name == key.text;
    if (!known) return std::unexpected(validation(label + ": unknown profile key: " + key.text));
  }

  auto capability = load_profile_artifact(reads, path, *doc, "capability");
  if (!capability) return std::unexpected(capability.error());
  auto calibration = load_profile_artifact(reads, path, *doc, "calibration");
  if (!calibration) return std::unexpected(calibration.error());
  auto pixel_format = profile_key_string(*doc, "pixel_format");
  if (!pixel_format) return std::unexpected(pixel_format.error());
  // The default is needed here already, because the capability check compares the format before
  // validate_profile has run. The same text goes into the builder, so both judge the same format.
  const std::string format_text = pixel_format->value_or("rgb565");
  if (auto checked = check_profile_artifacts(label, *doc, format_text, capability->get(), calibration->get());
      !checked)
    return std::unexpected(checked.error());
  auto name = profile_key_string(*doc, "name");
  if (!name) return std::unexpected(name.error());

  ProfileBuilder b;
  // The fallback is set here, so a builder made from a file reaches validate_profile with a name
  // in every case.
  b.name = name->value_or("unnamed");
  b.pixel_format = format_text;
  // Holds a placeholder until a read fails; it is returned only when failed is set.
  ProfileError error;
  bool failed = false;
  // Reads one key into its builder slot; after the first failure nothing more is read.
  auto read = [&](auto reader, auto& slot, std::string_view key) {
    // With both tile_width and jpeg_quality wrong, only tile_width is reported, because its call
    // comes first below.
    if (failed) return;
    auto got = reader(*doc, key);
    if (!got) {
      error = got.error();
      failed = true;
      return;
    }
    // An absent key assigns an empty optional, which leaves the choice of default to
    // validate_profile.
    slot = *got;
  };
  read(profile_key_u32, b.resource_alignment, "resource_alignment");
  read(profile_key_u32, b.stride_alignment, "stride_alignment");
  // Only the two tile sizes accept "auto"; the other numeric keys refuse it as not an integer.
  read(profile_key_u32_or_auto, b.tile_width, "tile_width");
  read(profile_key_u32_or_auto, b.tile_height, "tile_height");
  read(profile_key_u32, b.tile_index_min_commands, "tile_index_min_commands");
  read(profile_key_u32, b.static_bake_min_commands, "static_bake_min_commands");
  read(profile_key_u32, b.static_bake_max_bytes, "static_bake_max_bytes");
  read(profile_key_u32, b.bundle_max_bytes, "bundle_max_bytes");
  // The wrapper gives this reader the two-argument form that read calls; the key is dropped
  // because the function looks up font_codec itself.
  read([](const YamlValue& d, std::string_view) { return profile_key_font_codec(d); }, b.font_codec, "font_codec");
  read(profile_key_u32, b.image_compress_min_pixels, "image_compress_min_pixels");
  read(profile_key_string, b.image_codec, "image_codec");
  read(profile_key_bool, b.image_dither, "image_dither");
  read(profile_key_u32, b.image_auto_min_pixels, "image_auto_min_pixels");
  read(profile_key_u32, b.image_auto_min_savings_percent, "image_auto_min_savings_percent");
  read(profile_key_u32, b.image_cache_budget_bytes, "image_cache_budget_bytes");
  read(profile_key_bool, b.image_cache_enabled, "image_cache_enabled");
  read(profile_key_bool, b.image_auto_allow_lossy, "image_auto_allow_lossy");
  read(profile_key_bool, b.hardware_jpeg, "hardware_jpeg");
  read(profile_key_u32, b.jpeg_quality, "jpeg_quality");
  read(profile_key_u32, b.animation_max_players, "animation_max_players");
  read(profile_key_u32, b.animation_frame_budget_bytes, "animation_frame_budget_bytes");
  read(profile_key_bool, b.animation_speed_hardware_jpeg, "animation_speed_hardware_jpeg");
  read(profile_key_bool, b.animation_deflate, "animation_deflate");
  read(profile_key_bool, b.animation_oxa4, "animation_oxa4");
  read(profile_key_bool, b.image_png, "image_png");
  read(profile_key_bool, b.image_png8, "image_png8");
  read(profile_key_bool, b.image_alpha_trim, "image_alpha_trim");
  read(profile_key_bool, b.deflate_zopfli, "deflate_zopfli");
  if (failed) return std::unexpected(std::move(error));
  // Moved only now, since the checks above worked on pointers into these two values.
  b.capability = std::move(*capability);
  b.calibration = std::move(*calibration);
  return validate_profile(std::move(b));
}

// Takes the stored object in two forms: a builder for resolving, and a YamlValue copy for the
// shared artifact checks. Resolving comes first because those checks need the profile's
// pixel_format_name. The artifacts are embedded in the value, so no file is read.
ProfileResult<TargetProfile> profile_from_context_value(nlohmann::json value) {
  using namespace profile_detail;
  const YamlValue doc = yaml_from_json(value);
  auto builder = profile_builder_from_json(value);
  if (!builder) return std::unexpected(builder.error());
  auto resolved = validate_profile(std::move(*builder));
  if (!resolved) return std::unexpected(resolved.error());
  TargetProfile& profile = *resolved;

  // Points into the resolved profile, so the profile must not be moved or have its capability
  // replaced until the checks are done.
  const nlohmann::json* capability = profile.capability.get();
  if (capability != nullptr) {
    // Must precede the contains() and at() calls below, which expect an object.
    if (!capability->is_object()) return std::unexpected(validation("context capability must be an object"));
    // These members are optional at this stage, and only their shape is checked when present. A
    // capability with a schema version must also pass the stricter check below, which requires
    // them.
    for (const char* key : {"codecs", "alpha_modes", "pixel_formats"})
      if (capability->contains(key) && !is_string_list(capability->at(key)))
        return std::unexpected(validation(std::string("context capability ") + key + " must be a string list"));
    if (capability->contains("acceleration") && !capability->at("acceleration").is_object())
      return std::unexpected(validation("context capability acceleration must be an object"));
    if (capability->contains("schema_version") && !is_schema_version_one(*capability))
      return std::unexpected(validation("unsupported context capability schema version"));
  }
  const nlohmann::json* calibration = profile.calibration.get();
  // Unlike a capability, a calibration has no form without a version: if present, it must carry
  // schema_version 1.
  if (calibration != nullptr && !is_schema_version_one(*calibration))
    return std::unexpected(validation("unsupported context calibration schema version"));
  // A capability without a schema version predates the artifact format and
  // skips the required-member checks.
  const nlohmann::json* checked_capability =
      capability != nullptr && capability->contains("schema_version") ? capability : nullptr;
  if (auto checked =
          check_profile_artifacts("compile context", doc, profile.pixel_format_name, checked_capability, calibration);
      !checked)
    return std::unexpected(checked.error());
  // The name is a reference into resolved, so without the explicit move the profile and its JSON
  // trees would be copied.
  return std::move(profile);
}

ProfileResult<TargetProfile> resolve_profile_value(nlohmann::json value) {
  return profile_from_context_value(std::move(value));
}

}  // namespace kav
