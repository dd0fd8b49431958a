/*
 * Tests the splitting of argument blocks against fixed cases, and checks the running test's own
 * arguments and executable path.
 */
#include "umbra/platform/process.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace umbra::platform {
namespace {

TEST(ArgumentBlock, SplitsAtEachNul) {
  using namespace std::string_literals;
  struct Case {
    std::string block;
    std::vector<std::string> args;
  } cases[] = {
      {""s, {}},
      {"prog\0"s, {"prog"}},
      {"prog\0--flag\0\0last\0"s, {"prog", "--flag", "", "last"}},
      {"prog\0unended"s, {"prog", "unended"}},  // a block cut short keeps its last piece
  };
  // An empty block gives no arguments, not one empty argument.
  for (const Case& c : cases) EXPECT_EQ(split_argument_block(c.block), c.args);
}

TEST(OwnProcess, KnowsItsArgumentsAndItsFile) {
  auto args = process_arguments();
  ASSERT_FALSE(args.empty());
  auto exe = resolved_own_executable();
  ASSERT_TRUE(exe);
  // equivalent compares the file that both paths lead to, not the text of the paths.
  EXPECT_TRUE(std::filesystem::equivalent(*exe, std::filesystem::path("/proc/self/exe")));
  EXPECT_EQ(own_executable(), *exe);
}

}  // namespace
}  // namespace umbra::platform
