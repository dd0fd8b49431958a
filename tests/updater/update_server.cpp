/*
 * Sets up what the updater tests run against, using the real minisign and openssl commands and a
 * Python HTTPS server. MinisignKey keeps both key files' contents in memory. It writes the secret
 * key to a fresh temporary folder only for the length of one minisign call. UpdateServer makes a
 * CA and a server certificate in its own temporary folder, then starts https_server.py. It learns
 * the port from a file the script writes and reads requests back from the script's log.
 * Fixture::get shares one server and two key pairs across every test in the program, and makes
 * them on first use.
 */
#include "update_server.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#ifndef UPDATER_TEST_SOURCE_DIR
#error "UPDATER_TEST_SOURCE_DIR must name this folder"
#endif

extern char** environ;

namespace updater_testing {

// A failing ASSERT here returns only from run, not from the calling test, so the caller keeps
// going after a failed command.
void run(const std::string& command) {
  int rc = std::system(command.c_str());
  ASSERT_EQ(rc, 0) << command;
}

// A missing or unreadable file gives an empty string; the port-polling loop in the constructor
// relies on this.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Standard padded base64. For example "ab" packs to v = 0x616200, whose six-bit groups 24, 22 and
// 8 give "YWI", then one '='. A lone "a" gives "YQ==", and empty input gives an empty string.
std::string base64(const std::string& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Writing i + 2 < size instead of i < size - 2 avoids an unsigned wrap on inputs shorter than
  // two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                 (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    for (int s : {18, 12, 6, 0}) out += kAlphabet[(v >> s) & 63];
  }
  // Here rest is 1 or 2. One leftover byte yields two characters and "==", and two leftover bytes
  // yield three characters and "=".
  if (std::size_t rest = bytes.size() - i; rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// mkdtemp replaces the XXXXXX in place. On failure the test is marked failed, but the unreplaced
// template is still returned.
std::string make_temp_dir(const std::string& stem) {
  std::string t = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : "/tmp") + "/" +
                  stem + "-XXXXXX";
  if (!mkdtemp(t.data())) ADD_FAILURE() << "mkdtemp";
  return t;
}

// The secret key lives in memory; it is on disk only while minisign makes or
// uses it, in a private folder removed at once, so no secret key outlives a test.
MinisignKey::MinisignKey() {
  // The -W flag asks minisign for a secret key without a password, so later signing needs no
  // prompt.
  const std::string dir = make_temp_dir("updater-key");
  run("minisign -G -W -p " + dir + "/key.pub -s " + dir + "/key.sec >/dev/null");
  pub_ = read_file(dir + "/key.pub");
  sec_ = read_file(dir + "/key.sec");
  std::system(("rm -rf " + dir).c_str());
}

// Each call writes the secret key into a new private folder. The signature lands beside the signed
// file as file.sig, and its whole text is returned in base64.
std::string MinisignKey::sign(const std::string& file, bool legacy,
                              const std::string& trusted) const {
  const std::string dir = make_temp_dir("updater-key");
  const std::string sec = dir + "/key.sec";
  write_file(sec, sec_);
  std::string sig = file + ".sig";
  std::string cmd = "minisign -S -s " + sec + " -m " + file + " -x " + sig + (legacy ? " -l" : "");
  if (!trusted.empty()) cmd += " -t '" + trusted + "'";
  run(cmd + " >/dev/null");
  std::system(("rm -rf " + dir).c_str());
  return base64(read_file(sig));
}

UpdateServer::UpdateServer() {
  dir_ = make_temp_dir("updater-server");
  root_ = dir_ + "/root";
  ca_ = dir_ + "/ca.pem";
  log_ = dir_ + "/requests.log";
  run("mkdir -p " + root_);
  const std::string d = dir_;
  run("cd " + d +
      " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "
      "/CN=updater-test-ca "
      "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign "
      "2>/dev/null"
      " && openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "
      "/CN=127.0.0.1 2>/dev/null"
      " && printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\nbasicConstraints=CA:FALSE\\n"
      "extendedKeyUsage=serverAuth\\n' > ext.cnf"
      " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out "
      "server.pem -days 2 "
      "-extfile ext.cnf 2>/dev/null");

  std::string script = std::string(UPDATER_TEST_SOURCE_DIR) + "/https_server.py";
  std::string port_file = d + "/port";
  std::vector<std::string> args = {
      "/usr/bin/python3", script,        "--root",  root_,   "--cert", d + "/server.pem", "--key",
      d + "/server.key",  "--port-file", port_file, "--log", log_};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // If spawning fails, pid_ stays 0, so the destructor sends no signal.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    ADD_FAILURE() << "cannot start the test server";
    return;
  }
  pid_ = pid;
  // Polls for at most 200 × 25 ms, about five seconds, before giving up on the server.
  for (int i = 0; i < 200 && port_ == 0; ++i) {
    std::string p = read_file(port_file);
    if (!p.empty())
      port_ = std::stoi(p);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  if (port_ == 0) ADD_FAILURE() << "the test server did not start";
}

// waitpid after SIGTERM reaps the child. Removing dir_ deletes the certificates, the served files
// and the log.
UpdateServer::~UpdateServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::system(("rm -rf " + dir_).c_str());
}

std::string UpdateServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

// The path must start with '/'. For "/dl/u.bin" this creates root_/dl first, then overwrites any
// earlier file there.
void UpdateServer::put(const std::string& path, const std::string& bytes) const {
  std::string full = root_ + path;
  std::system(("mkdir -p " + full.substr(0, full.rfind('/'))).c_str());
  write_file(full, bytes);
}

// Re-reads the whole log each time and skips the first seen_ lines. Empty lines are counted but
// not parsed, so calling this once simply drains everything logged so far.
std::vector<umbra::Json> UpdateServer::take_requests() {
  std::vector<umbra::Json> out;
  std::istringstream in(read_file(log_));
  std::string line;
  std::size_t n = 0;
  while (std::getline(in, line)) {
    if (n++ >= seen_ && !line.empty()) out.push_back(umbra::Json::parse(line));
  }
  seen_ = n;
  return out;
}

Fixture::Fixture() = default;

// A function-local static is built once, on the first call, and destroyed at program exit, which
// is when the server is stopped.
Fixture& Fixture::get() {
  static Fixture fixture;
  return fixture;
}

}  // namespace updater_testing
