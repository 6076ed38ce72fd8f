#pragma once
// A rate with a burst: at most `burst` passes at once after a quiet spell, then `per_second`.
// The caller gives the time, so the rule is tested without a clock. Not thread-safe.
#include <algorithm>
#include <chrono>
#include <optional>

namespace zlm {

class TokenBucket {
 public:
  using time_point = std::chrono::steady_clock::time_point;

  TokenBucket(double per_second, double burst) : rate_(per_second), burst_(burst), tokens_(burst) {}

  // True when `cost` more may pass at `now` (and counts them).
  bool take(time_point now, double cost = 1) {
    refill(now);
    if (tokens_ < cost) return false;
    tokens_ -= cost;
    return true;
  }
  // Full again: nothing taken that the rate has not given back.
  bool full(time_point now) {
    refill(now);
    return tokens_ >= burst_;
  }

 private:
  void refill(time_point now) {
    if (last_ && now > *last_) {
      const double dt = std::chrono::duration<double>(now - *last_).count();
      tokens_ = std::min(burst_, tokens_ + dt * rate_);
    }
    if (!last_ || now > *last_) last_ = now;
  }

  double rate_, burst_, tokens_;
  std::optional<time_point> last_;
};

}  // namespace zlm
