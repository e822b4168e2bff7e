/*
 * Pins down how a compile context is written as text, read back, stored on disk and checked
 * against the running compiler. The tests start from one sample record and its exact expected
 * text, so a change to the record's fields, defaults or key order has to be made in both places.
 * Parsing tests edit that text, or the JSON value parsed from it, and expect precise messages.
 * Validation tests edit the record itself and compare it with a fixed compiler report. The disk
 * tests share a fixture that provides a scratch directory.
 */
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/context/context.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/workspace.h"
#include "compiler/support/path.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

using nlohmann::json;

// This compiler's identity as the tests pretend it.
json test_report() {
  // These values are fixed, so the expectations do not move with the real compiler's version.
  // validate_compile_context receives this report as the running compiler's side of the
  // comparison.
  return json::parse(R"({"kavc_version": "0.13.0", "build_commit": "unknown",
    "formats": {"ksb": [1, 0]}, "format_variants": ["base"], "config": {"tile": 64},
    "requirements_version": 1, "kmd_runtime_abi": 2})");
}

// Sets only some members and leaves the rest at their defaults, which kSampleText then spells out:
// slot limits such as list_max_slots 32, and zero for the project limits not assigned here.
CompileContext sample_context() {
  CompileContext c;
  json compiler = test_report();
  // Differs from the "unknown" in test_report on purpose of the comparison: build_commit is not in
  // kCompilerIdentityKeys, so the unedited sample must still validate.
  compiler["build_commit"] = "0123456789abcdef0123456789abcdef01234567";
  c.compiler.emplace(compiler);
  c.scenes = {"/app/ui/main.json", "/app/ui/settings.json"};
  // The keys are given out of alphabetical order, yet kSampleText has name before pixel_format,
  // because nlohmann::json keeps object keys sorted. The declared order applies to the record's
  // own members, not to the contents of compiler and profile.
  c.profile.emplace(json{{"pixel_format", "rgb565"}, {"name", "board"}});
  c.project_limits.scene_count = 3;
  c.project_limits.asset_anims = 4;
  c.passes.rect_merge = false;
  c.deployable = true;
  c.artifacts = {"/out/app.kavb", "/out/app.api.json", "/out/app.h"};
  return c;
}

// The exact bytes expected for sample_context, final line feed included. The two unset optionals
// differ: components_dir is written as null, while localization has no key at all.
constexpr std::string_view kSampleText = R"({
  "schema_version": 1,
  "compiler": {
    "build_commit": "0123456789abcdef0123456789abcdef01234567",
    "config": {
      "tile": 64
    },
    "format_variants": [
      "base"
    ],
    "formats": {
      "ksb": [
        1,
        0
      ]
    },
    "kavc_version": "0.13.0",
    "kmd_runtime_abi": 2,
    "requirements_version": 1
  },
  "scenes": [
    "/app/ui/main.json",
    "/app/ui/settings.json"
  ],
  "profile": {
    "name": "board",
    "pixel_format": "rgb565"
  },
  "slot_limits": {
    "list_max_slots": 32,
    "list_text_slots": 4,
    "instance_states_per_slot": 8,
    "max_dynamic_image_targets": 32,
    "max_font_packs": 32
  },
  "project_limits": {
    "scene_count": 3,
    "list_count": 0,
    "list_max_slots": 0,
    "list_text_slots": 0,
    "text_slots": 0,
    "dynamic_image_slots": 0,
    "component_instances": 0,
    "stack_view_max_depth": 0,
    "glyph_run_slots": 0,
    "instance_states_per_slot": 0,
    "asset_anims": 4
  },
  "passes": {
    "occlusion_cull": true,
    "redundant_fill_cull": true,
    "rect_merge": false,
    "static_bake": true
  },
  "components_dir": null,
  "deployable": true,
  "artifacts": {
    "bundle": "/out/app.kavb",
    "api_json": "/out/app.api.json",
    "api_header": "/out/app.h"
  }
}
)";

