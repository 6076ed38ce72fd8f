#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "remote/command_gate.h"
#include "remote/remote_state.h"
#include "test_sink.h"

using namespace zlm::remote;
using namespace std::chrono_literals;

namespace {

struct Fixture : ::testing::Test {
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::shared_ptr<BroadcastChannel> tx = BroadcastChannel::create(kStateChannelCapacity);
  std::shared_ptr<RemoteState> st = new_remote_state(sink, tx);
  std::chrono::steady_clock::time_point t0{std::chrono::hours(1000)};
  std::chrono::steady_clock::time_point now = t0;

  void SetUp() override {
    st->set_clock([this] { return now; });
  }
  std::string pin() { return st->get_pin().get<std::string>(); }
  std::string wrong() { return pin() == "0000" ? "1111" : "0000"; }
  IpAddr ip(const char* s) { return *IpAddr::parse(s); }
};

}  // namespace

TEST(Pin, FourDigitsFromTheRandomSource) {
  std::set<std::string> seen;
  bool leading_zero = false;
  for (int i = 0; i < 3000; ++i) {
    auto p = generate_pin();
    ASSERT_EQ(p.size(), 4u) << p;
    for (char c : p) ASSERT_TRUE(c >= '0' && c <= '9') << p;
    leading_zero |= p[0] == '0';
    seen.insert(p);
  }
  EXPECT_TRUE(leading_zero);      // about 300 of 3000 expected
  EXPECT_GT(seen.size(), 2000u);  // not a clock-derived sequence of repeats
}

TEST_F(Fixture, PinStaysUntilRegenerated) {
  auto p = pin();
  EXPECT_EQ(pin(), p);
  EXPECT_EQ(pin(), p);
}

TEST_F(Fixture, LockoutTimeline) {
  auto a = ip("192.168.1.20");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(st->check_pin(a, wrong()), PinCheck::WrongPin) << i;
  EXPECT_EQ(st->failed_attempts()[lockout_key(a)].failures, 5u);
  now += 10s;
  EXPECT_EQ(st->check_pin(a, pin()), PinCheck::LockedOut);  // right PIN, still refused
  // Checks during the lockout neither count nor extend it.
  now = t0 + 59s;
  EXPECT_EQ(st->check_pin(a, wrong()), PinCheck::LockedOut);
  EXPECT_EQ(st->check_pin(a, pin()), PinCheck::LockedOut);
  EXPECT_EQ(st->failed_attempts()[lockout_key(a)].failures, 5u);
  EXPECT_EQ(st->failed_attempts()[lockout_key(a)].last_failure, t0);
  // At +60 s the address is judged afresh.
  now = t0 + 60s;
  EXPECT_EQ(st->check_pin(a, wrong()), PinCheck::WrongPin);
  EXPECT_EQ(st->failed_attempts()[lockout_key(a)].failures, 1u);
  EXPECT_EQ(st->check_pin(a, pin()), PinCheck::Accepted);
  EXPECT_EQ(st->failed_attempts().count(lockout_key(a)), 0u);
}

TEST_F(Fixture, RightPinAfterExpiryIsAcceptedAndClears) {
  auto a = ip("10.0.0.7");
  for (int i = 0; i < 5; ++i) st->check_pin(a, wrong());
  now += 61s;
  EXPECT_EQ(st->check_pin(a, pin()), PinCheck::Accepted);
  EXPECT_TRUE(st->failed_attempts().empty());
}

TEST_F(Fixture, FourFailuresThenRightPinResetTheCount) {
  auto a = ip("10.0.0.8");
  for (int i = 0; i < 4; ++i) st->check_pin(a, wrong());
  now += 1h;  // fewer than five never expire by themselves
  EXPECT_EQ(st->failed_attempts()[lockout_key(a)].failures, 4u);
  EXPECT_EQ(st->check_pin(a, pin()), PinCheck::Accepted);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(st->check_pin(a, wrong()), PinCheck::WrongPin);
  EXPECT_EQ(st->check_pin(a, pin()), PinCheck::Accepted);
}

