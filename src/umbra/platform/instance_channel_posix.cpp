#include "umbra/platform/instance_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace umbra::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Senders waited on at once; past this the one that has waited longest goes.
constexpr std::size_t kMaxOpenConnections = 64;

std::string os_error(const std::string& what) { return what + ": " + std::strerror(errno); }

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::string name_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The kernel's own path to an open folder, when /proc offers it.
std::optional<std::string> proc_path(int dir_fd) {
  std::string path = "/proc/self/fd/" + std::to_string(dir_fd);
  struct stat by_fd {
  }, by_path{};
  if (::fstat(dir_fd, &by_fd) != 0 || ::stat(path.c_str(), &by_path) != 0) return std::nullopt;
  if (by_fd.st_dev != by_path.st_dev || by_fd.st_ino != by_path.st_ino) return std::nullopt;
  return path;
}

// The address of name inside the folder open at dir_fd: short whatever the
// folder's path, through /proc; the plain path where /proc is missing.
std::optional<sockaddr_un> socket_address(int dir_fd, const std::string& plain_path) {
  auto via_proc = proc_path(dir_fd);
  std::string path = via_proc ? *via_proc + "/" + name_of(plain_path) : plain_path;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof(addr.sun_path)) return std::nullopt;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

// The listener's folder, opened without following a link; a folder of ours
// with another mode is made private again. Someone else's is refused.
Result<int> open_own_folder(int dir_fd, const std::string& path, UserId uid) {
  const std::string name = name_of(path);
  if (::mkdirat(dir_fd, name.c_str(), 0700) != 0 && errno != EEXIST)
    return make_error(os_error(path));
  int fd = ::openat(dir_fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENOTDIR) return make_error(path + ": not a directory");
    return make_error(os_error(path));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    Error e = make_error(os_error(path));
    ::close(fd);
    return e;
  }
  if (st.st_uid != uid) {
    ::close(fd);
    return make_error(path + ": owned by another user");
  }
  if ((st.st_mode & 07777) != 0700) {
    // Through the descriptor: the folder just checked, never what a link points at.
    auto own = proc_path(fd);
    if (!own || ::chmod(own->c_str(), 0700) != 0) {
      Error e = make_error(path + ": not private (mode is not 0700) and cannot be repaired");
      ::close(fd);
      return e;
    }
  }
  return fd;
}

}  // namespace

struct InstanceChannel::Connection {
  int fd = -1;
  Clock::time_point deadline;
  std::vector<std::uint8_t> bytes;  // the header, then the body
  std::size_t want = 0;
  bool header_read = false;
};

std::optional<UserId> kernel_peer_uid(int socket_fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (::getsockopt(socket_fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
    return std::nullopt;
  return cred.uid;
}

InstanceChannel::InstanceChannel(InstanceChannelOptions options) : options_(std::move(options)) {}

InstanceChannel::~InstanceChannel() { close(); }

Status InstanceChannel::open() {
  dir_fd_ = ::open(options_.runtime_dir.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir_fd_ < 0) return make_error(os_error(options_.runtime_dir));
  lock_fd_ = ::openat(dir_fd_, name_of(options_.lock).c_str(),
                      O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd_ < 0) return make_error(os_error(options_.lock));
  return ok_status();
}

Result<bool> InstanceChannel::try_lock() {
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno == EWOULDBLOCK) return false;
  return make_error(os_error(options_.lock));
}

Status InstanceChannel::listen(FrameReader reader) {
  reader_ = std::move(reader);
  auto folder = open_own_folder(dir_fd_, options_.folder, options_.uid);
  if (!folder) return folder.error();
  folder_fd_ = *folder;

  auto addr = socket_address(folder_fd_, options_.socket);
  if (!addr) return make_error(options_.socket + ": path too long for a socket");
  // Whatever is there was left by an instance that no longer holds the lock.
  if (::unlinkat(folder_fd_, name_of(options_.socket).c_str(), 0) != 0 && errno != ENOENT)
    return make_error(os_error(options_.socket));

  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_fd_ < 0) return make_error(os_error("socket"));
  if (::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr)) != 0)
    return make_error(os_error(options_.socket));
  owns_socket_ = true;
  if (::listen(listen_fd_, 64) != 0) return make_error(os_error(options_.socket));

  stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop_fd_ < 0) return make_error(os_error("eventfd"));
  listener_ = std::thread([this] { listen_loop(); });
  return ok_status();
}

