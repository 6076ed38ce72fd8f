#include "updater/progress.h"

namespace zlm::updater {

void ProgressPacer::start(std::optional<std::uint64_t> total, time_point now) {
  total_ = total && *total > 0 ? total : std::nullopt;
  read_ = reported_ = 0;
  last_ = now;
}

std::uint64_t ProgressPacer::add(std::uint64_t n, time_point now) {
  read_ += n;
  if (read_ == reported_) return 0;
  const bool due = now - last_ >= kEvery;
  // Whole percents of the announced length; a body longer than announced reports by time alone.
  const bool percent = total_ && read_ <= *total_ && read_ * 100 / *total_ > reported_ * 100 / *total_;
  if (!due && !percent) return 0;
  last_ = now;
  return rest();
}

std::uint64_t ProgressPacer::rest() {
  const std::uint64_t out = read_ - reported_;
  reported_ = read_;
  return out;
}

}  // namespace zlm::updater
