/*
 * Checks the build-directory index by laying out real files in a temporary directory and comparing
 * the resulting JSON. The fixture writes context files and the index files that point at them,
 * then runs compile_context_index with a fixed compiler report. The tests cover a missing listing,
 * unreadable index files, the pending, observed and invalid states in sorted order, and which
 * members an entry keeps when its context is rejected.
 */
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/context/context.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

using nlohmann::json;

// The compiler report that contexts are validated against. Its formats object is empty, so a
// context that lists a format no longer matches.
json index_test_report() {
  return json::parse(R"({"kavc_version": "0.13.0", "build_commit": "unknown", "formats": {},
    "format_variants": [], "config": {}, "requirements_version": 1, "kmd_runtime_abi": 2})");
}

class ContextIndex : public ::testing::Test {
 protected:

  // Creates missing parent directories first. The stream is a temporary that closes at the end of
  // its statement, so the text is on disk before the path is returned.
  std::string write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  std::string index_file(const std::string& name, const std::string& text) {
    return write(build_ / "kav_contexts" / name, text);
  }
  // A context that validates: its compiler section is the report with another build_commit, a
  // difference that validation accepts. Tests copy it and spoil one part at a time.
  CompileContext context() const {
    CompileContext c;
    c.compiler.emplace(index_test_report());
    (*c.compiler)["build_commit"] = "abc";
    c.scenes = {"/app/main.json"};
    c.profile.emplace(profile_context_object(default_host_profile(PixelFormat::Rgb888)));
    c.artifacts = {"/out/app.kavb", "/out/app.api.json", "/out/app.h"};
    return c;
  }
  // Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
  std::string context_file(const std::string& name, const CompileContext& c) {
    const std::filesystem::path path = build_ / name;
    EXPECT_TRUE(write_compile_context(c, path).has_value());
    return path.string();
  }
  json index() const { return compile_context_index(FileReads(), build_, index_test_report()); }

  testing::TempDir scratch_;
  // Must be declared after scratch_, since members are initialised in declaration order and this
  // one reads scratch_.root().
  std::filesystem::path build_ = scratch_.root();
};

TEST_F(ContextIndex, NoIndexDirectoryGivesAnEmptyList) {
  EXPECT_EQ(index(), json::array());
  // Puts a regular file where the directory belongs; opening the listing then fails just as it
  // does when nothing is there.
  write(build_ / "kav_contexts", "a file, not a directory");
  EXPECT_EQ(index(), json::array());
}

TEST_F(ContextIndex, UnreadableIndexFilesAreInvalidEntries) {
  // 2^20 + 1 = 1,048,577 bytes, enough to be refused for size before the content matters.
  const std::string big = index_file("a_big.txt", std::string((1u << 20) + 1, 'x'));
  // The byte 0xff cannot occur in UTF-8, so the read itself fails and the entry is identified by
  // its index file.
  const std::string bad = index_file("b_bad.txt", "/app/\xff.context.json");
  const json want = json::array({
      {{"index", big}, {"status", "invalid"}, {"error", "index file is too large"}},
      {{"index", bad}, {"status", "invalid"}, {"error", "stream did not contain valid UTF-8"}},
  });
  EXPECT_EQ(index(), want);
}

