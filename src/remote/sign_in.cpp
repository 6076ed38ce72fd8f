/*
 * Serves the sign-in pages to this machine only: a captcha page, the page the browser returns to
 * after signing in, and the delivery route that passes the result to the console. serve_sign_in
 * checks the peer and the query, then calls a handler built by make_sign_in_routes. The callback
 * page's script collects the result and requests the delivery route, which emits oauth-callback to
 * the console window. A state registered with ExpectedSignIns::expect goes past the shared rate
 * limit up to kPasses times; other deliveries go through while the bucket has tokens.
 */
#include "remote/sign_in.h"

#include <cctype>
#include <mutex>

#include <nlohmann/json.hpp>

#include "core/token_bucket.h"
#include "core/window_labels.h"

namespace zlm::remote {

namespace {

constexpr char kHtml[] = "text/html; charset=utf-8";

// A JSON text that is also safe inside an HTML script element.
std::string script_literal(const std::string& s) {
  // dump adds the quotes and escapes; the replace handler swaps invalid UTF-8 for a replacement
  // character where the default would throw.
  std::string j = nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  for (char c : j) {
    // In a JavaScript string the escape still reads as a less-than sign, but the HTML parser no
    // longer sees a closing script tag that would end the element early.
    if (c == '<')
      out += "\\u003c";
    else
      out += c;
  }
  return out;
}

HttpAnswer page(std::string body, std::vector<std::pair<std::string, std::string>> extra = {}) {
  HttpAnswer a;
  a.headers = {{"Content-Type", kHtml}, {"Cache-Control", "no-store"}};
  for (auto& h : extra) a.headers.push_back(std::move(h));
  a.body = std::move(body);
  return a;
}

// captcha_page puts an object literal between this head and the tail, whose first character ends
// the statement. In the tail, `go` renders the widget once, after its script has loaded, and each
// outcome is posted to cfg.origin alone: a token, null when it expires or times out, or an error.
// If turnstile is still undefined after cfg.timeout milliseconds, the error is "load".
constexpr char kCaptchaHead[] = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>captcha</title>
<style>html,body{margin:0;padding:0;background:transparent;overflow:hidden}body{display:flex;justify-content:center}</style>
</head><body><div id="w"></div>
<script>
(function () {
  var cfg = )";

// `k` and `theme` are read here, in the page, never written into it by the server.
constexpr char kCaptchaTail[] = R"(;
  var q = new URLSearchParams(location.search);
  function send(m) {
    m.source = "zlm-captcha";
    try { parent.postMessage(m, cfg.origin); } catch (e) {}
  }
  var started = false;
  window.go = function () {
    if (started || !window.turnstile) return;
    started = true;
    window.turnstile.render("#w", {
      sitekey: q.get("k") || "",
      theme: q.get("theme") || "dark",
      language: "ar",
      size: "flexible",
      callback: function (t) { send({ token: t }); },
      "expired-callback": function () { send({ token: null }); },
      "timeout-callback": function () { send({ token: null }); },
      "error-callback": function (code) { send({ error: String(code) }); return true; }
    });
  };
  setTimeout(function () { if (typeof window.turnstile === "undefined") send({ error: "load" }); }, cfg.timeout);
  var s = document.createElement("script");
  s.src = cfg.script;
  s.async = true;
  s.onload = function () { window.go(); };
  document.head.appendChild(s);
})();
</script></body></html>
)";

