#pragma once
// A phone's WebSocket session on the LAN server: the state broadcast out, the phone's commands in,
// and pings that find a phone gone from the network. Private to the LAN server: this header and
// lan_server.cpp are the only code that includes Boost.Beast and Asio.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include <boost/asio.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "remote/command_gate.h"
#include "remote/frame_headers.h"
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
  std::size_t max_message_frames = kMaxPhoneMessageFrames;
  std::chrono::milliseconds ping_interval{20'000};
  int missed_pongs = 2;  // a phone missing this many is dropped
  CommandBudget commands;
  std::shared_ptr<ConsoleGate> console;  // shared by every session; none: no budget over them
  // The clock both budgets and the let-go are counted on (a test moves its own).
  std::function<std::chrono::steady_clock::time_point()> clock = std::chrono::steady_clock::now;
};

// The phone's bytes on their way to the WebSocket layer, each frame's header given to `on_frame`
// as it passes: pings, pongs and continuation frames too, which that layer handles inside its own
// read. A frame refused there fails the read under way, and every read after it.
template <class Next>
class FrameWatch {
 public:
  using executor_type = typename Next::executor_type;
  using next_layer_type = Next;
  using OnFrame = std::function<bool(const FrameHeader&)>;

  explicit FrameWatch(Next next) : next_(std::move(next)) {}
  executor_type get_executor() noexcept { return next_.get_executor(); }
  Next& next_layer() noexcept { return next_; }
  const Next& next_layer() const noexcept { return next_; }
  void on_frame(OnFrame f) { on_frame_ = std::move(f); }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return net::async_compose<Token, void(beast::error_code, std::size_t)>(
        [this, buffers, started = false](auto& self, beast::error_code ec = {}, std::size_t n = 0) mutable {
          if (!started) {
            started = true;
            if (refused_) return net::post(next_.get_executor(), std::move(self));
            return next_.async_read_some(buffers, std::move(self));
          }
          if (!refused_ && n) watch(buffers, n);
          if (refused_) return self.complete(net::error::connection_aborted, 0);
          self.complete(ec, n);
        },
        token, next_);
  }
  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return next_.async_write_some(buffers, std::forward<Token>(token));
  }

 private:
  template <class Buffers>
  void watch(const Buffers& buffers, std::size_t n) {
    auto pass = [this](const FrameHeader& h) { return !on_frame_ || on_frame_(h); };
    for (auto it = net::buffer_sequence_begin(buffers); n && it != net::buffer_sequence_end(buffers); ++it) {
      const net::const_buffer b = *it;
      const std::size_t k = std::min(n, b.size());
      n -= k;
      if (!headers_.feed(static_cast<const unsigned char*>(b.data()), k, pass)) {
        refused_ = true;
        return;
      }
    }
  }

  Next next_;
  OnFrame on_frame_;
  FrameHeaders headers_;
  bool refused_ = false;
};

// The closing handshake goes to the stream below.
template <class Next, class Handler>
void async_teardown(beast::role_type role, FrameWatch<Next>& s, Handler&& handler) {
  using beast::websocket::async_teardown;
  async_teardown(role, s.next_layer(), std::forward<Handler>(handler));
}
template <class Next>
void teardown(beast::role_type role, FrameWatch<Next>& s, beast::error_code& ec) {
  using beast::websocket::teardown;
  teardown(role, s.next_layer(), ec);
}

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
  // Each frame from the phone, as its header passes: false ends the session.
  bool admit_frame(const FrameHeader& h);
  void end();

  std::shared_ptr<RemoteState> state_;
  std::shared_ptr<PhoneSessions> sessions_;
  PhoneLimits limits_;
  websocket::stream<FrameWatch<beast::tcp_stream>> ws_;
  net::any_io_executor ex_;
  net::steady_timer wake_, ping_;
  std::unique_ptr<BroadcastReceiver> rx_;
  CommandGate gate_;  // touched on the connection's strand only
  IpAddr address_;
  std::deque<Message> direct_;  // for this phone alone, before the broadcast (on the strand)
  // Each message begun and not yet read whole: whether a frame of it was dropped (on the strand).
  std::deque<bool> dropped_messages_;
  std::size_t frames_in_message_ = 0;
  std::uint64_t id_ = 0, snapshot_ = 0;
  bool ended_ = false, awaiting_pong_ = false;
  int missed_ = 0;
};

}  // namespace zlm::remote
