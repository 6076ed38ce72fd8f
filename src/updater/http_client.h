#pragma once
// The updater's HTTP: GET over HTTPS with the system's certificate checks, or plain HTTP to this
// machine only (to any host for a caller that asks, as the web-picture read does). The one updater
// file that includes the network library.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zlm::updater {

struct FetchUrl {
  bool https = false;
  std::string host;  // without brackets
  std::string port;
  std::string target;  // path and query
};

// An https address, or an http one whose host is this machine (localhost, 127.0.0.0/8, [::1]);
// with `any_http`, an http one to any host.
std::variant<FetchUrl, std::string> parse_fetch_url(std::string_view url, bool any_http = false);

struct FetchResult {
  unsigned status = 0;
  std::string body;  // empty when `on_body` took it
  std::string content_type;
  bool complete = true;  // false: `cut_at_max` kept only the body's first `max_body` bytes
};

// Every step (resolve, connect, handshake, request, head, each read of the body) ends at the
// earlier of `idle` from its start and the whole exchange's `total`; a step past it ends the
// fetch with "timed out" and closes the socket.
struct FetchOptions {
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::chrono::milliseconds> total;  // the whole exchange, redirects included
  std::chrono::milliseconds idle{60'000};          // no byte for this long ends it
  std::size_t max_body = 512u << 20;
  // A longer body is not an error: its first `max_body` bytes are the result, and the rest is
  // never read (the socket is closed).
  bool cut_at_max = false;
  bool any_http = false;  // plain HTTP to any host, redirects included
  // Called once the body's length is known (nullopt without one).
  std::function<void(std::optional<std::uint64_t>)> on_start;
  // Given each received piece of the body, which is then not kept; an error text it returns ends
  // the fetch with that text.
  std::function<std::optional<std::string>(std::string_view)> on_body;
};

// GET, following up to five redirects under the same address rule. The error text on failure.
std::variant<FetchResult, std::string> fetch(std::string_view url, const FetchOptions& options);

}  // namespace zlm::updater
