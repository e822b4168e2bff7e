/*
 * Exercises library loading against the real zlib and a soname that does not exist, pinning both
 * the typed calls and the exact error texts. The binder tests run one table that fills completely
 * and one that breaks part way. The last test prefaults the program's own code and then reads the
 * kernel's memory map to see that the whole mapping is resident.
 */
#include "compiler/support/shared_library.h"

#include <gtest/gtest.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "compiler/support/hash.h"

namespace kav {
namespace {

// zlib's runtime library is on every machine kavc runs on; its crc32 has a known check value.
using Crc32Function = unsigned long(unsigned long, const unsigned char*, unsigned);
constexpr const char* kZlib = "libz.so.1";

TEST(SharedLibrary, ReadsTypedFunctionsOfALibraryBySoname) {
  Result<SharedLibrary> zlib = SharedLibrary::open(kZlib, "zlib");
  ASSERT_TRUE(zlib.has_value()) << zlib.error().message;
  Result<Crc32Function*> crc = zlib->function<Crc32Function>("crc32");
  ASSERT_TRUE(crc.has_value()) << crc.error().message;
  const std::string_view check = "123456789";
  EXPECT_EQ((*crc)(0, reinterpret_cast<const unsigned char*>(check.data()), check.size()), 0xCBF43926u);
  // The same input goes through the project's own crc32, so the loaded function and the built-in
  // one must agree with each other as well as with the constant.
  EXPECT_EQ((*crc)(0, reinterpret_cast<const unsigned char*>(check.data()), check.size()), crc32(check));
}

TEST(SharedLibrary, AMissingLibraryNamesItselfAndTheLoadersReason) {
  Result<SharedLibrary> missing = SharedLibrary::open("libkav-no-such-library.so.9", "the frobnicator");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
  // The soname appears twice because the loader's own reason already begins with it. The rest is
  // the loader's wording, so this comparison depends on the C library and its message language.
  EXPECT_EQ(missing.error().message,
            "cannot load the frobnicator (libkav-no-such-library.so.9): libkav-no-such-library.so.9: "
            "cannot open shared object file: No such file or directory");
}

TEST(SharedLibrary, AMissingFunctionNamesTheLibraryAndTheFunction) {
  Result<SharedLibrary> zlib = SharedLibrary::open(kZlib, "zlib");
  ASSERT_TRUE(zlib.has_value()) << zlib.error().message;
  Result<Crc32Function*> absent = zlib->function<Crc32Function>("kav_no_such_function");
  ASSERT_FALSE(absent.has_value());
  EXPECT_EQ(absent.error(),
            (Error{ErrorKind::NotFound, "cannot load zlib (libz.so.1): it has no function kav_no_such_function", 0}));
}

TEST(SymbolBinder, FillsEverySlotOrKeepsTheFirstFailure) {
  Result<SharedLibrary> zlib = SharedLibrary::open(kZlib, "zlib");
  ASSERT_TRUE(zlib.has_value()) << zlib.error().message;
  Crc32Function* first = nullptr;
  Crc32Function* second = nullptr;
  SymbolBinder whole(*zlib);
  whole.bind(first, "crc32");
  whole.bind(second, "adler32");
  EXPECT_TRUE(whole.result().has_value());
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);

  Crc32Function* before = nullptr;
  Crc32Function* after = nullptr;
  SymbolBinder broken(*zlib);
  broken.bind(before, "crc32");
  // The slot is already filled here. A failed bind stores only the error and leaves the slot as it
  // was, which is why it is still non-null below.
  broken.bind(before, "kav_first_missing");
  broken.bind(after, "kav_second_missing");
  // This name does exist, as the first binder showed, so a null slot afterwards proves that
  // binding stopped and not that the lookup failed.
  broken.bind(after, "adler32");
  ASSERT_FALSE(broken.result().has_value());
  EXPECT_EQ(broken.result().error().message, "cannot load zlib (libz.so.1): it has no function kav_first_missing");
  EXPECT_NE(before, nullptr);  // bound before the failure
  EXPECT_EQ(after, nullptr);   // nothing is bound after it
}

// The Size and Rss lines of the mapping of /proc/self/smaps that holds `address`, in KiB.
struct Residency {
  // Both sizes stay at -1 when no mapping holds the address or the field is not found.
  long size_kib = -1;
  long resident_kib = -1;
};

Residency residency_of(std::uintptr_t address) {
  std::ifstream smaps("/proc/self/smaps");
  Residency found;
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t start = 0, end = 0;
    char dash = 0;
    std::istringstream head(line);
    // A mapping's header line starts with two hexadecimal addresses joined by a dash, and field
    // lines fail this parse. "Anonymous:" yields the hex digit A, but the next character is n and
    // not a dash, so it is still read as a field.
    if (head >> std::hex >> start >> dash >> end && dash == '-') {
      // The next header ends the block that matched, so the fields of later mappings cannot
      // overwrite its sizes.
      if (inside) break;
      inside = start <= address && address < end;
      continue;
    }
    if (!inside) continue;
    std::istringstream field(line);
    std::string name;
    long kib = 0;
    field >> name >> kib;
    if (name == "Size:") found.size_kib = kib;
    if (name == "Rss:") found.resident_kib = kib;
  }
  return found;
}

TEST(MapObjectCode, MapsEveryPageOfTheProgramsCode) {
  // A system without the call leaves the pages to the faults, and this test has nothing to see.
  const long page = ::sysconf(_SC_PAGESIZE);
  const std::uintptr_t here = reinterpret_cast<std::uintptr_t>(&residency_of);
  // A probe of one byte at the page holding this function tells whether the kernel accepts the
  // advice, since map_object_code itself ignores a refusal.
  if (::madvise(reinterpret_cast<void*>(here & ~static_cast<std::uintptr_t>(page - 1)), 1, MADV_POPULATE_READ) != 0)
    GTEST_SKIP() << "madvise(MADV_POPULATE_READ) is refused here (errno " << errno << ")";
  // The test program's code is far larger than what the tests before this one touched.
  (void)::dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) {
        map_object_code(*info);
        return 1;  // the program is listed first
      },
      nullptr);
  const Residency code = residency_of(here);
  // This must come before the equality check: with no mapping found both sizes would be -1 and
  // would compare equal.
  ASSERT_GT(code.size_kib, 0) << "no mapping holds this test's code";
  EXPECT_EQ(code.resident_kib, code.size_kib);
}

}  // namespace
}  // namespace kav