// The prefixes a_ to g_ fix the sort order, so got[0] to got[6] follow the order in which the
// index files are written below.
TEST_F(ContextIndex, ReportsEachStateInPathOrder) {
  const std::string good = context_file("good.context.json", context());
  // Differs from the report in formats, which makes it a mismatch; the next context differs in
  // build_commit alone and stays valid.
  CompileContext other = context();
  (*other.compiler)["formats"] = {{"ksb", 2}};
  const std::string mismatched = context_file("old.context.json", other);
  CompileContext commit_only = context();
  (*commit_only.compiler)["build_commit"] = "zzz";
  const std::string same_build = context_file("same.context.json", commit_only);
  const std::string broken = write(build_ / "broken.context.json", "{");
  const std::string pending = (build_ / "later.context.json").string();

  // The first two files end in CR LF and LF, which are stripped. The third starts with a space,
  // which is kept and makes its path relative.
  index_file("a_good.txt", good + "\r\n");
  index_file("b_pending.txt", pending + "\n");
  index_file("c_relative.txt", " " + good);
  index_file("d_mismatch.txt", mismatched);
  index_file("e_broken.txt", broken);
  index_file("f_same.txt", same_build);
  std::filesystem::create_directories(build_ / "kav_contexts" / "g_dir.txt");
  // None of these names ends in exactly ".txt", so they add nothing to the seven entries even
  // though they point at a good context.
  for (const char* ignored : {"a.TXT", "a.txt.bak", "a", "notes.md"}) index_file(ignored, good);

  const json got = index();
  // Fatal, because the checks below index up to got[6].
  ASSERT_EQ(got.size(), 7u) << got.dump(2);
  EXPECT_EQ(got[0], (json{{"path", good},
                          {"status", "observed"},
                          {"scenes", {"/app/main.json"}},
                          {"compiler", {{"kavc_version", "0.13.0"}, {"build_commit", "abc"}}},
                          {"components_dir", nullptr},
                          {"pixel_format", "rgb888"},
                          {"artifacts",
                           {{"bundle", "/out/app.kavb"}, {"api_json", "/out/app.api.json"}, {"api_header", "/out/app.h"}}}}));
  EXPECT_EQ(got[1], (json{{"path", pending}, {"status", "pending"}}));
  EXPECT_EQ(got[2], (json{{"index", (build_ / "kav_contexts" / "c_relative.txt").string()},
                          {"status", "invalid"},
                          {"error", "context index requires an absolute path"}}));
  // Scenes and compiler are present because they are filled in before validation; artifacts and
  // pixel_format come after it and are missing.
  EXPECT_EQ(got[3], (json{{"path", mismatched},
                          {"status", "invalid"},
                          {"error", "compile context formats differs from this compiler; use the compiler selected "
                                    "by the build, or rebuild with the intended toolchain"},
                          {"error_code", "compiler_mismatch"},
                          {"mismatch_field", "formats"},
                          {"scenes", {"/app/main.json"}},
                          {"compiler", {{"kavc_version", "0.13.0"}, {"build_commit", "abc"}}}}));
  EXPECT_EQ(got[4]["path"], broken);
  EXPECT_EQ(got[4]["status"], "invalid");
  EXPECT_EQ(got[4]["error"], "EOF while parsing an object at line 1 column 1");
  // Just path, status and error: the context never parsed, so there are no scenes or compiler to
  // show.
  EXPECT_EQ(got[4].size(), 3u);
  EXPECT_EQ(got[5]["status"], "observed");
  EXPECT_EQ(got[5]["compiler"]["build_commit"], "zzz");
  // A directory named like an index file fails when read.
  EXPECT_EQ(got[6]["index"], (build_ / "kav_contexts" / "g_dir.txt").string());
  EXPECT_EQ(got[6]["status"], "invalid");
  EXPECT_TRUE(got[6].contains("error"));
}

TEST_F(ContextIndex, InvalidContextsKeepTheirSummaryShort) {
  CompileContext bad = context();
  // Spoils two things at once, a zero capacity and a numeric version, so the checks below look at
  // the shape of the entry and not at which fault is reported.
  bad.slot_limits.list_text_slots = 0;
  (*bad.compiler).erase("kavc_version");
  (*bad.compiler)["kavc_version"] = 13;
  const std::string path = context_file("bad.context.json", bad);
  index_file("bad.txt", path);
  const json got = index();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["status"], "invalid");
  // The number comes through as written, not turned into text or null.
  EXPECT_EQ(got[0]["compiler"]["kavc_version"], 13);
  EXPECT_FALSE(got[0].contains("artifacts"));
  EXPECT_FALSE(got[0].contains("pixel_format"));
  EXPECT_FALSE(got[0].contains("components_dir"));

  // Starts again from a valid context so that the zero capacity is the only fault. The file is
  // overwritten under the same name, so the existing index file still leads to it.
  bad = context();
  bad.slot_limits.list_text_slots = 0;
  context_file("bad.context.json", bad);
  const json again = index();
  EXPECT_EQ(again[0]["error"], "compile context slot capacities must be in 1..65535");
  EXPECT_FALSE(again[0].contains("error_code"));
}

// The compiler section is present but is a string, so both summary members become null and
// validation reports kavc_version as the mismatch.
TEST_F(ContextIndex, CompilerThatIsNotAnObjectGivesNullMembers) {
  CompileContext c = context();
  c.compiler.emplace("a string");
  index_file("x.txt", context_file("x.context.json", c));
  const json got = index();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["compiler"], (json{{"kavc_version", nullptr}, {"build_commit", nullptr}}));
  EXPECT_EQ(got[0]["mismatch_field"], "kavc_version");
}

}  // namespace
}  // namespace kav
