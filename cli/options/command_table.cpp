/*
 * Builds the whole command tree of the `kavc` command line as data: the root command, its
 * subcommands, their argument rows, groups and help texts. The rows are constexpr arrays with
 * static storage, put together and partly checked at compile time; commands hold pointers into
 * these arrays, not copies. Rows shared between commands come from common tables or from the
 * target row sets, which keep ids and defaults alike while help texts vary.
 * `build_top_level_command` joins tables to commands at run time and hands the global option down
 * the tree as its last step, once the subcommands are in place.
 */
#include "cli/options/command_table.h"

#include <array>
#include <span>
#include <string>
#include <utility>

#include "compiler/binary/binary.h"
#include "compiler/codegen/codegen.h"
#include "compiler/context/context.h"
#include "compiler/project/pass_options.h"
#include "compiler/support/kavc_version.h"

namespace kav::cli {
namespace {

using K = ValueKind;

// Every table names each argument id once.
template <std::size_t N>
constexpr bool unique_ids(const std::array<ArgSpec, N>& rows) {
  // Compares each pair once, which is quadratic but runs in the compiler for the tables asserted
  // below. An empty table passes. It sees one table at a time, so when a command joins several
  // tables, ids that repeat across them are not found here.
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t j = i + 1; j < N; ++j)
      if (rows[i].id == rows[j].id) return false;
  return true;
}

// ---- the global option --------------------------------------------------
constexpr std::array kGlobalArgs{[] {
  // Built in a lambda because the row needs its `global` field set after `option` has made it. The
  // flag is what `build_top_level_command` later looks for when it picks the rows to hand down to
  // subcommands.
  ArgSpec a = option("encoding_cache_bytes", "encoding-cache-bytes", "ENCODING_CACHE_BYTES", K::Usize,
                     "Compiler encoding-cache budget in bytes (default: 32 MiB; 0 disables retention)");
  a.global = true;
  return a;
}()};

// ---- shared argument groups ---------------------------------------------
constexpr std::array kResourceOverrideArgs{
    with_choices(option("font_codec", "font-codec", "FONT_CODEC", K::Text,
                        "Override compiled font encoding (a8 or a8_rle)"),
                 "a8|a8_rle"),
    u32_option("bundle_max_bytes", "bundle-max-bytes", "BUNDLE_MAX_BYTES",
               "Override serialized KAVB size limit in bytes (0 = unlimited)"),
    u32_option("static_bake_max_bytes", "static-bake-max-bytes", "STATIC_BAKE_MAX_BYTES",
               "Override per-scene static bake native tile budget in bytes (0 = unlimited)"),
    flag("animation_oxa4", "animation-oxa4",
         "Allow size-policy animations to compete with OXA4 4x4 inter-frame pixel-delta encoding"),
    flag("image_png", "image-png", "Allow auto and size static image selection to emit PNG (adaptive 5-filter DEFLATE)"),
    flag("image_png8", "image-png8",
         "Allow perceptual 256-color RGBA palette quantization (PNG8 PLTE+tRNS) for high compression and fast decode"),
    flag("image_alpha_trim", "image-alpha-trim", "Trim eligible static transparent image borders at build time"),
    flag("deflate_zopfli", "deflate-zopfli",
         "Use Zopfli offline DEFLATE compression for PNG and grouped animations (slower build, smaller bundles)"),
};
// Stops the build if a new row repeats an id of this table. The table is also appended to commands
// with rows of their own, so a new id must stay clear of those tables too, which this check
// doesn't compare.
static_assert(unique_ids(kResourceOverrideArgs));

/// A slot limit's default as help prints it: the member's own number, in decimal, made once
/// at compile time for each row.
template <std::size_t Row>
struct SlotDefaultText {
  // Evaluated per row as a constant, so the length below can size an array. The template exists
  // for this: the digits of each row need storage of their own that outlives the row pointing at
  // them.
  static constexpr std::uint32_t kValue = slot_limit_default(kSlotLimitRows[Row]);
  static constexpr std::size_t kLength = [] {
    // Starts at 1 so that a default of 0 still gets one digit. Each division by ten that leaves
    // something adds one: 256 goes to 25 and then 2, which gives 3.
    std::size_t length = 1;
    for (std::uint32_t rest = kValue; rest >= 10; rest /= 10) ++length;
    return length;
  }();
  static constexpr std::array<char, kLength> kDigits = [] {
    std::array<char, kLength> digits{};
    std::uint32_t rest = kValue;
    // Fills from the last digit back to the first. For 256 with length 3, `i` runs 2, 1, 0 and
    // stores '6', '5', '2'. The test comes before the decrement takes effect in the body, so the
    // unsigned index never wraps into use; a value of 0 writes a single '0'.
    for (std::size_t i = kLength; i-- > 0; rest /= 10) digits[i] = static_cast<char>('0' + rest % 10);
    return digits;
  }();
  // The digits have no terminating zero, so the length has to travel with the pointer. Read this
  // as a view, not as a C string.
  static constexpr std::string_view kText{kDigits.data(), kLength};
};

// Expands to one option per row of kSlotLimitRows, in that table's order. The row number has to be
// a template parameter, not a loop variable, because it selects the SlotDefaultText instance whose
// static digits become the default text.
template <std::size_t... Row>
constexpr std::array<ArgSpec, sizeof...(Row)> slot_limit_args(std::index_sequence<Row...>) {
  return {with_default(option(kSlotLimitRows[Row].name, kSlotLimitRows[Row].option, kSlotLimitRows[Row].value_name,
                              K::SlotCount, kSlotLimitRows[Row].meaning),
                       SlotDefaultText<Row>::kText)...};
}
// The index sequence takes its length from kSlotLimitRows, so a limit added there gets its option,
// default and help here with no further edit.
constexpr std::array kSlotLimitArgs = slot_limit_args(std::make_index_sequence<kSlotLimitRows.size()>{});
// The ids come from another table, kSlotLimitRows, so this assertion is where a repeated name
// there stops the build.
static_assert(unique_ids(kSlotLimitArgs));

/// The counter help lists in place `Place`: its row of kRequirementCounters.
constexpr std::size_t counter_at_option_place(std::size_t place) {
  // A plain search, with the table size as the answer when no row claims the place. That result is
  // then used as an index in a constant expression, so it fails to compile. With as many places as
  // rows, `option_order` must therefore hold 0 to size - 1 once each: two rows sharing a place
  // would leave another place empty.
  for (std::size_t row = 0; row < kRequirementCounters.size(); ++row)
    if (kRequirementCounters[row].option_order == place) return row;
  return kRequirementCounters.size();
}

/// A limit option's placeholder: its long name in capitals, '-' as '_', made once at compile
/// time for each counter.
template <std::size_t Row>
struct LimitValueName {
  // The placeholder has as many characters as the option name, since each one is replaced in
  // place. That is why the name's size can serve as the array size.
  static constexpr std::string_view kOption = kRequirementCounters[Row].option;
  static constexpr std::array<char, kOption.size()> kChars = [] {
    std::array<char, kOption.size()> chars{};
    for (std::size_t i = 0; i < kOption.size(); ++i) {
      const char c = kOption[i];
      // Changes '-' and the lower-case ASCII letters; digits and whatever else occurs pass
      // through. A name such as `max-line2` becomes `MAX_LINE2`.
      chars[i] = c == '-' ? '_' : (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return chars;
  }();
  static constexpr std::string_view kText{kChars.data(), kChars.size()};
};

// Here the row's id and its long name are the same string, so these ids keep their hyphens, unlike
// the underscore ids of the hand-written tables. Code that looks a limit up by id has to use the
// hyphenated form. The rows carry no help text, and their default is the text "0".
template <std::size_t... Place>
constexpr std::array<ArgSpec, sizeof...(Place)> project_limit_args(std::index_sequence<Place...>) {
  return {with_default(u32_option(kRequirementCounters[counter_at_option_place(Place)].option,
                                  kRequirementCounters[counter_at_option_place(Place)].option,
                                  LimitValueName<counter_at_option_place(Place)>::kText),
                       "0")...};
}
// Rows stand in `option_order`, not in the order of kRequirementCounters. An index into this array
// is therefore a place in the help, and not a counter's row number.
constexpr std::array kProjectRequirementArgs =
    project_limit_args(std::make_index_sequence<kRequirementCounters.size()>{});
// Since id and option name are one string here, this also proves that no two counters share an
// option name.
static_assert(unique_ids(kProjectRequirementArgs));

// `i18n` and `locale` require each other, so they are given together or not at all. The fallback
// and strict rows name only `i18n`, which brings `locale` with it: `--i18n-strict` alone is
// refused, and so is `--i18n cat.json` without a locale.
constexpr std::array kI18nBuildArgs{
    requires_ids(option("i18n", "i18n", "I18N", K::Path,
                        "Translation catalog JSON file or directory of <locale>.json files"),
                 "locale"),
    requires_ids(option("locale", "locale", "LOCALE", K::Text,
                        "Target locale to resolve $i18n:<key> strings at compile time (e.g. en, zh-CN, ar)"),
                 "i18n"),
    requires_ids(option("fallback_locale", "fallback-locale", "FALLBACK_LOCALE", K::Text,
                        "Fallback locale when a translation key is absent (defaults to catalog _meta or 'en')"),
                 "i18n"),
    requires_ids(flag("i18n_strict", "i18n-strict",
                      "Treat missing translations as fatal build errors instead of falling back"),
                 "i18n"),
};
// Commands that join this table must not have an `i18n` or `locale` row of their own. The i18n
// subcommands further down do define such rows, but they are built without this table.
static_assert(unique_ids(kI18nBuildArgs));

// ---- target and encoding flags ------------------------------------------
// One group of rows, each defined once; a command picks the help texts its rows carry and
// places the rows by name in its own order.

/// The help text of each target row in one command; an empty text lists the row without one.
struct TargetHelp {
  // The names match the row names in TargetRows. An initialiser that leaves a text out gets an
  // empty view, so a forgotten text shows up as a bare row in the help and not as a compile error.
  std::string_view components_dir, profile, platform_soc, pixel_format, psram, software_jpeg, hardware_jpeg, kba,
      dma2d, image_cache_bytes, disable_jpeg, animation_deflate, disable_animation_deflate;
  // True unless a command says otherwise; kVerifyTarget is the one set here that turns it off.
  bool deflate_flags_exclude_each_other = true;
};

// Holds rows by name and not in an array, because commands differ in which rows they list and
// where. Adding a field here is not enough for a command to accept the option: each command's
// table has to name it as well.
struct TargetRows {
  ArgSpec components_dir, profile, platform_soc, pixel_format, psram, software_jpeg, hardware_jpeg, kba, dma2d,
      image_cache_bytes, disable_jpeg, animation_deflate, disable_animation_deflate;
};

// The one place where ids, long names, value kinds and defaults of the target options are set. A
// change here reaches each command that lists the row, while a change in TargetHelp alters wording
// only.
constexpr TargetRows target_rows(const TargetHelp& h) {
  ArgSpec deflate = flag("animation_deflate", "animation-deflate", h.animation_deflate);
  ArgSpec no_deflate = flag("disable_animation_deflate", "disable-animation-deflate", h.disable_animation_deflate);
  // The two deflate rows are made first as local copies so that the relation can be added under a
  // condition. Each names the other's id, so the conflict is stated from both sides.
  if (h.deflate_flags_exclude_each_other) {
    deflate = conflicts_with(deflate, "disable_animation_deflate");
    no_deflate = conflicts_with(no_deflate, "animation_deflate");
  }
  // Designated initialisers must follow the order in which TargetRows declares its fields, so a
  // new row goes in the same position in both. `pixel_format` has its default here but no choice
  // list; a command that wants the values limited wraps the row itself, as kDiagnoseArgs does.
  return TargetRows{
      .components_dir = option("components_dir", "components-dir", "COMPONENTS_DIR", K::Path, h.components_dir),
      .profile = option("profile", "profile", "PROFILE", K::Path, h.profile),
      .platform_soc = option("platform_soc", "platform-soc", "PLATFORM_SOC", K::Text, h.platform_soc),
      .pixel_format = with_default(option("pixel_format", "pixel-format", "PIXEL_FORMAT", K::Text, h.pixel_format),
                                   "rgb565"),
      .psram = flag("psram", "psram", h.psram),
      .software_jpeg = flag("software_jpeg", "software-jpeg", h.software_jpeg),
      .hardware_jpeg = flag("hardware_jpeg", "hardware-jpeg", h.hardware_jpeg),
      .kba = flag("kba", "kba", h.kba),
      .dma2d = flag("dma2d", "dma2d", h.dma2d),
      .image_cache_bytes = u32_option("image_cache_bytes", "image-cache-bytes", "IMAGE_CACHE_BYTES", h.image_cache_bytes),
      .disable_jpeg = flag("disable_jpeg", "disable-jpeg", h.disable_jpeg),
      .animation_deflate = deflate,
      .disable_animation_deflate = no_deflate,
  };
}

// The texts of the target rows.
constexpr TargetHelp kTargetHelp{
    .components_dir = "Project-level component JSON directory",
    .profile = "YAML target profile file",
    .platform_soc = "MUB-QIV target SoC (e.g. keltra, keltor)",
    .pixel_format = "",
    .psram = "Target has PSRAM",
    .software_jpeg = "Target has software JPEG decoder",
    .hardware_jpeg = "Target has hardware JPEG decoder",
    .kba = "Target has KBA acceleration",
    .dma2d = "Target has DMA2D acceleration",
    .image_cache_bytes = "Image cache budget override (bytes)",
    .disable_jpeg = "Exclude jpeg/jpeg_a8 from the resolved profile's capability, regardless of source",
    .animation_deflate = "Allow grouped compression for embedded size-policy animations",
    .disable_animation_deflate = "Disable grouped animation compression regardless of profile",
};
// pack and diagnose carry every text; compile and build leave the device rows bare.
constexpr TargetRows kTarget = target_rows(kTargetHelp);
// Copies the common texts and blanks five of them, so later edits to the other texts still reach
// this set. The software JPEG row keeps its text while the hardware one loses it. Blank rows are
// still full options that parse as usual.
constexpr TargetRows kBareDeviceTarget = target_rows([] {
  TargetHelp h = kTargetHelp;
  h.psram = h.hardware_jpeg = h.kba = h.dma2d = h.image_cache_bytes = "";
  return h;
}());
// assets: texts on the JPEG and animation rows only.
constexpr TargetRows kAssetsTarget = target_rows([] {
  // `pixel_format` needs no blanking since its common text is empty already. The component
  // directory text stays in the copy, but kAssetsArgs doesn't list that row, so it doesn't appear
  // in the command.
  TargetHelp h = kTargetHelp;
  h.profile = h.platform_soc = h.psram = h.hardware_jpeg = h.kba = h.dma2d = h.image_cache_bytes = "";
  return h;
}());
// verify: texts of its own, each saying the row serves the direct mode; its animation rows may
// be given together.
constexpr TargetRows kVerifyTarget = target_rows(TargetHelp{
    .components_dir = "Directory containing reusable component JSON files (direct mode)",
    .profile = "Target profile YAML (direct mode)",
    .platform_soc = "Target MUB SoC (e.g. keltra, keltor, keltis; direct mode)",
    .pixel_format = "Target pixel format (rgb565 or rgb888; direct mode)",
    .psram = "Target has PSRAM (direct mode)",
    .software_jpeg = "Target has software JPEG decoder (direct mode)",
    .hardware_jpeg = "Target has hardware JPEG decoder (direct mode)",
    .kba = "Target has KBA (direct mode)",
    .dma2d = "Target has DMA2D (direct mode)",
    .image_cache_bytes = "Image decode cache budget in bytes (direct mode)",
    .disable_jpeg = "Disable JPEG decoding capability (direct mode)",
    .animation_deflate = "Enable grouped DEFLATE animation compression (direct mode)",
    .disable_animation_deflate = "Disable grouped DEFLATE animation compression (direct mode)",
    .deflate_flags_exclude_each_other = false,
});
// image-audit: texts of its own; it takes no components and no animation rows.
constexpr TargetRows kImageAuditTarget = target_rows(TargetHelp{
    .components_dir = "",
    .profile = "Target profile YAML",
    .platform_soc = "Target MUB SoC (e.g. keltra, keltor, keltis)",
    .pixel_format = "Target pixel format (rgb565 or rgb888)",
    .psram = "Target has PSRAM",
    .software_jpeg = "Target has software JPEG decoder",
    .hardware_jpeg = "Target has hardware JPEG decoder",
    .kba = "Target has KBA",
    .dma2d = "Target has DMA2D",
    .image_cache_bytes = "Image decode cache budget in bytes",
    .disable_jpeg = "Disable JPEG decoding capability",
    .animation_deflate = "",
    .disable_animation_deflate = "",
});

// ---- options a compile context settles ----------------------------------
// A command given a context refuses the options the context settles: the ids of the one table
// the daemon reads too, joined as a relation list after the command's own `extra` ids.

template <std::size_t N>
struct IdList {
  // N is the buffer and `size` the part in use. `view` points into the object itself, so an IdList
  // whose view goes into a row must have static storage; the view of a temporary would dangle.
  std::array<char, N> text{};
  std::size_t size = 0;
  constexpr std::string_view view() const { return {text.data(), size}; }
};

// Counts exactly the characters that `settled_ids` will write, with a space before an id only when
// something stands before it. With `fix` and two ids of 7 and 5 characters that is 3 + 8 + 6 = 17;
// with an empty `extra` it is 7 + 6 = 13.
constexpr std::size_t settled_ids_size(std::string_view extra) {
  std::size_t n = extra.size();
  for (const ContextSettledOption& settled : kContextSettledOptions) n += (n == 0 ? 0 : 1) + settled.option.size();
  return n;
}

// Follows the same steps as `settled_ids_size`, and the two must change together. If this one
// wrote more than N characters, constant evaluation would stop at the out-of-range index and the
// build would fail. If it wrote fewer, the view would still end at the last character written.
template <std::size_t N>
constexpr IdList<N> settled_ids(std::string_view extra) {
  IdList<N> out;
  for (const char c : extra) out.text[out.size++] = c;
  for (const ContextSettledOption& settled : kContextSettledOptions) {
    // The separator goes in front of an id and not after it, so the list has neither a leading nor
    // a trailing space. The relation lists written by hand in this file, such as `detach
    // verify_candidate`, use the same single spaces.
    if (out.size != 0) out.text[out.size++] = ' ';
    for (const char c : settled.option) out.text[out.size++] = c;
  }
  return out;
}

// The list is sized and filled from the same `extra` argument, which therefore appears twice.
// Being a namespace-scope constant, it outlives the views that the argument rows take of it.
constexpr auto kSettledIds = settled_ids<settled_ids_size("")>("");
// verify's project mode also refuses the repairs of its direct mode.
constexpr auto kSettledIdsAndFix = settled_ids<settled_ids_size("fix")>("fix");

// Gives the output option one id and spelling across commands, with help left empty unless passed.
// It is optional as returned; a command that can't do without a path wraps the call in `required`.
constexpr ArgSpec output_o(std::string_view help = {}) {
  return short_o(option("output", "output", "OUTPUT", K::Path, help));
}

// Shared by pack and compile, which pass different target rows. The count is part of the return
// type, so a row added to the list needs the 28 raised too, or the initialiser won't compile.
// `inspect` requires `api_header`, because its explanations go into the sidecar of that header.
constexpr std::array<ArgSpec, 28> pack_rows(const TargetRows& t) {
  return {
      multiple(positional("scenes", "SCENES", K::Path)),
      t.components_dir,
      t.pixel_format,
      output_o(),
      t.profile,
      t.platform_soc,
      t.psram,
      t.software_jpeg,
      t.hardware_jpeg,
      t.kba,
      t.dma2d,
      t.image_cache_bytes,
      t.disable_jpeg,
      t.animation_deflate,
      t.disable_animation_deflate,
      option("gen_dir", "gen-dir", "GEN_DIR", K::Path, "Directory for generated headers and intermediates"),
      option("depfile", "depfile", "DEPFILE", K::Path, "Write build dependencies for JSON-referenced assets"),
      option("api_header", "api-header", "API_HEADER", K::Path, "Write one application-facing bundle header"),
      requires_ids(flag("inspect", "inspect",
                        "Include read-only source/layout explanations in the application API sidecar"),
                   "api_header"),
      with_default(option("symbol", "symbol", "SYMBOL", K::Text, "C symbol prefix for --api-header"),
                   kDefaultApplicationSymbol),
      option("dynamic_font_symbol", "dynamic-font-symbol", "DYNAMIC_FONT_SYMBOL", K::Text,
             "Embedded dynamic TTF/OTF symbol prefix"),
      flag("default_disable_image_cache", "default-disable-image-cache", "Generated config disables image cache"),
      flag("debug", "debug", "Set the debug header flag"),
      flag("deployable", "deployable", "Emit self-describing runtime metadata"),
      flag("no_occlusion_cull", "no-occlusion-cull", "Disable occlusion culling optimization"),
      flag("no_background_fill_cull", "no-background-fill-cull", "Disable redundant background-fill culling"),
      flag("no_rect_merge", "no-rect-merge", "Disable rect merge optimization"),
      flag("no_static_bake", "no-static-bake", "Disable static bake optimization"),
  };
}
// Two separate arrays with the same ids in the same order. They differ only in the help texts of
// the PSRAM, hardware JPEG, KBA, DMA2D and image cache rows. Any option added to `pack_rows`
// reaches both commands.
constexpr auto kPackArgs = pack_rows(kTarget);
// As `pack_rows` is shared, compile takes several scenes just like pack; its positional isn't
// marked required in the table.
constexpr auto kCompileArgs = pack_rows(kBareDeviceTarget);
static_assert(unique_ids(kPackArgs) && unique_ids(kCompileArgs));

// Written out and not made by `pack_rows`, since build takes exactly one scene and has `scene_id`
// and `bundle` but no generated-header options. The culling, merging and baking flags repeat those
// of `pack_rows`, so a change to their ids or texts has to be made in both places.
constexpr std::array kBuildArgs{
    required(positional("scene", "SCENE", K::Path)),
    kBareDeviceTarget.components_dir,
    kBareDeviceTarget.pixel_format,
    output_o(),
    kBareDeviceTarget.profile,
    kBareDeviceTarget.platform_soc,
    kBareDeviceTarget.psram,
    kBareDeviceTarget.software_jpeg,
    kBareDeviceTarget.hardware_jpeg,
    kBareDeviceTarget.kba,
    kBareDeviceTarget.dma2d,
    kBareDeviceTarget.image_cache_bytes,
    kBareDeviceTarget.disable_jpeg,
    kBareDeviceTarget.animation_deflate,
    kBareDeviceTarget.disable_animation_deflate,
    with_default(u16_option("scene_id", "scene-id", "SCENE_ID", "Scene id stored in SCENE_META"), "0"),
    flag("debug", "debug", "Set the debug header flag"),
    flag("deployable", "deployable", "Emit self-describing runtime metadata"),
    option("bundle", "bundle", "BUNDLE", K::Path, "Additional KAVB bundle output"),
    flag("no_occlusion_cull", "no-occlusion-cull", "Disable occlusion culling optimization"),
    flag("no_background_fill_cull", "no-background-fill-cull", "Disable redundant background-fill culling"),
    flag("no_rect_merge", "no-rect-merge", "Disable rect merge optimization"),
    flag("no_static_bake", "no-static-bake", "Disable static bake optimization"),
};
// This table is joined with the resource, slot and project limit tables when the command is made,
// so its ids must differ from theirs as well.
static_assert(unique_ids(kBuildArgs));

// ---- diagnose, bundle, runtime-link, font-link --------------------------
constexpr std::array kDiagnoseArgs{
    required_unless_present(multiple(positional("scenes", "SCENES", K::Path)), "compilation_context"),
    conflicts_with(option("compilation_context", "context", "PATH", K::Path,
                          "Use a generated application context, including its registered scenes"),
                   kSettledIds.view()),
    flag("layout_check", "layout-check", "Advise on root bounds, Drawer paint order and runtime-fit image storage"),
    flag("round_safe_area", "round-safe-area", "Check static root bounds against the screen's inscribed circle"),
    kTarget.components_dir,
    kTarget.profile,
    kTarget.platform_soc,
    with_choices(kTarget.pixel_format, "rgb565|rgb888"),
    kTarget.psram,
    kTarget.software_jpeg,
    kTarget.hardware_jpeg,
    kTarget.kba,
    kTarget.dma2d,
    kTarget.image_cache_bytes,
    kTarget.disable_jpeg,
    kTarget.animation_deflate,
    kTarget.disable_animation_deflate,
    with_default(option("format", "format", "FORMAT", K::Text), "json"),
    output_o(),
    flag("fix", "fix", "Rewrite scene files with unambiguous type, field and value repairs, then report what remains"),
};
// Uniqueness and relations go by id, not by the spelling on the command line. Here `--context` has
// the id `compilation_context`, and that is the name `scenes` uses to say when it may be left out.
// In the verify, authoring and image-audit tables the same spelling has the id `context`, so
// relations can't be copied across unchanged.
static_assert(unique_ids(kDiagnoseArgs));

// The table demands the output path but not the members, so a call without members gets through
// these rows.
constexpr std::array kBundleArgs{
    multiple(positional("members", "MEMBERS", K::Path)),
    required(output_o()),
};

constexpr std::array kRuntimeLinkArgs{
    required(multiple(positional("bundles", "BUNDLES", K::Path))),
    required(output_o("Generated assembly link contract (.S)")),
    required(option("report", "report", "REPORT", K::Path, "JSON feature reasons and input identities")),
    with_default(option("dynamic_features", "dynamic-features", "DYNAMIC_FEATURES", K::Text,
                        "auto keeps enabled features; otherwise all, none or comma-separated runtime feature names"),
                 "auto"),
    with_default(option("disabled_features", "disabled-features", "DISABLED_FEATURES", K::Text,
                        "Explicitly disabled link capabilities"),
                 "none"),
};

// `catalog` and `materialize` exclude each other from both sides. Neither is required here, so a
// call with just the output directory satisfies the table.
constexpr std::array kFontLinkArgs{
    multiple(positional("apps", "APPS", K::Path)),
    required(option("output_dir", "output-dir", "OUTPUT_DIR", K::Path)),
    conflicts_with(option("catalog", "catalog", "CATALOG", K::Path), "materialize"),
    conflicts_with(option("materialize", "materialize", "MATERIALIZE", K::Path), "catalog"),
    option("report", "report", "REPORT", K::Path),
};

// ---- authoring, asset-info, features, bundle-info, assets, doctor --------
constexpr std::array kAuthoringArgs{
    required(positional("scene", "SCENE", K::Path)),
    option("components_dir", "components-dir", "COMPONENTS_DIR", K::Path),
    requires_ids(conflicts_with(option("object", "object", "OBJECT", K::Text,
                                       "Select a named object in the source semantics"),
                                "detach verify_candidate"),
                 "property_query"),
    requires_ids(option("property", "property", "PROPERTY", K::Text, "Report this property's value and source"),
                 "object"),
    requires_ids(option("runtime_property", "runtime-property", "RUNTIME_PROPERTY", K::Text,
                        "Inspect the generated C setter for this runtime property and explain a missing declaration"),
                 "object"),
    conflicts_with(option("context", "context", "CONTEXT", K::Path,
                          "Use this build's component directory. Runtime property queries also use its target "
                          "profile and options"),
                   kSettledIds.view()),
    option("detach", "detach", "DETACH", K::Usize),
    option("source_version", "source-version", "SOURCE_VERSION", K::Text),
    conflicts_with(option("verify_candidate", "verify-candidate", "VERIFY_CANDIDATE", K::Path), "detach"),
};
// `property_query`, which `object` requires, is no row of this table but a group that
// `build_top_level_command` adds to the command. `property` and `runtime_property` in turn require
// `object`. So `--object` needs one of the two, either of the two needs `--object`, and both
// together are refused by the group. Renaming one of these ids means changing the rows and the
// group.
static_assert(unique_ids(kAuthoringArgs));

// `text` and `font_size` require each other, as a measurement needs both. The size must lie from 1
// to 255, so 0 is refused while parsing.
constexpr std::array kAssetInfoArgs{
    required(positional("source", "SOURCE", K::Path)),
    flag("validate", "validate"),
    requires_ids(option("text", "text", "TEXT", K::Text, "Measure unwrapped text using the scene font rasterizer"),
                 "font_size"),
    requires_ids(with_range(option("font_size", "font-size", "FONT_SIZE", K::Unsigned), 1, 255), "text"),
};

// The bundles and the tekopts path are both mandatory. `check` is an ordinary flag with no
// relation to other rows, so it combines with any `runtime` value or format.
constexpr std::array kFeaturesArgs{
    required(multiple(positional("bundles", "BUNDLES", K::Path,
                                 "Every application and external asset KAVB used by the project"))),
    required(option("tekopts", "tekopts", "TEKOPTS", K::Path, "The consuming application's build/config/tekopts.json")),
    with_default(option("runtime", "runtime", "RUNTIME", K::Text,
                        "Needs outside these bundles: auto, all, none, or comma-separated features"),
                 "auto"),
    flag("check", "check", "Only check required capabilities, without changing any files"),
    with_default(with_choices(option("format", "format", "FORMAT", K::Text), "text|json"), "text"),
};

// Bundles may be left out when `expect` is given, because the declaration names paths itself. The
// two don't conflict, so a call may carry both.
constexpr std::array kBundleInfoArgs{
    required_unless_present(
        multiple(positional("bundles", "BUNDLES", K::Path, "Final application, external asset or font catalog bundles")),
        "expect"),
    option("expect", "expect", "EXPECT", K::Path, "Optional release declaration; its paths are relative to this JSON file"),
    with_default(with_choices(option("format", "format", "FORMAT", K::Text), "text|json"), "text"),
};

// Target rows are placed by name, with `depfile` between the JPEG and KBA rows; the order here is
// the order in which `append` adds them to the command. The symbol defaults to `assets`, not to
// kDefaultApplicationSymbol as in `pack_rows`.
constexpr std::array kAssetsArgs{
    required(positional("manifest", "MANIFEST", K::Path)),
    required(output_o()),
    with_default(option("symbol", "symbol", "SYMBOL", K::Text), "assets"),
    kAssetsTarget.profile,
    kAssetsTarget.platform_soc,
    kAssetsTarget.pixel_format,
    kAssetsTarget.psram,
    kAssetsTarget.software_jpeg,
    kAssetsTarget.hardware_jpeg,
    option("depfile", "depfile", "DEPFILE", K::Path),
    kAssetsTarget.kba,
    kAssetsTarget.dma2d,
    kAssetsTarget.image_cache_bytes,
    kAssetsTarget.disable_jpeg,
    kAssetsTarget.animation_deflate,
    kAssetsTarget.disable_animation_deflate,
};
static_assert(unique_ids(kAssetsArgs));

// Nothing here is required, so `doctor` alone is a complete call, and its three inputs can be
// combined freely.
constexpr std::array kDoctorArgs{
    positional("project", "PROJECT", K::Path, "Application or component root to scan for scenes/*.json"),
    option("build", "build", "BUILD", K::Path, "MUB-QIV build directory or qivbuild.json"),
    option("scene", "scene", "SCENE", K::Path,
           "Filter registered contexts by a scene file (relative to the working directory)"),
};

// ---- svg-info, schema, analyze, docs, inventory, cards, api -------------
constexpr std::array kSvgInfoArgs{
    required(positional("source", "SOURCE", K::Path)),
    option("element", "element", "ELEMENT", K::Text, "Inspect one named SVG element instead of listing all IDs"),
};
// `format` has a default but no choice list, here and in the analyze, inventory and cards tables.
// The row itself therefore accepts any text, unlike the `with_choices` rows elsewhere.
constexpr std::array kSchemaArgs{
    with_default(option("format", "format", "FORMAT", K::Text), "json"),
    flag("authoring", "authoring", "Include Atelier authoring constructs and constraints"),
    output_o(),
};
constexpr std::array kAnalyzeArgs{
    required(positional("scene", "SCENE", K::Path)),
    with_default(option("format", "format", "FORMAT", K::Text), "json"),
    output_o(),
};
// `check` and `output` carry no relation to each other, so the table accepts either one, both or
// neither.
constexpr std::array kDocsArgs{
    output_o(),
    flag("check", "check", "Check mode: exit non-zero if output would change"),
};
constexpr std::array kInventoryArgs{
    with_default(option("format", "format", "FORMAT", K::Text, "Output format: markdown or json"), "markdown"),
    output_o(),
    flag("check", "check", "Check mode: exit non-zero if output would change"),
};
// `list` stands apart from the widget arguments: it conflicts with `widget` and `guide` in its own
// row and with `brief` and `resolve_aliases` in theirs. The latter two also need a widget. So
// `cards --guide` and `cards button --brief --guide` are accepted, while `cards --brief` and
// `cards --list --guide` are not.
constexpr std::array kCardsArgs{
    conflicts_with(multiple(positional("widget", "WIDGET", K::Text)), "list"),
    requires_ids(conflicts_with(flag("brief", "brief",
                                     "Show object fragments, compact field types, dynamic fields, and bind targets"),
                                "list"),
                 "widget"),
    requires_ids(conflicts_with(flag("resolve_aliases", "resolve-aliases",
                                     "Auto-resolve foreign toolkit widget aliases (e.g. switch->toggle, "
                                     "panel->container)"),
                                "list"),
                 "widget"),
    conflicts_with(flag("list", "list", "List widget summaries without field cards"), "widget guide"),
    conflicts_with(flag("guide", "guide",
                        "Print a concise authoring and runtime cheat-sheet (may be combined with --brief)"),
                   "list"),
    with_default(option("format", "format", "FORMAT", K::Text), "json"),
    output_o(),
};
// Scenes and `--context` may be given together here, where the scenes act as a filter; verify and
// image-audit make the two exclude each other. The option spelled `--name` has the id `names`,
// since it can hold several values.
constexpr std::array kApiArgs{
    multiple(positional("scenes", "SCENES", K::Path, "Scene JSON files (optional when --context is provided)")),
    conflicts_with(option("compilation_context", "context", "COMPILATION_CONTEXT", K::Path,
                          "Compile the registered application in build order; positional scenes filter the output"),
                   kSettledIds.view()),
    conflicts_with(option("components_dir", "components-dir", "COMPONENTS_DIR", K::Path, "Reusable component directory"),
                   "compilation_context"),
    multiple(option("names", "name", "NAME", K::Text, "Optional filter of object or callback names (omit to list all)")),
};

// ---- verify, bundle-diff, image-audit, oxa-convert, oxa4-export, migrate-scan
constexpr std::array kVerifyArgs{
    conflicts_with(multiple(positional("scenes", "SCENES", K::Path,
                                       "Scene JSON files to verify in bundle order (direct mode; mutually exclusive "
                                       "with --context)")),
                   "context"),
    conflicts_with(option("context", "context", "PATH", K::Path,
                          "Generated application compile context (.context.json; project mode)"),
                   kSettledIdsAndFix.view()),
    option("budget_flash", "budget-flash", "BYTES", K::UsizeNonZero, "Additional KAVB size limit in bytes"),
    flag("layout_check", "layout-check", "Check for overlapping interactive widgets and out-of-bounds text"),
    flag("round_safe_area", "round-safe-area", "Check static root objects against the inscribed circular safe area"),
    flag("fix", "fix", "Auto-repair deterministic field/enum typos in-place before verifying (direct mode)"),
    flag("include_api", "include-api", "Include generated C API signatures for all verified scenes in the JSON report"),
    flag("deployable", "deployable",
         "Verify the bundle with the runtime metadata pack --deployable writes (direct mode)"),
    kVerifyTarget.components_dir,
    kVerifyTarget.profile,
    kVerifyTarget.platform_soc,
    kVerifyTarget.pixel_format,
    kVerifyTarget.psram,
    kVerifyTarget.software_jpeg,
    kVerifyTarget.hardware_jpeg,
    kVerifyTarget.kba,
    kVerifyTarget.dma2d,
    kVerifyTarget.image_cache_bytes,
    kVerifyTarget.disable_jpeg,
    kVerifyTarget.animation_deflate,
    kVerifyTarget.disable_animation_deflate,
    output_o("Optional output path for the JSON report (stdout when omitted)"),
};
// Giving `--context` rules out positional scenes, the settled target options and `fix`, which
// leaves project mode to take its setup from the context. The table requires neither scenes nor a
// context. A flash budget of 0 is refused by its value kind.
static_assert(unique_ids(kVerifyArgs));

// The two bundles are told apart by position alone: the baseline comes first, then the candidate.
// Swapping the rows would reverse the meaning of existing calls without any error.
constexpr std::array kBundleDiffArgs{
    required(positional("old_bundle", "OLD_BUNDLE", K::Path, "Baseline .kavb bundle")),
    required(positional("new_bundle", "NEW_BUNDLE", K::Path, "Candidate .kavb bundle")),
    with_default(option("format", "format", "FORMAT", K::Text, "Output format: json or text"), "json"),
    output_o("Optional output path (stdout when omitted)"),
};

// The target rows are listed one by one, without the component directory and animation rows whose
// texts kImageAuditTarget leaves empty. Scenes and context exclude each other, stated on the side
// of `scenes`.
constexpr std::array kImageAuditArgs{
    conflicts_with(multiple(positional("scenes", "SCENES", K::Path,
                                       "Scene JSON files to scan for image assets (mutually exclusive with --context)")),
                   "context"),
    conflicts_with(option("context", "context", "PATH", K::Path,
                          "Reuse scenes and resolved target profile from an application compile context"),
                   kSettledIds.view()),
    kImageAuditTarget.profile,
    kImageAuditTarget.platform_soc,
    kImageAuditTarget.pixel_format,
    kImageAuditTarget.psram,
    kImageAuditTarget.software_jpeg,
    kImageAuditTarget.hardware_jpeg,
    kImageAuditTarget.kba,
    kImageAuditTarget.dma2d,
    kImageAuditTarget.image_cache_bytes,
    kImageAuditTarget.disable_jpeg,
    with_default(option("format", "format", "FORMAT", K::Text, "Output format: json or text"), "json"),
    output_o("Optional output path (stdout when omitted)"),
};
static_assert(unique_ids(kImageAuditArgs));

// Has a `pixel_format` row of its own because it also admits `argb8888`, which the choice lists of
// diagnose and oxa4-export don't. The id `deflate_zopfli` occurs in kResourceOverrideArgs too;
// that causes no clash as long as the command is made by `simple`, which doesn't add that table.
constexpr std::array kOxaConvertArgs{
    required(positional("input", "INPUT", K::Path, "Input .oxa / .oxb / .oxa4 animation file")),
    output_o("Output native MUB-KAV bundle (.kavb) or resource container (.krb)"),
    option("export_frames", "export-frames", "EXPORT_FRAMES", K::Path,
           "Export decoded RGBA frames as lossless PNG sequence + manifest.json into this directory"),
    with_default(with_choices(option("pixel_format", "pixel-format", "PIXEL_FORMAT", K::Text,
                                     "Target display pixel format"),
                              "rgb565|rgb888|argb8888"),
                 "rgb565"),
    with_default(with_choices(option("policy", "policy", "POLICY", K::Text,
                                     "Native animation compression policy (never emits runtime OXA)"),
                              "size|auto|speed|lossless"),
                 "size"),
    u16_option("width", "width", "WIDTH", "Optional target width override (defaults to source width)"),
    u16_option("height", "height", "HEIGHT", "Optional target height override (defaults to source height)"),
    with_default(u16_option("max_fps", "max-fps", "MAX_FPS", "Optional max FPS decimation (0 = keep all frames)"), "0"),
    flag("dither", "dither", "Apply compile-time RGB565 dithering"),
    flag("no_animation_deflate", "no-animation-deflate",
         "Disable grouped DEFLATE compression for size-policy native animations"),
    flag("deflate_zopfli", "deflate-zopfli", "Use offline Zopfli DEFLATE compression for smaller native animations"),
    with_default(with_choices(option("format", "format", "FORMAT", K::Text, "Report format"), "text|json"), "text"),
};
static_assert(unique_ids(kOxaConvertArgs));

// The frame rate is held to 0 to 120. Zero has to stay inside the range, as it is the default and
// means that no frames are dropped. Unlike oxa-convert, the output path is mandatory.
constexpr std::array kOxa4ExportArgs{
    required(positional("input", "INPUT", K::Path, "Input animated GIF, PNG, WebP, OXA or OXB")),
    required(output_o("Output standalone OXA4 file")),
    with_default(with_choices(option("pixel_format", "pixel-format", "PIXEL_FORMAT", K::Text,
                                     "Pixel format of the destination MUB-LCD scene"),
                              "rgb565|rgb888"),
                 "rgb565"),
    u16_option("width", "width", "WIDTH", "Logical output width in pixels (defaults to the input width)"),
    u16_option("height", "height", "HEIGHT", "Logical output height in pixels (defaults to the input height)"),
    with_default(with_range(u16_option("max_fps", "max-fps", "MAX_FPS", "Maximum frame rate (0 keeps all frames)"), 0,
                            120),
                 "0"),
};

// The report and the skeletons are separate results: `output` sets where the report goes, and
// `emit_skeleton` names a directory. The screen size and font rows carry no relation to
// `emit_skeleton`, so they are also accepted without it.
constexpr std::array kMigrateScanArgs{
    required(positional("input", "INPUT", K::Path, "Project root directory or C/C++ source file to scan")),
    with_default(with_choices(option("format", "format", "FORMAT", K::Text, "Output format"), "text|json|markdown"),
                 "text"),
    output_o("Optional report output path (defaults to stdout)"),
    option("emit_skeleton", "emit-skeleton", "EMIT_SKELETON", K::Path,
           "Emit preliminary MUB-KAV scene skeleton JSON files + migration_manifest.json into this directory"),
    u16_option("screen_width", "screen-width", "SCREEN_WIDTH",
               "Override screen width for emitted skeleton scenes (auto-detected if omitted)"),
    u16_option("screen_height", "screen-height", "SCREEN_HEIGHT",
               "Override screen height for emitted skeleton scenes (auto-detected if omitted)"),
    option("font", "font", "FONT", K::Text, "Optional default font path written into emitted skeleton scenes"),
};

// ---- i18n and its nested subcommands -------------------------------------
constexpr std::array kI18nExtractArgs{
    required(multiple(positional("scenes", "SCENES", K::Path))),
    output_o("Output catalog JSON path (stdout if omitted)"),
    option("merge", "merge", "MERGE", K::Path, "Merge newly extracted keys into an existing catalog JSON"),
    with_default(option("locale", "locale", "LOCALE", K::Text, "Base locale bucket for extracted entries"), "en"),
    flag("include_literals", "include-literals", "Also extract hardcoded static text fields as suggested keys"),
};
// Here `i18n` is mandatory and needs no locale, unlike the row of the same id in kI18nBuildArgs.
// Scenes are optional extra input for the unused-key and width checks.
constexpr std::array kI18nCheckArgs{
    required(option("i18n", "i18n", "I18N", K::Path, "Translation catalog JSON file or directory of <locale>.json files")),
    multiple(positional("scenes", "SCENES", K::Path, "Optional scene files to check unused keys and pixel-width overflow")),
    option("fallback", "fallback", "FALLBACK", K::Text, "Fallback/reference locale (defaults to catalog _meta or 'en')"),
    flag("strict_overflow", "strict-overflow", "Fail with non-zero exit code on pixel-width overflow warnings too"),
    with_default(with_choices(option("format", "format", "FORMAT", K::Text), "text|json"), "text"),
};
// The comma delimiter works together with `multiple`: `--locales en,ar` counts as two values and
// not as one locale called `en,ar`.
constexpr std::array kI18nCharsetArgs{
    required(option("i18n", "i18n", "I18N", K::Path, "Translation catalog JSON file or directory")),
    with_delimiter(multiple(option("locales", "locales", "LOCALES", K::Text, "Comma-separated locale subset (default: all)")),
                   ','),
    flag("expand_arabic_forms", "expand-arabic-forms",
         "Expand Arabic contextual presentation forms (U+FE80..U+FEFC) for runtime shaping"),
    output_o("Write charset file instead of stdout"),
};
// The output path is required because the result is a header, whereas extract and charset can fall
// back to stdout. The default prefix is part of the generated C names, so changing it renames what
// existing callers include.
constexpr std::array kI18nCodegenArgs{
    required(option("i18n", "i18n", "I18N", K::Path, "Translation catalog JSON file or directory")),
    required(output_o("Output C header path (e.g. kav_i18n.h)")),
    with_default(option("prefix", "prefix", "PREFIX", K::Text, "C symbol prefix"), "kav_i18n"),
    option("fallback", "fallback", "FALLBACK", K::Text, "Fallback locale for missing keys / out-of-range enum indices"),
    flag("pre_shape_rtl", "pre-shape-rtl",
         "Pre-shape RTL strings (Arabic joining + UAX #9 visual order) at compile time for 0-byte runtime BiDi"),
};

// ---- assembly -------------------------------------------------------------
template <std::size_t N>
void append(CommandDef& cmd, const std::array<ArgSpec, N>& rows) {
  // Stores the address of each row, so the array must live as long as the command tree. Pass the
  // static tables of this file, never a temporary or local array. Rows are added in table order,
  // and no check for repeated ids is made.
  for (const ArgSpec& row : rows) cmd.args.push_back(&row);
}

// A group named after the record holding `rows` (no constraint of its own).
template <std::size_t N>
void record_group(CommandDef& cmd, std::string name, const std::array<ArgSpec, N>& rows) {
  // The final `true` lets members be used together, in contrast to the `false` of
  // `property_query`. The group takes only the ids, so the rows themselves must reach the command
  // through `append`.
  GroupDef group{std::move(name), {}, true};
  for (const ArgSpec& row : rows) group.members.emplace_back(row.id);
  cmd.groups.push_back(std::move(group));
}

// Gives a command with a name and help line but no arguments, which is all that `compatibility`
// and `daemon` need. They still receive the global option later on.
CommandDef subcommand(std::string name, std::string about) {
  CommandDef cmd;
  cmd.name = std::move(name);
  cmd.about = std::move(about);
  return cmd;
}

// A subcommand whose only arguments are its own table (its group holds them all).
template <std::size_t N>
CommandDef simple(std::string name, std::string group, std::string about, const std::array<ArgSpec, N>& rows) {
  // Uses the same table for the arguments and for the group, so the two can't drift apart. The
  // group name may repeat between commands, as `Args` does, since each command has its own list of
  // groups.
  CommandDef cmd = subcommand(std::move(name), std::move(about));
  append(cmd, rows);
  record_group(cmd, std::move(group), rows);
  return cmd;
}

// Adds both the rows and their group, as do the three helpers below. Call each at most once per
// command: `append` doesn't look for rows that are already there, so a second call would list them
// twice.
void add_resource_overrides(CommandDef& cmd) {
  append(cmd, kResourceOverrideArgs);
  record_group(cmd, "ResourceOverrideArgs", kResourceOverrideArgs);
}
void add_slot_limits(CommandDef& cmd) {
  append(cmd, kSlotLimitArgs);
  record_group(cmd, "SlotLimitArgs", kSlotLimitArgs);
}
// These ids are the hyphenated option names, so the group members are spelled that way as well.
void add_project_limits(CommandDef& cmd) {
  append(cmd, kProjectRequirementArgs);
  record_group(cmd, "ProjectRequirementArgs", kProjectRequirementArgs);
}
void add_i18n_build(CommandDef& cmd) {
  append(cmd, kI18nBuildArgs);
  record_group(cmd, "I18nBuildArgs", kI18nBuildArgs);
}

// Makes the commands that compile scenes: pack, compile, build and verify. The command's own rows
// come first, then the resource, slot, project and translation tables. Unlike `simple`, it records
// no group for the command's own rows; only the shared tables get one.
template <std::size_t N>
CommandDef compiling(std::string name, std::string about, const std::array<ArgSpec, N>& rows, bool i18n,
                     bool project_limits = true) {
  CommandDef cmd = subcommand(std::move(name), std::move(about));
  append(cmd, rows);
  add_resource_overrides(cmd);
  add_slot_limits(cmd);
  if (project_limits) add_project_limits(cmd);
  if (i18n) add_i18n_build(cmd);
  return cmd;
}

// Builds the one command here that has subcommands of its own. It carries no arguments itself, and
// because a subcommand is required, a bare `i18n` shows help. Its four children sit one level
// deeper, which is why `propagate_global_args` has to recurse.
CommandDef i18n_command() {
  CommandDef cmd = subcommand("i18n",
                              "Compile-time multi-language tools: extract, check, charset, and zero-alloc C header "
                              "codegen");
  cmd.subcommand_required = true;
  cmd.help_when_bare = true;
  cmd.subcommands.push_back(simple("extract", "Extract",
                                   "Extract $i18n:<key> references (and optionally static literal texts) from scene "
                                   "files",
                                   kI18nExtractArgs));
  cmd.subcommands.push_back(simple("check", "Check",
                                   "Audit catalog completeness, printf/brace placeholder parity, and pixel-width "
                                   "overflow",
                                   kI18nCheckArgs));
  cmd.subcommands.push_back(simple("charset", "Charset",
                                   "Export sorted deduplicated UTF-8 charset covering selected locales (for "
                                   "font_charset_file)",
                                   kI18nCharsetArgs));
  cmd.subcommands.push_back(simple("codegen", "Codegen",
                                   "Generate a zero-allocation, Flash-resident C99/C11 multi-language string table "
                                   "header",
                                   kI18nCodegenArgs));
  return cmd;
}

// Walks the tree depth first and appends the global rows to each command below `cmd`, not to `cmd`
// itself. A command that already has the id keeps its own row, which also means a second run adds
// nothing. The pointers are shared, so the option is the same row throughout the tree.
void propagate_global_args(CommandDef& cmd, const std::vector<const ArgSpec*>& globals) {
  for (CommandDef& sub : cmd.subcommands) {
    for (const ArgSpec* g : globals)
      if (sub.find_arg(g->id) == nullptr) sub.args.push_back(g);
    propagate_global_args(sub, globals);
  }
}

}  // namespace

// Returns the complete tree by value. Moving or copying it is harmless to the argument pointers,
// since they refer to the static tables and not to anything inside the root.
CommandDef build_top_level_command() {
  CommandDef root;
  root.name = "kavc";
  root.version = std::string(kKavcVersion);
  root.about = "MUB-KAV scene compiler for kelt microcontrollers";
  // The neighbouring literals merge into one before the first `+`, and the version is wrapped in
  // std::string so that the joining works on a string object. The path thus follows kKavcVersion,
  // just as `root.version` does.
  root.after_help =
      "Copyright (c) 2026 The KAV authors\n"
      "\n"
      "This software includes open-source components of other parties.\n"
      "Their licence texts and notices should accompany every copy of it;\n"
      "they are otherwise available for download from:\n"
      "https://kav.dev/kavc/" +
      std::string(kKavcVersion) + "/THIRD-PARTY-LICENSES.txt";
  root.subcommand_required = true;
  root.help_when_bare = true;
  // The global rows must be on the root before `globals` is collected near the end, because that
  // step reads them from `root.args`.
  append(root, kGlobalArgs);
  record_group(root, "Args", kGlobalArgs);

  // A reference into the root, so each push goes straight into the tree. The order of the pushes
  // is the order of the subcommand list.
  auto& subs = root.subcommands;
  // The group added right after this goes through `subs.back()`, so no other command may be pushed
  // in between, or the group would land on the wrong one and `object` would have nothing to
  // satisfy it.
  subs.push_back(simple("authoring", "Authoring",
                        "Query source semantics or produce a component-detach candidate without writing files",
                        kAuthoringArgs));
  // `property_query` exists because two arguments name it: at most one of them.
  subs.back().groups.push_back(GroupDef{"property_query", {"property", "runtime_property"}, false});
  subs.push_back(simple("asset-info", "AssetInfo",
                        "Inspect image, video or font metadata using the compiler decoders; --validate checks content",
                        kAssetInfoArgs));
  subs.push_back(simple("features", "Args",
                        "Explain link requirements and safe configuration candidates without writing files",
                        kFeaturesArgs));
  subs.push_back(simple("bundle-info", "Args", "Inspect final bundles and optionally check a declared release set",
                        kBundleInfoArgs));
  subs.push_back(simple("assets", "Assets", "Export preprocessed external images/animation frames and a typed header",
                        kAssetsArgs));
  subs.push_back(subcommand("compatibility", "Report the compiler/runtime compatibility contract as JSON"));
  subs.push_back(simple("doctor", "Doctor", "Print compiler contract, sidecar commands, and optional scene inventory",
                        kDoctorArgs));
  {
    // Put together by hand: it takes the resource, slot and translation tables but not the project
    // limits, which `compiling` adds by default.
    CommandDef diagnose = subcommand("diagnose", "Emit structured diagnostics for scene files");
    append(diagnose, kDiagnoseArgs);
    add_resource_overrides(diagnose);
    add_slot_limits(diagnose);
    add_i18n_build(diagnose);
    subs.push_back(std::move(diagnose));
  }
  subs.push_back(simple("bundle", "Bundle", "Package existing KSB/KRB/KFB members into a KAVB bundle", kBundleArgs));
  subs.push_back(simple("runtime-link", "RuntimeLink",
                        "Derive optional runtime link roots from final application/asset bundles", kRuntimeLinkArgs));
  subs.push_back(simple("font-link", "FontLink", "Externalize and materialize shared font catalog members",
                        kFontLinkArgs));
  // The last argument chooses whether the translation options are added. Pack, compile and verify
  // have them; build passes false and so accepts no `--i18n` or `--locale`.
  subs.push_back(compiling("pack", "Compile multiple scenes into a single KAVB bundle", kPackArgs, true));
  subs.push_back(compiling("compile", "Compile one scene, or link multiple scenes through a shared resource registry",
                           kCompileArgs, true));
  subs.push_back(compiling("build", "Compile a single scene to KSB + resources", kBuildArgs, false));
  subs.push_back(simple("svg-info", "SvgInfo", "Inspect SVG compatibility, named parts, bounds and cache estimates",
                        kSvgInfoArgs));
  subs.push_back(simple("schema", "Schema", "Export widget schema", kSchemaArgs));
  subs.push_back(simple("analyze", "Analyze", "Analyze scene authoring constructs and their references", kAnalyzeArgs));
  subs.push_back(simple("docs", "Docs", "Generate authoring reference documentation", kDocsArgs));
  subs.push_back(simple("inventory", "Inventory", "Component/composite/tech-debt inventory report", kInventoryArgs));
  subs.push_back(simple("cards", "Cards", "Compact widget cards for agent authoring", kCardsArgs));
  {
    // Adds the slot limits alone, so resource overrides, project limits and translation options
    // are not accepted by this command.
    CommandDef api =
        subcommand("api", "Compile scenes in-memory and print generated C API signatures (no CMake required)");
    append(api, kApiArgs);
    add_slot_limits(api);
    subs.push_back(std::move(api));
  }
  subs.push_back(compiling("verify",
                           "Verify an application compile context or standalone scenes/profile without writing "
                           "artifacts",
                           kVerifyArgs, true));
  subs.push_back(simple("bundle-diff", "Args",
                        "Compare two compiled .kavb bundles for byte deltas, binding/callback breaks, and OTA "
                        "compatibility",
                        kBundleDiffArgs));
  {
    // Takes the resource overrides but no slot or project limits. Its own table must therefore
    // avoid the ids of kResourceOverrideArgs, such as `image_png`.
    CommandDef audit = subcommand("image-audit",
                                  "Audit static images referenced by scenes across store/auto/lossless/size codecs on "
                                  "an MUB profile");
    append(audit, kImageAuditArgs);
    add_resource_overrides(audit);
    subs.push_back(std::move(audit));
  }
  subs.push_back(simple("oxa-convert", "Args",
                        "Statically transcode Classic OXA/OXB or OXA4 into native MUB-KAV animations (no runtime OXA "
                        "decoder needed)",
                        kOxaConvertArgs));
  subs.push_back(simple("oxa4-export", "Args", "Export an animation as a standalone OXA4 file for mub_kav_play_file()",
                        kOxa4ExportArgs));
  subs.push_back(i18n_command());
  subs.push_back(simple("migrate-scan", "Args",
                        "Scan an LVGL C/C++ project for MUB-KAV migration readiness and emit skeleton scene JSONs",
                        kMigrateScanArgs));
  subs.push_back(subcommand("daemon", "Start stdio JSON-lines daemon for editor integration"));

  // Collected into a separate list, so the walk below doesn't depend on `root.args` while it adds
  // rows to other commands. Rows of the root without the `global` flag would stay on the root.
  std::vector<const ArgSpec*> globals;
  for (const ArgSpec* a : root.args)
    if (a->global) globals.push_back(a);
  // Has to follow the last push: a subcommand added afterwards would not know the global option.
  // The root needs no row from this call, as it already holds the originals.
  propagate_global_args(root, globals);
  return root;
}

}  // namespace kav::cli
