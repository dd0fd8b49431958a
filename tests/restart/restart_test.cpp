#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/temp_folder.h"

#ifndef RESTART_PROBE
#error RESTART_PROBE must name the probe program
#endif

namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs the probe with a fresh runtime folder and returns what it and its
// restarted copy recorded.
std::string run_probe(const char* mode) {
  const test_support::TempFolder dir("nalvio-restart");
  EXPECT_FALSE(dir.path().empty());
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  std::string record = dir.path() + "/record";

  pid_t pid = fork();
  if (pid == 0) {
    execl(RESTART_PROBE, RESTART_PROBE, record.c_str(), mode, "two words",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);  // the old process ends with 0 after a restart

  // The new process is not waited for by the old one: poll its record (hang guard only).
  std::string text;
  for (int i = 0; i < 600 && text.find("second") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    text = read_all(record);
  }
  return text;
}

TEST(Restart, StartsAgainWithTheSameArgumentsAndIsNotRefusedByTheGuard) {
  EXPECT_EQ(run_probe("--one"), "first --one two words\nsecond --one two words\n");
}

// Waits (hang guard only) until the record holds text.
std::string wait_record(const std::string& record, const std::string& text) {
  std::string got;
  for (int i = 0; i < 600 && got.find(text) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    got = read_all(record);
  }
  return got;
}

// A new file with the same bytes, as a package update writes one and moves it into place.
void install_copy(const std::string& from, const std::string& to) {
  const std::string fresh = to + ".new";
  std::ifstream in(from, std::ios::binary);
  std::ofstream(fresh, std::ios::binary) << in.rdbuf();
  ASSERT_EQ(::chmod(fresh.c_str(), 0755), 0);
  ASSERT_EQ(std::rename(fresh.c_str(), to.c_str()), 0);
}

TEST(Restart, StartsTheFileNowAtTheProgramsPathUnderTheNameItWasStartedWith) {
  char dir[] = "/tmp/nalvio-restart-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  setenv("XDG_RUNTIME_DIR", dir, 1);
  const std::string program = std::string(dir) + "/nalvio";
  const std::string record = std::string(dir) + "/record";
  install_copy(RESTART_PROBE, program);

  int go[2];
  ASSERT_EQ(pipe(go), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(go[0], 0);
    close(go[1]);
    execl(program.c_str(), "nalvio", record.c_str(), "--replaced", "two words",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(go[0]);
  EXPECT_NE(wait_record(record, "first").find("first"), std::string::npos);
  install_copy(RESTART_PROBE, program);  // the running image is no longer the file there
  EXPECT_EQ(write(go[1], "go\n", 3), 3);
  close(go[1]);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_EQ(wait_record(record, "second"), "first --replaced two words\nimage " + program +
                                               " as nalvio\nsecond --replaced two words\n");
  std::system(("rm -rf " + std::string(dir)).c_str());
}

TEST(Restart, AskedForAfterTheLoopEndedStillStartsAgain) {
  EXPECT_EQ(run_probe("--late"), "first --late two words\nsecond --late two words\n");
}

}  // namespace
