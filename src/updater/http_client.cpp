/*
 * Runs a GET as a chain of hops. For each hop `fetch` has parse_fetch_url decide whether the
 * address may be reached, then builds a fresh Exchange that resolves the name, connects and sends
 * the request. The exchange hands back either a result or a redirect target for the next hop.
 * Network operations go through `step`, which drives a private io_context on the calling thread,
 * so the asynchronous calls look blocking but keep their time limits. Network failures travel as
 * exceptions up to `fetch`, which turns them into error texts.
 */
#include "updater/http_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/version.hpp>

#include <arpa/inet.h>

namespace zlm::updater {

namespace net = boost::asio;
namespace ssl = net::ssl;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

bool loopback_host(const std::string& host) {
  if (host == "localhost") return true;
  unsigned char b[16];
  if (inet_pton(AF_INET, host.c_str(), b) == 1) return b[0] == 127;
  if (inet_pton(AF_INET6, host.c_str(), b) == 1) {
    for (int i = 0; i < 15; ++i)
      if (b[i]) return false;
    return b[15] == 1;
  }
  return false;
}

std::string lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// One exchange on a private io_context. Each step runs asynchronously until it completes or its
// deadline passes; then the step's cancel closes the socket and the step reports a timeout.
// (Blocking calls would ignore any deadline and keep the thread and the socket.)
struct Exchange {
  const FetchOptions& opt;
  // One moment for the whole fetch, handed to the exchange of each hop; empty means no overall
  // limit.
  std::optional<Clock::time_point> deadline;
  net::io_context io;

  Exchange(const FetchOptions& o, std::optional<Clock::time_point> d) : opt(o), deadline(d) {}

  // With `idle` at 60 s and 10 s left of the total, a step gets 10 s; with 90 s left it gets 60 s.
  Clock::time_point step_end() const {
    auto at = Clock::now() + opt.idle;
    return deadline && *deadline < at ? *deadline : at;
  }

  // `start(done)` begins one asynchronous operation whose handler is `done`.
  template <class Start, class Cancel>
  beast::error_code step(Start start, Cancel cancel) {
    // Empty until the handler has run. A successful operation stores an error code that is itself
    // false, so "done" and "failed" stay apart.
    auto result = std::make_shared<std::optional<beast::error_code>>();
    start([result](beast::error_code ec, auto&&...) { *result = ec; });
    const auto until = step_end();
    // An io_context that ran out of work stays stopped, and would run nothing for the next step
    // without this.
    io.restart();
    while (!*result && io.run_one_until(until) > 0) {
    }
    if (*result) return **result;
    cancel();
    io.restart();
    // The cancelled operation still refers to the caller's stream, buffers and locals, so its
    // handler must run before this returns. The answer is a timeout whatever the handler then
    // reports.
    while (!*result && io.run_one() > 0) {
    }
    return beast::error::timeout;
  }

  // A step on the stream: its cancel closes the socket.
  template <class Stream, class Start>
  beast::error_code io_step(Stream& stream, Start start) {
    return step(start, [&stream] {
      beast::error_code ignored;
      beast::get_lowest_layer(stream).socket().close(ignored);
    });
  }

  tcp::resolver::results_type resolve(const FetchUrl& u) {
    tcp::resolver resolver(io);
    tcp::resolver::results_type found;
    // Capturing `found` by reference is sound because `step` does not return before the handler
    // has run.
    auto ec = step(
        [&](auto done) {
          resolver.async_resolve(u.host, u.port, [&found, done](beast::error_code e, tcp::resolver::results_type r) {
            found = std::move(r);
            done(e);
          });
        },
        [&resolver] { resolver.cancel(); });
    if (ec) throw boost::system::system_error(ec);
    return found;
  }

