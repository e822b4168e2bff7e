// The image audit: every image file the scenes refer to, compiled four times for one target
// (stored raw, under the profile's automatic choice, and under the size policy once with
// lossless codecs only and once with every codec the profile allows), with a recommendation
// per image and totals over all of them.
//
// A missing file is listed and reported, never a reason to stop: the other images are still
// estimated. An object that writes no w or h of its own (a layout places and sizes it) gives
// no size to compile at, so its image is listed as unsized with a warning. A size the object
// does write is compiled as written: zero, negative or above 65535 fails the audit with the
// image compiler's message, as the scene's build would refuse it.

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/codec/compiled_resource.h"
#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/image/image.h"
#include "compiler/project/codec_policy.h"
#include "compiler/project/profile.h"
#include "compiler/support/json.h"
#include "compiler/support/path.h"
#include "compiler/tools/image_audit.h"
#include "compiler/tools/tools_codes.h"
#include "format/common.h"

namespace kav {
namespace {

// Carries the image compiler's message and causes over unchanged, so the audit reports a failure
// in the compiler's own words.
ToolError image_audit_error(const ImageError& error) { return ToolError{error.message(), error.causes()}; }

/// The three configurations of the explicit estimates: the profile's own, and the size
/// policy without thresholds, once limited to lossless codecs.
struct AuditConfigs {
  // Also the source of the report's JPEG flags, since it holds the profile's settings unmodified.
  AutoCodecConfig automatic;
  AutoCodecConfig lossless;
  // May pick lossy codecs only where the profile's own configuration already allows them, because
  // that permission is copied and not set here.
  AutoCodecConfig size;
};

// The order of the copies matters: size starts from automatic and so inherits the profile's other
// settings, and lossless starts from size after its policy and thresholds are set. Lossless and
// size therefore differ in allow_lossy alone, which makes their results directly comparable.
AuditConfigs audit_configs(const TargetProfile& profile) {
  AuditConfigs configs;
  configs.automatic = auto_codec_config(profile);
  configs.size = configs.automatic;
  configs.size.policy = ImageCodecPolicy::Size;
  // With both thresholds at zero, neither a small image nor a small gain is ruled out by the
  // profile's limits.
  configs.size.min_pixels = 0;
  configs.size.min_savings_percent = 0;
  configs.lossless = configs.size;
  configs.lossless.allow_lossy = false;
  return configs;
}

// Compiles one image four times at the same width, height, surface format and alignment settings,
// then gathers the sizes into one record. The first compile that fails ends the estimate with its
// error, so a returned record is always complete.
ToolResult<ImageEstimates> estimate_image(const FileReads& reads, const ImageReference& reference,
                                          const TargetProfile& profile, const AuditConfigs& configs,
                                          const ImageServices& images) {
  // The caller must have set aside references lacking a width or height. The assertion vanishes in
  // release builds, and reading an empty optional below would then be undefined behaviour.
  assert(reference.w && reference.h && "only sized references are estimated");
  const std::int64_t w = *reference.w;
  const std::int64_t h = *reference.h;
  const auto surface = static_cast<SurfaceFormat>(profile.pixel_format);
  const auto& enums = format_catalog().common_enums;
  const auto explicit_estimate = [&](const AutoCodecConfig& config) {
    return audit_image_auto(reads, images, reference.path, w, h, surface, config, profile.resource_alignment);
  };
  // The raw variant names its codec outright instead of going through a configuration. It is the
  // baseline for the savings percentages and also supplies the decoded size.
  const auto store =
      audit_image_full(reads, images, reference.path, w, h, surface, ImageCodecChoice{ImageCodecChoice::Kind::Store});
  if (!store) return std::unexpected(image_audit_error(store.error()));
  const auto automatic = explicit_estimate(configs.automatic);
  if (!automatic) return std::unexpected(image_audit_error(automatic.error()));
  const auto lossless = explicit_estimate(configs.lossless);
  if (!lossless) return std::unexpected(image_audit_error(lossless.error()));
  const auto size = explicit_estimate(configs.size);
  if (!size) return std::unexpected(image_audit_error(size.error()));

  // Dimensions and alpha are taken from the automatic result, the decoded size from the stored
  // one. The other two results contribute just their payload size and codec name.
  ImageEstimates e;
  e.store_bytes = store->payload.size();
  e.decoded_bytes = store->raw_size;
  e.auto_bytes = automatic->payload.size();
  e.auto_codec = image_audit_codec_name(enums, automatic->codec);
  e.width = automatic->width;
  e.height = automatic->height;
  // Any alpha mode other than opaque counts as having alpha.
  e.has_alpha = automatic->alpha_mode != common::alpha_mode::opaque;
  e.lossless_bytes = lossless->payload.size();
  e.lossless_codec = image_audit_codec_name(enums, lossless->codec);
  e.size_bytes = size->payload.size();
  e.size_codec = image_audit_codec_name(enums, size->codec);
  return e;
}

// The finding is attached to the scene and not to the image, because the object that needs a width
// and height is written there.
Diagnostic image_audit_unsized_diagnostic(const ImageReference& reference) {
  std::string message = "referenced image '" + display_path(reference.path) +
                        "' is not estimated: its object has no w and h of its own, and unless a layout sizes it, "
                        "it is not rendered; give the object a w and h from 1 to 65535 to audit it";
  Diagnostic d = make_diagnostic(tools_codes::kImageAuditUnsized, std::move(message));
  return diagnostic_with_file(std::move(d), reference.scene);
}

// A dimension that was not written becomes JSON null, so an object with w 100 and no h gives "w":
// 100, "h": null and the reader can see which one is absent.
nlohmann::json image_audit_unsized_entry(const ImageReference& reference) {
  return {{"path", display_path(reference.path)},
          {"scene", display_path(reference.scene)},
          {"w", reference.w ? nlohmann::json(*reference.w) : nlohmann::json()},
          {"h", reference.h ? nlohmann::json(*reference.h) : nlohmann::json()}};
}

// Strings come out without JSON quotes, while numbers, booleans and null use their compact JSON
// form. An absent height thus prints as null in the text report.
std::string json_text_of(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : write_json(value, JsonStyle::Compact);
}

}  // namespace

std::string image_audit_codec_name(const std::map<std::string, EnumGroup, std::less<>>& common_enums,
                                   std::uint32_t code) {
  // The group is named through its handle, as every catalog entry is.
  const std::string_view codec_group = common::codec::group.rows.front().group;
  if (const auto group = common_enums.find(codec_group); group != common_enums.end())
    if (const auto name = enum_value_name(group->second, code)) return std::string(*name);
  // A code the catalog can't name still gets a usable label, such as codec_9 for code 9, so an
  // unknown codec doesn't fail the audit.
  return "codec_" + std::to_string(code);
}

// Keeps both the path as the scene wrote it and the path it resolved to, so a wrong base directory
// can be told apart from a misspelt name.
nlohmann::json image_audit_missing_entry(const MissingImage& missing) {
  return {{"declared", missing.declared},
          {"resolved_path", display_path(missing.resolved)},
          {"scene", display_path(missing.scene)}};
}

Diagnostic image_audit_missing_diagnostic(const MissingImage& missing) {
  Diagnostic d = make_diagnostic(tools_codes::kImageAuditMissing, "referenced image '" + missing.declared +
                                                                      "' does not exist at " +
                                                                      display_path(missing.resolved));
  return diagnostic_with_file(std::move(d), missing.scene);
}

double image_audit_savings_percent(std::uint64_t store_bytes, std::uint64_t estimate_bytes) {
  // An empty stored payload would otherwise mean a division by zero.
  if (store_bytes == 0) return 0.0;
  // The unsigned difference wraps when the estimate is larger, and the signed cast turns it back
  // into a negative number: 1000 - 1200 becomes -200, or -20.0 percent.
  const auto saved = static_cast<std::int64_t>(store_bytes - estimate_bytes);
  return std::round(static_cast<double>(saved) / static_cast<double>(store_bytes) * 1000.0) / 10.0;
}

// The checks run in order and the first match wins: a large gain from the size policy, then a
// lossless codec in place of raw storage, then keeping the automatic choice. The text report
// prints the returned sentence as it is.
std::string image_audit_recommendation(const ImageEstimates& e) {
  // Clamped to zero, since the unsigned subtraction would wrap to a huge saving whenever the size
  // policy gives the larger result.
  const std::uint64_t savings_vs_auto = e.auto_bytes > e.size_bytes ? e.auto_bytes - e.size_bytes : 0;
  if (savings_vs_auto >= 8192 && e.size_codec != e.auto_codec)
    return "codec=\"size\" selects " + e.size_codec + " (" + std::to_string(e.size_bytes) + " B), saving " +
           std::to_string(savings_vs_auto) + " B vs auto (" + e.auto_codec + ")";
  // Compares lossless / store with 75 / 100 by cross-multiplying, which avoids rounding; 128 bits
  // keep the products from overflowing. With 20000 B stored and 14000 B lossless, 1400000 is below
  // 1500000, so the advice applies.
  const unsigned __int128 lossless_scaled = static_cast<unsigned __int128>(e.lossless_bytes) * 100;
  const unsigned __int128 store_scaled = static_cast<unsigned __int128>(e.store_bytes) * 75;
  if (e.auto_codec == "store" && e.store_bytes > 16384 && lossless_scaled < store_scaled) {
    // The division rounds down, so the printed reduction rounds up: 14100 of 20000 B is 70.5
    // percent, kept is 70 and the text says -30%. The condition above guarantees a non-zero
    // divisor and a printed reduction of at least 26%.
    const auto kept = static_cast<std::uint64_t>(lossless_scaled / e.store_bytes);
    return "lossless " + e.lossless_codec + " shrinks flash from " + std::to_string(e.store_bytes) + " B to " +
           std::to_string(e.lossless_bytes) + " B (-" + std::to_string(100 - kept) + "%), requiring " +
           std::to_string(e.decoded_bytes) + " B decode cache";
  }
  return "keep auto (" + e.auto_codec + ", " + std::to_string(e.auto_bytes) + " B)";
}

nlohmann::json image_audit_row(const std::filesystem::path& path, const ImageEstimates& e) {
  nlohmann::json row = nlohmann::json::object();
  // The need for a decode cache is derived from the codec's name, so this comparison and the one
  // in the recommendation both depend on the catalog calling the raw codec "store".
  row["auto"] = {{"bytes", e.auto_bytes}, {"codec", e.auto_codec}, {"needs_decode_cache", e.auto_codec != "store"}};
  row["decoded_bytes"] = e.decoded_bytes;
  row["has_alpha"] = e.has_alpha;
  row["height"] = e.height;
  row["lossless"] = {{"bytes", e.lossless_bytes},
                     {"codec", e.lossless_codec},
                     {"savings_vs_store_percent", image_audit_savings_percent(e.store_bytes, e.lossless_bytes)}};
  row["path"] = display_path(path);
  row["recommendation"] = image_audit_recommendation(e);
  row["size"] = {{"bytes", e.size_bytes},
                 {"codec", e.size_codec},
                 {"savings_vs_store_percent", image_audit_savings_percent(e.store_bytes, e.size_bytes)}};
  row["store_bytes"] = e.store_bytes;
  row["width"] = e.width;
  return row;
}

// Puts the largest raw images first. The sort is stable, so images of equal size keep the order in
// which they were collected. Every row must already carry a numeric store_bytes.
void image_audit_row_order(nlohmann::json& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const nlohmann::json& a, const nlohmann::json& b) {
    return a["store_bytes"].get<std::uint64_t>() > b["store_bytes"].get<std::uint64_t>();
  });
}

