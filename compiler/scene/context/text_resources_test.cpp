#include "compiler/scene/context/text_resources.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/image/image_fixtures.h"
#include "compiler/support/json_access.h"

namespace kav {
namespace {

using nlohmann::json;
using Chars = std::set<char32_t>;

// Corpus file names are resolved beside this path, so "chars.txt" becomes scenes/chars.txt, and
// diagnostics carry the path as their file.
const std::optional<std::filesystem::path> kScene = std::filesystem::path("scenes/main.json");

// A resolver like scene lowering's: the object's font, else the scene's, at
// its font_size, else the scene's default, else 16.
LabelFontResolver test_resolver(const json& scene) {
  // The scene is captured by reference, so it must outlive the returned resolver; a temporary
  // scene would leave it dangling.
  return [&scene](const json& object, std::uint64_t index, std::vector<Diagnostic>& diagnostics) -> std::optional<FontKey> {
    const json* font = json_member(object, "font");
    // Only an absent member falls back to the scene. A "font" that is present but not a string,
    // such as null, ends in the error below even when the scene names a font.
    if (font == nullptr) font = json_member(scene, "font");
    if (font == nullptr || !font->is_string()) {
      diagnostics.push_back(diagnostic_with_path_owned(diagnostic_error("KAVC-RS-LABEL-FONT", "no font"),
                                                       "$.objects[" + std::to_string(index) + "].font"));
      return std::nullopt;
    }
    const json* size = json_member(object, "font_size");
    if (size == nullptr) size = json_member(scene, "default_font_size");
    // Only an unsigned JSON number counts as a size. A negative, fractional or textual one gives
    // 16 and does not fall through to the scene's default, because the object's member was found.
    const std::uint16_t pixels = size != nullptr && size->is_number_unsigned() ? size->get<std::uint16_t>() : 16;
    return FontKey{font->get<std::string>(), pixels};
  };
}

Chars chars_of(std::u32string_view text) { return Chars(text.begin(), text.end()); }

// Both ends are included: space (0x20) to tilde (0x7E), 95 characters, which is the fallback
// expected for run-time text that declares none.
Chars printable_ascii() {
  Chars out;
  for (char32_t c = 0x20; c <= 0x7E; ++c) out.insert(c);
  return out;
}

struct Collected {
  FontPackSet packs;
  std::vector<Diagnostic> diagnostics;
  // A key that was never collected reads as an empty set, so an expectation of Chars{} holds both
  // for a font nobody asked for and for one asked for no characters.
  [[nodiscard]] Chars chars(const FontKey& key) const {
    const auto found = packs.charsets.find(key);
    return found == packs.charsets.end() ? Chars{} : found->second;
  }
};

// Runs the collection over a whole scene and keeps both results, the packs and the findings. An
// empty `hidden` means that no object is hidden.
Collected collect(const json& scene, std::vector<bool> hidden = {}, const FileReads& reads = FileReads()) {
  Collected out;
  const json& objects = scene.at("objects");
  const std::vector<json> list(objects.begin(), objects.end());
  // The collection expects one flag per object, so the empty default is widened to the length of
  // the object list.
  if (hidden.empty()) hidden.assign(list.size(), false);
  collect_font_charsets(reads, scene, list, hidden, kScene, out.packs, out.diagnostics, test_resolver(scene));
  return out;
}

// The key that "a.ttf" resolves to when neither object nor scene gives a size, since the test
// resolver then uses 16.
const FontKey kA16{"a.ttf", 16};

// The warning belongs to the font key, not to the text: objects 0 and 1 share a.ttf at 16 px and
// are warned about once, at the first of them, while object 2 at 20 px is a key of its own. Three
// bound texts therefore give two warnings.
TEST(FontCharsets, BoundTextWithoutACharsetGetsPrintableAsciiAndOneWarning) {
  const json scene = json::parse(R"({"font": "a.ttf", "objects": [
      {"type": "label", "text": "Hi", "bind": "greeting"},
      {"type": "label", "text": "Yo", "bind": "other"},
      {"type": "label", "text": "42", "bind": "n", "font_size": 20}]})");
  const Collected got = collect(scene);
  EXPECT_EQ(got.chars(kA16), printable_ascii());
  ASSERT_EQ(got.diagnostics.size(), 2u);
  const Diagnostic& first = got.diagnostics[0];
  EXPECT_EQ(first.code, "KAVC-RS-FONT-CHARSET");
  EXPECT_EQ(first.severity, Severity::Warning);
  EXPECT_EQ(first.message, "$.objects[0]: a.ttf @16px: runtime-bound text has no font_charset; using printable ASCII");
  EXPECT_EQ(first.path, "$.objects[0].font_charset");
  EXPECT_EQ(first.object_index, 0u);
  EXPECT_EQ(first.property, "font_charset");
  EXPECT_EQ(first.file, "scenes/main.json");
  EXPECT_EQ(first.suggestions,
            (std::vector<Suggestion>{{"Declare the runtime characters with `font_charset` or a `font_charset_file` "
                                      "corpus; authored text is merged and only these glyphs are stored",
                                      std::nullopt}}));
  // Another size is another key: warned again, and its digits pick the other advice.
  EXPECT_EQ(got.diagnostics[1].message,
            "$.objects[2]: a.ttf @20px: runtime-bound text has no font_charset; using printable ASCII");
  EXPECT_EQ(got.diagnostics[1].suggestions.at(0).title,
            "Declare the extra runtime characters, e.g. \"font_charset\": \"0123456789.-\"; authored text is merged "
            "and only these glyphs are stored");
}

