/*
 * Exercises the guard through its public calls. Guards in this same process stand in for later
 * processes, because flock locks belong to the open file. Raw sockets stand in for malformed or
 * silent clients, and forked children stand in for real first instances. Each test works in its
 * own mkdtemp folder, collects delivered hand-overs in an Inbox and waits on it with a hang guard.
 * Tests that need another user run only when can_act_as_another_user allows it.
 */
#include "umbra/facilities/single_instance/single_instance_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "tests/support/temp_folder.h"
#include "umbra/facilities/single_instance/as_another_user.h"
#include "umbra/facilities/single_instance/runtime_folder.h"

namespace umbra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kId = "app.nalvio.desktop";

// Hand-overs as the first instance's listener delivers them.
class Inbox {
 public:
  // The sink captures this, so an Inbox must outlive the guard it feeds; each test declares it
  // before the guard, so the guard is destroyed and released first.
  SingleInstanceGuard::HandoverSink sink() {
    return [this](Handover h) {
      std::lock_guard lock(mu_);
      got_.push_back(std::move(h));
      cv_.notify_all();
    };
  }
  // The generous limit only guards against a hang.
  std::vector<Handover> wait_for(std::size_t n) {
    std::unique_lock lock(mu_);
    // Returns whatever has arrived when the limit passes, so callers check the size rather than
    // assume n items.
    cv_.wait_for(lock, 30s, [&] { return got_.size() >= n; });
    return got_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Handover> got_;
};

class Guard : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = test_support::temp_root() + "/umbra-sig-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so tmpl then holds the created folder's
    // path.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    paths_ = guard_paths(dir_, kId);
  }
  void TearDown() override { fs::remove_all(dir_); }

  GuardOptions options() const {
    GuardOptions o;
    o.runtime_dir = dir_;
    o.identifier = kId;
    o.uid = ::geteuid();
    return o;
  }
  // A later launch in this process: flock(2) locks belong to the open file,
  // so a second guard here meets the first one's lock like another process would.
  LaunchRole launch(const std::string& cwd, const std::vector<std::string>& args) {
    SingleInstanceGuard later(options());
    // An empty sink: should this launch become First, deliver finds no sink and passes nothing on.
    auto role = later.acquire(encode_handover(cwd, args), {});
    EXPECT_TRUE(role) << role.error().message;
    // An error is already reported by the expectation above; Alone is returned only to give the
    // caller a value.
    return role ? *role : LaunchRole::Alone;
  }
  // Sends raw bytes to the listener the way a misbehaving client would.
  void send_raw(const std::string& bytes) const {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, paths_.socket.c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0)
        << std::strerror(errno);
    // With no bytes the client only connects and closes, like a sender that gives up at once.
    if (!bytes.empty()) {
      // MSG_NOSIGNAL turns a listener that already closed into a send error instead of a SIGPIPE
      // that would end the test process.
      ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    ::close(fd);
  }
  // Joins a header and a payload without checking that cb matches the payload's size, so tests can
  // announce a size the bytes do not have.
  static std::string frame(std::uint64_t dw, std::uint32_t cb, const std::string& payload) {
    auto head = encode_handover_header({dw, cb});
    return std::string(head.begin(), head.end()) + payload;
  }

  std::string dir_;
  GuardPaths paths_;
};

TEST_F(Guard, FirstLaunchHoldsTheGuardAndLaterLaunchesHandOver) {
  Inbox inbox;
  SingleInstanceGuard first(options());
  auto role = first.acquire(encode_handover("/", {"nalvio"}), inbox.sink());
  ASSERT_TRUE(role) << role.error().message;
  EXPECT_EQ(*role, LaunchRole::First);
  struct stat st {};
  ASSERT_EQ(::lstat(paths_.folder.c_str(), &st), 0);
  // Only the permission bits are compared, so the folder must be exactly 0700.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(::lstat(paths_.socket.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));

  // Two later launches in a row, each delivered once.
  EXPECT_EQ(launch("/home/ana", {"/usr/bin/nalvio", "--flag"}), LaunchRole::HandedOver);
  EXPECT_EQ(launch("", {"nalvio"}), LaunchRole::HandedOver);
  auto got = inbox.wait_for(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (Handover{"/home/ana", {"/usr/bin/nalvio", "--flag"}}));
  EXPECT_EQ(got[1], (Handover{"", {"nalvio"}}));
}

