// The bundle tools run as the built kavc on bundles that kavc pack wrote: bundle-info with and
// without a release declaration, features, runtime-link, font-link, verify, bundle-diff and
// compatibility, and the same tools on corrupted copies of those bundles.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/support/hash.h"
#include "compiler/support/json.h"
#include "compiler/support/test_support.h"
#include "format/common.h"
#include "format/kavb.h"
#include "format/ksb.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Scenes built by tool_scene name this font by its absolute path, so the tests need that file
// installed on the machine that runs them.
const std::string kToolFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The scene is spliced together from raw strings without escaping, so `screen` and `text` must not
// hold quotes or backslashes. `extra` lands right after the label's closing brace, still inside
// the objects array, and so must be empty or start with a comma. With an empty `extra` the array
// holds the label alone.
std::string tool_scene(std::string_view screen, std::string_view text, std::string_view extra = "",
                       int font_size = 16) {
  return R"({"screen":")" + std::string(screen) + R"(","w":160,"h":120,"font":")" + kToolFont +
         R"(","objects":[{"type":"label","name":"title","text":")" + std::string(text) +
         R"(","w":100,"h":20,"fg_color":"#FFFFFF","bind":"title_text","font_size":)" + std::to_string(font_size) +
         "}" + std::string(extra) + "]}";
}

// The leading comma makes this fit the `extra` slot of tool_scene. The relative path matches the
// art/logo.png that ToolProject writes beside its scene files, and the 8 by 6 size matches that
// picture.
const std::string kToolPicture = R"(,{"type":"image","x":4,"y":30,"w":8,"h":6,"image":"art/logo.png"})";

/// A small project of two scenes (one label each, the first with a picture) packed into bundles.
struct ToolProject {
  kav::testing::TempDir temp;
  // Scene files in the order they were first added, which is also the order they take on the
  // command line. Tests lean on this: "home" comes first and is scene 0, "about" is scene 1.
  std::vector<std::string> scenes;

  ToolProject() {
    write_opaque_png(temp / "art" / "logo.png", 8, 6, 0x20, 0x80);
    add("home", tool_scene("home", "Home", kToolPicture));
    add("about", tool_scene("about", "About"));
  }
  // Adding a name a second time rewrites its file and leaves its place in `scenes` alone.
  // BundleDiff uses this to change a scene between two packs without changing its ID.
  void add(std::string_view name, const std::string& text) {
    const fs::path path = temp / (std::string(name) + ".json");
    write_file(path, text);
    // Without this check a rewritten scene would be passed to the tool twice.
    if (std::find(scenes.begin(), scenes.end(), path.string()) == scenes.end()) scenes.push_back(path.string());
  }
  /// Packs the scenes into `name` in the project folder; the test fails when pack does.
  fs::path pack(std::string_view name, std::vector<std::string> more = {}) const {
    const fs::path out = temp / std::string(name);
    std::vector<std::string> args{"pack"};
    args.insert(args.end(), scenes.begin(), scenes.end());
    args.insert(args.end(), {"-o", out.string()});
    // Extra switches go last, after the scenes and the output path, as with the --api-header and
    // --symbol pair in the compile context test.
    args.insert(args.end(), more.begin(), more.end());
    const RunResult r = run_kavc(args);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a path. After a failed pack the caller therefore still gets the path
    // and runs on, so this is the first failure to read in the log.
    EXPECT_EQ(r.status, 0) << r.err;
    return out;
  }
};

// Text that does not parse fails the test with that text in the message, and a null value is
// returned so that the empty result is never dereferenced. It returns a value, so EXPECT is used
// here as well and the calling test goes on.
json parse_tool_output(const std::string& text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : json();
}