bool InstanceChannel::send(std::span<const std::uint8_t> frame) const {
  int folder = ::openat(dir_fd_, name_of(options_.folder).c_str(),
                        O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return false;
  auto addr = socket_address(folder, options_.socket);
  int fd = addr ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
  if (fd < 0) {
    ::close(folder);
    return false;
  }
  // On a Unix socket the send timeout also bounds a blocking connect.
  auto ms = options_.timeout.count();
  timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));

  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr));
  } while (rc != 0 && errno == EINTR);
  ::close(folder);
  bool reached = rc == 0;
  if (reached) {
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

void InstanceChannel::listen_loop() {
  std::vector<Connection> open;
  auto close_all = [&open] {
    for (Connection& c : open) ::close(c.fd);
  };
  std::vector<pollfd> fds;
  for (;;) {
    fds.assign({{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}});
    auto now = Clock::now();
    int wait_ms = -1;
    for (const Connection& c : open) {
      fds.push_back({c.fd, POLLIN, 0});
      auto left = std::chrono::ceil<std::chrono::milliseconds>(c.deadline - now).count();
      int ms = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
      wait_ms = wait_ms < 0 ? ms : std::min(wait_ms, ms);
    }
    if (::poll(fds.data(), fds.size(), wait_ms) < 0) {
      if (errno == EINTR) continue;
      close_all();
      return;
    }
    if ((fds[1].revents & POLLIN) || (fds[0].revents & (POLLERR | POLLNVAL))) {
      close_all();
      return;
    }
    // In the order they came, so that frames keep the order of the launches.
    now = Clock::now();
    std::vector<Connection> still;
    for (std::size_t i = 0; i < open.size(); ++i) {
      Connection& c = open[i];
      bool keep = true;
      if (fds[i + 2].revents) keep = serve(c);
      if (keep && now >= c.deadline) keep = false;
      if (keep)
        still.push_back(std::move(c));
      else
        ::close(c.fd);
    }
    open = std::move(still);
    if (fds[0].revents & POLLIN) accept_waiting(open);
  }
}

void InstanceChannel::accept_waiting(std::vector<Connection>& open) const {
  for (;;) {
    int c = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // Out of descriptors: wait a little rather than spin on the pending connection.
      if (errno == EMFILE || errno == ENFILE) {
        pollfd stop = {stop_fd_, POLLIN, 0};
        ::poll(&stop, 1, 100);
      }
      return;
    }
    // The kernel's record of who connected decides, never the message.
    std::optional<UserId> peer = options_.peer_uid(c);
    if (!peer || *peer != options_.uid) {
      ::close(c);
      continue;
    }
    if (open.size() >= kMaxOpenConnections) {
      ::close(open.front().fd);
      open.erase(open.begin());
    }
    Connection conn;
    conn.fd = c;
    conn.deadline = Clock::now() + options_.timeout;
    conn.want = reader_.header_bytes;
    open.push_back(std::move(conn));
  }
}

bool InstanceChannel::serve(Connection& c) const {
  std::uint8_t buf[4096];
  for (;;) {
    std::size_t room = std::min(sizeof(buf), c.want - c.bytes.size());
    ssize_t r = ::recv(c.fd, buf, room, MSG_DONTWAIT);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (r <= 0) return false;  // the sender stopped short, or the socket failed
    c.bytes.insert(c.bytes.end(), buf, buf + r);
    if (c.bytes.size() < c.want) continue;
    if (!c.header_read) {
      auto body = reader_.body_bytes(c.bytes);
      if (!body) return false;
      c.header_read = true;
      c.want += *body;
      continue;
    }
    if (reader_.deliver)
      reader_.deliver(std::span<const std::uint8_t>(c.bytes).subspan(reader_.header_bytes));
    return false;  // done with this sender
  }
}

void InstanceChannel::close() {
  if (listener_.joinable()) {
    std::uint64_t one = 1;
    while (::write(stop_fd_, &one, sizeof(one)) < 0 && errno == EINTR) {
    }
    listener_.join();
  }
  close_fd(listen_fd_);
  close_fd(stop_fd_);
  if (owns_socket_) {
    // Removed while the lock is still held, so no newer socket goes with it.
    ::unlinkat(folder_fd_, name_of(options_.socket).c_str(), 0);
    ::unlinkat(dir_fd_, name_of(options_.folder).c_str(), AT_REMOVEDIR);
    owns_socket_ = false;
  }
  close_fd(folder_fd_);
  if (lock_fd_ >= 0) ::flock(lock_fd_, LOCK_UN);
  close_fd(lock_fd_);
  close_fd(dir_fd_);
}

}  // namespace umbra::platform
