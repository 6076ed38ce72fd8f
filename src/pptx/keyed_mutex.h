#pragma once
// One mutex per key (a folder or file path), created on first use and dropped with its last user.
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace zlm {

class KeyedMutex {
 public:
  class Guard {
   public:
    Guard(KeyedMutex& owner, std::string key) : owner_(owner), key_(std::move(key)) { owner_.lock(key_); }
    ~Guard() { owner_.unlock(key_); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    KeyedMutex& owner_;
    std::string key_;
  };

 private:
  struct Slot {
    bool held = false;
    int users = 0;
  };

  void lock(const std::string& key) {
    std::unique_lock lk(m_);
    Slot& s = slots_[key];
    ++s.users;
    cv_.wait(lk, [&] { return !s.held; });
    s.held = true;
  }
  void unlock(const std::string& key) {
    std::lock_guard lk(m_);
    auto it = slots_.find(key);
    it->second.held = false;
    if (--it->second.users == 0) slots_.erase(it);
    cv_.notify_all();
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::map<std::string, Slot> slots_;  // node-based: references stay valid while other keys come and go
};

}  // namespace zlm
