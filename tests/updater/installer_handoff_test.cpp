// The installer hand-off: what is written, what is started, and the exit.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "facility_host.h"
#include "update_server.h"

#ifndef HANDOFF_PROBE
#error "HANDOFF_PROBE must name the probe program"
#endif

// Passed to posix_spawn so the probe inherits TMPDIR and the UPDATER_PROBE_* variables that the
// test sets in its own environment.
extern char** environ;

namespace updater_testing {
namespace {

using umbra::Json;

// Sorted so comparisons do not depend on readdir order; a folder that cannot be opened gives an
// empty list.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (auto* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Each test owns a work folder; TMPDIR points at temp so every folder the hand-off makes lands
// there and can be counted, and record is where the launcher, the forked child or the probe's
// script writes what happened.
class InstallerHandoff : public ::testing::Test {
 protected:
  Fixture& f = Fixture::get();
  std::string work = make_temp_dir("updater-handoff");
  std::string temp = work + "/temp";  // the user's temporary folder for the hand-off
  std::string record = work + "/record.json";

  void SetUp() override {
    run("mkdir -p " + temp);
    setenv("TMPDIR", temp.c_str(), 1);
    // With SYSTEMROOT unset msiexec is named bare; the MSI test sets it to check the full path.
    unsetenv("SYSTEMROOT");
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    // Removes temp, record and every archive and payload made by the test.
    std::system(("rm -rf " + work).c_str());
  }

  std::string zip(std::vector<std::string> specs) {
    // zips_ numbers each archive and payload so several in one test never overwrite each other.
    std::string out = work + "/archive-" + std::to_string(zips_++) + ".zip";
    std::string cmd = "/usr/bin/python3 " UPDATER_TEST_SOURCE_DIR "/make_zip.py " + out;
    // Specs take forms such as "name=content" or "link:name=target", each single-quoted as one
    // argument to make_zip.py.
    for (auto& s : specs) cmd += " '" + s + "'";
    run(cmd);
    return read_file(out);
  }

  // Publishes bytes as the signed update 1.154.0 and downloads it in host.
  // Returns the install command's arguments.
  Json downloaded(FacilityHost& host, const std::string& bytes) {
    // The bytes go to a file as well because key.sign takes a path.
    std::string file = work + "/payload-" + std::to_string(zips_++);
    write_file(file, bytes);
    f.server.put("/dl/handoff.bin", bytes);
    // A flat manifest (version, url, signature) with a leading "v"; the check must still read it
    // as 1.154.0.
    f.server.put("/handoff.json", Json{{"version", "v1.154.0"},
                                       {"url", f.server.url("/dl/handoff.bin")},
                                       {"signature", f.key.sign(file)}}
                                      .dump());
    auto meta = host.call("check", Json::object());
    EXPECT_TRUE(meta) << meta.error().message;
    // download returns a rid for the bytes; install needs both that and the update's rid.
    auto bytes_rid =
        host.call("download", Json{{"rid", (*meta)["rid"]}, {"onEvent", "__CHANNEL__:7"}});
    EXPECT_TRUE(bytes_rid) << bytes_rid.error().message;
    return Json{{"updateRid", (*meta)["rid"]}, {"bytesRid", *bytes_rid}};
  }

  umbra::UpdaterOptions recording_options() {
    umbra::UpdaterOptions o;
    o.ca_file = f.server.ca_file();
    std::string path = record;
    // Instead of starting anything, the launcher writes the file and parameters it was given to
    // record.
    o.launcher = [path](const umbra::updater::InstallerLaunch& l) {
      write_file(path, Json{{"file", l.file}, {"parameters", l.parameters}}.dump());
    };
    return o;
  }

  Json settings() {
    return Json{{"endpoints", {f.server.url("/handoff.json")}}, {"pubkey", f.key.pubkey()}};
  }

