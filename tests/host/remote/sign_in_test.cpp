// The sign-in routes: who they answer, what the deliver route sends and to whom, and the pages'
// fixed parts. The pages' scripts run in Chromium (tests/browser/sign-in.test.mjs).
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <stdexcept>

#include "remote/sign_in.h"

using namespace zlm::remote;

namespace {

// Records each event with the window it was sent to ("*" for every window).
struct LabelSink : zlm::EventSink {
  // Both overrides append under this lock. The tests read `events` without it, so they look at the
  // list after the request has returned.
  std::mutex mu;
  std::vector<std::tuple<std::string, std::string, nlohmann::json>> events;
  void emit(const std::string& event, const nlohmann::json& payload) override {
    std::lock_guard lk(mu);
    events.emplace_back("*", event, payload);
  }
  void emit_to(const std::string& label, const std::string& event, const nlohmann::json& payload) override {
    std::lock_guard lk(mu);
    events.emplace_back(label, event, payload);
  }
};

// A literal that does not parse fails the test, but a default address still comes back, so the
// empty optional is never dereferenced. EXPECT is used because ASSERT cannot stand in a function
// that returns a value.
IpAddr ip(const char* text) {
  auto a = IpAddr::parse(text);
  EXPECT_TRUE(a) << text;
  return a.value_or(IpAddr{});
}

// Names are compared exactly, case included, and the first match wins. A missing header gives "",
// the same as one with an empty value.
std::string header(const HttpAnswer& a, const std::string& name) {
  for (auto& [k, v] : a.headers)
    if (k == name) return v;
  return {};
}

// Each test gets a new fixture, and with it an empty sink and an unspent delivery budget. `sink`
// and `pages` must stay declared above `routes`, whose initializer reads both.
struct SignIn : ::testing::Test {
  std::shared_ptr<LabelSink> sink = std::make_shared<LabelSink>();
  SignInPageSettings pages{"zlm://localhost", "https://captcha.example/api.js?render=explicit&onload=go", 15000};
  SignInRoutes routes = make_sign_in_routes(sink, pages);
  // No fetch metadata is passed here, so a delivery made through this helper is judged like one
  // from a client that is not a browser.
  HttpAnswer get(Route r, const std::string& target, const char* peer = "127.0.0.1") {
    return serve_sign_in(r, "GET", target, ip(peer), routes);
  }
};

TEST_F(SignIn, OnlyThisMachineIsServed) {
  struct Row {
    const char* peer;
    bool served;
  } rows[] = {
      {"127.0.0.1", true},    {"127.8.9.10", true},        {"::1", true},
      {"192.168.1.5", false}, {"::ffff:127.0.0.1", false}, {"fe80::1", false},
      {"128.0.0.1", false},   {"0.0.0.0", false},          {"::", false},
      {"::2", false},         {"10.0.0.7", false},         {"::ffff:192.168.1.5", false},
  };
  for (const auto& r : rows) {
    for (Route route : {Route::Captcha, Route::AuthCallback, Route::AuthDeliver}) {
      SCOPED_TRACE(std::string(r.peer) + " route " + std::to_string(static_cast<int>(route)));
      // The route is chosen by the argument, not by the path, so one made-up target serves all
      // three.
      auto a = get(route, "/x?state=s1&access_token=t", r.peer);
      EXPECT_EQ(a.status, r.served ? 200u : 403u);
      if (!r.served) {
        // A refused peer gets a bare status: no body and no headers that would tell it what lies
        // behind the route.
        EXPECT_EQ(a.body, "");
        EXPECT_TRUE(a.headers.empty());
      }
    }
  }
  // One delivery per served peer, none for the others.
  EXPECT_EQ(sink->events.size(), 3u);
}

// Pins the decoding of the query: `a%2Bb` becomes "a+b", `r+1` becomes "r 1", `x=` is kept as an
// empty text, and of `state=one&state=two` the later value stays. With no query at all the console
// still gets an event, holding `{}`.
TEST_F(SignIn, DeliverHandsTheQueryToTheConsoleOnly) {
  struct Row {
    const char* target;
    nlohmann::json object;
  } rows[] = {
      {"/auth/deliver", nlohmann::json::object()},
      {"/auth/deliver?", nlohmann::json::object()},
      {"/auth/deliver?state=s1&access_token=a%2Bb&refresh_token=r+1&x=",
       {{"state", "s1"}, {"access_token", "a+b"}, {"refresh_token", "r 1"}, {"x", ""}}},
      {"/auth/deliver?state=one&state=two", {{"state", "two"}}},
      {"/auth/deliver?error=access_denied&error_description=%D9%81%D8%B4%D9%84",
       {{"error", "access_denied"}, {"error_description", "\xd9\x81\xd8\xb4\xd9\x84"}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.target);
    // Emptied for each row, so that the single event expected below, and `events[0]`, belong to
    // this row's request.
    sink->events.clear();
    auto a = get(Route::AuthDeliver, r.target);
    EXPECT_EQ(a.status, 200u);
    EXPECT_EQ(a.body, "<!doctype html><meta charset=utf-8><title>OK</title>");
    // 15 characters of doctype, 20 of meta and 17 of title make the 52.
    EXPECT_EQ(a.body.size(), 52u);
    EXPECT_EQ(header(a, "Content-Type"), "text/html; charset=utf-8");
    ASSERT_EQ(sink->events.size(), 1u);
    auto& [label, event, payload] = sink->events[0];
    EXPECT_EQ(label, "main");
    EXPECT_EQ(event, "oauth-callback");
    // The payload is a text holding the object, which the console parses.
    ASSERT_TRUE(payload.is_string());
    // Compared as parsed JSON, so the order of the keys in the text does not matter.
    EXPECT_EQ(nlohmann::json::parse(payload.get<std::string>()), r.object);
  }
}

TEST_F(SignIn, RefusalsSendNothing) {
  // ZZ is not a pair of hex digits, so the escape itself is malformed.
  EXPECT_EQ(get(Route::AuthDeliver, "/auth/deliver?state=%ZZ").status, 400u);
  // This escape is well formed, but the byte 0xFF never occurs in UTF-8, so the value could not be
  // put into JSON text.
  EXPECT_EQ(get(Route::AuthDeliver, "/auth/deliver?state=%FF").status, 400u);
  // A HEAD request answers like GET but hands nothing over.
  EXPECT_EQ(serve_sign_in(Route::AuthDeliver, "HEAD", "/auth/deliver?state=s", ip("127.0.0.1"), routes).status, 200u);
  EXPECT_TRUE(sink->events.empty());
  // Without handlers the routes are absent, but still closed to other machines first.
  SignInRoutes none;
  // The same empty routes answer 404 to this machine and 403 to another one, which shows that the
  // peer is checked before the handler is looked for.
  EXPECT_EQ(serve_sign_in(Route::Captcha, "GET", "/captcha", ip("127.0.0.1"), none).status, 404u);
  EXPECT_EQ(serve_sign_in(Route::Captcha, "GET", "/captcha", ip("192.168.1.5"), none).status, 403u);
}

TEST_F(SignIn, DeliveriesOnlyFromTheResultPagesOwnFetch) {
  // Enough budget for the four served rows, so that a 429 cannot get in the way of the 200 or 403
  // under test.
  SignInRoutes roomy = make_sign_in_routes(sink, pages, DeliveryBudget{0, 100});
  struct Row {
    const char* what;
    const char* site;
    const char* dest;
    bool served;
  } rows[] = {
      {"no fetch metadata: not a browser", "", "", true},
      {"the result page's fetch", "same-origin", "empty", true},
      {"the same in capitals", "Same-Origin", "EMPTY", true},
      {"a browser that names only the site", "same-origin", "", true},
      {"a template picture in our own window", "cross-site", "image", false},
      {"a foreign page's fetch", "cross-site", "empty", false},
      {"a page on another port of this machine", "same-site", "empty", false},
      {"a picture on the result page's origin", "same-origin", "image", false},
      {"a frame", "", "iframe", false},
      {"the address typed in", "none", "document", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // The rule is checked on its own and again through the route. In these rows a delivery passes
    // when the site is absent or same-origin and the destination is absent or "empty", in capitals
    // or not; one bad value is enough to refuse it.
    EXPECT_EQ(delivery_from_result_page(r.site, r.dest), r.served);
    sink->events.clear();
    auto a = serve_sign_in(Route::AuthDeliver, "GET", "/auth/deliver?state=s1&access_token=t", ip("127.0.0.1"), roomy,
                           FetchMetadata{r.site, r.dest});
    EXPECT_EQ(a.status, r.served ? 200u : 403u);
    EXPECT_EQ(sink->events.size(), r.served ? 1u : 0u);
    if (!r.served) EXPECT_EQ(a.body, "");
  }
  // The other two routes are pages a browser loads, and do not ask.
  EXPECT_EQ(serve_sign_in(Route::Captcha, "GET", "/captcha", ip("127.0.0.1"), roomy, {"cross-site", "iframe"}).status,
            200u);
}

TEST_F(SignIn, AFloodOfDeliveriesHandsTheConsoleNoMoreThanTheBudget) {
  // The fixture's routes were made without a budget argument, so the default values here are the
  // ones they run with.
  const DeliveryBudget budget;
  std::size_t ok = 0, refused = 0;
  // The budget refills by the real clock, so the time the flood takes must be measured to know how
  // much it may let through.
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 20'000; ++i) {
    auto a = get(Route::AuthDeliver, "/auth/deliver?state=s" + std::to_string(i) + "&access_token=t");
    (a.status == 200 ? ok : refused) += 1;
    if (a.status != 200) {
      EXPECT_EQ(a.status, 429u);
      EXPECT_EQ(a.body, "");
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(sink->events.size(), ok);
  EXPECT_GE(ok, static_cast<std::size_t>(budget.burst));
  // The full burst, plus what refilled meanwhile, plus one for rounding. With a burst of 10 and 2
  // a second, for example, a flood of 3 seconds could deliver at most 10 + 6 + 1 = 17.
  EXPECT_LE(ok, budget.burst + budget.per_second * seconds + 1);
  // Without a refusal the flood would have stayed within the budget and the limit above would
  // prove nothing.
  EXPECT_GT(refused, 0u);
  // HEAD hands nothing over and spends nothing; refusals for the metadata spend nothing either.
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(serve_sign_in(Route::AuthDeliver, "HEAD", "/auth/deliver", ip("127.0.0.1"), routes).status, 200u);
    // A 403 rather than a 429 straight after the flood shows that the metadata is judged before
    // the budget.
    EXPECT_EQ(
        serve_sign_in(Route::AuthDeliver, "GET", "/auth/deliver", ip("127.0.0.1"), routes, {"cross-site", "image"})
            .status,
        403u);
  }
  EXPECT_EQ(sink->events.size(), ok);
}

TEST_F(SignIn, TheSignInTheConsoleAwaitsPassesAFloodAndAFailedSendIsNoSuccess) {
  // Shared with the routes made below, so a state registered here is known to the deliver route.
  auto expected = std::make_shared<ExpectedSignIns>();
  struct ThrowingSink : zlm::EventSink {
    bool broken = false;
    std::vector<nlohmann::json> got;
    void emit(const std::string&, const nlohmann::json&) override {}
    void emit_to(const std::string&, const std::string&, const nlohmann::json& payload) override {
      // Thrown before the payload is stored, so `got` holds successful sends alone.
      if (broken) throw std::runtime_error("no console");
      got.push_back(payload);
    }
  };
  auto to = std::make_shared<ThrowingSink>();
  // Replaces the fixture's routes, so that `get` now goes to the throwing sink and consults
  // `expected`.
  routes = make_sign_in_routes(to, pages, DeliveryBudget{}, expected);
  expected->expect("0123456789abcdef0123456789abcdef");
  // A local process keeps the budget spent.
  for (int i = 0; i < 200; ++i) get(Route::AuthDeliver, "/auth/deliver?state=forged" + std::to_string(i));
  EXPECT_EQ(get(Route::AuthDeliver, "/auth/deliver?state=forged").status, 429u);
  // How many forged deliveries got through depends on the clock, so the count is taken as a
  // baseline instead of being fixed.
  const std::size_t flood = to->got.size();
  // The genuine delivery still goes through; a send that fails answers 503, and the retries pass
  // however many failed before: a console not ready yet spends none of the sign-in's passes.
  const std::string genuine = "/auth/deliver?state=0123456789abcdef0123456789abcdef&access_token=t";
  to->broken = true;
  // Two tries more than there are passes: if a failed send used one up, the last tries would
  // answer 429 instead of 503.
  for (int i = 0; i < ExpectedSignIns::kPasses + 2; ++i) EXPECT_EQ(get(Route::AuthDeliver, genuine).status, 503u) << i;
  to->broken = false;
  auto a = get(Route::AuthDeliver, genuine);
  EXPECT_EQ(a.status, 200u);
  EXPECT_EQ(a.body, kDeliverPage);
  ASSERT_EQ(to->got.size(), flood + 1);
  EXPECT_EQ(nlohmann::json::parse(to->got.back().get<std::string>())["access_token"], "t");
  // A few passes only, and a state nobody started is no pass at all.
  for (int i = 1; i < ExpectedSignIns::kPasses; ++i) EXPECT_EQ(get(Route::AuthDeliver, genuine).status, 200u) << i;
  EXPECT_EQ(get(Route::AuthDeliver, genuine).status, 429u) << "past its passes";
  // Differs from the awaited state in its last digit alone, so a match on a prefix would be
  // caught.
  EXPECT_EQ(get(Route::AuthDeliver, "/auth/deliver?state=0123456789abcdef0123456789abcdee").status, 429u);
}

TEST(ExpectedSignIns, KeptForTheSignInsTimeAndOnlySoMany) {
  using namespace std::chrono_literals;
  ExpectedSignIns e;
  const std::chrono::steady_clock::time_point t0{};
  e.expect("a", t0);
  EXPECT_FALSE(e.admit("", t0));
  EXPECT_FALSE(e.admit("b", t0));
  // The lifetime excludes its end: one second before it the state is admitted, at exactly
  // `kLifetime` it is not.
  EXPECT_TRUE(e.admit("a", t0 + ExpectedSignIns::kLifetime - 1s));
  EXPECT_FALSE(e.admit("a", t0 + ExpectedSignIns::kLifetime)) << "expired";
  // The `<=` registers one state more than is kept. If `kKept` were 3, s0 to s3 would be added and
  // s0 dropped, leaving s1 to s3.
  for (std::size_t i = 0; i <= ExpectedSignIns::kKept; ++i) e.expect("s" + std::to_string(i), t0);
  EXPECT_FALSE(e.admit("s0", t0)) << "the oldest made room";
  EXPECT_TRUE(e.admit("s1", t0));
  EXPECT_TRUE(e.admit("s" + std::to_string(ExpectedSignIns::kKept), t0));
}

TEST(ExpectedSignIns, APassGivenBackCanBeTakenAgain) {
  ExpectedSignIns e;
  const std::chrono::steady_clock::time_point t0{};
  e.expect("a", t0);
  for (int i = 0; i < ExpectedSignIns::kPasses; ++i) EXPECT_TRUE(e.admit("a", t0)) << i;
  EXPECT_FALSE(e.admit("a", t0)) << "its passes spent";
  e.give_back("a");
  EXPECT_TRUE(e.admit("a", t0)) << "one given back";
  EXPECT_FALSE(e.admit("a", t0));
  e.give_back("b");  // a state nobody started gains nothing
  EXPECT_FALSE(e.admit("b", t0));
  // All passes are spent at this point, and four are handed back. The loop below needs every one
  // of them again, so this works while `kPasses` is at most 4; a larger constant needs more calls
  // here.
  e.give_back("a");
  e.give_back("a");
  e.give_back("a");
  e.give_back("a");  // never more than it took
  for (int i = 0; i < ExpectedSignIns::kPasses; ++i) EXPECT_TRUE(e.admit("a", t0)) << i;
  EXPECT_FALSE(e.admit("a", t0));
  EXPECT_FALSE(e.admit("a", t0 + ExpectedSignIns::kLifetime)) << "expired, spent or not";
}

TEST_F(SignIn, CaptchaPageIsForTheConsoleAlone) {
  // Whatever the query says, the page is the same: it reads `k` and `theme` itself.
  auto plain = get(Route::Captcha, "/captcha");
  auto with_query = get(Route::Captcha, "/captcha?k=%3C%2Fscript%3EMARK&theme=MARK2");
  EXPECT_EQ(plain.body, with_query.body);
  // Finds either value, since "MARK2" contains "MARK" too.
  EXPECT_EQ(with_query.body.find("MARK"), std::string::npos);
  EXPECT_EQ(header(plain, "Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(header(plain, "Content-Security-Policy"), "frame-ancestors zlm://localhost");
  // Messages go to the console's origin, never to whoever frames the page.
  EXPECT_EQ(plain.body.find("\"*\""), std::string::npos);
  EXPECT_NE(plain.body.find("origin: \"zlm://localhost\""), std::string::npos);
  EXPECT_NE(plain.body.find("postMessage(m, cfg.origin)"), std::string::npos);
  EXPECT_NE(plain.body.find("script: \"https://captcha.example/api.js?render=explicit&onload=go\""), std::string::npos);
  EXPECT_NE(plain.body.find("timeout: 15000"), std::string::npos);

  // A configured address cannot end the script element early.
  SignInPageSettings odd = pages;
  odd.captcha_script_url = "http://127.0.0.1:9/a.js?</script><script>alert(1)</script>";
  odd.captcha_timeout_ms = 250;
  // Calls the page builder directly, because the fixture's routes were already made from the
  // unchanged `pages`.
  std::string body = captcha_page(odd);
  EXPECT_EQ(body.find("</script><script>alert"), std::string::npos);
  EXPECT_NE(body.find("timeout: 250"), std::string::npos);
}

TEST_F(SignIn, CallbackPageKeepsTheTokensOutOfHistoryAndReferrers) {
  auto a = get(Route::AuthCallback, "/auth/callback?state=s1");
  EXPECT_EQ(a.status, 200u);
  // The body equals the page built without any request, so the `state` in the query is not written
  // into it.
  EXPECT_EQ(a.body, auth_callback_page());
  EXPECT_EQ(header(a, "Referrer-Policy"), "no-referrer");
  EXPECT_EQ(header(a, "Cache-Control"), "no-store");
  EXPECT_NE(header(a, "Content-Security-Policy").find("frame-ancestors 'none'"), std::string::npos);
  // The positions in the script's text stand for the order in which it runs: the address must be
  // cleared from the history before the tokens are sent on.
  auto cleared = a.body.find("history.replaceState");
  auto delivered = a.body.find("fetch(\"/auth/deliver?\"");
  ASSERT_NE(cleared, std::string::npos);
  ASSERT_NE(delivered, std::string::npos);
  EXPECT_LT(cleared, delivered);
  // Serving the page delivers nothing by itself; that takes the script's later request to the
  // deliver route.
  EXPECT_TRUE(sink->events.empty());
}

}  // namespace
