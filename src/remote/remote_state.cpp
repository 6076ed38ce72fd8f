#include "remote/remote_state.h"

#include <arpa/inet.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "core/utf8.h"

namespace zlm::remote {

std::optional<IpAddr> IpAddr::parse(std::string_view text) {
  std::string s(text);
  IpAddr a;
  if (inet_pton(AF_INET, s.c_str(), a.bytes.data()) == 1) return a;
  a.v6 = true;
  if (inet_pton(AF_INET6, s.c_str(), a.bytes.data()) == 1) return a;
  return std::nullopt;
}

std::string IpAddr::to_string() const {
  char buf[INET6_ADDRSTRLEN] = {};
  inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), buf, sizeof buf);
  return buf;
}

static bool is_v4_mapped(const IpAddr& ip) {
  if (!ip.v6) return false;
  for (int i = 0; i < 10; ++i)
    if (ip.bytes[i] != 0) return false;
  return ip.bytes[10] == 0xFF && ip.bytes[11] == 0xFF;
}

bool IpAddr::is_loopback() const {
  if (!v6) return bytes[0] == 127;
  if (is_v4_mapped(*this)) return bytes[12] == 127;
  for (int i = 0; i < 15; ++i)
    if (bytes[i] != 0) return false;
  return bytes[15] == 1;
}

IpAddr lockout_key(const IpAddr& ip) {
  IpAddr k;
  if (!ip.v6) {
    k.bytes = ip.bytes;
    for (int i = 4; i < 16; ++i) k.bytes[i] = 0;
    return k;
  }
  if (is_v4_mapped(ip)) {
    for (int i = 0; i < 4; ++i) k.bytes[i] = ip.bytes[12 + i];
    return k;
  }
  k.v6 = true;
  for (int i = 0; i < 8; ++i) k.bytes[i] = ip.bytes[i];
  return k;
}

std::shared_ptr<RemoteState> new_remote_state(std::shared_ptr<EventSink> sink,
                                              std::shared_ptr<BroadcastChannel> state_tx) {
  auto s = std::make_shared<RemoteState>();
  s->sink = std::move(sink);
  s->state_tx = std::move(state_tx);
  s->current_pin = generate_pin();
  return s;
}

std::string generate_pin() {
  // Rejection sampling keeps every PIN equally likely.
  constexpr std::uint32_t kLimit = 4294960000u;  // largest multiple of 10000 below 2^32
  std::uint32_t v;
  for (;;) {
    ssize_t n = getrandom(&v, sizeof v, 0);
    if (n == static_cast<ssize_t>(sizeof v)) {
      if (v < kLimit) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    throw std::runtime_error("the system's random source failed");
  }
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04u", static_cast<unsigned>(v % 10000));
  return buf;
}

std::string_view trim_unicode_space(std::string_view s) { return utf8::trim_white_space(s); }

PinCheck check_pin(RemoteState& state, const IpAddr& ip, const std::optional<std::string>& pin) {
  std::string expected;
  {
    std::lock_guard lk(state.pin_mu);
    expected = state.current_pin;
  }
  std::lock_guard lk(state.failed_mu);
  auto now = state.now();
  auto key = lockout_key(ip);
  auto it = state.failed_attempts.find(key);
  if (it != state.failed_attempts.end() && it->second.failures >= kMaxFailures) {
    auto since = now - it->second.last_failure;
    if (since < std::chrono::steady_clock::duration::zero()) since = {};
    if (since < kLockoutDuration) return PinCheck::LockedOut;
    state.failed_attempts.erase(it);
  }
  if (pin && trim_unicode_space(*pin) == expected) {
    state.failed_attempts.erase(key);
    return PinCheck::Accepted;
  }
  auto& entry = state.failed_attempts.try_emplace(key, FailedAttempt{0, now}).first->second;
  ++entry.failures;
  entry.last_failure = now;
  return PinCheck::WrongPin;
}

void update_connected_count(RemoteState& state) {
  auto gen = state.pin_generation.load();
  // The emit stays under the lock: overlapping recounts then deliver their events in order.
  std::lock_guard lk(state.clients_mu);
  std::size_t n = 0;
  for (auto& [id, g] : state.clients)
    if (g == gen) ++n;
  state.connected_count.store(n);
  if (state.sink) {
    try {
      state.sink->emit("remote-connected-count", n);
    } catch (...) {
    }
  }
}

std::uint64_t register_client(RemoteState& state, std::uint64_t generation) {
  auto id = state.next_client_id.fetch_add(1);
  std::lock_guard lk(state.clients_mu);
  state.clients[id] = generation;
  return id;
}

void unregister_client(RemoteState& state, std::uint64_t id) {
  std::lock_guard lk(state.clients_mu);
  state.clients.erase(id);
}

nlohmann::json get_remote_pin(RemoteState& state) {
  std::lock_guard lk(state.pin_mu);
  return state.current_pin;
}

nlohmann::json regenerate_remote_pin(RemoteState& state) {
  std::string p = generate_pin();
  {
    std::lock_guard lk(state.pin_mu);
    state.current_pin = p;
  }
  {
    std::lock_guard lk(state.failed_mu);
    state.failed_attempts.clear();
  }
  state.pin_generation.fetch_add(1);
  update_connected_count(state);
  state.state_tx->send(std::string(kPinChangedMessage));
  return p;
}

nlohmann::json remote_open_lan(RemoteState& state) {
  state.lan_open.set_true();
  return nullptr;
}

nlohmann::json remote_push_state(RemoteState& state, std::string payload) {
  state.state_tx->send(std::move(payload));
  return nullptr;
}

}  // namespace zlm::remote
