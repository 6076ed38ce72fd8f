/*
 * Keeps one failure text in a process-wide slot that recording overwrites and taking empties, both
 * under the same mutex. Once marked broken, the slot ignores records and yields nothing until the
 * flag is cleared.
 */
#include "app/renderer_crash.h"

#include <mutex>

namespace zlm::app {

namespace {
struct Slot {
  std::mutex mu;
  bool broken = false;  // a holder failed while holding the lock
  std::optional<std::string> text;
};
Slot& slot() {
  // Built on first use; the language makes that initialisation safe between threads.
  static Slot s;
  return s;
}
}  // namespace

std::string renderer_crash_text(int kind) {
  return "Out of Memory / page process failed (WebView2 kind " + std::to_string(kind) + ")";
}

void record_renderer_crash(int kind) {
  auto& s = slot();
  std::lock_guard lk(s.mu);
  if (s.broken) return;
  try {
    s.text = renderer_crash_text(kind);
  } catch (...) {
    s.broken = true;
  }
}

std::optional<std::string> take_renderer_crash() {
  auto& s = slot();
  std::lock_guard lk(s.mu);
  if (s.broken) return std::nullopt;
  std::optional<std::string> out;
  // Swapping with an empty optional hands over the text and clears the slot in one step, so a
  // second take gets nullopt.
  out.swap(s.text);
  return out;
}

void break_renderer_crash_lock_for_test(bool broken) {
  auto& s = slot();
  std::lock_guard lk(s.mu);
  s.broken = broken;
}

}  // namespace zlm::app
