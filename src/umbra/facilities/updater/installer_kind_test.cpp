/*
 * Table tests for the byte prefixes installer_kind recognises, plus the entry-name check that
 * keeps unpacked zip entries inside their folder.
 */
#include "umbra/facilities/updater/installer_kind.h"

#include <gtest/gtest.h>

#include <string>

#include "umbra/facilities/updater/zip_unpack.h"

namespace umbra::updater {
namespace {

InstallerKind kind_of(const std::string& s) {
  // The bytes are viewed without copying, and the string's size is used, so embedded NUL bytes
  // count.
  return installer_kind({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}

TEST(InstallerKind, ByLeadingBytes) {
  using K = InstallerKind;
  struct Case {
    std::string bytes;
    K kind;
  } cases[] = {
      {"MZ", K::Nsis},
      {"MZ\x90\x00", K::Nsis},
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), K::Msi},
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A", 7), K::Invalid},
      {std::string("PK\x03\x04", 4), K::Zip},
      {std::string("PK\x05\x06", 4), K::Zip},
      {std::string("PK\x07\x08", 4), K::Zip},
      {std::string("PK\x01\x02", 4), K::Invalid},
      {"M", K::Invalid},
      {"", K::Invalid},
      {"#!/bin/sh", K::Invalid},
  };
  // The failure message shows the size rather than the bytes, which are mostly unprintable.
  for (const Case& c : cases) EXPECT_EQ(kind_of(c.bytes), c.kind) << c.bytes.size();
}

TEST(ZipEntryNames, RefusesNamesThatLeaveTheFolder) {
  for (const char* ok : {"setup.exe", "dir/setup.exe", "dir/", "a..b.exe", "./x.exe"})
    EXPECT_TRUE(safe_entry_name(ok)) << ok;
  // Refused: empty names, absolute paths, any .. component with either separator, and a drive
  // prefix. A .. inside a file name is accepted.
  for (const char* bad : {"", "/etc/passwd", "../x.exe", "dir/../../x", "..", "..\\x.exe",
                          "\\x.exe", "C:x.exe", "dir\\..\\..\\x"})
    EXPECT_FALSE(safe_entry_name(bad)) << bad;
}

}  // namespace
}  // namespace umbra::updater