  // Runs "install" in a child process; returns its exit status and the recorded start.
  std::pair<int, Json> install_in_child(const std::string& bytes,
                                        std::vector<std::string> args = {"nalvio"}) {
    FacilityHost host(settings(), recording_options(), std::move(args));
    Json install_args = downloaded(host, bytes);
    // A successful install ends the process, so it runs in a forked child. If install returns at
    // all, the child overwrites record with the answer and exits 3, which no test expects.
    pid_t pid = fork();
    if (pid == 0) {
      auto r = host.call("install", install_args);
      write_file(record, Json{{"answered", r ? r->dump() : r.error().message}}.dump());
      _exit(3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::string recorded = read_file(record);
    // -1 when the child did not exit normally; an empty record becomes null Json.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
            recorded.empty() ? Json() : Json::parse(recorded)};
  }

  // The one folder the hand-off made, checked to be private.
  std::string made_folder() {
    auto made = entries(temp);
    EXPECT_EQ(made.size(), 1u);
    // Stops here so made[0] is never read from an empty list.
    if (made.size() != 1) return {};
    EXPECT_TRUE(made[0].starts_with("Nalvio-1.154.0-updater-")) << made[0];
    // Stem plus six random characters: 23 + 6 = 29 characters.
    EXPECT_EQ(made[0].size(), std::string("Nalvio-1.154.0-updater-").size() + 6);
    struct stat st;
    EXPECT_EQ(stat((temp + "/" + made[0]).c_str(), &st), 0);
    // Only the owner may read, write or enter the folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    return temp + "/" + made[0];
  }

 private:
  int zips_ = 0;
};

TEST_F(InstallerHandoff, NsisInstallerIsWrittenAndStartedThenTheProcessEnds) {
  // A leading "MZ" makes the payload an NSIS-style installer; the explicit length 4 keeps the
  // embedded NUL.
  const std::string installer = std::string("MZ\x90\x00", 4) + "nsis installer";
  auto [code, start] = install_in_child(installer);
  EXPECT_EQ(code, 0) << start.dump();
  std::string folder = made_folder();
  // The installer is saved as <product>-<version>-installer.exe inside the private folder, and
  // with no program arguments nothing follows /ARGS.
  EXPECT_EQ(start, (Json{{"file", folder + "/Nalvio-1.154.0-installer.exe"},
                         {"parameters", "/P /R /UPDATE /ARGS"}}));
  EXPECT_EQ(read_file(folder + "/Nalvio-1.154.0-installer.exe"), installer);
}

TEST_F(InstallerHandoff, ProgramArgumentsArePassedOnEscaped) {
  // args[0] is not passed on; the rest follow /ARGS, bare when plain, double-quoted when they hold
  // a space or quote, with inner quotes backslash-escaped: say "hi" becomes "say \"hi\"".
  auto [code, start] = install_in_child("MZ", {"nalvio", "--minimized", "two words", "say \"hi\""});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(start["parameters"],
            "/P /R /UPDATE /ARGS --minimized \"two words\" \"say \\\"hi\\\"\"");
}

TEST_F(InstallerHandoff, MsiPackageIsStartedThroughMsiexec) {
  // Leading bytes the hand-off reads as an MSI package, saved with the .msi extension and opened
  // by msiexec.
  const std::string package = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "msi";
  auto [code, start] = install_in_child(package);
  EXPECT_EQ(code, 0) << start.dump();
  std::string folder = made_folder();
  EXPECT_EQ(start, (Json{{"file", "msiexec.exe"},
                         {"parameters", "/i " + folder +
                                            "/Nalvio-1.154.0-installer.msi /passive /promptrestart "
                                            "AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\""}}));

  // Empties temp so the second hand-off's folder is not mixed with the first.
  std::system(("rm -rf " + temp + "/*").c_str());
  // With SYSTEMROOT set, msiexec is found under its System32 folder, joined with backslashes.
  setenv("SYSTEMROOT", "C:\\Windows", 1);
  auto [code2, start2] = install_in_child(package);
  EXPECT_EQ(code2, 0);
  EXPECT_EQ(start2["file"], "C:\\Windows\\System32\\msiexec.exe");
}

// The whole archive is unpacked, and the chosen installer is the first top-level one by byte
// order: "Nalvio.msi" sorts before "z-setup.exe" because 'N' is below 'z', while sub/a.exe is not
// considered.
TEST_F(InstallerHandoff, ZipGivesItsFirstInstallerInByteOrder) {
  auto [code, start] = install_in_child(
      zip({"readme.txt=hello", "z-setup.exe=MZ", "Nalvio.msi=msi", "sub/a.exe=MZ"}));
  EXPECT_EQ(code, 0) << start.dump();
  std::string folder = made_folder();
  EXPECT_EQ(entries(folder),
            (std::vector<std::string>{"Nalvio.msi", "readme.txt", "sub", "z-setup.exe"}));
  EXPECT_EQ(start["file"], "msiexec.exe");
  EXPECT_TRUE(
      start["parameters"].get<std::string>().starts_with("/i " + folder + "/Nalvio.msi /passive"));
}

// Every refusal must leave temp empty, so even the hand-off folder goes, start nothing, and put no
// evil.exe next to temp.
TEST_F(InstallerHandoff, RefusedDownloadsLeaveNothingBehind) {
  struct Case {
    const char* name;
    std::vector<std::string> zip;  // empty: raw bytes below
    std::string raw;
    const char* error;  // beginning of the text
  } cases[] = {
      {"zip slip",
       {"../evil.exe=MZ"},
       "",
       "the update archive holds an entry outside its folder: ../evil.exe"},
      {"deeper zip slip",
       {"ok/../../evil.exe=MZ"},
       "",
       "the update archive holds an entry outside its folder"},
      {"absolute path",
       {"/tmp/evil.exe=MZ"},
       "",
       "the update archive holds an entry outside its folder"},
      {"link",
       {"setup.exe=MZ", "link:evil.exe=/etc/passwd"},
       "",
       "the update archive holds a link"},
      {"no installer",
       {"readme.txt=hello", "sub/setup.exe=MZ"},
       "",
       "binary for the current target not found in the archive"},
      {"not an installer", {}, "#!/bin/sh\necho hi\n", "invalid updater binary format"},
      {"one byte", {}, "M", "invalid updater binary format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FacilityHost host(settings(), recording_options());
    // An empty zip list means the raw bytes are published as they are.
    Json args = downloaded(host, c.zip.empty() ? c.raw : zip(c.zip));
    auto r = host.call("install", args);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message.starts_with(c.error)) << r.error().message;
    EXPECT_TRUE(entries(temp).empty());
    // An empty record shows the launcher never ran.
    EXPECT_EQ(read_file(record), "") << "nothing was started";
    EXPECT_FALSE(std::ifstream(work + "/evil.exe").good());
  }
}

// A real second process: it checks, downloads, verifies and unpacks a zip
// whose installer is a shell script beginning "MZ", starts it, and ends with 0.
TEST_F(InstallerHandoff, EndToEndTheInstallerRunsAndTheProgramExitsZero) {
  // Once unpacked, the script's first line assigns MZ=1 so the file still begins with MZ; it
  // prints each argument on its own line to a .tmp file and renames it, so the test never reads a
  // half-written record.
  const std::string script =
      "MZ=1\\nprintf \"%s\\\\n\" \"$@\" > \"$UPDATER_PROBE_RECORD.tmp\"\\n"
      "mv \"$UPDATER_PROBE_RECORD.tmp\" \"$UPDATER_PROBE_RECORD\"\\n";
  const std::string archive = zip({"Nalvio_1.154.0_x64-setup.exe=" + script});
  std::string file = work + "/e2e.zip";
  write_file(file, archive);
  f.server.put("/dl/e2e.zip", archive);
  // A manifest with a platforms object, keyed windows-x86_64-nsis and without the "v" prefix.
  f.server.put("/e2e.json",
               Json{{"version", "1.154.0"},
                    {"platforms",
                     {{"windows-x86_64-nsis",
                       {{"url", f.server.url("/dl/e2e.zip")}, {"signature", f.key.sign(file)}}}}}}
                   .dump());
  struct Case {
    std::vector<std::string> program_args;
    std::string recorded;
  } cases[] = {
      {{}, "/P\n/R\n/UPDATE\n/ARGS\n"},
      {{"--minimized", "two words"}, "/P\n/R\n/UPDATE\n/ARGS\n--minimized\ntwo words\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recorded);
    // Each case starts from an empty temp and no record.
    std::system(("rm -rf " + temp + "/* " + record).c_str());
    setenv("UPDATER_PROBE_ENDPOINT", f.server.url("/e2e.json").c_str(), 1);
    setenv("UPDATER_PROBE_PUBKEY", f.key.pubkey().c_str(), 1);
    setenv("UPDATER_PROBE_CA", f.server.ca_file().c_str(), 1);
    setenv("UPDATER_PROBE_RECORD", record.c_str(), 1);
    // argv[0] is the probe's path; the case's arguments after it are what the hand-off must pass
    // on.
    std::vector<std::string> args = {HANDOFF_PROBE};
    args.insert(args.end(), c.program_args.begin(), c.program_args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string out = work + "/probe.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The probe prints "answered:" only if download_and_install returned, so empty output shows
    // the hand-off ended the process instead (the probe would also exit 3).
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(out), "") << "the page got an answer";
    // The installer outlives the program; wait for what it records.
    for (int i = 0; i < 400 && read_file(record).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // "two words" must reach the installer as one argument.
    EXPECT_EQ(read_file(record), c.recorded);
    std::string folder = made_folder();
    EXPECT_EQ(entries(folder), std::vector<std::string>{"Nalvio_1.154.0_x64-setup.exe"});
  }
  // Leaves no record path behind for later tests.
  unsetenv("UPDATER_PROBE_RECORD");
}

}  // namespace
}  // namespace updater_testing
