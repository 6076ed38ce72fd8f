#include "core/watchdog.h"

#include <algorithm>
#include <charconv>

namespace zlm::watchdog {

Rule rule(bool automation, Ms asked_ms) {
  if (!automation) return {};
  if (asked_ms > 0) return {std::min(kAsleepMs, asked_ms), asked_ms};
  return {kAsleepMs, std::nullopt};
}

void Stall::unanswered_since(Ms since) { since_ = since_ ? std::min(*since_, since) : since; }

void Stall::answered() {
  since_.reset();
  fired_ = false;
}

void Stall::replaced() {
  answered();
  taken_.reset();
}

void Stall::thread(Ms now, std::optional<ThreadStat> seen) {
  const bool late = last_look_ && now - *last_look_ > kLateLookMs;
  last_look_ = now;
  if (late) {
    // An idle page takes no CPU, so an unchanged time over the held spell says nothing, and its
    // answer to the open question may be the next thing the loop runs.
    watched_since_ = now;
    still_since_ = now;
  }
  if (!seen) {
    taken_.reset();
    return;
  }
  const bool asleep = seen->state == 'S' || seen->state == 'T';
  if (!taken_ || seen->cpu != *taken_ || !asleep) still_since_ = now;
  taken_ = seen->cpu;
}

Verdict Stall::due(Ms now) {
  if (fired_ || !since_) return Verdict::None;
  const Ms from = std::max(*since_, watched_since_);
  if (rule_.busy_ms && now - from >= *rule_.busy_ms) {
    fired_ = true;
    return Verdict::Busy;
  }
  // Asleep only as far back as the thread's CPU time is known not to have moved.
  if (taken_ && now - std::max(from, still_since_) >= rule_.asleep_ms) {
    fired_ = true;
    return Verdict::Asleep;
  }
  return Verdict::None;
}

Ms Stall::silent_for(Ms now) const { return since_ ? std::max<Ms>(0, now - *since_) : 0; }

bool Reopens::allow(Ms now) {
  if (count_ > 0 && now - last_ >= calm_) count_ = 0;
  if (count_ >= most_) return false;
  ++count_;
  last_ = now;
  return true;
}

void Losses::loaded(Ms at, Drawn drawn) {
  // A page that stood a calm spell before this load of its own (a park, a new aim) ends the row.
  if (at - loaded_at_ >= soon_) row_ = 0;
  loaded_at_ = at;
  drawn_ = drawn;
}

AfterLoss Losses::lost(Ms at, bool asleep) {
  const bool soon = at - loaded_at_ < soon_;
  if (page_ == Page::Console) {
    // WebKit's deadlock is no fault of the page, unless it comes at every load.
    if (asleep && asleep_.allow(at)) return AfterLoss::Reload;
    if (!soon) return AfterLoss::CrashScreen;
    return drawn_ == Drawn::Whole ? AfterLoss::HoldBack : AfterLoss::GiveUp;
  }
  row_ = soon ? row_ + 1 : 1;
  if (drawn_ == Drawn::HeldBack) return soon ? AfterLoss::GiveUp : AfterLoss::Reload;
  // Twice opened again as it was, then once more without its pictures and videos.
  return row_ < 3 ? AfterLoss::Reload : AfterLoss::HoldBack;
}

std::optional<ThreadStat> thread_of_stat(std::string_view stat) {
  // The name in parentheses may hold spaces and parentheses of its own; the fields after the last
  // ')' are plain: the state (3rd field of the line), then utime and stime as the 14th and 15th.
  const auto close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = stat.substr(close + 1);
  ThreadStat out;
  for (int field = 3; field <= 15; ++field) {
    const auto start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(start);
    const auto end = std::min(rest.find(' '), rest.size());
    if (field == 3) {
      if (end != 1) return std::nullopt;
      out.state = rest[0];
    } else if (field >= 14) {
      std::uint64_t v = 0;
      const auto [p, ec] = std::from_chars(rest.data(), rest.data() + end, v);
      if (ec != std::errc() || p != rest.data() + end) return std::nullopt;
      out.cpu += v;
    }
    rest.remove_prefix(end);
  }
  return out;
}

}  // namespace zlm::watchdog