// Gives each disk test its own fixture object, since GoogleTest builds a new one for every TEST_F,
// with helpers that prepare and inspect files without going through the code under test.
class ContextFiles : public ::testing::Test {
 protected:
  // Makes parent directories as needed and returns the full path, so a call can be passed straight
  // to a reader. The unnamed stream is destroyed at the end of its statement, which flushes and
  // closes the file before the path is returned.
  std::string write(const std::string& relative, const std::string& text) {
    const std::filesystem::path path = dir_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  // Reads raw bytes, with no line-ending translation. A file that cannot be opened gives an empty
  // string, so a comparison with nonempty text also proves that the file exists.
  static std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Must stay declared before dir_: members are initialized in declaration order, and dir_ takes
  // its value from scratch_.root().
  testing::TempDir scratch_;
  std::filesystem::path dir_ = scratch_.root();
};

// Compares the whole text instead of parsing it, since parsing would hide changes in key order,
// indentation or the final line feed.
TEST(CompileContextText, IsPrettyJsonInDeclaredKeyOrder) {
  auto text = compile_context_text(sample_context());
  ASSERT_TRUE(text.has_value()) << text.error().message();
  EXPECT_EQ(*text, kSampleText);
}

TEST(CompileContextText, LocalizationAndComponentsDirectory) {
  CompileContext c = sample_context();
  c.scenes.clear();
  c.components_dir = "/app/components";
  c.localization = Localization{"/app/i18n", "de", std::nullopt, true};
  auto text = compile_context_text(c);
  ASSERT_TRUE(text.has_value());
  // The line feed and two spaces in the pattern tie the match to a top-level member, and an empty
  // list must stay on one line as [].
  EXPECT_NE(text->find("\n  \"scenes\": [],\n"), std::string::npos) << *text;
  // One search over adjoining members proves their order as well: localization sits between
  // deployable and artifacts. Inside it an unset fallback locale is written as null, although an
  // unset localization is left out.
  EXPECT_NE(text->find("\n  \"components_dir\": \"/app/components\",\n  \"deployable\": true,\n"
                       "  \"localization\": {\n    \"catalog\": \"/app/i18n\",\n    \"locale\": \"de\",\n"
                       "    \"fallback_locale\": null,\n    \"strict\": true\n  },\n  \"artifacts\": {\n"),
            std::string::npos)
      << *text;
}

TEST(CompileContextText, RoundTripsThroughTheReader) {
  CompileContext with_everything = sample_context();
  with_everything.components_dir = "/app/components";
  with_everything.localization = Localization{"/app/i18n", "de", "en", false};
  CompileContext empty_scenes = sample_context();
  empty_scenes.scenes.clear();
  CompileContext null_values = sample_context();
  // A stored JSON null has to come back as a held null, not as an absent value, or the equality
  // below fails.
  null_values.compiler.emplace(nullptr);
  // The profile is kept as arbitrary JSON at this stage, so even an array that mixes integers and
  // a fraction must survive. Only validation or profile resolution looks inside it.
  null_values.profile.emplace(json::array({1, 2.5, -3}));
  for (const CompileContext& c : {sample_context(), with_everything, empty_scenes, null_values}) {
    auto text = compile_context_text(c);
    ASSERT_TRUE(text.has_value());
    auto back = parse_compile_context(*text);
    ASSERT_TRUE(back.has_value()) << back.error().message();
    EXPECT_EQ(*back, c);
    // Writing the parsed record again must give identical bytes, which also catches a difference
    // that the record's equality would not show.
    EXPECT_EQ(*compile_context_text(*back), *text);
  }
}

// Leaves out components_dir, which the writer puts down as null, then adds a localization without
// fallback_locale. Both omissions must read as no value. dump() sorts the keys, with artifacts
// first, so the reader is also shown to accept an order other than the declared one.
TEST(CompileContextText, AbsentOptionalsReadAsNone) {
  json value = json::parse(kSampleText);
  value.erase("components_dir");
  auto back = parse_compile_context(value.dump());
  ASSERT_TRUE(back.has_value()) << back.error().message();
  EXPECT_FALSE(back->components_dir.has_value());
  EXPECT_FALSE(back->localization.has_value());
  value["localization"] = {{"catalog", "/c"}, {"locale", "fr"}, {"strict", false}};
  back = parse_compile_context(value.dump());
  ASSERT_TRUE(back.has_value()) << back.error().message();
  EXPECT_EQ(back->localization, (Localization{"/c", "fr", std::nullopt, false}));
}

// Each case edits a parsed copy of the sample and names the exact refusal. These are failures of
// shape and type, reported with kind Json before any validation. Integers are bounded by u32, so
// 4294967296, one above the maximum of 4294967295, is refused, and 1.0 is refused as a floating
// point number even though its value is whole.
TEST(ParseCompileContext, RefusesWhatIsNotExactlyTheRecord) {
  struct Case {
    const char* label;
    void (*edit)(json&);
    std::string message;  // without the position suffix
  };
  const Case cases[] = {
      {"extra top-level key", [](json& v) { v["notes"] = "x"; },
       "unknown field `notes`, expected one of `schema_version`, `compiler`, `scenes`, `profile`, `slot_limits`, "
       "`project_limits`, `passes`, `components_dir`, `deployable`, `localization`, `artifacts`"},
      {"extra key in passes", [](json& v) { v["passes"]["fast"] = true; },
       "unknown field `fast`, expected one of `occlusion_cull`, `redundant_fill_cull`, `rect_merge`, `static_bake`"},
      {"extra key in artifacts", [](json& v) { v["artifacts"]["map"] = "/m"; },
       "unknown field `map`, expected one of `bundle`, `api_json`, `api_header`"},
      {"extra key in slot_limits", [](json& v) { v["slot_limits"]["x"] = 1; },
       "unknown field `x`, expected one of `list_max_slots`, `list_text_slots`, `instance_states_per_slot`, "
       "`max_dynamic_image_targets`, `max_font_packs`"},
      {"missing passes", [](json& v) { v.erase("passes"); }, "missing field `passes`"},
      {"missing compiler and passes", [](json& v) { v.erase("passes"); v.erase("compiler"); },
       "missing field `compiler`"},
      {"static_bake missing", [](json& v) { v["passes"].erase("static_bake"); }, "missing field `static_bake`"},
      {"missing locale", [](json& v) { v["localization"] = {{"catalog", "/c"}, {"strict", true}}; },
       "missing field `locale`"},
      {"schema -1", [](json& v) { v["schema_version"] = -1; }, "invalid value: integer `-1`, expected u32"},
      {"schema 1.5", [](json& v) { v["schema_version"] = 1.5; }, "invalid type: floating point `1.5`, expected u32"},
      {"schema 1.0", [](json& v) { v["schema_version"] = 1.0; }, "invalid type: floating point `1.0`, expected u32"},
      {"schema too large", [](json& v) { v["schema_version"] = 4294967296u; },
       "invalid value: integer `4294967296`, expected u32"},
      {"slot 2^32", [](json& v) { v["slot_limits"]["list_max_slots"] = 4294967296u; },
       "invalid value: integer `4294967296`, expected u32"},
      {"scene number", [](json& v) { v["scenes"] = json::array({"/a.json", 3}); },
       "invalid type: integer `3`, expected a string"},
      {"deployable string", [](json& v) { v["deployable"] = "yes"; },
       "invalid type: string \"yes\", expected a boolean"},
      {"passes as string", [](json& v) { v["passes"] = "all"; },
       "invalid type: string \"all\", expected struct PassOptions"},
      {"artifacts as number", [](json& v) { v["artifacts"] = 1; },
       "invalid type: integer `1`, expected struct ContextArtifacts"},
      {"root as string", [](json& v) { v = "context"; },
       "invalid type: string \"context\", expected struct CompileContext"},
      {"short slot array", [](json& v) { v["slot_limits"] = json::array({1, 2, 3, 4}); },
       "invalid length 4, expected struct SlotLimits with 5 elements"},
      {"short passes array", [](json& v) { v["passes"] = json::array({true}); },
       "invalid length 1, expected struct PassOptions with 4 elements"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Parsed anew for each case, so one edit cannot leak into the next.
    json value = json::parse(kSampleText);
    c.edit(value);
    auto got = parse_compile_context(value.dump());
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind(), CompileContextErrorKind::Json);
    const std::string& message = got.error().message();
    EXPECT_TRUE(message.starts_with(c.message + " at line 1 column ")) << message;
  }
}

// Records may also be given as arrays, with values in declared member order and no keys. The
// lengths are strict, as the cut-down array below shows.
TEST(ParseCompileContext, ArrayFormsAndTrailingText) {
  json value = json::parse(kSampleText);
  value["passes"] = json::array({true, false, true, false});
  value["slot_limits"] = json::array({1, 2, 3, 4, 5});
  auto got = parse_compile_context(value.dump());
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(got->passes, (PassOptions{true, false, true, false}));
  EXPECT_EQ(got->slot_limits, (SlotLimits{1, 2, 3, 4, 5}));

  json positional = json::array();
  for (const char* key : {"schema_version", "compiler", "scenes", "profile", "slot_limits", "project_limits",
                          "passes", "components_dir", "deployable"})
    positional.push_back(value[key]);
  // The position must be filled even when there is no localization: nine keyed values, this null
  // and the artifacts make the 11 elements the reader asks for.
  positional.push_back(nullptr);  // localization
  positional.push_back(value["artifacts"]);
  got = parse_compile_context(positional.dump());
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(got->scenes.size(), 2u);

  // Drops the artifacts and leaves 10 elements, which is an error of length and not a missing
  // field.
  positional.erase(positional.size() - 1);
  got = parse_compile_context(positional.dump());
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().message().starts_with("invalid length 10, expected struct CompileContext with 11 elements"))
      << got.error().message();

