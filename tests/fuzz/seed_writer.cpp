// Writes a few well-formed members and bundles as the fuzzer's first corpus.

#include <cstdio>
#include <string>
#include <vector>

#include "compiler/binary/binary.h"

namespace {

// The "wb" mode truncates a seed left by an earlier run and writes the bytes untranslated. fopen
// creates no folders, so dir must exist beforehand.
void save(const std::string& dir, const std::string& name, const kav::ByteBuffer& bytes) {
  const std::string path = dir + "/" + name;
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

// Builds one section for each entry of the format's catalog, so the member follows whatever the
// catalog lists. Each payload is 24 bytes, all holding the low byte of the section's type code.
kav::ByteBuffer member(const kav::CatalogFormat& format) {
  std::vector<kav::ContainerSection> sections;
  std::uint32_t alignment = 4;
  for (const auto& [name, spec] : format.sections) {
    sections.push_back({kav::ByteBuffer(24, static_cast<std::uint8_t>(spec.type_code)), alignment,
                        2, spec.type_code, spec.required});
    // Steps through 4, 8, 16, 32 and 64, then wraps, so a sixth section gets 4 again.
    alignment = alignment == 64 ? 4 : alignment * 2;
  }
  return *kav::write_member_container(kav::format_magic_u32(format.magic), format.version.major,
                                      format.version.minor, 7, 1, sections, false);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  const kav::FormatCatalog& c = kav::format_catalog();
  const kav::ByteBuffer ksb = member(c.ksb);
  const kav::ByteBuffer krb = member(c.krb);
  save(dir, "ksb", ksb);
  save(dir, "krb", krb);
  save(dir, "kfb", member(c.kfb));
  save(dir, "kmd", member(c.kmd));
  // The same ksb bytes go in under two names; scene_count below is 2 to match them.
  const std::vector<kav::BundleMember> members{{"a.ksb", ksb, 1, 0}, {"r.krb", krb, 2, 0},
                                               {"b.ksb", ksb, 1, 1}};
  kav::ProjectRequirements needs;
  needs.scene_count = 2;
  save(dir, "bundle", *kav::write_bundle_with_requirements(members, 1, 2, needs));
  return 0;
}
