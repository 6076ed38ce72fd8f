#pragma once
// A phone's WebSocket session on the LAN server: the state broadcast out, the phone's commands in,
// and pings that find a phone gone from the network. Private to the LAN server: this header and
// lan_server.cpp are the only code that includes Boost.Beast and Asio.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include <boost/asio.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "remote/command_gate.h"
#include "remote/remote_command.h"
#include "remote/remote_state.h"

namespace zlm::remote {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using net::awaitable;

inline constexpr auto nothrow = net::as_tuple(net::use_awaitable);

struct PhoneLimits {
  std::size_t max_message = kMaxPhoneMessage;
  std::chrono::milliseconds ping_interval{20'000};
  int missed_pongs = 2;  // a phone missing this many is dropped
  CommandBudget commands;
  std::shared_ptr<ConsoleGate> console;  // shared by every session; none: no budget over them
};

class PhoneSession;

// The open phone sessions, so a stopping server can unhook them from the broadcast, and their
// places: each address and the whole server hold only so many.
class PhoneSessions {
 public:
  void add(PhoneSession* s, std::weak_ptr<PhoneSession> w);
  void remove(PhoneSession* s);
  // No broadcast may post into the runtime once it is gone: drops every session's waker.
  void unhook_all();

  // A place for a new session of `address`; false when it or the server has none left.
  bool reserve(const IpAddr& address, std::size_t per_address, std::size_t total);
  void release(const IpAddr& address);
  std::size_t held(const IpAddr& address);

 private:
  std::mutex mu_;
  std::map<PhoneSession*, std::weak_ptr<PhoneSession>> sessions_;
  std::map<IpAddr, std::size_t> places_;
  std::size_t places_taken_ = 0;
};

class PhoneSession : public std::enable_shared_from_this<PhoneSession> {
 public:
  // `address` holds a place reserved in `sessions`, given back when the session goes.
  PhoneSession(std::shared_ptr<RemoteState> state, std::shared_ptr<PhoneSessions> sessions, PhoneLimits limits,
               beast::tcp_stream stream, IpAddr address);
  ~PhoneSession();

  // Completes the upgrade of an admitted request and starts the loops: state out, commands in, pings.
  awaitable<void> start(http::request<http::string_body> req);
  void unhook();

 private:
  bool stale() const { return state_->pin_generation() != snapshot_; }
  bool full_state_queued() const {
    return std::any_of(direct_.begin(), direct_.end(), [](const Message& m) { return is_full_state(*m); });
  }
  void on_wake();
  awaitable<void> forward_state_to_client();
  awaitable<void> dispatch_client_commands();
  awaitable<void> keep_alive();
  void end();

  std::shared_ptr<RemoteState> state_;
  std::shared_ptr<PhoneSessions> sessions_;
  PhoneLimits limits_;
  websocket::stream<beast::tcp_stream> ws_;
  net::any_io_executor ex_;
  net::steady_timer wake_, ping_;
  std::unique_ptr<BroadcastReceiver> rx_;
  CommandGate gate_;  // touched on the connection's strand only
  IpAddr address_;
  std::deque<Message> direct_;  // for this phone alone, before the broadcast (on the strand)
  std::uint64_t id_ = 0, snapshot_ = 0;
  bool ended_ = false, awaiting_pong_ = false;
  int missed_ = 0;
};

}  // namespace zlm::remote
