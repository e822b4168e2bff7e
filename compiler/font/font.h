#pragma once
// Glyph packs: for one font file at one pixel size, the characters a compile
// must show, rendered once to 8-bit coverage and packed into an atlas. Scenes
// register their texts (register_font_pack_text), the packs are rendered after
// lowering (rasterize_font_packs), labels are shaped into glyph runs against
// them (shape_text_run), and each pack becomes one KFB font member.
//
// The font library stays behind this header: FreeType renders, HarfBuzz shapes,
// and neither appears here.

#include <compare>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "compiler/binary/binary.h"
#include "compiler/support/result.h"
#include "format/catalog.h"

namespace kav {

class SharedResults;

struct SharedFileBuffer;
class FileReads;

/// The identity of a pack. Ordered by font path (component by component),
/// then by size: the order in which packs are rendered and numbered.
struct FontPackKey {
  std::filesystem::path font_path;
  std::uint16_t pixel_size = 0;

  friend std::strong_ordering operator<=>(const FontPackKey& a, const FontPackKey& b);
  friend bool operator==(const FontPackKey& a, const FontPackKey& b);
};

/// How a scene's `font_link` asks the font member to be linked. Enumerators
/// are in rank order: merging keeps the higher rank.
enum class FontLinkPolicy : std::uint8_t { External, Auto, Embedded };

/// "external", "auto" or "embedded".
[[nodiscard]] std::string_view font_link_policy_text(FontLinkPolicy policy);

/// The error of every font operation, one variant per failure; message() gives its text.
struct FontError {
  struct NoFont {
    friend bool operator==(const NoFont&, const NoFont&) = default;
  };
  struct ReadFont {
    std::filesystem::path path;
    Error error;  ///< the file layer's failure
    friend bool operator==(const ReadFont&, const ReadFont&) = default;
  };
  struct ParseFont {
    std::filesystem::path path;
    friend bool operator==(const ParseFont&, const ParseFont&) = default;
  };
  struct UnsupportedLinkPolicy {
    std::string policy;
    friend bool operator==(const UnsupportedLinkPolicy&, const UnsupportedLinkPolicy&) = default;
  };
  struct TooManyPacks {
    std::uint64_t count = 0;
    std::uint64_t limit = 0;
    friend bool operator==(const TooManyPacks&, const TooManyPacks&) = default;
  };
  struct NoGlyphs {
    std::filesystem::path path;
    std::uint16_t pixel_size = 0;
    friend bool operator==(const NoGlyphs&, const NoGlyphs&) = default;
  };
  struct GlyphTooLarge {
    std::filesystem::path path;
    std::uint16_t pixel_size = 0;
    std::uint32_t code_point = 0;
    friend bool operator==(const GlyphTooLarge&, const GlyphTooLarge&) = default;
  };
  struct TooManyGlyphs {
    std::filesystem::path path;
    std::uint16_t pixel_size = 0;
    std::uint64_t count = 0;
    friend bool operator==(const TooManyGlyphs&, const TooManyGlyphs&) = default;
  };
  struct AtlasTooTall {
    std::filesystem::path path;
    std::uint16_t pixel_size = 0;
    friend bool operator==(const AtlasTooTall&, const AtlasTooTall&) = default;
  };
  struct Catalog {
    CatalogError error;
    friend bool operator==(const Catalog&, const Catalog&) = default;
  };
  struct Container {
    BinaryError error;
    friend bool operator==(const Container&, const Container&) = default;
  };

  std::variant<NoFont, ReadFont, ParseFont, UnsupportedLinkPolicy, TooManyPacks, NoGlyphs,
               GlyphTooLarge, TooManyGlyphs, AtlasTooTall, Catalog, Container>
      detail;

