// The LAN server's listener and HTTP sessions; with phone_session.cpp the only code that includes
// Boost.Beast and Asio.
#include "remote/lan_server.h"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <thread>

#include "core/http.h"
#include "core/utf8.h"
#include "remote/phone_page.h"
#include "remote/phone_session.h"
#include "remote/request_rules.h"
#include "remote/sign_in.h"

namespace zlm::remote {

using Clock = std::chrono::steady_clock;

namespace {

std::optional<std::string> decode_component(std::string_view raw) {
  std::string plus(raw);
  for (auto& ch : plus)
    if (ch == '+') ch = ' ';
  auto d = zlm::http::percent_decode(plus);
  if (!d || !utf8::valid(*d)) return std::nullopt;
  return d;
}

IpAddr to_ip(const net::ip::address& a) {
  IpAddr r;
  if (a.is_v4()) {
    auto b = a.to_v4().to_bytes();
    std::copy(b.begin(), b.end(), r.bytes.begin());
  } else {
    r.v6 = true;
    auto b = a.to_v6().to_bytes();
    std::copy(b.begin(), b.end(), r.bytes.begin());
  }
  return r;
}

std::string endpoint_text(const tcp::endpoint& ep) {
  return ep.address().to_string() + ":" + std::to_string(ep.port());
}

std::string_view query_of(std::string_view target) {
  auto q = target.find('?');
  if (q == std::string_view::npos) return {};
  auto rest = target.substr(q + 1);
  auto h = rest.find('#');
  return h == std::string_view::npos ? rest : rest.substr(0, h);
}

// A response whose body is memory the program holds for the whole run (page, fonts, nothing).
using StaticResponse = http::response<http::span_body<const char>>;

StaticResponse static_response(unsigned version, http::status status, std::string_view body = {}, bool head = false) {
  StaticResponse res{status, version};
  res.set(http::field::content_length, std::to_string(body.size()));
  if (!head) res.body() = {body.data(), body.size()};
  return res;
}

struct HttpConn {
  HttpConn(tcp::socket s, IpAddr k) : stream(std::move(s)), key(k) {}
  beast::tcp_stream stream;
  IpAddr key;               // the peer's lockout key
  bool idle = false;        // waiting for the first byte of a request (touched on the strand only)
  bool evicted = false;     // closing for a newcomer (under the table's lock)
  std::uint64_t order = 0;  // accept order (under the table's lock)
};

using Request = http::request<http::string_body>;

// What one request leads to: an answer to write, the hand-over to a phone session, or (neither)
// the end of the connection.
struct Outcome {
  std::optional<http::message_generator> answer;
  bool upgrade = false;
};

}  // namespace

struct LanServer::Impl : std::enable_shared_from_this<LanServer::Impl> {
  std::shared_ptr<RemoteState> state;
  AssetTable assets;
  LanServerOptions opt;
  std::string_view page;
  std::optional<Asset> font_regular, font_bold;

  // Owned by pointer: destroying it ends every connection still open (their handlers own them).
  std::unique_ptr<net::io_context> ioc = std::make_unique<net::io_context>();
  std::optional<net::strand<net::io_context::executor_type>> strand;
  std::vector<std::thread> threads;
  std::atomic<bool> gave_up{false};
  std::atomic<bool> draining{false};

  std::mutex watch_mu;
  std::optional<std::uint64_t> watch_id;

  std::mutex conns_mu;
  std::map<HttpConn*, std::shared_ptr<HttpConn>> http_conns;
  std::map<IpAddr, std::size_t> conns_per_key;
  std::size_t peak_conns = 0;  // since the last time freed memory went back
  std::uint64_t accepted = 0;
  // The connections waiting for their first request, oldest first: the ones a newcomer closes
  // when all places are taken (under conns_mu).
  std::map<std::uint64_t, std::shared_ptr<HttpConn>> awaiting;
  std::shared_ptr<PhoneSessions> phones = std::make_shared<PhoneSessions>();
  std::shared_ptr<ConsoleGate> console;
  // Each address's rate of new connections (under conns_mu).
  std::map<IpAddr, TokenBucket> arrivals;