TEST(LockoutKey, Table) {
  struct Row {
    const char* ip;
    const char* key;
  };
  const Row rows[] = {
      {"192.168.1.5", "192.168.1.5"},
      {"::ffff:192.168.1.5", "192.168.1.5"},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::"},
      {"2001:db8:1:2::1", "2001:db8:1:2::"},
      {"2001:db8:1:3::1", "2001:db8:1:3::"},
      {"::1", "::"},
      {"::ffff:0:1.2.3.4", "::"},  // not the mapped form (byte 9 set): counts by its /64
  };
  for (auto& r : rows) {
    auto k = lockout_key(*IpAddr::parse(r.ip));
    EXPECT_EQ(k, *IpAddr::parse(r.key)) << r.ip << " -> " << k.to_string();
  }
}

TEST_F(Fixture, LockoutIsSharedByKey) {
  for (int i = 0; i < 5; ++i) st->check_pin(ip("192.168.1.5"), wrong());
  EXPECT_EQ(st->check_pin(ip("::ffff:192.168.1.5"), pin()), PinCheck::LockedOut);
  EXPECT_EQ(st->check_pin(ip("192.168.1.6"), pin()), PinCheck::Accepted);
  for (int i = 0; i < 5; ++i) st->check_pin(ip("2001:db8::1"), wrong());
  EXPECT_EQ(st->check_pin(ip("2001:db8::ffff:1234"), pin()), PinCheck::LockedOut);
  EXPECT_EQ(st->check_pin(ip("2001:db8:0:1::1"), pin()), PinCheck::Accepted);
}

TEST_F(Fixture, PinTextTable) {
  const std::string p = pin();
  struct Row {
    std::optional<std::string> text;
    PinCheck want;
  };
  const Row rows[] = {
      {p, PinCheck::Accepted},
      {" " + p + "\n", PinCheck::Accepted},
      {"\t" + p + "\r\n", PinCheck::Accepted},
      {"\u3000" + p + "\u00a0", PinCheck::Accepted},  // Unicode white space
      {"0" + p, PinCheck::WrongPin},
      {p + "0", PinCheck::WrongPin},
      {p.substr(0, 3), PinCheck::WrongPin},
      {p.substr(0, 2) + " " + p.substr(2), PinCheck::WrongPin},
      {"", PinCheck::WrongPin},
      {std::nullopt, PinCheck::WrongPin},
  };
  int n = 0;
  for (auto& r : rows) {
    auto a = IpAddr::parse("172.16.0." + std::to_string(++n));
    EXPECT_EQ(st->check_pin(*a, r.text), r.want) << (r.text ? "'" + *r.text + "'" : "absent");
    // Every refusal is counted.
    EXPECT_EQ(st->failed_attempts().count(lockout_key(*a)), r.want == PinCheck::WrongPin ? 1u : 0u);
  }
}

TEST_F(Fixture, RegenerationOrderAndLockoutsCleared) {
  for (int i = 0; i < 5; ++i) st->check_pin(ip("10.1.1.1"), wrong());
  st->register_client(0);
  st->register_client(0);
  st->update_connected_count();
  ASSERT_EQ(st->connected_count(), 2u);

  auto rx = tx->subscribe();
  // The count event must already be out when the phones see the change.
  std::vector<std::string> order;
  std::mutex mu;
  sink->on_emit = [&](const std::string& e, const nlohmann::json& p) {
    std::lock_guard lk(mu);
    order.push_back(e + ":" + p.dump());
  };
  rx->set_waker([&] {
    std::lock_guard lk(mu);
    order.push_back("broadcast");
  });
  auto newpin = st->regenerate_pin().get<std::string>();
  EXPECT_EQ(newpin, pin());
  EXPECT_EQ(st->pin_generation(), 1u);
  EXPECT_EQ(st->connected_count(), 0u);
  EXPECT_EQ((std::vector<std::string>{"remote-connected-count:0", "broadcast"}), order);
  Message m;
  ASSERT_EQ(rx->try_recv(m), BroadcastReceiver::Status::Ok);
  EXPECT_EQ(*m, R"({"type":"pin-changed"})");
  EXPECT_EQ(m->size(), 22u);
  EXPECT_TRUE(st->failed_attempts().empty());
  EXPECT_EQ(st->check_pin(ip("10.1.1.1"), newpin), PinCheck::Accepted);
}

