#pragma once
// Memory for buffers of many megabytes, straight from the system: pages are
// paid for only once touched, and growing may move the pages rather than copy.
#include <cstddef>

namespace umbra::platform {

// n rounded up to whole pages; smaller than n on overflow.
std::size_t round_to_pages(std::size_t n);

// A fresh zeroed region of size bytes (a multiple of the page size), or
// nullptr. A region that is grown keeps its contents.
void* map_big(std::size_t size);
void* grow_big(void* region, std::size_t old_size, std::size_t new_size);
void unmap_big(void* region, std::size_t size);

// Faults in size bytes at start (whole pages) as if written, without writing
// them. False when the system cannot.
bool prefault_for_writing(void* start, std::size_t size);

}  // namespace umbra::platform
