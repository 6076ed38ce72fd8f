/*
 * Builds the application context from the embedded configuration and from hand-written JSON, and
 * checks the result against files whose paths come in as ZLM_ macros. The expected versions are
 * read from the app file, so both sides of those comparisons follow the same source. The failure
 * test starts from one document that builds, then changes one input per call, so a throw can be
 * put down to that change. The tests share a byte reader and a four-byte icon but no mutable
 * state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "core/app_context.h"

namespace {

const unsigned char kIcon[] = {0x89, 'P', 'N', 'G'};

// A file that cannot be opened gives an empty string, not an error: the JSON callers then throw in
// parse, and the program test stops at its size check.
std::string file_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(AppContext, EmbeddedConfigurationCarriesTheIdentity) {
  auto c = zlm::build_app_context(zlm::AssetTable{});
  EXPECT_EQ(c.identifier, "com.zelmora.app");
  EXPECT_EQ(c.product_name, "Zelmora");
  // The release's version as app-config states it, so a version bump needs no test change.
  const auto app = nlohmann::json::parse(file_bytes(ZLM_APP_FILE));
  const auto version = app.at("version").get<std::string>();
  ASSERT_FALSE(version.empty());
  EXPECT_EQ(c.version, version);
  // Stops the test here if the count is wrong, since windows[0] on an empty vector is undefined.
  ASSERT_EQ(c.windows.size(), 1u);
  EXPECT_EQ(c.windows[0].label, "main");
  EXPECT_EQ(c.windows[0].url, "index.html");
  EXPECT_EQ(c.windows[0].width, 800);
  EXPECT_EQ(c.windows[0].height, 600);
  EXPECT_FALSE(c.windows[0].decorations);
  EXPECT_EQ(c.deep_link_schemes, std::vector<std::string>{"zelmora"});
  ASSERT_EQ(c.updater.endpoints.size(), 1u);
  EXPECT_NE(c.updater.endpoints[0].find("/update.php?target={{target}}&arch={{arch}}&current={{current_version}}"),
            std::string::npos);
  EXPECT_EQ(c.updater.endpoints[0].rfind("https://", 0), 0u);
  EXPECT_EQ(c.updater.pubkey.size(), 152u);
  EXPECT_EQ(c.updater.install_mode, "passive");
  const auto package = app.at("package").at("version").get<std::string>();
  EXPECT_EQ(std::to_string(c.package.version.major) + "." + std::to_string(c.package.version.minor) + "." +
                std::to_string(c.package.version.patch),
            package);
  EXPECT_EQ(c.package.description, "Zelmora Desktop - Church Worship Presentation");
  EXPECT_FALSE(c.default_icon_png.empty());
  // the icon is a PNG
  EXPECT_EQ(c.default_icon_png[1], 'P');
  EXPECT_EQ(c.settings.value("makerName", ""), "فريق زلمورا");
  EXPECT_FALSE(c.settings.contains("contentPassphrase"));
}

TEST(AppContext, TheProgramDoesNotCarryTheContentPassPhraseWhole) {
  const auto phrase = nlohmann::json::parse(file_bytes(ZLM_SETTINGS_FILE)).at("contentPassphrase").get<std::string>();
  ASSERT_EQ(phrase.size(), 25u);
  const std::string program = file_bytes(ZLM_PROGRAM_FILE);
  // Without this, an empty or wrong file would let the search below pass, having found nothing.
  ASSERT_GT(program.size(), 1000000u) << ZLM_PROGRAM_FILE;
  EXPECT_EQ(program.find(phrase), std::string::npos);
}

TEST(AppContext, ConstructionFailuresThrow) {
  const std::string good =
      R"({"identifier":"a","productName":"A","version":"1.0.0","build":{"devUrl":"http://localhost:5173/"},
    "windows":[],"plugins":{"deep-link":{"desktop":{"schemes":["a"]}},"updater":{"endpoints":[],"pubkey":"k","windows":{"installMode":"passive"}}},
    "package":{"productName":"A","version":"1.0.0"}})";
  EXPECT_NO_THROW(zlm::build_app_context_from(good, "{}", kIcon, {}));
  std::string bad_version = good;
  // find gives the first match, the top-level version, and 17 is its whole length with quotes; the
  // package's own version stays 1.0.0.
  bad_version.replace(bad_version.find("\"version\":\"1.0.0\""), 17, "\"version\":\"1.0\"");
  EXPECT_THROW(zlm::build_app_context_from(bad_version, "{}", kIcon, {}), std::runtime_error);
  std::string bad_dev = good;
  bad_dev.replace(bad_dev.find("http://localhost:5173/"), 22, "localhost");
  EXPECT_THROW(zlm::build_app_context_from(bad_dev, "{}", kIcon, {}), std::runtime_error);
  EXPECT_THROW(zlm::build_app_context_from(good, "{}", {}, {}), std::runtime_error);  // no icon
  // The wider type is needed because the JSON parser's exceptions do not derive from
  // std::runtime_error.
  EXPECT_THROW(zlm::build_app_context_from("{", "{}", kIcon, {}), std::exception);
}

}  // namespace
