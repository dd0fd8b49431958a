#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "umbra/app/page_transport.h"
#include "umbra/bridge/bridge.h"

namespace umbra {
namespace {

// The page side of the start script, run by node in a minimal page.
TEST(InitScript, PageSideOfTheTransport) {
  if (std::system("command -v node >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  // A key with characters that matter in script text.
  const std::string key = "ab\"c\\d</script>@KEY@";
  auto dir = std::filesystem::temp_directory_path() / ("umbra-init-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "init.js") << bridge_init_script(key);
  std::ofstream(dir / "key") << key;
  const std::string cmd = "node " + std::string(BRIDGE_TEST_DIR) + "/init_script_harness.js " +
                          (dir / "init.js").string() + " \"$(cat " + (dir / "key").string() +
                          ")\" " + std::string(kIpcEvent) + " " + std::string(kIpcReplyEvent) +
                          " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  int status = pclose(p);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "ok\n");
}

}  // namespace
}  // namespace umbra
