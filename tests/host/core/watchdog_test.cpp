#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/watchdog.h"

using namespace zlm;
using watchdog::Ms;

namespace {

// One event of a view's process on a fake clock: a question still open since `t`, an answer, a
// new process, or a look at the clock at `t` that must (or must not) find the stall due.
struct Step {
  enum Kind { Open, Answer, Replace, Look } kind;
  Ms t = 0;
  bool due = false;
};
Step open(Ms since) { return {Step::Open, since}; }
Step answer() { return {Step::Answer}; }
Step replace() { return {Step::Replace}; }
Step look(Ms now, bool due = false) { return {Step::Look, now, due}; }

// The host looks once a second while its question stays open from `since`.
void open_until(std::vector<Step>& s, Ms since, Ms until, Ms fires_at = -1) {
  for (Ms t = since; t <= until; t += 1000) {
    s.push_back(open(since));
    s.push_back(look(t, t == fires_at));
  }
}

}  // namespace

TEST(Watchdog, FiresOnceForASilenceAsLongAsTheThresholdAndAgainOnlyAfterAnAnswerOrANewProcess) {
  struct Case {
    std::string name;
    std::vector<Step> steps;
  };
  std::vector<Case> cases;
  {
    Case c{"a short stall that recovers never fires", {}};
    open_until(c.steps, 0, 29000);
    c.steps.push_back(answer());
    c.steps.push_back(look(31000));
    open_until(c.steps, 31000, 60000);  // 29 s again, counted afresh
    cases.push_back(c);
  }
  {
    Case c{"a stall past the threshold fires once", {}};
    open_until(c.steps, 0, 120000, 30000);
    cases.push_back(c);
  }
  {
    Case c{"a look between two ticks fires at the threshold itself", {}};
    c.steps = {open(1000), look(30999), look(31000, true), look(31001)};
    cases.push_back(c);
  }
  {
    Case c{"it re-arms after the process is replaced", {}};
    open_until(c.steps, 0, 32000, 30000);
    c.steps.push_back(replace());
    c.steps.push_back(look(33000));
    // a question of the new process, left open in turn
    open_until(c.steps, 33000, 70000, 63000);
    cases.push_back(c);
  }
  {
    Case c{"an answer after it fired re-arms it too", {}};
    open_until(c.steps, 0, 40000, 30000);
    c.steps.push_back(answer());
    open_until(c.steps, 50000, 90000, 80000);
    cases.push_back(c);
  }
  {
    Case c{"the earliest open question dates the silence", {}};
    c.steps = {open(5000), open(8000), look(34999), look(35000, true)};
    cases.push_back(c);
  }
  {
    Case c{"a silence of the old process ends with it", {}};
    c.steps = {open(0), look(20000), replace(), look(30000), look(60000)};
    cases.push_back(c);
  }
  {
    Case c{"stalls just short of it, each answered, never add up", {}};
    for (Ms from = 0; from < 300000; from += 30000) {
      open_until(c.steps, from, from + 29000);
      c.steps.push_back(answer());
    }
    cases.push_back(c);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    watchdog::Stall stall(30000);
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
        case Step::Look: {
          const bool due = stall.due(s.t);
          EXPECT_EQ(due, s.due) << "at " << s.t;
          fired += due;
          expected += s.due;
          break;
        }
      }
    }
    EXPECT_EQ(fired, expected);
  }
}

TEST(Watchdog, TheSilenceIsMeasuredFromTheOldestOpenQuestion) {
  watchdog::Stall stall(5000);
  EXPECT_EQ(stall.silent_for(1000), 0);
  stall.unanswered_since(1000);
  stall.unanswered_since(3000);
  EXPECT_EQ(stall.silent_for(7500), 6500);
  EXPECT_TRUE(stall.due(7500));
  EXPECT_EQ(stall.silent_for(9000), 8000);  // still what the log line reports once it fired
  stall.replaced();
  EXPECT_EQ(stall.silent_for(9000), 0);
}

TEST(Watchdog, OnForEveryPlainRunAndUnderAutomationOnlyWhenATestAsks) {
  struct Case {
    bool automation;
    Ms asked;
    std::optional<Ms> threshold;
  };
  const Case cases[] = {
      {false, 0, watchdog::kDefaultThresholdMs},
      {false, 5000, watchdog::kDefaultThresholdMs},  // a test's value means nothing outside the tests
      {true, 0, std::nullopt},
      {true, -1, std::nullopt},
      {true, 5000, 5000},
      {true, 120000, 120000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(watchdog::threshold(c.automation, c.asked), c.threshold) << c.automation << " " << c.asked;
  }
  // Far below the end-to-end driver's 240 s limit on one request, far above a slow page's task.
  EXPECT_GE(watchdog::kDefaultThresholdMs, 20000);
  EXPECT_LE(watchdog::kDefaultThresholdMs, 60000);
}
