#pragma once
// A bounded broadcast of text messages: every receiver subscribed at the time of a send gets the
// message; the channel keeps the last `capacity` messages, and a receiver that falls further behind
// is told it lagged (it does not skip ahead). Safe to use from any thread.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zlm::remote {

using Message = std::shared_ptr<const std::string>;

class BroadcastChannel;

class BroadcastReceiver {
 public:
  enum class Status { Ok, Empty, Lagged, Closed };

  ~BroadcastReceiver();
  BroadcastReceiver(const BroadcastReceiver&) = delete;
  BroadcastReceiver& operator=(const BroadcastReceiver&) = delete;

  // Takes the next message. Lagged: more than `capacity` messages were sent since the last read.
  Status try_recv(Message& out);
  // True once this receiver can no longer read every message in order.
  bool lagged() const;
  // Called on the sending thread after every send (and on close), under the channel's lock: it
  // must not block or touch the channel. After set_waker(nullptr) returns it runs no more.
  void set_waker(std::function<void()> waker);

 private:
  friend class BroadcastChannel;
  explicit BroadcastReceiver(std::shared_ptr<BroadcastChannel> ch, std::uint64_t next)
      : ch_(std::move(ch)), next_(next) {}
  std::shared_ptr<BroadcastChannel> ch_;
  std::uint64_t next_;           // sequence number of the next message to read (guarded by the channel)
  std::function<void()> waker_;  // guarded by the channel
};

class BroadcastChannel : public std::enable_shared_from_this<BroadcastChannel> {
 public:
  static std::shared_ptr<BroadcastChannel> create(std::size_t capacity) {
    return std::shared_ptr<BroadcastChannel>(new BroadcastChannel(capacity));
  }

  // Returns the number of receivers the message reached; with none it is dropped.
  // Wakers run under the channel's lock, so clearing one guarantees it runs no more.
  std::size_t send(std::string text) { return send(std::make_shared<const std::string>(std::move(text))); }
  std::size_t send(Message text) {
    std::size_t n;
    {
      std::lock_guard lk(mu_);
      n = receivers_.size();
      if (n == 0) return 0;
      ring_.push_back(std::move(text));
      ++head_;
      // Keep no message that every receiver has read, and never more than capacity.
      std::uint64_t slowest = head_;
      for (auto* r : receivers_) slowest = std::min(slowest, r->next_);
      std::uint64_t keep_from = std::max(slowest, head_ > capacity_ ? head_ - capacity_ : 0);
      while (base_ < keep_from) {
        ring_.pop_front();
        ++base_;
      }
      for (auto* r : receivers_)
        if (r->waker_) r->waker_();
    }
    return n;
  }

  std::unique_ptr<BroadcastReceiver> subscribe() {
    std::lock_guard lk(mu_);
    auto r = std::unique_ptr<BroadcastReceiver>(new BroadcastReceiver(shared_from_this(), head_));
    receivers_.push_back(r.get());
    return r;
  }

  // Receivers see Closed once they have read what was left.
  void close() {
    std::lock_guard lk(mu_);
    closed_ = true;
    for (auto* r : receivers_)
      if (r->waker_) r->waker_();
  }

  std::size_t receiver_count() const {
    std::lock_guard lk(mu_);
    return receivers_.size();
  }
  std::size_t capacity() const { return capacity_; }
  // Messages currently held (for tests: nothing accumulates without receivers).
  std::size_t held() const {
    std::lock_guard lk(mu_);
    return ring_.size();
  }

 private:
  friend class BroadcastReceiver;
  explicit BroadcastChannel(std::size_t capacity) : capacity_(capacity ? capacity : 1) {}

  const std::size_t capacity_;
  mutable std::mutex mu_;
  std::deque<Message> ring_;  // messages base_ .. head_-1
  std::uint64_t base_ = 0;
  std::uint64_t head_ = 0;
  bool closed_ = false;
  std::vector<BroadcastReceiver*> receivers_;
};

inline BroadcastReceiver::~BroadcastReceiver() {
  std::lock_guard lk(ch_->mu_);
  auto& v = ch_->receivers_;
  std::erase(v, this);
  if (v.empty()) {
    ch_->ring_.clear();
    ch_->base_ = ch_->head_;
  }
}

inline BroadcastReceiver::Status BroadcastReceiver::try_recv(Message& out) {
  std::lock_guard lk(ch_->mu_);
  auto& c = *ch_;
  if (c.head_ > c.capacity_ && next_ < c.head_ - c.capacity_) return Status::Lagged;
  if (next_ < c.head_) {
    out = c.ring_[next_ - c.base_];
    ++next_;
    return Status::Ok;
  }
  return c.closed_ ? Status::Closed : Status::Empty;
}

inline bool BroadcastReceiver::lagged() const {
  std::lock_guard lk(ch_->mu_);
  return ch_->head_ > ch_->capacity_ && next_ < ch_->head_ - ch_->capacity_;
}

inline void BroadcastReceiver::set_waker(std::function<void()> waker) {
  std::lock_guard lk(ch_->mu_);
  waker_ = std::move(waker);
}

// A boolean that only ever goes from false to true, with a version that watchers observe.
class LanOpenFlag {
 public:
  struct Snapshot {
    bool value;
    std::uint64_t version;
  };
  Snapshot get() const {
    std::lock_guard lk(mu_);
    return {value_, version_};
  }
  // Returns true when this call changed the value (and woke the watchers).
  bool set_true() {
    std::lock_guard lk(mu_);
    if (value_) return false;
    value_ = true;
    ++version_;
    for (auto& [id, w] : watchers_) w();
    return true;
  }
  // The callback runs on the thread that changes the flag, under the flag's lock: it must not
  // block or touch the flag. After unwatch returns it runs no more.
  std::uint64_t watch(std::function<void()> w) {
    std::lock_guard lk(mu_);
    watchers_.emplace_back(++last_id_, std::move(w));
    return last_id_;
  }
  void unwatch(std::uint64_t id) {
    std::lock_guard lk(mu_);
    std::erase_if(watchers_, [id](auto& p) { return p.first == id; });
  }

 private:
  mutable std::mutex mu_;
  bool value_ = false;
  std::uint64_t version_ = 0;
  std::uint64_t last_id_ = 0;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> watchers_;
};

}  // namespace zlm::remote
