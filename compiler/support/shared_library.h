#pragma once
// Shared libraries that kavc maps on first use, by their sonames, instead of at start-up:
// the text shaper and the exhaustive DEFLATE optimiser, with the libraries they bring, are
// needed by few commands, and mapping them cost every command its start-up time.

#include <string>
#include <string_view>

#include "compiler/support/result.h"

struct dl_phdr_info;

namespace kav {

/// Maps the code of one loaded object (the program, or a library as it is opened) whole from
/// the page cache with one call, where its first calls would fault it in a piece at a time.
/// Only a hint: a system without the call leaves the pages to the faults.
void map_object_code(const dl_phdr_info& object);

/// One library opened by soname. It stays mapped for the life of the process: the function
/// tables read from it are kept, so it is never closed.
class SharedLibrary {
 public:
  /// Opens `soname` ("libharfbuzz.so.0"); `what` names the library for the user in errors
  /// ("HarfBuzz, the text shaper"). Fails with NotFound and the loader's own reason.
  [[nodiscard]] static Result<SharedLibrary> open(std::string_view soname, std::string_view what);

  /// The address of the function `name`, typed as `Function` (the library header's own
  /// declaration, so a changed signature fails the build).
  template <typename Function>
  [[nodiscard]] Result<Function*> function(const char* name) const {
    Result<void*> address = symbol(name);
    if (!address) return std::unexpected(std::move(address.error()));
    return reinterpret_cast<Function*>(*address);
  }

 private:
  SharedLibrary(void* handle, std::string soname, std::string what)
      : handle_(handle), soname_(std::move(soname)), what_(std::move(what)) {}
  [[nodiscard]] Result<void*> symbol(const char* name) const;

  void* handle_ = nullptr;
  std::string soname_;
  std::string what_;
};

/// Fills a table of function pointers from one library, keeping the first failure, so that
/// a table of many entries reads as one line each and is checked once at the end.
class SymbolBinder {
 public:
  explicit SymbolBinder(const SharedLibrary& library) : library_(library) {}

  /// Sets `slot` to the function `name`; after a failure it does nothing.
  template <typename Function>
  void bind(Function*& slot, const char* name) {
    if (!result_) return;
    Result<Function*> found = library_.function<Function>(name);
    if (found)
      slot = *found;
    else
      result_ = std::unexpected(std::move(found.error()));
  }

  /// Every bind succeeded, or the first failure.
  [[nodiscard]] Result<void> result() const { return result_; }

 private:
  const SharedLibrary& library_;
  Result<void> result_;
};

}  // namespace kav
