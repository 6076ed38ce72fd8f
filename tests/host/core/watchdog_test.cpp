#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/watchdog.h"

using namespace zlm;
using watchdog::Ms;
using watchdog::Verdict;

namespace {

// One event of a view's process on a fake clock: a question still open since `t`, an answer, a
// new process, a reading of its main thread at `t` (none: unreadable), or a look at the clock at
// `t` that must find the stall due as `due` says.
struct Step {
  enum Kind { Open, Answer, Replace, Read, Look } kind;
  Ms t = 0;
  Verdict due = Verdict::None;
  std::optional<watchdog::ThreadStat> thread{};
};
Step open(Ms since) { return {Step::Open, since}; }
Step answer() { return {Step::Answer}; }
Step replace() { return {Step::Replace}; }
// The thread asleep on a futex unless `state` says otherwise.
Step cpu(Ms t, std::optional<std::uint64_t> taken, char state = 'S') {
  if (!taken) return {Step::Read, t};
  return {Step::Read, t, Verdict::None, watchdog::ThreadStat{*taken, state}};
}
Step look(Ms now, Verdict due = Verdict::None) { return {Step::Look, now, due}; }

// How the main thread spends a silence: burning its core, at work but caught asleep at each look
// (waiting a moment on a lock between pieces of its work), asleep on a futex, stopped by a signal,
// waiting on the disk, runnable but not run (a loaded machine), or out of sight. Only the first two
// move its CPU time.
enum class Thread { Busy, Working, Asleep, Stopped, DiskWait, Unscheduled, Unknown };

// The host reads the CPU time and looks at each of `times` while its question stays open from
// `since`; the stall must fire at `fires_at` (if anywhere) with `verdict`.
void looks(std::vector<Step>& s, Ms since, const std::vector<Ms>& times, Thread thread, Ms fires_at = -1,
           Verdict verdict = Verdict::None) {
  for (Ms t : times) {
    s.push_back(open(since));
    switch (thread) {
      case Thread::Busy:
        s.push_back(cpu(t, std::uint64_t(t / 10), 'R'));
        break;
      case Thread::Working:
        s.push_back(cpu(t, std::uint64_t(t / 10), 'S'));
        break;
      case Thread::Asleep:
        s.push_back(cpu(t, 7, 'S'));
        break;
      case Thread::Stopped:
        s.push_back(cpu(t, 7, 'T'));
        break;
      case Thread::DiskWait:
        s.push_back(cpu(t, 7, 'D'));
        break;
      case Thread::Unscheduled:
        s.push_back(cpu(t, 7, 'R'));
        break;
      case Thread::Unknown:
        s.push_back(cpu(t, std::nullopt));
        break;
    }
    s.push_back(look(t, t == fires_at ? verdict : Verdict::None));
  }
}

std::vector<Ms> every_second(Ms from, Ms until) {
  std::vector<Ms> times;
  for (Ms t = from; t <= until; t += 1000) times.push_back(t);
  return times;
}

// Looks once a second from `since` to `until`.
void open_until(std::vector<Step>& s, Ms since, Ms until, Thread thread, Ms fires_at = -1,
                Verdict verdict = Verdict::None) {
  looks(s, since, every_second(since, until), thread, fires_at, verdict);
}

struct Case {
  std::string name;
  watchdog::Rule rule;
  std::vector<Step> steps;
};

void run(const Case& c) {
  SCOPED_TRACE(c.name);
  watchdog::Stall stall(c.rule);
  int fired = 0, expected = 0;
  for (const auto& s : c.steps) {
    switch (s.kind) {
      case Step::Open:
        stall.unanswered_since(s.t);
        break;
      case Step::Answer:
        stall.answered();
        EXPECT_EQ(stall.silent_for(s.t), 0);
        break;
      case Step::Replace:
        stall.replaced();
        break;
      case Step::Read:
        stall.thread(s.t, s.thread);
        break;
      case Step::Look: {
        const Verdict due = stall.due(s.t);
        EXPECT_EQ(due, s.due) << "at " << s.t;
        fired += due != Verdict::None;
        expected += s.due != Verdict::None;
        break;
      }
    }
  }
  EXPECT_EQ(fired, expected);
}

const watchdog::Rule kService{};                       // a plain run: 3 s asleep, 30 s busy
const watchdog::Rule kAutomation{3000, std::nullopt};  // under automation, no ceiling asked

}  // namespace

