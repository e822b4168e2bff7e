/*
 * Turns the parser's string matches into the typed record of the chosen subcommand.
 * commands_from_arg_matches looks the name up in kSubcommandRows and calls that row's function,
 * which wraps the matches in a Reader, lets a read_fields overload fill a fresh record and passes
 * both to record_or_missing. A Reader does not stop at a missing required field: it hands back an
 * empty or zero value, remembers the id and goes on, so the check has to follow the last read. The
 * i18n command takes a path of its own, because it dispatches a second time on a nested subcommand
 * name.
 */
#include "cli/options/commands.h"

#include <array>
#include <string_view>
#include <utility>

#include "cli/options/parser.h"
#include "cli/options/value_parsers.h"

namespace kav::cli {
namespace {

// Reads typed fields out of one command's matches; the first field that a
// record needs but cannot find is remembered as the mapping failure.
class Reader {
 public:
  // Only a reference is kept, so the matches must outlive the reader.
  explicit Reader(const Matches& m) : m_(m) {}

  // Takes the first value under the id, and a null list means the argument was not given. The call
  // to front() relies on a non-null list holding at least one value.
  std::optional<Path> path_opt(std::string_view id) const {
    if (const auto* v = m_.values(id)) return Path(v->front());
    return std::nullopt;
  }
  // Required form of path_opt: when nothing is found it notes the id and yields an empty Path, so
  // callers can read field after field without a check at each one. Unlike the optional readers it
  // is not const, because of that note.
  Path path(std::string_view id) { return require(path_opt(id), id).value_or(Path()); }
  // An absent list gives an empty vector and is not noted as missing, so a record still maps
  // successfully when its list is empty.
  std::vector<Path> paths(std::string_view id) const {
    std::vector<Path> out;
    if (const auto* v = m_.values(id))
      for (const auto& s : *v) out.emplace_back(s);
    return out;
  }
  std::optional<std::string> text_opt(std::string_view id) const {
    if (const auto* v = m_.values(id)) return v->front();
    return std::nullopt;
  }
  std::string text(std::string_view id) { return require(text_opt(id), id).value_or(std::string()); }
  std::vector<std::string> texts(std::string_view id) const {
    if (const auto* v = m_.values(id)) return *v;
    return {};
  }
  bool flag(std::string_view id) const { return m_.is_present(id); }
  // An argument that was not given and one that does not parse as a decimal number both come back
  // as nullopt. Through u32 or u16, text that fails to parse is therefore reported as a missing
  // required argument.
  std::optional<std::uint64_t> u64_opt(std::string_view id) const {
    if (const auto* v = m_.values(id)) {
      if (auto n = parse_decimal_u64(v->front())) return *n;
    }
    return std::nullopt;
  }
  std::optional<std::uint32_t> u32_opt(std::string_view id) const {
    if (auto n = u64_opt(id)) return static_cast<std::uint32_t>(*n);
    return std::nullopt;
  }
  // The 0 returned for a missing value cannot be told from a real 0 here; only missing() tells the
  // two apart.
  std::uint32_t u32(std::string_view id) { return require(u32_opt(id), id).value_or(0); }
  std::optional<std::uint16_t> u16_opt(std::string_view id) const {
    if (auto n = u64_opt(id)) return static_cast<std::uint16_t>(*n);
    return std::nullopt;
  }
  std::uint16_t u16(std::string_view id) { return require(u16_opt(id), id).value_or(0); }

  // Holds a value once a required read has failed, so it says nothing final until the last field
  // has been read.
  const std::optional<std::string>& missing() const { return missing_; }

 private:
  template <typename T>
  std::optional<T> require(std::optional<T> value, std::string_view id) {
    // The test on missing_ keeps the first failure. If scene is missing and then format, the
    // message names scene.
    if (!value && !missing_) missing_ = std::string(id);
    return value;
  }

