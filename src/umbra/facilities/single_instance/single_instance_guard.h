#pragma once
// Lets one process per user run; later launches hand their command line to it.
//
// The objects, all in the user's private runtime folder (runtime_folder.h):
//   <id>-sim            the guard: a lock file the first instance holds with
//                       flock(2). The kernel lets go of it when that process
//                       ends, however it ends, so a crash leaves nothing held.
//   <id>-sic/           a folder of mode 0700 that holds the listener
//   <id>-sic/<id>-siw   the first instance's listening Unix-domain socket
// A later launch finds the lock held, connects to the socket and sends one
// framed hand-over (handover_message.h). A socket file left by a crashed
// instance is replaced by the next process that gets the lock; a folder of
// our own with a wider mode is made private again, anything else in its
// place is refused.
//
// The lock, the folder and the socket are the platform's instance channel
// (umbra/platform/instance_channel.h).
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "umbra/core/result.h"
#include "umbra/facilities/single_instance/handover_message.h"
#include "umbra/platform/instance_channel.h"

namespace umbra {

enum class LaunchRole {
  First,       // holds the guard and listens for hand-overs
  HandedOver,  // another instance runs and was sent the hand-over
  Alone,       // another instance holds the guard but does not listen yet
};

// The user id of the process at the other end of a connected socket.
using platform::kernel_peer_uid;
using platform::PeerUid;
using platform::UserId;

struct GuardOptions {
  std::string runtime_dir;
  std::string identifier;
  UserId uid = 0;  // hand-overs are taken only from processes of this user
  PeerUid peer_uid = kernel_peer_uid;
  // Bounds connecting and sending, and how long a sender may take over its
  // message. Senders are served side by side: a slow one delays no other.
  std::chrono::milliseconds timeout{2000};
};

struct GuardPaths {
  std::string lock;    // <dir>/<id>-sim
  std::string folder;  // <dir>/<id>-sic
  std::string socket;  // <dir>/<id>-sic/<id>-siw
};
GuardPaths guard_paths(const std::string& runtime_dir, const std::string& identifier);

class SingleInstanceGuard {
 public:
  // Called on the listener thread, once per well-formed hand-over.
  using HandoverSink = std::function<void(Handover)>;

  explicit SingleInstanceGuard(GuardOptions options);
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  // Call once. payload (from encode_handover) is sent when another instance
  // listens; sink receives the hand-overs of later launches when this one is first.
  Result<LaunchRole> acquire(const std::string& payload, HandoverSink sink);

  // Stops the listener, removes the socket and lets go of the guard. Safe to
  // call more than once.
  void release();

 private:
  GuardOptions options_;
  GuardPaths paths_;
  HandoverSink sink_;
  platform::InstanceChannel channel_;
};

}  // namespace umbra