TEST_F(Guard, ReleaseLetsTheNextLaunchBeFirst) {
  {
    SingleInstanceGuard first(options());
    ASSERT_EQ(*first.acquire(encode_handover("/", {"a"}), {}), LaunchRole::First);
    first.release();
    // release removes the socket file right away, not only at destruction.
    EXPECT_FALSE(fs::exists(paths_.socket));
    first.release();  // a second release (exit clean-up after a restart request) is harmless
  }
  Inbox inbox;
  SingleInstanceGuard restarted(options());
  ASSERT_EQ(*restarted.acquire(encode_handover("/", {"a"}), inbox.sink()), LaunchRole::First);
  EXPECT_EQ(launch("/", {"b"}), LaunchRole::HandedOver);
  EXPECT_EQ(inbox.wait_for(1).size(), 1u);
}

TEST_F(Guard, GuardHeldWithoutListenerGoesOnAlone) {
  // The first instance has taken the guard and is not listening yet.
  int held = ::open(paths_.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  // The lock is held but no socket exists, so the send fails, the second try_lock still finds the
  // lock held, and the launch goes on Alone.
  EXPECT_EQ(launch("/", {"nalvio"}), LaunchRole::Alone);
  ::close(held);
  // The lone launch did not keep the lock.
  SingleInstanceGuard next(options());
  EXPECT_EQ(*next.acquire(encode_handover("/", {"a"}), {}), LaunchRole::First);
}

TEST_F(Guard, StaleSocketFileIsReplaced) {
  ASSERT_EQ(::mkdir(paths_.folder.c_str(), 0700), 0);
  int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, paths_.socket.c_str());
  // bind creates the socket file; closing without listen leaves a file that refuses connections.
  ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ::close(dead);  // the file stays, nobody listens

  Inbox inbox;
  SingleInstanceGuard first(options());
  ASSERT_EQ(*first.acquire(encode_handover("/", {"a"}), inbox.sink()), LaunchRole::First);
  EXPECT_EQ(launch("/w", {"b"}), LaunchRole::HandedOver);
  EXPECT_EQ(inbox.wait_for(1).size(), 1u);
}

TEST_F(Guard, MalformedFramesAreDroppedAndTheListenerGoesOn) {
  Inbox inbox;
  GuardOptions o = options();
  o.timeout = 300ms;  // how long a silent client may hold the listener
  SingleInstanceGuard first(o);
  ASSERT_EQ(*first.acquire(encode_handover("/", {"a"}), inbox.sink()), LaunchRole::First);

  // Five bytes with a trailing NUL; as the last assertion shows, it parses as cwd "/w" with the
  // one argument "x".
  const std::string good("/w|x\0", 5);
  const std::string bad_frames[] = {
      "",                                                  // connects, sends nothing
      "\x06\x06\x00",                                      // half a header
      frame(1541, 5, good),                                // wrong dwData
      frame(kHandoverTag, 0, ""),                          // empty payload
      frame(kHandoverTag, kMaxHandoverBytes + 1, "/w|x"),  // oversized, header only
      frame(kHandoverTag, 50, good),                       // shorter than announced
      frame(kHandoverTag, 4, "/w|x"),                      // no NUL
      frame(kHandoverTag, 4, "\xff\xfe|\0"),               // not UTF-8
  };
  // Each frame goes over its own connection, which is closed right after sending.
  for (const std::string& f : bad_frames) send_raw(f);
  // A client that connects and then stays silent is given up on.
  int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, paths_.socket.c_str());
  ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  // The good frame is sent while the silent client still holds its connection open.
  send_raw(frame(kHandoverTag, 5, good));
  auto got = inbox.wait_for(1);
  ::close(silent);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (Handover{"/w", {"x"}}));
}

