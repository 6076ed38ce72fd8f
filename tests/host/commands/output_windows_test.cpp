/*
 * Checks how window events and window commands turn into calls on the ports. Each test sets which
 * labels are open, calls the function directly and compares the recorded log or events with a full
 * expected list, so a surplus call fails as much as a missing one. Delayed destruction happens
 * only when the test runs the host's later jobs, which lets it look at the state on both sides of
 * the delay.
 */
#include "app/commands/output_windows.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace zlm::test {
namespace {

using zlm::WindowEventKind;

// The fakes come before ports because members are built in order and ports is made from them.
struct OutputWindows : ::testing::Test {
  FakeWindows windows;
  FakeEvents events;
  FakeHost host;
  app::Ports ports{windows, events, host, nullptr};
};

// While "main" is open the request is only passed on to it, with the label as payload: the window
// stays and no destruction is scheduled.
TEST_F(OutputWindows, CloseRequestWithConsoleGoesToTheConsole) {
  windows.open = {"main", "output-pr-1"};
  EXPECT_TRUE(app::on_window_event(ports, "output-pr-1", WindowEventKind::CloseRequested));
  EXPECT_EQ(events.sent, (std::vector<SentEvent>{{"main", "output-close-requested", "output-pr-1"}}));
  EXPECT_TRUE(host.later.empty());
  EXPECT_TRUE(windows.exists("output-pr-1"));
}

TEST_F(OutputWindows, CloseRequestWithoutConsoleTearsDownThenDestroys) {
  windows.open = {"output-pr-1"};
  EXPECT_TRUE(app::on_window_event(ports, "output-pr-1", WindowEventKind::CloseRequested));
  // With no console open the event goes to the closing window itself; nullptr compares equal to a
  // JSON null payload.
  EXPECT_EQ(events.sent, (std::vector<SentEvent>{{"output-pr-1", "output-teardown", nullptr}}));
  ASSERT_EQ(host.later.size(), 1u);
  EXPECT_EQ(host.later[0].first, std::chrono::milliseconds(250));
  EXPECT_TRUE(windows.exists("output-pr-1")) << "not before the delay";
  host.run_later_jobs();
  EXPECT_EQ(windows.log, std::vector<std::string>{"destroy output-pr-1"});
}

// Two requests leave two delayed jobs, and the window is gone before either runs. The fake logs a
// destroy even for an unknown label, so an empty log proves that each job looks for the window
// first.
TEST_F(OutputWindows, DelayedDestroyOfAWindowAlreadyGoneDoesNothing) {
  windows.open = {"output-pr-1"};
  app::on_window_event(ports, "output-pr-1", WindowEventKind::CloseRequested);
  app::on_window_event(ports, "output-pr-1", WindowEventKind::CloseRequested);
  windows.open.clear();
  host.run_later_jobs();
  EXPECT_TRUE(windows.log.empty());
}

// The prefix is "output-" with its hyphen and in lower case: "output" is too short, "outputs-x"
// has another letter in the hyphen's place and "Output-x" differs in case.
TEST_F(OutputWindows, OtherCloseRequestsAreNotIntercepted) {
  windows.open = {"main", "pptx-worker", "output", "outputs-x"};
  for (std::string label : {"main", "pptx-worker", "output", "outputs-x", "Output-x"}) {
    EXPECT_FALSE(app::on_window_event(ports, label, WindowEventKind::CloseRequested)) << label;
  }
  EXPECT_TRUE(events.sent.empty());
}

TEST_F(OutputWindows, ClosingTheConsoleTearsDownEveryOutputAndTheWorker) {
  // "main" has just been destroyed; a parked (hidden) output and the worker would keep the process alive.
  windows.open = {"output-a", "output-b", "pptx-worker"};
  EXPECT_FALSE(app::on_window_event(ports, "main", WindowEventKind::Destroyed));
  // The worker is destroyed at once, while the outputs first get their teardown event and go only
  // when the later jobs run.
  EXPECT_EQ(windows.log, std::vector<std::string>{"destroy pptx-worker"});
  std::vector<SentEvent> expected = {{"output-a", "output-teardown", nullptr},
                                     {"output-b", "output-teardown", nullptr}};
  EXPECT_EQ(events.sent, expected);
  host.run_later_jobs();
  EXPECT_TRUE(windows.open.empty());

  // Other windows' destruction changes nothing.
  windows.open = {"main", "output-c"};
  // The log still holds the destroys from the first half and would hide whether the next event
  // adds one.
  windows.log.clear();
  app::on_window_event(ports, "output-d", WindowEventKind::Destroyed);
  EXPECT_TRUE(windows.log.empty());
}

// The state is read anew at each resize: minimised gives 1, restored gives 0. The resize of an
// output window adds no line, so only the console is treated this way.
TEST_F(OutputWindows, MinimisedConsoleUsesLittleMemory) {
  windows.open = {"main", "output-a"};
  windows.minimised = {"main"};
  app::on_window_event(ports, "main", WindowEventKind::Resized);
  windows.minimised.clear();
  app::on_window_event(ports, "main", WindowEventKind::Resized);
  app::on_window_event(ports, "output-a", WindowEventKind::Resized);
  EXPECT_EQ(windows.log, (std::vector<std::string>{"memory main 1", "memory main 0"}));
}

TEST_F(OutputWindows, CloseLabels) {
  struct Row {
    std::string label;
    bool destroyed;
  };
  const Row rows[] = {
      {"output-", true}, {"output-pr-1", true},    {"pptx-worker", true},  {"output", false},      {"main", false},
      {"pptx", false},   {"pptx-worker-2", false}, {"Output-pr-1", false}, {"output-gone", false},
  };
  for (const auto& row : rows) {
    // Opened afresh for each row, since a row may have removed a window that a later one expects.
    windows.open = {"output-", "output-pr-1", "pptx-worker", "output", "main", "pptx", "pptx-worker-2", "Output-pr-1"};
    windows.log.clear();
    app::close_output_window(ports, row.label);
    // "output-gone" was not open to begin with, so its absence must not count as destroyed; the
    // log size below shows that no call was made for it.
    EXPECT_EQ(!windows.exists(row.label) && row.label != "output-gone", row.destroyed) << row.label;
    EXPECT_EQ(windows.log.size(), row.destroyed ? 1u : 0u) << row.label;
  }
}

// Visibility needs an output label that is open, while the memory command takes any open label.
// Six calls therefore leave three log lines.
TEST_F(OutputWindows, VisibilityAndMemoryCommands) {
  windows.open = {"main", "output-a"};
  app::set_output_window_visible(ports, "output-a", false);
  app::set_output_window_visible(ports, "main", false);      // not an output window
  app::set_output_window_visible(ports, "output-zz", true);  // no such window
  app::set_webview_memory_low(ports, "main", true);          // any label
  app::set_webview_memory_low(ports, "output-a", false);
  app::set_webview_memory_low(ports, "output-zz", true);
  EXPECT_EQ(windows.log, (std::vector<std::string>{"visible output-a 0", "memory main 1", "memory output-a 0"}));
}

}  // namespace
}  // namespace zlm::test
