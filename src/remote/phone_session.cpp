// A phone's WebSocket session (see phone_session.h).
#include "remote/phone_session.h"

#include "remote/remote_command.h"

namespace zlm::remote {

void PhoneSessions::add(PhoneSession* s, std::weak_ptr<PhoneSession> w) {
  std::lock_guard lk(mu_);
  sessions_[s] = std::move(w);
}

void PhoneSessions::remove(PhoneSession* s) {
  std::lock_guard lk(mu_);
  sessions_.erase(s);
}

bool PhoneSessions::reserve(const IpAddr& address, std::size_t per_address, std::size_t total) {
  std::lock_guard lk(mu_);
  auto& n = places_[address];
  if (n >= per_address || places_taken_ >= total) {
    if (n == 0) places_.erase(address);
    return false;
  }
  ++n;
  ++places_taken_;
  return true;
}

void PhoneSessions::release(const IpAddr& address) {
  std::lock_guard lk(mu_);
  auto it = places_.find(address);
  if (it == places_.end()) return;
  --places_taken_;
  if (--it->second == 0) places_.erase(it);
}

std::size_t PhoneSessions::held(const IpAddr& address) {
  std::lock_guard lk(mu_);
  auto it = places_.find(address);
  return it == places_.end() ? 0 : it->second;
}

void PhoneSessions::unhook_all() {
  std::vector<std::shared_ptr<PhoneSession>> live;
  {
    std::lock_guard lk(mu_);
    for (auto& [p, w] : sessions_)
      if (auto s = w.lock()) live.push_back(s);
  }
  for (auto& s : live) s->unhook();
  live.clear();
  std::lock_guard lk(mu_);
  sessions_.clear();
}

PhoneSession::PhoneSession(std::shared_ptr<RemoteState> state, std::shared_ptr<PhoneSessions> sessions,
                           PhoneLimits limits, beast::tcp_stream stream, IpAddr address)
    : state_(std::move(state)),
      sessions_(std::move(sessions)),
      limits_(limits),
      ws_(std::move(stream)),
      ex_(ws_.get_executor()),
      wake_(ex_),
      ping_(ex_),
      gate_(limits_.commands),
      address_(address) {}

PhoneSession::~PhoneSession() { sessions_->release(address_); }

void PhoneSession::unhook() {
  if (rx_) rx_->set_waker(nullptr);
}

awaitable<void> PhoneSession::start(http::request<http::string_body> req) {
  auto self = shared_from_this();
  beast::get_lowest_layer(ws_).expires_never();
  websocket::stream_base::timeout t{};
  t.handshake_timeout = std::chrono::seconds(5);  // also bounds the closing handshake
  t.idle_timeout = websocket::stream_base::none();
  t.keep_alive_pings = false;
  ws_.set_option(t);
  ws_.auto_fragment(false);
  ws_.read_message_max(limits_.max_message);
  ws_.next_layer().on_frame([this](const FrameHeader& h) { return admit_frame(h); });
  ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
    if (kind == websocket::frame_type::pong) {
      awaiting_pong_ = false;
      missed_ = 0;
    }
  });
  auto [ec] = co_await ws_.async_accept(req, nothrow);
  if (ec) co_return;

  // Subscribe before counting and before the phone's first ask: what is sent from then on reaches it.
  rx_ = state_->subscribe();
  snapshot_ = state_->pin_generation();
  id_ = state_->register_client(snapshot_);
  sessions_->add(this, self);
  state_->update_connected_count();
  std::weak_ptr<PhoneSession> weak = self;
  rx_->set_waker([weak, ex = ex_] {
    net::post(ex, [weak] {
      if (auto s = weak.lock()) s->on_wake();
    });
  });
  net::co_spawn(ex_, forward_state_to_client(), net::detached);
  net::co_spawn(ex_, dispatch_client_commands(), net::detached);
  net::co_spawn(ex_, keep_alive(), net::detached);
}

void PhoneSession::on_wake() {
  if (ended_) return;
  // A phone that stopped reading is dropped even while a write to it is stuck.
  if (rx_->lagged()) return end();
  wake_.cancel();
}

