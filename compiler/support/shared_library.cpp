#include "compiler/support/shared_library.h"

#include <dlfcn.h>

namespace kav {

Result<SharedLibrary> SharedLibrary::open(std::string_view soname, std::string_view what) {
  const std::string name(soname);
  // RTLD_LOCAL: the library's symbols serve only the pointers read from it, never another
  // library's references.
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    return fail(ErrorKind::NotFound, "cannot load " + std::string(what) + " (" + name +
                                         "): " + (reason != nullptr ? reason : "unknown reason"));
  }
  return SharedLibrary(handle, name, std::string(what));
}

Result<void*> SharedLibrary::symbol(const char* name) const {
  dlerror();
  void* address = dlsym(handle_, name);
  if (address == nullptr)
    return fail(ErrorKind::NotFound, "cannot load " + what_ + " (" + soname_ + "): it has no function " +
                                         name);
  return address;
}

}  // namespace kav
