// The shell's platform-neutral rules: window labels, page addresses, the bridge's admission and
// call decoding, the application folders.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "shell/core.h"

namespace {

using namespace zlm::shell;
using zlm::ServiceSettings;

TEST(ShellCore, LabelRule) {
  struct Row {
    const char* label;
    bool ok;
  };
  const Row rows[] = {
      {"main", true},       {"output-pr-1", true}, {"pptx-worker", true}, {"a/b:c_D9", true},   {"", false},
      {"two words", false}, {"x.y", false},        {"\xc3\xa9", false},   {"output-\n", false},
  };
  for (const auto& r : rows) EXPECT_EQ(!label_error(r.label).has_value(), r.ok) << "'" << r.label << "'";
  EXPECT_EQ(label_error("").value_or(""), "a window label must not be empty");
}

TEST(ShellCore, PageUrlsLandOnOurOrigin) {
  const std::pair<const char*, const char*> rows[] = {
      {"index.html", "zlm://localhost/index.html"},
      {"output.html?preset=p1", "zlm://localhost/output.html?preset=p1"},
      {"/worker.html", "zlm://localhost/worker.html"},
      {"", "zlm://localhost/"},
      {"zlm://localhost/x.html", "zlm://localhost/x.html"},
      // A blank window (the test driver's own) stays blank, not the console's page.
      {"about:blank", "about:blank"},
      {"about:srcdoc", "about:srcdoc"},
      // A page of ours named like one only: still on our origin.
      {"about.html", "zlm://localhost/about.html"},
      {"/about:blank", "zlm://localhost/about:blank"},
  };
  for (const auto& [in, want] : rows) EXPECT_EQ(page_url(in), want) << in;
}

TEST(ShellCore, ConsoleFramesComeFromTheLanServerAndTheCaptchaProvider) {
  ServiceSettings s;
  s.lan_port = 7911;
  s.captcha_script_url = "https://Challenges.Example:443/turnstile/api.js?render=explicit";
  EXPECT_EQ(console_frame_origins(s),
            (std::vector<std::string>{"http://localhost:7911", "http://127.0.0.1:7911", "https://challenges.example"}));
  s.lan_port = 80;
  s.captcha_script_url = "/captcha.js";  // no origin of its own: nothing more is framed
  EXPECT_EQ(console_frame_origins(s), (std::vector<std::string>{"http://localhost", "http://127.0.0.1"}));
}

TEST(ShellCore, ConsoleAndOutputsStayOnOurOrigin) {
  using enum TopNavigation;
  ServiceSettings services;
  services.lan_port = 7878;
  services.captcha_script_url = "https://captcha.example/api.js";
  const auto frames = console_frame_origins(services);
  // `top` at the main frame's answer, `early` before any frame's request leaves.
  struct Row {
    const char* label;
    const char* uri;
    TopNavigation top, early;
  };
  const Row rows[] = {
      {"main", "zlm://localhost/", Allow, Allow},
      {"main", "zlm://localhost/?outputMode=0&presetId=x", Allow, Allow},
      {"main", "about:blank", Allow, Allow},
      // Early, a main-frame web address looks like a frame's: only the frames' origins may load,
      // and their main-frame answers go to the system browser.
      {"main", "http://localhost:7878/captcha?k=a", OpenOutside, Allow},
      {"main", "http://127.0.0.1:7878/captcha", OpenOutside, Allow},
      {"main", "https://captcha.example/frame/1", OpenOutside, Allow},
      {"main", "https://captcha.example:443/frame/1", OpenOutside, Allow},
      {"main", "https://example.org/x", OpenOutside, Refuse},
      {"main", "http://captcha.example/frame", OpenOutside, Refuse},  // another scheme, another origin
      {"main", "https://captcha.example.evil.org/", OpenOutside, Refuse},
      {"main", "https://captcha.example:8443/", OpenOutside, Refuse},
      {"main", "http://localhost:7879/", OpenOutside, Refuse},
      {"main", "http://localhost:7878@evil.org/", OpenOutside, Refuse},
      {"main", "http://127.0.0.1:9/files/x", OpenOutside, Refuse},
      {"main", "https://-bad", Refuse, Refuse},
      {"main", "file:///home/user/photo.jpg", Refuse, Refuse},  // a dropped file
      {"main", "zlm://other/", Refuse, Refuse},
      {"main", "zlm://localhost.evil/", Refuse, Refuse},
      {"main", "data:text/html,hi", Refuse, Refuse},
      {"main", "javascript:alert(1)", Refuse, Refuse},
      {"main", "", Refuse, Refuse},
      // An output shows its own preset's output page and nothing else.
      {"output-pr-main", "zlm://localhost/?outputMode=1&presetId=pr-main", Allow, Allow},
      {"output-pr-main", "zlm://localhost/?outputMode=1&presetId=pr-main&fullscreen=1&monitorMode=1&parked=1", Allow,
       Allow},
      {"output-pr-main", "zlm://localhost/?presetId=pr-main&outputMode=1#x", Allow, Allow},
      {"output-a/b:c", "zlm://localhost/?outputMode=1&presetId=a%2Fb%3Ac", Allow, Allow},
      {"output-pr-main", "zlm://localhost/", Refuse, Refuse},  // the console's page, dropped as a link
      {"output-pr-main", "zlm://localhost/index.html", Refuse, Refuse},
      {"output-pr-main", "zlm://localhost/?presetId=pr-main", Refuse, Refuse},
      {"output-pr-main", "zlm://localhost/?outputMode=1&presetId=other", Refuse, Refuse},
      {"output-pr-main", "zlm://localhost/?outputMode=1&presetId=pr-main&presetId=other", Refuse, Refuse},
      {"output-pr-main", "zlm://localhost/?outputMode=1", Refuse, Refuse},
      {"output-pr-main", "zlm://localhost/pptx-worker.html?outputMode=1&presetId=pr-main", Refuse, Refuse},
      {"output-pr-main", "zlm://localhost.evil/?outputMode=1&presetId=pr-main", Refuse, Refuse},
      {"output-pr-main", "about:blank", Refuse, Refuse},
      {"output-pr-main", "http://127.0.0.1:9/evil", Refuse, Refuse},
      {"output-pr-main", "https://example.org/", Refuse, Refuse},
      {"output-x", "file:///etc/hostname", Refuse, Refuse},
      // The worker draws untrusted slides on our pages only.
      {"pptx-worker", "zlm://localhost/pptx-worker.html?url=x", Allow, Allow},
      {"pptx-worker", "about:blank", Refuse, Allow},
      {"pptx-worker", "file:///tmp/deck.pdf", Refuse, Refuse},
      {"pptx-worker", "https://example.org/", Refuse, Refuse},
      {"pptx-worker", "http://127.0.0.1:9/files/x", Refuse, Refuse},
      {"automation-1", "http://127.0.0.1:9/", Allow, Allow},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(top_navigation(r.label, r.uri), r.top) << r.label << " " << r.uri;
    EXPECT_EQ(navigation_request(r.label, r.uri, frames), r.early) << r.label << " " << r.uri << " (early)";
  }
}

TEST(ShellCore, BridgeAdmitsOnlyMarkedPostsFromOurOrigin) {
  using Opt = std::optional<std::string>;
  struct Row {
    const char* method;
    Opt marker, origin;
    const char* label;
    bool admitted;
  };
  const Row rows[] = {
      {"POST", "1", std::nullopt, "main", true},
      {"POST", "1", "zlm://localhost", "main", true},
      {"POST", "1", "http://evil.example", "main", false},
      {"POST", "1", "null", "main", false},
      {"POST", std::nullopt, std::nullopt, "main", false},
      {"POST", "0", std::nullopt, "main", false},
      {"GET", "1", std::nullopt, "main", false},
      {nullptr, "1", std::nullopt, "main", false},
      {"POST", "1", std::nullopt, "", false},  // a view that is none of our windows
  };
  for (const auto& r : rows)
    EXPECT_EQ(bridge_admits(r.method, r.marker, r.origin, r.label), r.admitted)
        << (r.method ? r.method : "(none)") << " " << r.marker.value_or("-") << " " << r.origin.value_or("-");
}

TEST(ShellCore, ChannelAdmitsOnlyThisRunsSecretOnOurPages) {
  const std::string secret = new_channel_secret();
  ASSERT_EQ(secret.size(), 32u);
  EXPECT_NE(new_channel_secret(), secret);
  std::string near = secret;
  near.back() = near.back() == '0' ? '1' : '0';
  struct Row {
    std::string given;
    const char* uri;
    const char* label;
    bool admitted;
  };
  const Row rows[] = {
      {secret, "zlm://localhost/index.html", "main", true},
      {secret, "zlm://localhost/index.html?outputMode=1&presetId=p", "output-p", true},
      {near, "zlm://localhost/index.html", "main", false},
      {secret.substr(0, 31), "zlm://localhost/index.html", "main", false},
      {secret + "0", "zlm://localhost/index.html", "main", false},
      {"", "zlm://localhost/index.html", "main", false},
      // A top-level page that is not ours holds no secret, and a leaked one is still refused there.
      {secret, "http://127.0.0.1:8765/", "main", false},
      {secret, "zlm://localhost.evil/x", "main", false},
      {secret, "zlm://localhost", "main", false},
      {secret, "", "main", false},
      {secret, "zlm://localhost/index.html", "", false},  // a view that is none of our windows
  };
  for (const auto& r : rows)
    EXPECT_EQ(message_admits(r.given, secret, r.uri, r.label), r.admitted) << r.given << " " << r.uri;
  EXPECT_FALSE(message_admits("", "", "zlm://localhost/index.html", "main"));
}

TEST(ShellCore, BridgeCallDecoding) {
  auto bytes = [](std::string_view s) { return std::vector<unsigned char>(s.begin(), s.end()); };

  auto json_call = decode_bridge_call("main", "dev_log", "application/json", "", bytes(R"({"text":"x"})"));
  ASSERT_TRUE(std::holds_alternative<Invocation>(json_call));
  const auto& j = std::get<Invocation>(json_call);
  EXPECT_EQ(j.label, "main");
  EXPECT_EQ(j.command, "dev_log");
  EXPECT_EQ(j.args, (json{{"text", "x"}}));
  EXPECT_TRUE(j.body.empty());

  auto empty = decode_bridge_call("main", "c", "text/plain", "", {});
  ASSERT_TRUE(std::holds_alternative<Invocation>(empty));
  EXPECT_EQ(std::get<Invocation>(empty).args, json::object());

  // Binary calls: the arguments come percent-encoded in a header and the body stays as bytes.
  auto binary = decode_bridge_call("main", "c", "application/octet-stream", "%7B%22path%22%3A%22%2Fa%20b%22%7D",
                                   bytes("\x01\x02"));
  ASSERT_TRUE(std::holds_alternative<Invocation>(binary));
  EXPECT_EQ(std::get<Invocation>(binary).args, (json{{"path", "/a b"}}));
  EXPECT_EQ(std::get<Invocation>(binary).body, bytes("\x01\x02"));

  for (auto [type, header, body] :
       {std::tuple{"application/json", "", "{nope"}, std::tuple{"application/octet-stream", "%7Bnope", "x"}}) {
    auto bad = decode_bridge_call("main", "c", type, header, bytes(body));
    ASSERT_TRUE(std::holds_alternative<std::string>(bad)) << type;
    EXPECT_EQ(std::get<std::string>(bad).rfind("invalid arguments: ", 0), 0u) << std::get<std::string>(bad);
  }
}

TEST(ShellCore, FoldersFollowTheDataRootInTests) {
  UserDirs user{"/home/u/.config", "/home/u/.local/share", "/home/u/.cache"};
  auto real = resolve_folders("org.zelmora.app", RunOptions{}, user);
  EXPECT_EQ(real.config, "/home/u/.config/org.zelmora.app");
  EXPECT_EQ(real.data, "/home/u/.local/share/org.zelmora.app");
  EXPECT_EQ(real.local_data, real.data);
  EXPECT_EQ(real.cache, "/home/u/.cache/org.zelmora.app");
  EXPECT_EQ(real.log, "/home/u/.local/share/org.zelmora.app/logs");
  EXPECT_EQ(real.webview_data, "/home/u/.local/share/org.zelmora.app/EBWebView");

  RunOptions test;
  test.data_root = "/tmp/run1";
  auto rooted = resolve_folders("org.zelmora.app", test, user);
  EXPECT_EQ(rooted.config, "/tmp/run1/config/org.zelmora.app");
  EXPECT_EQ(rooted.data, "/tmp/run1/data/org.zelmora.app");
  EXPECT_EQ(rooted.cache, "/tmp/run1/cache/org.zelmora.app");
  EXPECT_EQ(rooted.webview_data, "/tmp/run1/data/org.zelmora.app/EBWebView");
}

TEST(ShellCore, SchemeTargets) {
  using K = SchemeTarget::Kind;
  struct Row {
    const char* uri;
    const char* method;
    K kind;
    const char* path;
    bool head;
  };
  const Row rows[] = {
      {"zlm://localhost/index.html?x=1#top", "GET", K::Asset, "/index.html", false},
      {"zlm://localhost/a%20b.json", "HEAD", K::Asset, "/a b.json", true},
      {"zlm://localhost", nullptr, K::Asset, "/", false},
      {"zlm://localhost/__zlm/ipc", "POST", K::Bridge, "/__zlm/ipc", false},
      {"zlm://localhost/__zlm/ipc", "GET", K::Bridge, "/__zlm/ipc", false},  // the bridge refuses it itself
      {"zlm://localhost/index.html", "POST", K::MethodNotAllowed, "/index.html", false},
      {"zlm://localhost/%ZZ", "GET", K::BadPath, "", false},
      {"zlm://evil/index.html", "GET", K::NotFound, "", false},
      {"zlm://localhost.evil/index.html", "GET", K::NotFound, "", false},
  };
  for (const auto& r : rows) {
    auto t = scheme_target(r.uri, r.method);
    EXPECT_EQ(t.kind, r.kind) << r.uri;
    EXPECT_EQ(t.path, r.path) << r.uri;
    EXPECT_EQ(t.head, r.head) << r.uri;
  }
}

TEST(ShellCore, AssetAnswers) {
  static const unsigned char page[] = "<p>hi</p>";
  static const unsigned char data[] = "0123456789";
  static const zlm::AssetEntry entries[] = {
      {"/data/x.json", data, 10},
      {"/index.html", page, 9},
  };
  const zlm::AssetTable table(entries, 2);
  auto header = [](const AssetAnswer& a, const std::string& name) {
    for (const auto& [k, v] : a.headers)
      if (k == name) return v;
    return std::string("(none)");
  };
  auto text = [](const AssetAnswer& a) { return std::string(a.body.begin(), a.body.end()); };

  auto html = answer_asset(table, "default-src zlm:", "/index.html", std::nullopt, false);
  EXPECT_EQ(html.status, 200);
  EXPECT_EQ(html.type, "text/html; charset=utf-8");
  EXPECT_EQ(header(html, "Content-Security-Policy"), "default-src zlm:");
  EXPECT_EQ(header(html, "Content-Length"), "9");
  EXPECT_EQ(text(html), "<p>hi</p>");
  EXPECT_EQ(html.body.data(), page);  // straight from the table

  auto json_file = answer_asset(table, "default-src zlm:", "/data/x.json", "bytes=2-4", false);
  EXPECT_EQ(json_file.status, 206);
  EXPECT_EQ(json_file.type, "application/json; charset=utf-8");
  EXPECT_EQ(header(json_file, "Content-Security-Policy"), "(none)");  // pages only
  EXPECT_EQ(header(json_file, "Content-Range"), "bytes 2-4/10");
  EXPECT_EQ(header(json_file, "Content-Length"), "3");
  EXPECT_EQ(text(json_file), "234");

  auto head = answer_asset(table, "", "/data/x.json", std::nullopt, true);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(header(head, "Content-Length"), "10");
  EXPECT_TRUE(head.body.empty());

  auto beyond = answer_asset(table, "", "/data/x.json", "bytes=20-", false);
  EXPECT_EQ(beyond.status, 416);
  EXPECT_EQ(header(beyond, "Content-Range"), "bytes */10");
  EXPECT_TRUE(beyond.body.empty());

  auto missing = answer_asset(table, "", "/data/missing.json", std::nullopt, false);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.text, "not found: /data/missing.json");
}