TEST_F(Fixture, CommandsWithoutPhones) {
  EXPECT_TRUE(st->push_state("{\"type\":\"delta\"}").is_null());
  EXPECT_EQ(tx->held(), 0u);  // nothing kept for a later phone
  EXPECT_TRUE(st->regenerate_pin().is_string());
  int woken = 0;
  st->lan_open().watch([&] { ++woken; });
  EXPECT_TRUE(st->open_lan().is_null());
  EXPECT_TRUE(st->open_lan().is_null());
  EXPECT_EQ(woken, 1);
  EXPECT_TRUE(st->lan_open().get().value);
  EXPECT_EQ(st->lan_open().get().version, 1u);
}

// The console corrected a hymn while it counted no phone, so it built no full state: the copy kept
// for a new phone's ask is dropped, and the console hears how many phones there are (one it had
// not heard of yet then gets a full state from it). No phone is sent the word.
TEST_F(Fixture, ALibraryChangedDropsTheKeptStateAndAnswersThePhones) {
  const std::string full = R"({"type":"initial","songs":[{"id":"s1","title":"old"}]})";
  const std::string delta = R"({"type":"delta","songId":"s1"})";
  auto rx = st->subscribe();
  st->register_client(st->pin_generation());
  st->update_connected_count();
  st->push_state(full);
  st->push_state(delta);
  auto fresh = st->subscribe();
  std::vector<Message> kept;
  ASSERT_TRUE(st->latest_state(*fresh, kept));
  ASSERT_EQ(kept.size(), 2u);

  EXPECT_EQ(st->push_state(std::string(kLibraryChanged)), nlohmann::json(1));
  kept.clear();
  EXPECT_FALSE(st->latest_state(*fresh, kept)) << "a new phone's ask must reach the console";
  EXPECT_TRUE(kept.empty());
  Message m;
  for (const auto& want : {full, delta}) {
    ASSERT_EQ(rx->try_recv(m), BroadcastReceiver::Status::Ok);
    EXPECT_EQ(*m, want);
  }
  EXPECT_EQ(rx->try_recv(m), BroadcastReceiver::Status::Empty);

  // The next full state is kept again; with no phone of this PIN the answer is 0.
  st->push_state(full);
  kept.clear();
  EXPECT_TRUE(st->latest_state(*fresh, kept));
  st->regenerate_pin();
  EXPECT_EQ(st->push_state(std::string(kLibraryChanged)), nlohmann::json(0));
}

TEST_F(Fixture, StaleSessionsDoNotCount) {
  st->register_client(0);
  st->regenerate_pin();
  auto id = st->register_client(1);
  st->update_connected_count();
  EXPECT_EQ(st->connected_count(), 1u);
  EXPECT_EQ(sink->last("remote-connected-count"), nlohmann::json(1));
  st->unregister_client(id);
  st->update_connected_count();
  EXPECT_EQ(sink->last("remote-connected-count"), nlohmann::json(0));
}

// Overlapping recounts on two threads: the last event must carry the final count.
TEST_F(Fixture, RecountsDeliverInOrder) {
  sink->delay_emit = std::chrono::microseconds(50);
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        auto id = st->register_client(0);
        st->update_connected_count();
        if ((i + t) % 2) {
          st->unregister_client(id);
          st->update_connected_count();
        }
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(sink->last("remote-connected-count"), nlohmann::json(st->client_count()));
  EXPECT_EQ(st->connected_count(), st->client_count());
}

TEST(Broadcast, LagAndOrder) {
  auto ch = BroadcastChannel::create(64);
  EXPECT_EQ(ch->send("dropped"), 0u);
  auto fast = ch->subscribe();
  auto slow = ch->subscribe();
  Message m;
  EXPECT_EQ(slow->try_recv(m), BroadcastReceiver::Status::Empty);
  for (int i = 0; i < 64; ++i) {
    ch->send(std::to_string(i));
    ASSERT_EQ(fast->try_recv(m), BroadcastReceiver::Status::Ok);
    EXPECT_EQ(*m, std::to_string(i));
  }
  EXPECT_FALSE(slow->lagged());  // exactly 64 behind is still readable
  ch->send("64");
  EXPECT_TRUE(slow->lagged());
  EXPECT_EQ(slow->try_recv(m), BroadcastReceiver::Status::Lagged);
  ASSERT_EQ(fast->try_recv(m), BroadcastReceiver::Status::Ok);
  EXPECT_EQ(*m, "64");
  EXPECT_LE(ch->held(), 64u);
  slow.reset();
  fast.reset();
  EXPECT_EQ(ch->held(), 0u);
}

