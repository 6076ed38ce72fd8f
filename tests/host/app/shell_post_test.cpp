#include <gtest/gtest.h>
#include <glib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "shell/shell.h"

namespace {

// A function posted from another thread runs on the thread that iterates the default context,
// also while no loop owns that context (before the loop starts, after it ends).
TEST(ShellPost, FromAnotherThreadRunsOnTheLoopNotOnThePoster) {
  zlm::shell::Shell& shell = zlm::shell::Shell::create(zlm::AppContext{}, zlm::shell::RunOptions{});
  std::atomic<bool> ran{false};
  std::thread::id ran_on;
  std::thread poster([&] {
    shell.post([&] {
      ran_on = std::this_thread::get_id();
      ran = true;
    });
  });
  const std::thread::id poster_id = poster.get_id();
  poster.join();
  EXPECT_FALSE(ran) << "ran on the posting thread";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!ran && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_NE(ran_on, poster_id);
}

}  // namespace
