#include "umbra/facilities/single_instance/single_instance_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "umbra/facilities/single_instance/runtime_folder.h"

namespace umbra {
namespace {

using Clock = std::chrono::steady_clock;

std::string os_error(const std::string& what) { return what + ": " + std::strerror(errno); }

std::optional<sockaddr_un> socket_address(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof(addr.sun_path)) return std::nullopt;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Reads exactly out.size() bytes unless the peer stops, the deadline passes
// or the guard is being released.
bool read_exact(int fd, std::span<std::uint8_t> out, Clock::time_point deadline, int stop_fd) {
  std::size_t got = 0;
  while (got < out.size()) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    int n = ::poll(fds, 2, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || (fds[1].revents & POLLIN)) return false;
    ssize_t r = ::recv(fd, out.data() + got, out.size() - got, MSG_DONTWAIT);
    if (r == 0) return false;
    if (r < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return false;
    }
    got += static_cast<std::size_t>(r);
  }
  return true;
}

}  // namespace

std::optional<uid_t> kernel_peer_uid(int socket_fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (::getsockopt(socket_fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
    return std::nullopt;
  return cred.uid;
}

GuardPaths guard_paths(const std::string& runtime_dir, const std::string& identifier) {
  GuardPaths p;
  p.lock = runtime_dir + "/" + identifier + "-sim";
  p.folder = runtime_dir + "/" + identifier + "-sic";
  p.socket = p.folder + "/" + identifier + "-siw";
  return p;
}

SingleInstanceGuard::SingleInstanceGuard(GuardOptions options)
    : options_(std::move(options)),
      paths_(guard_paths(options_.runtime_dir, options_.identifier)) {}

SingleInstanceGuard::~SingleInstanceGuard() { release(); }

Result<LaunchRole> SingleInstanceGuard::acquire(const std::string& payload, HandoverSink sink) {
  sink_ = std::move(sink);
  lock_fd_ = ::open(paths_.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd_ < 0) return make_error(os_error(paths_.lock));

  auto try_lock = [this]() -> Result<bool> {
    if (::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    return make_error(os_error(paths_.lock));
  };
  auto first = [this]() -> Result<LaunchRole> {
    if (auto s = become_first(); !s) {
      release();
      return s.error();
    }
    return LaunchRole::First;
  };

  Result<bool> locked = try_lock();
  if (!locked) {
    release();
    return locked.error();
  }
  if (*locked) return first();

  if (send_handover(payload)) {
    release();
    return LaunchRole::HandedOver;
  }
  // The holder may have ended in the meantime; then this launch takes over.
  locked = try_lock();
  if (locked && *locked) return first();
  release();
  return LaunchRole::Alone;
}

Status SingleInstanceGuard::become_first() {
  if (::mkdir(paths_.folder.c_str(), 0700) != 0 && errno != EEXIST)
    return make_error(os_error(paths_.folder));
  if (auto s = check_private_folder(paths_.folder, options_.uid); !s) return s;

  auto addr = socket_address(paths_.socket);
  if (!addr) return make_error(paths_.socket + ": path too long for a socket");
  // Whatever is there was left by an instance that no longer holds the guard.
  if (::unlink(paths_.socket.c_str()) != 0 && errno != ENOENT)
    return make_error(os_error(paths_.socket));

  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return make_error(os_error("socket"));
  if (::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr)) != 0)
    return make_error(os_error(paths_.socket));
  owns_socket_ = true;
  if (::listen(listen_fd_, 16) != 0) return make_error(os_error(paths_.socket));

  stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop_fd_ < 0) return make_error(os_error("eventfd"));
  listener_ = std::thread([this] { listen_loop(); });
  return ok_status();
}

bool SingleInstanceGuard::send_handover(const std::string& payload) const {
  auto addr = socket_address(paths_.socket);
  if (!addr) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // On a Unix socket the send timeout also bounds a blocking connect.
  auto ms = options_.timeout.count();
  timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));

  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr));
  } while (rc != 0 && errno == EINTR);
  // A listener was reached: like a message window that was found, it counts
  // as the running instance whatever it then does with the message.
  bool reached = rc == 0;
  if (reached && payload.size() <= kMaxHandoverBytes) {
    auto header =
        encode_handover_header({kHandoverTag, static_cast<std::uint32_t>(payload.size())});
    std::vector<std::uint8_t> frame(header.begin(), header.end());
    frame.insert(frame.end(), payload.begin(), payload.end());
    std::size_t done = 0;
    while (done < frame.size()) {
      ssize_t w = ::send(fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      done += static_cast<std::size_t>(w);
    }
  }
  ::close(fd);
  return reached;
}

void SingleInstanceGuard::listen_loop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents & POLLIN) return;
    if (fds[0].revents & (POLLERR | POLLNVAL)) return;
    int c = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0) {
      // Out of descriptors: wait a little rather than spin on the pending connection.
      if (errno == EMFILE || errno == ENFILE) {
        pollfd stop = {stop_fd_, POLLIN, 0};
        if (::poll(&stop, 1, 100) > 0) return;
      }
      continue;
    }
    serve(c);
    ::close(c);
  }
}

void SingleInstanceGuard::serve(int connection) const {
  // The kernel's record of who connected decides, never the message.
  std::optional<uid_t> peer = options_.peer_uid(connection);
  if (!peer || *peer != options_.uid) return;

  auto deadline = Clock::now() + options_.timeout;
  std::array<std::uint8_t, kHandoverHeaderBytes> head{};
  if (!read_exact(connection, head, deadline, stop_fd_)) return;
  HandoverHeader h = decode_handover_header(head);
  if (h.dw_data != kHandoverTag || h.cb_data == 0 || h.cb_data > kMaxHandoverBytes) return;
  std::vector<std::uint8_t> payload(h.cb_data);
  if (!read_exact(connection, payload, deadline, stop_fd_)) return;
  if (auto message = parse_handover(h.dw_data, payload); message && sink_)
    sink_(std::move(*message));
}

void SingleInstanceGuard::release() {
  if (listener_.joinable()) {
    std::uint64_t one = 1;
    while (::write(stop_fd_, &one, sizeof(one)) < 0 && errno == EINTR) {
    }
    listener_.join();
  }
  close_fd(listen_fd_);
  close_fd(stop_fd_);
  if (owns_socket_) {
    // Removed while the guard is still held, so no newer socket goes with it.
    ::unlink(paths_.socket.c_str());
    ::rmdir(paths_.folder.c_str());
    owns_socket_ = false;
  }
  if (lock_fd_ >= 0) ::flock(lock_fd_, LOCK_UN);
  close_fd(lock_fd_);
}

}  // namespace umbra
