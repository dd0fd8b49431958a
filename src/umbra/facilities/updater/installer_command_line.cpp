/*
 * Builds and reads the Windows command-line text used to hand off to an installer. escape_argument
 * quotes one argument so that split_command_line reads it back unchanged. nsis_parameters and
 * msi_parameters join installer switches and escaped program arguments into one parameter string.
 * launch_detached later splits that string again with split_command_line before it starts the
 * process.
 */
#include "umbra/facilities/updater/installer_command_line.h"

namespace umbra::updater {
namespace {

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += ' ';
    out += p;
  }
  return out;
}

}  // namespace

std::string escape_argument(std::string_view arg) {
  // Fast path: a non-empty argument with no space, tab, newline, vertical tab or quote is returned
  // as is. An empty argument falls through and comes out as a pair of quotes.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos)
    return std::string(arg);
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');  // the closing quote follows
  return out + "\"";
}

std::vector<std::string> split_command_line(std::string_view s) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (true) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i >= s.size()) break;
    std::string arg;
    int quotes = 0;  // 1 inside a quoted part
    std::size_t backslashes = 0;
    for (; i < s.size(); ++i) {
      char c = s[i];
      if ((c == ' ' || c == '\t') && quotes == 0) break;
      // Backslashes are kept and counted, because only a following quote decides whether they are
      // halved.
      if (c == '\\') {
        arg += c;
        ++backslashes;
        continue;
      }
      if (c == '"') {
        // With an even run, half the backslashes stay and the quote switches quoting. Two
        // backslashes and a quote leave one backslash and open a quoted part. With an odd run,
        // half (rounded down) stay, the escaping backslash goes and a literal quote is added.
        if (backslashes % 2 == 0) {
          arg.resize(arg.size() - backslashes / 2);
          ++quotes;
        } else {
          arg.resize(arg.size() - backslashes / 2 - 1);
          arg += '"';
        }
        backslashes = 0;
        // A run of quotes: every third one is literal.
        while (i + 1 < s.size() && s[i + 1] == '"') {
          ++i;
          if (++quotes == 3) {
            arg += '"';
            quotes = 0;
          }
        }
        // After a run, a count of 2 means the quoted part was opened and closed, so quoting ends.
        // For four quotes the count goes 1, 2, 3 (a literal quote, reset to 0), then 1.
        if (quotes == 2) quotes = 0;
        continue;
      }
      backslashes = 0;
      arg += c;
    }
    // A quoted empty pair still yields an argument: the empty string.
    args.push_back(std::move(arg));
  }
  return args;
}

std::string nsis_parameters(InstallMode mode, const std::vector<std::string>& program_args,
                            const std::vector<std::string>& installer_args) {
  std::vector<std::string> parts;
  // Passive adds /P /R and Quiet adds /S /R. Any other mode, such as BasicUi, starts directly with
  // /UPDATE.
  if (mode == InstallMode::Passive) parts = {"/P", "/R"};
  if (mode == InstallMode::Quiet) parts = {"/S", "/R"};
  parts.push_back("/UPDATE");
  parts.push_back("/ARGS");
  // Program arguments are escaped, while installer arguments are inserted exactly as given, so
  // they must already be in command-line form.
  for (const std::string& a : program_args) parts.push_back(escape_argument(a));
  for (const std::string& a : installer_args) parts.push_back(a);
  return join(parts);
}

std::string msi_parameters(std::string_view package, InstallMode mode,
                           const std::vector<std::string>& program_args,
                           const std::vector<std::string>& installer_args) {
  std::vector<std::string> parts = {"/i", escape_argument(package)};
  // BasicUi maps to /qb+ and Quiet to /quiet; every other mode falls to /passive.
  parts.push_back(mode == InstallMode::BasicUi ? "/qb+"
                  : mode == InstallMode::Quiet ? "/quiet"
                                               : "/passive");
  parts.push_back("/promptrestart");
  for (const std::string& a : installer_args) parts.push_back(a);
  parts.push_back("AUTOLAUNCHAPP=True");
  std::vector<std::string> escaped;
  for (const std::string& a : program_args) escaped.push_back(escape_argument(a));
  // Inside a quoted property value msiexec reads "" as one quote.
  std::string value;
  for (char c : join(escaped)) value += c == '"' ? std::string("\"\"") : std::string(1, c);
  // Example: program arguments --a and b c join to --a "b c", which ends up as LAUNCHAPPARGS="--a
  // ""b c""". With no program arguments the value is an empty pair of quotes.
  parts.push_back("LAUNCHAPPARGS=\"" + value + "\"");
  return join(parts);
}

}  // namespace umbra::updater