  // A second JSON value after the record is refused, whereas the whitespace appended in the next
  // step is accepted.
  got = parse_compile_context(std::string(kSampleText) + "{}");
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().message().starts_with("trailing characters at line ")) << got.error().message();

  got = parse_compile_context(std::string(kSampleText) + " \r\n\t");
  EXPECT_TRUE(got.has_value());
}

TEST(ParseCompileContext, DuplicateKeys) {
  std::string text(kSampleText);
  // Edits the raw text because a json object cannot hold the same key twice. The 18 is the length
  // of the matched text: 12 for the quoted key, 2 for the colon and space, 4 for true.
  text.replace(text.find("\"deployable\": true"), 18, "\"deployable\": true, \"deployable\": true");
  auto got = parse_compile_context(text);
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().message().starts_with("duplicate field `deployable` at line ")) << got.error().message();
}

TEST_F(ContextFiles, WriteAndReadBack) {
  const std::filesystem::path path = dir_ / "app.context.json";
  ASSERT_TRUE(write_compile_context(sample_context(), path).has_value());
  EXPECT_EQ(slurp(path), kSampleText);
  auto back = read_compile_context(path, FileReads());
  ASSERT_TRUE(back.has_value()) << back.error().message();
  EXPECT_EQ(*back, sample_context());
}