// Writes the value little-endian, lowest byte first: 0xFFFFFFC0 becomes C0 FF FF FF. The use of
// at() turns an offset past the end into an exception instead of a stray write.
void tool_put_u32(ByteBuffer& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

// The reading side of tool_put_u32: bytes 2C 01 00 00 give 0x12C, which is 300. The top byte is
// widened to unsigned before its shift, since a byte of 0x80 or more moved up by 24 would not fit
// a signed int. Indexing is unchecked, so four bytes must exist at `at`.
std::uint32_t tool_get_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

/// A container's CRC taken again after a test changed its bytes.
void tool_reseal(std::span<std::uint8_t> container) {
  // The checksum lives in bytes 12 to 15 of the container it covers, so the field is zeroed before
  // the sum is taken. Leaving the old value in place would give a different sum.
  for (int i = 0; i < 4; ++i) container[12 + i] = 0;
  // The sum runs over the whole span, so the caller must pass exactly one container from its first
  // to its last byte. For a member inside a bundle that means a subspan, not the bundle.
  const std::uint32_t crc = crc32(std::span<const std::uint8_t>(container));
  for (int i = 0; i < 4; ++i) container[12 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
}

// Returns the path it was given, so a test can write a damaged copy and name it in one const
// declaration. The bytes are copied as a range, which keeps zero bytes that a C string would end
// at.
fs::path tool_write_copy(const fs::path& path, const ByteBuffer& bytes) {
  write_file(path, std::string(bytes.begin(), bytes.end()));
  return path;
}

TEST(BundleInfo, DescribesAPackedBundleAsTextAndJson) {
  const ToolProject p;
  const fs::path bundle = p.pack("app.kavb");
  const RunResult text = run_kavc({"bundle-info", bundle.string()});
  ASSERT_EQ(text.status, 0) << text.err;
  // The tool reports the canonical path, which can differ from the one passed in when the
  // temporary folder is reached through a symbolic link. The comparison needs the same form.
  const std::string canonical = fs::canonical(bundle).string();
  // The two scenes are "home" and "about", and the one resource is the picture on "home". Size and
  // path are taken from the file system, so this text holds whatever size pack produces.
  EXPECT_TRUE(text.out.starts_with("KAV final bundle inspection: pass\n" + canonical + ": pass\n  " +
                                   std::to_string(fs::file_size(bundle)) + " bytes; 2 scenes; 1 resources\n"))
      << text.out;
  EXPECT_NE(text.out.find("\n  storage: KFB "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\n  font 0: a8 ("), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\n  resource 0:"), std::string::npos) << text.out;
  EXPECT_TRUE(text.out.ends_with(
      "References: pass. Release expectations: not_requested. Codec decoding and device timing were not checked.\n"));

  const RunResult as_json = run_kavc({"bundle-info", bundle.string(), "--format", "json"});
  ASSERT_EQ(as_json.status, 0) << as_json.err;
  const json report = parse_tool_output(as_json.out);
  EXPECT_EQ(report["status"], "pass");
  // The whole object is compared, so an added or missing key fails too. Without a declaration the
  // expectations read "not_requested", which differs from the "not_run" of a check that was asked
  // for but could not take place.
  EXPECT_EQ(report["validation"], json::parse(R"({"codec_decode":"not_run","device":"not_run","references":"pass",
                                                  "release_expectations":"not_requested","structure":"pass"})"));
  const json& entry = report["bundles"][0];
  EXPECT_EQ(entry["path"], canonical);
  EXPECT_EQ(entry["identity"]["bytes"], fs::file_size(bundle));
  EXPECT_EQ(entry["scenes"].size(), 2u);
  // This binding comes from the "bind" entry that tool_scene gives to each title label.
  EXPECT_EQ(entry["scenes"][0]["bindings"][0]["type"], "text");
  for (const json& scene : entry["scenes"])
    for (const json& ref : scene["resource_refs"]) EXPECT_EQ(ref["resolved"], true) << ref;
  // Parsing the output and writing it again must give the same text, which pins the indentation,
  // the key order and the single newline at the end, beyond the values themselves.
  EXPECT_EQ(write_json(report, JsonStyle::Pretty) + "\n", as_json.out);
}

TEST(BundleInfo, ChecksBundlesAgainstAReleaseDeclaration) {
  const ToolProject p;
  // The test does not create the "out" folder itself, so pack has to make it for the run to
  // succeed.
  const fs::path bundle = p.pack("out/app.kavb");
  // The declaration below states the real size and the CRC stored at byte 12, both read from the
  // packed file. Fixed numbers would go stale with any change to the packed bytes.
  const ByteBuffer bytes = read_bytes(bundle);
  const fs::path declaration = p.temp / "release.json";
  // A declaration that agrees with the bundle on every point. One kfb member is enough for both
  // scenes, because both labels use the same font at size 16. The bundle path is relative and the
  // file lies beside the "out" folder.
  write_file(declaration, R"({"schema_version":1,"bundles":[{"path":"out/app.kavb",
      "identity":{"bytes":)" + std::to_string(bytes.size()) + R"(,"crc32":)" + std::to_string(tool_get_u32(bytes, 12)) +
                              R"(},"scenes":[0,1],
      "members":[{"kind":"ksb","id":0},{"kind":"ksb","id":1},{"kind":"kfb","id":0},{"kind":"krb","id":0},
                 {"kind":"requirements","id":0}],
      "bindings":[{"scene_id":0,"bind_id":0,"bind_type":"text"}]}]})");
  // Without bundle paths the declared bundles are the inputs.
  const RunResult pass = run_kavc({"bundle-info", "--expect", declaration.string()});
  EXPECT_EQ(pass.status, 0) << pass.out << pass.err;
  EXPECT_NE(pass.out.find("Release expectations: pass."), std::string::npos) << pass.out;

  // Five claims are wrong here, one for each diagnostic below: the CRC of 7, the scene list
  // without scene 1, the binding type "i32" where the bundle has "text", a binding in a scene 5
  // that does not exist, and a second bundle that is not among the inputs.
  write_file(declaration, R"({"schema_version":1,"bundles":[{"path":"out/app.kavb","identity":{"crc32":7},
      "scenes":[0],"bindings":[{"scene_id":0,"bind_id":0,"bind_type":"i32"},{"scene_id":5,"bind_id":1}]},
      {"path":"out/missing.kavb"}]})");
  // This time the bundle is also named on the command line, so the inputs no longer come from the
  // declaration. That is why out/missing.kavb is reported as not supplied rather than as a file
  // that cannot be read.
  const RunResult fail = run_kavc({"bundle-info", "--expect", declaration.string(), bundle.string(), "--format", "json"});
  EXPECT_EQ(fail.status, 1);
  EXPECT_EQ(fail.err, "Error: final bundle validation failed (5 diagnostics)\n");
  const json report = parse_tool_output(fail.out);
  const std::string canonical = fs::canonical(bundle).string();
  std::vector<std::pair<std::string, std::string>> findings;
  for (const json& finding : report["diagnostics"]) findings.emplace_back(finding["code"], finding["path"]);
  // The findings are compared as an ordered list, so both the set of codes and their sequence are
  // fixed: the finding about the inputs comes first, then those about the bundle itself. The index
  // lookups below rest on that sequence.
  EXPECT_EQ(findings, (std::vector<std::pair<std::string, std::string>>{
                          {"KAVC-BUNDLE-INPUT", "/bundles"},
                          {"KAVC-BUNDLE-IDENTITY", "/identity/crc32"},
                          {"KAVC-BUNDLE-SCENES", "/scenes"},
                          {"KAVC-BUNDLE-BINDING", "/scenes/0/bindings/0/type"},
                          {"KAVC-BUNDLE-BINDING", "/scenes/5/bindings/1"}}));
  EXPECT_EQ(report["diagnostics"][0]["message"], "declared bundle was not supplied");
  EXPECT_EQ(report["diagnostics"][2]["message"], "expected exact scene IDs {0}, observed {0, 1}");
  EXPECT_EQ(report["bundles"][0]["status"], "fail");
  EXPECT_EQ(report["validation"]["release_expectations"], "fail");
}

