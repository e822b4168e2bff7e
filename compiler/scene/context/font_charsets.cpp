// Which characters each glyph pack holds. A pack stores only what the scene
// can show in one font at one size: authored texts and list items, plus the
// characters the author declares for text that changes at run time
// (`font_charset`, a `font_charset_file` corpus); where nothing is declared,
// printable ASCII stands in and a warning says so. After rasterisation the
// texts that use characters a font file lacks are reported.

#include "compiler/scene/context/text_resources.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <set>

#include <variant>

#include <nlohmann/json.hpp>

#include "compiler/checks/bind_targets.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/scene/context/registry_codes.h"
#include "compiler/support/json_access.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

using nlohmann::json;

// The object types whose text or items reach a glyph pack; collect_font_charsets skips the others.
// The array size must match the list: a spare place would hold an empty name, which matches an
// empty `type`.
constexpr std::array<std::string_view, 22> kCharsetTypes{
    "arc",    "rect",   "list",    "label",   "image",    "layer",    "wheel",     "shape",
    "radio",  "chart",  "clock",   "button",  "drawer",   "slider",   "toggle",    "needle",
    "spinner", "progress", "checkbox", "container", "page_flow", "stackview"};

constexpr std::string_view kDigitsCharset = "0123456789+-.,:% ";

// A null name is not listed, so code that has passed this check may dereference the name.
bool is_listed_type(std::span<const std::string_view> names, const std::string* name) {
  return name != nullptr && std::find(names.begin(), names.end(), *name) != names.end();
}

// The 95 characters from space to tilde. The bound stays below 0x7F, the top of a signed char, so
// that ++c can end the loop without overflow.
std::string printable_ascii() {
  std::string text;
  for (char c = 0x20; c <= 0x7E; ++c) text += c;
  return text;
}

// The two names work only as the whole value: "@digitsABC" is taken as the literal characters it
// holds, the at sign included.
std::string expand_charset(const std::string& value) {
  if (value == "@ascii") return printable_ascii();
  if (value == "@digits") return std::string(kDigitsCharset);
  return value;
}

// The corpus's characters, sorted by code point and without repeats; leading
// byte-order marks and line breaks are not characters of the text.
std::string corpus_characters(std::string_view text) {
  // The set does both the sorting and the removal of repeats: the text "banana" comes out as
  // "abn".
  std::set<char32_t> characters;
  std::size_t pos = 0;
  bool leading = true;
  while (pos < text.size()) {
    const DecodedScalar scalar = decode_utf8(text, pos);
    pos += scalar.length;
    // Only marks before the first other character are dropped, and a line break ends that run too;
    // a later U+FEFF is kept as a character.
    if (leading && scalar.scalar == 0xFEFF) continue;
    leading = false;
    if (scalar.scalar == '\r' || scalar.scalar == '\n') continue;
    characters.insert(scalar.scalar);
  }
  std::string out;
  for (const char32_t c : characters) append_utf8(out, c);
  return out;
}

std::string objects_path(std::uint64_t index, std::string_view member) {
  return "$.objects[" + std::to_string(index) + "]." + std::string(member);
}

// Places a finding on one member of one object: as a path such as `$.objects[3].text`, as object
// index and property, and with the scene file.
Diagnostic at_object(Diagnostic diagnostic, std::uint64_t index, std::string_view member,
                     const std::optional<std::filesystem::path>& scene_path) {
  diagnostic = diagnostic_with_path_owned(std::move(diagnostic), objects_path(index, member));
  diagnostic = diagnostic_at_property(std::move(diagnostic), static_cast<std::uint32_t>(index), member);
  return diagnostic_with_file(std::move(diagnostic), scene_path);
}

// Takes a ready path and sets no object index, since the corpus may be named by the scene itself,
// at `$.font_charset_file`.
Diagnostic charset_file_error(std::string message, std::string path,
                              const std::optional<std::filesystem::path>& scene_path) {
  Diagnostic diagnostic = make_diagnostic(kFontCharsetCode, Severity::Error, std::move(message));
  return diagnostic_with_file(diagnostic_with_path_owned(std::move(diagnostic), path), scene_path);
}

