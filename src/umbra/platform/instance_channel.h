#pragma once
// The transport of the single-instance guard: a lock file that the kernel
// lets go of when its holder ends, however it ends, and a local socket on
// which the holder listens for the frames of later launches.
//
// Everything is reached through descriptors of the folders, so that the
// length of the runtime folder's path does not matter to the socket's
// address, and a folder swapped after the check is never used.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "umbra/core/result.h"
#include "umbra/platform/environment.h"

namespace umbra::platform {

// The user id of the process at the other end of a connected socket.
using PeerUid = std::function<std::optional<UserId>(int socket_fd)>;
std::optional<UserId> kernel_peer_uid(int socket_fd);  // SO_PEERCRED

// How the listener cuts what a sender sends into one frame: a header of
// fixed length that gives the length of the body that follows.
struct FrameReader {
  std::size_t header_bytes = 0;
  // The body's length, or nothing when the header is not one of ours.
  std::function<std::optional<std::size_t>(std::span<const std::uint8_t> header)> body_bytes;
  // Called on the listener thread once per whole frame.
  std::function<void(std::span<const std::uint8_t> body)> deliver;
};

struct InstanceChannelOptions {
  std::string runtime_dir;
  std::string lock;    // a file in runtime_dir
  std::string folder;  // a folder in runtime_dir, made 0700, that holds the socket
  std::string socket;  // the socket, in folder
  UserId uid = 0;      // frames are taken only from processes of this user
  PeerUid peer_uid = kernel_peer_uid;
  // Bounds connecting and sending, and how long a sender may take over its
  // frame. Senders are served side by side: a slow one delays no other.
  std::chrono::milliseconds timeout{2000};
};

class InstanceChannel {
 public:
  explicit InstanceChannel(InstanceChannelOptions options);
  ~InstanceChannel();
  InstanceChannel(const InstanceChannel&) = delete;
  InstanceChannel& operator=(const InstanceChannel&) = delete;

  // Opens the runtime folder and the lock file (made when missing).
  Status open();
  // Whether this process now holds the lock.
  Result<bool> try_lock();
  // Replaces whatever socket file is there and serves senders on a thread of its own.
  Status listen(FrameReader reader);
  // Whether a listener was reached; frame is then sent, as far as it goes.
  bool send(std::span<const std::uint8_t> frame) const;
  // Stops the listener, removes the socket and its folder when this process
  // made them, and lets go of the lock. Safe to call more than once.
  void close();

 private:
  struct Connection;

  void listen_loop();
  void accept_waiting(std::vector<Connection>& open) const;
  // Whether the connection is still waited on.
  bool serve(Connection& c) const;

  InstanceChannelOptions options_;
  FrameReader reader_;
  int dir_fd_ = -1;     // the runtime folder
  int folder_fd_ = -1;  // the socket's folder, while this process listens
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int stop_fd_ = -1;
  bool owns_socket_ = false;
  std::thread listener_;
};

}  // namespace umbra::platform
