// The bundle budget and its storage report. The advice follows what dominates the bundle:
// fonts win ties with graphics and scenes, graphics win ties with scenes.

#include "compiler/pipeline/storage_report.h"

#include <nlohmann/json.hpp>

#include "compiler/bundle/bundle.h"
#include "compiler/pipeline/pipeline_codes.h"
#include "compiler/project/profile.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"

namespace kav {

namespace {

using nlohmann::json;

/// A member of the row as compact JSON; "null" when absent.
std::string row_number(const json& row, std::string_view key) {
  // The value is written as JSON, so a string would keep its quotes; text members go through
  // `row_text` instead.
  const json* value = json_member(row, key);
  return value ? write_json(*value, JsonStyle::Compact) : "null";
}

// A missing member becomes "unknown", so an incomplete row still gives a readable line.
std::string row_text(const json& row, std::string_view key) {
  const std::string* text = json_field_str_ptr(row, key);
  return text ? *text : "unknown";
}

// A row without a textual "kind" matches nothing.
bool row_kind_is(const json& row, std::string_view kind) {
  const std::string* text = json_field_str_ptr(row, "kind");
  return text && *text == kind;
}

/// The first row of `kind` among the largest items.
const json* first_row(const json* items, std::string_view kind) {
  // A report without a usable item list is normal here; null then makes the advice fall back to
  // its general wording. A non-null result points into the list and lives only as long as it does.
  if (items == nullptr) return nullptr;
  for (const json& row : *items)
    if (row_kind_is(row, kind)) return &row;
  return nullptr;
}

// The a8_rle hint is given only when the profile's codec is A8 and the listed font is really
// encoded as "a8". With no font row, or with another encoding, the general advice is returned.
std::string font_advice(const TargetProfile& profile, const json* font_row) {
  const std::string* encoding = font_row ? json_field_str_ptr(*font_row, "encoding") : nullptr;
  if (font_row && profile.font_codec == FontCodec::A8 && encoding && *encoding == "a8")
    return "Reduce font character sets or reuse font sizes. On a matching runtime, evaluate FONT_CODEC a8_rle (or "
           "font_codec: a8_rle in a profile).";
  return "Reduce font character sets or reuse font sizes. If using kavc font-link, size this budget for the bundle "
         "before linking and check the linked output separately.";
}

std::string graphics_advice(const json* by_codec, const json* graphic_row) {
  // Both sums stay 0 when the codec table is missing, empty or not an object, and a total of 0
  // rules out the "store dominates" branch.
  std::uint64_t total = 0;
  std::uint64_t store = 0;
  if (by_codec && by_codec->is_object() && !by_codec->empty()) {
    // Values that are not unsigned integers are skipped rather than failing the report. The
    // "store" entry is part of the total too, which is what keeps `store` from exceeding it.
    for (const auto& [codec, bytes] : by_codec->items())
      if (const std::optional<std::uint64_t> value = json_uint64(bytes)) total += *value;
    if (const json* value = json_member(*by_codec, "store")) store = json_uint64(*value).value_or(0);
  }
  // 2 x U >= K without overflow: U <= K always holds, so compare U against K - U.
  const bool store_dominates = total > 0 && store >= total - store;
  // The largest graphic can be uncompressed even though "store" holds less than half of the bytes,
  // so it is judged apart from the totals.
  const std::string* codec = graphic_row ? json_field_str_ptr(*graphic_row, "codec") : nullptr;
  const bool largest_uncompressed = codec && *codec == "store";
  const std::optional<std::string> line = graphic_row ? resource_report_row(*graphic_row) : std::nullopt;
  const std::string totals = std::to_string(store) + "/" + std::to_string(total);
  // Exactly half is enough: with store 500 of 1000, 500 >= 1000 - 500 holds. With 400 it does not,
  // and the codec of the largest graphic decides next.
  if (store_dominates) {
    if (line)
      return "Uncompressed store graphics account for " + totals + " KRB bytes (largest: " + *line +
             "); evaluate codec: \"size\" per large image, reduce dimensions, lower static_bake_max_bytes, or check "
             "image_cache_budget_bytes.";
    return "Uncompressed store resources dominate KRB; evaluate codec: \"size\" per large image, reduce dimensions, "
           "lower static_bake_max_bytes, or check image_cache_budget_bytes.";
  }
  // Reached only when "store" is below half, or when there are no totals at all, so the wording
  // puts the single graphic first and gives the totals in brackets.
  if (largest_uncompressed) {
    if (line)
      return "Largest graphic is uncompressed " + *line + " (store totals " + totals +
             " KRB bytes); evaluate codec: \"size\", reduce dimensions, lower static_bake_max_bytes, or check "
             "image_cache_budget_bytes.";
    return "Reduce media dimensions or frame counts, or evaluate codec: \"size\" per large image.";
  }
  if (line)
    return "Largest graphic is " + *line +
           "; reduce media dimensions or frame counts, evaluate codec: \"size\" or animation_deflate, or externalize "
           "large media with kav_add_assets().";
  return "Reduce media dimensions or frame counts, enable animation_deflate for lossless animations, or externalize "
         "large media with kav_add_assets().";
}

}  // namespace

// Sorts members by the ending of their name. The three endings exclude each other, so no member is
// counted twice; a member with another ending falls into the metadata figure along with the space
// between members.
StorageFigures storage_figures(std::uint64_t total, std::span<const BundleMember> members) {
  StorageFigures figures;
  figures.total = total;
  for (const BundleMember& member : members) {
    const std::uint64_t size = member.payload.size();
    if (member.name.ends_with(".kfb")) figures.fonts += size;
    if (member.name.ends_with(".krb")) figures.graphics += size;
    if (member.name.ends_with(".ksb")) figures.scenes += size;
  }
  const std::uint64_t counted = figures.fonts + figures.graphics + figures.scenes;
  // The figures are unsigned, so a total smaller than the counted payloads gives 0 instead of
  // wrapping round. For example, a total of 1000 with 300, 400 and 200 counted leaves 100.
  figures.metadata = total > counted ? total - counted : 0;
  return figures;
}

// Only graphics and fonts have a line of their own, for example "resource 2:5 (store, 320x240,
// 153600 B)". Other kinds give nothing, and callers have to skip them.
std::optional<std::string> resource_report_row(const json& row) {
  if (row_kind_is(row, "krb_resource"))
    return "resource " + row_number(row, "member_id") + ":" + row_number(row, "id") + " (" + row_text(row, "codec") +
           ", " + row_number(row, "width") + "x" + row_number(row, "height") + ", " + row_number(row, "bytes") + " B)";
  if (row_kind_is(row, "kfb"))
    return "font#" + row_number(row, "member_id") + " (" + row_text(row, "encoding") + ", " +
           row_number(row, "font_size_px") + "px, " + row_number(row, "glyph_count") + " glyphs, " +
           row_number(row, "bytes") + " B)";
  return std::nullopt;
}

std::optional<Diagnostic> storage_report(const TargetProfile& profile, std::span<const std::uint8_t> bundle,
                                         std::span<const BundleMember> members, const json* storage) {
  const std::uint64_t cap = profile.bundle_max_bytes;
  // A cap of 0 means no limit, and a bundle of exactly the cap still fits. Past this line the
  // total is above the cap, which the subtraction in the message depends on.
  if (cap == 0 || bundle.size() <= cap) return std::nullopt;
  const StorageFigures figures = storage_figures(bundle.size(), members);

  // `storage` may be null and its list may be absent or of the wrong type; the diagnostic is still
  // produced, just without the largest items.
  const json* items = storage ? json_member(*storage, "largest_items") : nullptr;
  if (items && !items->is_array()) items = nullptr;
  const json* by_codec = storage ? json_member(*storage, "krb_by_codec") : nullptr;

  // Looks at the first three items, not at the first three that can be described: if one of them
  // is of another kind, the list is shorter and no later item takes its place.
  std::string largest;
  if (items)
    for (std::size_t k = 0; k < items->size() && k < 3; ++k)
      if (const std::optional<std::string> line = resource_report_row((*items)[k]))
        largest += (largest.empty() ? "" : ", ") + *line;
  const std::string suffix = largest.empty() ? "" : "; largest: " + largest;

  // The order of the tests settles ties. Fonts 400, graphics 400 and scenes 100 give font advice;
  // fonts 100, graphics 300 and scenes 300 give graphics advice, because scenes must be strictly
  // larger to win.
  std::string advice;
  if (figures.fonts >= figures.graphics && figures.fonts >= figures.scenes)
    advice = font_advice(profile, first_row(items, "kfb"));
  else if (figures.scenes > figures.graphics)
    advice = "Reduce the number or complexity of compiled scenes included in the application bundle.";
  else
    advice = graphics_advice(by_codec, first_row(items, "krb_resource"));

  Diagnostic diagnostic = make_diagnostic(
      kBundleBudgetCode, "profile '" + profile.name + "': bundle requires " + std::to_string(figures.total) +
                             " bytes, bundle_max_bytes is " + std::to_string(cap) + " (" +
                             std::to_string(figures.total - cap) + " bytes over); KFB fonts: " +
                             std::to_string(figures.fonts) + ", KRB graphics: " + std::to_string(figures.graphics) +
                             ", KSB scenes: " + std::to_string(figures.scenes) +
                             ", metadata and alignment: " + std::to_string(figures.metadata) + " bytes" + suffix);
  // The advice travels as a suggestion, apart from the message, so the message holds only figures.
  diagnostic.suggestions.push_back(Suggestion{std::move(advice), std::nullopt});
  return diagnostic;
}

// Works from the bundle bytes alone when the caller has no inspection at hand, by reading the
// bundle back to get the storage section.
std::optional<Diagnostic> bundle_storage_report(const TargetProfile& profile, std::span<const std::uint8_t> bundle,
                                                std::span<const BundleMember> members) {
  // Most bundles fit: only one over its cap is read back.
  if (profile.bundle_max_bytes == 0 || bundle.size() <= profile.bundle_max_bytes) return std::nullopt;
  // Kept in a named local because the pointer passed on below points into it. If the bundle cannot
  // be read back, null is passed and the report relies on the member sizes.
  const ReadResult<json> inspection = bundle_info_inspect(format_catalog(), bundle);
  return storage_report(profile, bundle, members, inspection ? json_member(*inspection, "storage") : nullptr);
}

}  // namespace kav
