#pragma once
// For tests that act as another local user: a child process that has taken
// another user's identity runs a function, whose result is its exit code.
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace umbra::testing {

// Ids that no account on a test machine is expected to have.
inline constexpr uid_t kOtherUser = 61234;
inline constexpr uid_t kThirdUser = 61235;

// Only root can become someone else.
inline bool can_act_as_another_user() { return ::geteuid() == 0; }

// fn's result (0 to 99), or 100 when the identity could not be taken.
inline int as_user(uid_t uid, const std::function<int()>& fn) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(30);  // hang guard
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
        ::setresuid(uid, uid, uid) != 0)
      ::_exit(100);
    ::_exit(fn());
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 101;
  return WEXITSTATUS(status);
}

}  // namespace umbra::testing