TEST_F(ContextFiles, InvalidPathTextLeavesTheOldFile) {
  const std::string path = write("app.context.json", "old");
  CompileContext c = sample_context();
  // The byte 0xff never occurs in valid UTF-8, so this path cannot be put into JSON text.
  c.scenes.push_back(std::filesystem::path(std::string("/app/\xff.json")));
  auto got = write_compile_context(c, path);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(),
            (CompileContextError{CompileContextError::Json{JsonError{"path contains invalid UTF-8 characters"}}}));
  // The text has to be built in full before the file is opened for replacement; otherwise the
  // earlier contents would be lost.
  EXPECT_EQ(slurp(path), "old");

  c = sample_context();
  // Covers the catalog path too, this time with 0xc3, which starts a two-byte sequence that is
  // never completed.
  c.localization = Localization{std::string("/i18n/\xc3"), "de", std::nullopt, false};
  EXPECT_EQ(write_compile_context(c, path).error().message(), "path contains invalid UTF-8 characters");
}

TEST_F(ContextFiles, WriteGoesToTheDiskEvenWithAWorkspaceInstalled) {
  auto workspace = std::make_shared<VirtualWorkspace>();
  // Alive during the write but not passed to it. The workspace must record no output, and a plain
  // FileReads must find the file on the disk.
  const FileReads reads(workspace);
  const std::filesystem::path path = dir_ / "app.context.json";
  ASSERT_TRUE(write_compile_context(sample_context(), path).has_value());
  EXPECT_TRUE(workspace->outputs.empty());
  auto back = read_compile_context(path, FileReads());
  ASSERT_TRUE(back.has_value()) << back.error().developer_form();
  EXPECT_EQ(*back, sample_context());
}

