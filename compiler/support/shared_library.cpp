/*
 * Opens a library through the dynamic loader, finds which mapped object the new handle stands for,
 * and prefaults that object's executable segments before handing it back. Function addresses are
 * then looked up through the stored handle. A failed open or lookup returns NotFound with the
 * caller's wording and the soname, while a failed prefault is ignored.
 */
#include "compiler/support/shared_library.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace kav {
namespace {

// The opened library's own entry (its dependencies are mapped by their faults while it loads).
int map_library_code(dl_phdr_info* info, std::size_t /*size*/, void* data) {
  // Objects are told apart by load address. Returning 0 lets the walk go on to the next object,
  // and 1 ends it at the match.
  if (info->dlpi_addr != *static_cast<const ElfW(Addr)*>(data)) return 0;
  map_object_code(*info);
  return 1;
}

}  // namespace

void map_object_code(const dl_phdr_info& object) {
#ifdef MADV_POPULATE_READ
  const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  for (int i = 0; i < object.dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = object.dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
    const std::uintptr_t base = object.dlpi_addr + segment.p_vaddr;
    // madvise takes only a page-aligned start, so the address is rounded down and the length grows
    // by the same amount: with 4096-byte pages, base 0x12345 gives start 0x12000 and length
    // p_memsz + 0x345.
    const std::uintptr_t start = base & ~(page - 1);
    (void)::madvise(reinterpret_cast<void*>(start), base + segment.p_memsz - start, MADV_POPULATE_READ);
  }
#else
  static_cast<void>(object);
#endif
}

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
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr)
    (void)dl_iterate_phdr(map_library_code, &map->l_addr);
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
