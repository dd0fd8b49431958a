#pragma once
// The updater's entry of the facility settings.
#include <string>
#include <vector>

#include "umbra/core/json.h"
#include "umbra/core/result.h"

namespace umbra::updater {

enum class InstallMode { BasicUi, Quiet, Passive };

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // Base64 of a minisign public key file
  InstallMode install_mode = InstallMode::Passive;
  std::vector<std::string> installer_args;
  bool insecure_transport = false;        // "dangerousInsecureTransportProtocol"
  bool accept_invalid_certs = false;      // "dangerousAcceptInvalidCerts"
  bool accept_invalid_hostnames = false;  // "dangerousAcceptInvalidHostnames"
};

// Fails when the entry does not have the settings' shape, or when an endpoint
// does not use HTTPS and plain transport was not allowed.
Result<UpdaterSettings> read_updater_settings(const Json& entry);

}  // namespace umbra::updater
