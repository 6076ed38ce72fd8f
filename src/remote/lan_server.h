#pragma once
// The LAN server for phones: HTTP/1.1 and WebSocket on port 7878, loopback first and all IPv4
// interfaces once the operator opens the remote to the network. Runs on its own threads.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/assets.h"
#include "remote/command_gate.h"
#include "remote/remote_command.h"
#include "remote/remote_state.h"

namespace zlm::remote {

// A request as the sign-in routes see it, and their answer (kept free of the HTTP library).
struct HttpRequestInfo {
  std::string method;
  std::string target;
  std::map<std::string, std::string> query;
  IpAddr peer;
  // The browser's fetch metadata (Sec-Fetch-Site, Sec-Fetch-Dest); empty when not sent.
  std::string fetch_site, fetch_dest;
};
struct HttpAnswer {
  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};
using RouteHandler = std::function<HttpAnswer(const HttpRequestInfo&)>;

// The sign-in hand-over (sign_in.h); a route without a handler answers 404. Peers that are not
// on this machine get 403 before anything else.
struct SignInRoutes {
  RouteHandler captcha;        // "/captcha"
  RouteHandler auth_callback;  // "/auth/callback"
  RouteHandler auth_deliver;   // "/auth/deliver"
};

struct LanServerOptions {
  std::uint16_t port = kLanRemotePort;
  int bind_attempts = 50;
  std::chrono::milliseconds bind_retry{100};
  std::chrono::milliseconds request_timeout{10'000};  // to read one request, or write one answer
  std::chrono::milliseconds idle_timeout{60'000};     // a kept-alive connection with no request
  // A connection that has not completed a request yet gets less: slow clients leave sooner.
  std::chrono::milliseconds first_request_timeout{5'000};
  // Open connections per address, its phone sessions included: more are closed at once.
  std::size_t max_connections_per_address = 16;
  // New connections an address may open: past the rate they are closed before a byte is read.
  double new_connections_per_second = 8;
  double new_connections_burst = 32;
  // The clock that rate is counted on (a test moves its own).
  std::function<std::chrono::steady_clock::time_point()> arrivals_clock = std::chrono::steady_clock::now;
  // Phone sessions per address and over all: an upgrade past either answers 503.
  std::size_t max_phone_sessions_per_address = 8;
  std::size_t max_phone_sessions = 64;
  // Open HTTP connections over all addresses. A newcomer past it closes the connection that has
  // waited longest for its first request, so slow clients from many addresses can neither keep
  // the page from a phone nor spend the process's descriptors.
  std::size_t max_connections = 256;
  std::chrono::milliseconds drain_deadline{3'000};  // then open HTTP connections are closed
  std::chrono::milliseconds ping_interval{20'000};
  int missed_pongs = 2;  // a phone missing this many is dropped
  std::size_t max_phone_message = kMaxPhoneMessage;
  std::size_t max_phone_message_frames = kMaxPhoneMessageFrames;
  // Each frame a phone sends counts against these, pings and continuation frames included.
  CommandBudget phone_commands;
  ConsoleBudget console_commands;
  // The clock both are counted on, and a flooding phone's let-go (a test moves its own).
  std::function<std::chrono::steady_clock::time_point()> commands_clock = std::chrono::steady_clock::now;
  unsigned threads = 0;  // 0: one per core
  // Receives each log line without its line break; default: stdout, or stderr when `error`.
  std::function<void(bool error, const std::string& line)> log;
  std::optional<std::string_view> phone_page;  // default: the page built into the program
  // Hands the freed pages back once the last HTTP connection of a burst has gone (default:
  // malloc_trim). Only for a server with a process of its own: in the program it walks the whole
  // program's heap under the allocator's locks, the window's thread waiting, for up to a second.
  std::function<void()> return_freed_memory = default_return_freed_memory;
  static void default_return_freed_memory();
  SignInRoutes sign_in;
};

// The server's paths. A font path carries its file name, still percent-encoded.
enum class Route { None, Home, Ws, Check, AuthCallback, Captcha, AuthDeliver, Font };
struct RouteMatch {
  Route route = Route::None;
  std::string_view font;
};
RouteMatch route_of(std::string_view path);

// Decodes "a=1&b=x%20y" (also "+" as a space). nullopt on a malformed escape, NUL or bad UTF-8.
std::optional<std::map<std::string, std::string>> decode_query(std::string_view query);

class LanServer {
 public:
  LanServer(std::shared_ptr<RemoteState> state, AssetTable assets, LanServerOptions options = {});
  ~LanServer();
  LanServer(const LanServer&) = delete;
  LanServer& operator=(const LanServer&) = delete;

  // Runs the server on its own threads and returns at once.
  void start();
  // Runs the server on this thread (and its helpers) until it gives up for the run.
  void run();
  // Cancels everything still running (connections drop) and joins the threads.
  void stop();
  // True once the server has given up (failed to bind, or a serving error).
  bool stopped() const;
  // The runtime's socket records made at start, before any connection (see start()).
  std::size_t socket_records_reserved() const;
  // How many times the listener woke with connections to take (each takes what is queued).
  std::size_t accept_rounds() const;

  struct Impl;  // the one file that includes the network library defines it

 private:
  std::shared_ptr<Impl> impl_;
};

// Raises the process's soft limit of descriptors to what the hard one allows (at most 16,384) and
// answers the HTTP connections the server may hold within it (see max_connections).
std::size_t connection_budget();
// The phone sessions within the same limit. With the connections they take at most 5/16 of it:
// the rest stays for the program's own files, windows and web processes.
std::size_t phone_session_budget();

// The program's own server: connections and sessions within the budgets above, and no trimming of
// the program's heap (see return_freed_memory).
LanServerOptions program_server_options(std::uint16_t port);

// Body of the LAN-server thread that the setup hook starts (detached) once per run.
void remote_server_thread(std::shared_ptr<RemoteState> state, AssetTable assets, std::uint16_t port = kLanRemotePort,
                          SignInRoutes sign_in = {});

}  // namespace zlm::remote
