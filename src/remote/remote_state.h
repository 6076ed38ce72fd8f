#pragma once
// The LAN remote's shared state: PIN and its generation, phone sessions, failed PIN checks per
// address, the state broadcast to phones and the flag that opens the server to the network.
// One object for the whole run, shared by the commands (event-loop thread) and the LAN server.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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

inline constexpr std::uint32_t kMaxFailures = 5;                  // the sixth check is refused
inline constexpr std::chrono::seconds kLockoutDuration{60};

struct RemoteState {
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  std::shared_ptr<EventSink> sink;
  std::shared_ptr<BroadcastChannel> state_tx;
  std::atomic<std::size_t> connected_count{0};

  std::mutex pin_mu;
  std::string current_pin;
  std::atomic<std::uint64_t> pin_generation{0};

  // Also serialises the recount with its event, so the last event carries the current count.
  std::mutex clients_mu;
  std::map<std::uint64_t, std::uint64_t> clients;  // client id -> generation at registration
  std::atomic<std::uint64_t> next_client_id{0};

  std::mutex failed_mu;
  std::map<IpAddr, FailedAttempt> failed_attempts;

  LanOpenFlag lan_open;

  Clock now = [] { return std::chrono::steady_clock::now(); };  // injectable for tests
};

std::shared_ptr<RemoteState> new_remote_state(std::shared_ptr<EventSink> sink,
                                              std::shared_ptr<BroadcastChannel> state_tx);

// Four decimal digits, leading zeros kept, from the system's cryptographic random source.
std::string generate_pin();

// Strips Unicode White_Space from both ends of UTF-8 text.
std::string_view trim_unicode_space(std::string_view s);

PinCheck check_pin(RemoteState& state, const IpAddr& ip, const std::optional<std::string>& pin);

void update_connected_count(RemoteState& state);

// Session bookkeeping used by the phone connections: register returns the client id.
std::uint64_t register_client(RemoteState& state, std::uint64_t generation);
void unregister_client(RemoteState& state, std::uint64_t id);

// The four LAN-remote command bodies. None can fail; decoding `payload` is the dispatcher's.
nlohmann::json get_remote_pin(RemoteState& state);         // the PIN as a JSON string
nlohmann::json regenerate_remote_pin(RemoteState& state);  // the new PIN as a JSON string
nlohmann::json remote_open_lan(RemoteState& state);        // null
nlohmann::json remote_push_state(RemoteState& state, std::string payload);  // null

}  // namespace zlm::remote
