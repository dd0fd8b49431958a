/*
 * Checks the compiled-in configuration against fixed expectations: the identity constants, the
 * layout and key format of the updater settings, exactly which window fields differ from the
 * framework defaults, the package information, and that the icon is handed out without a copy.
 * Each test calls the builders itself and shares no state with the others.
 */
#include "context/config/nalvio_config.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <set>

#include "context/config/default_window_icon.h"

namespace nalvio::context {
namespace {

TEST(AppConfig, IdentityAndFacilitySettings) {
  auto c = make_app_config();
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->product_name, "Nalvio");
  EXPECT_EQ(c->version, "1.153.0");
  EXPECT_EQ(c->identifier, "app.nalvio.desktop");
  ASSERT_EQ(c->windows.size(), 1u);
  EXPECT_FALSE(c->security.csp.has_value());
  EXPECT_TRUE(c->security.headers.empty());
  ASSERT_EQ(c->plugins.size(), 1u);
  const umbra::Json& u = c->plugins.at("updater");
  // Member order matters to readers that print or hash the settings.
  std::vector<std::string> keys;
  for (auto& [k, v] : u.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"endpoints", "pubkey"}));
  ASSERT_EQ(u["endpoints"].size(), 1u);
  EXPECT_EQ(u["endpoints"][0].get<std::string>().rfind("https://", 0), 0u);
  EXPECT_EQ(u["endpoints"][0].get<std::string>().find("{{"), std::string::npos);
}

TEST(AppConfig, PublicKeyIsAMinisignKeyInBase64) {
  std::string b64 = updater_settings()["pubkey"];
  // 152 Base64 characters decode to at most 152 / 4 * 3 = 114 bytes; len reports the real count.
  ASSERT_EQ(b64.size(), 152u);
  std::string decoded(b64.size(), '\0');
  size_t len = 0;
  ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(),
                              b64.data(), b64.size(), nullptr, &len, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0);
  decoded.resize(len);
  EXPECT_EQ(decoded.rfind("untrusted comment: ", 0), 0u);
  EXPECT_NE(decoded.find("\nRW"), std::string::npos);  // "Ed" key line
}

// The first walk records the field names in order. The second walks the defaults and, for the i-th
// default field, compares it with the main window's field of that name, so it relies on both walks
// visiting fields in the same order.
TEST(AppConfig, MainWindowDiffersFromDefaultsInSevenFields) {
  umbra::WindowSettings defaults;
  umbra::WindowSettings w = main_window_settings();
  std::vector<std::string> names;
  std::set<std::string> differing;
  // Walk both records in field order side by side.
  std::vector<std::function<bool()>> same;
  visit_window_settings(w, [&](const char* name, auto& field) {
    names.push_back(name);
    (void)field;
  });
  int i = 0;
  std::vector<std::string> order = names;
  visit_window_settings(defaults, [&](const char*, auto& def) {
    const std::string& name = order[i++];
    visit_window_settings(w, [&](const char* n, auto& mine) {
      // if constexpr keeps == from being compiled for pairs of fields with different types; those
      // pairs are never compared.
      if constexpr (std::is_same_v<std::decay_t<decltype(mine)>, std::decay_t<decltype(def)>>)
        if (name == n && !(mine == def)) differing.insert(name);
    });
  });
  // The record has 61 fields, from label to generalAutofillEnabled.
  EXPECT_EQ(names.size(), 61u);
  EXPECT_EQ(names.front(), "label");
  EXPECT_EQ(names.back(), "generalAutofillEnabled");
  EXPECT_EQ(differing, (std::set<std::string>{"title", "width", "height", "minWidth", "minHeight",
                                              "decorations", "zoomHotkeysEnabled"}));
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 800);
  EXPECT_EQ(*w.minWidth, 960);
  EXPECT_EQ(*w.minHeight, 600);
  // These fields are left at their defaults, as the set of seven differing fields requires.
  EXPECT_TRUE(w.shadow);
  EXPECT_FALSE(w.skipTaskbar);
  EXPECT_FALSE(w.useHttpsScheme);
  EXPECT_FALSE(w.incognito);
  EXPECT_FALSE(w.theme.has_value());
}

TEST(AppConfig, PackageInfo) {
  auto p = make_package_info();
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->name, "Nalvio");
  EXPECT_EQ(p->version.to_string(), "1.153.0");
  EXPECT_EQ(p->authors, "Nalvio");
  // 56 counts bytes, not characters: the description has 53 characters, and the em dash adds 2
  // bytes and the "ó" adds 1.
  EXPECT_EQ(p->description.size(), 56u);
  EXPECT_EQ(p->crate_name, "app");
}

TEST(AppConfig, DefaultWindowIconIsUsedInPlace) {
  umbra::Image a = default_window_icon();
  umbra::Image b = default_window_icon();
  EXPECT_EQ(a.width, 32u);
  EXPECT_EQ(a.height, 32u);
  EXPECT_EQ(a.rgba.size(), 4096u);
  // Two calls must return the same data pointer, which shows that the pixels are not copied per
  // call.
  EXPECT_EQ(a.rgba.data(), b.rgba.data());  // no copy per call
}

}  // namespace
}  // namespace nalvio::context
