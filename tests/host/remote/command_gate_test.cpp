// What one phone may ask of the console: the rate and burst, the end of a phone that keeps
// sending past them, and one full state asked for at a time. The clock is the test's.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "remote/command_gate.h"

using namespace zlm::remote;
using namespace std::chrono_literals;
using time_point = std::chrono::steady_clock::time_point;

namespace {

// Messages from `start`, one every `every`, `count` of them.
struct Spell {
  std::chrono::microseconds start, every;
  int count;
};

struct Outcome {
  int passed = 0, dropped = 0;
  std::optional<std::chrono::microseconds> first_drop, closed_at;
};

// Feeds the runs in time order and stops at the first Close, as the session does.
Outcome feed(const std::vector<Spell>& runs, CommandBudget budget = {}) {
  CommandGate gate(budget);
  const time_point t0{};
  Outcome o;
  for (const auto& r : runs) {
    for (int i = 0; i < r.count; ++i) {
      const auto at = r.start + r.every * i;
      auto v = gate.admit(t0 + at);
      if (v == CommandVerdict::Pass) {
        ++o.passed;
        continue;
      }
      ++o.dropped;
      if (!o.first_drop) o.first_drop = at;
      if (v == CommandVerdict::Close) {
        o.closed_at = at;
        EXPECT_EQ(gate.dropped(), static_cast<std::uint64_t>(o.dropped));
        return o;
      }
    }
  }
  EXPECT_EQ(gate.dropped(), static_cast<std::uint64_t>(o.dropped));
  return o;
}

constexpr std::chrono::microseconds ms(long n) { return std::chrono::milliseconds(n); }

}  // namespace

