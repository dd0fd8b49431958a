/*
 * Linux big buffers built on anonymous private mappings: mremap may move a region as it grows,
 * each new mapping is advised to use huge pages, and prefaulting uses MADV_POPULATE_WRITE.
 */
#include "umbra/platform/big_memory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace umbra::platform {
namespace {

void* usable(void* p, std::size_t size) {
  if (p == MAP_FAILED) return nullptr;
  // Large pages: filling a whole download page by page costs one fault per 4 KiB otherwise.
  madvise(p, size, MADV_HUGEPAGE);
  return p;
}

}  // namespace

std::size_t round_to_pages(std::size_t n) {
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // With 4096-byte pages, 5000 becomes 8192 and 0 stays 0.
  return (n + page - 1) / page * page;
}

void* map_big(std::size_t size) {
  return usable(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0),
                size);
}

void* grow_big(void* region, std::size_t old_size, std::size_t new_size) {
  // A failed mremap leaves the old region mapped and yields nullptr.
  return usable(mremap(region, old_size, new_size, MREMAP_MAYMOVE), new_size);
}

void unmap_big(void* region, std::size_t size) { munmap(region, size); }

bool prefault_for_writing(void* start, std::size_t size) {
  return madvise(start, size, MADV_POPULATE_WRITE) == 0;
}

}  // namespace umbra::platform
