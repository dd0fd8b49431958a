/*
 * Classifies a download by its leading bytes as a zip archive, an NSIS executable, an MSI package
 * or nothing known.
 */
#include "umbra/facilities/updater/installer_kind.h"

#include <algorithm>
#include <array>

namespace umbra::updater {

InstallerKind installer_kind(std::span<const std::uint8_t> b) {
  static constexpr std::array<std::uint8_t, 8> kCompoundFile = {0xD0, 0xCF, 0x11, 0xE0,
                                                                0xA1, 0xB1, 0x1A, 0xE1};
  // Zip is tested first. Each test checks the length before reading, so short or empty input falls
  // through to Invalid.
  if (b.size() >= 4 && b[0] == 'P' && b[1] == 'K' &&
      ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6) || (b[2] == 7 && b[3] == 8)))
    return InstallerKind::Zip;
  if (b.size() >= 2 && b[0] == 'M' && b[1] == 'Z') return InstallerKind::Nsis;
  if (b.size() >= kCompoundFile.size() &&
      std::equal(kCompoundFile.begin(), kCompoundFile.end(), b.begin()))
    return InstallerKind::Msi;
  return InstallerKind::Invalid;
}

}  // namespace umbra::updater
