/*
 * Checks classify_origin against a table of URLs, with "asset" registered as the one extra scheme,
 * then checks that extra schemes count only when passed in. Each case states whether the URL must
 * come out local. For remote cases the Origin must also keep the URL byte for byte, since remote
 * grants are matched against it.
 */
#include "umbra/acl/page_origin.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string_view>

namespace umbra {
namespace {

// The application's own origin for every case, scheme "nalvio" and host "localhost"; all the local
// URLs in the table are built on it.
const AppOrigin kOwn{"nalvio", "localhost"};

struct OriginCase {
  const char* url;
  bool local;
  // Makes gtest print the URL in test names and failure output, where it would otherwise print the
  // struct's raw bytes.
  friend void PrintTo(const OriginCase& c, std::ostream* os) { *os << '"' << c.url << '"'; }
};

class ClassifyOrigin : public testing::TestWithParam<OriginCase> {};

TEST_P(ClassifyOrigin, DecidesFromSchemeAndHostOnly) {
  const OriginCase& c = GetParam();
  const std::array<std::string_view, 1> extra{"asset"};
  const Origin origin = classify_origin(c.url, kOwn, extra);
  EXPECT_EQ(origin.is_local(), c.local) << c.url;
  // Origin::local() leaves url empty, so the kept URL is compared only for remote results.
  if (!c.local) {
    EXPECT_EQ(origin.url, c.url);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClassifyOrigin,
    testing::Values(
        OriginCase{"nalvio://localhost", true}, OriginCase{"nalvio://localhost/", true},
        OriginCase{"nalvio://localhost/index.html?x=1#top", true},
        OriginCase{"nalvio://localhost?q", true}, OriginCase{"nalvio://localhost#f", true},
        OriginCase{"asset://localhost/file.png", true},
        // Look-alike hosts, userinfo, ports and other schemes are somebody else's.
        OriginCase{"nalvio://localhost.evil.com/", false},
        OriginCase{"nalvio://localhost@evil.com/", false},
        OriginCase{"nalvio://evil@localhost/", false},
        OriginCase{"nalvio://localhost:8080/", false}, OriginCase{"nalvio://localhost:/", false},
        OriginCase{"nalvio://LOCALHOST/", false}, OriginCase{"NALVIO://localhost/", false},
        OriginCase{"nalvio://localhost%2e/", false}, OriginCase{"nalvio://localhost\\@x/", false},
        OriginCase{"nalvio://127.0.0.1/", false}, OriginCase{"nalvio:///localhost", false},
        OriginCase{"nalvio:localhost", false}, OriginCase{"nalvio://", false},
        OriginCase{"http://localhost/", false}, OriginCase{"https://localhost/", false},
        OriginCase{"https://evil.com/nalvio://localhost/", false},
        OriginCase{"blob:nalvio://localhost/uuid", false}, OriginCase{"about:blank", false},
        OriginCase{"data:text/html,hi", false}, OriginCase{"", false},
        OriginCase{"://localhost/", false},
        // Stray bytes: the web view never reports these.
        OriginCase{" nalvio://localhost/", false}, OriginCase{"nalvio://localhost/\n", false},
        OriginCase{"nalvio://local\thost/", false},
        OriginCase{"nalvio://localhost/\xc3\xa9", false}));

// With the third argument left out, only the own scheme can be local.
TEST(ClassifyOrigin, ExtraSchemesAreOptIn) {
  EXPECT_FALSE(classify_origin("asset://localhost/", kOwn).is_local());
  EXPECT_TRUE(classify_origin("nalvio://localhost/", kOwn).is_local());
}

}  // namespace
}  // namespace umbra