// Each case is one scene's object list with the characters expected for a.ttf at 16 px and the
// number of findings. A static text contributes just its own characters; one that can change at
// run time and declares no characters gets printable ASCII and a warning.
TEST(FontCharsets, DecidesWhichTextsAreBoundAtRunTime) {
  struct Case {
    std::string objects;
    Chars want;
    std::size_t warnings;
  };
  // Some cases guard less obvious rules. A label under a container with a template is bound
  // without a bind of its own, and two objects that name each other as parent must not loop and
  // stay static. An empty "font_charset" still counts as declared, so neither ASCII nor a warning
  // follows. "@digits" and "@ascii" name sets, but the match is case-sensitive: "@ASCII" is taken
  // as six literal characters. Ellipsis overflow adds U+2026, and a number among the items adds
  // nothing.
  const Case cases[] = {
      {R"([{"type": "label", "text": "Hi", "bind": "v", "bind_target": "visible"}])", chars_of(U"Hi"), 0},
      {R"([{"type": "label", "text": "Hi", "bind": "v", "bind_target": "color"}])", chars_of(U"Hi"), 0},
      {R"([{"type": "chart", "text": "Hi", "bind": "v", "bind_target": "data"}])", chars_of(U"Hi"), 0},
      {R"([{"type": "button", "text": "Hi", "bind": "v", "bind_target": "text"}])", printable_ascii(), 1},
      {R"([{"type": "rect", "text": "Hi", "bind": "v"}])", chars_of(U"Hi"), 0},
      // A widget's caption is drawn from a copy that keeps only a visibility, colour or text
      // bind: its value bind leaves the caption static.
      {R"([{"type": "checkbox", "text": "Hi", "bind": "v"}])", chars_of(U"Hi"), 0},
      {R"([{"type": "radio", "text": "Hi", "bind": "v", "bind_target": "value"}])", chars_of(U"Hi"), 0},
      {R"([{"type": "slider", "text": "Hi", "bind": "v", "bind_target": "value"}])", chars_of(U"Hi"), 0},
      {R"([{"type": "clock", "text": "Hi", "bind": "v"}])", chars_of(U"Hi"), 0},
      {R"([{"type": "checkbox", "text": "Hi", "bind": "v", "bind_target": "text"}])", printable_ascii(), 1},
      {R"([{"type": "label", "text": "Hi", "bind": "v"}])", printable_ascii(), 1},
      {R"([{"type": "rect", "text": "Hi", "__kav_dyn_bind_text": "v"}])", printable_ascii(), 1},
      {R"([{"type": "container", "template": "row"}, {"type": "label", "text": "Hi", "parent": 0}])",
       printable_ascii(), 1},
      {R"([{"type": "label", "text": "Hi", "parent": 1}, {"type": "label", "text": "Ok", "parent": 0}])",
       chars_of(U"HiOk"), 0},
      {R"([{"type": "effect", "text": "Hi", "bind": "v"}, {"type": "tabview", "text": "Yo"}])", Chars{}, 0},
      {R"([{"type": "label", "text": "Hi", "bind": "v", "font_charset": ""}])", chars_of(U"Hi"), 0},
      {R"([{"type": "label", "text": "", "bind": "v", "font_charset": "@digits"}])",
       chars_of(U"0123456789+-.,:% "), 0},
      {R"([{"type": "label", "text": "", "bind": "v", "font_charset": "@ascii"}])", printable_ascii(), 0},
      {R"([{"type": "label", "text": "", "bind": "v", "font_charset": "@ASCII"}])", chars_of(U"@ASCII"), 0},
      {R"([{"type": "label", "text": "ab", "overflow": "ellipsis"}])", chars_of(U"ab\u2026"), 0},
      {R"([{"type": "wheel", "items": [1, "A"]}])", chars_of(U"A"), 0},
      {R"([{"type": "list", "items": [], "dynamic_items": true}])", printable_ascii(), 1},
      {R"([{"type": "list", "items": ["x"], "dynamic_items": true, "font_charset": "yz"}])", chars_of(U"xyz"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.objects);
    // The font is set on the scene, so the objects need not name one and their characters land
    // under kA16, the key read below.
    const json scene = json{{"font", "a.ttf"}, {"objects", json::parse(c.objects)}};
    const Collected got = collect(scene);
    EXPECT_EQ(got.chars(kA16), c.want);
    EXPECT_EQ(got.diagnostics.size(), c.warnings);
  }
}

// Object 0 is hidden, so "Hi" adds nothing to the set. Object 2 finds no font on itself or on the
// scene, and here the resolver's own finding is passed on to the caller.
TEST(FontCharsets, SkipsHiddenObjectsAndObjectsWithoutAFont) {
  const json scene = json::parse(R"({"objects": [
      {"type": "label", "text": "Hi", "font": "a.ttf"},
      {"type": "label", "text": "Yo", "font": "a.ttf"},
      {"type": "label", "text": "No font"}]})");
  const Collected got = collect(scene, {true, false, false});
  EXPECT_EQ(got.chars(kA16), chars_of(U"Yo"));
  ASSERT_EQ(got.diagnostics.size(), 1u);
  EXPECT_EQ(got.diagnostics[0].path, "$.objects[2].font");
}

