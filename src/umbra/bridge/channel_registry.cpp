/*
 * Keeps the native-to-page queues behind Channels. open checks the page is still shown, then gives
 * (window, page, id) a fresh generation and an empty queue. Every copy of a Channel shares one
 * Holder, whose send and destructor carry that generation, so senders from an earlier open of the
 * same id are ignored. fetch takes everything queued, and page_replaced and window_gone drop
 * queues of pages no longer shown.
 */
#include "umbra/bridge/channel_registry.h"

#include <charconv>

#include "umbra/bridge/json_text.h"
#include "umbra/bridge/page_calls.h"

namespace umbra {

// Accepts the prefix plus 1 to 10 digits forming a uint32. "__CHANNEL__:4294967296" fails as out
// of range, and "1x" fails because parsing stops before the end.
std::optional<std::uint32_t> parse_channel_arg(const Json& arg) {
  if (!arg.is_string()) return std::nullopt;
  const std::string& text = arg.get_ref<const std::string&>();
  std::string_view s(text);
  if (!s.starts_with(kChannelArgPrefix)) return std::nullopt;
  s.remove_prefix(kChannelArgPrefix.size());
  if (s.empty() || s.size() > 10) return std::nullopt;
  std::uint32_t id = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), id);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return id;
}

// Shared by every copy of one Channel; the last copy to go releases the queue.
class ChannelRegistry::Holder {
 public:
  Holder(std::shared_ptr<ChannelRegistry> registry, Key key, std::uint64_t generation)
      : registry_(std::move(registry)), key_(key), generation_(generation) {}
  // Runs once, when the last Channel copy goes, because the Holder is held only through the send
  // lambda's shared_ptr.
  ~Holder() { registry_->release(key_, generation_); }
  void send(const Json& message) const { registry_->send(key_, generation_, message); }

 private:
  std::shared_ptr<ChannelRegistry> registry_;
  Key key_;
  std::uint64_t generation_;
};

std::shared_ptr<ChannelRegistry> ChannelRegistry::create(Eval eval) {
  return std::shared_ptr<ChannelRegistry>(new ChannelRegistry(std::move(eval)));
}

namespace {
// Marks a gone window in shown.
constexpr std::uint64_t kNoPage = ~std::uint64_t{0};
}

Result<Channel> ChannelRegistry::open(WindowId window, const Json& arg, std::uint64_t page) {
  auto id = parse_channel_arg(arg);
  if (!id) return make_error("invalid channel: expected a text of the form __CHANNEL__:<id>");
  Key key{window, page, *id};
  std::uint64_t generation;
  {
    auto state = state_.lock();
    auto shown = state->shown.find(window);
    // A window never named counts as showing page 0, matching open's default page.
    if ((shown == state->shown.end() ? 0 : shown->second) != page)
      return make_error("the page that asked for the channel is gone");
    generation = state->next_generation++;
    // Overwrites an earlier entry for this key, discarding its queue; the old Holder's sends and
    // release then meet a mismatched generation.
    state->generations[key] = generation;
    state->queues[key] = Queue{};
  }
  auto holder = std::make_shared<Holder>(shared_from_this(), key, generation);
  return Channel(*id, [holder](const Json& message) { holder->send(message); });
}

// Size is the serialized text length. A 1 MiB string serializes to 1048578 bytes with its quotes,
// so seven fit under 8 MiB and the eighth sets overflowed. overflowed is never cleared, so that
// queue drops everything after it. eval_ runs outside the lock.
void ChannelRegistry::send(const Key& key, std::uint64_t generation, const Json& message) {
  bool notify = false;
  {
    auto state = state_.lock();
    auto g = state->generations.find(key);
    if (g == state->generations.end() || g->second != generation) return;
    Queue& q = state->queues[key];
    if (q.overflowed) return;
    std::size_t size = json_text(message).size();
    if (q.bytes + size > kMaxChannelQueueBytes) {
      q.overflowed = true;
      return;
    }
    q.bytes += size;
    q.messages.push_back(message);
    if (!q.notified) notify = q.notified = true;
  }
  // Posted to the main thread in order, after the message is queued.
  if (notify) eval_(key.window, key.page, channel_ready_script(key.id));
}

// An empty or overflowed queue ends at once; one with unfetched messages is marked released and
// ends at its next fetch.
void ChannelRegistry::release(const Key& key, std::uint64_t generation) {
  auto state = state_.lock();
  auto g = state->generations.find(key);
  if (g == state->generations.end() || g->second != generation) return;
  auto q = state->queues.find(key);
  if (q == state->queues.end() || q->second.messages.empty() || q->second.overflowed) {
    state->queues.erase(key);
    state->generations.erase(g);
    return;
  }
  q->second.released = true;
}

// Two messages at start 0 answer start 0 and leave start 2. Clearing notified lets the next send
// notify again. Another page of the window gets "channel not found".
Result<Json> ChannelRegistry::fetch(WindowId window, std::uint32_t id, std::uint64_t page) {
  Key key{window, page, id};
  auto state = state_.lock();
  auto q = state->queues.find(key);
  if (q == state->queues.end()) return make_error("channel not found");
  Queue& queue = q->second;
  Json messages = Json::array();
  for (Json& m : queue.messages) messages.push_back(std::move(m));
  Json answer{{"start", queue.start}, {"messages", std::move(messages)}};
  queue.start += queue.messages.size();
  queue.messages.clear();
  queue.bytes = 0;
  queue.notified = false;
  if (queue.released) {
    state->queues.erase(q);
    state->generations.erase(key);
  }
  return answer;
}

// Erasing generations too makes Holders of dropped keys stop at their generation check.
void ChannelRegistry::drop_window_queues(State& state, WindowId window, std::uint64_t keep_page) {
  const auto of_window = [&](const auto& entry) {
    return entry.first.window == window && entry.first.page != keep_page;
  };
  std::erase_if(state.queues, of_window);
  std::erase_if(state.generations, of_window);
}

void ChannelRegistry::page_replaced(WindowId window, std::uint64_t page) {
  auto state = state_.lock();
  state->shown[window] = page;
  drop_window_queues(*state, window, page);
}

// Later opens fail for every page but kNoPage itself.
void ChannelRegistry::window_gone(WindowId window) {
  auto state = state_.lock();
  state->shown[window] = kNoPage;
  drop_window_queues(*state, window, kNoPage);
}

std::size_t ChannelRegistry::queue_count() const {
  auto state = state_.lock();
  return state->queues.size();
}

}  // namespace umbra
