/*
 * Declares a queue-based thread pool and two port classes that adapt one shell to the interfaces
 * the commands use. Both ports keep only a reference to the shell, so it must outlive them. The
 * host port also owns the pool, whose threads start with it and are joined when it is destroyed.
 */
#pragma once
// The shell's side of the command ports: windows, folders, the blocking pool.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "app/ports.h"
#include "shell/shell.h"

namespace zlm::app {

// A fixed pool of threads for blocking command work.
class BlockingPool {
 public:
  explicit BlockingPool(unsigned threads);
  ~BlockingPool();
  void post(std::function<void()> job);

 private:
  // Guards jobs_ and stop_; threads_ is touched only by the constructor and destructor.
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  // Initialised before the constructor body starts the threads, so a worker never reads it unset.
  bool stop_ = false;
};

class ShellWindowPort : public WindowPort {
 public:
  explicit ShellWindowPort(shell::Shell& s) : shell_(s) {}
  bool exists(const std::string& label) override;
  std::vector<std::string> labels() override;
  void destroy(const std::string& label) override;
  void set_visible(const std::string& label, bool visible) override;
  bool is_minimised(const std::string& label) override;
  void set_memory_target_low(const std::string& label, bool low) override;
  void keep_rendering_when_hidden(const std::string& label) override;

 private:
  shell::Shell& shell_;
};

class ShellHostPort : public HostPort {
 public:
  explicit ShellHostPort(shell::Shell& s);
  std::filesystem::path data_dir() override;
  std::filesystem::path local_data_dir() override;
  void run_blocking(std::function<void()> job) override;
  void run_on_loop_after(std::chrono::milliseconds delay, std::function<void()> job) override;
  std::optional<std::string> take_renderer_crash() override;

 private:
  shell::Shell& shell_;
  // Declared last, so it is destroyed first and its jobs have ended before the other members go.
  BlockingPool pool_;
};

}  // namespace zlm::app