TEST_F(ContextFiles, ReadAndWriteFailures) {
  auto missing = read_compile_context(dir_ / "absent.context.json", FileReads());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), CompileContextErrorKind::Io);

  // The bad byte is reported as an Io error of kind InvalidData, not as a Json error, so the
  // encoding is checked before parsing begins.
  auto binary = read_compile_context(write("bad.context.json", "{\"a\xff\": 1}"), FileReads());
  ASSERT_FALSE(binary.has_value());
  // The failure names the file: the system's text alone does not say which.
  EXPECT_EQ(binary.error(),
            (CompileContextError{CompileContextError::Io{
                Error{ErrorKind::InvalidData,
                      "cannot read compile context " + display_path(dir_ / "bad.context.json") +
                          ": stream did not contain valid UTF-8",
                      0}}}));

  // No parent directories are created.
  auto no_dir = write_compile_context(sample_context(), dir_ / "missing" / "app.context.json");
  ASSERT_FALSE(no_dir.has_value());
  EXPECT_EQ(no_dir.error().kind(), CompileContextErrorKind::Io);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));

  // A folder where the context goes is told as the one writer tells it, naming the file.
  const std::filesystem::path taken = dir_ / "taken.context.json";
  // Filling the directory lets the last check show that the refused write left it and its contents
  // in place.
  std::filesystem::create_directories(taken / "inside");
  auto in_the_way = write_compile_context(sample_context(), taken);
  ASSERT_FALSE(in_the_way.has_value());
  EXPECT_EQ(in_the_way.error().message(),
            "cannot write compile context " + display_path(taken) + ": a directory is in the way");
  EXPECT_TRUE(std::filesystem::is_directory(taken / "inside"));
}

