#pragma once
// What a verified download is, by its first bytes.
#include <cstdint>
#include <span>

namespace umbra::updater {

enum class InstallerKind { Nsis, Msi, Zip, Invalid };

InstallerKind installer_kind(std::span<const std::uint8_t> bytes);

}  // namespace umbra::updater
