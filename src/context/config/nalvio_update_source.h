#pragma once
// Where updates come from and the key they must be signed with. The
// public key is the maker's own minisign key; its secret half never
// enters this repository.

namespace nalvio::context {

inline constexpr const char* kUpdateEndpoint =
    "https://github.com/nalvio-app/nalvio-desktop/releases/latest/download/latest.json";

// Base64 of the minisign public key file (untrusted comment line and key line).
inline constexpr const char* kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQkM0N0VGNDlBNTZDMzc2NgpSV1JtTjJ5bFNlOUh2TF"
    "dCbm42Nm5WYW93YjRQM2d6VDRUWmZiaGc5dzd6M2NvZ2liZ2dMMlUxWAo=";

}  // namespace nalvio::context
