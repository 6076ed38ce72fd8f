/*
 * Implements the command ports by forwarding window, folder and timer calls to the shell, and
 * supplies the thread pool behind run_blocking. A posted job goes into a queue under the mutex,
 * and one waiting worker takes it out and runs it. Destroying the pool lets the workers empty the
 * queue before they are joined.
 */
#include "app/host_ports.h"

#include "app/renderer_crash.h"

namespace zlm::app {

BlockingPool::BlockingPool(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i)
    threads_.emplace_back([this] {
      for (;;) {
        std::function<void()> job;
        {
          std::unique_lock lk(mu_);
          // The predicate is checked under the lock before sleeping, so a job posted while this
          // worker was busy is not missed.
          cv_.wait(lk, [this] { return stop_ || !jobs_.empty(); });
          // Exits only on an empty queue: with stop_ set and three jobs left, those three still
          // run first.
          if (jobs_.empty()) return;
          job = std::move(jobs_.front());
          jobs_.pop_front();
        }
        // Runs with the lock released, so other workers can proceed and a job may itself call
        // post. An exception escaping the job would end the process through std::terminate.
        job();
      }
    });
}

BlockingPool::~BlockingPool() {
  {
    std::lock_guard lk(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  // Blocks until running and queued jobs finish, so a pool must not be destroyed from one of its
  // own jobs.
  for (auto& t : threads_) t.join();
}

void BlockingPool::post(std::function<void()> job) {
  {
    std::lock_guard lk(mu_);
    jobs_.push_back(std::move(job));
  }
  cv_.notify_one();
}

bool ShellWindowPort::exists(const std::string& label) { return shell_.has_window(label); }
std::vector<std::string> ShellWindowPort::labels() { return shell_.window_labels(); }
void ShellWindowPort::destroy(const std::string& label) { shell_.destroy(label); }
void ShellWindowPort::set_visible(const std::string& label, bool visible) {
  shell_.set_content_visible(label, visible);
}
bool ShellWindowPort::is_minimised(const std::string& label) { return shell_.is_minimized(label).value_or(false); }
void ShellWindowPort::set_memory_target_low(const std::string& label, bool low) { shell_.set_memory_low(label, low); }
void ShellWindowPort::keep_rendering_when_hidden(const std::string& label) { shell_.keep_rendering_when_hidden(label); }

// hardware_concurrency may return 0 when the count is unknown; 0 or 2 gives 4 threads, 16 gives
// 16.
ShellHostPort::ShellHostPort(shell::Shell& s) : shell_(s), pool_(std::max(4u, std::thread::hardware_concurrency())) {}
std::filesystem::path ShellHostPort::data_dir() { return shell_.folders().data; }
std::filesystem::path ShellHostPort::local_data_dir() { return shell_.folders().local_data; }
void ShellHostPort::run_blocking(std::function<void()> job) { pool_.post(std::move(job)); }
void ShellHostPort::run_on_loop_after(std::chrono::milliseconds delay, std::function<void()> job) {
  shell_.post_after(static_cast<unsigned>(delay.count()), std::move(job));
}
std::optional<std::string> ShellHostPort::take_renderer_crash() { return app::take_renderer_crash(); }

}  // namespace zlm::app
