#pragma once
// The sign-in hand-over on the LAN server: the captcha page the console's forms frame, the result
// page the system browser lands on after a provider sign-in, and the route that page hands the
// parameters to. None of it touches the network library.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/events.h"
#include "remote/lan_server.h"

namespace zlm::remote {

// Only this machine: IPv4 127.0.0.0/8 or IPv6 ::1 exactly. An IPv4-mapped address is refused: it
// only reaches us through a dual-stack socket, which is no promise that the peer is local.
bool sign_in_peer_allowed(const IpAddr& peer);

struct SignInPageSettings {
  std::string console_origin = "zlm://localhost";  // the only frame parent and message target
  std::string captcha_script_url;                  // the provider's widget script
  unsigned captcha_timeout_ms = 15000;             // then {error: "load"} if it never defined its global
};

// The pages as served. The captcha page reads `k` and `theme` from its own address at run time.
std::string captcha_page(const SignInPageSettings& s);
std::string_view auth_callback_page();
inline constexpr std::string_view kDeliverPage = "<!doctype html><meta charset=utf-8><title>OK</title>";

// A delivery the result page's own script made: a fetch (destination "empty") from the page's own
// origin. A picture or a frame elsewhere pointing at the route, even in our own windows, is not one.
// Clients that send no fetch metadata (not a browser) pass.
bool delivery_from_result_page(std::string_view fetch_site, std::string_view fetch_dest);

// A sign-in needs one delivery; a few more allow for a retry. Past them the route answers 429 and
// hands nothing to the console.
struct DeliveryBudget {
  double per_second = 0.5;
  double burst = 5;
};

// The one-time states of the sign-ins the console has started: a delivery carrying one is the
// genuine hand-over and passes the budget, so a local process flooding the route cannot starve it.
// Each is kept for the sign-in's time and passes a few times (the page's retries); a pass whose
// hand-over failed is given back, so a console not ready yet spends none. Safe from any thread.
class ExpectedSignIns {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  void expect(std::string state, time_point now = std::chrono::steady_clock::now());
  // True when `state` is one the console started and it may pass once more (and counts the pass).
  bool admit(std::string_view state, time_point now = std::chrono::steady_clock::now());
  // The pass `admit` counted for `state` went to a hand-over that failed.
  void give_back(std::string_view state);

  static constexpr std::chrono::minutes kLifetime{10};
  static constexpr int kPasses = 3;
  static constexpr std::size_t kKept = 8;

 private:
  struct Entry {
    std::string state;
    time_point since;
    int passes = 0;
  };
  std::mutex mu_;
  std::vector<Entry> entries_;  // oldest first
};

// The three handlers; "/auth/deliver" sends "oauth-callback" to the console window only, since
// it carries the tokens and no other page reads it. It answers the OK page once the event is out,
// 429 past the budget (unless the delivery carries an expected state) and 503 when the event
// could not be sent, so the result page says success only once the console has the tokens.
SignInRoutes make_sign_in_routes(std::shared_ptr<EventSink> sink, SignInPageSettings settings,
                                 DeliveryBudget deliveries = {}, std::shared_ptr<ExpectedSignIns> expected = nullptr);

struct FetchMetadata {
  std::string_view site, dest;
};

// One request of a sign-in route: the peer rule first (403, empty body), then the query (400 when
// it does not decode), then the route's handler (404 when there is none).
HttpAnswer serve_sign_in(Route route, std::string_view method, std::string_view target, const IpAddr& peer,
                         const SignInRoutes& routes, FetchMetadata fetch = {});

}  // namespace zlm::remote
