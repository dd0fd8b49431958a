#pragma once
// What the updater's integration tests run against: a test certificate
// authority and server certificate made with openssl, a local HTTPS server
// on 127.0.0.1, and minisign key pairs made with the real minisign command.
#include <string>
#include <vector>

#include "umbra/core/json.h"

namespace updater_testing {

// Runs a shell command; fails the test when it does not exit 0.
void run(const std::string& command);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
std::string base64(const std::string& bytes);
std::string make_temp_dir(const std::string& stem);

class MinisignKey {
 public:
  MinisignKey();  // makes a passwordless key pair
  // Base64 of the public key file, as the updater's settings hold it.
  std::string pubkey() const { return base64(pub_); }
  // Base64 of the signature file for file (prehashed unless legacy).
  std::string sign(const std::string& file, bool legacy = false,
                   const std::string& trusted = "") const;

 private:
  std::string pub_, sec_;  // the key files' contents
};

class UpdateServer {
 public:
  UpdateServer();
  ~UpdateServer();
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  const std::string& ca_file() const { return ca_; }
  const std::string& root() const { return root_; }
  std::string url(const std::string& path) const;  // https://127.0.0.1:<port><path>
  // Puts a file under the served root.
  void put(const std::string& path, const std::string& bytes) const;
  // Requests seen since the last call, in order: {"path", "headers"}.
  std::vector<umbra::Json> take_requests();

 private:
  std::string dir_, root_, ca_, log_;
  int port_ = 0;
  int pid_ = 0;
  std::size_t seen_ = 0;
};

// One server and two key pairs for the whole test program.
struct Fixture {
  UpdateServer server;
  MinisignKey key;
  MinisignKey other_key;
  static Fixture& get();

 private:
  Fixture();
};

}  // namespace updater_testing