// Both labels share one key but ask for different policies. The object's "linked" is refused with
// an error, and the key's policy comes from the second label, which takes "external" from the
// scene.
TEST(FontCharsets, ReportsAFontLinkTheFontCannotTake) {
  const json scene = json::parse(R"({"font": "a.ttf", "font_link": "external", "objects": [
      {"type": "label", "text": "Hi", "font_link": "linked"},
      {"type": "label", "text": "Yo"}]})");
  const Collected got = collect(scene);
  ASSERT_EQ(got.diagnostics.size(), 1u);
  const Diagnostic& font = got.diagnostics[0];
  EXPECT_EQ(font.code, "KAVC-RS-FONT");
  EXPECT_EQ(font.severity, Severity::Error);
  EXPECT_EQ(font.message, fmt_font_error(FontError{FontError::UnsupportedLinkPolicy{"linked"}}));
  EXPECT_EQ(font.path, "$.objects[0].font");
  EXPECT_EQ(font.property, "font");
  EXPECT_EQ(got.packs.link_policies.at(kA16), FontLinkPolicy::External);
}

// The three objects differ only in their corpus: one that can be read, one that does not exist and
// one with an empty name. The scene's own "9" applies to them too, which shows what is left when a
// corpus fails.
TEST(FontCharsets, ReadsCorpusFilesOnceSortedAndWithoutLineBreaks) {
  // Two byte order marks, then letters out of order, repeated and split by a line break. The
  // literal is cut before "ba" because a hex escape takes as many hex digits as follow, and b and
  // a are hex digits.
  const std::string corpus = "\xEF\xBB\xBF\xEF\xBB\xBF" "ba\r\nab";
  const FileReads reads(
      testing::workspace_with({{"/project/scenes/chars.txt", testing::Bytes(corpus.begin(), corpus.end())}}));
  const json scene = json::parse(R"({"font_charset": "9", "objects": [
      {"type": "label", "text": "x", "font_charset_file": "chars.txt"},
      {"type": "label", "text": "x", "font_charset_file": "none.txt"},
      {"type": "label", "text": "x", "font_charset_file": ""}]})");
  CorpusCache cache;
  std::vector<Diagnostic> diagnostics;
  // The declared characters come first and the corpus is appended: "9", then "ba\r\nab" reduced to
  // "ab", without the marks and the line break.
  const TextCharsetOptions read =
      resolve_text_charset(reads, scene, scene["objects"][0], kScene, 0, cache, diagnostics);
  EXPECT_EQ(read.charset, "9ab");
  EXPECT_EQ(read.link_policy, "embedded");
  EXPECT_TRUE(diagnostics.empty());
  // The one corpus read so far is cached under its resolved path. The cache is passed on to the
  // later calls so that objects naming the same file can share the entry.
  EXPECT_EQ(cache.size(), 1u);

  // A corpus that cannot be read is an error, but the declared "9" survives it.
  const TextCharsetOptions missing =
      resolve_text_charset(reads, scene, scene["objects"][1], kScene, 1, cache, diagnostics);
  EXPECT_EQ(missing.charset, "9");
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].code, "KAVC-RS-FONT-CHARSET");
  EXPECT_EQ(diagnostics[0].severity, Severity::Error);
  // rfind with position 0 only matches at the start, so this tests a prefix; the reason after the
  // colon depends on the file access and is left open.
  EXPECT_EQ(diagnostics[0].message.rfind("cannot read UTF-8 character corpus scenes/none.txt: ", 0), 0u)
      << diagnostics[0].message;
  EXPECT_EQ(diagnostics[0].path, "$.objects[1].font_charset_file");
  // Corpus errors are tied to the object by their path alone, unlike the charset warning in the
  // first test, which also fills object_index and property.
  EXPECT_EQ(diagnostics[0].object_index, std::nullopt);
  EXPECT_EQ(diagnostics[0].file, "scenes/main.json");

  // The finding about none.txt is dropped first, so that the two empty names below are counted
  // alone. One is declared on an object and one on the scene, and the path must point to whichever
  // declared it.
  diagnostics.clear();
  (void)resolve_text_charset(reads, scene, scene["objects"][2], kScene, 2, cache, diagnostics);
  const json scene_level = json::parse(R"({"font_charset_file": "", "objects": [{}]})");
  (void)resolve_text_charset(reads, scene_level, scene_level["objects"][0], kScene, 0, cache, diagnostics);
  ASSERT_EQ(diagnostics.size(), 2u);
  EXPECT_EQ(diagnostics[0].message, "font_charset_file must be a non-empty path");
  EXPECT_EQ(diagnostics[0].path, "$.objects[2].font_charset_file");
  EXPECT_EQ(diagnostics[1].message, "font_charset_file must be a non-empty path");
  EXPECT_EQ(diagnostics[1].path, "$.font_charset_file");
}

