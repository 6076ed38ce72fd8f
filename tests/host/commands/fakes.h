/*
 * Test doubles that record what the code under test asks for and let a test set what it is told.
 * Window calls and events become plain lists that can be compared whole. Blocking jobs start at
 * once on threads of their own, while delayed loop jobs wait until run_later_jobs is called.
 * Answers collects replies that may come from those threads, so a test joins the host or waits for
 * a count before it reads one. The window, remote and delayed-job records have no lock and need to
 * be used from one thread at a time.
 */
#pragma once
// Stand-ins for the shell's side of the ports: windows that are just a set of labels, an event
// sink that records, a blocking pool of real threads and a loop whose delayed jobs run on demand.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/dispatch.h"
#include "app/ports.h"

namespace zlm::test {

struct FakeWindows : app::WindowPort {
  std::set<std::string> open;
  std::vector<std::string> log;  // "destroy main", "visible output-a 0", "memory main 1", "keep x"
  std::set<std::string> minimised;

  bool exists(const std::string& l) override { return open.count(l) > 0; }
  std::vector<std::string> labels() override { return {open.begin(), open.end()}; }
  // Logs the call even when the label is not open, so the log shows what was asked and not what
  // changed; a test can tell from it whether the caller checked first.
  void destroy(const std::string& l) override {
    log.push_back("destroy " + l);
    open.erase(l);
  }
  void set_visible(const std::string& l, bool v) override { log.push_back("visible " + l + " " + (v ? "1" : "0")); }
  bool is_minimised(const std::string& l) override { return minimised.count(l) > 0; }
  void set_memory_target_low(const std::string& l, bool low) override {
    log.push_back("memory " + l + " " + (low ? "1" : "0"));
  }
  void keep_rendering_when_hidden(const std::string& l) override { log.push_back("keep " + l); }
};

struct SentEvent {
  std::string target;  // "" for all windows
  std::string event;
  nlohmann::json payload;
  // Compares target, event and payload, which lets a test check the whole list of events, order
  // included, in one expectation.
  bool operator==(const SentEvent&) const = default;
};

struct FakeEvents : EventSink {
  std::mutex m;
  std::vector<SentEvent> sent;
  // Locked because pool jobs may emit at the same time; tests read the list without the lock, so
  // such jobs must be joined first.
  void emit(const std::string& e, const nlohmann::json& p) override {
    std::lock_guard lk(m);
    sent.push_back({"", e, p});
  }
  void emit_to(const std::string& l, const std::string& e, const nlohmann::json& p) override {
    std::lock_guard lk(m);
    sent.push_back({l, e, p});
  }
};

struct FakeRemote : app::RemotePort {
  std::string pin = "0042";
  int opened = 0;
  std::vector<std::string> pushed;
  std::string current_pin() override { return pin; }
  void open_lan() override { ++opened; }
  std::string regenerate_pin() override { return pin = "7310"; }
  // Records every message, but only this exact text gets a count of phones; the same JSON with a
  // space in it would get nullopt.
  std::optional<std::size_t> push_state(const std::string& p) override {
    pushed.push_back(p);
    if (p == R"({"type":"library-changed"})") return phones;
    return std::nullopt;
  }
  std::size_t phones = 2;
  std::size_t connected_count() override { return phones; }
  std::vector<std::string> expected;
  void expect_sign_in(const std::string& state) override { expected.push_back(state); }
};

struct FakeHost : app::HostPort {
  std::filesystem::path data, local;
  bool folders_fail = false;
  std::optional<std::string> crash;
  std::mutex m;
  std::vector<std::thread> pool;  // one thread per job: overlapping jobs really overlap
  // The thread that built the host plays the loop, to be compared with the thread noted in each
  // answer.
  std::thread::id loop_thread = std::this_thread::get_id();
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> later;

  // Destroying a std::thread that is still joinable ends the process, so the pool is joined before
  // the members go.
  ~FakeHost() override { join(); }
  // Takes the threads out under the lock and joins them without it, because a running job may
  // itself call run_blocking and would otherwise wait for the lock for ever. A job started
  // meanwhile lands in the emptied pool and needs another join.
  void join() {
    std::vector<std::thread> jobs;
    {
      std::lock_guard lk(m);
      jobs.swap(pool);
    }
    for (auto& t : jobs) t.join();
  }
  std::filesystem::path data_dir() override {
    if (folders_fail) throw std::runtime_error("no home folder");
    return data;
  }
  std::filesystem::path local_data_dir() override {
    if (folders_fail) throw std::runtime_error("no home folder");
    return local;
  }
  void run_blocking(std::function<void()> job) override {
    std::lock_guard lk(m);
    pool.emplace_back(std::move(job));
  }
  void run_on_loop_after(std::chrono::milliseconds d, std::function<void()> job) override {
    later.emplace_back(d, std::move(job));
  }
  // Runs the jobs in the order they were added and ignores their delays. The list is moved out
  // first, so a job that schedules another does not disturb the loop; the new one waits for the
  // next call.
  void run_later_jobs() {
    auto jobs = std::move(later);
    later.clear();
    for (auto& [d, j] : jobs) j();
  }
  std::optional<std::string> take_renderer_crash() override { return std::exchange(crash, std::nullopt); }
};

// Records the answer of each call and which thread gave it.
struct Answers {
  struct Got {
    app::CommandReply reply;
    std::thread::id thread;
  };
  std::mutex m;
  std::condition_variable cv;
  std::map<int, std::vector<Got>> by_call;
  std::vector<int> order;

  // The responder keeps a pointer to this object, which must therefore outlive every call it was
  // handed to.
  app::CommandResponder responder(int id) {
    return [this, id](app::CommandReply r) {
      std::lock_guard lk(m);
      by_call[id].push_back({std::move(r), std::this_thread::get_id()});
      order.push_back(id);
      cv.notify_all();
    };
  }
  // Counts answers over all calls, repeated ones included, and returns false when the limit passes
  // first.
  bool wait_for(std::size_t count, std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::unique_lock lk(m);
    return cv.wait_for(lk, limit, [&] { return order.size() >= count; });
  }
  // Throws if the call had no answer or more than one. The reference outlives the lock, so it is
  // good only while no further answer to the same call arrives.
  const app::CommandReply& only(int id) {
    std::lock_guard lk(m);
    auto& v = by_call.at(id);
    if (v.size() != 1) throw std::logic_error("answered " + std::to_string(v.size()) + " times");
    return v.front().reply;
  }
};

// A temporary folder removed at the end of the test.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    // mkdtemp writes the chosen name over the X's, so it needs a writable string and not a
    // temporary path.
    std::string t = (std::filesystem::temp_directory_path() / "zlm-test-XXXXXX").string();
    if (!mkdtemp(t.data())) throw std::runtime_error("mkdtemp");
    path = t;
  }
  ~TempDir() {
    // With an error code remove_all reports failure instead of throwing, which a destructor must
    // not do.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace zlm::test
