// The human-readable build manifest of one screen: where it came from, what
// it produced, its table sizes, how its images and fonts were encoded, its
// public ids, what the optimisations removed and its warnings. A report
// only: nothing reads it back.

#include <algorithm>
#include <cstdio>
#include <system_error>

#include <nlohmann/json.hpp>

#include "compiler/codegen/codegen.h"
#include "compiler/support/number.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

// Returns bare digits; callers write the `0x` themselves. `width` is a minimum: short values are
// zero-padded, so 0x1234 at width 8 gives `00001234`, while a value needing more digits is printed
// in full. A 32-bit value has at most 8 digits, so the buffer has room for the widths 4 and 8 used
// here.
std::string manifest_hex(std::uint32_t value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*x", width, static_cast<unsigned>(value));
  return buffer;
}

std::string manifest_num(std::uint64_t value) { return std::to_string(value); }

// A key of a report JSON in compact form; "null" when missing.
std::string manifest_json(const nlohmann::json* object, std::string_view key) {
  // A null pointer, a JSON value that is not an object and an absent key all give the same text,
  // so callers can pass a report pointer unchecked. A string value would come out with its JSON
  // quotes, which is why text fields go through manifest_text_of instead.
  if (object == nullptr || !object->is_object()) return "null";
  const auto at = object->find(std::string(key));
  return at == object->end() ? "null" : at->dump();
}