namespace {
IpAddr nth_loopback(int i) {
  IpAddr a;
  a.bytes[0] = 127;
  a.bytes[1] = static_cast<std::uint8_t>(i >> 16);
  a.bytes[2] = static_cast<std::uint8_t>(i >> 8);
  a.bytes[3] = static_cast<std::uint8_t>(i);
  return a;
}
}  // namespace

TEST_F(Fixture, BudgetOverAllAddressesLocksOutEveryNewcomer) {
  auto phone = ip("192.168.1.50");
  ASSERT_EQ(st->check_pin(phone, pin()), PinCheck::Accepted);  // admitted before the attack
  // One wrong guess from each of many addresses: the budget runs out, whatever the spread.
  for (std::size_t i = 0; i < kGlobalFailureBudget; ++i)
    EXPECT_EQ(st->check_pin(nth_loopback(int(i) + 1), wrong()), PinCheck::WrongPin) << i;
  EXPECT_FALSE(st->guessing_lockout());
  EXPECT_EQ(st->check_pin(nth_loopback(999), wrong()), PinCheck::WrongPin);  // the one past the budget
  EXPECT_TRUE(st->guessing_lockout());
  EXPECT_EQ(sink->all("remote-pin-guessing").size(), 1u);
  // Right or wrong, a new address now learns nothing.
  EXPECT_EQ(st->check_pin(nth_loopback(5000), pin()), PinCheck::LockedOut);
  EXPECT_EQ(st->check_pin(nth_loopback(5001), wrong()), PinCheck::LockedOut);
  // The admitted phone still gets in.
  EXPECT_EQ(st->check_pin(phone, pin()), PinCheck::Accepted);
  // The lockout lasts the minute the phone tells its user to wait.
  static_assert(kGlobalLockout == std::chrono::minutes(1));
  now += kGlobalLockout - 1s;
  EXPECT_EQ(st->check_pin(nth_loopback(5000), pin()), PinCheck::LockedOut);
  now += 1s;
  EXPECT_FALSE(st->guessing_lockout());
  EXPECT_EQ(st->check_pin(nth_loopback(5000), pin()), PinCheck::Accepted);
  // One notice per window: a second round in a later window tells the pages again.
  for (std::size_t i = 0; i <= kGlobalFailureBudget; ++i) st->check_pin(nth_loopback(int(i) + 100), wrong());
  EXPECT_EQ(sink->all("remote-pin-guessing").size(), 2u);
}

TEST_F(Fixture, GuessingTakesHoursWhateverTheAddresses) {
  // A guesser trying PINs from fresh addresses, as fast as the server lets it. It is timed over a
  // fixed number of wrong guesses (the real PIN skipped), so the random PIN cannot decide the result.
  const std::string target = pin();
  constexpr int kGuesses = 2000;
  int tried = 0, addr = 1;
  auto start = now;
  for (int guess = 0; tried < kGuesses; ++guess) {
    char g[8];
    std::snprintf(g, sizeof g, "%04d", guess);
    if (target == g) continue;
    for (;;) {
      auto r = st->check_pin(nth_loopback(addr++), std::string(g));
      if (r == PinCheck::LockedOut) {
        now += 1s;
        continue;
      }
      ASSERT_EQ(r, PinCheck::WrongPin) << g;
      ++tried;
      break;
    }
  }
  auto per_guess = (now - start) / tried;
  // 5,000 guesses on average: at least eight hours.
  EXPECT_GE(per_guess * 5000, std::chrono::hours(8));
}

TEST_F(Fixture, FailureTableStaysBounded) {
  for (int i = 0; i < 20000; ++i) {
    st->check_pin(nth_loopback(i + 1), wrong());
    now += 10s;  // slow enough to stay under the budget over all addresses
  }
  EXPECT_LE(st->failed_attempts().size(), kPruneAbove + 1);
}

TEST_F(Fixture, NewPinEndsTheGuessingLockout) {
  for (std::size_t i = 0; i <= kGlobalFailureBudget; ++i) st->check_pin(nth_loopback(int(i) + 1), wrong());
  ASSERT_TRUE(st->guessing_lockout());
  auto fresh = st->regenerate_pin().get<std::string>();
  EXPECT_FALSE(st->guessing_lockout());
  EXPECT_EQ(st->check_pin(nth_loopback(1), fresh), PinCheck::Accepted);
}
