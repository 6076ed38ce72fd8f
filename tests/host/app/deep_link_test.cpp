#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/run.h"

namespace {

TEST(OAuthCallbackPayload, QueryAndFragmentParameters) {
  auto text = zlm::app::oauth_callback_payload(
      "zelmora://auth/callback?state=s1&code=a%20b#access_token=t1&refresh_token=r1&type=signup");
  auto j = nlohmann::json::parse(text);
  EXPECT_EQ(j["state"], "s1");
  EXPECT_EQ(j["code"], "a b");
  EXPECT_EQ(j["access_token"], "t1");
  EXPECT_EQ(j["refresh_token"], "r1");
  EXPECT_EQ(j["type"], "signup");
  for (const char* other :
       {"zelmora://auth/other?x=1", "zelmora://somewhere/callback", "https://auth/callback", "not a url"})
    EXPECT_EQ(zlm::app::oauth_callback_payload(other), "") << other;
}

TEST(RunOptions, TestFlagsOnly) {
  const char* argv[] = {"zelmora", "--automation", "--data-root=/tmp/x", "zelmora://auth/callback"};
  auto o = zlm::app::run_options_from_argv(4, const_cast<char**>(argv));
  EXPECT_TRUE(o.automation);
  EXPECT_EQ(o.data_root, "/tmp/x");
  const char* plain[] = {"zelmora"};
  auto p = zlm::app::run_options_from_argv(1, const_cast<char**>(plain));
  EXPECT_FALSE(p.automation);
  EXPECT_TRUE(p.data_root.empty());
}

}  // namespace
