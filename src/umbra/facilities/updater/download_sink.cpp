#include "umbra/facilities/updater/download_sink.h"

#include <algorithm>
#include <system_error>

#include "umbra/platform/big_memory.h"

namespace umbra::updater {
namespace {

// How far ahead of the writer pages are made ready: more than the writer
// fills while the pager makes a step ready. Without an announced length
// little touched memory may be left unused at the end; with one, the lead
// absorbs the pager's waits for a core, yet a length that the server does
// not send costs no more than the lead. (A second pager was slower here:
// the two contend for fresh memory.)
constexpr std::size_t kLead = std::size_t{2} << 20;
constexpr std::size_t kLeadAnnounced = std::size_t{32} << 20;
constexpr std::size_t kPopulateStep = std::size_t{2} << 20;  // one large page
constexpr std::size_t kHashStep = std::size_t{1} << 20;
// The writer wakes the helpers at most once per this many bytes.
constexpr std::size_t kWakeStep = std::size_t{256} << 10;

}  // namespace

DownloadSink::DownloadSink(bool hash) {
  if (hash) hash_ = std::make_unique<Blake2b512Stream>();
  // Without a helper the writer touches its own pages and finish hashes everything.
  try {
    pager_ = std::thread([this] { make_pages_ready(); });
    if (hash_) hasher_ = std::thread([this] { hash_behind(); });
  } catch (const std::system_error&) {
  }
}

DownloadSink::~DownloadSink() { stop_helpers(); }

void DownloadSink::stop_helpers() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (pager_.joinable()) pager_.join();
  if (hasher_.joinable()) hasher_.join();
}

bool DownloadSink::reserve(std::size_t capacity) { return reserve_mapping(capacity, true); }

bool DownloadSink::reserve_space(std::size_t capacity) { return reserve_mapping(capacity, false); }

bool DownloadSink::reserve_mapping(std::size_t capacity, bool announced) {
  bool reserved;
  {
    std::unique_lock hold(moving_);
    reserved = buffer_.reserve(capacity);
    capacity_.store(buffer_.capacity());
    if (reserved && announced) announced_.store(true);
  }
  wake(true);
  return reserved;
}

bool DownloadSink::append(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > buffer_.capacity() - buffer_.size()) {
    {
      std::unique_lock hold(moving_);
      if (!buffer_.make_room(bytes.size())) return false;
      capacity_.store(buffer_.capacity());
    }
    wake(true);
  }
  buffer_.append(bytes);  // fits now: a copy only
  written_.store(buffer_.size(), std::memory_order_release);
  wake(false);
  return true;
}

void DownloadSink::wake(bool always) {
  const std::size_t written = written_.load(std::memory_order_relaxed);
  if (!always && written - last_wake_ < kWakeStep) return;
  last_wake_ = written;
  // Taken so that each helper is either waiting or yet to look at the counters.
  { std::lock_guard lock(mutex_); }
  wake_.notify_all();
}

std::size_t DownloadSink::ready_target() const {
  const std::size_t written = written_.load(std::memory_order_acquire);
  return std::min(capacity_.load(), written + (announced_.load() ? kLeadAnnounced : kLead));
}

bool DownloadSink::bytes_to_hash() const {
  return hashed_ < written_.load(std::memory_order_acquire);
}

void DownloadSink::make_pages_ready() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || (populate_ && populated_ < ready_target()); });
      if (stop_) return;
    }
    std::shared_lock hold(moving_);
    const std::size_t target = ready_target();
    if (populated_ >= target) continue;
    const std::size_t n = platform::round_to_pages(std::min(kPopulateStep, target - populated_));
    auto* base = const_cast<std::uint8_t*>(buffer_.data());
    // Never a write of ours: the writer may be filling these pages already.
    if (!platform::prefault_for_writing(base + populated_, n)) populate_ = false;
    populated_ += n;
  }
}

void DownloadSink::hash_behind() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || bytes_to_hash(); });
      if (stop_) return;
    }
    std::shared_lock hold(moving_);
    const std::size_t n = std::min(kHashStep, written_.load(std::memory_order_acquire) - hashed_);
    hash_->update({buffer_.data() + hashed_, n});
    hashed_ += n;
  }
}

ReceivedBytes DownloadSink::finish() {
  stop_helpers();
  ReceivedBytes out;
  if (hash_) {
    hash_->update(buffer_.bytes().subspan(hashed_));
    hashed_ = buffer_.size();
    out.hash = hash_->finish();
  }
  out.bytes = std::move(buffer_);
  return out;
}

}  // namespace umbra::updater
