#pragma once
// How much one phone may ask of the console. A person taps a few times a second: a phone's
// frames (each of a message's, and pings and pongs) past a rate and a burst well above that are
// dropped and counted, and a phone that keeps sending past it is let go. A full state (megabytes
// with the built-in library) is asked for one at a time: asks while one is on its way are
// answered by that one. Pure: the session gives the time and acts on the verdicts.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/token_bucket.h"
#include "remote/remote_state.h"

namespace zlm::remote {

struct CommandBudget {
  double per_second = 20;  // sustained
  double burst = 40;       // at once, after a quiet spell
  // Dropping for this long, with no gap of `quiet` between two drops, ends the session.
  std::chrono::milliseconds sustained{3000};
  std::chrono::milliseconds quiet{1000};
  // A full state asked for and never sent (the remote switched off) stops holding back the next ask.
  std::chrono::milliseconds full_state_wait{30'000};
};

enum class CommandVerdict { Pass, Drop, Close };

class CommandGate {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  explicit CommandGate(const CommandBudget& budget = {});

  // Each frame from the phone, before it is looked at.
  CommandVerdict admit(time_point now);
  // A "request-state" that passed: true to hand it on, false when the one before is still on its way.
  bool ask_full_state(time_point now);
  // Each text sent to the phone: a full state answers the ask.
  void sent(std::string_view text);
  // An ask that passed here and was dropped further on: the next one is handed on.
  void ask_dropped() { asked_at_.reset(); }

  std::uint64_t dropped() const { return dropped_; }
  std::uint64_t coalesced() const { return coalesced_; }

 private:
  CommandBudget budget_;
  TokenBucket bucket_;
  std::optional<time_point> excess_since_, last_drop_, asked_at_;
  std::uint64_t dropped_ = 0, coalesced_ = 0;
};

// What the phones' commands may cost the console together. Each session's gate counts messages;
// this counts the console's work, over every session of one address and over all of them: a
// step is cheap, a song list dearer, a Bible chapter (a whole song built from it) or a full state
// (the whole library) much dearer. One address gets a share of the whole, so it takes several
// to spend it. Safe from any thread.
struct ConsoleBudget {
  double per_second = 40;  // over all sessions
  double burst = 80;
  double address_share = 0.5;  // of both, for the sessions of one address
};

// The cost of a command by its name: 1 for a step, more for what makes the console build much.
double command_cost(std::string_view cmd);

class ConsoleGate {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  explicit ConsoleGate(const ConsoleBudget& budget = {});

  // True when a command of `cost` from `address` may reach the console now (and counts it).
  bool admit(const IpAddr& address, double cost, time_point now);

 private:
  ConsoleBudget budget_;
  std::mutex mu_;
  TokenBucket all_;
  std::map<IpAddr, TokenBucket> per_address_;
};

// The console writes the full state with its `type` first (the phones' cache reads it so too).
inline constexpr std::string_view kFullStatePrefix = R"({"type":"initial")";
inline bool is_full_state(std::string_view text) { return text.starts_with(kFullStatePrefix); }
// The console's word that its library changed while it counted no phone: the full state kept
// for a new phone's ask is out of date. For the host alone; no phone is sent it.
inline constexpr std::string_view kLibraryChanged = R"({"type":"library-changed"})";

}  // namespace zlm::remote
