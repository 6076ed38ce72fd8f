/*
 * Keeps two process-wide callbacks, one that judges a path and one that admits a path, each behind
 * its own mutex. Callers copy the callback under the lock and run the copy afterwards. With no
 * check set a path is refused; with no admit callback the call does nothing.
 */
#include "shell/file_scope_hook.h"

#include <mutex>

namespace zlm::shell {

namespace {
std::mutex mu;
FileScopeCheck current;
}  // namespace

void set_file_scope_check(FileScopeCheck check) {
  std::lock_guard lk(mu);
  current = std::move(check);
}

std::optional<std::string> check_file_scope(const std::string& absolute_path) {
  FileScopeCheck c;
  {
    // The lock ends before the copy runs, so a check may itself call set_file_scope_check without
    // deadlock.
    std::lock_guard lk(mu);
    c = current;
  }
  // Without a configured scope nothing may be touched.
  if (!c) return std::string("file access is not configured");
  return c(absolute_path);
}

}  // namespace zlm::shell

namespace zlm::shell {
namespace {
std::mutex admit_mu;
FileScopeAdmit admit_fn;
}  // namespace

void set_file_scope_admit(FileScopeAdmit admit) {
  std::lock_guard lk(admit_mu);
  admit_fn = std::move(admit);
}

void admit_file_scope(const std::string& path) {
  FileScopeAdmit a;
  {
    std::lock_guard lk(admit_mu);
    a = admit_fn;
  }
  if (a) a(path);
}
}  // namespace zlm::shell