// A value of another type gives an empty string, where a plain `get<std::string>()` would throw
// and lose the whole report.
std::string manifest_text_of(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

// Splits on `/` only: `fonts/Inter.ttf` gives `Inter.ttf`, a path without a slash comes back
// whole, and one ending in a slash gives an empty name.
std::string manifest_file_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* manifest_pixel_format_name(std::uint8_t code) {
  switch (code) {
    case 0: return "rgb565";
    case 1: return "rgb888";
    default: return "argb8888";
  }
}

std::string manifest_output_line(const ManifestOutput& output) {
  const std::filesystem::path& path = output.path;
  std::string name = "?";
  // The `?` stays when the path ends in a separator and so has no file name, or when the name is
  // not valid UTF-8, which keeps broken bytes out of the report text.
  if (path.has_filename() && is_valid_utf8(path.filename().string())) name = path.filename().string();
  std::uint64_t size = 0;
  if (output.bytes) {
    size = *output.bytes;
  } else {
    // The error_code overload reports failure without throwing, so a file that does not exist is
    // listed with 0 bytes and the rest of the manifest is still produced.
    std::error_code ec;
    const std::uintmax_t on_disk = std::filesystem::file_size(path, ec);
    size = ec ? 0 : on_disk;
  }
  return "- " + output.label + ": `" + name + "` (" + manifest_num(size) + " bytes)";
}

// Appends the budget, usage, image and font parts in that order. The caller skips it when the
// scene has no resources. The first two headings are then written even if both report pointers are
// null, with `null` in place of the figures taken from them.
void write_manifest_resource_sections(const SceneManifest& m, std::vector<std::string>& out) {
  const nlohmann::json* notes = m.budget_notes;
  out.push_back("## Scene resource budget");
  // One element of `out` may hold several lines. The final join puts a single newline between
  // elements, so the leading `\n` here makes the blank line under the heading and the trailing one
  // makes the blank line after the block.
  out.push_back("\n- reachable resource blobs: " + manifest_json(notes, "resource_blob_bytes") +
                " bytes\n- image payloads: " + manifest_json(notes, "image_payload_bytes") +
                " bytes\n- font blobs: " + manifest_json(notes, "font_blob_bytes") + " bytes\n");
  if (notes != nullptr && notes->is_object()) {
    if (const auto list = notes->find("notes"); list != notes->end() && list->is_array()) {
      for (const nlohmann::json& note : *list) out.push_back("- " + manifest_text_of(note));
    }
    // Comparing with `true` matches only a JSON boolean; a number 1 or the string "true" does not
    // trigger the hint.
    if (const auto exceeds = notes->find("initial_static_set_exceeds_cache_budget");
        exceeds != notes->end() && *exceeds == true) {
      out.push_back(
          "- Budget hint: the estimated initial static decode set exceeds the explicit image cache budget; review "
          "cache churn before increasing the budget.");
    }
    if (const auto variants = notes->find("source_variants"); variants != notes->end() && variants->is_array()) {
      for (const nlohmann::json& v : *variants) {
        // An entry that is not an object still gets its line, with an empty source, a count of 0
        // and `null` bytes. The object test is repeated before each lookup so that such an entry
        // is never searched or indexed.
        const auto list = v.is_object() ? v.find("variants") : v.end();
        const std::size_t count = v.is_object() && list != v.end() && list->is_array() ? list->size() : 0;
        // `contains` has to come first: `operator[]` on a const JSON object must not be used with
        // a key that is absent.
        const std::string source = v.is_object() && v.contains("source") ? manifest_text_of(v["source"]) : "";
        out.push_back("- Variant hint: `" + source + "` has " + manifest_num(count) + " compiled variants (" +
                      manifest_json(&v, "encoded_bytes") + " encoded bytes); these are not necessarily redundant.");
      }
    }
  }
  out.emplace_back();

  const nlohmann::json* usage = m.image_usage;
  out.push_back("## Scene image usage");
  out.push_back(std::string("\n- cache enabled by default: ") + (m.profile.image_cache_enabled ? "true" : "false") +
                "\n- compiler cache budget: " + manifest_num(m.profile.image_cache_budget_bytes) +
                " bytes (0 = automatic)\n- registered images: " + manifest_json(usage, "registered_images") +
                "\n- images referenced by scene draw commands: " + manifest_json(usage, "draw_referenced_images") +
                "\n- registered static decode bytes: " + manifest_json(usage, "registered_static_decode_bytes") +
                "\n- draw-reference static decode bytes: " +
                manifest_json(usage, "draw_reference_static_decode_bytes") +
                "\n- largest registered static decode: " +
                manifest_json(usage, "largest_registered_static_decode_bytes") + " bytes\n");
  out.push_back("- largest scene draw-reference static decode: " + manifest_json(usage, "largest_static_decode_bytes") +
                " bytes\n- initially visible images: " + manifest_json(usage, "initial_visible_images") +
                "\n- initial visible static decode estimate: " +
                manifest_json(usage, "initial_visible_static_decode_bytes_estimate") + " bytes\n");
  out.push_back("- images with unresolved initial procedural selection: " +
                manifest_json(usage, "initial_visibility_unknown_images") + "\n");
  out.push_back(
      "Registered images are addressable by this scene, including hidden controls and template resources. Draw "
      "references include all pages, templates and selectable procedural image banks. Initial visibility uses "
      "default state, command bounds and viewport clipping before application updates; unresolved procedural "
      "selections are excluded from the initial visible set. Preparation and prefetch depend on the runtime budget "
      "and cache state. Budget retained caches, runtime images and animation/vector buffers separately; "
      "runtime_peak_bytes is measured at runtime.\n");

  // These point into `m.resources`, so sorting them leaves the manifest untouched and copies no
  // image records. They stay valid because `m` is const and outlives this call.
  std::vector<const ManifestImage*> images;
  std::uint64_t payload = 0;
  std::uint64_t container = 0;
  for (const ManifestResourceMember& member : m.resources) {
    // The name suffix alone decides the kind. The font loop below uses the opposite test, so each
    // member lands in exactly one of the two sections; a change to one test needs the same change
    // in the other.
    if (!member.name.ends_with(".krb")) continue;
    container += member.container_bytes;
    for (const ManifestImage& image : member.images) {
      images.push_back(&image);
      payload += image.encoded_bytes;
    }
  }
  // Decided by the images, not the members: a `.krb` member with an empty image list adds to
  // `container`, but does not open the section by itself.
  if (!images.empty()) {
    // Largest first. The sort is stable, so equal sizes keep their resource order and the report
    // does not vary between runs: encoded sizes 100, 300, 100 come out as the second, first and
    // third image.
    std::stable_sort(images.begin(), images.end(), [](const ManifestImage* a, const ManifestImage* b) {
      return a->encoded_bytes > b->encoded_bytes;
    });
    out.push_back("## Image resources (" + manifest_num(payload) + " bytes payload, " + manifest_num(container) +
                  " bytes container)");
    out.emplace_back();
    for (const ManifestImage* i : images) {
      // Share of the encoded bytes of all listed images: 300 of 500 gives 60.0. The zero tests
      // here and below prevent a division by zero when sizes are unknown or empty.
      const double share = payload == 0 ? 0.0 : static_cast<double>(i->encoded_bytes) * 100.0 / static_cast<double>(payload);
      const double ratio =
          i->decoded_bytes == 0 ? 1.0 : static_cast<double>(i->encoded_bytes) / static_cast<double>(i->decoded_bytes);
      // Signed, because encoding can make an image larger: 200 decoded and 300 encoded bytes give
      // -100, or -50.0%. In unsigned arithmetic the difference would wrap to a huge number.
      const std::int64_t savings = static_cast<std::int64_t>(i->decoded_bytes) - static_cast<std::int64_t>(i->encoded_bytes);
      const double saved =
          i->decoded_bytes == 0 ? 0.0 : static_cast<double>(savings) * 100.0 / static_cast<double>(i->decoded_bytes);
      out.push_back("- id " + manifest_num(i->id) + ": " + manifest_num(i->width) + "x" + manifest_num(i->height) +
                    " " + i->codec + " bytes=" + manifest_num(i->encoded_bytes) + " (" + format_fixed(share, 1) +
                    "% of images, " + format_fixed(ratio, 2) + "x raw) fmt=" + i->format + " cache=" + i->cache +
                    " dither=" + i->dither + " requested=" + i->requested + " selected_by=" + i->selected_by +
                    " hash=0x" + manifest_hex(i->content_hash, 8) + " `" + manifest_file_name(i->source) +
                    "` scene_referenced=" + (i->scene_referenced ? "true" : "false") +
                    " initially_visible=" + (i->initially_visible ? "true" : "false"));
      // `savings` is printed with std::to_string because manifest_num takes an unsigned value and
      // would turn -100 into 18446744073709551516.
      out.push_back("  - candidate " + i->codec + ": eligible, encoded=" + manifest_num(i->encoded_bytes) +
                    ", decoded=" + manifest_num(i->decoded_bytes) + ", savings=" + std::to_string(savings) + " (" +
                    format_fixed(saved, 1) + "%), reason=selected");
    }
    out.emplace_back();
  }

  bool fonts = false;
  for (const ManifestResourceMember& member : m.resources) {
    if (member.name.ends_with(".krb")) continue;
    // The heading is written on reaching the first font member, so a scene with image members only
    // gets no empty section. The same flag adds the closing blank line after the loop.
    if (!fonts) {
      out.push_back("## Fonts");
      out.emplace_back();
      fonts = true;
    }
    // For the `Member` kind the size is printed as 0 whatever `pixel_size` holds, and
    // `font_source` is ignored. The other kinds show the last part of their source path and their
    // real size.
    const bool own_name = member.font_kind == ManifestFontKind::Member;
    out.push_back("- resource_id 0x" + manifest_hex(member.resource_id, 4) + ": `" +
                  (own_name ? member.name : manifest_file_name(member.font_source)) + "` @" +
                  manifest_num(own_name ? 0 : member.pixel_size) + "px");
  }
  if (fonts) out.emplace_back();
}

}  // namespace

