/*
 * Keeps a copy of each emitted event in one vector under a mutex. emit_to drops its first argument
 * and takes the same path, and last and all search that vector by event name.
 */
#pragma once
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/events.h"

// Records every emitted event, in order, from any thread.
struct RecordingSink : zlm::EventSink {
  std::mutex mu;
  std::vector<std::pair<std::string, nlohmann::json>> events;
  std::function<void(const std::string&, const nlohmann::json&)> on_emit;
  std::chrono::microseconds delay_emit{0};

  void emit(const std::string& event, const nlohmann::json& payload) override {
    if (delay_emit.count()) std::this_thread::sleep_for(delay_emit);
    if (on_emit) on_emit(event, payload);
    // The delay and the hook run before the lock is taken, so a hook may call last or all without
    // deadlock.
    std::lock_guard lk(mu);
    events.emplace_back(event, payload);
  }
  void emit_to(const std::string&, const std::string& event, const nlohmann::json& payload) override {
    emit(event, payload);
  }
  nlohmann::json last(const std::string& event) {
    std::lock_guard lk(mu);
    for (auto it = events.rbegin(); it != events.rend(); ++it)
      if (it->first == event) return it->second;
    // Becomes a JSON null, the same as a recorded null payload.
    return nullptr;
  }
  std::vector<nlohmann::json> all(const std::string& event) {
    std::lock_guard lk(mu);
    std::vector<nlohmann::json> out;
    for (auto& [e, p] : events)
      if (e == event) out.push_back(p);
    return out;
  }
};
