// The run's online service settings: build values, a test run's replacement, and what pages get.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

#include "core/services.h"

namespace {

using nlohmann::json;

// All three tests build from this object. Its last key is no service: the second test expects a
// replacement naming it to be refused, and the third would fail if it reached a page.
const json kBuild = {
    {"cloudBackendUrl", "https://b.example"}, {"cloudPublishableKey", "pk"}, {"dataServerUrl", "https://d.example"},
    {"websiteUrl", "https://w.example"},      {"captchaSiteKey", "0x4AAA"},  {"contentPassphrase", "not a service"}};

TEST(ServiceSettings, BuildValuesAndTheirReplacement) {
  auto s = zlm::service_settings_from(kBuild, "https://u.example/update.php?t={{target}}", "KEY", 0);
  EXPECT_EQ(s.cloud_backend_url, "https://b.example");
  EXPECT_EQ(s.captcha_site_key, "0x4AAA");
  // The port argument was 0, which stands for the default 7878; a nonzero one such as 45001 is
  // taken as given.
  EXPECT_EQ(s.lan_port, 7878);
  EXPECT_EQ(s.captcha_timeout_ms, 15000u);
  EXPECT_EQ(s.usage_check_ms, 0u);
  EXPECT_EQ(s.update_endpoint, "https://u.example/update.php?t={{target}}");
  EXPECT_EQ(zlm::service_settings_from(kBuild, "", "", 45001).lan_port, 45001);

  auto err = zlm::apply_service_overrides(s, {{"cloudBackendUrl", "http://127.0.0.1:5001"},
                                              {"captchaScriptUrl", "http://127.0.0.1:5001/captcha.js"},
                                              {"captchaTimeoutMs", 300},
                                              {"usageCheckMs", 500},
                                              {"updatePubkey", "TESTKEY"}});
  // The result is set only when something went wrong, so false means the replacement was applied.
  EXPECT_FALSE(err);
  EXPECT_EQ(s.cloud_backend_url, "http://127.0.0.1:5001");
  EXPECT_EQ(s.cloud_publishable_key, "pk");  // what the file leaves out stays
  EXPECT_EQ(s.captcha_script_url, "http://127.0.0.1:5001/captcha.js");
  EXPECT_EQ(s.captcha_timeout_ms, 300u);
  EXPECT_EQ(s.usage_check_ms, 500u);
  EXPECT_EQ(s.update_pubkey, "TESTKEY");
}

TEST(ServiceSettings, AReplacementWithAFaultChangesNothing) {
  const json bad[] = {
      json::array(),
      {{"websiteUrl", "https://x"}, {"cloudBackendUrl", 5}},
      {{"websiteUrl", "https://x"}, {"captchaTimeoutMs", -1}},
      {{"websiteUrl", "https://x"}, {"captchaTimeoutMs", "15000"}},
      {{"websiteUrl", "https://x"}, {"usageCheckMs", -1}},
      {{"websiteUrl", "https://x"}, {"usageCheckMs", 3'600'001}},
      {{"websiteUrl", "https://x"}, {"contentPassphrase", "x"}},
      {{"websiteUrl", "https://x"}, {"lanPort", 1}},
  };
  for (const auto& b : bad) {
    // Fresh settings for each entry keep one failure from hiding or causing another.
    auto s = zlm::service_settings_from(kBuild, "", "", 0);
    EXPECT_TRUE(zlm::apply_service_overrides(s, b)) << b.dump();
    EXPECT_EQ(s.website_url, "https://w.example") << b.dump();
  }
  auto s = zlm::service_settings_from(kBuild, "", "", 0);
  EXPECT_TRUE(zlm::apply_service_overrides_file(s, "/nonexistent/services.json"));
  std::string path = ::testing::TempDir() + "services_test.json";
  // The unnamed stream closes at the end of the statement, so the text is on disk before the next
  // line reads it. Opening the path again below empties it first.
  std::ofstream(path) << "{not json";
  EXPECT_TRUE(zlm::apply_service_overrides_file(s, path));
  std::ofstream(path) << R"({"websiteUrl": "http://127.0.0.1:9"})";
  // The same settings went through both failures above and must still take a good file.
  EXPECT_FALSE(zlm::apply_service_overrides_file(s, path));
  EXPECT_EQ(s.website_url, "http://127.0.0.1:9");
  std::remove(path.c_str());
}

TEST(ServiceSettings, PagesGetTheServicesAndThePortButNoSecretsOfTheBuild) {
  auto s = zlm::service_settings_from(kBuild, "https://u.example", "KEY", 45001);
  // The whole object is compared, so an extra key fails too. The update address and "KEY" are
  // filled in above so that a leak of either would show.
  EXPECT_EQ(zlm::page_service_globals(s), (json{{"cloudBackendUrl", "https://b.example"},
                                                {"cloudPublishableKey", "pk"},
                                                {"dataServerUrl", "https://d.example"},
                                                {"websiteUrl", "https://w.example"},
                                                {"captchaSiteKey", "0x4AAA"},
                                                {"appleSignInAvailable", false},
                                                {"lanPort", 45001},
                                                {"usageCheckMs", 0}}));
}

}  // namespace
