/*
 * Checks two policies that work on text alone: which addresses may be opened outside the
 * application, and which Content-Security-Policy is built for its pages. The opener cases run each
 * address through the bare rule and through the decision made from it. The policy cases turn
 * settings into a header for a given listener port and then look at single directives, using a
 * small helper that cuts them out of the text.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shell/policy/csp.h"
#include "shell/policy/opener.h"

using namespace zlm::policy;

namespace {

TEST(Opener, TheUrlRule) {
  struct Row {
    const char* url;
    bool allowed;
  } rows[] = {
      {"https://zelmora.app/help", true},
      {"http://example.org", true},
      {"https://wa.me/201000000000?text=%D8%A7", true},
      {"mailto:someone@example.org", true},
      {"tel:+201000000000", false},  // "+" is no word character
      {"tel:0100000000", true},
      {"https://ab", true},
      {"https://a", false},  // \w+ and .+ need two characters
      {"https://", false},
      {"https:///etc/passwd", false},
      {"https://-x.org", false},
      {"HTTPS://example.org", false},
      {"file:///etc/passwd", false},
      {"/home/user/doc.pdf", false},
      {"C:\\Users\\doc.pdf", false},
      {"javascript:alert(1)", false},
      {"zelmora://auth/callback", false},
      {"ftp://example.org", false},
      {" https://example.org", false},
      {"mailto:", false},
      {"https://a\nb", false},
      {"", false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(opener_allows(r.url), r.allowed) << r.url;
    // The decision must agree with the bare rule, and each refusal needs a message.
    auto d = decide_open_url(r.url);
    EXPECT_EQ(d.allowed, r.allowed);
    if (!r.allowed) {
      EXPECT_FALSE(d.error.empty());
    }
  }
}

// Returns the directive from its name up to the next semicolon, or to the end of the text for the
// last one. The space after the name is part of the search, so a longer name that starts the same
// way doesn't match. A missing directive gives an empty string.
std::string directive(const std::string& csp, const std::string& name) {
  auto at = csp.find(name + " ");
  if (at == std::string::npos) return {};
  auto end = csp.find(';', at);
  return csp.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST(Csp, ScriptsOnlyFromOurOriginAndThePagesLoadsStillWork) {
  auto settings = csp_settings_from_json(nlohmann::json{{"cloudBackendUrl", "https://abc.backend.example/"},
                                                        {"dataServerUrl", "https://data.zelmora.app/api"},
                                                        {"websiteUrl", "https://zelmora.app"},
                                                        {"contentPassphrase", "not-a-source"}});
  std::string csp = build_csp(41234, settings);
  EXPECT_EQ(directive(csp, "script-src"), "script-src 'self' zlm://localhost 'wasm-unsafe-eval'");
  EXPECT_EQ(directive(csp, "object-src"), "object-src 'none'");
  EXPECT_NE(directive(csp, "style-src").find("'unsafe-inline'"), std::string::npos);
  // "wasm-" is five characters long, so the first "unsafe-eval'" in the text must be the tail of
  // "wasm-unsafe-eval'". A plain one placed earlier would make the two positions differ.
  EXPECT_EQ(csp.find("unsafe-eval'"), csp.find("wasm-unsafe-eval'") + 5);  // no plain 'unsafe-eval'
  EXPECT_EQ(csp.find("*"), std::string::npos);
  EXPECT_EQ(csp.find("not-a-source"), std::string::npos);

  for (const char* d : {"img-src", "media-src", "connect-src"}) {
    EXPECT_NE(directive(csp, d).find("http://127.0.0.1:41234"), std::string::npos) << d;
    EXPECT_NE(directive(csp, d).find("blob:"), std::string::npos) << d;
  }
  EXPECT_NE(directive(csp, "img-src").find("data:"), std::string::npos);
  // Media-library web links: shown from any web address, run never; a page connects to the
  // configured services alone.
  for (const char* d : {"img-src", "media-src"}) {
    EXPECT_NE(directive(csp, d).find(" http: https:"), std::string::npos) << d;
  }
  for (const char* d : {"script-src", "worker-src", "frame-src", "default-src", "object-src", "connect-src"}) {
    const std::string sources = directive(csp, d) + " ";
    EXPECT_EQ(sources.find(" https: "), std::string::npos) << d;
    EXPECT_EQ(sources.find(" http: "), std::string::npos) << d;
  }
  // Each configured address is cut down to its origin, so "/api" and the closing slash are gone,
  // and the backend also gets a wss twin for web sockets. The settings name no LAN port, so 7878
  // is used.
  EXPECT_EQ(directive(csp, "connect-src"),
            "connect-src 'self' zlm://localhost http://127.0.0.1:41234 http://localhost:7878 http://127.0.0.1:7878 "
            "blob: data: https://abc.backend.example wss://abc.backend.example https://data.zelmora.app");
  EXPECT_NE(directive(csp, "frame-src").find("http://localhost:7878"), std::string::npos);
  EXPECT_NE(directive(csp, "frame-src").find("http://127.0.0.1:7878"), std::string::npos);
  EXPECT_NE(directive(csp, "connect-src").find("https://abc.backend.example"), std::string::npos);
  EXPECT_NE(directive(csp, "connect-src").find("wss://abc.backend.example"), std::string::npos);
  EXPECT_NE(directive(csp, "connect-src").find("https://data.zelmora.app"), std::string::npos);
  EXPECT_EQ(directive(csp, "connect-src").find("/api"), std::string::npos);
  EXPECT_NE(directive(csp, "img-src").find("https://zelmora.app"), std::string::npos);
  EXPECT_NE(directive(csp, "worker-src").find("zlm://localhost"), std::string::npos);
}

TEST(Csp, AddressesThatAreNotPlainOriginsAreLeftOut) {
  CspSettings s;
  // Copied as it stands, the semicolon would end the directive and start a second script-src. The
  // whole address is dropped, not just the part after the semicolon.
  s.cloud_backend_url = "https://evil.example; script-src *";
  s.data_server_url = "javascript:alert(1)";
  s.website_url = "";
  std::string csp = build_csp(5000, s);
  EXPECT_EQ(csp.find("evil"), std::string::npos);
  EXPECT_EQ(csp.find("javascript"), std::string::npos);
  EXPECT_EQ(csp.find("wss://"), std::string::npos);
  // A port is kept, while path and query are cut off. A port above 65535, a user name before the
  // host or a missing host gives an empty string.
  EXPECT_EQ(origin_of("https://host.example:8443/x?y"), "https://host.example:8443");
  EXPECT_EQ(origin_of("http://127.0.0.1:9"), "http://127.0.0.1:9");
  EXPECT_EQ(origin_of("https://host:99999"), "");
  EXPECT_EQ(origin_of("https://user@host"), "");
  EXPECT_EQ(origin_of("https://"), "");
  // Without settings the policy still covers our own pages.
  std::string bare = build_csp(5000, CspSettings{});
  EXPECT_NE(bare.find("connect-src 'self' zlm://localhost http://127.0.0.1:5000"), std::string::npos);
}

// The addresses and the LAN port of a run must reach the policy. An http backend gets a ws twin,
// as an https one gets wss, and port 45103 takes the place of the default 7878 and is not added
// beside it.
TEST(Csp, FollowsTheRunsServicesAndLanPort) {
  zlm::ServiceSettings run;
  run.cloud_backend_url = "http://127.0.0.1:45100";
  run.data_server_url = "http://127.0.0.1:45101/data";
  run.website_url = "http://127.0.0.1:45102";
  run.lan_port = 45103;
  std::string csp = build_csp(5000, csp_settings_of(run));
  EXPECT_NE(directive(csp, "connect-src").find("http://127.0.0.1:45100 ws://127.0.0.1:45100"), std::string::npos);
  EXPECT_NE(directive(csp, "connect-src").find("http://127.0.0.1:45101"), std::string::npos);
  EXPECT_NE(directive(csp, "img-src").find("http://127.0.0.1:45102"), std::string::npos);
  EXPECT_EQ(directive(csp, "frame-src"),
            "frame-src 'self' zlm://localhost http://localhost:45103 http://127.0.0.1:45103");
  EXPECT_EQ(csp.find("7878"), std::string::npos);
}

}  // namespace