TEST(FontCharsets, RefusesACorpusThatIsNotUtf8) {
  // 0xC3 opens a two-byte sequence, but 0x28 is not a continuation byte. The text is thus valid up
  // to index 1, and the invalid part is one byte long, as the message says.
  const FileReads reads(testing::workspace_with({{"/project/scenes/bad.txt", testing::Bytes{'a', 0xC3, 0x28}}}));
  const json scene = json::parse(R"({"font": "a.ttf", "font_charset_file": "bad.txt", "objects": [
      {"type": "label", "text": "x", "bind": "v"}]})");
  const Collected got = collect(scene, {}, reads);
  ASSERT_EQ(got.diagnostics.size(), 1u);
  EXPECT_EQ(got.diagnostics[0].code, "KAVC-RS-FONT-CHARSET");
  EXPECT_EQ(got.diagnostics[0].severity, Severity::Error);
  EXPECT_EQ(got.diagnostics[0].message,
            "cannot read UTF-8 character corpus /project/scenes/bad.txt: invalid utf-8 sequence of 1 bytes from index 1");
  EXPECT_EQ(got.diagnostics[0].path, "$.font_charset_file");
  // Without its corpus the bound text falls back to printable ASCII; the error alone says so,
  // with no warning that nothing was declared.
  EXPECT_EQ(got.chars(kA16), printable_ascii());
}

// The function only builds the diagnostic, so no pool has to be filled here. The index 5 must
// appear both in the path and in object_index.
TEST(FontCharsets, ReportsAFullTextPoolAtTheText) {
  const Diagnostic full = text_defaults_range_diagnostic(5, kScene);
  EXPECT_EQ(full.code, "KAVC-RS-TEXT-DEFAULTS-RANGE");
  EXPECT_EQ(full.severity, Severity::Error);
  EXPECT_EQ(full.message, "text_defaults pool exceeds 16-bit offsets");
  EXPECT_EQ(full.path, "$.objects[5].text");
  EXPECT_EQ(full.object_index, 5u);
  EXPECT_EQ(full.property, "text");
  EXPECT_EQ(full.file, "scenes/main.json");
}

// An object without "font_link" takes the scene's "auto", and its own string wins over it. A value
// that is not a string (3) does not fall back to the scene; it gives the default "embedded".
TEST(FontCharsets, TakesTheLinkPolicyFromTheObjectThenTheScene) {
  const json scene = json::parse(R"({"font_link": "auto"})");
  CorpusCache cache;
  std::vector<Diagnostic> diagnostics;
  const std::pair<std::string, std::string> cases[] = {
      {R"({})", "auto"}, {R"({"font_link": "external"})", "external"}, {R"({"font_link": 3})", "embedded"}};
  for (const auto& [object, want] : cases) {
    SCOPED_TRACE(object);
    EXPECT_EQ(resolve_text_charset(FileReads(), scene, json::parse(object), kScene, 0, cache, diagnostics).link_policy,
              want);
  }
}

// Builds a pack set as it stands after rasterisation, with one pack that knows only its key and
// the characters its font lacks. It has no glyphs, so it suits check_text_glyphs but not the tests
// of glyph placement.
FontPackSet packs_missing(const FontKey& key, std::vector<std::uint32_t> missing) {
  FontPackSet packs;
  RasterizedFontPack pack;
  pack.font_path = key.font_path;
  pack.pixel_size = key.pixel_size;
  pack.missing_code_points = std::make_shared<const std::vector<std::uint32_t>>(std::move(missing));
  packs.packs.emplace(key, std::move(pack));
  return packs;
}