TEST_F(Guard, HandOversFromAnotherUserAreDropped) {
  Inbox inbox;
  GuardOptions o = options();
  uid_t me = o.uid;
  auto calls = std::make_shared<std::atomic<int>>(0);
  // Connections 1 and 2 look like another user and like a peer without credentials.
  o.peer_uid = [calls, me](int fd) -> std::optional<uid_t> {
    // The counter is shared with the test body and counts peer checks, one per accepted
    // connection, as the final check of 3 expects.
    int n = ++*calls;
    if (n == 1) return me + 1;
    if (n == 2) return std::nullopt;
    return kernel_peer_uid(fd);
  };
  SingleInstanceGuard first(o);
  ASSERT_EQ(*first.acquire(encode_handover("/", {"a"}), inbox.sink()), LaunchRole::First);
  // Each launch reports HandedOver even when its frame is dropped, because reaching the listener
  // is all a sender sees.
  EXPECT_EQ(launch("/other", {"x"}), LaunchRole::HandedOver);
  EXPECT_EQ(launch("/none", {"y"}), LaunchRole::HandedOver);
  EXPECT_EQ(launch("/mine", {"z"}), LaunchRole::HandedOver);
  auto got = inbox.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].cwd, "/mine");
  EXPECT_EQ(calls->load(), 3);
}

TEST(KernelPeerUid, ReportsTheConnectingUser) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // Both ends belong to this process, so the peer is this process's own effective user.
  EXPECT_EQ(kernel_peer_uid(pair[0]), ::geteuid());
  ::close(pair[0]);
  ::close(pair[1]);
  // An invalid descriptor yields no uid rather than a value.
  EXPECT_EQ(kernel_peer_uid(-1), std::nullopt);
}

// --- where the objects live

// A folder under base whose path is exactly length bytes long.
std::string folder_of_length(const std::string& base, std::size_t length) {
  std::string dir = base;
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  while (dir.size() < length) {
    std::size_t left = length - dir.size();
    // Each step adds a slash and n bytes. When the rest fits in one name of at most 200 bytes,
    // that name is exactly the rest; otherwise a 150-byte name is added. From a 40-byte base to
    // 1000: six steps of 151 reach 946, then left is 54 and a 53-byte name gives exactly 1000.
    std::size_t n = left - 1 <= 200 ? left - 1 : 150;
    dir += "/" + std::string(n, 'd');
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  }
  // A base already longer than length comes back unchanged, and the caller's size assertion then
  // catches it.
  return dir;
}

TEST_F(Guard, TheLengthOfTheRuntimeFoldersPathDoesNotMatter) {
  // A socket's address holds 108 bytes: from 61 bytes of folder on, the
  // socket's own path is longer than that.
  for (std::size_t length : {30u, 60u, 61u, 107u, 200u, 1000u}) {
    SCOPED_TRACE(length);
    std::string dir = folder_of_length(dir_ + "/long", length);
    ASSERT_EQ(dir.size(), length);
    GuardOptions o = options();
    o.runtime_dir = dir;
    Inbox inbox;
    SingleInstanceGuard first(o);
    auto role = first.acquire(encode_handover("/", {"first"}), inbox.sink());
    ASSERT_TRUE(role) << role.error().message;
    EXPECT_EQ(*role, LaunchRole::First);
    struct stat st {};
    ASSERT_EQ(::lstat(guard_paths(dir, kId).socket.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));

    SingleInstanceGuard later(o);
    auto later_role = later.acquire(encode_handover("/w", {"later"}), {});
    ASSERT_TRUE(later_role) << later_role.error().message;
    EXPECT_EQ(*later_role, LaunchRole::HandedOver);
    auto got = inbox.wait_for(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (Handover{"/w", {"later"}}));
    fs::remove_all(dir_ + "/long");
  }
}

TEST_F(Guard, SilentSendersDelayNoOtherSender) {
  // More than the listener waits on at once, too.
  for (int silent : {17, 80}) {
    SCOPED_TRACE(silent);
    Inbox inbox;
    GuardOptions o = options();
    o.timeout = std::chrono::hours(1);  // served one after another, this would hang the test
    SingleInstanceGuard first(o);
    ASSERT_EQ(*first.acquire(encode_handover("/", {"a"}), inbox.sink()), LaunchRole::First);
    std::vector<int> held;
    for (int i = 0; i < silent; ++i) {
      int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strcpy(addr.sun_path, paths_.socket.c_str());
      ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
      // Odd-numbered connections send two header bytes and even ones send nothing, so both a
      // silent client and a half-sent header are held open.
      if (i % 2) {
        ASSERT_EQ(::send(fd, "\x06\x06", 2, MSG_NOSIGNAL), 2);  // and then nothing
      }
      held.push_back(fd);
    }
    // With an hour-long timeout this returns only if the listener serves this sender beside all
    // the held ones.
    EXPECT_EQ(launch("/w", {"x"}), LaunchRole::HandedOver);
    auto got = inbox.wait_for(1);
    // The held connections are closed only after the delivery has been awaited.
    for (int fd : held) ::close(fd);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (Handover{"/w", {"x"}}));
  }
}