  Impl(std::shared_ptr<RemoteState> s, AssetTable a, LanServerOptions o)
      : state(std::move(s)), assets(a), opt(std::move(o)) {
    strand.emplace(ioc->get_executor());
    console = std::make_shared<ConsoleGate>(opt.console_commands);
    page = opt.phone_page ? *opt.phone_page : embedded_phone_page();
    font_regular = assets.find("/fonts/Tajawal-Regular.ttf");
    font_bold = assets.find("/fonts/Tajawal-Bold.ttf");
    if (!opt.log) {
      opt.log = [](bool error, const std::string& line) { (error ? std::cerr : std::cout) << line << std::endl; };
    }
  }

  void log(bool error, const std::string& line) {
    try {
      opt.log(error, line);
    } catch (...) {
    }
  }

  awaitable<std::shared_ptr<tcp::acceptor>> bind_series(tcp::endpoint ep);
  awaitable<void> accept_loop(std::shared_ptr<tcp::acceptor> acc);
  static constexpr std::size_t kAcceptBatch = 256;
  std::atomic<std::size_t> accept_rounds{0};
  // The accepted sockets that may stay, each one counted against its address and the budget.
  std::vector<std::shared_ptr<HttpConn>> admit(std::vector<tcp::socket>& socks);
  awaitable<void> drain();
  awaitable<void> run_remote_server();
  awaitable<void> http_session(std::shared_ptr<HttpConn> c);
  // The answer to one request; error answers through small local helpers.
  Outcome respond(const RouteMatch& match, const Request& req, const IpAddr& peer);
  awaitable<bool> write(HttpConn& c, http::message_generator msg);
  void forget_conn(HttpConn* c) {
    bool trim = false;
    {
      std::lock_guard lk(conns_mu);
      if (!http_conns.erase(c)) return;
      awaiting.erase(c->order);
      if (c->evicted) --evicting;
      if (auto it = conns_per_key.find(c->key); it != conns_per_key.end() && --it->second == 0) conns_per_key.erase(it);
      // After a burst (a flood, many slow clients) the allocator keeps the freed pages: hand them back.
      if (http_conns.empty() && peak_conns >= kTrimAfterPeak) {
        peak_conns = 0;
        trim = true;
      }
    }
    if (trim && opt.return_freed_memory) opt.return_freed_memory();
  }
  static constexpr std::size_t kTrimAfterPeak = 64;
  // The runtime keeps a record for each socket it has held at once and never frees one: made
  // during a flood they lie among its buffers and hold those pages after it. Made here, before any
  // connection, they lie together. Places for the HTTP connections, the phones and the closing.
  std::size_t reserved_records = 0;
  void reserve_socket_records() {
    const std::size_t want = opt.max_connections + kRecordsBeyondConnections;
    std::vector<tcp::socket> held;
    held.reserve(want);
    for (std::size_t i = 0; i < want; ++i) {
      tcp::socket s(*ioc);
      beast::error_code ec;
      s.open(tcp::v4(), ec);
      if (ec) break;  // out of descriptors: the rest are made when needed
      held.push_back(std::move(s));
    }
    reserved_records = held.size();
  }
  static constexpr std::size_t kRecordsBeyondConnections = 128;
  std::size_t evicting = 0;  // connections closed for newcomers and not yet gone (under conns_mu)
  // Closes the connection that has waited longest for its first request; false when none waits.
  // Called under conns_mu.
  bool evict_oldest_awaiting() {
    if (awaiting.empty()) return false;
    auto c = awaiting.begin()->second;
    awaiting.erase(awaiting.begin());
    c->evicted = true;
    ++evicting;
    net::post(c->stream.get_executor(), [c] {
      beast::error_code ec;
      c->stream.socket().close(ec);
    });
    return true;
  }
  // Its first request read: the connection is no longer one a newcomer closes.
  void first_request_read(HttpConn& c) {
    std::lock_guard lk(conns_mu);
    if (!c.evicted) awaiting.erase(c.order);
  }
};

std::optional<std::map<std::string, std::string>> decode_query(std::string_view query) {
  std::map<std::string, std::string> out;
  while (!query.empty()) {
    auto amp = query.find('&');
    auto pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    auto k = decode_component(pair.substr(0, eq));
    auto v = decode_component(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
    if (!k || !v) return std::nullopt;
    out[*k] = *v;
  }
  return out;
}

RouteMatch route_of(std::string_view path) {
  if (path == "/") return {Route::Home};
  if (path == "/ws") return {Route::Ws};
  if (path == "/check") return {Route::Check};
  if (path == "/auth/callback") return {Route::AuthCallback};
  if (path == "/captcha") return {Route::Captcha};
  if (path == "/auth/deliver") return {Route::AuthDeliver};
  if (path.starts_with("/fonts/") && path.size() > 7 && path.substr(7).find('/') == std::string_view::npos)
    return {Route::Font, path.substr(7)};
  return {};
}

awaitable<std::shared_ptr<tcp::acceptor>> LanServer::Impl::bind_series(tcp::endpoint ep) {
  net::steady_timer t(co_await net::this_coro::executor);
  for (int i = 0; i < opt.bind_attempts; ++i) {
    auto acc = std::make_shared<tcp::acceptor>(*ioc);
    beast::error_code ec;
    acc->open(ep.protocol(), ec);
    if (!ec) acc->set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acc->bind(ep, ec);
    if (!ec) acc->listen(net::socket_base::max_listen_connections, ec);
    if (!ec) co_return acc;
    t.expires_after(opt.bind_retry);
    co_await t.async_wait(nothrow);
  }
  co_return nullptr;
}

awaitable<void> LanServer::Impl::accept_loop(std::shared_ptr<tcp::acceptor> acc) {
  auto self = shared_from_this();
  net::steady_timer pause(co_await net::this_coro::executor);
  beast::error_code nb;
  acc->non_blocking(true, nb);
  std::vector<tcp::socket> batch;
  batch.reserve(kAcceptBatch);
  while (acc->is_open()) {
    auto [ec] = co_await acc->async_wait(tcp::acceptor::wait_read, nothrow);
    if (!acc->is_open()) break;
    // What the queue holds is taken in one wakeup: a phone that connects behind a burst (a
    // thousand slow clients closed together come back together) waits for syscalls, not for a
    // round of the runtime's queue per connection before it.
    bool failed = static_cast<bool>(ec);
    while (!failed && batch.size() < kAcceptBatch) {
      beast::error_code aec;
      tcp::socket s = acc->accept(net::make_strand(*ioc), aec);
      if (aec == net::error::would_block || aec == net::error::try_again) break;
      if (aec == net::error::connection_aborted) continue;
      if (aec) {
        failed = true;
        break;
      }
      batch.push_back(std::move(s));
    }
    if (!batch.empty()) ++accept_rounds;
    for (auto& c : admit(batch)) net::co_spawn(c->stream.get_executor(), http_session(c), net::detached);
    batch.clear();
    if (failed) {
      // Out of descriptors and the like: go on accepting, without spinning.
      pause.expires_after(std::chrono::milliseconds(20));
      co_await pause.async_wait(nothrow);
    }
  }
}

std::vector<std::shared_ptr<HttpConn>> LanServer::Impl::admit(std::vector<tcp::socket>& socks) {
  std::vector<std::shared_ptr<HttpConn>> out;
  out.reserve(socks.size());
  std::vector<std::pair<tcp::socket, IpAddr>> keyed;
  keyed.reserve(socks.size());
  for (auto& sock : socks) {
    beast::error_code pe;
    auto ep = sock.remote_endpoint(pe);
    if (!pe) keyed.emplace_back(std::move(sock), lockout_key(to_ip(ep.address())));
  }
  std::lock_guard lk(conns_mu);
  const auto now = opt.arrivals_clock();
  if (arrivals.size() > 4096)
    for (auto it = arrivals.begin(); it != arrivals.end();)
      it = it->second.full(now) ? arrivals.erase(it) : std::next(it);
  for (auto& [sock, key] : keyed) {
    beast::error_code ec;
    // A phone reconnecting in a loop is held to a rate: each connection costs the server a
    // handshake and, once upgraded, a copy of the whole state.
    auto rate = arrivals.try_emplace(key, opt.new_connections_per_second, opt.new_connections_burst).first;
    if (!rate->second.take(now)) {
      sock.close(ec);
      continue;
    }
    auto& n = conns_per_key[key];
    if (n + phones->held(key) >= opt.max_connections_per_address) {
      // Refused before a byte is read: one device cannot hold the server's connections.
      if (n == 0) conns_per_key.erase(key);
      sock.close(ec);
      continue;
    }
    if (http_conns.size() - evicting >= opt.max_connections && !evict_oldest_awaiting()) {
      // Every place holds a connection that has had an answer: the newcomer waits for none.
      if (n == 0) conns_per_key.erase(key);
      sock.close(ec);
      continue;
    }
    auto c = std::make_shared<HttpConn>(std::move(sock), key);
    ++n;
    c->order = ++accepted;
    http_conns[c.get()] = c;
    awaiting[c->order] = c;
    peak_conns = std::max(peak_conns, http_conns.size());
    out.push_back(std::move(c));
  }
  return out;
}

awaitable<void> LanServer::Impl::drain() {
  draining = true;
  std::vector<std::shared_ptr<HttpConn>> conns;
  auto snapshot = [&] {
    std::lock_guard lk(conns_mu);
    conns.clear();
    for (auto& [p, c] : http_conns) conns.push_back(c);
    return !conns.empty();
  };
  // Kept-alive connections with no request in flight close now; the others finish theirs.
  if (snapshot())
    for (auto& c : conns)
      net::post(c->stream.get_executor(), [c] {
        beast::error_code ec;
        if (c->idle) c->stream.socket().close(ec);
      });
  conns.clear();
  net::steady_timer t(co_await net::this_coro::executor);
  auto deadline = Clock::now() + opt.drain_deadline;
  while (snapshot() && Clock::now() < deadline) {
    conns.clear();
    t.expires_after(std::chrono::milliseconds(10));
    co_await t.async_wait(nothrow);
  }
  // Past the deadline the rest are closed: one stalled client must not hold the move back.
  for (auto& c : conns)
    net::post(c->stream.get_executor(), [c] {
      beast::error_code ec;
      c->stream.socket().close(ec);
    });
  conns.clear();
  while (snapshot()) {
    conns.clear();
    t.expires_after(std::chrono::milliseconds(5));
    co_await t.async_wait(nothrow);
  }
  draining = false;
}

awaitable<void> LanServer::Impl::run_remote_server() {
  auto self = shared_from_this();
  for (;;) {
    auto seen = state->lan_open().get();
    tcp::endpoint ep(
        seen.value ? net::ip::address(net::ip::address_v4::any()) : net::ip::address(net::ip::address_v4::loopback()),
        opt.port);
    auto acc = co_await bind_series(ep);
    if (!acc) {
      log(true, "[remote] Failed to bind " + endpoint_text(ep));
      if (!seen.value) co_return;
      // The network move failed: serve loopback again, so the console's captcha still works.
      tcp::endpoint lo(net::ip::address_v4::loopback(), opt.port);
      acc = co_await bind_series(lo);
      if (!acc) {
        log(true, "[remote] Failed to bind " + endpoint_text(lo));
        co_return;
      }
      log(false, "[remote] Listening on http://" + endpoint_text(lo));
      co_await accept_loop(acc);  // the flag cannot change again
      co_return;
    }
    log(false, "[remote] Listening on http://" + endpoint_text(ep));
    if (!seen.value) {
      std::weak_ptr<tcp::acceptor> wacc = acc;
      auto close_acc = [wacc, ex = *strand] {
        net::post(ex, [wacc] {
          if (auto a = wacc.lock()) {
            beast::error_code ec;
            a->close(ec);
          }
        });
      };
      {
        std::lock_guard lk(watch_mu);
        watch_id = state->lan_open().watch(close_acc);
      }
      // A change during the bind attempts ends serving at once.
      if (state->lan_open().get().version != seen.version) close_acc();
    }
    co_await accept_loop(acc);
    {
      std::lock_guard lk(watch_mu);
      if (watch_id) state->lan_open().unwatch(*watch_id);
      watch_id.reset();
    }
    co_await drain();
  }
}

awaitable<bool> LanServer::Impl::write(HttpConn& c, http::message_generator msg) {
  const bool keep_alive = msg.keep_alive();
  c.stream.expires_after(opt.request_timeout);
  auto [ec, n] = co_await beast::async_write(c.stream, std::move(msg), nothrow);
  co_return !ec && keep_alive;
}

Outcome LanServer::Impl::respond(const RouteMatch& match, const Request& req, const IpAddr& peer) {
  const Route route = match.route;
  const unsigned v = req.version();
  const std::string_view target = req.target();
  const bool is_get = req.method() == http::verb::get;
  const bool is_head = req.method() == http::verb::head;
  // A draining server closes each connection after its answer.
  auto send = [&](auto res) {
    res.keep_alive(req.keep_alive() && !draining);
    return Outcome{http::message_generator(std::move(res))};
  };
  auto status_only = [&](http::status status) { return send(static_response(v, status)); };
  auto bad_request = [&] { return status_only(http::status::bad_request); };
  auto not_found = [&] { return status_only(http::status::not_found); };

  // Two Host headers: the checks below would read one and a proxy or a browser the other.
  if (req.count(http::field::host) > 1) return bad_request();
  if (route == Route::None) return not_found();
  const bool sign_in = route == Route::Captcha || route == Route::AuthCallback || route == Route::AuthDeliver;
  // The sign-in routes answer nobody else on the network, whatever the request.
  if (sign_in && !sign_in_peer_allowed(peer)) return status_only(http::status::forbidden);
  if (sign_in && !host_is_loopback_port(req[http::field::host], opt.port)) return status_only(http::status::forbidden);
  // The upgrade layer accepts GET only; the other routes answer HEAD like GET.
  if (!(is_get || (is_head && route != Route::Ws))) {
    auto res = static_response(v, http::status::method_not_allowed);
    res.set(http::field::allow, route == Route::Ws ? "GET" : "GET,HEAD");
    return send(std::move(res));
  }

  if (route == Route::Home) {
    auto res = static_response(v, http::status::ok, page, is_head);
    res.set(http::field::content_type, "text/html; charset=utf-8");
    res.set("Content-Security-Policy", kPhonePagePolicy);
    res.set("X-Content-Type-Options", "nosniff");
    return send(std::move(res));
  }
  if (route == Route::Font) {
    auto raw = zlm::http::percent_decode(match.font);
    if (!raw || !utf8::valid(*raw)) return bad_request();
    const std::optional<Asset>* font = *raw == "Tajawal-Regular.ttf" ? &font_regular
                                       : *raw == "Tajawal-Bold.ttf"  ? &font_bold
                                                                     : nullptr;
    if (!font || !*font) return not_found();
    auto res = static_response(v, http::status::ok, (*font)->text(), is_head);
    res.set(http::field::content_type, "font/ttf");
    res.set("X-Content-Type-Options", "nosniff");
    res.set(http::field::cache_control, "public, max-age=31536000");
    return send(std::move(res));
  }

  if (route == Route::Ws) {
    // Refusals of the upgrade layer come before the PIN, so they are never counted.
    bool ok = websocket::is_upgrade(req) && req[http::field::sec_websocket_version] == "13" &&
              !req[http::field::sec_websocket_key].empty();
    if (!ok) return bad_request();
  }

  if (sign_in) {
    HttpAnswer a;
    try {
      a = serve_sign_in(route, req.method_string(), target, peer, opt.sign_in,
                        FetchMetadata{req["Sec-Fetch-Site"], req["Sec-Fetch-Dest"]});
    } catch (...) {
      return {};  // a failing handler ends only its own connection
    }
    http::response<http::string_body> res{static_cast<http::status>(a.status), v};
    for (auto& [k, val] : a.headers) res.set(k, val);
    res.body() = std::move(a.body);
    res.prepare_payload();
    if (is_head) res.body().clear();
    return send(std::move(res));
  }

  // The PIN check, and the phone's upgrade.
  auto query = decode_query(query_of(target));
  if (!query) return bad_request();
  // Before the PIN: a foreign page's requests are never counted as guesses.
  const std::string_view host = req[http::field::host];
  if (!origin_allowed(req[http::field::origin], host) || !host_is_ours(host, local_addresses()))
    return status_only(http::status::forbidden);
  // A browser sends no Origin with an <img> or <script>; only the phone page's own checks count.
  if (route == Route::Check &&
      !pin_check_from_phone_page(req[kPinCheckHeader], req["Sec-Fetch-Site"], req["Sec-Fetch-Dest"]))
    return status_only(http::status::forbidden);
  std::optional<std::string> pin;
  if (auto it = query->find("pin"); it != query->end()) pin = it->second;
  PinCheck r = state->check_pin(peer, pin);
  if (route == Route::Ws && r == PinCheck::Accepted) return Outcome{std::nullopt, true};
  auto status = r == PinCheck::Accepted   ? http::status::no_content
                : r == PinCheck::WrongPin ? http::status::unauthorized
                                          : http::status::too_many_requests;
  auto res = static_response(v, status);
  if (status == http::status::no_content) res.erase(http::field::content_length);
  return send(std::move(res));
}

awaitable<void> LanServer::Impl::http_session(std::shared_ptr<HttpConn> c) {
  auto self = shared_from_this();
  beast::flat_buffer buf;
  beast::error_code ec0;
  auto peer_ep = c->stream.socket().remote_endpoint(ec0);
  IpAddr peer = to_ip(peer_ep.address());
  bool first = true;  // no request read in whole yet
  const auto first_deadline = std::min({opt.first_request_timeout, opt.request_timeout, opt.idle_timeout});

  for (;;) {
    // Read: a kept-alive connection waits for the first byte up to the idle time.
    if (buf.size() == 0) {
      c->idle = true;
      if (draining) break;
      c->stream.expires_after(first ? first_deadline : opt.idle_timeout);
      auto [ec, n] = co_await c->stream.async_read_some(buf.prepare(4096), nothrow);
      c->idle = false;
      if (ec) break;
      buf.commit(n);
    }
    // A client that sends its request slowly gets a bounded time for all of it.
    // The first request's deadline runs from the accept, the first byte's wait included.
    if (!first) c->stream.expires_after(opt.request_timeout);
    http::request_parser<http::string_body> parser;
    parser.header_limit(8 * 1024);
    parser.body_limit(16 * 1024);
    auto [ec, nread] = co_await http::async_read(c->stream, buf, parser, nothrow);
    if (ec) {
      if (ec != beast::error::timeout && ec != http::error::end_of_stream && ec != net::error::operation_aborted &&
          ec != net::error::eof) {
        auto res = static_response(11, http::status::bad_request);
        res.keep_alive(false);
        co_await write(*c, http::message_generator(std::move(res)));
      }
      break;
    }
    Request req = parser.release();
    if (first) first_request_read(*c);
    first = false;

    // Respond, or upgrade when a phone's PIN was accepted.
    Outcome out = respond(route_of(zlm::http::path_only(req.target())), req, peer);
    if (out.upgrade && !phones->reserve(c->key, opt.max_phone_sessions_per_address, opt.max_phone_sessions)) {
      // Sessions hold their descriptors for as long as the phone stays: one address, or all of
      // them, get only so many.
      auto res = static_response(req.version(), http::status::service_unavailable);
      res.keep_alive(false);
      co_await write(*c, http::message_generator(std::move(res)));
      break;
    }
    if (out.upgrade) {
      forget_conn(c.get());
      PhoneLimits limits;
      limits.max_message = opt.max_phone_message;
      limits.max_message_frames = opt.max_phone_message_frames;
      limits.ping_interval = opt.ping_interval;
      limits.missed_pongs = opt.missed_pongs;
      limits.commands = opt.phone_commands;
      limits.console = console;
      limits.clock = opt.commands_clock;
      auto s = std::make_shared<PhoneSession>(state, phones, limits, std::move(c->stream), c->key);
      co_await s->start(std::move(req));
      co_return;
    }
    if (!out.answer) break;

    // Write.
    if (!co_await write(*c, std::move(*out.answer))) break;
  }
  beast::error_code ec;
  c->stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  c->stream.socket().close(ec);
  forget_conn(c.get());
}

LanServer::LanServer(std::shared_ptr<RemoteState> state, AssetTable assets, LanServerOptions options)
    : impl_(std::make_shared<Impl>(std::move(state), assets, std::move(options))) {}

LanServer::~LanServer() { stop(); }

void LanServer::start() {
  auto impl = impl_;
  impl->reserve_socket_records();
  net::co_spawn(*impl->strand, impl->run_remote_server(), [impl](std::exception_ptr e) {
    if (e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& ex) {
        impl->log(true, std::string("[remote] Server error: ") + ex.what());
      } catch (...) {
        impl->log(true, "[remote] Server error: unknown");
      }
    }
    impl->gave_up = true;
    impl->ioc->stop();  // cancels every connection and session still running
  });
  unsigned n = impl->opt.threads ? impl->opt.threads : std::max(1u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < n; ++i) impl->threads.emplace_back([impl] { impl->ioc->run(); });
}

void LanServer::run() {
  start();
  for (auto& t : impl_->threads)
    if (t.joinable()) t.join();
  stop();
}

void LanServer::stop() {
  if (!impl_ || !impl_->ioc) return;
  impl_->ioc->stop();
  for (auto& t : impl_->threads)
    if (t.joinable()) t.join();
  impl_->threads.clear();
  {
    std::lock_guard lk(impl_->watch_mu);
    if (impl_->watch_id) impl_->state->lan_open().unwatch(*impl_->watch_id);
    impl_->watch_id.reset();
  }
  // No broadcast may post into the runtime once it is gone.
  impl_->phones->unhook_all();
  {
    std::lock_guard lk(impl_->conns_mu);
    impl_->http_conns.clear();
    impl_->awaiting.clear();  // their sockets must go before the runtime they belong to
  }
  impl_->strand.reset();
  impl_->ioc.reset();
}

bool LanServer::stopped() const { return impl_->gave_up; }
std::size_t LanServer::socket_records_reserved() const { return impl_->reserved_records; }
std::size_t LanServer::accept_rounds() const { return impl_->accept_rounds; }

std::size_t connection_budget() {
  // A desktop session's soft limit of 1,024 descriptors is spent by a few hundred slow clients
  // and the program's own windows: take what the hard limit allows, and leave three quarters of
  // it to the rest of the program and the phones.
  rlimit nofile{};
  if (getrlimit(RLIMIT_NOFILE, &nofile) != 0) return 256;
  const rlim_t want = std::min<rlim_t>(nofile.rlim_max, 16384);
  if (nofile.rlim_cur < want) {
    rlimit raised = nofile;
    raised.rlim_cur = want;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) nofile = raised;
  }
  return std::clamp<std::size_t>(nofile.rlim_cur / 4, 64, 4096);
}

std::size_t phone_session_budget() {
  const std::size_t http = connection_budget();  // raises the limit first
  rlimit nofile{};
  if (getrlimit(RLIMIT_NOFILE, &nofile) != 0) return std::min<std::size_t>(64, http / 4);
  return std::clamp<std::size_t>(nofile.rlim_cur / 16, 16, 256);
}

void LanServerOptions::default_return_freed_memory() { malloc_trim(0); }

LanServerOptions program_server_options(std::uint16_t port) {
  LanServerOptions o;
  o.port = port;
  o.max_connections = connection_budget();
  o.max_phone_sessions = phone_session_budget();
  o.return_freed_memory = nullptr;
  return o;
}

void remote_server_thread(std::shared_ptr<RemoteState> state, AssetTable assets, std::uint16_t port,
                          SignInRoutes sign_in) {
  LanServerOptions o = program_server_options(port);
  o.sign_in = std::move(sign_in);
  LanServer server(std::move(state), assets, o);
  server.run();
}

}  // namespace zlm::remote