// Findings are made per member, so the wheel gets one for its items and one for its charset. The
// number 3 and the line breaks in the items are passed over, and the last label uses b.ttf, which
// has no pack here, so nothing is said about it. The surrogate pair in the charset is the single
// character U+1F600, and the message lists code points in ascending order although the charset
// writes that one first.
TEST(TextGlyphs, WarnsForEveryMemberThatUsesAMissingCharacter) {
  const json scene = json::parse(R"({"font": "a.ttf", "objects": [
      {"type": "label", "text": "\u03a91"},
      {"type": "wheel", "items": ["\u4e2d", 3, "ok\r\n"], "font_charset": "\ud83d\ude00\u03a9"},
      {"type": "label", "text": "fine"},
      {"type": "label", "text": "\u03a9", "font": "b.ttf"}]})");
  const std::vector<json> objects(scene["objects"].begin(), scene["objects"].end());
  std::vector<Diagnostic> diagnostics;
  FontPackSet packs = packs_missing(kA16, {0x3A9, 0x4E2D, 0x1F600});
  check_text_glyphs(FileReads(), objects, kScene, packs, diagnostics, test_resolver(scene));
  ASSERT_EQ(diagnostics.size(), 3u);
  EXPECT_EQ(diagnostics[0].code, "KAVC-RS-TEXT-MISSING");
  EXPECT_EQ(diagnostics[0].severity, Severity::Warning);
  EXPECT_EQ(diagnostics[0].message, "font a.ttf @16px: missing U+03A9");
  EXPECT_EQ(diagnostics[0].path, "$.objects[0].text");
  EXPECT_EQ(diagnostics[0].object_index, 0u);
  EXPECT_EQ(diagnostics[0].property, "text");
  EXPECT_EQ(diagnostics[0].file, "scenes/main.json");
  EXPECT_EQ(diagnostics[1].message, "font a.ttf @16px: missing U+4E2D");
  EXPECT_EQ(diagnostics[1].path, "$.objects[1].items");
  EXPECT_EQ(diagnostics[2].message, "font a.ttf @16px: missing U+03A9, U+1F600");
  EXPECT_EQ(diagnostics[2].path, "$.objects[1].font_charset");
  // Of the texts that asked for the pack's missing characters, the wheel's charset asked for
  // the most (two); the scene's own objects asked for all three, and no shared object did.
  ASSERT_TRUE(packs.missing_askers.contains(kA16));
  EXPECT_EQ(packs.missing_askers.at(kA16).object, 1u);
  EXPECT_EQ(packs.missing_askers.at(kA16).member, "font_charset");
  EXPECT_EQ(packs.missing_askers.at(kA16).most, 2u);
  EXPECT_EQ(packs.missing_askers.at(kA16).code_points, (std::set<std::uint32_t>{0x3A9, 0x4E2D, 0x1F600}));
  EXPECT_FALSE(packs.missing_askers.at(kA16).shared);
}

// The "__kav_registry" member marks an object as coming from the shared registry. Without it the
// first label would be warned about just as in the test above; with it the request is still
// recorded, but only through `shared`.
TEST(TextGlyphs, ASharedObjectsCharactersAreItsOwnScreensToReport) {
  const json scene = json::parse(R"({"font": "a.ttf", "objects": [
      {"type": "label", "text": "\u03a9", "__kav_registry": true},
      {"type": "label", "text": "fine"}]})");
  const std::vector<json> objects(scene["objects"].begin(), scene["objects"].end());
  std::vector<Diagnostic> diagnostics;
  FontPackSet packs = packs_missing(kA16, {0x3A9});
  check_text_glyphs(FileReads(), objects, kScene, packs, diagnostics, test_resolver(scene));
  EXPECT_TRUE(diagnostics.empty());
  // Asked for, but by none of the scene's own objects.
  ASSERT_TRUE(packs.missing_askers.contains(kA16));
  EXPECT_FALSE(packs.missing_askers.at(kA16).object.has_value());
  EXPECT_TRUE(packs.missing_askers.at(kA16).shared);
  EXPECT_TRUE(packs.missing_askers.at(kA16).code_points.empty());
}

// A pack the project shares lacks what every screen asked for; the screen keeps apart what its
// own objects asked for.
TEST(TextGlyphs, AScreenOfASharedPackKeepsWhatItsOwnObjectsAskedFor) {
  // The shared label asks for both missing characters and the screen's own label for U+65E5 only.
  // U+672C must therefore appear neither in the warning nor in the asker's code points, although
  // the pack lacks it.
  const json scene = json::parse(R"({"font": "a.ttf", "objects": [
      {"type": "label", "text": "\u65e5\u672c", "__kav_registry": true},
      {"type": "label", "text": "a\u65e5"}]})");
  const std::vector<json> objects(scene["objects"].begin(), scene["objects"].end());
  std::vector<Diagnostic> diagnostics;
  FontPackSet packs = packs_missing(kA16, {0x65E5, 0x672C});
  check_text_glyphs(FileReads(), objects, kScene, packs, diagnostics, test_resolver(scene));
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].message, "font a.ttf @16px: missing U+65E5");
  const FontPackSet::MissingGlyphAsker& asker = packs.missing_askers.at(kA16);
  EXPECT_EQ(asker.object, 1u);
  EXPECT_TRUE(asker.shared);
  EXPECT_EQ(asker.code_points, (std::set<std::uint32_t>{0x65E5}));
}