TEST(Watchdog, AnAsleepPageIsEndedAfterThreeSecondsABusyOneOnlyAtTheCeiling) {
  std::vector<Case> cases;
  {
    Case c{"asleep: ended 3 s after its question", kService, {}};
    open_until(c.steps, 0, 10000, Thread::Asleep, 3000, Verdict::Asleep);
    cases.push_back(c);
  }
  {
    Case c{"busy: a long task is never taken for a freeze, the ceiling ends a runaway", kService, {}};
    open_until(c.steps, 0, 40000, Thread::Busy, 30000, Verdict::Busy);
    cases.push_back(c);
  }
  {
    Case c{"busy under automation without a ceiling: never ended", kAutomation, {}};
    open_until(c.steps, 0, 120000, Thread::Busy);
    cases.push_back(c);
  }
  {
    // Its state says asleep at every look, its CPU time says otherwise.
    Case c{"at work, caught asleep at each look: only the ceiling", kService, {}};
    open_until(c.steps, 0, 35000, Thread::Working, 30000, Verdict::Busy);
    cases.push_back(c);
  }
  {
    Case c{"at work, caught asleep, under automation without a ceiling: never ended", kAutomation, {}};
    open_until(c.steps, 0, 60000, Thread::Working);
    cases.push_back(c);
  }
  {
    Case c{"at work, caught asleep, then still: counted from its last work", kService, {}};
    open_until(c.steps, 0, 10000, Thread::Working);
    for (Ms t = 11000; t <= 16000; t += 1000) {
      c.steps.push_back(open(0));
      c.steps.push_back(cpu(t, 1000));  // as at 10 s
      c.steps.push_back(look(t, t == 13000 ? Verdict::Asleep : Verdict::None));
    }
    cases.push_back(c);
  }
  {
    Case c{"asleep under automation: ended as in a service", kAutomation, {}};
    open_until(c.steps, 0, 5000, Thread::Asleep, 3000, Verdict::Asleep);
    cases.push_back(c);
  }
  {
    Case c{"stopped by a signal: ended as one asleep", kService, {}};
    open_until(c.steps, 0, 5000, Thread::Stopped, 3000, Verdict::Asleep);
    cases.push_back(c);
  }
  {
    Case c{"waiting on the disk (a laptop swapping): only the ceiling", kService, {}};
    open_until(c.steps, 0, 35000, Thread::DiskWait, 30000, Verdict::Busy);
    cases.push_back(c);
  }
  {
    Case c{"runnable, not yet run on a loaded machine: only the ceiling", kService, {}};
    open_until(c.steps, 0, 35000, Thread::Unscheduled, 30000, Verdict::Busy);
    cases.push_back(c);
  }
  {
    Case c{"waiting on the disk under automation without a ceiling: never ended", kAutomation, {}};
    open_until(c.steps, 0, 60000, Thread::DiskWait);
    cases.push_back(c);
  }
  {
    // Out of the disk wait at 5 s, its CPU time unchanged: asleep from the last look that saw it in D.
    Case c{"disk wait, then asleep: counted from the wait", kService, {}};
    open_until(c.steps, 0, 5000, Thread::DiskWait);
    looks(c.steps, 0, every_second(6000, 10000), Thread::Asleep, 8000, Verdict::Asleep);
    cases.push_back(c);
  }
  {
    Case c{"process unknown (no extension): only the ceiling", kService, {}};
    open_until(c.steps, 0, 35000, Thread::Unknown, 30000, Verdict::Busy);
    cases.push_back(c);
  }
  {
    Case c{"process unknown under automation: never ended", kAutomation, {}};
    open_until(c.steps, 0, 60000, Thread::Unknown);
    cases.push_back(c);
  }
  {
    // Busy for 10 s, then asleep: the 3 s count from the last CPU seen moving, not the question.
    Case c{"busy then asleep: counted from the thread's last work", kService, {}};
    open_until(c.steps, 0, 10000, Thread::Busy);
    for (Ms t = 11000; t <= 16000; t += 1000) {
      c.steps.push_back(open(0));
      c.steps.push_back(cpu(t, 1000));  // the value at 10 s was 1000: unchanged from here
      c.steps.push_back(look(t, t == 13000 ? Verdict::Asleep : Verdict::None));
    }
    cases.push_back(c);
  }
  {
    Case c{"a thread that sleeps between answers is no freeze", kService, {}};
    for (Ms from = 0; from < 60000; from += 3000) {
      open_until(c.steps, from, from + 2000, Thread::Asleep);
      c.steps.push_back(answer());
    }
    cases.push_back(c);
  }
  {
    // The CPU time read only from 5 s on: asleep from there, not from the question at 0.
    Case c{"asleep only as far back as the CPU time was read", kService, {}};
    open_until(c.steps, 0, 4000, Thread::Unknown);
    for (Ms t = 5000; t <= 9000; t += 1000) {
      c.steps.push_back(open(0));
      c.steps.push_back(cpu(t, 42));
      c.steps.push_back(look(t, t == 8000 ? Verdict::Asleep : Verdict::None));
    }
    cases.push_back(c);
  }
  {
    Case c{"a reading lost midway starts the asleep count again", kService, {}};
    c.steps = {open(0),      cpu(0, 5),  look(2000), cpu(2000, std::nullopt),    look(2500),
               cpu(3000, 5), look(3000), look(5999), look(6000, Verdict::Asleep)};
    cases.push_back(c);
  }
  {
    Case c{"it fires once per silence, and again after an answer", kService, {}};
    open_until(c.steps, 0, 9000, Thread::Asleep, 3000, Verdict::Asleep);
    c.steps.push_back(answer());
    open_until(c.steps, 10000, 20000, Thread::Asleep, 13000, Verdict::Asleep);
    cases.push_back(c);
  }
  {
    // A new process: its CPU time is another thread's, and the old silence counts no more.
    Case c{"a replaced process counts afresh", kService, {}};
    c.steps = {open(0),    cpu(0, 5),  look(2000),
               replace(),  look(4000), cpu(4000, 900),
               open(4000), look(6999), look(7000, Verdict::Asleep)};
    cases.push_back(c);
  }
  {
    Case c{"the earliest open question dates the silence", kService, {}};
    c.steps = {cpu(0, 1), open(5000), open(8000), look(7999), look(8000, Verdict::Asleep)};
    cases.push_back(c);
  }
  {
    Case c{"a test's ceiling under automation ends a busy page there", watchdog::rule(true, 10000), {}};
    open_until(c.steps, 0, 15000, Thread::Busy, 10000, Verdict::Busy);
    cases.push_back(c);
  }
  for (const auto& c : cases) run(c);
}

