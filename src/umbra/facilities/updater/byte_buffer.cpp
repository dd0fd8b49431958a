#include "umbra/facilities/updater/byte_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace umbra::updater {
namespace {

std::size_t page_round(std::size_t n) {
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (n + page - 1) / page * page;
}

}  // namespace

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    if (data_) munmap(data_, capacity_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

ByteBuffer::~ByteBuffer() {
  if (data_) munmap(data_, capacity_);
}

bool ByteBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return true;
  std::size_t want = page_round(capacity);
  if (want < capacity) return false;  // overflow
  void* p = data_ ? mremap(data_, capacity_, want, MREMAP_MAYMOVE)
                  : mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  // Large pages: filling a whole download page by page costs one fault per 4 KiB otherwise.
  madvise(p, want, MADV_HUGEPAGE);
  data_ = static_cast<std::uint8_t*>(p);
  capacity_ = want;
  return true;
}

bool ByteBuffer::make_room(std::size_t extra) {
  if (extra <= capacity_ - size_) return true;
  std::size_t need = size_ + extra;
  if (need < size_) return false;
  // Untouched pages cost nothing, so doubling the mapping is cheap.
  std::size_t grown = capacity_ > need / 2 ? capacity_ * 2 : need;
  if (grown < need || !reserve(grown < (std::size_t{1} << 20) ? std::size_t{1} << 20 : grown))
    return reserve(need);
  return true;
}

bool ByteBuffer::append(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return true;
  if (!make_room(bytes.size())) return false;
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
  return true;
}

}  // namespace umbra::updater
