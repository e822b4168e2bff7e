// libFuzzer target for the YAML reader and the profile file reader. Besides
// "no crash, no sanitizer report", it checks invariants that hold for every
// text:
// - an error with a place has a line and a column counted from one;
// - a document that reads is equal to itself, and no mapping in it holds two
//   equal keys (the reader refuses those);
// - the profile reader, given the same text as a file, answers with a
//   profile or an error that has a message.
// Built and run by tests/fuzz/run; not part of the ordinary build.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

#include "compiler/project/profile.h"
#include "compiler/project/yaml_document.h"

namespace kav {
namespace {

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// Pairwise, so that the check does not lean on the reader's own key index;
// inputs are small.
void check_no_equal_keys(const YamlValue& value) {
  for (const YamlValue& item : value.items) check_no_equal_keys(item);
  for (std::size_t i = 0; i < value.entries.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j)
      check(!yaml_equal(value.entries[i].first, value.entries[j].first), "no mapping holds two equal keys");
    check_no_equal_keys(value.entries[i].first);
    check_no_equal_keys(value.entries[i].second);
  }
}

// One file per fuzzing process, rewritten for every input.
const std::string& profile_path() {
  static const std::string path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "kavc-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern + "/profile.yaml";
  }();
  return path;
}

void fuzz_yaml(std::string_view text) {
  const auto doc = parse_yaml(text);
  if (!doc) {
    if (doc.error().has_position) {
      check(doc.error().line >= 1, "an error line counts from one");
      check(doc.error().column >= 1, "an error column counts from one");
    }
    check(!doc.error().message().empty(), "an error has a message");
  } else {
    check(yaml_equal(*doc, *doc), "a document equals itself");
    check_no_equal_keys(*doc);
  }

  std::FILE* file = std::fopen(profile_path().c_str(), "wb");
  check(file != nullptr, "the profile file opens");
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  const auto profile = load_profile(profile_path());
  if (!profile) check(!profile.error().message().empty(), "a profile error has a message");
}

}  // namespace
}  // namespace kav

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kav::fuzz_yaml(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