  // Works on plain and TLS streams alike. A redirect fills *location and returns just the status;
  // otherwise *location stays untouched. Network errors are thrown, and the text alternative
  // carries what `on_body` refused with.
  template <class Stream>
  std::variant<FetchResult, std::string> run(Stream& stream, const FetchUrl& u, std::string* location) {
    auto must = [](beast::error_code ec) {
      if (ec) throw boost::system::system_error(ec);
    };
    http::request<http::empty_body> req{http::verb::get, u.target.empty() ? "/" : u.target, 11};
    std::string host_header = u.host.find(':') != std::string::npos ? "[" + u.host + "]" : u.host;
    // The port is named only when it is not the scheme's default: https to example.com on 443
    // gives "example.com", http to ::1 on 8080 gives "[::1]:8080".
    if (!((u.https && u.port == "443") || (!u.https && u.port == "80"))) host_header += ":" + u.port;
    req.set(http::field::host, host_header);
    req.set(http::field::user_agent, "Zelmora-updater");
    // Nothing here decompresses, so the body is asked for as it is.
    req.set(http::field::accept_encoding, "identity");
    // `set` replaces a field of the same name, so the caller's headers win over the ones above.
    for (const auto& [k, v] : opt.headers) req.set(k, v);
    must(io_step(stream, [&](auto done) { http::async_write(stream, req, done); }));

    // Fixed, so that what the parser has not yet taken never makes it grow and move.
    auto buffer = std::make_unique<beast::flat_static_buffer<128 * 1024>>();
    auto& buf = *buffer;
    http::response_parser<http::buffer_body> p;
    // The parser treats a body over its limit as an error, so the limit is lifted when the loop
    // below does the cutting.
    if (opt.cut_at_max)
      p.body_limit(boost::none);
    else
      p.body_limit(opt.max_body);
    p.header_limit(16 * 1024);
    must(io_step(stream, [&](auto done) { http::async_read_header(stream, buf, p, done); }));
    unsigned status = p.get().result_int();
    // A 3xx answer without a Location is delivered like any other. For a redirect the body is not
    // read and `on_start` is not called.
    if (status >= 300 && status < 400 && p.get().count(http::field::location)) {
      *location = std::string(p.get()[http::field::location]);
      return FetchResult{status, {}};
    }
    if (opt.on_start) {
      auto len = p.content_length();
      opt.on_start(len ? std::optional<std::uint64_t>(*len) : std::nullopt);
    }
    // The body passes through one fixed buffer, whatever its size.
    FetchResult out{status, {}, std::string(p.get()[http::field::content_type]), true};
    std::vector<char> chunk(64 * 1024);
    while (!p.is_done()) {
      // The parser moves both fields on as it writes, so they are set anew for each read.
      p.get().body().data = chunk.data();
      p.get().body().size = chunk.size();
      auto ec = io_step(stream, [&](auto done) { http::async_read_some(stream, buf, p, done); });
      // need_buffer only says that the chunk is full; the next round takes more.
      if (ec && ec != http::error::need_buffer) throw boost::system::system_error(ec);
      // The size field now holds the room left over: 60000 left of 65536 means 5536 bytes arrived.
      std::string_view got(chunk.data(), chunk.size() - p.get().body().size);
      if (got.empty()) continue;
      // With max_body 100, 90 bytes kept and 30 arriving, 10 are added and the result is marked
      // incomplete. A body of exactly 100 stays complete.
      if (opt.cut_at_max && out.body.size() + got.size() > opt.max_body) {
        out.body.append(got.substr(0, opt.max_body - out.body.size()));
        out.complete = false;
        return out;
      }
      if (!opt.on_body) {
        out.body.append(got);
      } else if (auto err = opt.on_body(got)) {
        return *err;
      }
    }
    return out;
  }
};

}  // namespace

