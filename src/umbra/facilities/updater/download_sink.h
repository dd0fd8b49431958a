#pragma once
// Where a download's pieces go. One helper thread makes the buffer's pages
// ready a little ahead of the writer, since the first touch of fresh memory
// costs more than the copy into it; another, when asked, hashes the bytes
// behind the writer with BLAKE2b-512, so that a prehashed signature needs no
// pass over the whole download once the transfer has ended.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <thread>

#include "umbra/facilities/updater/blake2b.h"
#include "umbra/facilities/updater/byte_buffer.h"

namespace umbra::updater {

struct ReceivedBytes {
  ByteBuffer bytes;
  std::optional<Blake2b512> hash;  // of all of bytes, when the sink was asked to hash
};

class DownloadSink {
 public:
  explicit DownloadSink(bool hash);
  DownloadSink(const DownloadSink&) = delete;
  DownloadSink& operator=(const DownloadSink&) = delete;
  ~DownloadSink();  // ends the helpers within one step of their work

  // As the byte buffer's: false when the memory cannot be had. A reservation
  // is the download's announced length, which lets pages be made ready further ahead.
  bool reserve(std::size_t capacity);
  // For a download of unknown length: address space only, with no more pages
  // made ready than without it. False changes nothing: the buffer then grows.
  bool reserve_space(std::size_t capacity);
  bool append(std::span<const std::uint8_t> bytes);
  std::size_t size() const { return buffer_.size(); }

  // Ends the helpers, hashes what is left, and hands the bytes over.
  ReceivedBytes finish();

 private:
  bool reserve_mapping(std::size_t capacity, bool announced);
  void make_pages_ready();
  void hash_behind();
  std::size_t ready_target() const;  // pager only: make pages ready below this
  bool bytes_to_hash() const;
  void wake(bool always);
  void stop_helpers();

  ByteBuffer buffer_;
  std::unique_ptr<Blake2b512Stream> hash_;  // absent when not hashing
  // Held shared by a helper while it reads or touches the mapping, and
  // exclusively by the writer while the mapping may move.
  std::shared_mutex moving_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<std::size_t> written_{0};   // bytes the hasher may read
  std::atomic<std::size_t> capacity_{0};  // the mapping's size the pager may touch
  std::atomic<bool> announced_{false};    // a length was reserved
  std::size_t populated_ = 0;             // pager only: pages made ready below this
  bool populate_ = true;                  // pager only: the kernel can make pages ready
  std::size_t hashed_ = 0;                // hasher only; read by finish after the join
  bool stop_ = false;                     // under mutex_
  std::size_t last_wake_ = 0;             // writer only
  std::thread pager_;
  std::thread hasher_;
};

}  // namespace umbra::updater