// A text the device lays out again places its glyphs by their records: one whose top or left
// offset or whose advance the record's byte cannot hold is refused there, at the text (or the
// size it writes), naming every such character it may show. Static text is drawn from runs
// that carry them.
TEST(RuntimeGlyphPlaces, RefusesGlyphsARecordCannotPlaceInTextTheDeviceLaysOut) {
  // The objects cover the ways a text can be laid out on the device: a bind, dynamic items and a
  // parent with a template. Object 0 is static and object 6 belongs to the shared registry, so
  // both may use 'H' and 'g' without an error. Object 2 writes its own size, which moves its error
  // to "font_size".
  const json scene = json::parse(R"({"font": "a.ttf", "objects": [
      {"type": "label", "text": "Hg"},
      {"type": "label", "text": "Hi", "bind": "a", "font_charset": "x"},
      {"type": "label", "text": "", "bind": "b", "font_size": 16, "font_charset": "0g"},
      {"type": "list", "items": ["i"], "dynamic_items": true, "font_charset": "H"},
      {"type": "container", "template": "row"},
      {"type": "label", "text": "i", "parent": 4},
      {"type": "label", "text": "Hg", "bind": "c", "font_charset": "", "__kav_registry": true},
      {"type": "label", "text": "ix", "bind": "d", "font_charset": "0"},
      {"type": "label", "text": "", "bind": "e", "font_charset": "iW"}]})");
  // check_runtime_glyph_places takes no font resolver, so it is given the pack set that collecting
  // these same objects filled, with the handmade pack added under the same key.
  Collected got = collect(scene);
  // 'H' stands 140 px above the baseline, 'g' 130 px left of its pen and 'W' advances 260 px;
  // '?', 'i', 'x' and '0' fit their records.
  std::vector<RasterGlyph> glyphs(6);
  const char32_t characters[] = {U'?', U'H', U'g', U'i', U'x', U'W'};
  // The map leads from a code point to a position in `glyphs`. '0' has no glyph of its own here;
  // it is pointed at position 3, the glyph of 'i', and so fits as well.
  auto cmap = std::make_shared<std::map<std::uint32_t, std::uint16_t>>();
  // The glyphs start with measures that fit a record (10 px high and wide, 12 px advance);
  // afterwards 'H', 'g' and 'W' each get one measure that does not.
  for (std::uint16_t i = 0; i < glyphs.size(); ++i) {
    glyphs[i].code_point = characters[i];
    glyphs[i].width = glyphs[i].height = 10;
    glyphs[i].top = glyphs[i].bearing_y = 10;
    glyphs[i].pen_advance = glyphs[i].advance = 12;
    (*cmap)[characters[i]] = i;
  }
  (*cmap)[U'0'] = 3;
  // Each oversized measure is stored twice: as it is (140, -130, 260) and cut to what the record's
  // byte holds (127, -128, 255). The check has to look at the uncut one, since the cut values lie
  // within the limits and would let the glyph pass.
  glyphs[1].top = 140;
  glyphs[1].bearing_y = 127;
  glyphs[2].left = -130;
  glyphs[2].bearing_x = -128;
  glyphs[5].pen_advance = 260;
  glyphs[5].advance = 255;
  RasterizedFontPack pack;
  pack.font_path = kA16.font_path;
  pack.pixel_size = kA16.pixel_size;
  pack.glyphs = std::make_shared<const std::vector<RasterGlyph>>(std::move(glyphs));
  pack.cmap = cmap;
  got.packs.packs.emplace(kA16, std::move(pack));
  const std::vector<json> objects(scene["objects"].begin(), scene["objects"].end());
  std::vector<Diagnostic> diagnostics;
  check_runtime_glyph_places(FileReads(), objects, kScene, got.packs, diagnostics);
  std::vector<std::string> found;
  for (const Diagnostic& d : diagnostics) {
    EXPECT_EQ(d.code, "KAVC-RS-FONT");
    EXPECT_EQ(d.severity, Severity::Error);
    EXPECT_EQ(d.file, "scenes/main.json");
    // The start of the message is asserted before it is cut off, because the substr below relies
    // on the message being at least that long.
    const std::string head = "font a.ttf @16px: a text the device lays out at run time cannot show ";
    ASSERT_EQ(d.message.rfind(head, 0), 0u) << d.message;
    // Shortens a finding to its path and the code points between the fixed start and the next
    // colon, for example "$.objects[1].text U+0048". The limits named after the colon are checked
    // once, at the end.
    found.push_back(d.path.value_or("") + " " + d.message.substr(head.size(), d.message.find(':', head.size()) - head.size()));
  }
  // Object 5 is a template's label that declares no characters, so it may show printable ASCII and
  // is refused for 'H', 'W' and 'g' together, in code point order. Object 7 can only show 'i', 'x'
  // and '0', which fit, and is absent from the list.
  EXPECT_EQ(found, (std::vector<std::string>{"$.objects[1].text U+0048", "$.objects[2].font_size U+0067",
                                             "$.objects[3].items U+0048", "$.objects[5].text U+0048, U+0057, U+0067",
                                             "$.objects[8].text U+0057"}));
  EXPECT_EQ(diagnostics.at(0).object_index, 1u);
  EXPECT_EQ(diagnostics.at(0).property, "text");
  EXPECT_NE(diagnostics.at(0).message.find(
                "a top offset of at most 127 px, a left offset of -128..127 px and an advance of at most 255 px"),
            std::string::npos);
}

