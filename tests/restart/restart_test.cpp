#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

TEST(Restart, AskedForAfterTheLoopEndedStillStartsAgain) {
  EXPECT_EQ(run_probe("--late"), "first --late two words\nsecond --late two words\n");
}

}  // namespace