// Works in two passes: collect references and missing files from all scenes, then estimate each
// sized reference and build the report. An unreadable scene, invalid JSON or a failed compile
// returns an error with no partial report, whereas missing and unsized images become entries in
// it.
ToolResult<ImageAuditOutcome> audit_scene_images(const FileReads& reads, std::span<const std::filesystem::path> scenes,
                                                 const TargetProfile& profile, const ImageServices& images) {
  // Filled across all scenes before anything is compiled, so a broken scene is reported before
  // time is spent on images.
  ImageReferenceSet references;
  MissingImageSet missing;
  for (const std::filesystem::path& scene : scenes) {
    Result<std::string> text = fs_read_to_string(reads, scene);
    if (!text) return std::unexpected(ToolError{"failed to read scene " + display_path(scene), {text.error().message}});
    auto value = parse_json(*text);
    if (!value) return std::unexpected(ToolError{"invalid JSON in " + display_path(scene), {value.error().message()}});
    // The scene's own directory is passed along with its path for every scene, so references are
    // collected with their own scene's context.
    collect_scene_image_refs(*value, scene, image_audit_scene_dir(scene), references, missing);
  }
  const AuditConfigs configs = audit_configs(profile);

  nlohmann::json rows = nlohmann::json::array();
  nlohmann::json unsized = nlohmann::json::array();
  nlohmann::json diagnostics = nlohmann::json::array();
  std::uint64_t store_total = 0, auto_total = 0, lossless_total = 0, size_total = 0;
  // Held back so that the diagnostics of missing files, added after this loop, come first in the
  // report.
  std::vector<Diagnostic> unsized_findings;
  for (const ImageReference& reference : references) {
    // One absent dimension is enough to skip the image, as all four compiles need both.
    if (!reference.w || !reference.h) {
      unsized.push_back(image_audit_unsized_entry(reference));
      unsized_findings.push_back(image_audit_unsized_diagnostic(reference));
      // Unsized images get no row, so they are left out of image_count and of every byte total.
      continue;
    }
    auto estimates = estimate_image(reads, reference, profile, configs, images);
    if (!estimates) return std::unexpected(std::move(estimates.error()));
    store_total += estimates->store_bytes;
    auto_total += estimates->auto_bytes;
    lossless_total += estimates->lossless_bytes;
    size_total += estimates->size_bytes;
    rows.push_back(image_audit_row(reference.path, *estimates));
  }
  image_audit_row_order(rows);

  nlohmann::json missing_entries = nlohmann::json::array();
  for (const MissingImage& entry : missing) {
    missing_entries.push_back(image_audit_missing_entry(entry));
    diagnostics.push_back(diagnostic_to_json_value(image_audit_missing_diagnostic(entry)));
  }
  for (const Diagnostic& finding : unsized_findings) diagnostics.push_back(diagnostic_to_json_value(finding));

  nlohmann::json report = nlohmann::json::object();
  report["diagnostics"] = std::move(diagnostics);
  report["missing_images"] = missing_entries;
  report["profile"] = {{"hardware_jpeg", configs.automatic.hardware_jpeg},
                       {"jpeg_available", configs.automatic.jpeg_available},
                       {"name", profile.name},
                       {"pixel_format", pixel_format_file_name(profile.pixel_format)}};
  report["schema_version"] = 1;
  // Missing files alone decide the status; a report with nothing but unsized images still says ok.
  report["status"] = missing.empty() ? "ok" : "missing_assets";
  // This has to be built before the rows are moved into the report below, or image_count would be
  // read from a moved-from value. The potential saving is clamped to zero when the size policy's
  // total isn't smaller than the automatic one.
  report["summary"] = {{"image_count", rows.size()},
                       {"missing_count", missing.size()},
                       {"potential_savings_vs_auto_bytes", auto_total > size_total ? auto_total - size_total : 0},
                       {"total_auto_bytes", auto_total},
                       {"total_lossless_bytes", lossless_total},
                       {"total_size_bytes", size_total},
                       {"total_store_bytes", store_total}};
  report["images"] = std::move(rows);
  // The key exists only when there is something to list, so readers must look it up before using
  // it.
  if (!unsized.empty()) report["unsized_images"] = std::move(unsized);
  // The flag repeats the missing-files status, letting a caller act on it without parsing the
  // report.
  return ImageAuditOutcome{std::move(report), !missing.empty()};
}

