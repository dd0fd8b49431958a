#include "umbra/core/bundle_marker.h"

#include <gtest/gtest.h>

namespace umbra {
namespace {

// This test program is not marked by the packaging step.
TEST(BundleMarker, UnmarkedBuildIsUnknown) { EXPECT_EQ(bundle_type(), "unknown"); }

TEST(BundleMarker, CodesNameKinds) {
  EXPECT_EQ(bundle_marker::bundle_type_for_code("NSS"), "nsis");
  EXPECT_EQ(bundle_marker::bundle_type_for_code("MSI"), "msi");
  EXPECT_EQ(bundle_marker::bundle_type_for_code("APP"), "appimage");
  EXPECT_EQ(bundle_marker::bundle_type_for_code("DEB"), "deb");
  EXPECT_EQ(bundle_marker::bundle_type_for_code("RPM"), "rpm");
  EXPECT_EQ(bundle_marker::bundle_type_for_code("UNK"), "unknown");
}

}  // namespace
}  // namespace umbra