// An object of a template, or inside one, shows texts supplied at run time.
bool inside_template(std::span<const json> objects, std::uint64_t index) {
  // Parents are followed by index, and the visited set ends the walk when they form a loop; an
  // index past the objects ends it too. Either way the answer is false.
  std::set<std::uint64_t> visited;
  while (index < objects.size() && visited.insert(index).second) {
    const json& object = objects[index];
    if (!object.is_object()) return false;
    // The object itself is tested before its parents: if object 5 has parent 2 and object 2 has a
    // string `template`, both count as inside.
    if (json_field_str_ptr(object, "template") != nullptr) return true;
    const json* parent = json_member(object, "parent");
    const std::optional<std::uint64_t> next = parent != nullptr ? json_uint64(*parent) : std::nullopt;
    if (!next) return false;
    index = *next;
  }
  return false;
}

// Registers one text (or item) of an object, reporting a refused font where it is named; a
// text the device lays out again is kept with the characters it may show.
void register_text(const FileReads& reads, FontPackSet& packs, const FontKey& key, std::string_view text,
                   const TextCharsetOptions& options, bool runtime, const json& scene, const json& object,
                   std::uint64_t index, std::string_view member,
                   const std::optional<std::filesystem::path>& scene_path, std::vector<Diagnostic>& diagnostics) {
  const std::optional<std::string_view> charset =
      options.charset ? std::optional<std::string_view>(*options.charset) : std::nullopt;
  // Kept before the font is tried, so a key can have run-time texts and no pack;
  // check_runtime_glyph_places passes over such keys.
  if (runtime)
    packs.runtime_texts[key].push_back(
        {index, std::string(member), text_pack_characters(text, charset, runtime)});
  auto added = register_font_pack_text(packs, key.font_path, key.pixel_size, text, charset,
                                       options.link_policy, runtime);
  if (!added) {
    Diagnostic refused = make_diagnostic(kResourceFontCode, fmt_font_error(added.error(), reads, scene_path));
    // A font file that cannot be had is named where the author named it; any other refusal
    // is the text's own.
    diagnostics.push_back(failed_font_file(added.error())
                              ? at_named_font(std::move(refused), scene, object, index, scene_path)
                              : at_object(std::move(refused), index, "font", scene_path));
  }
}

// Points at `font_charset`, which the object does not have when this is called: it is the member
// the author would add.
Diagnostic no_charset_warning(const FileReads& reads, const FontKey& key, std::uint64_t index,
                              const std::optional<std::filesystem::path>& scene_path) {
  std::string message = "$.objects[" + std::to_string(index) + "]: " +
                        display_path(named_path(reads, key.font_path, scene_path)) + " @" +
                        std::to_string(key.pixel_size) +
                        "px: runtime-bound text has no font_charset; using printable ASCII";
  return at_object(make_diagnostic(kFontCharsetCode, std::move(message)), index, "font_charset", scene_path);
}

}  // namespace

// Pads to at least four hex digits and joins with commas: 0x41 and 0x1F600 give "U+0041, U+1F600".
// No code points give an empty string.
std::string code_point_list(std::span<const std::uint32_t> code_points) {
  std::string out;
  for (const std::uint32_t code_point : code_points) {
    // Room for "U+", the eight hex digits a 32-bit value can need, and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code_point));
    if (!out.empty()) out += ", ";
    out += text;
  }
  return out;
}

Diagnostic text_defaults_range_diagnostic(std::uint32_t object_index,
                                          const std::optional<std::filesystem::path>& scene_path) {
  return at_object(make_diagnostic(kTextDefaultsRangeCode, "text_defaults pool exceeds 16-bit offsets"),
                   object_index, "text", scene_path);
}

