#pragma once
// A growable byte buffer for whole downloads. It grows by remapping pages
// rather than copying, so holding N bytes never needs much more than N bytes
// of memory, whether or not the size was known in advance.
#include <cstddef>
#include <cstdint>
#include <span>

namespace umbra::updater {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ~ByteBuffer();

  // False when the memory cannot be had; the buffer is then unchanged.
  bool reserve(std::size_t capacity);
  // Grows, when needed, so that extra more bytes fit without another move.
  bool make_room(std::size_t extra);
  bool append(std::span<const std::uint8_t> bytes);

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace umbra::updater
