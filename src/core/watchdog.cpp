#include "core/watchdog.h"

#include <algorithm>

namespace zlm::watchdog {

std::optional<Ms> threshold(bool automation, Ms asked_ms) {
  if (!automation) return kDefaultThresholdMs;
  if (asked_ms > 0) return asked_ms;
  return std::nullopt;
}

void Stall::unanswered_since(Ms since) { since_ = since_ ? std::min(*since_, since) : since; }

void Stall::answered() {
  since_.reset();
  fired_ = false;
}

void Stall::replaced() { answered(); }

bool Stall::due(Ms now) {
  if (fired_ || !since_ || now - *since_ < threshold_) return false;
  fired_ = true;
  return true;
}

Ms Stall::silent_for(Ms now) const { return since_ ? std::max<Ms>(0, now - *since_) : 0; }

}  // namespace zlm::watchdog