awaitable<void> PhoneSession::forward_state_to_client() {
  auto self = shared_from_this();
  while (!ended_) {
    Message m;
    auto s = BroadcastReceiver::Status::Ok;
    if (!direct_.empty()) {
      m = std::move(direct_.front());
      direct_.pop_front();
    } else {
      s = rx_->try_recv(m);
    }
    if (s == BroadcastReceiver::Status::Empty) {
      wake_.expires_at(std::chrono::steady_clock::time_point::max());
      co_await wake_.async_wait(nothrow);
      continue;
    }
    if (s != BroadcastReceiver::Status::Ok) break;
    if (stale()) {
      co_await ws_.async_close(websocket::close_code::none, nothrow);
      break;
    }
    ws_.text(true);
    auto [ec, n] = co_await ws_.async_write(net::buffer(*m), nothrow);
    if (ec) break;
    gate_.sent(*m);
  }
  end();
}

awaitable<void> PhoneSession::dispatch_client_commands() {
  auto self = shared_from_this();
  while (!ended_) {
    beast::flat_buffer buf;
    auto [ec, n] = co_await ws_.async_read(buf, nothrow);
    if (ec || ended_ || stale()) break;
    // Its frames were counted as they came (admit_frame): a flood costs a count, not a parse, and
    // never reaches the console.
    const bool dropped = dropped_messages_.empty() || dropped_messages_.front();
    if (!dropped_messages_.empty()) dropped_messages_.pop_front();
    if (dropped) continue;
    const auto now = limits_.clock();
    if (!ws_.got_text()) continue;
    auto cmd = remote_command_from_text(beast::buffers_to_string(buf.data()));
    if (!cmd) continue;
    const std::string name = (*cmd)["cmd"].get<std::string>();
    if (name == "request-state") {
      // One full state at a time, whoever builds it: later asks wait for the one on its way, and a
      // phone asking in a loop gets no second copy of the library queued behind the first.
      if (full_state_queued() || !gate_.ask_full_state(now)) continue;
      // A phone that comes in while others are connected gets the state they have, from here:
      // the console builds nothing, and the others get nothing twice.
      std::vector<Message> mine;
      if (state_->latest_state(*rx_, mine)) {
        direct_.insert(direct_.end(), mine.begin(), mine.end());
        wake_.cancel();
        continue;
      }
    }
    if (limits_.console && !limits_.console->admit(address_, command_cost(name), now)) {
      state_->count_dropped_command();
      if (name == "request-state") gate_.ask_dropped();
      continue;
    }
    try {
      state_->forward_command(*cmd);
    } catch (...) {
    }
  }
  end();
}

bool PhoneSession::admit_frame(const FrameHeader& h) {
  if (ended_) return false;
  // A message's frames are bounded as its bytes are: empty continuation frames cost no bytes.
  if (h.data()) {
    dropped_messages_.push_back(false);
    frames_in_message_ = 1;
  } else if (h.continuation() && ++frames_in_message_ > limits_.max_message_frames) {
    return false;
  }
  // Every frame counts against the phone's rate, and all but a message's first (which its
  // command pays for) against the console's: a ping costs an answer, a frame a read.
  const auto now = limits_.clock();
  const auto verdict = gate_.admit(now);
  bool pass = verdict == CommandVerdict::Pass;
  if (pass && !h.data() && limits_.console && !limits_.console->admit(address_, 1, now)) pass = false;
  if (!pass) {
    state_->count_dropped_command();
    // A message with a frame dropped is dropped whole, once it is read.
    if ((h.data() || h.continuation()) && !dropped_messages_.empty()) dropped_messages_.back() = true;
  }
  return verdict != CommandVerdict::Close;
}

// A phone that leaves the network without closing is found by its missing pongs.
awaitable<void> PhoneSession::keep_alive() {
  auto self = shared_from_this();
  while (!ended_) {
    ping_.expires_after(limits_.ping_interval);
    co_await ping_.async_wait(nothrow);
    if (ended_) break;
    if (awaiting_pong_ && ++missed_ >= limits_.missed_pongs) break;
    awaiting_pong_ = true;
    auto [ec] = co_await ws_.async_ping(websocket::ping_data{}, nothrow);
    if (ec) break;
  }
  end();
}

void PhoneSession::end() {
  if (ended_) return;
  ended_ = true;
  rx_->set_waker(nullptr);
  beast::error_code ec;
  beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
  beast::get_lowest_layer(ws_).socket().close(ec);
  wake_.cancel();
  ping_.cancel();
  sessions_->remove(this);
  state_->unregister_client(id_);
  state_->update_connected_count();
}

}  // namespace zlm::remote
