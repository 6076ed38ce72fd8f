#pragma once
// How often a download reports its progress. A release served in tiny pieces (one byte each, from
// a broken or hostile server) must not turn into a flood of events: the bytes read are reported
// together, once 100 ms have passed since the last report or a whole percent more is in.
#include <chrono>
#include <cstdint>
#include <optional>

namespace zlm::updater {

class ProgressPacer {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  static constexpr std::chrono::milliseconds kEvery{100};

  // The length announced (none when unknown), at the start of the body.
  void start(std::optional<std::uint64_t> total, time_point now);
  // `n` more bytes read at `now`: the bytes to report now, every one not reported yet, or 0.
  std::uint64_t add(std::uint64_t n, time_point now);
  // At the end: what is still unreported.
  std::uint64_t rest();

 private:
  std::optional<std::uint64_t> total_;
  std::uint64_t read_ = 0, reported_ = 0;
  time_point last_{};
};

}  // namespace zlm::updater