TEST_F(Guard, AListenerFolderOfOurOwnIsMadePrivateAgain) {
  // 0500 and 0000 also take away the owner's own write access to the folder.
  for (mode_t mode : {0755, 0777, 0750, 0500, 0000}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::mkdir(paths_.folder.c_str(), 0700), 0);
    // A stale socket of an earlier run.
    int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, paths_.socket.c_str());
    ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(dead);
    // The mode is changed after bind, because bind needs write access to the folder.
    ASSERT_EQ(::chmod(paths_.folder.c_str(), mode), 0);

    Inbox inbox;
    SingleInstanceGuard first(options());
    auto role = first.acquire(encode_handover("/", {"a"}), inbox.sink());
    ASSERT_TRUE(role) << role.error().message;
    EXPECT_EQ(*role, LaunchRole::First);
    EXPECT_TRUE(check_private_folder(paths_.folder, ::geteuid()));
    EXPECT_EQ(launch("/w", {"b"}), LaunchRole::HandedOver);
    EXPECT_EQ(inbox.wait_for(1).size(), 1u);
    first.release();
    // release removes the folder too, so the next mode starts with a fresh mkdir.
    EXPECT_FALSE(fs::exists(paths_.folder));
  }
}

TEST_F(Guard, AnythingElseInTheListenerFoldersPlaceIsRefused) {
  std::string elsewhere = dir_ + "/elsewhere";
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
  // 0755 differs from what the guard would set, so a chmod made through the link would show.
  ASSERT_EQ(::chmod(elsewhere.c_str(), 0755), 0);
  struct Case {
    const char* name;
    std::function<void()> plant;
    const char* refusal;
  };
  // An ASSERT inside these lambdas returns only from the lambda, not from the test.
  std::vector<Case> cases = {
      {"a link to a folder",
       [&] { ASSERT_EQ(::symlink(elsewhere.c_str(), paths_.folder.c_str()), 0); },
       "not a directory"},
      {"a file", [&] { std::ofstream(paths_.folder) << "x"; }, "not a directory"},
  };
  if (testing::can_act_as_another_user()) {
    cases.push_back(
        {"another user's folder",
         [&] {
           ASSERT_EQ(::mkdir(paths_.folder.c_str(), 0755), 0);
           ASSERT_EQ(::chown(paths_.folder.c_str(), testing::kOtherUser, testing::kOtherUser), 0);
         },
         "owned by another user"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant();
    SingleInstanceGuard first(options());
    auto role = first.acquire(encode_handover("/", {"a"}), {});
    ASSERT_FALSE(role);
    EXPECT_NE(role.error().message.find(c.refusal), std::string::npos) << role.error().message;
    // Nothing reached through the link, and the guard was let go.
    struct stat st {};
    ASSERT_EQ(::stat(elsewhere.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_TRUE(fs::is_empty(elsewhere));
    int lock = ::open(paths_.lock.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    EXPECT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    ::close(lock);
    // remove_all removes a link itself, not what it points to.
    fs::remove_all(paths_.folder);
  }
  if (!testing::can_act_as_another_user())
    std::fprintf(stderr, "another user's folder: not tried, acting as another user needs root\n");
}

TEST_F(Guard, AnotherUserCannotReachTheListenerOrPlantAnything) {
  if (!testing::can_act_as_another_user()) GTEST_SKIP() << "acting as another user needs root";
  Inbox inbox;
  SingleInstanceGuard first(options());
  ASSERT_EQ(*first.acquire(encode_handover("/", {"a"}), inbox.sink()), LaunchRole::First);
  int rc = testing::as_user(testing::kOtherUser, [&] {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, paths_.socket.c_str());
    // Each failing step returns its own code, so a non-zero rc tells which step succeeded when it
    // should not have; the connect must fail with EACCES, as the folder is 0700.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 || errno != EACCES)
      return 1;
    // dir_ comes from mkdtemp, so the other user cannot create entries in it.
    if (::mkdir((dir_ + "/planted").c_str(), 0777) == 0 || errno != EACCES) return 2;
    if (::symlink("/", paths_.lock.c_str()) == 0) return 3;
    return 0;
  });
  EXPECT_EQ(rc, 0);
  // The listener still serves this user.
  EXPECT_EQ(launch("/w", {"b"}), LaunchRole::HandedOver);
  EXPECT_EQ(inbox.wait_for(1).size(), 1u);
}

// --- two real processes

bool wait_readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  // Waits up to 30 seconds for data or end of file on the descriptor.
  return ::poll(&p, 1, 30000) == 1;  // hang guard only
}

std::string read_all(int fd) {
  std::string out;
  char buf[512];
  while (wait_readable(fd)) {
    ssize_t n = ::read(fd, buf, sizeof(buf));
    // Zero means the writer closed its end; a negative value ends reading as well.
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// Runs a first instance in a child process. It reports "ready" once it
// listens, then writes each hand-over it receives as "cwd\targ\targ\n".
pid_t spawn_first_instance(const GuardOptions& options, std::size_t handovers, int& out_fd) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    ::alarm(60);  // hang guard
    Inbox inbox;
    SingleInstanceGuard guard(options);
    auto role = guard.acquire(encode_handover("/", {"first"}), inbox.sink());
    // The exit codes 3, 4 and 5 tell which step of the child failed, and _exit skips the test
    // framework's exit handlers in the forked copy.
    if (!role || *role != LaunchRole::First) ::_exit(3);
    if (::write(pipe_fds[1], "ready\n", 6) != 6) ::_exit(4);
    if (handovers == 0) {
      // With nothing to wait for, the child pauses until a signal ends it, such as the test's
      // SIGKILL or the alarm.
      for (;;) ::pause();
    }
    auto got = inbox.wait_for(handovers);
    std::string text;
    for (const Handover& h : got) {
      text += h.cwd;
      for (const std::string& a : h.args) text += "\t" + a;
      text += "\n";
    }
    if (::write(pipe_fds[1], text.data(), text.size()) != ssize_t(text.size())) ::_exit(5);
    guard.release();
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  // The parent's write end is closed just above, so read_all sees end of file once the child's
  // copy closes at exit.
  out_fd = pipe_fds[0];
  return pid;
}

bool read_ready(int fd) {
  // Reading one byte at a time, at most six, stops before any hand-over text that follows ready.
  std::string line;
  char c;
  while (line.size() < 6 && wait_readable(fd) && ::read(fd, &c, 1) == 1) line += c;
  return line == "ready\n";
}

TEST_F(Guard, LaterProcessHandsOverToTheFirstProcess) {
  int out = -1;
  pid_t child = spawn_first_instance(options(), 1, out);
  ASSERT_GT(child, 0);
  ASSERT_TRUE(read_ready(out));

  EXPECT_EQ(launch("/home/ana", {"/usr/bin/nalvio", "a|b", "--x"}), LaunchRole::HandedOver);
  // The expected text shows "a|b" arriving as two arguments, a and b, since the hand-over text
  // separates its fields with that bar.
  EXPECT_EQ(read_all(out), "/home/ana\t/usr/bin/nalvio\ta\tb\t--x\n");
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ::close(out);
  // Its exit let go of everything.
  EXPECT_FALSE(fs::exists(paths_.socket));
  SingleInstanceGuard next(options());
  EXPECT_EQ(*next.acquire(encode_handover("/", {"a"}), {}), LaunchRole::First);
}

TEST_F(Guard, KilledFirstProcessLeavesNothingThatBlocks) {
  int out = -1;
  pid_t child = spawn_first_instance(options(), 0, out);
  ASSERT_GT(child, 0);
  ASSERT_TRUE(read_ready(out));
  // SIGKILL gives the child no chance to call release, so only the kernel drops its lock.
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(out);
  ASSERT_TRUE(fs::exists(paths_.socket));  // left behind by the crash

  Inbox inbox;
  SingleInstanceGuard next(options());
  auto role = next.acquire(encode_handover("/", {"next"}), inbox.sink());
  ASSERT_TRUE(role) << role.error().message;
  // The lock went with the killed process, so this launch is First and binds over the leftover
  // socket file.
  EXPECT_EQ(*role, LaunchRole::First);
  EXPECT_EQ(launch("/after", {"x"}), LaunchRole::HandedOver);
  auto got = inbox.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].cwd, "/after");
}

}  // namespace
}  // namespace umbra