// Settles each setting on its own: the object's member, if present, replaces the scene's, and the
// two are not merged. Charset and corpus do add up, so an object's `font_charset` "abc" with a
// scene corpus of "zyx" gives "abcxyz".
TextCharsetOptions resolve_text_charset(const FileReads& reads, const json& scene, const json& object,
                                        const std::optional<std::filesystem::path>& scene_path,
                                        std::uint64_t object_index, CorpusCache& corpus_cache,
                                        std::vector<Diagnostic>& diagnostics) {
  TextCharsetOptions options;
  const json* charset = json_member(object, "font_charset");
  // Presence decides, not type: a `font_charset` on the object that is not a string still hides
  // the scene's and leaves the charset unset.
  if (charset == nullptr) charset = json_member(scene, "font_charset");
  if (charset != nullptr && charset->is_string()) options.charset = expand_charset(charset->get<std::string>());

  const json* corpus = json_member(object, "font_charset_file");
  const bool own_corpus = corpus != nullptr;
  if (corpus == nullptr) corpus = json_member(scene, "font_charset_file");
  // Set from presence alone, so a corpus that cannot be read brings its own error without the
  // warning that nothing was declared.
  options.declared = charset != nullptr || corpus != nullptr;
  if (corpus != nullptr) {
    const std::string path =
        own_corpus ? objects_path(object_index, "font_charset_file") : "$.font_charset_file";
    const std::string* name = corpus->is_string() ? &corpus->get_ref<const std::string&>() : nullptr;
    if (name == nullptr || name->empty()) {
      diagnostics.push_back(charset_file_error("font_charset_file must be a non-empty path", path, scene_path));
    } else {
      const std::filesystem::path resolved = resolve_path_from_base(reads, *name, scene_path);
      auto cached = corpus_cache.find(resolved.native());
      if (cached == corpus_cache.end()) {
        // A failed read is not stored in the cache: the next object that needs the file tries
        // again and adds its own error.
        auto text = fs_read_to_string(reads, resolved);
        if (!text) {
          diagnostics.push_back(charset_file_error("cannot read UTF-8 character corpus " +
                                                       display_path(named_path(reads, resolved, scene_path)) + ": " +
                                                       text.error().message,
                                                   path, scene_path));
        } else {
          cached = corpus_cache.emplace(resolved.native(), corpus_characters(*text)).first;
        }
      }
      // The corpus goes after the declared charset and stands alone when there is none. Characters
      // in both appear twice here.
      if (cached != corpus_cache.end()) options.charset = options.charset.value_or("") + cached->second;
    }
  }

  // An object's `font_link` that is not a string still keeps the scene's from being used, and the
  // policy stays at its default.
  if (const json* link = json_member(object, "font_link")) {
    if (link->is_string()) options.link_policy = link->get<std::string>();
  } else if (const std::string* scene_link = json_field_str_ptr(scene, "font_link")) {
    options.link_policy = *scene_link;
  }

  // The text lowering draws as runtime text is the text whose characters cannot be known here.
  options.runtime_bound = object_text_bind(object).has_value();
  return options;
}

// Returns the path from those font errors whose detail type has a `path` member, a choice made at
// compile time. register_text uses the result to choose between the place that names the font and
// the object itself, so giving an error type such a member moves where it is reported.
std::optional<std::filesystem::path> failed_font_file(const FontError& error) {
  return std::visit(
      [](const auto& detail) -> std::optional<std::filesystem::path> {
        if constexpr (requires { detail.path; }) return detail.path;
        return std::nullopt;
      },
      error.detail);
}

// A font that only the scene names is reported at `$.font`. The object index and property are
// cleared there because one object would otherwise be blamed for a setting that others may share.
Diagnostic at_named_font(Diagnostic diagnostic, const json& scene, const json& object, std::uint64_t object_index,
                         const std::optional<std::filesystem::path>& scene_path) {
  if (!json_has_member(object, "font") && json_has_member(scene, "font")) {
    diagnostic.object_index.reset();
    diagnostic.property.reset();
    return diagnostic_with_file(diagnostic_with_path(std::move(diagnostic), "$.font"), scene_path);
  }
  return at_object(std::move(diagnostic), object_index, "font", scene_path);
}

