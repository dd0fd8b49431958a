/*
 * Implements ByteBuffer over a page mapping from the platform layer. reserve rounds a request up
 * to whole pages and either maps fresh memory or grows the existing mapping. make_room picks the
 * capacity to grow to, and append copies into the room it made. Moves hand the mapping over and
 * leave the source empty.
 */
#include "umbra/facilities/updater/byte_buffer.h"

#include <cstring>
#include <utility>

#include "umbra/platform/big_memory.h"

namespace umbra::updater {

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    // Releases this buffer's own mapping first, or it would be lost once data_ is overwritten.
    if (data_) platform::unmap_big(data_, capacity_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

ByteBuffer::~ByteBuffer() {
  if (data_) platform::unmap_big(data_, capacity_);
}

bool ByteBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return true;
  std::size_t want = platform::round_to_pages(capacity);
  if (want < capacity) return false;  // overflow
  void* p = data_ ? platform::grow_big(data_, capacity_, want) : platform::map_big(want);
  if (!p) return false;
  data_ = static_cast<std::uint8_t*>(p);
  capacity_ = want;
  return true;
}

bool ByteBuffer::make_room(std::size_t extra) {
  // size_ never exceeds capacity_, so this subtraction cannot wrap.
  if (extra <= capacity_ - size_) return true;
  std::size_t need = size_ + extra;
  if (need < size_) return false;
  // Untouched pages cost nothing, so doubling the mapping is cheap.
  std::size_t grown = capacity_ > need / 2 ? capacity_ * 2 : need;
  // At least 1 MiB is asked for; if that fails, or doubling wrapped, only need is tried. E.g.
  // capacity 0 and 10 bytes needed gives grown 10, so 1 MiB is reserved.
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
