/*
 * Pins the command-line helpers to fixed expectations. Escaping and then splitting must return the
 * original arguments, splitting must follow the Windows rules on hand-written lines, and the NSIS
 * and MSI parameter strings must match byte for byte.
 */
#include "umbra/facilities/updater/installer_command_line.h"

#include <gtest/gtest.h>

namespace umbra::updater {
namespace {

using Args = std::vector<std::string>;

TEST(InstallerCommandLine, EscapedArgumentsSplitBackUnchanged) {
  // Covers each case escape_argument treats specially: spaces, embedded quotes, an empty argument,
  // trailing backslashes with and without quoting, backslashes before a quote, and a tab.
  const Args args = {"plain",     "with space",     "say \"hi\"", "",
                     "C:\\dir\\", "C:\\dir with\\", "a\\\\\"b",   "tab\there"};
  std::string line;
  // The escaped arguments are joined with single spaces, as the parameter builders do, so this
  // round trip matches what launch_detached splits.
  for (const std::string& a : args) line += (line.empty() ? "" : " ") + escape_argument(a);
  EXPECT_EQ(split_command_line(line), args);
  EXPECT_EQ(escape_argument("plain"), "plain");
  EXPECT_EQ(escape_argument("with space"), "\"with space\"");
  EXPECT_EQ(escape_argument("say \"hi\""), "\"say \\\"hi\\\"\"");
}

TEST(InstallerCommandLine, SplitsAsWindowsDoes) {
  struct Case {
    const char* line;
    Args args;
  } cases[] = {
      {"/P /R /UPDATE /ARGS", {"/P", "/R", "/UPDATE", "/ARGS"}},
      {"  a\t b  ", {"a", "b"}},
      {"", {}},
      {R"("a b" c)", {"a b", "c"}},
      {R"(a\\b)", {R"(a\\b)"}},
      {R"(a\\"b c")", {R"(a\b c)"}},
      {R"(a\"b)", {R"(a"b)"}},
      {R"("a""b")", {R"(a"b)"}},
      {R"(LAUNCHAPPARGS="")", {"LAUNCHAPPARGS="}},
      {R"("""")", {R"(")"}},
  };
  // The line goes into the failure message so a failing case can be identified.
  for (const Case& c : cases) EXPECT_EQ(split_command_line(c.line), c.args) << c.line;
}

TEST(InstallerCommandLine, NsisParameters) {
  EXPECT_EQ(nsis_parameters(InstallMode::Passive, {}, {}), "/P /R /UPDATE /ARGS");
  EXPECT_EQ(nsis_parameters(InstallMode::Quiet, {"--flag", "two words"}, {"/D=C:\\x"}),
            "/S /R /UPDATE /ARGS --flag \"two words\" /D=C:\\x");
  // BasicUi adds no prefix switches.
  EXPECT_EQ(nsis_parameters(InstallMode::BasicUi, {}, {}), "/UPDATE /ARGS");
}

TEST(InstallerCommandLine, MsiParameters) {
  EXPECT_EQ(msi_parameters("/tmp/u/Nalvio-1.154.0-installer.msi", InstallMode::Passive, {}, {}),
            "/i /tmp/u/Nalvio-1.154.0-installer.msi /passive /promptrestart AUTOLAUNCHAPP=True "
            "LAUNCHAPPARGS=\"\"");
  // A package path with a space gets quoted. Installer arguments come before AUTOLAUNCHAPP, and
  // each quote inside LAUNCHAPPARGS is doubled.
  EXPECT_EQ(msi_parameters("C:\\Temp dir\\p.msi", InstallMode::BasicUi, {"--a", "b c"}, {"X=1"}),
            "/i \"C:\\Temp dir\\p.msi\" /qb+ /promptrestart X=1 AUTOLAUNCHAPP=True "
            "LAUNCHAPPARGS=\"--a \"\"b c\"\"\"");
  EXPECT_EQ(msi_parameters("p.msi", InstallMode::Quiet, {}, {}),
            "/i p.msi /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"");
}

}  // namespace
}  // namespace umbra::updater