  /// "cannot parse font a.ttf", "a.ttf @16px: U+00E9 exceeds 255px glyph limit", ...
  [[nodiscard]] std::string message() const;
  friend bool operator==(const FontError&, const FontError&) = default;
};

/// Whether face 0 of a font file's bytes opens with the font library (TrueType, OpenType and
/// collections whose signature the library accepts).
[[nodiscard]] bool font_face_opens(std::span<const std::uint8_t> data);

/// The text of a font error (the same as `message()`).
[[nodiscard]] std::string fmt_font_error(const FontError& error);
/// The text of a font error of the scene `scene_path`, its font named as the user named it
/// (named_path), as the scene's findings name it.
[[nodiscard]] std::string fmt_font_error(const FontError& error, const FileReads& reads,
                                         const std::optional<std::filesystem::path>& scene_path);

template <typename T>
using FontResult = std::expected<T, FontError>;

/// One rendered glyph of a pack; `atlas_x`/`atlas_y` are set when the atlas is built.
/// `left` and `top` say where the bitmap stands and `pen_advance` how far the pen moves past
/// it; `bearing_x`, `bearing_y` and `advance` are the same as the glyph record holds them, in
/// a signed byte each and an unsigned byte. Glyph runs place a glyph by `left`, `top` and
/// `pen_advance`; the device places a glyph of a text it lays out itself by its record.
struct RasterGlyph {
  std::vector<std::uint8_t> bitmap;  ///< width x height coverage bytes, rows top to bottom
  std::uint32_t code_point = 0;      ///< 0x110000 + font glyph id for shaping-only glyphs
  std::uint16_t atlas_x = 0;
  std::uint16_t atlas_y = 0;
  std::uint8_t width = 0;
  std::uint8_t height = 0;
  std::int8_t bearing_x = 0;  ///< `left` clamped to -128..127
  std::int8_t bearing_y = 0;  ///< `top` clamped to -128..127
  std::uint8_t advance = 0;      ///< `pen_advance` clamped to 255
  std::int32_t left = 0;         ///< left of the bitmap relative to the pen
  std::int32_t top = 0;          ///< top of the bitmap above the baseline
  std::int32_t pen_advance = 0;  ///< the pen's step past the glyph, in whole pixels, 0 or more
  friend bool operator==(const RasterGlyph&, const RasterGlyph&) = default;
};

/// Whether the glyph's record says where it stands and where the next glyph starts: its
/// bearings and advance are its offsets and step unclamped.
[[nodiscard]] bool glyph_record_places(const RasterGlyph& glyph);

/// The font library's shaping state for one font; defined by the shaping adapter.
class ShapingContext;
struct ShapingContextDeleter {
  void operator()(ShapingContext* context) const noexcept;
};

/// What shaping needs of a rendered pack. Shaping takes the font exclusively
/// (`in_use`), which guards against re-entrant use, not against threads.
struct LoadedFont {
  std::shared_ptr<const SharedFileBuffer> data;  ///< the whole font file, shared, never copied
  mutable bool in_use = false;
  std::unique_ptr<ShapingContext, ShapingContextDeleter> shaper;
};

/// One rendered pack. Glyph indexes are positions in `glyphs` (ascending code
/// point); the shared parts are shared with the cache and every copy.
struct RasterizedFontPack {
  std::filesystem::path font_path;
  std::uint16_t pixel_size = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> atlas;  ///< atlas_width x atlas_height bytes
  std::shared_ptr<const std::vector<RasterGlyph>> glyphs;
  std::shared_ptr<const std::map<std::uint32_t, std::uint16_t>> cmap;  ///< code point -> glyph index
  LoadedFont font;
  std::shared_ptr<const std::map<std::uint16_t, std::uint16_t>> glyph_ids;  ///< font glyph -> index
  std::shared_ptr<const std::vector<std::uint32_t>> missing_code_points;    ///< ascending
  std::uint32_t identity = 0;  ///< changes with the font file, the size or the characters
  std::int16_t ascent = 0;     ///< pixels above the baseline
  std::int16_t descent = 0;    ///< pixels below the baseline, <= 0 for ordinary fonts
  std::uint16_t line_height = 1;
  std::uint16_t atlas_width = 0;
  std::uint16_t atlas_height = 0;
  std::uint16_t fallback_glyph = 0;  ///< index of "?" (or its box), 0 when none
};

/// Two texts that ask one pack to be linked differently: what was recorded, what was asked and
/// the policy that wins.
struct FontLinkConflict {
  FontPackKey key;
  FontLinkPolicy recorded = FontLinkPolicy::Embedded;
  FontLinkPolicy asked = FontLinkPolicy::Embedded;
  FontLinkPolicy winner = FontLinkPolicy::Embedded;
  friend bool operator==(const FontLinkConflict&, const FontLinkConflict&) = default;
};

/// "<font> @<size>px: conflicting font_link policies '<recorded>' and '<asked>'; using
/// '<winner>'", the pack's font shown as `font`.
[[nodiscard]] std::string font_link_conflict_text(const FontLinkConflict& conflict, const std::filesystem::path& font);

/// The glyph packs of one compile, owned by the caller. Registration only adds.
struct FontPackSet {
  std::vector<FontPackKey> pack_order;  ///< keys in order of first registration
  std::vector<FontLinkConflict> link_conflicts;  ///< each once, in the order met
  std::map<FontPackKey, std::set<char32_t>> charsets;
  std::map<FontPackKey, FontLinkPolicy> link_policies;
  /// Lines of registered texts whose shaping may join characters into glyphs of their own
  /// (a base and its combining marks, jamo): rendered whole, so their runs find every glyph.
  std::map<FontPackKey, std::set<std::string>> shaping_texts;
  // Filled by rasterize_font_packs:
  std::map<FontPackKey, RasterizedFontPack> packs;
  std::map<FontPackKey, std::uint64_t> pack_indexes;
  std::map<FontPackKey, std::uint32_t> pack_identities;
  /// Who asked a pack whose font lacks characters for them, filled by the scene's glyph check:
  /// the first of the scene's own objects that did, or none when only the objects another
  /// screen of the project shares did. A pack the project shares holds what every screen
  /// asked for, so the lacking characters the scene's own objects asked for are kept apart.
  struct MissingGlyphAsker {
    std::optional<std::uint64_t> object;  ///< of them, the one that asked for the most
    std::string member;
    std::vector<std::string> elements;    ///< the elements of that member that asked ("items[1]")
    std::size_t most = 0;                 ///< how many lacking characters that one asked for
    bool shared = false;                  ///< a shared object asked the pack too
    std::set<std::uint32_t> code_points;  ///< lacking characters the scene's own objects asked for
  };
  std::map<FontPackKey, MissingGlyphAsker> missing_askers;
  /// A text the device lays out again at run time (a bound text, a template's, dynamic
  /// items), registered by the scene's charset collection: the object, the member that
  /// holds the text and every character it may show. The device places those glyphs by
  /// their records alone.
  struct RuntimeLaidText {
    std::uint64_t object = 0;
    std::string member;
    std::set<char32_t> characters;
  };
  std::map<FontPackKey, std::vector<RuntimeLaidText>> runtime_texts;
};

/// The characters a text asks of its pack (see register_font_pack_text): those of the
/// text, with `runtime` every contextual form of its right-to-left letters, and those of
/// `charset`, or printable ASCII for a runtime text that declares none. Never line breaks.
[[nodiscard]] std::set<char32_t> text_pack_characters(std::string_view text, std::optional<std::string_view> charset,
                                                      bool runtime);

/// Adds what one text needs to the pack of (font, size). `charset` holds the
/// author's declared run-time characters; `runtime` marks text that can
/// change at run time (it then gets printable ASCII unless a charset is
/// given). Fails with NoFont without a font, and with UnsupportedLinkPolicy
/// (after the characters were added) for a policy other than the three.
[[nodiscard]] FontResult<FontPackKey> register_font_pack_text(
    FontPackSet& set, const std::optional<std::filesystem::path>& font, std::uint16_t pixel_size,
    std::string_view text, std::optional<std::string_view> charset,
    std::optional<std::string_view> link_policy, bool runtime);

/// The rendered pack of `key`, borrowed from the set. Only after
/// rasterize_font_packs succeeded; a key without a pack is a program fault.
[[nodiscard]] const RasterizedFontPack& font_for_pack(const FontPackSet& set, const FontPackKey& key);

/// A pack is reused only when its font file, size, characters and joined lines are unchanged.
struct FontRasterCacheKey {
  std::filesystem::path font_path;
  std::uint16_t pixel_size = 0;
  std::set<char32_t> charset;  ///< including "?"
  std::set<std::string> shaping_texts;
  std::uint64_t file_length = 0;
  std::uint32_t file_crc32 = 0;
};

/// Rendered packs kept by whoever runs compiles (the command line's run, the daemon's state),
/// so that a long-running process does not render an unchanged pack again. It holds copies
/// that share font data, atlas and glyph lists; the threads of a compile share it, and its
/// lock is never held while a file is read or a glyph is rendered. Eviction is deliberately
/// blunt: at 32 entries the whole cache is emptied, which bounds its memory without
/// bookkeeping and costs one render per pack afterwards.
class FontRasterCache {
 public:
  FontRasterCache();
  ~FontRasterCache();
  FontRasterCache(const FontRasterCache&) = delete;
  FontRasterCache& operator=(const FontRasterCache&) = delete;