// Walks the objects once and registers the characters each one may show under its resolved font
// and size. An object with a string `text` is done after that; only a wheel or list without one
// has its `items` read. One warning set and one corpus cache serve both branches.
void collect_font_charsets(const FileReads& reads, const json& scene, std::span<const json> objects,
                           const std::vector<bool>& hidden, const std::optional<std::filesystem::path>& scene_path,
                           FontPackSet& packs, std::vector<Diagnostic>& diagnostics,
                           const LabelFontResolver& resolve_font) {
  std::set<FontKey> warned;
  CorpusCache corpus_cache;
  for (std::uint64_t index = 0; index < objects.size(); ++index) {
    const json& object = objects[index];
    if (!object.is_object()) continue;
    const std::string* type = json_field_str_ptr(object, "type");
    // `hidden` may be shorter than the objects; those past its end count as shown.
    if (!is_listed_type(kCharsetTypes, type) || (index < hidden.size() && hidden[index])) continue;

    if (const std::string* text = json_field_str_ptr(object, "text")) {
      const std::optional<FontKey> key = resolve_font(object, index, diagnostics);
      if (!key) continue;
      const TextCharsetOptions options =
          resolve_text_charset(reads, scene, object, scene_path, index, corpus_cache, diagnostics);
      const bool runtime = options.runtime_bound || inside_template(objects, index);
      // The insert comes last so that a key is marked only when its warning is given: three
      // undeclared run-time labels in one font and size bring a single warning, at the first.
      if (runtime && !options.declared && warned.insert(*key).second) {
        // The authored text picks the hint: "12:30" contains digits and gets the numeric example,
        // "Ready" the general one.
        const bool digits = std::any_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; });
        const std::string_view title =
            digits ? "Declare the extra runtime characters, e.g. \"font_charset\": \"0123456789.-\"; authored text "
                     "is merged and only these glyphs are stored"
                   : "Declare the runtime characters with `font_charset` or a `font_charset_file` corpus; authored "
                     "text is merged and only these glyphs are stored";
        diagnostics.push_back(diagnostic_with_suggestion(no_charset_warning(reads, *key, index, scene_path),
                                                         suggestion_hint(title)));
      }
      register_text(reads, packs, *key, *text, options, runtime, scene, object, index, "text", scene_path,
                    diagnostics);
      const std::string* overflow = json_field_str_ptr(object, "overflow");
      // A text cut off with an ellipsis needs a glyph that its authored characters may not
      // include, so that one is registered by itself, with no charset.
      if (overflow != nullptr && *overflow == "ellipsis") {
        std::string ellipsis;
        append_utf8(ellipsis, kEllipsisCodePoint);
        // The ellipsis is the runtime's own; a refusal was reported with the text.
        (void)register_font_pack_text(packs, key->font_path, key->pixel_size, ellipsis, std::nullopt,
                                      std::nullopt, false);
      }
      continue;
    }

    const json* items = json_member(object, "items");
    if ((std::string_view(*type) != "wheel" && std::string_view(*type) != "list") || items == nullptr || !items->is_array()) continue;
    const std::optional<FontKey> key = resolve_font(object, index, diagnostics);
    if (!key) continue;
    const TextCharsetOptions options =
        resolve_text_charset(reads, scene, object, scene_path, index, corpus_cache, diagnostics);
    // Items count as run-time text when `dynamic_items` is the boolean true; a missing member or
    // another type counts as false.
    const json* dynamic_member = json_member(object, "dynamic_items");
    const bool dynamic = dynamic_member != nullptr && dynamic_member->is_boolean() && dynamic_member->get<bool>();
    // Shares `warned` with the text branch, so a font and size already named for a label is not
    // named again for a list.
    if (dynamic && !options.declared && warned.insert(*key).second)
      diagnostics.push_back(no_charset_warning(reads, *key, index, scene_path));
    bool any_string = false;
    for (const json& item : *items) {
      if (!item.is_string()) continue;
      any_string = true;
      register_text(reads, packs, *key, item.get_ref<const std::string&>(), options, dynamic, scene, object, index,
                    "items", scene_path, diagnostics);
    }
    // The declared (or printable ASCII) characters still reach the pack.
    if (!any_string)
      register_text(reads, packs, *key, "", options, dynamic, scene, object, index, "items", scene_path,
                    diagnostics);
  }
}

