#include "umbra/bridge/channel_registry.h"

#include <charconv>

#include "umbra/bridge/json_text.h"
#include "umbra/bridge/page_calls.h"

namespace umbra {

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
constexpr std::uint64_t kNoPage = ~std::uint64_t{0};
}

Result<Channel> ChannelRegistry::open(WindowId window, const Json& arg, std::uint64_t page) {
  auto id = parse_channel_arg(arg);
  if (!id) return make_error("invalid channel: expected a text of the form __CHANNEL__:<id>");
  Key key{window, page, *id};
  std::uint64_t generation;
  {
    std::lock_guard lock(mu_);
    auto shown = shown_.find(window);
    if ((shown == shown_.end() ? 0 : shown->second) != page)
      return make_error("the page that asked for the channel is gone");
    generation = next_generation_++;
    generations_[key] = generation;
    queues_[key] = Queue{};
  }
  auto holder = std::make_shared<Holder>(shared_from_this(), key, generation);
  return Channel(*id, [holder](const Json& message) { holder->send(message); });
}

void ChannelRegistry::send(const Key& key, std::uint64_t generation, const Json& message) {
  bool notify = false;
  {
    std::lock_guard lock(mu_);
    auto g = generations_.find(key);
    if (g == generations_.end() || g->second != generation) return;
    Queue& q = queues_[key];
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

void ChannelRegistry::release(const Key& key, std::uint64_t generation) {
  std::lock_guard lock(mu_);
  auto g = generations_.find(key);
  if (g == generations_.end() || g->second != generation) return;
  auto q = queues_.find(key);
  if (q == queues_.end() || q->second.messages.empty() || q->second.overflowed) {
    queues_.erase(key);
    generations_.erase(g);
    return;
  }
  q->second.released = true;
}

Result<Json> ChannelRegistry::fetch(WindowId window, std::uint32_t id, std::uint64_t page) {
  Key key{window, page, id};
  std::lock_guard lock(mu_);
  auto q = queues_.find(key);
  if (q == queues_.end()) return make_error("channel not found");
  Queue& queue = q->second;
  Json messages = Json::array();
  for (Json& m : queue.messages) messages.push_back(std::move(m));
  Json answer{{"start", queue.start}, {"messages", std::move(messages)}};
  queue.start += queue.messages.size();
  queue.messages.clear();
  queue.bytes = 0;
  queue.notified = false;
  if (queue.released) {
    queues_.erase(q);
    generations_.erase(key);
  }
  return answer;
}

void ChannelRegistry::drop_window_queues(WindowId window, std::uint64_t keep_page) {
  const auto of_window = [&](const auto& entry) {
    return entry.first.window == window && entry.first.page != keep_page;
  };
  std::erase_if(queues_, of_window);
  std::erase_if(generations_, of_window);
}

void ChannelRegistry::page_replaced(WindowId window, std::uint64_t page) {
  std::lock_guard lock(mu_);
  shown_[window] = page;
  drop_window_queues(window, page);
}

void ChannelRegistry::window_gone(WindowId window) {
  std::lock_guard lock(mu_);
  shown_[window] = kNoPage;
  drop_window_queues(window, kNoPage);
}

std::size_t ChannelRegistry::queue_count() const {
  std::lock_guard lock(mu_);
  return queues_.size();
}

}  // namespace umbra
