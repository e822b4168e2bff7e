#include "compiler/support/shared_library.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ((*crc)(0, reinterpret_cast<const unsigned char*>(check.data()), check.size()), crc32(check));
}

TEST(SharedLibrary, AMissingLibraryNamesItselfAndTheLoadersReason) {
  Result<SharedLibrary> missing = SharedLibrary::open("libkav-no-such-library.so.9", "the frobnicator");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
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
  broken.bind(before, "kav_first_missing");
  broken.bind(after, "kav_second_missing");
  broken.bind(after, "adler32");
  ASSERT_FALSE(broken.result().has_value());
  EXPECT_EQ(broken.result().error().message, "cannot load zlib (libz.so.1): it has no function kav_first_missing");
  EXPECT_NE(before, nullptr);  // bound before the failure
  EXPECT_EQ(after, nullptr);   // nothing is bound after it
}

}  // namespace
}  // namespace kav
