/*
 * Defines plain data records that carry a parsed command line from the option parser to the code
 * that runs a subcommand. The field types state the contract: a bare Path, string or number must
 * be found in the matches, an optional may be absent, a vector may be empty, and a bool is the
 * presence of a flag. commands_from_arg_matches yields the record as one alternative of Commands,
 * while encoding_cache_bytes_from supplies the global option separately, so Args is put together
 * from two calls.
 */
#pragma once
// The parsed command line as typed records: `Args` with the global option and
// one `Commands` variant per subcommand, in help and dispatch order.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/options/shared_args.h"
#include "cli/options/target_flags.h"

namespace kav::cli {

// A forward declaration is enough, since the functions below take Matches by reference; users of
// the records need not include the parser.
struct Matches;
using Path = std::filesystem::path;

struct Authoring {
  Path scene;
  std::optional<Path> components_dir;
  std::optional<std::string> object;
  std::optional<std::string> property;
  std::optional<std::string> runtime_property;
  std::optional<Path> context;
  // Optional so that 0 stays distinct from not given.
  std::optional<std::uint64_t> detach;
  std::optional<std::string> source_version;
  std::optional<Path> verify_candidate;
};

struct AssetInfo {
  Path source;
  bool validate = false;
  std::optional<std::string> text;
  std::optional<std::uint16_t> font_size;
};

struct FeaturesArgs {
  std::vector<Path> bundles;
  Path tekopts;
  // The string initialisers here and in the later records hold only for a record built by hand.
  // Mapping from matches overwrites them, and a missing value is an error rather than a fallback
  // to "auto", so the parser's table has to supply defaults of its own.
  std::string runtime = "auto";
  bool check = false;
  std::string format = "text";
};

struct BundleInfoArgs {
  std::vector<Path> bundles;
  std::optional<Path> expect;
  std::string format = "text";
};

struct Assets {
  Path manifest;
  Path output;
  std::string symbol = "assets";
  TargetFlags target;  ///< profile .. disable_animation_deflate
  std::optional<Path> depfile;
};

// Has no options; being the active alternative is all the information it carries.
struct Compatibility {};

struct Doctor {
  std::optional<Path> project;
  std::optional<Path> build;
  std::optional<Path> scene;
};

struct Diagnose {
  std::vector<Path> scenes;
  std::optional<Path> compilation_context;
  bool layout_check = false;
  bool round_safe_area = false;
  std::optional<Path> components_dir;
  TargetFlags target;
  std::string format = "json";
  std::optional<Path> output;
  bool fix = false;
  // These groups are shared with other records and filled by one helper each, so a field added to
  // a group reaches each command that embeds it.
  ResourceOverrideArgs resource_overrides;
  SlotLimitArgs slot_limits;
  I18nBuildArgs i18n;
};

struct Bundle {
  std::vector<Path> members;
  Path output;
};

struct RuntimeLink {
  std::vector<Path> bundles;
  // Both output and report are required, unlike font-link, where the report may be left out.
  Path output;
  Path report;
  std::string dynamic_features = "auto";
  std::string disabled_features = "none";
};

struct FontLink {
  std::vector<Path> apps;
  Path output_dir;
  std::optional<Path> catalog;
  std::optional<Path> materialize;
  std::optional<Path> report;
};

/// The fields of `pack` and of `compile`.
struct PackOptions {
  // Lists come through as given, possibly empty, because the mapping does not demand a scene.
  std::vector<Path> scenes;
  std::optional<Path> components_dir;
  std::optional<Path> output;
  TargetFlags target;
  std::optional<Path> gen_dir;
  std::optional<Path> depfile;
  std::optional<Path> api_header;
  bool inspect = false;
  std::string symbol = "bundle";
  std::optional<std::string> dynamic_font_symbol;
  bool default_disable_image_cache = false;
  bool debug = false;
  bool deployable = false;
  bool no_occlusion_cull = false;
  bool no_background_fill_cull = false;
  bool no_rect_merge = false;
  bool no_static_bake = false;
  ResourceOverrideArgs resource_overrides;
  SlotLimitArgs slot_limits;
  ProjectRequirementArgs project_limits;
  I18nBuildArgs i18n;
};
// Pack and Compile are separate types with equal fields, so that the variant can tell the two
// commands apart. As aliases of one type they would be duplicate alternatives, and building
// Commands from either would be ambiguous.
struct Pack : PackOptions {};
struct Compile : PackOptions {};

struct Build {
  Path scene;
  std::optional<Path> components_dir;
  std::optional<Path> output;
  TargetFlags target;
  // A required number when mapped from matches; the 0 is only the value of a fresh record.
  std::uint16_t scene_id = 0;
  bool debug = false;
  bool deployable = false;
  std::optional<Path> bundle;
  bool no_occlusion_cull = false;
  bool no_background_fill_cull = false;
  bool no_rect_merge = false;
  bool no_static_bake = false;
  ResourceOverrideArgs resource_overrides;
  SlotLimitArgs slot_limits;
  // Part of this record as of PackOptions, but the catalog options found there have no counterpart
  // here.
  ProjectRequirementArgs project_limits;
};

struct SvgInfo {
  Path source;
  std::optional<std::string> element;
};

struct Schema {
  std::string format = "json";
  bool authoring = false;
  std::optional<Path> output;
};

struct Analyze {
  Path scene;
  std::string format = "json";
  std::optional<Path> output;
};

struct Docs {
  std::optional<Path> output;
  bool check = false;
};

struct Inventory {
  std::string format = "markdown";
  std::optional<Path> output;
  bool check = false;
};

struct Cards {
  // Empty when no widget was named, which the mapping accepts.
  std::vector<std::string> widget;
  bool brief = false;
  bool resolve_aliases = false;
  bool list = false;
  bool guide = false;
  std::string format = "json";
  std::optional<Path> output;
};

struct Api {
  std::vector<Path> scenes;
  std::optional<Path> compilation_context;
  std::optional<Path> components_dir;
  std::vector<std::string> names;
  SlotLimitArgs slot_limits;
};

struct VerifyArgs {
  std::vector<Path> scenes;
  std::optional<Path> context;
  // Kept in 64 bits and optional, so no budget and a budget of 0 remain different cases.
  std::optional<std::uint64_t> budget_flash;
  bool layout_check = false;
  bool round_safe_area = false;
  bool fix = false;
  bool include_api = false;
  bool deployable = false;  ///< the bundle pack --deployable writes, as its size and members
  std::optional<Path> components_dir;
  TargetFlags target;
  std::optional<Path> output;
  ResourceOverrideArgs resource_overrides;
  SlotLimitArgs slot_limits;
  ProjectRequirementArgs project_limits;
  I18nBuildArgs i18n;
};

struct BundleDiffArgs {
  Path old_bundle;
  Path new_bundle;
  std::string format = "json";
  std::optional<Path> output;
};

struct ImageAuditArgs {
  std::vector<Path> scenes;
  std::optional<Path> context;
  TargetFlags target;  ///< without the animation DEFLATE flags
  std::string format = "json";
  std::optional<Path> output;
  ResourceOverrideArgs resource_overrides;
};

struct OxaConvertArgs {
  Path input;
  std::optional<Path> output;
  std::optional<Path> export_frames;
  std::string pixel_format = "rgb565";
  std::string policy = "size";
  std::optional<std::uint16_t> width;
  std::optional<std::uint16_t> height;
  // Mapped as a required value, in contrast to the optional width and height above.
  std::uint16_t max_fps = 0;
  bool dither = false;
  bool no_animation_deflate = false;
  bool deflate_zopfli = false;
  std::string format = "text";
};

struct Oxa4ExportArgs {
  Path input;
  Path output;
  std::string pixel_format = "rgb565";
  std::optional<std::uint16_t> width;
  std::optional<std::uint16_t> height;
  std::uint16_t max_fps = 0;
};

struct I18nExtract {
  std::vector<Path> scenes;
  std::optional<Path> output;
  std::optional<Path> merge;
  std::string locale = "en";
  bool include_literals = false;
};
struct I18nCheck {
  // The catalog path is required for check, charset and codegen, while extract has no such field.
  Path i18n;
  std::vector<Path> scenes;
  std::optional<std::string> fallback;
  bool strict_overflow = false;
  std::string format = "text";
};
struct I18nCharset {
  Path i18n;
  std::vector<std::string> locales;
  bool expand_arabic_forms = false;
  std::optional<Path> output;
};
struct I18nCodegen {
  Path i18n;
  Path output;
  std::string prefix = "kav_i18n";
  std::optional<std::string> fallback;
  bool pre_shape_rtl = false;
};
struct I18nArgs {
  // A second level of choice inside one Commands alternative: code handling i18n must visit this
  // variant too. A fresh I18nArgs holds I18nExtract, so the active type means something only after
  // mapping has succeeded.
  std::variant<I18nExtract, I18nCheck, I18nCharset, I18nCodegen> command;
};

struct MigrateScanArgs {
  Path input;
  std::string format = "text";
  std::optional<Path> output;
  std::optional<Path> emit_skeleton;
  std::optional<std::uint16_t> screen_width;
  std::optional<std::uint16_t> screen_height;
  std::optional<std::string> font;
};

struct Daemon {};

/// The selected subcommand; the alternative's index is its dispatch number.
using Commands =
    std::variant<Authoring, AssetInfo, FeaturesArgs, BundleInfoArgs, Assets, Compatibility, Doctor, Diagnose, Bundle,
                 RuntimeLink, FontLink, Pack, Compile, Build, SvgInfo, Schema, Analyze, Docs, Inventory, Cards, Api,
                 VerifyArgs, BundleDiffArgs, ImageAuditArgs, OxaConvertArgs, Oxa4ExportArgs, I18nArgs, MigrateScanArgs,
                 Daemon>;

/// The whole command line.
struct Args {
  std::optional<std::uint64_t> encoding_cache_bytes;
  // A default-constructed Args holds Authoring, the first alternative, so that state does not show
  // that the user chose it.
  Commands command;
};

/// Why the matches could not become records (a definition lost an argument).
struct MappingError {
  // MissingSubcommand and InvalidSubcommand can arise at the top level or inside i18n, and the
  // kind does not say which.
  enum class Kind : std::uint8_t { MissingSubcommand, InvalidSubcommand, MissingRequiredArgument };
  Kind kind;
  // Complete text for display. For a missing argument it ends in the argument's id, such as
  // output_dir, rather than an option spelled with dashes.
  std::string message;
};

/// Moves the parsed values of the selected subcommand into its record.
std::expected<Commands, MappingError> commands_from_arg_matches(const Matches& root);

/// The global `--encoding-cache-bytes` value, when given.
std::optional<std::uint64_t> encoding_cache_bytes_from(const Matches& root);

}  // namespace kav::cli