TEST(CommandGate, RateBurstAndSustainedExcess) {
  struct Row {
    const char* what;
    std::vector<Spell> runs;
    int passed, dropped;  // -1: not checked here (see below)
    bool closed;
  } rows[] = {
      {"ten taps a second for a minute", {{ms(0), ms(100), 600}}, 600, 0, false},
      {"a burst all at once", {{ms(0), 0us, 40}}, 40, 0, false},
      {"one past the burst is dropped, not closed", {{ms(0), 0us, 41}}, 40, 1, false},
      {"after the burst, a little under the rate", {{ms(0), 0us, 40}, {ms(51), ms(51), 100}}, 140, 0, false},
      {"nineteen a second keeps going", {{ms(0), 52632us, 1140}}, 1140, 0, false},
      {"a flood of a thousand a second is closed", {{ms(0), ms(1), 20'000}}, -1, -1, true},
      {"twice the rate is closed once the burst is spent", {{ms(0), ms(25), 400}}, -1, -1, true},
      // Two floods of two seconds with more than the quiet spell between: each excess ends.
      {"excess broken by a quiet second", {{ms(0), ms(1), 2000}, {ms(3200), ms(1), 2000}}, -1, -1, false},
      {"excess broken by less than a quiet second", {{ms(0), ms(1), 2000}, {ms(2500), ms(1), 2000}}, -1, -1, true},
  };
  const CommandBudget b;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    auto o = feed(r.runs);
    if (r.passed >= 0) EXPECT_EQ(o.passed, r.passed);
    if (r.dropped >= 0) EXPECT_EQ(o.dropped, r.dropped);
    EXPECT_EQ(o.closed_at.has_value(), r.closed);
    // Whatever the sender does, the console gets no more than the burst and the rate allow.
    const auto last = o.closed_at.value_or(r.runs.back().start + r.runs.back().every * (r.runs.back().count - 1));
    const double seconds = std::chrono::duration<double>(last).count();
    EXPECT_LE(o.passed, b.burst + b.per_second * seconds + 1);
    if (o.closed_at) {
      // Closed once dropping has gone on for the sustained time, not before.
      ASSERT_TRUE(o.first_drop);
      EXPECT_GE(*o.closed_at - *o.first_drop, std::chrono::microseconds(b.sustained));
      EXPECT_LE(*o.closed_at - *o.first_drop, std::chrono::microseconds(b.sustained) + 2 * b.quiet);
    }
  }
}

TEST(CommandGate, OneFullStateAskedAtATime) {
  CommandGate gate;
  const time_point t0{};
  EXPECT_TRUE(gate.ask_full_state(t0));
  EXPECT_FALSE(gate.ask_full_state(t0 + 1ms));
  EXPECT_FALSE(gate.ask_full_state(t0 + 10s));
  gate.sent(R"({"type":"delta","songId":null})");  // a delta answers nothing
  EXPECT_FALSE(gate.ask_full_state(t0 + 11s));
  gate.sent(R"({"type":"initial","songs":[],"bibleBooks":[]})");
  EXPECT_TRUE(gate.ask_full_state(t0 + 12s));
  EXPECT_EQ(gate.coalesced(), 3u);
  // A full state that never comes (the remote switched off) holds the next ask back no longer
  // than the wait.
  EXPECT_FALSE(gate.ask_full_state(t0 + 12s + CommandBudget{}.full_state_wait - 1ms));
  EXPECT_TRUE(gate.ask_full_state(t0 + 12s + CommandBudget{}.full_state_wait));
}

TEST(CommandGate, WhatCountsAsAFullState) {
  struct Row {
    const char* text;
    bool full;
  } rows[] = {
      {R"({"type":"initial","songs":[]})", true},
      {R"({"type":"initial"})", true},
      {R"({"type":"delta","songId":"s1"})", false},
      {R"({"type":"initialx"})", false},
      {R"( {"type":"initial"})", false},
      {R"({"type":"pin-changed"})", false},
      {"", false},
  };
  for (const auto& r : rows) EXPECT_EQ(is_full_state(r.text), r.full) << r.text;
}

// What the commands of every phone cost the console together: by each command's cost, an
// address's share and the whole.
TEST(ConsoleGate, CostsAddressShareAndTheWhole) {
  struct Case {
    std::string_view cmd;
    double cost;
  };
  for (const Case& c : std::vector<Case>{{"select-slide", 1},
                                         {"go-live", 1},
                                         {"stop-live", 1},
                                         {"screen-mode", 1},
                                         {"font-bump", 1},
                                         {"font-auto", 1},
                                         {"select-song", 3},
                                         {"bible-chapter", 10},
                                         {"bible-verse", 10},
                                         {"request-state", 10}})
    EXPECT_EQ(command_cost(c.cmd), c.cost) << c.cmd;

  const ConsoleBudget b{40, 80, 0.5};
  const time_point t0{};
  auto a = [](int last) { return *IpAddr::parse("127.0.1." + std::to_string(last)); };
  ConsoleGate gate(b);
  // One address spends its share (40 at once) and no more, whatever it asks.
  int chapters = 0;
  while (gate.admit(a(1), 10, t0)) ++chapters;
  EXPECT_EQ(chapters, 4);
  EXPECT_FALSE(gate.admit(a(1), 1, t0));
  // Another address has its own share; together they spend the whole (80), then nobody passes.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(gate.admit(a(2), 10, t0)) << i;
  EXPECT_FALSE(gate.admit(a(3), 1, t0)) << "the whole was spent";
  // The rate gives back: after half a second the whole has 20 and an address 10.
  EXPECT_TRUE(gate.admit(a(3), 10, t0 + 500ms));
  EXPECT_FALSE(gate.admit(a(1), 11, t0 + 500ms));
  EXPECT_TRUE(gate.admit(a(1), 10, t0 + 500ms));
  EXPECT_FALSE(gate.admit(a(2), 1, t0 + 500ms)) << "the whole was spent again";
  // Over a long flood from many addresses the console gets the rate, not more.
  ConsoleGate flood(b);
  double passed = 0;
  for (int ms = 0; ms < 10'000; ms += 5)
    for (int k = 1; k <= 16; ++k)
      if (flood.admit(a(k), 10, t0 + std::chrono::milliseconds(ms))) passed += 10;
  EXPECT_LE(passed, b.burst + b.per_second * 10);
  EXPECT_GE(passed, b.per_second * 10 - 10);
}