TEST(BundleInfo, CorruptedCopiesAreReportedAndTheRunGoesOn) {
  const ToolProject p;
  const fs::path bundle = p.pack("app.kavb");
  const ByteBuffer good = read_bytes(bundle);
  // One byte short is enough, because the container then no longer has the size its header states.
  // The message shows that this is caught ahead of the CRC.
  ByteBuffer truncated(good.begin(), good.end() - 1);
  ByteBuffer flipped = good;
  // Changes the stored CRC and leaves the content alone, so the sum over the bundle no longer
  // matches the field.
  flipped[12] ^= 0x01;
  // The first member's offset past the end of the bundle, with the CRC taken again.
  ByteBuffer past_end = good;
  // The directory entries start at byte 32, so this overwrites the offset field of the first one.
  // The value lies far beyond the end of so small a bundle.
  tool_put_u32(past_end, 32 + kavb::bundle_entry::offset.offset, 0xFFFFFFC0u);
  // Without a fresh CRC the copy would be refused for its checksum, and the layout check this case
  // is meant for would never be reached.
  tool_reseal(past_end);
  // A scene member of a format version newer than this compiler reads.
  ByteBuffer newer = good;
  // Offset and size of the first member, read from its directory entry at byte 32. In a packed
  // bundle that member is a scene, which is why the message speaks of KSB1.
  const std::size_t scene_at = tool_get_u32(good, 32 + 4);
  const std::size_t scene_size = tool_get_u32(good, 32 + 8);
  // Byte 6 of the member holds its minor version, so the reader meets version 2.99.
  newer[scene_at + 6] = 99;
  // The member is resealed before the bundle, and the order matters: the outer sum covers the
  // member's bytes, including its CRC field. Done the other way round, the bundle's CRC would be
  // out of date again.
  tool_reseal(std::span<std::uint8_t>(newer).subspan(scene_at, scene_size));
  tool_reseal(newer);
  struct Case {
    std::string name;
    ByteBuffer bytes;
    std::string message;
  };
  // Each message is checked three times in the loop, through bundle-info, bundle-diff and
  // runtime-link. They must agree on the reason while each wraps it in its own form.
  const Case cases[] = {
      {"truncated", truncated, "invalid container identity or size"},
      {"flipped crc", flipped, "container CRC mismatch"},
      {"offset past the end", past_end, "invalid bundle member layout"},
      {"newer scene format", newer,
       "unsupported KSB1 container version 2.99; this KAVC supports 2.0 through 2." +
           std::to_string(format_max_minor(format_catalog().ksb, 2)) + "; select a KAVC that supports the input format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path copy = tool_write_copy(p.temp / "bad.kavb", c.bytes);
    // A good bundle goes in beside the damaged one, to show that one unreadable input neither
    // stops the run nor hides the result of the other.
    const RunResult r = run_kavc({"bundle-info", bundle.string(), copy.string(), "--format", "json"});
    EXPECT_EQ(r.status, 1);
    const json report = parse_tool_output(r.out);
    EXPECT_EQ(report["validation"]["structure"], "fail");
    // References are reported as not run instead of failed: they are not judged once the structure
    // of an input is broken.
    EXPECT_EQ(report["validation"]["references"], "not_run");
    // ASSERT, because the lines below index the first diagnostic. The exact count also shows that
    // one fault gives one finding and no follow-on errors.
    ASSERT_EQ(report["diagnostics"].size(), 1u);
    EXPECT_EQ(report["diagnostics"][0]["code"], "KAVC-BUNDLE-INVALID");
    EXPECT_EQ(report["diagnostics"][0]["message"], c.message);
    // The good bundle is still inspected; "app.kavb" sorts before "bad.kavb".
    EXPECT_EQ(report["bundles"][0]["status"], "pass");
    // An entry that could not be read holds its path and status and nothing else. The whole object
    // is compared, so half-read details such as scenes would fail here.
    EXPECT_EQ(report["bundles"][1], json({{"path", fs::canonical(copy).string()}, {"status", "fail"}}));

    const RunResult diff = run_kavc({"bundle-diff", bundle.string(), copy.string()});
    EXPECT_EQ(diff.status, 1);
    // bundle-diff gives the same reason as a cause below its own line, while runtime-link, checked
    // next, puts path and reason on one line.
    EXPECT_EQ(diff.err, "Error: failed to inspect " + copy.string() + "\n\nCaused by:\n    " + c.message + "\n");
    const RunResult features = run_kavc({"runtime-link", copy.string(), "-o", (p.temp / "l.S").string(), "--report",
                                         (p.temp / "l.json").string()});
    EXPECT_EQ(features.status, 1);
    EXPECT_EQ(features.err, "Error: " + copy.string() + ": " + c.message + "\n");
  }
}

TEST(BundleInfo, ARunThatCannotStartStillWritesItsReport) {
  const ToolProject p;
  const fs::path bundle = p.pack("app.kavb");
  // The second argument names the same file with a "." step in its path, so comparing the
  // arguments as plain text would miss the duplicate.
  const RunResult twice =
      run_kavc({"bundle-info", bundle.string(), (p.temp / "." / "app.kavb").string()}, RunOptions{});
  EXPECT_EQ(twice.status, 1);
  EXPECT_EQ(twice.err, "Error: final bundle validation could not start: duplicate input bundle path\n");
  // The report is still written in full to standard output, while the error line goes to standard
  // error. A caller that reads just the report can thus tell that the run failed.
  EXPECT_EQ(twice.out,
            "KAV final bundle inspection: fail\n"
            "KAVC-BUNDLE-INPUT : duplicate input bundle path\n"
            "References: not_run. Release expectations: not_requested. Codec decoding and device timing were not "
            "checked.\n");
  const fs::path declaration = p.temp / "release.json";
  // The path is valid here, so the unknown key "name" is the one reason to refuse the declaration.
  // Unknown fields are errors and are not skipped.
  write_file(declaration, R"({"schema_version":1,"bundles":[{"path":"app.kavb","name":"x"}]})");
  const RunResult bad = run_kavc({"bundle-info", "--expect", declaration.string(), "--format", "json"});
  EXPECT_EQ(bad.status, 1);
  const json report = parse_tool_output(bad.out);
  EXPECT_EQ(report["diagnostics"][0]["code"], "KAVC-BUNDLE-DECLARATION");
  EXPECT_EQ(report["diagnostics"][0]["source"], declaration.string());
  // The comparison stops after the first expected field, so the list may grow without breaking the
  // test.
  EXPECT_TRUE(report["diagnostics"][0]["message"].get<std::string>().starts_with(
      "invalid release declaration " + declaration.string() + ": unknown field `name`, expected one of `path`"));
  EXPECT_EQ(report["validation"]["release_expectations"], "not_run");
}

/// A build configuration with every switch on, except those named.
fs::path tool_tekopts(const fs::path& path, const std::vector<std::string>& off = {}) {
  json config = json::object();
  for (const char* key : {"MUB_KAV_ENABLE_JPEG", "MUB_KAV_ENABLE_PNG", "MUB_KAV_ENABLE_OXA",
                          "MUB_KAV_ENABLE_REFERENCE_RENDERER", "MUB_KAV_ENABLE_VECTOR", "MUB_KAV_ENABLE_PROCEDURAL",
                          "MUB_KAV_ENABLE_ANIM_DEFLATE", "MUB_KAV_ENABLE_IMAGE_WARP"})
    config[key] = true;
  // Runs after every switch was set to true, so a name given in `off` wins. A name that is not in
  // the list above would be added as a new key set to false.
  for (const std::string& key : off) config[key] = false;
  write_file(path, write_json(config, JsonStyle::Pretty));
  return path;
}

TEST(Features, ExplainsWhichRuntimeModulesTheBundlesNeed) {
  const ToolProject p;
  const fs::path bundle = p.pack("app.kavb");
  const fs::path tekopts = tool_tekopts(p.temp / "tekopts.json", {"MUB_KAV_ENABLE_OXA"});
  // The bundle is passed twice and the run still succeeds, unlike bundle-info, which refuses a
  // duplicate input. With "none" the runtime needs count as declared, which the heading of the
  // report then states.
  const RunResult text = run_kavc({"features", bundle.string(), bundle.string(), "--tekopts", tekopts.string(), "--runtime", "none"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_TRUE(text.out.starts_with("KAV link feature report (read-only)\nRuntime requirements: explicitly declared\n\n"
                                   "jpeg: candidate (CONFIG_MUB_KAV_ENABLE_JPEG)\n"))
      << text.out;
  EXPECT_NE(text.out.find("\noxa: disabled (CONFIG_MUB_KAV_ENABLE_OXA)\n"), std::string::npos) << text.out;
  // This module has no configuration switch, so the report gives "runtime specialization" where
  // the others name their CONFIG entry.
  EXPECT_NE(text.out.find("\nanim_spans: candidate (runtime specialization)\n"), std::string::npos);

  // No --runtime is given this time. The report then records the declaration as "auto" and marks
  // the runtime needs as not complete.
  const RunResult as_json = run_kavc({"features", bundle.string(), "--tekopts", tekopts.string(), "--format", "json"});
  ASSERT_EQ(as_json.status, 0) << as_json.err;
  const json report = parse_tool_output(as_json.out);
  EXPECT_EQ(report["runtime"], json({{"complete", false}, {"declaration", "auto"}}));
  EXPECT_EQ(report["suggested_settings"], json::array());
  EXPECT_EQ(report["input"].size(), 1u);
  EXPECT_EQ(report["input"][0]["path"], bundle.string());

  // With --check a configuration that covers the bundle prints nothing on standard output.
  EXPECT_EQ(run_kavc({"features", bundle.string(), "--tekopts", tekopts.string(), "--check"}).out, "");

  // "all" declares every module needed outside the bundles, as listing all nine would: a
  // configuration with a switch off cannot cover it, with or without --check, and the link
  // contract refuses the same declaration.
  const std::string refused =
      "Error: runtime needs oxa, disabled by CONFIG_MUB_KAV_ENABLE_OXA=n: declared dynamic/external input; enable it "
      "or remove the resource requirement\n";
  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, std::vector<std::string>{"--check"}}) {
    std::vector<std::string> args{"features", bundle.string(), "--tekopts", tekopts.string(), "--runtime", "all"};
    args.insert(args.end(), extra.begin(), extra.end());
    const RunResult all = run_kavc(args);
    EXPECT_EQ(all.status, 1);
    EXPECT_EQ(all.out, "");
    EXPECT_EQ(all.err, refused);
  }
  // Here the disabled module is named by a switch of its own instead of by a configuration file.
  // The error text must still be the same, down to the CONFIG name.
  const RunResult link =
      run_kavc({"runtime-link", bundle.string(), "-o", (p.temp / "link.S").string(), "--report",
                (p.temp / "link.json").string(), "--dynamic-features", "all", "--disabled-features", "oxa"});
  EXPECT_EQ(link.status, 1);
  EXPECT_EQ(link.err, refused);
  // Neither the contract nor its report may be left behind by a refused run, since a build could
  // otherwise pick up a stale half of the pair.
  EXPECT_FALSE(fs::exists(p.temp / "link.S"));
  EXPECT_FALSE(fs::exists(p.temp / "link.json"));
  // The counterpart of the refusals above: the same "all" declaration is accepted once no switch
  // is off, and each module is then listed as required.
  const RunResult every = run_kavc({"features", bundle.string(), "--tekopts", tool_tekopts(p.temp / "on.json").string(),
                                    "--runtime", "all", "--format", "json"});
  ASSERT_EQ(every.status, 0) << every.err;
  const json every_report = parse_tool_output(every.out);
  for (const json& feature : every_report["features"]) EXPECT_EQ(feature["status"], "required");

  const RunResult missing = run_kavc({"features", bundle.string(), "--tekopts", (p.temp / "none.json").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(missing.err.starts_with("Error: cannot read configuration " + (p.temp / "none.json").string() +
                                      "\n\nCaused by:\n    No such file or directory"))
      << missing.err;
}

TEST(RuntimeLink, WritesTheLinkContractAndItsReport) {
  const ToolProject p;
  const fs::path bundle = p.pack("app.kavb");
  // The "gen" folder does not exist yet, so runtime-link has to create it for both outputs.
  const fs::path assembly = p.temp / "gen" / "link.S";
  const fs::path report = p.temp / "gen" / "link.json";
  const RunResult r = run_kavc({"runtime-link", bundle.string(), "-o", assembly.string(), "--report", report.string(),
                                "--dynamic-features", "none"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string contract = read_file(assembly);
  EXPECT_TRUE(contract.starts_with("/* Generated by kavc runtime-link. */\n")) << contract;
  EXPECT_NE(contract.find("kav_runtime_specialization_check_v1"), std::string::npos);
  const json document = parse_tool_output(read_file(report));
  // The report file ends without a newline, unlike the JSON that bundle-info prints.
  EXPECT_FALSE(read_file(report).ends_with("\n"));
  // A literal version, so this line has to change together with the compiler's version.
  EXPECT_EQ(document["kavc_version"], "0.13.0");
  EXPECT_EQ(document["dynamic_features"], "none");
  EXPECT_EQ(document["inputs"][0]["path"], bundle.string());
  // The summary line on standard output is rebuilt from the report, so the test holds for
  // whichever modules the bundle needs. Retained modules are the keys of an object whose values
  // are the reasons, while removed ones are a plain array of names. Both are joined with ", ".
  std::string retained;
  for (const auto& [name, reasons] : document["retained_features"].items()) retained += (retained.empty() ? "" : ", ") + name;
  std::string removed;
  for (const json& name : document["removed_features"]) removed += (removed.empty() ? "" : ", ") + name.get<std::string>();
  EXPECT_EQ(r.out, "kavc: runtime features [" + retained + "]; removed [" + removed + "]; reasons: " + report.string() + "\n");

  // The contract, its report and the bundles are three things: any two that meet, by any
  // spelling, are refused with one text, which the clash itself follows as its cause, and
  // nothing is written.
  const std::string again = (p.temp / "." / bundle.filename()).string();
  // Nothing creates this folder beforehand. If it exists after a refused run, the tool made
  // folders before it had checked its paths.
  const fs::path fresh = p.temp / "fresh";
  // The three pairs that can meet: contract and bundle, report and bundle, contract and report.
  // The last two use a "." step in one path, and the message repeats each path as it was typed,
  // not in a normalized form.
  const struct {
    std::vector<std::string> outputs;
    std::string clash;
  } clashes[] = {
      {{"-o", bundle.string(), "--report", (fresh / "r.json").string()},
       "output " + bundle.string() + " is the input " + bundle.string()},
      {{"-o", (fresh / "l.S").string(), "--report", again}, "output " + again + " is the input " + bundle.string()},
      {{"-o", (fresh / "same").string(), "--report", (fresh / "." / "same").string()},
       "outputs " + (fresh / "same").string() + " and " + (fresh / "." / "same").string() + " are the same file"},
  };
  // Two of the cases aim an output at the bundle itself, so its bytes are kept here to show after
  // each run that it was not overwritten.
  const std::vector<std::uint8_t> before = read_bytes(bundle);
  for (const auto& c : clashes) {
    SCOPED_TRACE(c.clash);
    std::vector<std::string> args{"runtime-link", bundle.string()};
    args.insert(args.end(), c.outputs.begin(), c.outputs.end());
    const RunResult refused = run_kavc(args);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "Error: runtime-link output and report must be distinct from each other and from input bundles\n\n"
              "Caused by:\n    " + c.clash + "; choose another output path\n");
    EXPECT_EQ(read_bytes(bundle), before);
    EXPECT_FALSE(fs::exists(fresh));
  }
}

/// The packed bundle with every font reference of its scenes marked `flags`, both containers resealed.
ByteBuffer tool_font_flags(const ByteBuffer& bundle, std::uint8_t flags) {
  // Changes go into the copy, while the directory and the sections are read from the original. The
  // parsed views therefore keep pointing at unchanged bytes during the whole loop.
  ByteBuffer out = bundle;
  auto entries = parse_bundle_directory(bundle);
  EXPECT_TRUE(entries.has_value());
  for (const BundleEntryView& entry : *entries) {
    if (entry.kind != kavb::member_kind::ksb) continue;
    // The entry's bytes are a view into `bundle`, so the distance between the two pointers is the
    // member's offset. The copy has the same layout, so the same offset is valid in `out`.
    const std::size_t base = static_cast<std::size_t>(entry.bytes.data() - bundle.data());
    auto sections = parse_section_directory(format_catalog().ksb, entry.bytes);
    EXPECT_TRUE(sections.has_value());
    const SectionData& refs = sections->at(ksb::section::res_refs.type_code);
    // Two steps lead to the records: the start of the member in the bundle, plus the start of the
    // section in the member. Each record then follows at a fixed distance.
    const std::size_t refs_at = base + static_cast<std::size_t>(refs.bytes.data() - entry.bytes.data());
    for (std::size_t r = 0; r < refs.count; ++r) {
      const std::size_t at = refs_at + r * ksb::res_ref::structure.size;
      // The flags byte is replaced, not combined with its old value. References to other
      // resources, such as the picture on "home", keep theirs.
      if (out[at + ksb::res_ref::kind.offset] == ksb::resource_kind::font) out[at + ksb::res_ref::flags.offset] = flags;
    }
    // Each scene gets its own CRC before the bundle's is taken after the loop, because the outer
    // sum covers these bytes.
    tool_reseal(std::span<std::uint8_t>(out).subspan(base, entry.bytes.size()));
  }
  tool_reseal(out);
  return out;
}

TEST(FontLink, MovesSharedFontsToACatalogAndBack) {
  const ToolProject p;
  const ByteBuffer packed = read_bytes(p.pack("app.kavb"));
  // A font that one application shares only "auto" stays embedded; two applications that do
  // share it move it out.
  const ByteBuffer shared = tool_font_flags(packed, ksb::resource_ref_flag::font_auto);
  const fs::path lone = tool_write_copy(p.temp / "lone" / "app.kavb", shared);
  const RunResult kept = run_kavc({"font-link", lone.string(), "--output-dir", (p.temp / "kept").string(), "--catalog",
                                   (p.temp / "kept.kavb").string()});
  EXPECT_EQ(kept.err, "Error: no external or duplicated auto fonts selected\n");
  EXPECT_FALSE(fs::exists(p.temp / "kept"));
  // With both flags set the first application asks for its font to be moved out. The second
  // carries just the auto flag, and its font moves because it is the same one.
  const std::uint8_t external = ksb::resource_ref_flag::font_external | ksb::resource_ref_flag::font_auto;
  // Rewritten applications keep their file names inside the output folder, so the two inputs need
  // different names even though they come from different folders.
  const fs::path first = tool_write_copy(p.temp / "one" / "app1.kavb", tool_font_flags(packed, external));
  const fs::path second = tool_write_copy(p.temp / "two" / "app2.kavb", shared);
  const fs::path linked = p.temp / "linked";
  const fs::path catalog = p.temp / "fonts.kavb";
  const fs::path report = p.temp / "fonts.md";
  const RunResult out = run_kavc({"font-link", first.string(), second.string(), "--output-dir", linked.string(),
                                  "--catalog", catalog.string(), "--report", report.string()});
  ASSERT_EQ(out.status, 0) << out.err;
  // One font goes into the catalog and two applications lose their copy of it: both were made from
  // the same packed bundle.
  EXPECT_EQ(out.out, "font-link: catalog_fonts=1 externalized=2\n");
  EXPECT_LT(fs::file_size(linked / "app1.kavb"), packed.size());
  const std::string markdown = read_file(report);
  EXPECT_TRUE(markdown.starts_with("# Font link report\n\nCatalog: `fonts.kavb` (" + std::to_string(fs::file_size(catalog)) +
                                   " bytes, 1 fonts)\n\n| App | Before | Linked | Saved | External Asset IDs | Embedded Asset IDs |\n"
                                   "|---|---:|---:|---:|---|---|\n| app1.kavb | "))
      << markdown;
  // A dash in the last column stands for an empty list: the application has no embedded fonts
  // left.
  EXPECT_NE(markdown.find(" | \u2014 |\n"), std::string::npos) << markdown;

  // The linked application leaves its font to the catalog: alone its reference stays open,
  // with the catalog it resolves by the font's identity.
  const RunResult alone = run_kavc({"bundle-info", (linked / "app1.kavb").string()});
  EXPECT_EQ(alone.status, 0) << alone.out;
  EXPECT_TRUE(alone.out.starts_with("KAV final bundle inspection: pass (reference coverage partial)\n")) << alone.out;
  // Giving the catalog as a further input is enough for bundle-info to look fonts up in it.
  const RunResult together =
      run_kavc({"bundle-info", (linked / "app1.kavb").string(), catalog.string(), "--format", "json"});
  EXPECT_EQ(together.status, 0) << together.out;
  const json info = parse_tool_output(together.out);
  EXPECT_EQ(info["validation"]["references"], "pass");
  // An entry without a "scenes" key counts as having none, so the loop does not depend on how the
  // catalog is listed. The check applies to fonts alone, since the picture stays in the
  // application.
  for (const json& entry : info["bundles"])
    for (const json& scene : entry.value("scenes", json::array()))
      for (const json& ref : scene["resource_refs"])
        if (ref["kind"] == "font") {
          EXPECT_EQ(ref["resolution"], "provided_catalog_asset_id");
        }

  const fs::path restored = p.temp / "restored";
  // Here the catalog is an input. --materialize replaces --catalog and copies the font back into
  // the application.
  const RunResult back = run_kavc({"font-link", (linked / "app1.kavb").string(), "--output-dir", restored.string(),
                                   "--materialize", catalog.string()});
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.out, "font-link: restored=1\n");
  EXPECT_EQ(run_kavc({"bundle-info", (restored / "app1.kavb").string()}).status, 0);

  // Two applications of one file name would leave only the later one's bundle: refused.
  const fs::path twin = tool_write_copy(p.temp / "three" / "app1.kavb", shared);
  const RunResult clash = run_kavc({"font-link", first.string(), twin.string(), "--output-dir", (p.temp / "x").string(),
                                    "--catalog", (p.temp / "x.kavb").string()});
  EXPECT_EQ(clash.status, 1);
  const std::string twice = (p.temp / "x" / "app1.kavb").string();
  EXPECT_EQ(clash.err, "Error: outputs " + twice + " and " + twice + " are the same file; choose another output path\n");
  EXPECT_FALSE(fs::exists(p.temp / "x.kavb"));
  ByteBuffer corrupt = read_bytes(first);
  // The last byte is changed and the copy is not resealed, so its stored CRC no longer fits.
  // font-link words this as "crc32 mismatch", while bundle-info says "container CRC mismatch" for
  // the same kind of damage.
  corrupt[corrupt.size() - 1] ^= 1;
  const fs::path broken = tool_write_copy(p.temp / "broken.kavb", corrupt);
  const RunResult refused = run_kavc({"font-link", broken.string(), "--output-dir", linked.string(), "--catalog", catalog.string()});
  EXPECT_EQ(refused.err, "Error: " + broken.string() + ": crc32 mismatch\n");
}

// A folder standing where font-link would write the catalog, an application or the report is
// named in the command's own words, before any folder is made or any file written.
TEST(FontLink, AFolderWhereAnOutputGoesIsRefused) {
  const ToolProject p;
  const std::uint8_t external = ksb::resource_ref_flag::font_external | ksb::resource_ref_flag::font_auto;
  const fs::path app =
      tool_write_copy(p.temp / "one" / "app1.kavb", tool_font_flags(read_bytes(p.pack("app.kavb")), external));
  const fs::path folder = p.temp / "folder.kavb";
  fs::create_directories(folder);
  // Takes the name that the rewritten application would get, so in the second case the folder in
  // the way is not one named on the command line.
  fs::create_directories(p.temp / "taken" / "app1.kavb");
  struct Case {
    std::vector<std::string> outputs;
    fs::path folder;
  };
  // The cases put the folder in the place of the catalog, the application and the report in turn.
  // In each of them some other output would go below "out", so a missing "out" shows that no
  // folder was made early.
  const Case cases[] = {
      {{"--output-dir", (p.temp / "out").string(), "--catalog", folder.string()}, folder},
      {{"--output-dir", (p.temp / "taken").string(), "--catalog", (p.temp / "out" / "c.kavb").string()},
       p.temp / "taken" / "app1.kavb"},
      {{"--output-dir", (p.temp / "out").string(), "--catalog", (p.temp / "out" / "c.kavb").string(), "--report",
        folder.string()},
       folder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.string());
    std::vector<std::string> args{"font-link", app.string()};
    args.insert(args.end(), c.outputs.begin(), c.outputs.end());
    const RunResult r = run_kavc(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: " + c.folder.string() + ": is a directory\n");
    EXPECT_FALSE(fs::exists(p.temp / "out"));
    // The folder in the way must stay empty as well, so no temporary file or output may have been
    // placed inside it.
    EXPECT_TRUE(fs::is_empty(c.folder));
  }
}

// font-link reads its bundles as every bundle tool does: a packed application of a newer
// format version, or one whose scene member is, is refused before anything is written.
TEST(FontLink, RefusesBundlesTheBundleReadersRefuse) {
  const ToolProject p;
  // Marked external, the font would move even with a single application. Nothing but the version
  // check therefore stands between these inputs and written files.
  const ByteBuffer packed = tool_font_flags(read_bytes(p.pack("app.kavb")), ksb::resource_ref_flag::font_external);
  ByteBuffer newer = packed;
  // Changes the major version alone, so the message shows 9 with the current minor version behind
  // it.
  newer[common::file_header::version_major.offset] = 9;
  tool_reseal(newer);
  ByteBuffer newer_scene = packed;
  const std::size_t scene_at = tool_get_u32(packed, 32 + kavb::bundle_entry::offset.offset);
  const std::size_t scene_size = tool_get_u32(packed, 32 + kavb::bundle_entry::size.offset);
  // Here the bundle's own version is fine and the scene inside it is too new, so the message first
  // names the member.
  newer_scene[scene_at + common::file_header::version_minor.offset] = 99;
  tool_reseal(std::span<std::uint8_t>(newer_scene).subspan(scene_at, scene_size));
  // Comes after the member's reseal, as its sum includes the member's new CRC.
  tool_reseal(newer_scene);
  const std::string minor = std::to_string(kavb::version.minor);
  struct Case {
    std::string name;
    ByteBuffer bytes;
    std::string message;  // after the bundle's path
  };
  const Case cases[] = {
      {"newer", newer,
       ": unsupported KAVB container version 9." + minor + "; this KAVC supports 1.0 through 1." +
           std::to_string(format_max_minor(format_catalog().kavb, 1)) + "; select a KAVC that supports the input format"},
      {"newer scene", newer_scene,
       ": KSB member 0: unsupported KSB1 container version " + std::to_string(ksb::version.major) + ".99; this KAVC supports " +
           std::to_string(ksb::version.major) + ".0 through " + std::to_string(ksb::version.major) + "." +
           std::to_string(format_max_minor(format_catalog().ksb, ksb::version.major)) +
           "; select a KAVC that supports the input format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own folder, named after it. "newer scene" puts a space in the path, which
    // has to come back unchanged in the error.
    const fs::path app = tool_write_copy(p.temp / c.name / "app.kavb", c.bytes);
    const RunResult r = run_kavc({"font-link", app.string(), "--output-dir", (p.temp / "linked").string(), "--catalog",
                                  (p.temp / "fonts.kavb").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: " + app.string() + c.message + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(p.temp / "linked"));
    EXPECT_FALSE(fs::exists(p.temp / "fonts.kavb"));
  }
}

// The outputs of one run land together or not at all: a catalog that cannot replace the
// folder in its place leaves the rewritten application's earlier file as it was, and nothing
// of the run beside it.
TEST(FontLink, WritesEveryOutputOrNone) {
  const ToolProject p;
  const fs::path app = tool_write_copy(
      p.temp / "in" / "app.kavb", tool_font_flags(read_bytes(p.pack("app.kavb")), ksb::resource_ref_flag::font_external));
  // Plain text in place of a bundle is enough here: the test asks whether these bytes are still
  // there after the refused run.
  write_file(p.temp / "linked" / "app.kavb", "an earlier run");
  // A folder with something in it stands where the catalog should go, so the catalog cannot take
  // its place.
  fs::create_directories(p.temp / "fonts.kavb" / "inside");
  const std::vector<std::string> args{"font-link", app.string(), "--output-dir", (p.temp / "linked").string(),
                                      "--catalog", (p.temp / "fonts.kavb").string()};
  const RunResult refused = run_kavc(args);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "Error: " + (p.temp / "fonts.kavb").string() + ": is a directory\n");
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(read_file(p.temp / "linked" / "app.kavb"), "an earlier run");
  // Listing the folder also finds leftovers, such as a temporary file written next to the
  // application before the run gave up.
  EXPECT_EQ(files_below(p.temp / "linked"), std::set<std::string>{"app.kavb"});

  fs::remove_all(p.temp / "fonts.kavb");
  // The same arguments succeed once the folder is gone, which shows that it was the only obstacle.
  // The earlier file is now replaced by a real bundle, as the bundle-info run below confirms.
  const RunResult linked = run_kavc(args);
  ASSERT_EQ(linked.status, 0) << linked.err;
  EXPECT_EQ(linked.out, "font-link: catalog_fonts=1 externalized=1\n");
  EXPECT_EQ(run_kavc({"bundle-info", (p.temp / "linked" / "app.kavb").string(), (p.temp / "fonts.kavb").string()}).status, 0);
  EXPECT_EQ(files_below(p.temp / "linked"), std::set<std::string>{"app.kavb"});
}

// An application or catalog that is no file is refused at once, without waiting on a FIFO,
// and a rewritten application that would land on the catalog it is restored from is
// refused before anything is written.
TEST(FontLink, RefusesInputsThatAreNoFilesAndOutputsOverTheCatalog) {
  const ToolProject p;
  const fs::path app = tool_write_copy(
      p.temp / "app.kavb", tool_font_flags(read_bytes(p.pack("app.kavb")), ksb::resource_ref_flag::font_external));
  const fs::path fifo = p.temp / "fifo.kavb";
  // ASSERT, because without the FIFO the first and third case would test a missing file instead.
  // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
  // here does.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(p.temp / "folder.kavb");
  const fs::path out = p.temp / "out";
  const std::string fifo_text = fifo.string();
  const std::string folder_text = (p.temp / "folder.kavb").string();
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string err;
  };
  // The path shows up twice in the first three messages: once as the prefix for the input, once in
  // the reason itself. The third case uses a good application, so the refusal can come only from
  // the catalog.
  const Case cases[] = {
      {"fifo application",
       {"font-link", fifo_text, "--output-dir", out.string(), "--catalog", (p.temp / "fonts.kavb").string()},
       "Error: " + fifo_text + ": " + fifo_text + " is not a regular file\n"},
      {"folder application",
       {"font-link", folder_text, "--output-dir", out.string(), "--catalog", (p.temp / "fonts.kavb").string()},
       "Error: " + folder_text + ": " + folder_text + " is not a regular file\n"},
      {"fifo catalog", {"font-link", app.string(), "--output-dir", out.string(), "--materialize", fifo_text},
       "Error: " + fifo_text + ": " + fifo_text + " is not a regular file\n"},
      {"output over the catalog",
       {"font-link", app.string(), "--output-dir", (p.temp / "cat").string(), "--materialize",
        (p.temp / "cat" / "app.kavb").string()},
       "Error: output " + (p.temp / "cat" / "app.kavb").string() + " is the input " +
           (p.temp / "cat" / "app.kavb").string() + "; choose another output path\n"},
  };
  // The catalog of the last case: the application itself, whose fonts are all embedded.
  tool_write_copy(p.temp / "cat" / "app.kavb", read_bytes(app));
  const ByteBuffer catalog_before = read_bytes(p.temp / "cat" / "app.kavb");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions bounded;
    // A tool that waits on the FIFO is stopped after 60 seconds and reported as a failure, instead
    // of hanging the whole test run.
    bounded.timeout_seconds = 60;
    const RunResult r = run_kavc(c.args, bounded);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(p.temp / "fonts.kavb"));
  }
  // In the last case the output path and the catalog are the same file, so its bytes and its
  // folder are compared with their state before the runs.
  EXPECT_EQ(read_bytes(p.temp / "cat" / "app.kavb"), catalog_before);
  EXPECT_EQ(files_below(p.temp / "cat"), std::set<std::string>{"app.kavb"});
}

TEST(Verify, ReportsAPackedApplicationAgainstItsBudget) {
  const ToolProject p;
  std::vector<std::string> args{"verify"};
  // verify gets the scene files, not a bundle, and works out the bundle's size without leaving one
  // behind.
  args.insert(args.end(), p.scenes.begin(), p.scenes.end());
  const RunResult ok = run_kavc(args);
  ASSERT_EQ(ok.status, 0) << ok.err;
  const json report = parse_tool_output(ok.out);
  EXPECT_EQ(report["status"], "ok");
  EXPECT_EQ(report["entry"], "scenes");
  EXPECT_EQ(report["context"], nullptr);
  EXPECT_EQ(report["profile"]["pixel_format"], "rgb565");
  ASSERT_EQ(report["per_scene"].size(), 2u);
  EXPECT_EQ(report["per_scene"][0]["screen"], "home");
  EXPECT_EQ(report["per_scene"][0]["public_binds"], 1u);
  // The first scene is "home", which carries the picture, so its image bytes cannot be zero. The
  // second scene has no picture but still needs a font for its label.
  EXPECT_GT(report["per_scene"][0]["scene_image_bytes"].get<std::uint64_t>(), 0u);
  EXPECT_GT(report["per_scene"][1]["scene_font_bytes"].get<std::uint64_t>(), 0u);
  EXPECT_EQ(report["advice"], json({"pass --layout-check to detect overlapping controls and out-of-bounds text"}));
  EXPECT_EQ(report["requirements"]["scene_count"], 2u);
  // The exact size of the application, used below to test the limit from both sides.
  const std::uint64_t bytes = report["identity"]["bytes"];
  // Verify writes nothing but its report: no bundle beside the scenes.
  EXPECT_FALSE(fs::exists(p.temp / "scene0"));

  const fs::path out = p.temp / "reports" / "verify.json";
  std::vector<std::string> tight = args;
  // The smallest possible overrun: one byte less than needed must fail, and the run further down
  // with exactly `bytes` must pass. The budget is thus an inclusive limit.
  tight.insert(tight.end(), {"--budget-flash", std::to_string(bytes - 1), "-o", out.string()});
  const RunResult over = run_kavc(tight);
  EXPECT_EQ(over.status, 1);
  EXPECT_EQ(over.err, "Error: application verification failed\n");
  EXPECT_EQ(over.out, "");
  // The report is written to the file even though verification failed, and standard output stays
  // empty because -o was given.
  const json failed = parse_tool_output(read_file(out));
  EXPECT_EQ(failed["status"], "budget_exceeded");
  // The compile's warnings come first, the budget finding last.
  const json& budget = failed["diagnostics"].back();
  EXPECT_EQ(budget["code"], "KAVC-RS-VERIFY-BUDGET");
  EXPECT_EQ(budget["message"], "KAVB requires " + std::to_string(bytes) + " bytes, exceeding --budget-flash " +
                                   std::to_string(bytes - 1));
  EXPECT_EQ(budget["file"], nullptr);
  std::vector<std::string> exact = args;
  exact.insert(exact.end(), {"--budget-flash", std::to_string(bytes)});
  EXPECT_EQ(run_kavc(exact).status, 0);

  const RunResult neither = run_kavc({"verify"});
  EXPECT_EQ(neither.err, "Error: provide either --context <PATH> or one or more scene JSON files\n");
}

TEST(Verify, ReadsTheApplicationFromItsCompileContext) {
  const ToolProject p;
  // Packing with an API header also leaves the compile context beside it, named after the header:
  // app.h gives app.context.json.
  p.pack("app.kavb", {"--api-header", (p.temp / "include" / "app.h").string(), "--symbol", "app"});
  const fs::path context = p.temp / "include" / "app.context.json";
  ASSERT_TRUE(fs::exists(context));
  const RunResult ok = run_kavc({"verify", "--context", context.string(), "--budget-flash", "1000000"});
  ASSERT_EQ(ok.status, 0) << ok.err;
  const json report = parse_tool_output(ok.out);
  EXPECT_EQ(report["entry"], "context");
  EXPECT_EQ(report["context"], context.string());
  EXPECT_EQ(report["budget_flash_bytes"], 1000000u);
  EXPECT_EQ(report["per_scene"].size(), 2u);

  const RunResult small = run_kavc({"verify", "--context", context.string(), "--budget-flash", "100"});
  EXPECT_EQ(small.status, 1);
  EXPECT_EQ(parse_tool_output(small.out)["status"], "budget_exceeded");

  // A context that cannot be read still yields a JSON report on standard output. It carries the
  // error and the file's path but no "per_scene" key, since no application was loaded.
  const RunResult missing = run_kavc({"verify", "--context", (p.temp / "nope.context.json").string()});
  EXPECT_EQ(missing.status, 1);
  const json failed = parse_tool_output(missing.out);
  EXPECT_EQ(failed["status"], "context_error");
  EXPECT_EQ(failed["diagnostics"][0]["code"], "KAVC-RS-VERIFY-CONTEXT");
  EXPECT_EQ(failed["diagnostics"][0]["file"], (p.temp / "nope.context.json").string());
  EXPECT_FALSE(failed.contains("per_scene"));
}

TEST(BundleDiff, TellsHowACandidateMayBeDelivered) {
  // Not const, unlike the project in the other tests, because scenes are rewritten between the
  // packs. Each candidate should differ from the base in one respect, so every change is undone
  // before the next one is made.
  ToolProject p;
  const fs::path base = p.pack("base.kavb");
  fs::copy_file(base, p.temp / "copy.kavb");
  // Another picture: only the image member changes.
  write_opaque_png(p.temp / "art" / "logo.png", 8, 6, 0x90, 0x10);
  const fs::path image = p.pack("image.kavb");
  // Puts the first picture back, so that the next candidate differs by its text size alone.
  write_opaque_png(p.temp / "art" / "logo.png", 8, 6, 0x20, 0x80);
  // Another text size: every scene draws from another font pack.
  p.add("home", tool_scene("home", "Home", kToolPicture, 18));
  p.add("about", tool_scene("about", "About", "", 18));
  const fs::path font = p.pack("font.kavb");
  // Another object: the scene's layout changes.
  p.add("home", tool_scene("home", "Home", kToolPicture));
  p.add("about", tool_scene("about", "About", R"(,{"type":"rect","x":0,"y":60,"w":20,"h":20,"bg_color":"#336699"})"));
  const fs::path scene = p.pack("scene.kavb");

  const RunResult same = run_kavc({"bundle-diff", base.string(), (p.temp / "copy.kavb").string(), "--format", "text"});
  ASSERT_EQ(same.status, 0) << same.err;
  const std::string size = std::to_string(fs::file_size(base));
  EXPECT_EQ(same.out, "Compatibility: identical (bundles are byte-for-byte identical)\nBundle size:   " + size + " B -> " +
                          size + " B (+0 B, +0.00%)\nSection delta: KSB +0 B | KFB +0 B | KRB +0 B | KMD +0 B\n");

  // No --format is passed, so these runs also show that JSON is the default. The status is 0 even
  // for a candidate that needs a restart: a difference is a result, not an error.
  const auto verdict = [&](const fs::path& candidate) {
    const RunResult r = run_kavc({"bundle-diff", base.string(), candidate.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    return parse_tool_output(r.out);
  };
  // Same sizes and member identities: only the bytes differ.
  const json by_image = verdict(image);
  EXPECT_EQ(by_image["compatibility"], "hot_swap_assets");
  EXPECT_EQ(by_image["summary"]["delta_bytes"], 0);
  EXPECT_EQ(by_image["scenes"]["binding_breaks"], json::array());
  const json by_font = verdict(font);
  std::set<std::string> changed;
  // Kinds are collected in a set because several members may have changed. The test asks only that
  // the font pack is among them.
  for (const json& member : by_font["members"]["changed"]) changed.insert(member["kind"]);
  EXPECT_TRUE(changed.contains("kfb")) << by_font;
  const json by_scene = verdict(scene);
  EXPECT_EQ(by_scene["compatibility"], "restart_required");
  EXPECT_EQ(by_scene["scenes"]["command_deltas"][0]["scene_id"], 1u);

  const fs::path written = p.temp / "diff" / "out.txt";
  EXPECT_EQ(run_kavc({"bundle-diff", base.string(), scene.string(), "--format", "text", "-o", written.string()}).out, "");
  EXPECT_TRUE(read_file(written).starts_with("Compatibility: restart_required ("));
  // The format name is matched by case, so "JSON" is refused where "json" is accepted.
  const RunResult upper = run_kavc({"bundle-diff", base.string(), image.string(), "--format", "JSON"});
  EXPECT_EQ(upper.err, "Error: unsupported bundle-diff format JSON; expected json or text\n");
  // Both the old bundle and the format are wrong here, and the unreadable bundle is what gets
  // reported. Reading the input therefore comes before the check of the format.
  const RunResult gone = run_kavc({"bundle-diff", (p.temp / "gone.kavb").string(), image.string(), "--format", "JSON"});
  EXPECT_TRUE(gone.err.starts_with("Error: failed to read old bundle " + (p.temp / "gone.kavb").string() + "\n\nCaused by:\n"))
      << gone.err;
}

TEST(Pack, AnOverBudgetBundleNamesItsLargestItems) {
  const ToolProject p;
  std::vector<std::string> args{"pack"};
  args.insert(args.end(), p.scenes.begin(), p.scenes.end());
  args.insert(args.end(), {"-o", (p.temp / "app.kavb").string(), "--bundle-max-bytes", "100"});
  const RunResult r = run_kavc(args);
  // Going over the bundle limit ends with status 2, while the failures of the other tools in these
  // tests end with 1.
  EXPECT_EQ(r.status, 2);
  // Sizes vary with the packed content, so the checks look for the fixed parts of the message: the
  // overhead, then the largest items, with the font ahead of the picture.
  EXPECT_NE(r.err.find("metadata and alignment: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" bytes; largest: font#0 (a8, "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(", resource 0:"), std::string::npos) << r.err;
}

TEST(Compatibility, PrintsTheContractInNameOrder) {
  const RunResult r = run_kavc({"compatibility"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json contract = parse_tool_output(r.out);
  std::vector<std::string> keys;
  for (const auto& [key, value] : contract.items()) keys.push_back(key);
  // The complete key list is compared, so adding or dropping a top-level entry of the contract
  // fails here and has to be done on purpose.
  EXPECT_EQ(keys, (std::vector<std::string>{"build_commit", "compiler_features", "config", "format_variants", "formats",
                                            "kavc_version", "kmd_runtime_abi", "requirements_version", "schema_version"}));
  // These versions are written out instead of being taken from the format headers. Raising a
  // format version must therefore also be made visible here.
  EXPECT_EQ(contract["formats"]["kavb_deployable"], json({{"major", 1}, {"minor", 4}}));
  EXPECT_EQ(contract["formats"]["ksb"], json({{"major", 2}, {"minor", 7}}));
  EXPECT_EQ(contract["format_variants"]["kfb"], json({{"packed_a8", {{"major", 1}, {"minor", 3}}}}));
  EXPECT_EQ(contract["requirements_version"], 2u);
  EXPECT_EQ(contract["config"], json({{"abi_version", 4}, {"schema_version", 2}}));
  // A bare count, so any feature added to or removed from the compiler changes this number.
  EXPECT_EQ(contract["compiler_features"].size(), 29u);
  EXPECT_EQ(contract["compiler_features"]["image_policy_modes"], json({"auto", "speed", "size"}));
  EXPECT_EQ(contract["compiler_features"]["link_feature_report"], 2u);
  EXPECT_EQ(contract["build_commit"].get<std::string>().size(), 40u);
}

}  // namespace
}  // namespace kav::e2e
