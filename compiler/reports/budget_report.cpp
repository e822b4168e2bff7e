// The resource budget report of one compiled scene: image usage figures, the
// budget section with its notes, one row per compiled image variant and one
// entry per font pack. Every figure is an estimate made at build time from
// the compiled records; nothing is measured on a device.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/project/profile.h"
#include "compiler/reports/reports.h"
#include "compiler/support/json.h"
#include "compiler/support/kavc_version.h"

namespace kav {
namespace {

/// Resource id to variant, ascending ids; of an id carried more than once the
/// last occurrence (records in order, variants in order) wins, so every
/// figure counts an id once.
using BudgetImageTable = std::map<std::uint32_t, const ImageVariantRecord*>;

// The loop binds by reference and stores addresses of the variants inside the records, so the
// records must outlive the table. Copying the pair in the loop instead would leave the pointers
// dangling.
BudgetImageTable budget_image_table(std::span<const ResourceReportRecord> records) {
  BudgetImageTable table;
  for (const ResourceReportRecord& record : records)
    for (const auto& [id, variant] : record.variants) table[id] = &variant;
  return table;
}

/// Bytes one decode of a still, raster-coded variant keeps; stored pixels,
/// vector drawings and animations decode into no cached image.
std::uint64_t budget_static_decode_bytes(const ImageVariantRecord& variant) {
  // A frame count of zero marks a still image. A still "qoi" with 9600 decoded bytes counts 9600,
  // and the same image as "store" counts 0.
  if (variant.codec == "store" || variant.codec == "vector" || variant.frame_count != 0) return 0;
  return variant.decoded_bytes;
}

// An empty initially_visible means the build could not decide, which is not the same as false. A
// variant without uses has nothing unresolved.
bool has_unresolved_use(const ImageVariantRecord& variant) {
  return std::any_of(variant.uses.begin(), variant.uses.end(),
                     [](const ImageUseRow& use) { return !use.initially_visible.has_value(); });
}

// Keeps the order of the uses, and gives an empty array, not null, when there are none.
nlohmann::json image_uses_json(const ImageVariantRecord& variant) {
  nlohmann::json uses = nlohmann::json::array();
  for (const ImageUseRow& use : variant.uses) uses.push_back(image_use_row_json(use));
  return uses;
}

/// The part of a path after its last "/"; only "/" separates.
std::string budget_last_path_part(const std::string& path) {
  // "assets/icons/a.png" gives "a.png", a path without a slash comes back whole, and one ending in
  // a slash gives an empty string.
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// Rounds to `scale` steps (100 for two decimals), ties going to the even step.
double budget_round_half_even(double value, double scale) { return std::nearbyint(value * scale) / scale; }

// Matches exact, case-sensitive names. Both the "lossy" field of a row and the choice of backend
// rely on it, so a new lossy codec has to be added here to change the two together.
bool budget_lossy_codec(std::string_view codec) {
  return codec == "jpeg" || codec == "jpeg_a8" || codec == "anim_jpeg" || codec == "anim_jpeg_a8";
}

// Returns a label for the report and controls no decoding. Codecs with a path of their own are
// tested first, and whatever is left falls through to decoding once into the cache, including
// still JPEG and names not listed here.
std::string_view preferred_runtime_path(std::string_view codec, bool cache_enabled) {
  if (codec == "store") return "direct_mmap_no_decode";
  if (codec == "vector") return "bounded_outline_raster_with_cache";
  if (codec == "anim_qoi") return "persistent_patch_decode";
  if (codec == "anim_jpeg" || codec == "anim_jpeg_a8") return "jpeg_full_frame_decode";
  if (codec == "anim_spans") return "persistent_span_decode";
  const bool region_capable =
      codec == "qoi" || codec == "png" || codec == "rle16" || codec == "rle32" || codec == "rle16_a8";
  // Decoding by region is reported only when the cache is off. With it on, even a region-capable
  // codec such as "png" is shown as decoded once and kept.
  if (region_capable && !cache_enabled) return "region_decode";
  return "decode_once_lru_native";
}

// The hardware flag matters to the JPEG family alone, animated forms included; other codecs give
// the same answer with or without it.
std::string_view preferred_backend(std::string_view codec, bool hardware_jpeg) {
  if (budget_lossy_codec(codec)) return hardware_jpeg ? "hardware_jpeg_with_software_fallback" : "software_jpeg";
  if (codec == "vector") return "freetype_outline_with_native_composition";
  return "software_codec";
}

// Compares the memory of the stored canvas with what the authored size would have taken. The pixel
// size is worked back from the decoded bytes: a 200x100 source stored as 1x100 in 200 bytes has
// 200 / 100 = 2 bytes per pixel, so before is 2 * 200 * 100 = 40000, after is 200 and 39800 are
// saved.
nlohmann::json spatial_compaction_json(const ImageVariantRecord& v) {
  const std::uint64_t stored_pixels = std::uint64_t{v.stored_width} * v.stored_height;
  // A canvas with no pixels divides by 1 instead of 0. The division drops a remainder, so the
  // result is exact only when the decoded size is a whole number of bytes per pixel.
  const std::uint64_t bytes_per_pixel = v.decoded_bytes / (stored_pixels == 0 ? 1 : stored_pixels);
  const std::uint64_t before = bytes_per_pixel * v.source_width * v.source_height;
  const std::uint64_t after = v.decoded_bytes;
  nlohmann::json out = nlohmann::json::object();
  out["canvas_bytes_after"] = after;
  out["canvas_bytes_before"] = before;
  // These are unsigned, so without the comparison a stored canvas larger than the source would
  // wrap to a huge saving.
  out["canvas_saved_bytes"] = before > after ? before - after : std::uint64_t{0};
  out["kind"] = v.stored_height == 1 ? "uniform" : "uniform_rows";
  out["lossless"] = true;
  out["reason"] =
      "Each row has identical RGBA samples across its width in every compiled frame; authored stretch geometry "
      "is retained";
  out["source_dimensions"] = nlohmann::json::array({v.source_width, v.source_height});
  out["stored_dimensions"] = nlohmann::json::array({v.stored_width, v.stored_height});
  return out;
}

// Cache sizes are worked out for the stored dimensions: 48x48 is 2304 pixels, hence 2304 bytes as
// a8 and 9216 as argb8888. The two limits are fixed numbers in this function and do not follow the
// profile.
nlohmann::json vector_facts_json(const ImageVariantRecord& v, const VectorFacts& facts) {
  const std::uint64_t pixels = std::uint64_t{v.stored_width} * v.stored_height;
  nlohmann::json out = nlohmann::json::object();
  out["cache_bytes_depend_on_target_size"] = true;
  out["morph"] = facts.morph;
  out["paths"] = facts.paths;
  out["points"] = facts.points;
  out["scratch_pixel_limit_bytes"] = 8192;
  out["shared_vector_cache_limit_bytes"] = 131072;
  out["source_sized_cache_bytes"] = nlohmann::json{{"a8", pixels}, {"argb8888", pixels * 4}};
  return out;
}

/// A copy of `member` of `object`, null when the object lacks it or is no object.
nlohmann::json budget_copied_member(const nlohmann::json& object, const char* member) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(member);
  return found == object.end() ? nlohmann::json(nullptr) : *found;
}

// Lists the profile settings that shaped the build, so that a report can be read on its own. The
// id is printed as hex text, and codec policy and pixel format appear by name instead of as enum
// values.
nlohmann::json budget_profile_json(const TargetProfile& p) {
  nlohmann::json out = nlohmann::json::object();
  out["animation_frame_budget_bytes"] = p.animation_frame_budget_bytes;
  out["animation_max_players"] = p.animation_max_players;
  out["animation_speed_hardware_jpeg"] = p.animation_speed_hardware_jpeg;
  out["id"] = report_hex32(p.profile_id);
  out["image_auto_allow_lossy"] = p.image_auto_allow_lossy;
  out["image_auto_min_pixels"] = p.image_auto_min_pixels;
  out["image_auto_min_savings_percent"] = p.image_auto_min_savings_percent;
  out["image_cache_budget_bytes"] = p.image_cache_budget_bytes;
  out["image_cache_enabled"] = p.image_cache_enabled;
  out["image_codec"] = std::string(image_codec_policy_name(p.image_codec));
  // Present only when on: a reader treats a missing member as off.
  if (p.image_dither) out["image_dither"] = true;
  out["name"] = p.name;
  out["pixel_format"] = std::string(pixel_format_file_name(p.pixel_format));
  return out;
}

nlohmann::json budget_requirements_json(const ProjectRequirements& needs) {
  nlohmann::json out = nlohmann::json::object();
  // Each table entry pairs a key with a pointer to a member, so a counter added to
  // kRequirementCounters shows up in the report without a change here.
  for (const RequirementCounter& counter : kRequirementCounters) out[std::string(counter.key)] = needs.*counter.member;
  return out;
}

}  // namespace

std::string report_hex32(std::uint32_t value) {
  // Room for "0x", eight digits and the terminating zero. Padding keeps the width constant: 255
  // becomes "0x000000ff".
  char text[11];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
  return text;
}

// Adds up image figures over the table, where a resource id appears once even if several records
// carry it. Images that keep no decoded copy still count as images but add 0 bytes, so the number
// of images and the byte sums need not move together.
nlohmann::json image_usage_json(std::span<const ResourceReportRecord> records) {
  std::uint64_t referenced = 0, referenced_bytes = 0, unknown = 0, visible = 0, visible_bytes = 0;
  std::uint64_t largest_registered = 0, largest_referenced = 0, registered_bytes = 0;
  const BudgetImageTable table = budget_image_table(records);
  for (const auto& [id, variant] : table) {
    const std::uint64_t bytes = budget_static_decode_bytes(*variant);
    registered_bytes += bytes;
    largest_registered = std::max(largest_registered, bytes);
    if (variant->scene_referenced) {
      ++referenced;
      referenced_bytes += bytes;
      largest_referenced = std::max(largest_referenced, bytes);
    }
    // The two counters exclude each other. An image known to be visible is counted there even if
    // another of its uses is unresolved; "unknown" takes just those with an open use and no known
    // visibility, and their bytes stay out of the visible estimate.
    if (variant->initially_visible) {
      ++visible;
      visible_bytes += bytes;
    } else if (has_unresolved_use(*variant)) {
      ++unknown;
    }
  }
  nlohmann::json out = nlohmann::json::object();
  out["draw_reference_static_decode_bytes"] = referenced_bytes;
  out["draw_referenced_images"] = referenced;
  out["initial_visibility_unknown_images"] = unknown;
  out["initial_visible_images"] = visible;
  out["initial_visible_static_decode_bytes_estimate"] = visible_bytes;
  out["largest_registered_static_decode_bytes"] = largest_registered;
  // Despite its general name, this is the largest among images that the scene references. The
  // largest of the whole table is the "registered" figure in the line before.
  out["largest_static_decode_bytes"] = largest_referenced;
  out["registered_images"] = static_cast<std::uint64_t>(table.size());
  out["registered_static_decode_bytes"] = registered_bytes;
  // The key stays present with null, since no run-time peak is computed here.
  out["runtime_peak_bytes"] = nullptr;
  return out;
}

// Builds the budget section from two views of the same records: image payloads and source groups
// come from the table, one entry per id, while blob sizes are summed record by record. The notes
// travel with the figures because they explain how far these may be trusted.
nlohmann::json resource_budget_notes_json(std::span<const ResourceReportRecord> records,
                                          std::uint32_t cache_budget, bool cache_enabled) {
  const BudgetImageTable table = budget_image_table(records);

  // Variants grouped by their full source path, compared byte by byte.
  std::map<std::string, std::vector<nlohmann::json>> by_source;
  std::uint64_t payload_bytes = 0;
  bool decode_dither = false;
  for (const auto& [id, variant] : table) {
    payload_bytes += variant->encoded_bytes;
    // A single variant dithered at decode time is enough to add the extra note about temporary
    // rows further down.
    decode_dither = decode_dither || variant->dither_stage == "decode";
    nlohmann::json entry = nlohmann::json::object();
    entry["codec"] = variant->codec;
    entry["dimensions"] = nlohmann::json::array({variant->stored_width, variant->stored_height});
    entry["encoded_bytes"] = variant->encoded_bytes;
    entry["resource_id"] = id;
    entry["uses"] = image_uses_json(*variant);
    // The table is walked in ascending id order, so the entries under one source path end up in
    // that order too.
    by_source[variant->source_path].push_back(std::move(entry));
  }
  nlohmann::json groups = nlohmann::json::array();
  for (auto& [source, entries] : by_source) {
    // Only a source compiled into several variants is worth listing; one with a single variant is
    // left out.
    if (entries.size() < 2) continue;
    std::uint64_t sum = 0;
    // The sum has to be taken before the entries are moved into the group, which leaves the list
    // without its contents.
    for (const nlohmann::json& entry : entries) sum += entry["encoded_bytes"].get<std::uint64_t>();
    nlohmann::json group = nlohmann::json::object();
    group["encoded_bytes"] = sum;
    group["source"] = source;
    group["variants"] = std::move(entries);
    groups.push_back(std::move(group));
  }

  std::uint64_t blob_bytes = 0, font_bytes = 0;
  // Walks the records instead of the table, so each record's blob is added once per record, even
  // where variant ids repeat. The font share is part of the total, not an addition to it, and
  // needs both the "font" kind and font details.
  for (const ResourceReportRecord& record : records) {
    blob_bytes += record.blob_bytes;
    if (record.kind == "font" && record.font) font_bytes += record.blob_bytes;
  }

  // Null means that there is no cache to compare with, either switched off or with a budget of 0.
  // It is kept apart from false, which says that the images fit.
  nlohmann::json verdict = nullptr;
  if (cache_enabled && cache_budget != 0) {
    const nlohmann::json usage = image_usage_json(records);
    const nlohmann::json& estimate = usage["initial_visible_static_decode_bytes_estimate"];
    const std::uint64_t bytes = estimate.is_number_unsigned() ? estimate.get<std::uint64_t>() : 0;
    // Strictly greater: an estimate equal to the budget still fits. With a budget of 65536, 65536
    // bytes give false and 65537 give true.
    verdict = bytes > cache_budget;
  }

  nlohmann::json notes = nlohmann::json::array(
      {"Resource blobs include their own headers but exclude scene KSB, bundle tables/alignment and firmware "
       "code; shared blobs must not be summed across scenes.",
       "Initial static decode bytes are an estimate, not measured resident or peak RAM. Exceeding the cache "
       "budget can cause eviction, not necessarily allocation failure.",
       "Initial visibility excludes unresolved procedural image selections; "
       "image_usage.initial_visibility_unknown_images counts them and uses.initially_visible is null for those "
       "uses.",
       "Different variants may be required for size, format or animation policy. Review authored uses before "
       "removing them or moving work to runtime."});
  if (decode_dither)
    notes.push_back(
        "JPEG decode dithering also needs temporary RGB888 rows: software uses 8/16 source rows plus one carry "
        "and three target rows; KBA uses two aligned 16-row DMA bands plus three target rows. These and existing "
        "decoder/YUV scratch are additional to the decoded-image cache; measure target peak RAM.");

  nlohmann::json out = nlohmann::json::object();
  out["font_blob_bytes"] = font_bytes;
  out["image_cache_budget_bytes"] = cache_budget;
  out["image_payload_bytes"] = payload_bytes;
  out["initial_static_set_exceeds_cache_budget"] = std::move(verdict);
  out["notes"] = std::move(notes);
  out["resource_blob_bytes"] = blob_bytes;
  out["scope"] = "scene_reachable_resources";
  out["source_variants"] = std::move(groups);
  return out;
}

// Names the decode path used in a row's "selection" when the image is a generated resource.
// Hardware support changes the name for still JPEG only. Names not listed fall back to the
// lossless cache path, so callers handle vector drawings beforehand, as asset_memory_report_rows
// does.
std::string_view runtime_decode_path_name(std::string_view codec, bool hardware_jpeg) {
  if (codec == "jpeg" || codec == "jpeg_a8")
    return hardware_jpeg ? "lossy_hardware_decode_eligible" : "lossy_software_decode";
  if (codec == "store") return "native_mmap_warm_path_no_decode";
  if (codec == "anim_qoi") return "lossless_direct_patch_persistent_frame";
  if (codec == "anim_jpeg" || codec == "anim_jpeg_a8") return "jpeg_full_frames_persistent_frame";
  if (codec == "anim_spans") return "lossless_span_persistent_frame";
  return "lossless_decode_once_lru_cache";
}

// Builds the report row of one image variant. Stills, animations and vector drawings share one
// layout, and figures that make no sense for a form are null, so a reader finds the same keys in
// each row; "vector" is the exception.
nlohmann::json asset_memory_report_rows(const TargetProfile& profile, std::uint32_t resource_id,
                                        const ImageVariantRecord& v) {
  const bool animated = v.frame_count != 0;
  const bool vector = v.vector.has_value();

  double savings_percent = 0.0;
  if (v.decoded_bytes != 0) {
    const double decoded = static_cast<double>(v.decoded_bytes);
    // The share of the decoded size saved by encoding, to two decimals: 3000 bytes encoded in 1000
    // save 66.67 percent. It turns negative when encoding made the data larger. The check above
    // keeps a decoded size of 0 from dividing, and the figure stays 0.
    savings_percent = budget_round_half_even((decoded - static_cast<double>(v.encoded_bytes)) * 100.0 / decoded, 100.0);
  }

  nlohmann::json animation = nlohmann::json::object();
  if (animated) {
    // The share of full-frame pixels that the patches really store, to six decimals: 2500 of 10000
    // gives 0.25. Without full-frame pixels it is 0, not a division by zero.
    const double ratio = v.full_frame_pixels == 0 ? 0.0
                                                  : budget_round_half_even(static_cast<double>(v.patch_pixels) /
                                                                        static_cast<double>(v.full_frame_pixels),
                                                                    1000000.0);
    animation["frame_bytes"] = v.decoded_bytes;
    animation["frame_count"] = v.frame_count;
    animation["full_frame_pixels"] = v.full_frame_pixels;
    animation["patch_pixels"] = v.patch_pixels;
    animation["patch_ratio"] = ratio;
  }
  // These two members do not depend on the frame count, so a still image can also get an
  // "animation" object, one without frame figures.
  if (v.scratch_bytes != 0) animation["scratch_bytes"] = v.scratch_bytes;
  if (v.spatially_compacted) animation["spatial_compaction"] = spatial_compaction_json(v);

  // A vector drawing has no decoded size of its own, so null stands in both the candidate and the
  // row; its cache estimates are in the "vector" member.
  const nlohmann::json decoded = vector ? nlohmann::json(nullptr) : nlohmann::json(v.decoded_bytes);
  nlohmann::json candidate = nlohmann::json::object();
  candidate["codec"] = v.codec;
  candidate["decoded_bytes"] = decoded;
  candidate["eligible"] = true;
  candidate["encoded_bytes"] = v.encoded_bytes;
  // Null means that the comparison is not made for these forms, where 0 would claim that nothing
  // was saved.
  if (animated || vector) {
    candidate["flash_savings_bytes"] = nullptr;
    candidate["flash_savings_percent"] = nullptr;
  } else {
    // Both sizes become signed before subtracting, so an image that grew shows a negative saving:
    // 1000 decoded and 1250 encoded give -250 instead of a wrapped unsigned number.
    candidate["flash_savings_bytes"] =
        static_cast<std::int64_t>(v.decoded_bytes) - static_cast<std::int64_t>(v.encoded_bytes);
    candidate["flash_savings_percent"] = savings_percent;
  }
  candidate["reason"] = "selected";

  // The first match wins. Vector facts outrank the recorded source, a generated resource is
  // described by its decode path, and other sources are passed on as recorded.
  std::string selection;
  if (vector)
    selection = "compiled_vector_curves";
  else if (v.selection_source == "generated_resource")
    selection = std::string(runtime_decode_path_name(v.codec, profile.hardware_jpeg));
  else
    selection = v.selection_source;

  nlohmann::json row = nlohmann::json::object();
  row["alpha_mode"] = v.alpha_mode;
  row["animation"] = animation.empty() ? nlohmann::json(nullptr) : std::move(animation);
  row["cache_policy"] = v.cache_policy;
  row["candidates"] = nlohmann::json::array({std::move(candidate)});
  row["codec"] = v.codec;
  row["decoded_bytes"] = decoded;
  row["dimensions"] = nlohmann::json::array({v.stored_width, v.stored_height});
  row["dither_stage"] = v.dither_stage;
  row["encoded_bytes"] = v.encoded_bytes;
  // Takes the strongest claim first: visible at the start, then referenced by the scene, and
  // finally merely reachable by address.
  row["inclusion"] = v.initially_visible ? "initial_draw"
                     : v.scene_referenced ? "draw_or_template"
                                          : "scene_addressable";
  row["initially_visible"] = v.initially_visible;
  row["lossy"] = budget_lossy_codec(v.codec);
  row["pixel_format"] = v.pixel_format;
  row["preferred_backend"] = std::string(preferred_backend(v.codec, profile.hardware_jpeg));
  row["preferred_runtime_path"] = std::string(preferred_runtime_path(v.codec, profile.image_cache_enabled));
  row["requested_codec"] = v.requested_codec;
  row["resource_id"] = resource_id;
  row["scene_referenced"] = v.scene_referenced;
  row["selection"] = std::move(selection);
  row["source"] = budget_last_path_part(v.source_path);
  row["source_path"] = v.source_path;
  row["uses"] = image_uses_json(v);
  // This key is absent for other images, not null.
  if (vector) row["vector"] = vector_facts_json(v, *v.vector);
  return row;
}

// A record without font details gives none, and the caller adds no entry. Details that are missing
// one by one get defaults instead: an empty charset, 0 glyphs and an "embedded" link.
std::optional<nlohmann::json> font_budget_entry_json(const ResourceReportRecord& record) {
  if (!record.font) return std::nullopt;
  const FontDetails& font = *record.font;
  nlohmann::json out = nlohmann::json::object();
  out["asset_id"] = report_hex32(record.asset_id);
  out["charset"] = font.charset.value_or("");
  out["encoded_bytes"] = record.blob_bytes;
  out["glyph_count"] = font.glyph_count.value_or(0);
  out["link"] = font.link.value_or("embedded");
  out["size_px"] = font.size_px;
  out["source"] = budget_last_path_part(record.source_path);
  return out;
}

// Assembles the whole report of a scene. Image rows and font entries are built from the records
// here, while image_usage_json and resource_budget_notes_json each go over the same records again
// for their totals. The records are only read, and rows point into them until they are written
// out.
nlohmann::json resource_budget_json(const ResourceBudgetInput& input) {
  // A caller that names no profile or requirements gets the defaults, never a null dereference.
  static const TargetProfile kNoProfile{};
  static const ProjectRequirements kNoRequirements{};
  const TargetProfile& profile = input.profile != nullptr ? *input.profile : kNoProfile;
  const ProjectRequirements& requirements = input.requirements != nullptr ? *input.requirements : kNoRequirements;

  // Rows by ascending resource id; equal ids keep record order and are not merged.
  std::vector<std::pair<std::uint32_t, const ImageVariantRecord*>> pairs;
  for (const ResourceReportRecord& record : input.records)
    for (const auto& [id, variant] : record.variants) pairs.emplace_back(id, &variant);
  // Compares ids alone, so the sort must be stable for equal ids to keep their record order. An id
  // carried twice gets two rows here but counts once in "image_usage", which means that
  // "resources" can be longer than "registered_images".
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& [id, variant] : pairs) rows.push_back(asset_memory_report_rows(profile, id, *variant));

