#pragma once
// When a web view's process has stopped answering for long enough to be ended. A page cannot see
// its own main thread frozen (WebKit's media deadlock leaves it asleep for good, its process
// alive), so the host asks it and counts how long the question stays open.
#include <cstdint>
#include <optional>

namespace zlm::watchdog {

using Ms = std::int64_t;

// Far longer than a busy machine's slowest page task (a big JSON parse, a PDF page drawn), far
// shorter than a service waiting on a frozen projector.
inline constexpr Ms kDefaultThresholdMs = 30000;

// The threshold of a run, or none when the watchdog stays off. `asked_ms` (> 0) is the tests'
// own, taken only under automation; under automation the watchdog is otherwise off, so a suite
// that meets WebKit's deadlock still hangs where the test runner reads its stacks.
std::optional<Ms> threshold(bool automation, Ms asked_ms);

// One web view's process, on a monotonic clock in ms.
class Stall {
 public:
  explicit Stall(Ms threshold_ms) : threshold_(threshold_ms) {}

  // Something asked at `since` is still unanswered: the silence began then at the latest.
  void unanswered_since(Ms since);
  // The process answered: the silence, if any, is over.
  void answered();
  // A new process serves the view: a silence of the old one counts no more.
  void replaced();
  // True once per silence, when it has lasted the threshold.
  bool due(Ms now);
  // How long the present silence has lasted (0 when none).
  Ms silent_for(Ms now) const;

 private:
  Ms threshold_;
  std::optional<Ms> since_;
  bool fired_ = false;
};

}  // namespace zlm::watchdog