// The host's own loop held for seconds (a slow disk, a big file read on the window's thread): the
// first look after it finds the question old and an idle page's CPU time unchanged, while the
// answer waits behind it in the same loop.
TEST(Watchdog, ALookAfterTheHostWasHeldIsNoEvidence) {
  std::vector<Case> cases;
  {
    Case c{"held 3.5 s, the answer waiting: the page is kept", kService, {}};
    looks(c.steps, 0, {0, 1000, 2000, 5500}, Thread::Asleep);
    c.steps.push_back(answer());
    open_until(c.steps, 6000, 8000, Thread::Asleep);  // the next question, answered in time
    c.steps.push_back(answer());
    cases.push_back(c);
  }
  {
    Case c{"held, then truly asleep: ended 3 s after the late look", kService, {}};
    looks(c.steps, 0, {0, 1000, 2000, 5500, 6500, 7500, 8500, 9500}, Thread::Asleep, 8500, Verdict::Asleep);
    cases.push_back(c);
  }
  {
    Case c{"held again and again: each late look counts afresh", kService, {}};
    looks(c.steps, 0, {0, 1000, 4000, 5000, 6000, 9000, 10000, 11000, 12000}, Thread::Asleep, 12000, Verdict::Asleep);
    cases.push_back(c);
  }
  {
    Case c{"a look 1.5 s after the one before is on time", kService, {}};
    looks(c.steps, 0, {0, 1500, 3000, 4500}, Thread::Asleep, 3000, Verdict::Asleep);
    cases.push_back(c);
  }
  {
    Case c{"busy, the host held past the ceiling: the ceiling counts from the late look", kService, {}};
    auto times = every_second(0, 20000);
    for (Ms t : every_second(31000, 62000)) times.push_back(t);
    looks(c.steps, 0, times, Thread::Busy, 61000, Verdict::Busy);
    cases.push_back(c);
  }
  {
    Case c{"process unknown, held past the ceiling: the same", kService, {}};
    std::vector<Ms> times = {0, 1000};
    for (Ms t : every_second(40000, 71000)) times.push_back(t);
    looks(c.steps, 0, times, Thread::Unknown, 70000, Verdict::Busy);
    cases.push_back(c);
  }
  for (const auto& c : cases) run(c);
}