  /// Whether some entry was rendered from `path` (compared by components).
  [[nodiscard]] bool knows_path(const std::filesystem::path& path) const;
  /// A fresh copy of the entry of `key`, or none.
  [[nodiscard]] std::optional<RasterizedFontPack> find(const FontRasterCacheKey& key) const;
  /// The font data of any entry rendered from this file with this length and CRC-32.
  [[nodiscard]] std::shared_ptr<const SharedFileBuffer> font_data(const std::filesystem::path& path,
                                                                  std::uint64_t file_length,
                                                                  std::uint32_t file_crc32) const;
  /// Stores a copy of `pack`; a cache of 32 or more entries is emptied first.
  void insert(FontRasterCacheKey key, const RasterizedFontPack& pack);
  [[nodiscard]] std::size_t size() const;
  void clear();

 private:
  struct Entries;
  std::unique_ptr<Entries> entries_;
};

/// Renders every registered pack in key order (at most `pack_limit` of them), reading the
/// font files through `reads` and taking unchanged packs from `cache` (none: every pack is
/// rendered, and none kept). With `shared`, the store of the compile whose scenes render at
/// once, a pack several scenes need is read and rendered once, by the first that asks, and
/// each of them gets its own copy.
[[nodiscard]] FontResult<void> rasterize_font_packs(FontPackSet& set, std::uint64_t pack_limit, const FileReads& reads,
                                                    FontRasterCache* cache, SharedResults* shared = nullptr);

/// A copy sharing every shared part, with a fresh shaping context.
[[nodiscard]] RasterizedFontPack clone_loaded_font(const RasterizedFontPack& pack);

// ---- Shaping and measuring ---------------------------------------------------

/// One glyph of a run, exactly as a glyph run stores it.
struct PositionedGlyph {
  std::uint16_t glyph_index = 0;  ///< into the pack's `glyphs`
  std::int16_t x = 0;             ///< left of the bitmap, right of the run origin
  std::int16_t y = 0;             ///< top of the bitmap, below the baseline (negative above)
  friend bool operator==(const PositionedGlyph&, const PositionedGlyph&) = default;
};

/// The box the ink of a run covers; max values are exclusive.
struct InkBounds {
  std::int32_t min_x = 0;
  std::int32_t min_y = 0;
  std::int32_t max_x = 0;
  std::int32_t max_y = 0;
  friend bool operator==(const InkBounds&, const InkBounds&) = default;
};

struct ShapedRun {
  std::vector<PositionedGlyph> glyphs;  ///< visual order, left to right
  std::optional<InkBounds> ink_bounds;  ///< none when no glyph has ink
  std::int32_t advance = 0;             ///< the width of the text in pixels
};

/// Shapes one line (callers split lines) into a run of the pack's glyphs.
/// Right-to-left text is joined and put into visual order first; characters
/// the pack lacks come out as its fallback glyph. Never fails on any text.
[[nodiscard]] ShapedRun shape_text_run(const RasterizedFontPack& pack, std::string_view text);

// ---- KFB font member and glyph runs ------------------------------------------

/// Glyph bitmaps coded one by one for a "packed_a8" member: the payload
/// bytes, and per glyph (in index order) its offset and size in them.
struct PackedAtlasPages {
  struct Entry {
    std::uint32_t offset = 0;
    std::uint16_t size = 0;
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  std::vector<std::uint8_t> payload;
  std::vector<Entry> glyphs;
  friend bool operator==(const PackedAtlasPages&, const PackedAtlasPages&) = default;
};

/// A byte run-length coder for packed glyph bitmaps. The entry points
/// without one use the image encoders' `rle8_encode_best`, as the device's
/// decoder expects; tests pass stand-ins that pin the coded sizes.
using ByteRunCoder = std::vector<std::uint8_t> (*)(std::span<const std::uint8_t> bytes);

/// The KFB member of a pack: line metrics, glyph records, character map and
/// either the plain atlas page ("a8", section alignment `alignment`) or,
/// with `pages`, the coded bitmaps ("packed_a8").
[[nodiscard]] FontResult<ByteBuffer> write_font_member(
    const RasterizedFontPack& pack, std::uint32_t target_profile_id, std::uint32_t alignment,
    std::uint32_t content_id, const std::optional<PackedAtlasPages>& pages);

/// The coded bitmaps when packing is on and saves at least max(1024, 1/8)
/// of the plain atlas section; none means "a8". Fails only for a pack of
/// more glyphs than the glyph table holds.
[[nodiscard]] FontResult<std::optional<PackedAtlasPages>> pack_font_atlas_pages(
    const RasterizedFontPack& pack, std::uint32_t alignment, bool packing);
/// As above with another coder; a null coder leaves every bitmap uncoded.
[[nodiscard]] FontResult<std::optional<PackedAtlasPages>> pack_font_atlas_pages(
    const RasterizedFontPack& pack, std::uint32_t alignment, bool packing, ByteRunCoder coder);

/// pack_font_atlas_pages, then write_font_member with its result.
[[nodiscard]] FontResult<ByteBuffer> build_packed_a8_font(
    const RasterizedFontPack& pack, std::uint32_t target_profile_id, std::uint32_t alignment,
    std::uint32_t content_id, bool packing);
[[nodiscard]] FontResult<ByteBuffer> build_packed_a8_font(
    const RasterizedFontPack& pack, std::uint32_t target_profile_id, std::uint32_t alignment,
    std::uint32_t content_id, bool packing, ByteRunCoder coder);

/// The member's content id: the pack identity for "a8", a checksum of it for "packed_a8".
[[nodiscard]] std::uint32_t packed_a8_font_id(std::uint32_t identity, bool packed);

/// A glyph run as the runtime draws it: font id, glyph count, then each
/// glyph's index and position. Fails only for more than 65535 glyphs.
[[nodiscard]] FontResult<ByteBuffer> encode_glyph_run(std::uint16_t font_id,
                                                      std::span<const PositionedGlyph> glyphs);

}  // namespace kav