// Reports the authored characters that a rasterised pack lacks, per object and member, and notes
// in `missing_askers` who asks for them. It reads `missing_code_points`, so it has to run after
// rasterisation.
void check_text_glyphs(const FileReads& reads, std::span<const json> objects,
                       const std::optional<std::filesystem::path>& scene_path,
                       FontPackSet& packs, std::vector<Diagnostic>& diagnostics,
                       const LabelFontResolver& resolve_font) {
  // Only a pack that lacks characters has anything to report: most scenes skip the walk.
  if (std::none_of(packs.packs.begin(), packs.packs.end(), [](const auto& pack) {
        return pack.second.missing_code_points && !pack.second.missing_code_points->empty();
      }))
    return;
  for (std::uint64_t index = 0; index < objects.size(); ++index) {
    const json& object = objects[index];
    if (!object.is_object()) continue;
    std::vector<Diagnostic> discarded;  // the charset collection reported them
    const std::optional<FontKey> key = resolve_font(object, index, discarded);
    if (!key) continue;
    const auto pack = packs.packs.find(*key);
    if (pack == packs.packs.end() || !pack->second.missing_code_points ||
        pack->second.missing_code_points->empty())
      continue;
    const std::vector<std::uint32_t>& missing = *pack->second.missing_code_points;
    const std::set<char32_t> lacking(missing.begin(), missing.end());
    // A shared registry object asks for the characters of every screen of the project.
    const bool shared = json_field_is_true(object, "__kav_registry");
    for (const std::string_view member : {"text", "items", "font_charset"}) {
      const json* value = json_member(object, member);
      if (value == nullptr || !(value->is_string() || value->is_array())) continue;
      std::vector<std::string> texts;
      // The elements of a list whose texts lack a character: a component's argument may have
      // given one of them, and the finding is then that argument's.
      std::vector<std::string> lacking_elements;
      if (value->is_string()) texts.push_back(value->get<std::string>());
      else
        for (std::size_t k = 0; k < value->size(); ++k)
          if (const json& element = (*value)[k]; element.is_string()) {
            texts.push_back(element.get<std::string>());
            // Tests just the element added above. k counts the skipped elements too, so in ["a",
            // 5, "ß"] a missing ß is named items[2], its true place.
            if (!text_char_filter(std::span<const std::string>(&texts.back(), 1), lacking).empty())
              lacking_elements.push_back(std::string(member) + "[" + std::to_string(k) + "]");
          }
      const std::u32string used = text_char_filter(texts, lacking);
      // Sorted and without repeats, so the count below is of different characters, not of uses.
      const std::set<std::uint32_t> found(used.begin(), used.end());
      if (found.empty()) continue;
      FontPackSet::MissingGlyphAsker& asker = packs.missing_askers[*key];
      // Once set, the mark stays. A shared object leaves only this mark: no finding, no object and
      // no code points.
      asker.shared = asker.shared || shared;
      if (shared) continue;
      // The object with the most missing characters is kept, and a tie keeps the earlier: counts
      // 3, 3, 4 on objects 2, 5, 7 pick object 2, then object 7.
      if (!asker.object || found.size() > asker.most) {
        asker.object = index;
        asker.member = std::string(member);
        asker.elements = lacking_elements;
        asker.most = found.size();
      }
      // Gathers the characters of each unshared object that asks, not just those of the one kept
      // above.
      asker.code_points.insert(found.begin(), found.end());
      const std::vector<std::uint32_t> list(found.begin(), found.end());
      std::string message = "font " + display_path(named_path(reads, key->font_path, scene_path)) + " @" +
                            std::to_string(key->pixel_size) +
                            "px: missing " + code_point_list(list);
      diagnostics.push_back(at_object(make_diagnostic(kTextMissingCode, std::move(message)), index, member,
                                      scene_path));
      // Moved last, since the asker above takes a copy of the same list.
      diagnostics.back().depends_on = std::move(lacking_elements);
    }
  }
}