// Short code points are padded to four digits, longer ones keep their five, and an empty list
// gives an empty string with no separator.
TEST(TextGlyphs, WritesCodePointsWithAtLeastFourDigits) {
  const std::vector<std::uint32_t> points{0x41, 0x4E2D, 0x1F600};
  EXPECT_EQ(code_point_list(points), "U+0041, U+4E2D, U+1F600");
  EXPECT_EQ(code_point_list({}), "");
}

// Runs check_text_layout against a registry with one handmade pack. The wrapper is a recorder: it
// notes its arguments in `calls` and returns one fixed glyph, so a test can see both what is
// passed on and whether the layout was reached at all. GoogleTest builds a new fixture per test,
// so `calls` starts empty each time.
class TextLayoutTest : public ::testing::Test {
 protected:
  // A pack with line height 16 that nothing needs to render.
  ResourceRegistry registry_with_metrics(std::int16_t ascent, std::int16_t descent) {
    // The pack is entered under the same key in the order, the identities and the packs
    // themselves. The identity 0xABCD is what a test later finds in the registry's resource
    // references.
    FontPackSet packs;
    RasterizedFontPack pack;
    pack.ascent = ascent;
    pack.descent = descent;
    packs.pack_order.push_back(kA16);
    packs.pack_identities.emplace(kA16, 0xABCD);
    packs.packs.emplace(kA16, std::move(pack));
    return resource_context_new(std::move(packs), FontCodec::A8, 2, 0, 4, {}, 1);
  }

  std::optional<TextGlyphRun> layout(ResourceRegistry& registry, const std::string& object_text, std::uint16_t h,
                                     std::vector<Diagnostic>& diagnostics) {
    const json object = json::parse(object_text);
    // The values follow the field order of TextLayoutInput: box, colour, alpha, kind, tag, object
    // index. The box is 100 px wide and `h` high, and the values differ from each other so that
    // swapped fields show up in the resulting run.
    TextLayoutInput input{10, 20, 110, static_cast<std::uint16_t>(20 + h), 0xFF00FF, 200, 1, 9, 4};
    const LabelTextWrapper wrapper = [this](const RasterizedFontPack&, std::string_view text, std::int16_t w,
                                            std::int16_t height, std::uint8_t alignment, bool ellipsis, bool wrap) {
      // The text is copied because the view points into `object`, which is gone when layout()
      // returns, while `calls` is read afterwards.
      calls.push_back({std::string(text), w, height, alignment, ellipsis, wrap});
      return std::vector<PositionedGlyph>{{1, 2, 3}};
    };
    return check_text_layout(registry, object, kScene, input, diagnostics, test_resolver(scene_), wrapper);
  }

  struct Call {
    std::string text;
    std::int16_t width, height;
    std::uint8_t alignment;
    bool ellipsis, wrap;
    friend bool operator==(const Call&, const Call&) = default;
  };
  std::vector<Call> calls;
  // Kept as a member because the resolver holds a reference to it. It gives no size, so labels
  // resolve to kA16, the one pack in the registry.
  json scene_ = json::parse(R"({"font": "a.ttf"})");
};

// The line height is ascent minus descent, 12 - (-4) = 16, so a box 32 px high is the lowest that
// still accepts two lines.
TEST_F(TextLayoutTest, LaysOutTheDefaultTextAndRegistersItsRun) {
  ResourceRegistry registry = registry_with_metrics(12, -4);
  std::vector<Diagnostic> diagnostics;
  const auto run = layout(registry, R"({"type": "label", "text": "A\nB"})", 32, diagnostics);
  ASSERT_TRUE(run.has_value());
  EXPECT_TRUE(diagnostics.empty());
  // Kind, tag, colour, box and alpha are passed through from the input; the bottom is 20 + 32 =
  // 52. The run offset and the font reference are 0 because both are the first in a new registry.
  EXPECT_EQ(*run, (TextGlyphRun{1, 9, 0, 0xFF00FF, 10, 20, 110, 52, 0, 200}));
  EXPECT_EQ(calls, (std::vector<Call>{{"A\nB", 100, 32, 0, false, false}}));
  EXPECT_EQ(registry.resource_refs, (std::vector<ResourceRef>{{0xABCD, 2, 0}}));
  // The last six bytes are the wrapper's glyph {1, 2, 3}, written as three 16-bit numbers with the
  // low byte first.
  EXPECT_EQ(registry.glyph_runs, (std::vector<std::uint8_t>{0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 2, 0, 3, 0}));
}

