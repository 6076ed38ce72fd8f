// The file facility: scoped file access for the pages, relative to an application folder or
// absolute. Every path passes the scope check before it is touched.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <system_error>
#include <vector>

#include "core/os_error.h"
#include "core/private_files.h"
#include "shell/facilities.h"
#include "shell/policy/gate.h"

namespace zlm::shell {

namespace fs = std::filesystem;

namespace {

// An unknown name gives nullopt, which resolve turns into an exception.
std::optional<policy::BaseDir> base_of(const std::string& base) {
  if (base == "appData") return policy::BaseDir::AppData;
  if (base == "appLocalData") return policy::BaseDir::AppLocalData;
  if (base == "appConfig") return policy::BaseDir::AppConfig;
  if (base == "appCache") return policy::BaseDir::AppCache;
  if (base == "appLog") return policy::BaseDir::AppLog;
  return std::nullopt;
}

// Resolves the call's path against its base folder through the gate; throws on refusal.
fs::path resolve(Shell& s, const Invocation& c, const std::string& key = "path",
                 const std::string& base_key = "baseDir") {
  std::string p = arg_string(c, key);
  std::string base = c.args.value(base_key, std::string());
  std::optional<policy::BaseDir> b;
  // An absent or empty base folder leaves b unset and the gate judges the path without one. An
  // unknown name is refused here rather than treated as no base.
  if (!base.empty()) {
    b = base_of(base);
    if (!b) throw std::runtime_error("unknown base folder: " + base);
  }
  // The gate also gets the label of the calling window. Callers must use the path returned here,
  // not the argument they were sent.
  auto d = s.gate().check_path(c.label, p, b);
  if (!d) throw std::runtime_error(d.error);
  return d.path;
}

bool read_all(const fs::path& p, std::vector<unsigned char>& out, std::string& err) {
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    // errno has to be read straight after the failed open, before another call can change it.
    std::error_code ec(errno, std::generic_category());
    err = "failed to open file at path: " + p.string() + " with error: " + io_error_to_string(ec);
    return false;
  }
  out.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

// Writes in a loop because write may take only part of the data. With n zero and append off, the
// file is still opened and truncated, so the result is an empty file.
bool write_all(const fs::path& p, const void* data, std::size_t n, bool append, std::string& err) {
  int fd = open_private_for_write(p, append ? O_APPEND : O_TRUNC);
  if (fd < 0) {
    std::error_code ec(errno, std::generic_category());
    err = "failed to open file at path: " + p.string() + " with error: " + io_error_to_string(ec);
    return false;
  }
  const char* at = static_cast<const char*>(data);
  bool ok = true;
  while (n > 0) {
    ssize_t w = ::write(fd, at, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      ok = false;
      break;
    }
    at += w;
    n -= static_cast<std::size_t>(w);
  }
  // Some file systems report a failed write only at close, so an error here counts as a failed
  // write.
  if (::close(fd) != 0) ok = false;
  if (!ok) err = "failed to write file at path: " + p.string();
  return ok;
}

// Each command turns its paths into checked ones with resolve, does the work and answers through r
// once, with a result or an Error; the held write below is the exception. A refused path throws
// out of the body before the disk is touched. Commands with nothing to return answer null.
class FsFacility : public TableFacility {
 public:
  FsFacility() : TableFacility("fs") {
    add("exists", [](Shell& s, Invocation& c, Responder& r) {
      // An error while looking, such as a parent folder that may not be searched, is dropped and
      // the answer is false. A path outside the scope still throws.
      std::error_code ec;
      r(json(fs::exists(resolve(s, c), ec)));
    });
    add("read_text_file", [](Shell& s, Invocation& c, Responder& r) {
      std::vector<unsigned char> bytes;
      std::string err;
      if (!read_all(resolve(s, c), bytes, err)) return r(Error{err});
      r(json(std::string(bytes.begin(), bytes.end())));
    });
    // Answers with raw Bytes, where read_text_file wraps the same content in a JSON string.
    add("read_file", [](Shell& s, Invocation& c, Responder& r) {
      std::vector<unsigned char> bytes;
      std::string err;
      if (!read_all(resolve(s, c), bytes, err)) return r(Error{err});
      r(Bytes{std::move(bytes)});
    });
    add("write_text_file", [](Shell& s, Invocation& c, Responder& r) {
      auto p = resolve(s, c);
      std::string text = arg_string(c, "contents");
      std::string err;
      const auto& o = s.options();
      // Shared by all calls and never reset. With hold_after "a" and hold_write "b", writes of "b"
      // go through normally until "a" has been written once; the next write of "b" is held. If
      // both name the same file, its first write arms the hold and is held itself.
      static std::atomic<bool> hold_armed{false};
      if (o.automation && !o.hold_after.empty() && p.filename() == o.hold_after) hold_armed = true;
      if (o.automation && !o.hold_write.empty() && p.filename() == o.hold_write && !o.data_root.empty() &&
          (o.hold_after.empty() || hold_armed)) {
        // Half the text on disk, then no answer ever: the test's kill lands inside this write. The
        // host goes on running, so a held start-up save cannot keep the test's driver from its session;
        // the page's writes of this file queue behind the one held.
        write_all(p, text.data(), text.size() / 2, false, err);
        // Written after the half text, so once this marker exists the partial file is already in
        // place. It contains the held path.
        std::ofstream(fs::path(o.data_root) / "write-held") << p.string();
        static std::vector<Responder> never_answered;
        // The copy keeps the responder alive for the rest of the run.
        never_answered.push_back(r);
        return;
      }
      if (!write_all(p, text.data(), text.size(), c.args.value("append", false), err)) return r(Error{err});
      r(json(nullptr));
    });
    // The content comes from the call's body, not from its JSON arguments, so it can hold
    // arbitrary bytes.
    add("write_file", [](Shell& s, Invocation& c, Responder& r) {
      auto p = resolve(s, c);
      std::string err;
      if (!write_all(p, c.body.data(), c.body.size(), c.args.value("append", false), err)) return r(Error{err});
      r(json(nullptr));
    });
    add("rename", [](Shell& s, Invocation& c, Responder& r) {
      // The copy exists to fill in the target's base folder without changing the call. With
      // baseDir "appData" and no newBaseDir both paths resolve under "appData"; a newBaseDir that
      // is given, even an empty one, is kept.
      Invocation to = c;
      if (!c.args.contains("newBaseDir")) to.args["newBaseDir"] = c.args.value("baseDir", std::string());
      auto from = resolve(s, c, "oldPath");
      auto dest = resolve(s, to, "newPath", "newBaseDir");
      // Renaming a folder moves everything beneath it, so both ends must also pass holds_denied
      // before anything changes.
      for (const auto& p : {from, dest})
        if (s.gate().scope().holds_denied(p)) return r(Error{"forbidden path: " + p.string()});
      std::error_code ec;
      const auto& o = s.options();
      // Under automation a chosen target name fails as busy without touching the disk, and takes
      // the same error answer as a real failure.
      if (o.automation && !o.refuse_rename.empty() && dest.filename() == o.refuse_rename)
        ec = std::make_error_code(std::errc::device_or_resource_busy);
      else
        fs::rename(from, dest, ec);  // replaces the target
      if (ec) return r(Error{"failed to rename " + from.string() + ": " + io_error_to_string(ec)});
      r(json(nullptr));
    });
    add("mkdir", [](Shell& s, Invocation& c, Responder& r) {
      auto p = resolve(s, c);
      std::error_code ec;
      if (c.args.value("recursive", false))
        make_private_folders(p, ec);
      else
        make_private_folder(p, ec);
      if (ec) return r(Error{"failed to create folder " + p.string() + ": " + io_error_to_string(ec)});
      r(json(nullptr));
    });
    add("remove", [](Shell& s, Invocation& c, Responder& r) {
      auto p = resolve(s, c);
      std::error_code ec;
      bool recursive = c.args.value("recursive", false);
      // A recursive removal reaches entries that resolve was never asked about, hence the extra
      // question. Without recursive, fs::remove deletes a file or an empty folder only.
      if (recursive && s.gate().scope().holds_denied(p)) return r(Error{"forbidden path: " + p.string()});
      // fs::remove returns false with no error when the path does not exist, and that is turned
      // into an error here. remove_all counts a missing path as success, so the recursive form
      // does not complain.
      if (recursive)
        fs::remove_all(p, ec);
      else if (!fs::remove(p, ec) && !ec)
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
      if (ec) return r(Error{"failed to remove " + p.string() + ": " + io_error_to_string(ec)});
      r(json(nullptr));
    });
    add("read_dir", [](Shell& s, Invocation& c, Responder& r) {
      auto p = resolve(s, c);
      std::error_code ec;
      json out = json::array();
      // A failed increment sets ec and ends the loop, and the check after it answers with an Error
      // instead of a partial list.
      for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
        // Separate from ec, so an entry whose type cannot be read is listed with false flags and
        // does not stop the listing. The first two flags follow links: a link to a folder has both
        // isDirectory and isSymlink true.
        std::error_code e2;
        out.push_back({{"name", it->path().filename().string()},
                       {"isDirectory", it->is_directory(e2)},
                       {"isFile", it->is_regular_file(e2)},
                       {"isSymlink", it->is_symlink(e2)}});
      }
      if (ec) return r(Error{"failed to read folder " + p.string() + ": " + io_error_to_string(ec)});
      r(out);
    });
  }
};

}  // namespace

// Returns a new facility with its command table already filled by the constructor.
std::unique_ptr<Facility> make_fs_facility() { return std::make_unique<FsFacility>(); }

}  // namespace zlm::shell