// Reads everything from the finished report, so the text and JSON forms can't disagree. The report
// is const, and indexing a const JSON object requires the key to exist; that holds for the keys
// audit_scene_images always writes.
std::string render_image_audit_text(const nlohmann::json& report) {
  const nlohmann::json& summary = report["summary"];
  const nlohmann::json& profile = report["profile"];
  std::string out = "Profile: " + json_text_of(profile["name"]) + " (" + json_text_of(profile["pixel_format"]) +
                    ") | Images: " + json_text_of(summary["image_count"]) + " | Missing: " +
                    json_text_of(summary["missing_count"]) + " | store=" + json_text_of(summary["total_store_bytes"]) +
                    " B | auto=" + json_text_of(summary["total_auto_bytes"]) + " B | lossless=" +
                    json_text_of(summary["total_lossless_bytes"]) + " B | size=" +
                    json_text_of(summary["total_size_bytes"]) + " B\n";
  for (const nlohmann::json& m : report["missing_images"])
    out += "  MISSING: " + json_text_of(m["declared"]) + " (in " + json_text_of(m["scene"]) + " -> " +
           json_text_of(m["resolved_path"]) + ")\n";
  // Looked up with find because this key is optional, unlike the others used here.
  if (const auto unsized = report.find("unsized_images"); unsized != report.end())
    for (const nlohmann::json& u : *unsized)
      out += "  UNSIZED: " + json_text_of(u["path"]) + " (w=" + json_text_of(u["w"]) + ", h=" + json_text_of(u["h"]) +
             ", in " + json_text_of(u["scene"]) + ")\n";
  for (const nlohmann::json& row : report["images"]) {
    // Formats one variant of the row as codec and bytes, for example store(1200).
    const auto estimate = [&](std::string_view key) {
      const nlohmann::json& part = row[std::string(key)];
      return json_text_of(part["codec"]) + "(" + json_text_of(part["bytes"]) + ")";
    };
    out += "  " + json_text_of(row["path"]) + " (" + json_text_of(row["width"]) + "x" + json_text_of(row["height"]) +
           ", alpha=" + json_text_of(row["has_alpha"]) + "): store=" + json_text_of(row["store_bytes"]) +
           " B | auto=" + estimate("auto") + " | lossless=" + estimate("lossless") + " | size=" + estimate("size") +
           " -> " + json_text_of(row["recommendation"]) + "\n";
  }
  return out;
}

// Both forms end in a newline: it is added to the JSON here, while the text renderer ends each of
// its lines itself. Format names are matched exactly, so "JSON" is rejected with an error.
ToolResult<std::string> render_image_audit(const nlohmann::json& report, std::string_view format) {
  if (format == "json") return write_json(report, JsonStyle::Pretty) + "\n";
  if (format == "text") return render_image_audit_text(report);
  return std::unexpected(
      ToolError{"unsupported image-audit format " + std::string(format) + "; expected json or text", {}});
}

}  // namespace kav
