// The kavc process entry.
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "cli/cli_main.h"
#include "compiler/support/shared_library.h"

namespace {

// A short command spends more of its time in page faults than in its work: a one-label build
// touched the program's code in about a hundred places, and its zeroed data and its heap a page
// at a time, and each first touch was a fault of its own. The steps below map the same pages
// with one call each, before the static constructors, which touch them too (the first priority
// a program may take runs before the constructors that name none). All are hints: a system
// without the calls, or short of memory, leaves the pages to the faults.

std::uintptr_t page_size() { return static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)); }

// The program's code, and its zeroed data. The read-only data stays lazy: most of it is the
// Unicode tables, of which a command reads a few pages if any.
int map_program_pages(dl_phdr_info* info, std::size_t /*size*/, void* /*data*/) {
  kav::map_object_code(*info);
#ifdef MADV_POPULATE_WRITE
  const std::uintptr_t page = page_size();
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) == 0 || segment.p_memsz <= segment.p_filesz)
      continue;
    // The zeroed part past the file's bytes, from its first whole page.
    const std::uintptr_t base = info->dlpi_addr + segment.p_vaddr;
    const std::uintptr_t start = (base + segment.p_filesz + page - 1) & ~(page - 1);
    const std::uintptr_t end = base + segment.p_memsz;
    if (end > start) (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
  }
#endif
  return 1;  // the program is listed first; the libraries keep their own faults
}

// The heap grows in steps of this size, and the first step is mapped at once: a build of a
// small screen uses about that much.
constexpr std::size_t kHeapStep = 512 * 1024;
// Blocks below the size that malloc maps on their own, so that they come from the heap's top.
constexpr std::size_t kHeapProbe = 96 * 1024;

void start_heap() {
#if defined(MADV_POPULATE_WRITE) && defined(M_TOP_PAD) && !defined(__SANITIZE_ADDRESS__)
  if (::mallopt(M_TOP_PAD, static_cast<int>(kHeapStep)) == 0) return;
  // The static constructors left the top of the heap shorter than a probe or not; one or two
  // probes make it grow by a whole step. Freed, the step stays: it is the least reserve the
  // heap keeps when it shrinks.
  const std::uintptr_t before = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  void* probes[2] = {nullptr, nullptr};
  for (void*& probe : probes) {
    probe = std::malloc(kHeapProbe);
    if (probe == nullptr || reinterpret_cast<std::uintptr_t>(::sbrk(0)) != before) break;
  }
  const std::uintptr_t page = page_size();
  const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(probes[0]) + page - 1) & ~(page - 1);
  const std::uintptr_t top = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  // Only the heap the probes came from: another allocator's blocks (a sanitizer's) lie
  // elsewhere. Freeing the probes gives back what lies past a step from them, so that part
  // is left alone.
  if (probes[0] != nullptr && top > start && top - start <= kHeapStep + 2 * kHeapProbe)
    (void)::madvise(reinterpret_cast<void*>(start), std::min<std::uintptr_t>(top - start, kHeapStep),
                    MADV_POPULATE_WRITE);
  for (void* probe : probes) std::free(probe);
#endif
}

[[gnu::constructor(101)]] void map_pages_before_constructors() {
  (void)::dl_iterate_phdr(map_program_pages, nullptr);
  start_heap();
}

}  // namespace

int main(int argc, char** argv) { return kav::cli::report_main_error(argc, argv); }