// The rule holds only for a text with a line break and without wrapping. With "text_wrap" on,
// centring, ellipsis and a box of 5 px are accepted together, and so is a single line aligned
// right in 5 px.
TEST_F(TextLayoutTest, KeepsMultilineDefaultsOnlyWhereTheRuntimeCanShowThem) {
  // The advice to turn on wrapping is expected for plain labels only; a label with "input": true
  // and a button get the bare message.
  const std::string label_suffix =
      ". For per-line alignment or ellipsis, set text_wrap: true and allow at least one full font line";
  struct Case {
    std::string object;
    std::uint16_t height;
    std::string error;  ///< empty: laid out
  };
  // A lone carriage return counts as a line break as much as a line feed. The height limit is
  // inclusive: 32 px is laid out and 31 px is refused. Each refused case breaks just one of the
  // three conditions, so none can hide behind another.
  const Case cases[] = {
      {R"({"type": "label", "text": "A\nB", "text_align": "center"})", 32,
       "default multiline text requires left alignment, clip overflow and h >= 32 px" + label_suffix},
      {R"({"type": "label", "text": "A\nB", "text_align": "center", "text_wrap": true, "overflow": "ellipsis"})", 5,
       ""},
      {R"({"type": "label", "text": "A\rB", "overflow": "ellipsis"})", 32,
       "default multiline text requires left alignment, clip overflow and h >= 32 px" + label_suffix},
      {R"({"type": "label", "text": "A\nB", "overflow": "clip"})", 32, ""},
      {R"({"type": "label", "text": "A\nB"})", 31,
       "default multiline text requires left alignment, clip overflow and h >= 32 px" + label_suffix},
      {R"({"type": "label", "text": "A\nB", "input": true})", 31,
       "default multiline text requires left alignment, clip overflow and h >= 32 px"},
      {R"({"type": "button", "text": "A\nB"})", 31,
       "default multiline text requires left alignment, clip overflow and h >= 32 px"},
      {R"({"type": "label", "text": "one line", "text_align": "right"})", 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    // A new registry per case makes the last check meaningful: a refused text returns before its
    // font is registered, so no resource reference may be left behind.
    ResourceRegistry registry = registry_with_metrics(12, -4);
    std::vector<Diagnostic> diagnostics;
    const auto run = layout(registry, c.object, c.height, diagnostics);
    EXPECT_EQ(run.has_value(), c.error.empty());
    if (c.error.empty()) {
      EXPECT_TRUE(diagnostics.empty());
      continue;
    }
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0].code, "KAVC-RS-TEXT-MULTILINE-BIND");
    EXPECT_EQ(diagnostics[0].message, c.error);
    EXPECT_EQ(diagnostics[0].path, "$.objects[4].text");
    EXPECT_EQ(diagnostics[0].object_index, 4u);
    EXPECT_EQ(diagnostics[0].property, "text");
    EXPECT_EQ(diagnostics[0].file, "scenes/main.json");
    EXPECT_TRUE(registry.resource_refs.empty());
  }
}

// Here ascent minus descent is 5 - 4 = 1. A line height below 2 counts as 1 px, so two lines need
// 2 px and this box just meets the limit. Zero or negative metrics would end up at the same 1 px.
TEST_F(TextLayoutTest, FlatMetricsCountAsOnePixelLines) {
  ResourceRegistry registry = registry_with_metrics(5, 4);
  std::vector<Diagnostic> diagnostics;
  EXPECT_TRUE(layout(registry, R"({"type": "label", "text": "A\nB"})", 2, diagnostics).has_value());
  EXPECT_TRUE(diagnostics.empty());
}

// A text that is not a string counts as no text. For the null font the resolver does add an error,
// but check_text_layout hands it a list that it throws away, so the caller's list stays empty. In
// all three calls the wrapper is never reached.
TEST_F(TextLayoutTest, NoTextOrNoFontIsNoRun) {
  ResourceRegistry registry = registry_with_metrics(12, -4);
  std::vector<Diagnostic> diagnostics;
  EXPECT_FALSE(layout(registry, R"({"type": "label", "text": 5})", 32, diagnostics).has_value());
  EXPECT_FALSE(layout(registry, R"({"type": "label"})", 32, diagnostics).has_value());
  EXPECT_FALSE(layout(registry, R"({"type": "label", "text": "x", "font": null})", 32, diagnostics).has_value());
  EXPECT_TRUE(diagnostics.empty());
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace kav