// Collects the report as a list of text pieces and joins them at the end. Sections with nothing to
// show are left out, except outputs, tables and optimisation notes, which are always present. The
// JSON reports behind the two pointers must stay alive during the call, and outputs without a
// given size are looked up on disk at this moment.
std::string scene_report_markdown(const SceneManifest& m) {
  std::vector<std::string> out;
  out.push_back("# " + m.screen_name + " build manifest");
  out.emplace_back();
  out.push_back("- source: `" + m.source + "`");
  out.push_back("- kavc version: " + m.compiler_version);
  out.push_back("- profile: " + m.profile.name + " (" + manifest_pixel_format_name(m.profile.pixel_format) +
                ", resource_alignment=" + manifest_num(m.profile.resource_alignment) + ", id=0x" +
                manifest_hex(m.profile.profile_id, 8) + ")");
  out.push_back("- content_id: 0x" + manifest_hex(m.content_id, 8));
  out.push_back("- screen: " + manifest_num(m.width) + "x" + manifest_num(m.height) +
                " scene_id=" + manifest_num(m.scene_id));
  out.emplace_back();

  out.push_back("## Outputs");
  out.emplace_back();
  for (const ManifestOutput& output : m.outputs) out.push_back(manifest_output_line(output));
  out.emplace_back();

  out.push_back("## Tables");
  out.emplace_back();
  out.push_back("- commands: " + manifest_num(m.commands));
  out.push_back("- state slots: " + manifest_num(m.state_slots));
  out.push_back("- binds: " + manifest_num(m.binds) + " (public: " + manifest_num(m.public_binds.size()) + ")");
  out.push_back("- actions: " + manifest_num(m.actions));
  out.push_back("- hits: " + manifest_num(m.hits));
  out.push_back("- visibility groups: " + manifest_num(m.visibility_groups));
  out.push_back("- resource refs: " + manifest_num(m.resource_refs));
  out.push_back("- glyph run pool: " + manifest_num(m.glyph_run_pool_bytes) + " bytes");
  out.push_back("- text defaults pool: " + manifest_num(m.text_defaults_pool_bytes) + " bytes");
  std::string tiles = "disabled";
  if (m.tile_index) {
    const ManifestTileIndex& t = *m.tile_index;
    // Widened before multiplying: two 16-bit operands would be promoted to int, and 65535 x 65535
    // overflows a 32-bit int. A grid with no columns or rows has 0 cells and shows an average of
    // 0.0.
    const std::uint64_t cells = std::uint64_t{t.columns} * t.rows;
    const double average = cells == 0 ? 0.0 : static_cast<double>(t.references) / static_cast<double>(cells);
    tiles = manifest_num(t.columns) + "x" + manifest_num(t.rows) + " grid of " + manifest_num(t.tile_width) + "x" +
            manifest_num(t.tile_height) + "px, " + manifest_num(t.references) + " refs, avg " +
            format_fixed(average, 1) + " cmds/tile";
  }
  out.push_back("- tile index: " + tiles);
  out.push_back("- templates: " + manifest_num(m.templates.size()));
  out.emplace_back();

  if (!m.templates.empty()) {
    out.push_back("## Templates");
    out.emplace_back();
    for (const TemplateHeaderInfo& t : m.templates) {
      // The viewport origin goes through std::to_string because it can be negative; manifest_num
      // would print -2 as a huge unsigned number.
      out.push_back("- `" + t.name + "` (id=" + manifest_num(t.id) + "): " + manifest_num(t.width) + "x" +
                    manifest_num(t.height) + " px, viewport (" + std::to_string(t.viewport_x) + ", " +
                    std::to_string(t.viewport_y) + ", " + manifest_num(t.viewport_w) + ", " +
                    manifest_num(t.viewport_h) + "), max_instances=" + manifest_num(t.max_instances) +
                    ", row_height=" + manifest_num(t.row_height) + ", item_count=" + manifest_num(t.item_count) +
                    ", text_slot=" + (t.text_slot ? manifest_num(*t.text_slot) : std::string("none")));
    }
    out.emplace_back();
  }

  if (!m.resources.empty()) write_manifest_resource_sections(m, out);

  // Writes one id table, or nothing for an empty map. Rows follow the map's order of the raw
  // names, neither the ids nor the converted constants, so `Alpha` precedes `speed-gauge` because
  // capitals sort before small letters.
  const auto id_section = [&](const char* title, const char* kind, const std::map<std::string, std::uint16_t>& ids) {
    if (ids.empty()) return;
    out.push_back(title);
    out.emplace_back();
    for (const auto& [name, id] : ids) out.push_back(std::string("- ") + kind + to_upper_c_name(name) + " = " + manifest_num(id));
    out.emplace_back();
  };
  id_section("## Binds", "KAV_BIND_", m.public_binds);
  id_section("## Callbacks", "KAV_ACT_ID_", m.callbacks);

  out.push_back("## Optimization notes");
  out.emplace_back();
  out.push_back("- dead objects removed: " + manifest_num(m.dead_objects_removed));
  out.push_back("- zero-area commands skipped: " + manifest_num(m.zero_area_skipped));
  out.push_back("- occlusion cull removed: " + manifest_num(m.occlusion_culled));
  out.push_back("- background fills removed: " + manifest_num(m.background_fills_removed));
  out.push_back("- same-color rects merged: " + manifest_num(m.same_color_rects_merged));
  out.push_back("- static bake: " + m.static_bake.value_or("none"));
  out.push_back("- animation players: " + manifest_num(m.animation_players));
  out.push_back("- animation frame bytes: " + manifest_num(m.animation_frame_bytes));
  out.emplace_back();

  if (!m.warnings.empty()) {
    out.push_back("## Warnings");
    out.emplace_back();
    for (const std::string& warning : m.warnings) out.push_back("- " + warning);
    out.emplace_back();
  }

  std::string text;
  // Newlines go between pieces, not after them. Each section ends by adding an empty piece, which
  // gives the blank line before the next heading and, for the last section, exactly one newline at
  // the end of the text.
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i > 0) text += '\n';
    text += out[i];
  }
  return text;
}

}  // namespace kav