// A URL's fragment never reaches the server, so the script copies the named keys from fragment and
// query into the delivery request; the fragment wins where both have a key. Delivery is tried at
// most eight times, with waits doubling from 500 ms to 32 s, 63.5 s in all. The texts stay hidden
// until a delivery succeeds or the eighth fails. A sign-in error is delivered as well, so the
// console can learn of it.
constexpr std::string_view kCallbackPage = R"(<!doctype html>
<html lang="ar" dir="rtl"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1">
<title>تسجيل الدخول</title>
<style>
@font-face{font-family:Tajawal;src:url(/fonts/Tajawal-Regular.ttf)}
@font-face{font-family:Tajawal;font-weight:700;src:url(/fonts/Tajawal-Bold.ttf)}
html,body{margin:0;height:100%}
body{background:#0d1017;color:#e8eaed;font-family:Tajawal,system-ui,sans-serif;display:flex;align-items:center;justify-content:center}
.box{text-align:center;padding:32px 40px;border-radius:16px;background:#161b26;max-width:420px}
#i{font-size:48px;line-height:1;margin-bottom:16px;color:#3ecf8e}#i.x{color:#ef5350}
#m{font-size:20px;font-weight:700;margin:0 0 8px}#s{font-size:14px;opacity:.7;margin:0}
.wait>*{visibility:hidden}
</style></head>
<body><div class="box wait"><div id="i">✓</div><p id="m">تم تسجيل الدخول بنجاح</p><p id="s">يمكنك إغلاق هذه النافذة والعودة إلى التطبيق</p></div>
<script>
(function () {
  var h = new URLSearchParams(location.hash.replace(/^#/, ""));
  var q = new URLSearchParams(location.search);
  var out = new URLSearchParams();
  ["access_token", "refresh_token", "expires_in", "token_type", "provider_token", "type", "error", "error_description"]
    .forEach(function (k) { var v = h.get(k); if (v) out.append(k, v); });
  ["code", "error", "error_description", "state"]
    .forEach(function (k) { var v = q.get(k); if (v && !out.has(k)) out.append(k, v); });
  // The tokens leave the address bar and the history before anything else happens.
  try { history.replaceState(null, "", location.pathname); } catch (e) {}
  var m = document.getElementById("m");
  var i = document.getElementById("i");
  function failed() {
    i.textContent = "✕";
    i.className = "x";
    m.textContent = "فشل تسجيل الدخول";
  }
  if (out.get("type") === "recovery") m.textContent = "عُد إلى التطبيق لتعيين كلمة مرور جديدة";
  if (out.has("error")) failed();
  // The texts show once the program has what the page carries; a refused delivery is tried
  // again, and one that never goes through ends in the failure.
  var tries = 0;
  function shown() { document.querySelector(".box").className = "box"; }
  function again() {
    if (++tries >= 8) {
      failed();
      return shown();
    }
    setTimeout(deliver, 500 * Math.pow(2, tries - 1));
  }
  function deliver() {
    fetch("/auth/deliver?" + out.toString(), { cache: "no-store" }).then(function (r) {
      if (r.ok) shown();
      else again();
    }, again);
  }
  deliver();
})();
</script></body></html>
)";

// Gives "a=1" for "/x?a=1#y", and an empty query for a target without a question mark.
std::string_view query_part(std::string_view target) {
  auto q = target.find('?');
  if (q == std::string_view::npos) return {};
  auto rest = target.substr(q + 1);
  return rest.substr(0, rest.find('#'));
}

}  // namespace

// Missing headers pass, since not every client sends them; a header that is present must match.
// Only `v` is lower-cased, so `want` must be given in lower case.
bool delivery_from_result_page(std::string_view fetch_site, std::string_view fetch_dest) {
  auto is = [](std::string_view v, std::string_view want) {
    if (v.size() != want.size()) return false;
    for (std::size_t i = 0; i < v.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(v[i])) != want[i]) return false;
    return true;
  };
  // "same-site" too is refused: any page on another port of this machine is the same site.
  return (fetch_site.empty() || is(fetch_site, "same-origin")) && (fetch_dest.empty() || is(fetch_dest, "empty"));
}

bool sign_in_peer_allowed(const IpAddr& peer) {
  if (!peer.v6) return peer.bytes[0] == 127;
  for (int i = 0; i < 15; ++i)
    if (peer.bytes[i] != 0) return false;
  return peer.bytes[15] == 1;
}

std::string captcha_page(const SignInPageSettings& s) {
  std::string cfg = "{origin: " + script_literal(s.console_origin) +
                    ", script: " + script_literal(s.captcha_script_url) +
                    ", timeout: " + std::to_string(s.captcha_timeout_ms) + "}";
  return kCaptchaHead + cfg + kCaptchaTail;
}

std::string_view auth_callback_page() { return kCallbackPage; }

void ExpectedSignIns::expect(std::string state, time_point now) {
  if (state.empty()) return;
  std::lock_guard lk(mu_);
  // Registering a state again restarts its time and its passes. New entries go to the back, so the
  // one erased when the list is full is the oldest.
  std::erase_if(entries_, [&](const Entry& e) { return e.state == state; });
  if (entries_.size() >= kKept) entries_.erase(entries_.begin());
  entries_.push_back({std::move(state), now, 0});
}

// Takes one pass from a live entry with this state. In auth_deliver a false does not refuse the
// delivery; it sends it to the shared bucket instead.
bool ExpectedSignIns::admit(std::string_view state, time_point now) {
  std::lock_guard lk(mu_);
  // One whose passes are spent is kept for its time: a pass given back may still bring it back.
  std::erase_if(entries_, [&](const Entry& e) { return now - e.since >= kLifetime; });
  for (auto& e : entries_)
    if (!state.empty() && e.state == state) {
      if (e.passes >= kPasses) return false;
      ++e.passes;
      return true;
    }
  return false;
}

void ExpectedSignIns::give_back(std::string_view state) {
  std::lock_guard lk(mu_);
  // Without a pass taken nothing changes, so the count cannot drop below zero; an entry already
  // removed is simply not found.
  for (auto& e : entries_)
    if (e.state == state && e.passes > 0) --e.passes;
}

SignInRoutes make_sign_in_routes(std::shared_ptr<EventSink> sink, SignInPageSettings settings,
                                 DeliveryBudget deliveries, std::shared_ptr<ExpectedSignIns> expected) {
  SignInRoutes r;
  // Only the console may frame the captcha: a page elsewhere cannot collect solved tokens.
  r.captcha = [body = captcha_page(settings),
               ancestors = "frame-ancestors " + settings.console_origin](const HttpRequestInfo&) {
    return page(body, {{"Content-Security-Policy", ancestors}});
  };
  r.auth_callback = [](const HttpRequestInfo&) {
    return page(std::string(kCallbackPage),
                {{"Content-Security-Policy",
                  "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; font-src 'self'; "
                  "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
                 {"Referrer-Policy", "no-referrer"}});
  };
  struct Gate {
    explicit Gate(const DeliveryBudget& b) : bucket(b.per_second, b.burst) {}
    std::mutex mu;
    TokenBucket bucket;
  };
  // Copies of the handler share this one gate and so draw on the same budget. A Gate held by value
  // could not be copied with the handler, because of its mutex.
  auto gate = std::make_shared<Gate>(deliveries);
  r.auth_deliver = [sink, gate, expected](const HttpRequestInfo& info) {
    // This comes first so that a page elsewhere can use up neither a pass nor a token.
    if (!delivery_from_result_page(info.fetch_site, info.fetch_dest)) return HttpAnswer{403, {}, {}};
    // Other methods get the page, but no event goes out and no pass or token is spent.
    if (info.method != "GET") return page(std::string(kDeliverPage));
    // A flood of deliveries would be a flood of events to the console; the sign-in the console
    // is waiting for passes whatever the flood.
    const auto now = std::chrono::steady_clock::now();
    auto state = info.query.find("state");
    const bool awaited = expected && state != info.query.end() && expected->admit(state->second, now);
    if (!awaited) {
      std::lock_guard lk(gate->mu);
      if (!gate->bucket.take(now)) return HttpAnswer{429, {}, {}};
    }
    // The page tries again; the sign-in's pass counts only for a hand-over that went through.
    auto not_handed = [&] {
      if (awaited) expected->give_back(state->second);
      return HttpAnswer{503, {}, {}};
    };
    if (!sink) return not_handed();
    nlohmann::json params(info.query);
    // The event carries the decoded query as JSON text. Decoding can leave invalid UTF-8, which is
    // replaced here; a throw at this point would be outside the try, and the pass would not be
    // given back.
    std::string text = params.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    try {
      sink->emit_to(labels::kConsole, "oauth-callback", text);
    } catch (...) {
      return not_handed();
    }
    return page(std::string(kDeliverPage));
  };
  return r;
}

// Answers 403 for a peer that is not loopback, then 400 for a query that cannot be decoded, then
// 404 for a route without a handler. The peer check stays first so that nothing in a request from
// another machine is even decoded.
HttpAnswer serve_sign_in(Route route, std::string_view method, std::string_view target, const IpAddr& peer,
                         const SignInRoutes& routes, FetchMetadata fetch) {
  HttpAnswer a;
  if (!sign_in_peer_allowed(peer)) {
    a.status = 403;
    return a;
  }
  auto query = decode_query(query_part(target));
  if (!query) {
    a.status = 400;
    return a;
  }
  const RouteHandler* h = route == Route::Captcha        ? &routes.captcha
                          : route == Route::AuthCallback ? &routes.auth_callback
                          : route == Route::AuthDeliver  ? &routes.auth_deliver
                                                         : nullptr;
  if (!h || !*h) {
    a.status = 404;
    return a;
  }
  return (*h)(HttpRequestInfo{std::string(method), std::string(target), std::move(*query), peer,
                              std::string(fetch.site), std::string(fetch.dest)});
}

}  // namespace zlm::remote
