#pragma once
// Channels: ordered native -> page message streams (such as an update's
// download progress).
//
// The page creates a channel with an id of its choosing and passes it as a
// command argument in the form "__CHANNEL__:<id>". Native code sends on the
// Channel it gets from Manager::make_channel. Messages are queued per page
// and channel; when a queue goes from empty to non-empty the page is told
// with channelReady(id) (page_calls.h), and fetches everything queued with
// the channel-data command, args {"id": <id>}, answered by
// {"start": <sequence number of the first message>, "messages": [...]}.
// The sequence numbers let the page deliver in order even if two answers
// cross. A queue ends once the last native holder of its Channel has let go
// and the page has fetched the rest, or when the page stops fetching and the
// queue outgrows kMaxChannelQueueBytes (its later messages are dropped).
//
// A queue belongs to the page load that made it (page numbers: PageLoads):
// only that page can fetch it, and it ends when the window shows another
// page or is gone.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "umbra/app/backend.h"
#include "umbra/app/invocation.h"
#include "umbra/core/guarded.h"
#include "umbra/core/json.h"
#include "umbra/core/result.h"

namespace umbra {

inline constexpr std::string_view kChannelArgPrefix = "__CHANNEL__:";
inline constexpr std::size_t kMaxChannelQueueBytes = 8 * 1024 * 1024;

// The id of a channel argument, if it is one.
std::optional<std::uint32_t> parse_channel_arg(const Json& arg);

class ChannelRegistry : public std::enable_shared_from_this<ChannelRegistry> {
 public:
  // Evaluates script in the window's page, if that page is still shown.
  using Eval = std::function<void(WindowId, std::uint64_t page, std::string script)>;
  static std::shared_ptr<ChannelRegistry> create(Eval eval);

  // Fails when the page is no longer the one the window shows.
  Result<Channel> open(WindowId window, const Json& arg, std::uint64_t page = 0);
  // What is queued for the page's channel, taken off the queue.
  Result<Json> fetch(WindowId window, std::uint32_t id, std::uint64_t page = 0);
  // The window shows a new page: every queue of its earlier pages ends.
  void page_replaced(WindowId window, std::uint64_t page);
  // The window is gone with all its queues.
  void window_gone(WindowId window);
  std::size_t queue_count() const;

 private:
  explicit ChannelRegistry(Eval eval) : eval_(std::move(eval)) {}
  struct Queue {
    std::uint64_t start = 0;  // sequence number of messages.front()
    std::deque<Json> messages;
    std::size_t bytes = 0;
    bool notified = false;  // channelReady sent and not yet answered by a fetch
    bool released = false;  // no native holder is left
    bool overflowed = false;
  };
  struct Key {
    WindowId window;
    std::uint64_t page;
    std::uint32_t id;
    auto operator<=>(const Key&) const = default;
  };
  class Holder;
  void send(const Key& key, std::uint64_t generation, const Json& message);
  void release(const Key& key, std::uint64_t generation);
  struct State {
    std::map<Key, Queue> queues;
    std::map<Key, std::uint64_t> generations;  // a reopened id gets a fresh queue
    std::uint64_t next_generation = 1;
    // The page each window shows, as far as this registry was told; a window
    // not named here shows page 0. A gone window shows kNoPage.
    std::map<WindowId, std::uint64_t> shown;
  };
  static void drop_window_queues(State& state, WindowId window, std::uint64_t keep_page);

  Eval eval_;
  Guarded<State> state_;
};

}  // namespace umbra