// A batch of focus changes as GTK reports them, and what the pages are told once it is handled.
TEST(ShellCore, FocusChangesThatStand) {
  struct Note {
    const char* label;
    bool focused;
    std::int64_t at;
  };
  using Told = std::vector<std::tuple<std::string, bool, std::int64_t>>;
  struct Row {
    const char* what;
    std::vector<Note> before;  // an earlier batch: what the pages were told
    std::vector<Note> batch;
    Told told;
  };
  const Row rows[] = {
      {"a window's first focus", {}, {{"main", true, 5}}, {{"main", true, 5}}},
      // No window manager: the output held the focus through the pointer and then took it itself.
      {"lost and regained at once", {{"output-p", true, 1}}, {{"output-p", false, 10}, {"output-p", true, 10}}, {}},
      {"gained and lost at once", {{"output-p", false, 1}}, {{"output-p", true, 10}, {"output-p", false, 11}}, {}},
      {"a loss", {{"output-p", true, 1}}, {{"output-p", false, 10}}, {{"output-p", false, 10}}},
      {"lost, regained and lost again: from the last loss",
       {{"output-p", true, 1}},
       {{"output-p", false, 10}, {"output-p", true, 11}, {"output-p", false, 12}},
       {{"output-p", false, 12}}},
      {"a loss told twice: from the first",
       {{"output-p", true, 1}},
       {{"output-p", false, 10}, {"output-p", false, 12}},
       {{"output-p", false, 10}}},
      {"the operator goes from the output to the console",
       {{"output-p", true, 1}, {"main", false, 1}},
       {{"output-p", false, 20}, {"main", true, 21}},
       {{"output-p", false, 20}, {"main", true, 21}}},
  };
  for (const auto& r : rows) {
    FocusSettle s;
    for (const auto& n : r.before) s.note(n.label, n.focused, n.at);
    s.settle();
    Told told;
    for (size_t i = 0; i < r.batch.size(); i++) {
      // Only a batch's first change asks for the settle.
      EXPECT_EQ(s.note(r.batch[i].label, r.batch[i].focused, r.batch[i].at), i == 0) << r.what;
    }
    for (const auto& c : s.settle()) told.emplace_back(c.label, c.focused, c.at_ms);
    EXPECT_EQ(told, r.told) << r.what;
    EXPECT_TRUE(s.settle().empty()) << r.what;
  }
}

TEST(ShellCore, AClosedWindowsFocusIsForgotten) {
  FocusSettle s;
  s.note("output-p", true, 1);
  s.settle();
  s.note("output-p", false, 2);
  s.forget("output-p");  // closed before its batch was handled: nothing of it is told
  EXPECT_TRUE(s.settle().empty());
  // A new window of that label is told its focus as any new window.
  s.note("output-p", true, 3);
  const auto told = s.settle();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].focused);
  EXPECT_EQ(told[0].at_ms, 3);
}

}  // namespace
