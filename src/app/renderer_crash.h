#pragma once
// The process-wide slot that holds the last renderer failure of the console's web view until
// the console page takes it.
#include <optional>
#include <string>

namespace zlm::app {

// Stores the failure text for `kind` (the newest failure wins). Does nothing when the slot's lock
// is broken.
void record_renderer_crash(int kind);

// The stored text, emptying the slot; nullopt when empty or when the lock is broken.
std::optional<std::string> take_renderer_crash();

// The failure text for a kind.
std::string renderer_crash_text(int kind);

// Tests: mark the slot's lock broken, as after a holder failed while holding it.
void break_renderer_crash_lock_for_test(bool broken);

}  // namespace zlm::app