// Finds run-time texts with glyphs that exist in the pack but whose records fail
// glyph_record_places. It starts from the texts register_text kept, and needs packs that already
// have their cmap and glyphs; others are skipped.
void check_runtime_glyph_places(const FileReads& reads, std::span<const json> objects,
                                const std::optional<std::filesystem::path>& scene_path, const FontPackSet& packs,
                                std::vector<Diagnostic>& diagnostics) {
  for (const auto& [key, texts] : packs.runtime_texts) {
    const auto pack = packs.packs.find(key);
    if (pack == packs.packs.end() || !pack->second.cmap || !pack->second.glyphs) continue;
    // The characters whose records cannot say where their glyphs stand or where the next one
    // starts; most packs have none.
    const std::vector<RasterGlyph>& glyphs = *pack->second.glyphs;
    std::set<char32_t> unplaced;
    // A cmap entry whose index lies past the glyphs is passed over, so the lookup stays in range.
    for (const auto& [code_point, glyph] : *pack->second.cmap)
      if (glyph < glyphs.size() && !glyph_record_places(glyphs[glyph])) unplaced.insert(code_point);
    if (unplaced.empty()) continue;
    // One finding per object and member, naming every such character its texts may show. A
    // shared registry object is another screen's to report.
    std::map<std::pair<std::uint64_t, std::string>, std::set<std::uint32_t>> asked;
    for (const FontPackSet::RuntimeLaidText& text : texts) {
      if (text.object < objects.size() && json_field_is_true(objects[text.object], "__kav_registry")) continue;
      // Makes the entry even if no character matches, which is why empty sets are skipped below.
      std::set<std::uint32_t>& listed = asked[{text.object, text.member}];
      for (const char32_t c : text.characters)
        if (unplaced.contains(c)) listed.insert(c);
    }
    for (const auto& [where, found] : asked) {
      if (found.empty()) continue;
      const std::vector<std::uint32_t> listed(found.begin(), found.end());
      const auto& [index, member] = where;
      std::string message = "font " + display_path(named_path(reads, key.font_path, scene_path)) + " @" +
                            std::to_string(key.pixel_size) + "px: a text the device lays out at run time cannot show " +
                            code_point_list(listed) +
                            ": the device places its glyphs by their glyph records, which hold a top offset of at "
                            "most 127 px, a left offset of -128..127 px and an advance of at most 255 px, and these "
                            "glyphs stand or reach beyond that; use a smaller font_size";
      // At the size that asks for the glyph, where the object writes it; else at the text.
      const bool sized = index < objects.size() && json_has_member(objects[index], "font_size");
      diagnostics.push_back(at_object(make_diagnostic(kResourceFontCode, std::move(message)), index,
                                      sized ? std::string_view("font_size") : std::string_view(member), scene_path));
    }
  }
}

// Keeps the order of the texts and any repeats; callers that want distinct characters put the
// result in a set. Line breaks are dropped even when wanted: "a\nba" with a and the line break
// wanted gives "aa".
std::u32string text_char_filter(std::span<const std::string> texts, const std::set<char32_t>& wanted) {
  std::u32string out;
  for (const std::string& text : texts)
    for (std::size_t k = 0; k < text.size();) {
      const DecodedScalar decoded = decode_utf8(text, k);
      k += decoded.length;
      if (decoded.scalar != U'\n' && decoded.scalar != U'\r' && wanted.contains(decoded.scalar))
        out.push_back(decoded.scalar);
    }
  return out;
}

}  // namespace kav
