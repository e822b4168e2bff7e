// The kavc process entry.
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "cli/cli_main.h"
#include "compiler/support/shared_library.h"

namespace {

// A short command spends more of its time in page faults than in its work: a one-label build
// touched the program's code in about a hundred places, and its zeroed data a page at a time,
// and each first touch was a fault of its own. The step below maps the same pages with one
// call each, before the static constructors, which touch them too (the first priority
// a program may take runs before the constructors that name none). The heap is left alone:
// tuning malloc's padding would also fix its mapping threshold, and a large screen's growing
// tables would then be mapped afresh at every step. All are hints: a system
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

[[gnu::constructor(101)]] void map_pages_before_constructors() {
  (void)::dl_iterate_phdr(map_program_pages, nullptr);
}

}  // namespace

int main(int argc, char** argv) { return kav::cli::report_main_error(argc, argv); }