  const Matches& m_;
  std::optional<std::string> missing_;
};

// Returns std::unexpected rather than a full result, so it converts to the expected type of
// whichever function returns it. Used both for the root command and for i18n without a nested
// subcommand.
std::unexpected<MappingError> missing_subcommand() {
  return std::unexpected(
      MappingError{MappingError::Kind::MissingSubcommand, "a subcommand is required but one was not provided"});
}

std::unexpected<MappingError> invalid_subcommand(const std::string& name) {
  return std::unexpected(
      MappingError{MappingError::Kind::InvalidSubcommand, "the subcommand '" + name + "' wasn't recognized"});
}

using CommandsResult = std::expected<Commands, MappingError>;

// The record of `reader`'s command, or the first required field it could not fill.
CommandsResult record_or_missing(const Reader& reader, Commands record) {
  // The record arrives already filled, so the reader has finished its work by now. If anything was
  // missed, the partly filled record is dropped and only the error goes out.
  if (reader.missing())
    return std::unexpected(MappingError{MappingError::Kind::MissingRequiredArgument,
                                        "the following required argument was not provided: " + *reader.missing()});
  return record;
}

// Shared by the commands that carry a full set of target options. pixel_format is the one required
// read in here, so a command that calls this fails to map unless its matches hold a value for that
// id.
TargetFlags read_target(Reader& r, bool animation_flags = true) {
  TargetFlags t;
  t.profile = r.path_opt("profile");
  t.platform_soc = r.text_opt("platform_soc");
  t.pixel_format = r.text("pixel_format");
  t.psram = r.flag("psram");
  t.software_jpeg = r.flag("software_jpeg");
  t.hardware_jpeg = r.flag("hardware_jpeg");
  t.kba = r.flag("kba");
  t.dma2d = r.flag("dma2d");
  t.image_cache_bytes = r.u32_opt("image_cache_bytes");
  t.disable_jpeg = r.flag("disable_jpeg");
  // When the caller passes false, the two fields keep the defaults of TargetFlags and their ids
  // are not looked up. The image-audit record uses this.
  if (animation_flags) {
    t.animation_deflate = r.flag("animation_deflate");
    t.disable_animation_deflate = r.flag("disable_animation_deflate");
  }
  return t;
}

// Nothing in this group is required: absent values stay nullopt and absent flags are false, so
// this call cannot make a mapping fail.
ResourceOverrideArgs read_resource_overrides(Reader& r) {
  ResourceOverrideArgs o;
  o.font_codec = r.text_opt("font_codec");
  o.bundle_max_bytes = r.u32_opt("bundle_max_bytes");
  o.static_bake_max_bytes = r.u32_opt("static_bake_max_bytes");
  o.animation_oxa4 = r.flag("animation_oxa4");
  o.image_png = r.flag("image_png");
  o.image_png8 = r.flag("image_png8");
  o.image_alpha_trim = r.flag("image_alpha_trim");
  o.deflate_zopfli = r.flag("deflate_zopfli");
  return o;
}

SlotLimitArgs read_slot_limits(Reader& r) {
  SlotLimitArgs s;
  // The table drives the read: row.name is the id to look up and row.field is the pointer to the
  // member that receives the number. Each row is a required argument, so a row whose id has no
  // value in the matches makes the whole command fail with that name.
  for (const SlotLimitRow& row : kSlotLimitRows) s.*row.field = r.u32(row.name);
  return s;
}

ProjectRequirementArgs read_project_limits(Reader& r) {
  ProjectRequirementArgs p;
  // Same scheme as the slot limits, with option as the id and member as the target. A counter
  // added to the table is read here without a change to this loop.
  for (const RequirementCounter& counter : kRequirementCounters) p.*counter.member = r.u32(counter.option);
  return p;
}

// Two ids differ from their field names: catalog is read from "i18n" and strict from
// "i18n_strict". Commands that take a catalog as a build option use this, while the i18n command
// itself reads its fields in read_i18n.
I18nBuildArgs read_i18n_build(Reader& r) {
  I18nBuildArgs i;
  i.catalog = r.path_opt("i18n");
  i.locale = r.text_opt("locale");
  i.fallback_locale = r.text_opt("fallback_locale");
  i.strict = r.flag("i18n_strict");
  return i;
}

// ---- Each record reads its own fields ------------------------------------------
// The reads run in field order, so the first required field a record misses is the one named.

void read_fields(Reader& r, Authoring& a) {
  // The only required field of this record; the others may all be left out.
  a.scene = r.path("scene");
  a.components_dir = r.path_opt("components_dir");
  a.object = r.text_opt("object");
  a.property = r.text_opt("property");
  a.runtime_property = r.text_opt("runtime_property");
  a.context = r.path_opt("context");
  a.detach = r.u64_opt("detach");
  a.source_version = r.text_opt("source_version");
  a.verify_candidate = r.path_opt("verify_candidate");
}

void read_fields(Reader& r, AssetInfo& a) {
  a.source = r.path("source");
  a.validate = r.flag("validate");
  a.text = r.text_opt("text");
  // Stays nullopt when no size was given, so later code can tell that from a given number.
  a.font_size = r.u16_opt("font_size");
}

void read_fields(Reader& r, FeaturesArgs& f) {
  // An empty bundle list passes unnoticed here, so for this record the first failure that can be
  // named is tekopts.
  f.bundles = r.paths("bundles");
  f.tekopts = r.path("tekopts");
  f.runtime = r.text("runtime");
  f.check = r.flag("check");
  f.format = r.text("format");
}

void read_fields(Reader& r, BundleInfoArgs& b) {
  b.bundles = r.paths("bundles");
  b.expect = r.path_opt("expect");
  b.format = r.text("format");
}

void read_fields(Reader& r, Assets& a) {
  a.manifest = r.path("manifest");
  a.output = r.path("output");
  a.symbol = r.text("symbol");
  // The nested group is read in the record's own field order, so a missing pixel_format is named
  // only if manifest, output and symbol were all found.
  a.target = read_target(r);
  a.depfile = r.path_opt("depfile");
}

// The command has no fields, but the overload must exist because read_record<Compatibility> calls
// read_fields like the other records.
void read_fields(Reader&, Compatibility&) {}

void read_fields(Reader& r, Doctor& d) {
  d.project = r.path_opt("project");
  d.build = r.path_opt("build");
  d.scene = r.path_opt("scene");
}

void read_fields(Reader& r, Diagnose& d) {
  d.scenes = r.paths("scenes");
  // The id here is compilation_context, as in api, while authoring, verify and image-audit look up
  // "context". The ids are not interchangeable.
  d.compilation_context = r.path_opt("compilation_context");
  d.layout_check = r.flag("layout_check");
  d.round_safe_area = r.flag("round_safe_area");
  d.components_dir = r.path_opt("components_dir");
  d.target = read_target(r);
  d.format = r.text("format");
  d.output = r.path_opt("output");
  d.fix = r.flag("fix");
  d.resource_overrides = read_resource_overrides(r);
  d.slot_limits = read_slot_limits(r);
  d.i18n = read_i18n_build(r);
}

void read_fields(Reader& r, Bundle& b) {
  b.members = r.paths("members");
  b.output = r.path("output");
}

void read_fields(Reader& r, RuntimeLink& l) {
  l.bundles = r.paths("bundles");
  l.output = r.path("output");
  l.report = r.path("report");
  // Read as plain text and passed on without interpretation, like disabled_features below.
  l.dynamic_features = r.text("dynamic_features");
  l.disabled_features = r.text("disabled_features");
}

void read_fields(Reader& r, FontLink& f) {
  f.apps = r.paths("apps");
  f.output_dir = r.path("output_dir");
  f.catalog = r.path_opt("catalog");
  f.materialize = r.path_opt("materialize");
  f.report = r.path_opt("report");
}

/// The fields `pack` and `compile` share.
void read_fields(Reader& r, PackOptions& p) {
  // Pack and Compile both arrive here through conversion to their base class. An overload taking
  // Pack& or Compile& directly would be the better match and would silently replace this one for
  // that command, shared fields included.
  p.scenes = r.paths("scenes");
  p.components_dir = r.path_opt("components_dir");
  p.output = r.path_opt("output");
  p.target = read_target(r);
  p.gen_dir = r.path_opt("gen_dir");
  p.depfile = r.path_opt("depfile");
  p.api_header = r.path_opt("api_header");
  p.inspect = r.flag("inspect");
  p.symbol = r.text("symbol");
  p.dynamic_font_symbol = r.text_opt("dynamic_font_symbol");
  p.default_disable_image_cache = r.flag("default_disable_image_cache");
  p.debug = r.flag("debug");
  p.deployable = r.flag("deployable");
  p.no_occlusion_cull = r.flag("no_occlusion_cull");
  p.no_background_fill_cull = r.flag("no_background_fill_cull");
  p.no_rect_merge = r.flag("no_rect_merge");
  p.no_static_bake = r.flag("no_static_bake");
  p.resource_overrides = read_resource_overrides(r);
  p.slot_limits = read_slot_limits(r);
  // Each counter is a required read, so both pack and compile need a value for each requirement
  // option as well as each slot limit.
  p.project_limits = read_project_limits(r);
  p.i18n = read_i18n_build(r);
}

void read_fields(Reader& r, Build& b) {
  // One scene, read as a required path, where pack and compile take a list. This record also has
  // no catalog options, so read_i18n_build is not called.
  b.scene = r.path("scene");
  b.components_dir = r.path_opt("components_dir");
  b.output = r.path_opt("output");
  b.target = read_target(r);
  // Required, so a scene id of 0 in a successful result came from the matches and not from the
  // fallback.
  b.scene_id = r.u16("scene_id");
  b.debug = r.flag("debug");
  b.deployable = r.flag("deployable");
  b.bundle = r.path_opt("bundle");
  b.no_occlusion_cull = r.flag("no_occlusion_cull");
  b.no_background_fill_cull = r.flag("no_background_fill_cull");
  b.no_rect_merge = r.flag("no_rect_merge");
  b.no_static_bake = r.flag("no_static_bake");
  b.resource_overrides = read_resource_overrides(r);
  b.slot_limits = read_slot_limits(r);
  b.project_limits = read_project_limits(r);
}

void read_fields(Reader& r, SvgInfo& s) {
  s.source = r.path("source");
  s.element = r.text_opt("element");
}

void read_fields(Reader& r, Schema& s) {
  s.format = r.text("format");
  s.authoring = r.flag("authoring");
  s.output = r.path_opt("output");
}

void read_fields(Reader& r, Analyze& a) {
  a.scene = r.path("scene");
  a.format = r.text("format");
  a.output = r.path_opt("output");
}

void read_fields(Reader& r, Docs& d) {
  d.output = r.path_opt("output");
  d.check = r.flag("check");
}

void read_fields(Reader& r, Inventory& i) {
  i.format = r.text("format");
  i.output = r.path_opt("output");
  i.check = r.flag("check");
}

void read_fields(Reader& r, Cards& c) {
  // Kept as text rather than paths, and an empty list is a valid outcome that leaves the choice to
  // later code.
  c.widget = r.texts("widget");
  c.brief = r.flag("brief");
  c.resolve_aliases = r.flag("resolve_aliases");
  c.list = r.flag("list");
  c.guide = r.flag("guide");
  c.format = r.text("format");
  c.output = r.path_opt("output");
}

void read_fields(Reader& r, Api& a) {
  a.scenes = r.paths("scenes");
  a.compilation_context = r.path_opt("compilation_context");
  a.components_dir = r.path_opt("components_dir");
  a.names = r.texts("names");
  // The scene and name lists may be empty and the paths are optional, so the slot limits are the
  // only reads here that can fail the mapping.
  a.slot_limits = read_slot_limits(r);
}

void read_fields(Reader& r, VerifyArgs& v) {
  v.scenes = r.paths("scenes");
  v.context = r.path_opt("context");
  // An optional budget: nullopt means no limit was given, which is different from a limit of 0.
  v.budget_flash = r.u64_opt("budget_flash");
  v.layout_check = r.flag("layout_check");
  v.round_safe_area = r.flag("round_safe_area");
  v.fix = r.flag("fix");
  v.include_api = r.flag("include_api");
  v.deployable = r.flag("deployable");
  v.components_dir = r.path_opt("components_dir");
  v.target = read_target(r);
  v.output = r.path_opt("output");
  v.resource_overrides = read_resource_overrides(r);
  v.slot_limits = read_slot_limits(r);
  v.project_limits = read_project_limits(r);
  v.i18n = read_i18n_build(r);
}

void read_fields(Reader& r, BundleDiffArgs& d) {
  d.old_bundle = r.path("old_bundle");
  d.new_bundle = r.path("new_bundle");
  d.format = r.text("format");
  d.output = r.path_opt("output");
}

void read_fields(Reader& r, ImageAuditArgs& a) {
  a.scenes = r.paths("scenes");
  a.context = r.path_opt("context");
  // The false skips the two animation deflate flags, which stay at their defaults.
  a.target = read_target(r, false);
  a.format = r.text("format");
  a.output = r.path_opt("output");
  a.resource_overrides = read_resource_overrides(r);
}

void read_fields(Reader& r, OxaConvertArgs& o) {
  o.input = r.path("input");
  o.output = r.path_opt("output");
  o.export_frames = r.path_opt("export_frames");
  // Read directly instead of through read_target, since this record carries none of the other
  // target options. oxa4-export does the same.
  o.pixel_format = r.text("pixel_format");
  o.policy = r.text("policy");
  o.width = r.u16_opt("width");
  o.height = r.u16_opt("height");
  o.max_fps = r.u16("max_fps");
  o.dither = r.flag("dither");
  o.no_animation_deflate = r.flag("no_animation_deflate");
  o.deflate_zopfli = r.flag("deflate_zopfli");
  o.format = r.text("format");
}

void read_fields(Reader& r, Oxa4ExportArgs& o) {
  o.input = r.path("input");
  o.output = r.path("output");
  o.pixel_format = r.text("pixel_format");
  o.width = r.u16_opt("width");
  o.height = r.u16_opt("height");
  // Required here, while width and height may be absent, so the matches must supply a frame rate
  // value even when the user typed none.
  o.max_fps = r.u16("max_fps");
}

void read_fields(Reader& r, MigrateScanArgs& s) {
  s.input = r.path("input");
  s.format = r.text("format");
  s.output = r.path_opt("output");
  s.emit_skeleton = r.path_opt("emit_skeleton");
  s.screen_width = r.u16_opt("screen_width");
  s.screen_height = r.u16_opt("screen_height");
  s.font = r.text_opt("font");
}

// As with compatibility, an empty overload is enough: the selected type alone tells what to run.
void read_fields(Reader&, Daemon&) {}

// `i18n` has subcommands of its own: one record per subcommand.
CommandsResult read_i18n(const Matches& m) {
  // The i18n level was matched but nothing was chosen below it, which gives the same error as an
  // empty command line. It must come before the dereference that follows.
  if (m.subcommand == nullptr) return missing_subcommand();
  // The reader looks at the nested matches, so the ids below are those of extract, check, charset
  // or codegen and not of i18n itself.
  Reader r(*m.subcommand);
  const std::string& name = m.subcommand_name;
  I18nArgs args;
  // Each branch fills a local record and then moves it into args.command, which also switches the
  // variant to that alternative.
  if (name == "extract") {
    I18nExtract e;
    e.scenes = r.paths("scenes");
    e.output = r.path_opt("output");
    e.merge = r.path_opt("merge");
    e.locale = r.text("locale");
    e.include_literals = r.flag("include_literals");
    args.command = std::move(e);
  } else if (name == "check") {
    I18nCheck c;
    c.i18n = r.path("i18n");
    c.scenes = r.paths("scenes");
    c.fallback = r.text_opt("fallback");
    c.strict_overflow = r.flag("strict_overflow");
    c.format = r.text("format");
    args.command = std::move(c);
  } else if (name == "charset") {
    I18nCharset c;
    c.i18n = r.path("i18n");
    c.locales = r.texts("locales");
    c.expand_arabic_forms = r.flag("expand_arabic_forms");
    c.output = r.path_opt("output");
    args.command = std::move(c);
  } else if (name == "codegen") {
    I18nCodegen c;
    c.i18n = r.path("i18n");
    c.output = r.path("output");
    c.prefix = r.text("prefix");
    c.fallback = r.text_opt("fallback");
    c.pre_shape_rtl = r.flag("pre_shape_rtl");
    args.command = std::move(c);
  } else {
    // Returns before the missing-field check, because no field has been read for an unknown name.
    return invalid_subcommand(name);
  }
  // One check serves the four branches, as they share the reader. For codegen with i18n present
  // but neither output nor prefix, it reports output, which is read first.
  return record_or_missing(r, Commands{std::move(args)});
}

/// A subcommand's record filled from its matches, or the first required field it misses.
template <typename Record>
CommandsResult read_record(const Matches& m) {
  // The steps must stay in this order: read_fields fills both the record and the reader's note of
  // a missing field, and only then can the record be moved out or refused.
  Reader reader(m);
  Record record;
  read_fields(reader, record);
  return record_or_missing(reader, Commands{std::move(record)});
}

// Each subcommand's name in the command table beside the record it fills. A row names its
// record by type, so the rows keep no order in step with the variant or the table.
struct SubcommandRow {
  std::string_view name;
  // Hides the record type behind one signature, so rows for unrelated records can sit in a single
  // array.
  CommandsResult (*read)(const Matches&);
};

// The names must match the parsed subcommand names exactly, hyphens included. Most rows use
// read_record with one type; i18n points to its own function because it has to choose among four
// records first.
constexpr std::array kSubcommandRows{
    SubcommandRow{"authoring", read_record<Authoring>},
    SubcommandRow{"asset-info", read_record<AssetInfo>},
    SubcommandRow{"features", read_record<FeaturesArgs>},
    SubcommandRow{"bundle-info", read_record<BundleInfoArgs>},
    SubcommandRow{"assets", read_record<Assets>},
    SubcommandRow{"compatibility", read_record<Compatibility>},
    SubcommandRow{"doctor", read_record<Doctor>},
    SubcommandRow{"diagnose", read_record<Diagnose>},
    SubcommandRow{"bundle", read_record<Bundle>},
    SubcommandRow{"runtime-link", read_record<RuntimeLink>},
    SubcommandRow{"font-link", read_record<FontLink>},
    SubcommandRow{"pack", read_record<Pack>},
    SubcommandRow{"compile", read_record<Compile>},
    SubcommandRow{"build", read_record<Build>},
    SubcommandRow{"svg-info", read_record<SvgInfo>},
    SubcommandRow{"schema", read_record<Schema>},
    SubcommandRow{"analyze", read_record<Analyze>},
    SubcommandRow{"docs", read_record<Docs>},
    SubcommandRow{"inventory", read_record<Inventory>},
    SubcommandRow{"cards", read_record<Cards>},
    SubcommandRow{"api", read_record<Api>},
    SubcommandRow{"verify", read_record<VerifyArgs>},
    SubcommandRow{"bundle-diff", read_record<BundleDiffArgs>},
    SubcommandRow{"image-audit", read_record<ImageAuditArgs>},
    SubcommandRow{"oxa-convert", read_record<OxaConvertArgs>},
    SubcommandRow{"oxa4-export", read_record<Oxa4ExportArgs>},
    SubcommandRow{"i18n", read_i18n},
    SubcommandRow{"migrate-scan", read_record<MigrateScanArgs>},
    SubcommandRow{"daemon", read_record<Daemon>},
};
// Compares counts only, so it catches a variant alternative added without a row. Two rows for the
// same record, or a misspelled name, would still compile.
static_assert(kSubcommandRows.size() == std::variant_size_v<Commands>, "one row per record");

}  // namespace

std::expected<Commands, MappingError> commands_from_arg_matches(const Matches& root) {
  if (root.subcommand == nullptr) return missing_subcommand();
  const std::string& name = root.subcommand_name;
  const Matches& sub = *root.subcommand;
  // A value under the empty id means the name came from elsewhere.
  if (sub.values("") != nullptr) return invalid_subcommand(name);
  // The first row with an equal name wins, so a duplicate name further down would never be
  // reached.
  for (const SubcommandRow& row : kSubcommandRows)
    if (row.name == name) return row.read(sub);
  return invalid_subcommand(name);
}

// Reads the root matches, not those of the subcommand. The temporary Reader is fine because the
// number is returned by value, and nullopt covers both an absent option and one that is not a
// decimal number.
std::optional<std::uint64_t> encoding_cache_bytes_from(const Matches& root) {
  return Reader(root).u64_opt("encoding_cache_bytes");
}

}  // namespace kav::cli
