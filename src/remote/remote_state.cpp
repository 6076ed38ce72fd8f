/*
 * Checks PINs and limits guessing, counts phone sessions, and relays the console's state to the
 * phones over a broadcast channel. Sessions are registered under a PIN generation, and
 * regenerate_pin raises it so that older sessions stop counting. push_state keeps the last full
 * state and delta it sent, which latest_state hands to a phone that joins later. The PIN, the
 * failures, the sessions and the kept state each have their own mutex; of these four, only
 * clients_mu_ and latest_mu_ are ever held together, in unregister_client.
 */
#include "remote/remote_state.h"

#include <arpa/inet.h>

#include <cstdio>
#include <stdexcept>

#include "core/random.h"
#include "core/utf8.h"
#include "remote/command_gate.h"

namespace zlm::remote {

std::optional<IpAddr> IpAddr::parse(std::string_view text) {
  // inet_pton needs a terminated string, which a view does not promise. IPv4 fills only bytes 0 to
  // 3 and leaves the rest zero, so equal addresses compare equal.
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

// True for the ::ffff:a.b.c.d form: ten zero bytes, two of 0xFF, then the IPv4 address in bytes 12
// to 15.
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

RemoteState::RemoteState(std::shared_ptr<EventSink> sink, std::shared_ptr<BroadcastChannel> state_tx)
    : sink_(std::move(sink)), state_tx_(std::move(state_tx)), current_pin_(generate_pin()) {}

std::shared_ptr<RemoteState> new_remote_state(std::shared_ptr<EventSink> sink,
                                              std::shared_ptr<BroadcastChannel> state_tx) {
  return std::make_shared<RemoteState>(std::move(sink), std::move(state_tx));
}

std::string generate_pin() {
  // Rejection sampling keeps every PIN equally likely.
  constexpr std::uint32_t kLimit = 4294960000u;  // largest multiple of 10000 below 2^32
  // A draw of 4294960007 is thrown away and made again; a draw of 1230042 leaves 42 and is written
  // as "0042".
  std::uint32_t v;
  do random_bytes(&v, sizeof v);
  while (v >= kLimit);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04u", static_cast<unsigned>(v % 10000));
  return buf;
}

static std::chrono::steady_clock::duration elapsed(std::chrono::steady_clock::time_point from,
                                                   std::chrono::steady_clock::time_point to) {
  auto d = to - from;
  return d < std::chrono::steady_clock::duration::zero() ? std::chrono::steady_clock::duration::zero() : d;
}

// The caller must hold failed_mu_. recent_failures_ is in order of time, so dropping from the
// front can stop at the first entry still inside the window.
void RemoteState::prune_failures(std::chrono::steady_clock::time_point now) {
  while (!recent_failures_.empty() && elapsed(recent_failures_.front(), now) >= kGlobalWindow)
    recent_failures_.erase(recent_failures_.begin());
  if (global_locked_since_ && elapsed(*global_locked_since_, now) >= kGlobalLockout) global_locked_since_.reset();
  // A few stale counts below five are kept as they are; a table grown by many addresses drops every
  // entry whose last failure is older than a lockout.
  if (failed_attempts_.size() <= kPruneAbove) return;
  for (auto it = failed_attempts_.begin(); it != failed_attempts_.end();) {
    if (elapsed(it->second.last_failure, now) >= kLockoutDuration)
      it = failed_attempts_.erase(it);
    else
      ++it;
  }
}

// Looks at the address's own lockout, then the global one, and only then at the PIN, so a
// locked-out address is refused even with the right PIN. The PIN is copied out under pin_mu_
// first, which keeps the two mutexes from nesting.
PinCheck RemoteState::check_pin(const IpAddr& ip, const std::optional<std::string>& pin) {
  std::string expected;
  {
    std::lock_guard lk(pin_mu_);
    expected = current_pin_;
  }
  bool tell_pages = false;
  PinCheck result;
  {
    std::lock_guard lk(failed_mu_);
    auto now = now_();
    auto key = lockout_key(ip);
    prune_failures(now);
    bool admitted = admitted_.count(key) != 0;
    auto it = failed_attempts_.find(key);
    if (it != failed_attempts_.end() && it->second.failures >= kMaxFailures) {
      // A refused check leaves last_failure alone, so the lockout ends 60 seconds after the fifth
      // wrong PIN however often the phone asks meanwhile.
      if (elapsed(it->second.last_failure, now) < kLockoutDuration) return PinCheck::LockedOut;
      failed_attempts_.erase(it);
    }
    // While the budget is spent every unadmitted address is refused, right PIN or wrong: any other
    // answer would tell the guesser its guess was wrong.
    if (global_locked_since_ && !admitted) return PinCheck::LockedOut;
    if (pin && utf8::trim_white_space(*pin) == expected) {
      failed_attempts_.erase(key);
      admitted_.insert(key);
      return PinCheck::Accepted;
    }
    // At 4096 tracked addresses a new one pushes out the entry that failed longest ago, which
    // bounds the map's size.
    if (failed_attempts_.size() >= kMaxTrackedAddresses && !failed_attempts_.count(key)) {
      auto oldest = failed_attempts_.begin();
      for (auto j = failed_attempts_.begin(); j != failed_attempts_.end(); ++j)
        if (j->second.last_failure < oldest->second.last_failure) oldest = j;
      failed_attempts_.erase(oldest);
    }
    auto& entry = failed_attempts_.try_emplace(key, FailedAttempt{0, now}).first->second;
    ++entry.failures;
    entry.last_failure = now;
    recent_failures_.push_back(now);
    // The eleventh failure within 90 seconds starts the global lockout, yet is itself answered
    // WrongPin. With eleven in the first second, the lockout ends near second 61 while they still
    // count, so a wrong PIN at second 65 starts another.
    if (recent_failures_.size() > kGlobalFailureBudget && !global_locked_since_) {
      global_locked_since_ = now;
      tell_pages = true;
    }
    result = PinCheck::WrongPin;
  }
  // Emitted after failed_mu_ is released, so a slow sink holds up no other PIN check.
  if (tell_pages && sink_) {
    try {
      sink_->emit(std::string(kPinGuessingEvent), nullptr);
    } catch (...) {
    }
  }
  return result;
}

bool RemoteState::guessing_lockout() const {
  std::lock_guard lk(failed_mu_);
  // The time is compared here because only check_pin prunes, so an expired start may still be
  // stored.
  return global_locked_since_ && elapsed(*global_locked_since_, now_()) < kGlobalLockout;
}

void RemoteState::update_connected_count() {
  auto gen = pin_generation_.load();
  // The emit stays under the lock: overlapping recounts then deliver their events in order.
  std::lock_guard lk(clients_mu_);
  std::size_t n = 0;
  for (auto& [id, g] : clients_)
    if (g == gen) ++n;
  connected_count_.store(n);
  if (sink_) {
    try {
      sink_->emit("remote-connected-count", n);
    } catch (...) {
    }
  }
}

std::uint64_t RemoteState::register_client(std::uint64_t generation) {
  auto id = next_client_id_.fetch_add(1);
  std::lock_guard lk(clients_mu_);
  clients_[id] = generation;
  return id;
}

void RemoteState::unregister_client(std::uint64_t id) {
  std::lock_guard lk(clients_mu_);
  clients_.erase(id);
  // With no phone the console pushes no full state, so the one kept would go stale.
  if (clients_.empty()) {
    // Takes latest_mu_ while holding clients_mu_. push_state reads the count from an atomic, so it
    // never takes the two in the opposite order, which could deadlock.
    std::lock_guard lk2(latest_mu_);
    latest_full_.reset();
    latest_delta_.reset();
  }
}

bool RemoteState::latest_state(BroadcastReceiver& rx, std::vector<Message>& out) {
  std::lock_guard lk(latest_mu_);
  // This return comes before the drain, so `rx` then still has all its messages.
  if (!latest_full_) return false;
  Message m;
  while (rx.try_recv(m) == BroadcastReceiver::Status::Ok)
    if (*m == kPinChangedMessage) out.push_back(m);
  out.push_back(latest_full_);
  if (latest_delta_) out.push_back(latest_delta_);
  return true;
}

std::size_t RemoteState::client_count() const {
  std::lock_guard lk(clients_mu_);
  return clients_.size();
}

std::map<IpAddr, FailedAttempt> RemoteState::failed_attempts() const {
  std::lock_guard lk(failed_mu_);
  return failed_attempts_;
}

std::unique_ptr<BroadcastReceiver> RemoteState::subscribe() { return state_tx_->subscribe(); }

bool RemoteState::forward_command(const nlohmann::json& command) {
  if (!sink_) return false;
  sink_->emit("remote-cmd", command);
  return true;
}

nlohmann::json RemoteState::get_pin() const {
  std::lock_guard lk(pin_mu_);
  return current_pin_;
}

// The generation goes up before the recount, so three phones signed in under the old PIN no longer
// count in the event. The message goes out last, when the new PIN is in force and the old
// failures, lockout and admissions have been cleared.
nlohmann::json RemoteState::regenerate_pin() {
  std::string p = generate_pin();
  {
    std::lock_guard lk(pin_mu_);
    current_pin_ = p;
  }
  {
    std::lock_guard lk(failed_mu_);
    failed_attempts_.clear();
    recent_failures_.clear();
    global_locked_since_.reset();
    admitted_.clear();
  }
  pin_generation_.fetch_add(1);
  update_connected_count();
  state_tx_->send(std::string(kPinChangedMessage));
  return p;
}

nlohmann::json RemoteState::open_lan() {
  lan_open_.set_true();
  return nullptr;
}

nlohmann::json RemoteState::push_state(std::string payload) {
  constexpr std::string_view kDeltaPrefix = R"({"type":"delta")";
  std::lock_guard lk(latest_mu_);
  if (payload == kLibraryChanged) {
    // The next ask goes to the console, which builds it anew; a phone counted already is sent
    // one by the console when it hears of it here.
    latest_full_.reset();
    latest_delta_.reset();
    return connected_count_.load();
  }
  auto kept = std::make_shared<const std::string>(std::move(payload));
  // A new full state drops the delta, which belonged to the one before. A delta replaces the
  // previous delta without being merged, so latest_state adds at most these two messages.
  if (is_full_state(*kept)) {
    latest_full_ = kept;
    latest_delta_.reset();
  } else if (kept->starts_with(kDeltaPrefix)) {
    latest_delta_ = kept;
  }
  if (state_tx_->send(kept) == 0) {
    // Nobody reads it: nothing to keep for a phone's ask either.
    latest_full_.reset();
    latest_delta_.reset();
  }
  return nullptr;
}

}  // namespace zlm::remote
