#pragma once
// The LAN remote's shared state: PIN and its generation, phone sessions, failed PIN checks per
// address, the state broadcast to phones and the flag that opens the server to the network.
// Shared by the commands (event-loop thread) and the LAN server.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/events.h"
#include "remote/broadcast.h"

namespace zlm::remote {

inline constexpr std::size_t kStateChannelCapacity = 64;
inline constexpr std::uint16_t kLanRemotePort = 7878;
inline constexpr std::string_view kPinChangedMessage = R"({"type":"pin-changed"})";

// An IP address as bytes: 4 for IPv4, 16 for IPv6.
struct IpAddr {
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{};
  auto operator<=>(const IpAddr&) const = default;
  static std::optional<IpAddr> parse(std::string_view text);
  std::string to_string() const;
  bool is_loopback() const;  // 127.0.0.0/8, ::1 and the IPv4-mapped form of 127/8
};

// IPv4 is its own key; IPv4-mapped IPv6 counts as the IPv4 address; other IPv6 by its /64.
IpAddr lockout_key(const IpAddr& ip);

struct FailedAttempt {
  std::uint32_t failures = 0;
  std::chrono::steady_clock::time_point last_failure{};
};

enum class PinCheck { Accepted = 0, WrongPin = 1, LockedOut = 2 };

inline constexpr std::uint32_t kMaxFailures = 5;  // the sixth check is refused
inline constexpr std::chrono::seconds kLockoutDuration{60};
// Over all addresses: once more wrong PINs than this arrive within a window, every address not yet
// admitted is refused for a minute, as long as the phone's "wait a minute" says; the wrong PINs
// are still counted for the rest of their window. A guesser holding any number of addresses then
// needs over eleven hours on average for 10,000 PINs.
inline constexpr std::size_t kGlobalFailureBudget = 10;
inline constexpr std::chrono::seconds kGlobalWindow{90};
inline constexpr std::chrono::seconds kGlobalLockout{60};
inline constexpr std::size_t kPruneAbove = 256;
inline constexpr std::size_t kMaxTrackedAddresses = 4096;
// Told to the pages the first time the budget is spent in a window.
inline constexpr std::string_view kPinGuessingEvent = "remote-pin-guessing";

// One object for the whole run; every verb is safe from any thread.
class RemoteState {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  RemoteState(std::shared_ptr<EventSink> sink, std::shared_ptr<BroadcastChannel> state_tx);

  // The LAN-remote command bodies. None can fail; decoding `payload` is the dispatcher's.
  nlohmann::json get_pin() const;   // the PIN as a JSON string
  nlohmann::json regenerate_pin();  // the new PIN as a JSON string
  nlohmann::json open_lan();        // null
  // null; for the console's word that its library changed (`kLibraryChanged`), the count of
  // phones connected.
  nlohmann::json push_state(std::string payload);

  // The server's side: PIN checks with the lockout, and the phone sessions.
  PinCheck check_pin(const IpAddr& ip, const std::optional<std::string>& pin);
  // Registers a phone session made under `generation`; returns its client id.
  std::uint64_t register_client(std::uint64_t generation);
  void unregister_client(std::uint64_t id);
  // Recounts the sessions of the current generation and tells the pages.
  void update_connected_count();
  std::unique_ptr<BroadcastReceiver> subscribe();
  // Hands a phone's command to the pages ("remote-cmd"); false without a sink.
  bool forward_command(const nlohmann::json& command);
  // A new phone's ask for the whole state, answered for that phone alone: the last full state the
  // console pushed and the delta after it, with what `rx` had not read yet dropped in their favour
  // (all but a PIN change, which `out` keeps). False while there is none: the console must answer.
  bool latest_state(BroadcastReceiver& rx, std::vector<Message>& out);
  // A phone's message dropped for coming past its session's rate.
  void count_dropped_command() { ++dropped_commands_; }
  std::uint64_t dropped_commands() const { return dropped_commands_.load(); }

  std::uint64_t pin_generation() const { return pin_generation_.load(); }
  std::size_t connected_count() const { return connected_count_.load(); }
  std::size_t client_count() const;
  std::map<IpAddr, FailedAttempt> failed_attempts() const;  // a copy
  bool guessing_lockout() const;                            // the budget over all addresses is spent
  LanOpenFlag& lan_open() { return lan_open_; }
  void set_clock(Clock now) { now_ = std::move(now); }  // tests

 private:
  std::shared_ptr<EventSink> sink_;
  std::shared_ptr<BroadcastChannel> state_tx_;
  std::atomic<std::size_t> connected_count_{0};
  std::atomic<std::uint64_t> dropped_commands_{0};

  mutable std::mutex pin_mu_;
  std::string current_pin_;
  std::atomic<std::uint64_t> pin_generation_{0};

  // Also serialises the recount with its event, so the last event carries the current count.
  mutable std::mutex clients_mu_;
  std::map<std::uint64_t, std::uint64_t> clients_;  // client id -> generation at registration
  std::atomic<std::uint64_t> next_client_id_{0};

  mutable std::mutex failed_mu_;
  std::map<IpAddr, FailedAttempt> failed_attempts_;
  std::vector<std::chrono::steady_clock::time_point> recent_failures_;  // all addresses, oldest first
  std::optional<std::chrono::steady_clock::time_point> global_locked_since_;
  std::set<IpAddr> admitted_;  // addresses that gave this PIN; they pass a global lockout
  void prune_failures(std::chrono::steady_clock::time_point now);

  LanOpenFlag lan_open_;

  // The last full state and the delta after it, while any phone is connected. Held while a push
  // is sent, so that a phone's copy and what its receiver gets next never overlap.
  std::mutex latest_mu_;
  Message latest_full_, latest_delta_;

  Clock now_ = [] { return std::chrono::steady_clock::now(); };
};

std::shared_ptr<RemoteState> new_remote_state(std::shared_ptr<EventSink> sink,
                                              std::shared_ptr<BroadcastChannel> state_tx);

// Four decimal digits, leading zeros kept, from the system's cryptographic random source.
std::string generate_pin();

}  // namespace zlm::remote
