#include <gtest/gtest.h>

#include "app/renderer_crash.h"

using namespace zlm::app;

namespace {

TEST(RendererCrashSlot, TakenOnceNewestWins) {
  break_renderer_crash_lock_for_test(false);
  while (take_renderer_crash()) {
  }
  EXPECT_EQ(take_renderer_crash(), std::nullopt);  // nothing at start
  record_renderer_crash(1);
  EXPECT_EQ(take_renderer_crash(), "Out of Memory / page process failed (WebView2 kind 1)");
  EXPECT_EQ(take_renderer_crash(), std::nullopt);
  record_renderer_crash(0);
  record_renderer_crash(2);
  EXPECT_EQ(take_renderer_crash(), "Out of Memory / page process failed (WebView2 kind 2)");
}

TEST(RendererCrashSlot, BrokenLockStoresNothingAndAnswersNull) {
  while (take_renderer_crash()) {
  }
  record_renderer_crash(1);
  break_renderer_crash_lock_for_test(true);
  record_renderer_crash(2);
  EXPECT_EQ(take_renderer_crash(), std::nullopt);
  break_renderer_crash_lock_for_test(false);
  // the slot was left unchanged by the failed take
  EXPECT_EQ(take_renderer_crash(), "Out of Memory / page process failed (WebView2 kind 1)");
}

}  // namespace