// Edits the record rather than its text, so these cases reach validation without the reader. Two
// of them break two rules at once to fix the order: the schema is reported before the paths, and
// the profile before the slot capacities. A null compiler is reported under kavc_version, the
// first identity key. A requirements_version of 1.0 must count as different from 1, although
// nlohmann::json's own equality treats them as equal.
TEST(ValidateCompileContext, ChecksInOrder) {
  struct Case {
    const char* label;
    void (*edit)(CompileContext&);
    CompileContextErrorKind kind;
    std::string message;  // empty: valid
  };
  const std::string paths_message =
      "compile context requires nonempty absolute scene paths and an absolute components directory";
  const std::string l10n_message = "compile context localization needs an absolute catalog path and a locale";
  const std::string slot_message = "compile context slot capacities must be in 1..65535";
  auto mismatch = [](const char* key) {
    return std::string("compile context ") + key +
           " differs from this compiler; use the compiler selected by the build, or rebuild with the intended "
           "toolchain";
  };
  using K = CompileContextErrorKind;
  const Case cases[] = {
      {"valid", [](CompileContext&) {}, K::Invalid, ""},
      {"schema 2 before paths", [](CompileContext& c) { c.schema_version = 2; c.scenes = {"rel.json"}; }, K::Invalid,
       "unsupported compile context schema 2; expected 1"},
      {"no scenes", [](CompileContext& c) { c.scenes.clear(); }, K::Invalid, paths_message},
      {"relative scene", [](CompileContext& c) { c.scenes.push_back("ui/x.json"); }, K::Invalid, paths_message},
      {"relative components", [](CompileContext& c) { c.components_dir = "components"; }, K::Invalid, paths_message},
      {"absolute components", [](CompileContext& c) { c.components_dir = "/components"; }, K::Invalid, ""},
      {"relative catalog", [](CompileContext& c) { c.localization = Localization{"i18n", "de", {}, false}; },
       K::Invalid, l10n_message},
      {"empty locale", [](CompileContext& c) { c.localization = Localization{"/i18n", "", {}, false}; }, K::Invalid,
       l10n_message},
      {"localization fine", [](CompileContext& c) { c.localization = Localization{"/i18n", "de", "", true}; },
       K::Invalid, ""},
      {"compiler null", [](CompileContext& c) { c.compiler.emplace(nullptr); }, K::CompilerMismatch,
       mismatch("kavc_version")},
      {"compiler lacks formats", [](CompileContext& c) { c.compiler->erase("formats"); }, K::CompilerMismatch,
       mismatch("formats")},
      {"abi differs", [](CompileContext& c) { (*c.compiler)["kmd_runtime_abi"] = 3; }, K::CompilerMismatch,
       mismatch("kmd_runtime_abi")},
      {"number kind differs", [](CompileContext& c) { (*c.compiler)["requirements_version"] = 1.0; },
       K::CompilerMismatch, mismatch("requirements_version")},
      {"build commit and extras", [](CompileContext& c) {
         (*c.compiler)["build_commit"] = "other";
         (*c.compiler)["extra"] = true;
       }, K::Invalid, ""},
      {"profile before slots", [](CompileContext& c) {
         c.profile.emplace(json{{"pixel_format", "yuv"}});
         c.slot_limits.list_max_slots = 0;
       }, K::Profile, "unknown pixel format \"yuv\"; expected rgb565, rgb888 or argb8888"},
      {"profile unknown key", [](CompileContext& c) { (*c.profile)["profile_id"] = 1; }, K::Profile, ""},
      {"slot 0", [](CompileContext& c) { c.slot_limits.list_max_slots = 0; }, K::Invalid, slot_message},
      {"slot 65536", [](CompileContext& c) { c.slot_limits.max_font_packs = 65536; }, K::Invalid, slot_message},
      {"slot bounds", [](CompileContext& c) {
         // Puts both ends of the 1..65535 range in one record; the neighbouring values 0 and 65536
         // are refused by the two cases above.
         c.slot_limits = SlotLimits{1, 65535, 1, 65535, 1};
         c.project_limits = {};
       }, K::Invalid, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CompileContext context = sample_context();
    c.edit(context);
    auto got = validate_compile_context(context, test_report());
    // Success is expected only when the message is empty and the kind is Invalid. The case with an
    // unknown profile key has an empty message but kind Profile, so it must fail, and its text is
    // not compared.
    if (c.message.empty() && c.kind == K::Invalid) {
      EXPECT_TRUE(got.has_value()) << got.error().message();
      continue;
    }
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind(), c.kind);
    if (!c.message.empty()) {
      EXPECT_EQ(got.error().message(), c.message);
    }
    // The field stored in the error must be the same key the message names, since callers can read
    // either one.
    if (const auto* field = std::get_if<CompileContextError::CompilerMismatch>(&got.error().detail)) {
      EXPECT_EQ(mismatch(field->field.c_str()), c.message);
    }
  }
}

TEST(ContextProfileBuilder, ResolvesTheStoredProfile) {
  CompileContext c = sample_context();
  // Replaces the sample's small profile with one in the form profile_context_object stores, so
  // resolving it has to reproduce the name and identifier below.
  c.profile.emplace(profile_context_object(*platform_profile("keltra", "rgb565", PlatformFlags{})));
  auto got = context_profile_builder(c);
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(got->name, "keltra_rgb565_internal");
  EXPECT_EQ(got->profile_id, 1340691471u);
}

}  // namespace
}  // namespace kav
