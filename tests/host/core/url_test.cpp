/*
 * Checks that program arguments yield a link only when a single argument follows the program's
 * path and has a listed scheme, and that a URL is split into raw parts whose escapes are decoded
 * only when the query is parsed.
 */
#include <gtest/gtest.h>

#include "core/url.h"

namespace {

TEST(DeepLinkFromArgv, OnlyOneLinkOfOurScheme) {
  const std::vector<std::string> schemes{"zelmora"};
  struct {
    std::vector<std::string> argv;
    std::optional<std::string> link;
  } cases[] = {
      {{"/usr/bin/zelmora", "zelmora://auth/callback?code=1"}, "zelmora://auth/callback?code=1"},
      {{"/usr/bin/zelmora", "ZELMORA://auth/callback"}, "ZELMORA://auth/callback"},
      {{"/usr/bin/zelmora", "zelmora://auth/callback", "zelmora://x"}, std::nullopt},  // two arguments
      {{"/usr/bin/zelmora", "https://example.org/"}, std::nullopt},                    // other scheme
      {{"/usr/bin/zelmora", "not a url"}, std::nullopt},
      {{"/usr/bin/zelmora", "--flag"}, std::nullopt},
      {{"/usr/bin/zelmora"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(zlm::deep_link_from_argv(c.argv, schemes), c.link);
}

TEST(ParseUrl, SplitsTheParts) {
  auto u = zlm::parse_url("zelmora://Auth/callback?state=s1&code=a%20b#access_token=t&type=x");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->scheme, "zelmora");
  EXPECT_EQ(u->host, "Auth");  // no web scheme: the host keeps its case
  EXPECT_EQ(u->path, "/callback");
  EXPECT_EQ(u->query, "state=s1&code=a%20b");
  EXPECT_EQ(u->fragment, "access_token=t&type=x");
  auto q = zlm::parse_query(u->query);
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[1].second, "a b");
  // A plus becomes a space, and neither the bare b nor the malformed %zz may spoil the first pair.
  EXPECT_EQ(zlm::parse_query("a=1+2&b&c=%zz")[0].second, "1 2");
  // Refused in turn: an empty scheme, one starting with a digit, and a raw space.
  EXPECT_FALSE(zlm::parse_url("://x"));
  EXPECT_FALSE(zlm::parse_url("1abc:x"));
  EXPECT_FALSE(zlm::parse_url("zelmora://a b"));
}

}  // namespace
