/*
 * Works out where the lock, listener folder and socket live, then settles a launch's role through
 * the platform instance channel. acquire opens the channel and tries the lock. The holder listens
 * and passes each checked frame to the stored sink. Otherwise the payload is framed and sent, and
 * if the send fails the lock is tried once more. Each path that does not end as First, and each
 * error, goes through release, so only a listening first instance keeps the channel open.
 */
#include "umbra/facilities/single_instance/single_instance_guard.h"

#include <vector>

namespace umbra {
namespace {

platform::InstanceChannelOptions channel_options(const GuardOptions& o, const GuardPaths& p) {
  platform::InstanceChannelOptions c;
  c.runtime_dir = o.runtime_dir;
  c.lock = p.lock;
  c.folder = p.folder;
  c.socket = p.socket;
  c.uid = o.uid;
  c.peer_uid = o.peer_uid;
  c.timeout = o.timeout;
  return c;
}

}  // namespace

// With runtime_dir "/run/u" and identifier "x" this gives "/run/u/x-sim", "/run/u/x-sic" and
// "/run/u/x-sic/x-siw".
GuardPaths guard_paths(const std::string& runtime_dir, const std::string& identifier) {
  GuardPaths p;
  p.lock = runtime_dir + "/" + identifier + "-sim";
  p.folder = runtime_dir + "/" + identifier + "-sic";
  p.socket = p.folder + "/" + identifier + "-siw";
  return p;
}

// paths_ and channel_ read options_, not the moved-from parameter; this works only because the
// members are declared in the order options_, paths_, sink_, channel_.
SingleInstanceGuard::SingleInstanceGuard(GuardOptions options)
    : options_(std::move(options)),
      paths_(guard_paths(options_.runtime_dir, options_.identifier)),
      channel_(channel_options(options_, paths_)) {}

SingleInstanceGuard::~SingleInstanceGuard() { release(); }

Result<LaunchRole> SingleInstanceGuard::acquire(const std::string& payload, HandoverSink sink) {
  sink_ = std::move(sink);
  if (auto s = channel_.open(); !s) {
    release();
    return s.error();
  }

  auto first = [this]() -> Result<LaunchRole> {
    platform::FrameReader reader;
    reader.header_bytes = kHandoverHeaderBytes;
    // A header with another tag, a zero size or a size above kMaxHandoverBytes yields no body
    // length.
    reader.body_bytes = [](std::span<const std::uint8_t> bytes) -> std::optional<std::size_t> {
      HandoverHeader h = decode_handover_header(
          std::span<const std::uint8_t, kHandoverHeaderBytes>(bytes.data(), kHandoverHeaderBytes));
      if (h.dw_data != kHandoverTag || h.cb_data == 0 || h.cb_data > kMaxHandoverBytes)
        return std::nullopt;
      return h.cb_data;
    };
    reader.deliver = [this](std::span<const std::uint8_t> body) {
      if (auto message = parse_handover(kHandoverTag, body); message && sink_)
        sink_(std::move(*message));
    };
    if (auto s = channel_.listen(std::move(reader)); !s) {
      release();
      return s.error();
    }
    return LaunchRole::First;
  };

  Result<bool> locked = channel_.try_lock();
  if (!locked) {
    release();
    return locked.error();
  }
  if (*locked) return first();

  // A listener that was reached counts as the running instance, like a
  // message window that was found, whatever it then does with the message.
  std::vector<std::uint8_t> frame;
  // A payload above the limit leaves frame empty, and that empty frame is what gets sent.
  if (payload.size() <= kMaxHandoverBytes) {
    auto header =
        encode_handover_header({kHandoverTag, static_cast<std::uint32_t>(payload.size())});
    frame.assign(header.begin(), header.end());
    frame.insert(frame.end(), payload.begin(), payload.end());
  }
  if (channel_.send(frame)) {
    release();
    return LaunchRole::HandedOver;
  }
  // The holder may have ended in the meantime; then this launch takes over.
  locked = channel_.try_lock();
  // A lock error on this second try also ends as Alone rather than as an error.
  if (locked && *locked) return first();
  release();
  return LaunchRole::Alone;
}

void SingleInstanceGuard::release() { channel_.close(); }

}  // namespace umbra