TEST(Watchdog, TheSilenceIsMeasuredFromTheOldestOpenQuestion) {
  watchdog::Stall stall(watchdog::Rule{3000, 5000});
  EXPECT_EQ(stall.silent_for(1000), 0);
  stall.unanswered_since(1000);
  stall.unanswered_since(3000);
  EXPECT_EQ(stall.silent_for(7500), 6500);
  EXPECT_EQ(stall.due(7500), Verdict::Busy);
  EXPECT_EQ(stall.silent_for(9000), 8000);  // still what the log line reports once it fired
  stall.replaced();
  EXPECT_EQ(stall.silent_for(9000), 0);
}

TEST(Watchdog, TheRuleOfARun) {
  struct Case {
    bool automation;
    Ms asked;
    watchdog::Rule rule;
  };
  const Case cases[] = {
      {false, 0, {3000, 30000}},       {false, 5000, {3000, 30000}},  // a test's value means nothing outside the tests
      {true, 0, {3000, std::nullopt}}, {true, -1, {3000, std::nullopt}},
      {true, 10000, {3000, 10000}},    {true, 2000, {2000, 2000}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(watchdog::rule(c.automation, c.asked), c.rule) << c.automation << " " << c.asked;
  // Far below the end-to-end driver's 240 s limit on one request, far above a slow page's task.
  EXPECT_GE(watchdog::kBusyCeilingMs, 20000);
  EXPECT_LE(watchdog::kBusyCeilingMs, 60000);
}

TEST(Watchdog, APageLostAgainSoonAfterItsReopensIsGivenUpOneLostNowAndThenNever) {
  struct Case {
    std::string name;
    std::vector<std::pair<Ms, bool>> losses;  // when, and whether it is opened again
  };
  const std::vector<Case> cases = {
      {"one loss", {{0, true}}},
      {"a page that fails at every load: three reopens, then given up",
       {{0, true}, {2000, true}, {4000, true}, {6000, false}, {8000, false}}},
      {"a page busy at every load, ended at the 30 s ceiling each time: given up too",
       {{0, true}, {35000, true}, {70000, true}, {105000, false}}},
      {"losses two minutes apart or more are each opened again",
       {{0, true}, {120000, true}, {250000, true}, {400000, true}, {600000, true}}},
      {"a calm spell ends the row", {{0, true}, {1000, true}, {2000, true}, {122000, true}, {123000, true}}},
      {"just short of the calm, the row goes on", {{0, true}, {119999, true}, {239998, true}, {359997, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    watchdog::Reopens reopens;
    for (const auto& [at, allowed] : c.losses) EXPECT_EQ(reopens.allow(at), allowed) << "at " << at;
  }
}

TEST(Watchdog, TheMainThreadIsReadFromItsStatLine) {
  struct Case {
    std::string name, line;
    std::optional<watchdog::ThreadStat> thread;
  };
  using watchdog::ThreadStat;
  const std::vector<Case> cases = {
      {"asleep on a futex",
       "4242 (WebKitWebProces) S 4100 4100 4100 0 -1 4194560 51234 0 12 0 1520 377 0 0 20 0 27 0 98765 1234567 890 "
       "18446744073709551615",
       ThreadStat{1897, 'S'}},
      {"stopped", "7 (WebKitWebProces) T 1 7 7 0 -1 0 0 0 0 0 5 6 0 0 20 0 1 0 0 0 0", ThreadStat{11, 'T'}},
      {"waiting on the disk", "7 (WebKitWebProces) D 1 7 7 0 -1 0 0 0 0 0 5 6 0 0 20 0 1 0 0 0 0", ThreadStat{11, 'D'}},
      {"a name with spaces and parentheses", "9 (a (b) c) R 1 9 9 0 -1 0 0 0 0 0 100 23 0 0 20 0 1 0 0 0 0",
       ThreadStat{123, 'R'}},
      {"a name ending in a state-like word", "9 (x) S) R 1 9 9 0 -1 0 0 0 0 0 1 2 0", ThreadStat{3, 'R'}},
      {"a state of more than one letter", "9 (x) RS 1 9 9 0 -1 0 0 0 0 0 100 23 0", std::nullopt},
      {"cut short before stime", "9 (x) R 1 9 9 0 -1 0 0 0 0 0 100", std::nullopt},
      {"no name", "9 x R 1 9 9 0 -1 0 0 0 0 0 100 23", std::nullopt},
      {"not a number", "9 (x) R 1 9 9 0 -1 0 0 0 0 0 1a0 23 0", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = watchdog::thread_of_stat(c.line);
    EXPECT_EQ(got.has_value(), c.thread.has_value()) << c.name;
    if (got && c.thread) {
      EXPECT_EQ(got->cpu, c.thread->cpu) << c.name;
      EXPECT_EQ(got->state, c.thread->state) << c.name;
    }
  }
}

TEST(Watchdog, APageLostSoonAfterItsLoadComesBackHeldBackAndIsGivenUpOnlyWhenThatIsLostToo) {
  using watchdog::AfterLoss;
  using watchdog::Drawn;
  using watchdog::Page;
  // A load (at, drawn) or a loss (at, asleep) that must be answered with `after`.
  struct Event {
    bool load;
    Ms at;
    Drawn drawn = Drawn::Whole;
    bool asleep = false;
    AfterLoss after = AfterLoss::Reload;
  };
  auto load = [](Ms at, Drawn drawn = Drawn::Whole) { return Event{true, at, drawn}; };
  auto loss = [](Ms at, AfterLoss after, bool asleep = false) { return Event{false, at, Drawn::Whole, asleep, after}; };
  struct Case {
    std::string name;
    Page page;
    std::vector<Event> events;
  };
  constexpr Ms soon = watchdog::kSoonMs;
  const std::vector<Case> cases = {
      {"a console lost long after its load shows its crash screen",
       Page::Console,
       {load(0), loss(soon, AfterLoss::CrashScreen), load(soon + 200), loss(3 * soon, AfterLoss::CrashScreen)}},
      {"a console lost soon after its load comes back held back; lost again held back, it is given up",
       Page::Console,
       {load(0), loss(8000, AfterLoss::HoldBack), load(8200, Drawn::HeldBack), loss(12000, AfterLoss::GiveUp)}},
      {"the crash screen's restart lost at once is held back, not shown the crash screen again",
       Page::Console,
       {load(0), loss(soon + 1, AfterLoss::CrashScreen), load(soon + 200), loss(soon + 5000, AfterLoss::HoldBack)}},
      {"a held-back console lost long after its load shows its crash screen",
       Page::Console,
       {load(0), loss(1000, AfterLoss::HoldBack), load(1200, Drawn::HeldBack),
        loss(1200 + soon, AfterLoss::CrashScreen)}},
      {"drawn again in full on the operator's word and lost at once: held back again",
       Page::Console,
       {load(0), loss(1000, AfterLoss::HoldBack), load(1200, Drawn::HeldBack), load(30000),
        loss(31000, AfterLoss::HoldBack)}},
      {"a console asleep comes back as itself, three times in a row; at the fourth its scene is held back",
       Page::Console,
       {load(0), loss(4000, AfterLoss::Reload, true), load(4200), loss(8000, AfterLoss::Reload, true), load(8200),
        loss(12000, AfterLoss::Reload, true), load(12200), loss(16000, AfterLoss::HoldBack, true)}},
      {"a console asleep now and then always comes back as itself",
       Page::Console,
       {load(0), loss(soon + 1, AfterLoss::Reload, true), load(soon + 200),
        loss(2 * soon + 300, AfterLoss::Reload, true), load(2 * soon + 500),
        loss(3 * soon + 600, AfterLoss::Reload, true), load(3 * soon + 800),
        loss(4 * soon + 900, AfterLoss::Reload, true)}},
      {"an output lost at every load: twice opened again, then without its pictures, then given up",
       Page::Output,
       {load(0), loss(5000, AfterLoss::Reload), load(5200), loss(15000, AfterLoss::Reload), load(15200),
        loss(25000, AfterLoss::HoldBack), load(25200, Drawn::HeldBack), loss(26000, AfterLoss::GiveUp)}},
      {"an output busy at every load, ended at the ceiling each time, goes the same way",
       Page::Output,
       {load(0), loss(30000, AfterLoss::Reload), load(30200), loss(60200, AfterLoss::Reload), load(60400),
        loss(90400, AfterLoss::HoldBack, true), load(90600, Drawn::HeldBack), loss(120600, AfterLoss::GiveUp, true)}},
      {"an output lost now and then is always opened again as it was",
       Page::Output,
       {load(0), loss(soon, AfterLoss::Reload), load(soon + 200), loss(2 * soon + 200, AfterLoss::Reload),
        load(2 * soon + 400), loss(3 * soon + 400, AfterLoss::Reload), load(3 * soon + 600),
        loss(4 * soon + 600, AfterLoss::Reload)}},
      {"a calm spell ends an output's row",
       Page::Output,
       {load(0), loss(1000, AfterLoss::Reload), load(1200), loss(2000, AfterLoss::Reload), load(2200),
        loss(2200 + soon, AfterLoss::Reload), load(2400 + soon), loss(3000 + soon, AfterLoss::Reload)}},
      {"an output without its pictures that then stood a while is opened again so",
       Page::Output,
       {load(0), loss(1000, AfterLoss::Reload), load(1200), loss(2000, AfterLoss::Reload), load(2200),
        loss(3000, AfterLoss::HoldBack), load(3200, Drawn::HeldBack), loss(3200 + soon, AfterLoss::Reload),
        load(3400 + soon, Drawn::HeldBack), loss(4000 + soon, AfterLoss::GiveUp)}},
      {"a reload of its own (a park) starts the output's time afresh",
       Page::Output,
       {load(0), loss(1000, AfterLoss::Reload), load(1200), load(1200 + soon), loss(1300 + soon, AfterLoss::Reload),
        load(1500 + soon), loss(1600 + soon, AfterLoss::Reload), load(1800 + soon),
        loss(1900 + soon, AfterLoss::HoldBack)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    watchdog::Losses losses(c.page);
    for (const auto& e : c.events) {
      if (e.load)
        losses.loaded(e.at, e.drawn);
      else
        EXPECT_EQ(static_cast<int>(losses.lost(e.at, e.asleep)), static_cast<int>(e.after)) << "at " << e.at;
    }
  }
}