std::variant<FetchUrl, std::string> parse_fetch_url(std::string_view url, bool any_http) {
  FetchUrl u;
  std::string_view rest;
  if (url.substr(0, 8) == "https://") {
    u.https = true;
    rest = url.substr(8);
  } else if (url.substr(0, 7) == "http://") {
    rest = url.substr(7);
  } else {
    return "not an http(s) address: " + std::string(url);
  }
  auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view tail = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  if (auto hash = tail.find('#'); hash != std::string_view::npos) tail = tail.substr(0, hash);
  // Only the authority is searched, so an '@' in a path or query is accepted.
  if (authority.find('@') != std::string_view::npos) return std::string("addresses with user names are refused");
  std::string_view host = authority, port;
  // An IPv6 address has colons of its own, so the port is looked for after the bracket:
  // "[::1]:8080" gives host "::1" and port "8080".
  if (authority.starts_with("[")) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::string("malformed address");
    host = authority.substr(1, close - 1);
    auto after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return std::string("malformed address");
      port = after.substr(1);
    }
  } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return std::string("malformed address");
  for (char c : port)
    if (c < '0' || c > '9') return std::string("malformed port");
  u.host = lower(std::string(host));
  u.port = port.empty() ? (u.https ? "443" : "80") : std::string(port);
  // A query directly after the host needs a path before it: "?a=1" becomes "/?a=1".
  u.target = tail.empty() ? "/" : (tail[0] == '?' ? "/" + std::string(tail) : std::string(tail));
  // Plain HTTP carries no proof of who answers: only this machine may be reached that way.
  if (!u.https && !any_http && !loopback_host(u.host)) return std::string("updates are fetched over https only");
  return u;
}

std::variant<FetchResult, std::string> fetch(std::string_view url_text, const FetchOptions& opt) {
  std::optional<Clock::time_point> deadline;
  if (opt.total) deadline = Clock::now() + *opt.total;
  std::string url(url_text);
  try {
    // Hop 0 is the address given and hops 1 to 5 are redirects; a sixth redirect ends in the error
    // below.
    for (int hop = 0; hop <= 5; ++hop) {
      // Each redirect target passes the same check, so an https server cannot lead the fetch to
      // plain HTTP on another machine unless any_http is set.
      auto parsed = parse_fetch_url(url, opt.any_http);
      if (auto* e = std::get_if<std::string>(&parsed)) return *e;
      const auto& u = std::get<FetchUrl>(parsed);
      Exchange ex(opt, deadline);
      auto endpoints = ex.resolve(u);
      std::string location;
      std::variant<FetchResult, std::string> r;
      auto connect = [&](auto& stream) {
        auto& tcp_layer = beast::get_lowest_layer(stream);
        // All resolved addresses are tried within this one step and share its time limit.
        auto ec = ex.io_step(stream, [&](auto done) { tcp_layer.async_connect(endpoints, done); });
        if (ec) throw boost::system::system_error(ec);
      };
      if (u.https) {
        ssl::context ctx(ssl::context::tls_client);
        ctx.set_default_verify_paths();
        ctx.set_verify_mode(ssl::verify_peer);
        beast::ssl_stream<beast::tcp_stream> stream(ex.io, ctx);
        // The server may choose its certificate by this name, so it must be set before the
        // handshake.
        if (!SSL_set_tlsext_host_name(stream.native_handle(), u.host.c_str()))
          return std::string("cannot name the update server");
        // verify_peer checks the certificate chain; this adds that the certificate was issued for
        // the host asked for.
        stream.set_verify_callback(ssl::host_name_verification(u.host));
        connect(stream);
        auto ec = ex.io_step(stream, [&](auto done) { stream.async_handshake(ssl::stream_base::client, done); });
        if (ec) throw boost::system::system_error(ec);
        r = ex.run(stream, u, &location);
        // No TLS close exchange: the body's length is known, and a server could stall that too.
      } else {
        beast::tcp_stream stream(ex.io);
        connect(stream);
        r = ex.run(stream, u, &location);
      }
      if (location.empty()) return r;
      // A relative redirect stays on the same server.
      if (location.starts_with("/"))
        location = (u.https ? "https://" : "http://") +
                   (u.host.find(':') != std::string::npos ? "[" + u.host + "]" : u.host) + ":" + u.port + location;
      url = location;
    }
    return std::string("too many redirects");
  } catch (const boost::system::system_error& e) {
    if (e.code() == beast::error::timeout) return std::string("timed out");
    return std::string(e.code().message());
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
}

}  // namespace zlm::updater