  nlohmann::json fonts = nlohmann::json::array();
  // Fonts follow the order of the records, not their ids, and a font record without details is
  // skipped.
  for (const ResourceReportRecord& record : input.records)
    if (record.kind == "font")
      if (std::optional<nlohmann::json> entry = font_budget_entry_json(record)) fonts.push_back(std::move(*entry));

  nlohmann::json target = nullptr;
  // Without a capability description the whole "target" stays null. With one, a missing member
  // becomes null by itself. The "soc" figure is read from the member called "target", so the names
  // differ between input and report.
  if (profile.capability) {
    const nlohmann::json& capability = *profile.capability;
    target = nlohmann::json::object();
    target["board"] = budget_copied_member(capability, "board");
    target["panel"] = budget_copied_member(capability, "panel");
    target["soc"] = budget_copied_member(capability, "target");
  }
  nlohmann::json calibration = nullptr;
  if (profile.calibration) {
    const nlohmann::json& measured = *profile.calibration;
    calibration = nlohmann::json::object();
    calibration["board"] = budget_copied_member(measured, "board");
    calibration["measured_at"] = budget_copied_member(measured, "measured_at");
    // Presence is checked before reading, because indexing a constant JSON object needs the key to
    // exist. A missing status counts as "measured", but a status that is present and null stays
    // null.
    const bool has_status = measured.is_object() && measured.contains("status");
    calibration["status"] = has_status ? measured["status"] : nlohmann::json("measured");
  }

  nlohmann::json out = nlohmann::json::object();
  out["calibration"] = std::move(calibration);
  out["content_id"] = report_hex32(input.content_id);
  // Depends on the capability description alone; calibration data without it still leaves the
  // report "conservative_uncalibrated".
  out["decision_quality"] = profile.capability ? "capability_validated" : "conservative_uncalibrated";
  out["fonts"] = std::move(fonts);
  out["image_usage"] = image_usage_json(input.records);
  out["kavc_version"] = std::string(kKavcVersion);
  out["profile"] = budget_profile_json(profile);
  out["requirements"] = budget_requirements_json(requirements);
  out["resource_budget"] =
      resource_budget_notes_json(input.records, profile.image_cache_budget_bytes, profile.image_cache_enabled);
  out["resources"] = std::move(rows);
  out["scene"] = input.scene;
  out["schema_version"] = 3;
  out["source"] = input.source;
  out["target"] = std::move(target);
  return out;
}

// Goes through agent_json_text, so the file has the same pretty layout and final line feed as the
// other reports.
std::string resource_budget_text(const ResourceBudgetInput& input) { return agent_json_text(resource_budget_json(input)); }

}  // namespace kav
