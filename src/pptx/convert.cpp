/*
 * Turns a presentation into a PDF by running an outside converter, and keeps the result in a cache
 * folder named after a hash of the source's path, size and modification time.
 * convert_presentation_blocking finds that folder, locks it, answers from the cache if it can, and
 * otherwise copies the source in and tries the routes in turn. Each route starts its converter
 * through run_with_timeout, which bounds the run and ends the processes left in its group.
 * Problems reach the caller as Failure, while a route that cannot convert just returns false so
 * that the next one is tried.
 */
#include "pptx/convert.h"
#include "core/os_error.h"
#include "core/private_files.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "core/http.h"
#include "pptx/keyed_mutex.h"

extern char** environ;

namespace zlm::pptx {

namespace {

void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

// A size that cannot be read counts as empty, so a doubtful file is never taken for a finished
// PDF.
bool non_empty_file(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return false;
  auto size = fs::file_size(p, ec);
  return !ec && size > 0;
}

fs::path cache_subdir(const std::string& path, const FolderSource& local_data_dir, const char* name) {
  fs::path dir = slides_cache_dir(path, local_data_dir) / name;
  std::error_code ec;
  if (!make_private_folders(dir, ec)) throw Failure(io_error_to_string(ec));
  return dir;
}

// file:// URL of a local folder, for LibreOffice's -env:UserInstallation.
std::string file_url(const fs::path& p) { return "file://" + http::percent_encode(p.string(), "/"); }

// One set of locks for the whole process, built on first use; calls on different threads must
// share it for the folder lock to mean anything.
KeyedMutex& folder_locks() {
  static KeyedMutex locks;
  return locks;
}

}  // namespace

// FNV-1a: each byte is xored in before the multiplication, which wraps modulo 2^64. The value
// names cache folders, so changing this function would leave existing ones unused.
std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

// An edit that changes the size or the modification time changes the hashed text, and so leads to
// a new folder. Times are whole seconds, and those before 1970 count as 0. A file that cannot be
// read by stat throws "missing".
std::string cache_key(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw Failure("missing");
  long long secs = st.st_mtim.tv_sec < 0 ? 0 : static_cast<long long>(st.st_mtim.tv_sec);
  std::string text =
      path + "|" + std::to_string(static_cast<unsigned long long>(st.st_size)) + "|" + std::to_string(secs);
  // 16 hex digits and the terminator; %016llx pads with zeros, so names have one length.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(fnv1a64(text)));
  return buf;
}

fs::path slides_cache_dir(const std::string& path, const FolderSource& local_data_dir) {
  std::string key = cache_key(path);
  fs::path root;
  try {
    root = local_data_dir();
  } catch (const std::exception& e) {
    throw Failure(e.what());
  }
  fs::path dir = root / "slides" / key;
  std::error_code ec;
  if (!make_private_folders(dir, ec)) throw Failure(io_error_to_string(ec));
  return dir;
}

fs::path slide_pages_dir(const std::string& path, const FolderSource& local_data_dir) {
  return cache_subdir(path, local_data_dir, "pages");
}

fs::path pptx_builtin_dir(const std::string& path, const FolderSource& local_data_dir) {
  return cache_subdir(path, local_data_dir, "builtin");
}

nlohmann::ordered_json conversion_result_to_json(const ConversionResult& r) {
  nlohmann::ordered_json j;
  j["pdf"] = r.pdf;
  j["dir"] = r.dir;
  j["by"] = r.by;
  return j;
}

// Runs the child to its end or to the limit, and returns true only for a normal exit with status
// 0. It blocks the calling thread, looking at the child once per `poll`. A child that could not be
// started also gives false.
bool run_with_timeout(const ChildSpec& child, std::chrono::milliseconds limit, std::chrono::milliseconds poll) {
  std::vector<std::string> argv_store;
  argv_store.push_back(child.program);
  argv_store.insert(argv_store.end(), child.args.begin(), child.args.end());
  std::vector<char*> argv;
  // The pointers are taken once argv_store is complete, since adding to it could move the strings.
  // It must outlive the spawn call.
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The host holds sockets and the display connection; the converter must not inherit them.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A blocked mask and ignored signals would pass from the host to the child, so the child starts
  // with nothing blocked and default handling.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setpgroup(&attr, 0);  // its own group, so a timeout can end everything it started
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  // A bare program name is looked up on PATH; one with a slash is used as a path.
  bool has_slash = child.program.find('/') != std::string::npos;
  int rc = has_slash ? posix_spawn(&pid, child.program.c_str(), &actions, &attr, argv.data(), environ)
                     : posix_spawnp(&pid, child.program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return false;

  auto reap = [pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  };
  // The leader stays unreaped (a zombie at worst) while its group is signalled, so the group id
  // cannot have been reused by an unrelated process.
  auto kill_group_and_reap = [&] {
    ::kill(-pid, SIGKILL);
    reap();
  };

  auto start = std::chrono::steady_clock::now();
  for (;;) {
    siginfo_t info{};
    // WNOWAIT leaves an exited child unreaped, so its id stays reserved until the group has been
    // signalled. With WNOHANG and no exit yet, si_pid stays 0 and the loop goes on.
    int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (r < 0) {
      if (errno == EINTR) continue;
      kill_group_and_reap();
      return false;
    }
    if (info.si_pid == pid) {
      bool ok = info.si_code == CLD_EXITED && info.si_status == 0;
      kill_group_and_reap();  // helpers it left behind
      return ok;
    }
    // Checked after the exit test, so a child that finished just at the limit still counts. The
    // limit can be overrun by about one `poll`.
    if (std::chrono::steady_clock::now() - start >= limit) {
      kill_group_and_reap();
      return false;
    }
    std::this_thread::sleep_for(poll);
  }
}

// Builds a single-quoted PowerShell literal, in which a quote is written twice: it's becomes
// 'it''s'. PowerShell also accepts the curly single quotes as delimiters, so those are doubled
// too, as whole UTF-8 sequences; other bytes are copied one by one.
std::string powershell_quote(std::string_view path) {
  static const std::string_view quotes[] = {"'", "\u2018", "\u2019", "\u201A", "\u201B"};
  std::string out = "'";
  for (std::size_t i = 0; i < path.size();) {
    bool matched = false;
    for (auto q : quotes) {
      if (path.substr(i, q.size()) == q) {
        out += q;
        out += q;
        i += q.size();
        matched = true;
        break;
      }
    }
    if (!matched) out += path[i++];
  }
  out += "'";
  return out;
}

// Opens the file read-only and without a window. PowerPoint may be an instance the user already
// has running, so it is told to quit only when no presentation is left open. With 'Stop', an error
// ends the script instead of letting it run on.
std::string PowerPointRoute::script(const fs::path& input, const fs::path& pdf) {
  return "$ErrorActionPreference='Stop'; $pp = New-Object -ComObject PowerPoint.Application; $pres = "
         "$pp.Presentations.Open(" +
         powershell_quote(input.string()) + ", $true, $false, $false); $pres.SaveAs(" + powershell_quote(pdf.string()) +
         ", 32); $pres.Close(); if ($pp.Presentations.Count -eq 0) { $pp.Quit() }";
}

ChildSpec PowerPointRoute::child(const fs::path& input, const fs::path& pdf) const {
  return {opts_.powershell,
          {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", script(input, pdf)}};
}

bool PowerPointRoute::convert(const fs::path&, const fs::path& input, const fs::path& pdf) {
  return run_with_timeout(child(input, pdf), opts_.time_limit, opts_.poll);
}

// Uses the first candidate that exists and returns false if there is none. The converter picks the
// output name itself, so the result is checked under that name and then moved to `pdf`.
bool LibreOfficeRoute::convert(const fs::path& folder, const fs::path& input, const fs::path& pdf) {
  std::string soffice;
  for (const auto& c : opts_.soffice_candidates) {
    std::error_code ec;
    if (fs::exists(c, ec)) {
      soffice = c;
      break;
    }
  }
  if (soffice.empty()) return false;

  // LibreOffice names its output after the input; an old one must never pass for this run's.
  fs::path out = folder / (input.stem().string() + ".pdf");
  remove_quietly(out);

  std::error_code ec;
  // A fresh profile for each run keeps it apart from a LibreOffice the user has open, which could
  // otherwise take over the request. mkdtemp fills in the X's in place, so tmpl then holds the
  // real folder name.
  std::string tmpl = (fs::temp_directory_path(ec) / "zlm-soffice-XXXXXX").string();
  if (ec || ::mkdtemp(tmpl.data()) == nullptr) return false;
  fs::path profile = tmpl;

  bool ran = run_with_timeout({soffice,
                               {"-env:UserInstallation=" + file_url(profile), "--headless", "--convert-to", "pdf",
                                "--outdir", folder.string(), input.string()}},
                              opts_.time_limit, opts_.poll);
  fs::remove_all(profile, ec);

  // A zero exit status is not enough: the PDF must exist and hold something.
  bool ok = ran && non_empty_file(out);
  if (ok) {
    // A rename within one folder, input.pdf to slides.pdf, so the cached name never shows a
    // half-written file.
    fs::rename(out, pdf, ec);
    ok = !ec;
  }
  if (!ok) remove_quietly(out);
  return ok;
}

ConversionResult convert_presentation_blocking(const std::string& path, const FolderSource& local_data_dir,
                                               const std::vector<ConverterRoute*>& routes) {
  fs::path dir = slides_cache_dir(path, local_data_dir);
  // Taken before the cache check, so a second request for the same presentation waits and then
  // finds the first one's PDF instead of converting again.
  KeyedMutex::Guard guard(folder_locks(), dir.string());

  fs::path pdf = dir / "slides.pdf";
  if (non_empty_file(pdf)) return {pdf.string(), dir.string(), "cache"};

  // The routes work on a copy with a fixed plain name, so the user's file is not the one opened,
  // and the output name does not depend on it.
  fs::path input = dir / "input.pptx";
  std::error_code ec;
  fs::copy_file(path, input, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    remove_quietly(input);
    throw Failure(io_error_to_string(ec));
  }

  std::string by;
  // The order of `routes` is the order of preference; the first success ends the search.
  for (ConverterRoute* route : routes) {
    if (route->convert(dir, input, pdf)) {
      by = route->name();
      break;
    }
  }
  remove_quietly(input);

  // A route's word is checked against the file. Whatever a failed run left is removed, because any
  // non-empty slides.pdf would be served as "cache" next time.
  if (!by.empty() && non_empty_file(pdf)) return {pdf.string(), dir.string(), by};
  remove_quietly(pdf);
  throw Failure("none");
}

ConversionResult convert_presentation_blocking(const std::string& path, const FolderSource& local_data_dir,
                                               const ConvertOptions& opts) {
  // PowerPoint is tried first and LibreOffice only if it fails. Both routes live on this stack
  // frame, which outlasts the blocking call that uses their pointers.
  PowerPointRoute powerpoint(opts);
  LibreOfficeRoute libreoffice(opts);
  return convert_presentation_blocking(path, local_data_dir, {&powerpoint, &libreoffice});
}

}  // namespace zlm::pptx
