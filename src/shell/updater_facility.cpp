// The "updater" facility: check, download, install and download_and_install for the pages. The
// network and the file work run on a thread of their own; progress goes to the calling window.
#include <map>
#include <mutex>
#include <thread>

#include "shell/facilities.h"
#include "updater/updater.h"

namespace zlm::shell {

namespace {

// Shared by the map and the worker threads through a shared_ptr, whose use count tells `check`
// whether a transfer still holds it. `file` is set by a finished download and emptied by an
// install.
struct Pending {
  updater::Release release;
  std::optional<updater::DownloadedFile> file;
  std::mutex busy;  // one download or install of this update at a time
};

class UpdaterFacility : public TableFacility {
 public:
  UpdaterFacility() : TableFacility("updater") {
    add("check", [this](Shell& s, Invocation& c, Responder& r) { check(s, c, r); });
    add("download", [this](Shell& s, Invocation& c, Responder& r) { transfer(s, c, r, true, false); });
    add("install", [this](Shell& s, Invocation& c, Responder& r) { transfer(s, c, r, false, true); });
    add("download_and_install", [this](Shell& s, Invocation& c, Responder& r) { transfer(s, c, r, true, true); });
  }

 private:
  // Guards pending_ and next_, which the worker of `check` and the callers of `transfer` both
  // reach. It is held just for map work, so a slow download does not block a lookup.
  std::mutex mu_;
  std::map<std::uint64_t, std::shared_ptr<Pending>> pending_;
  std::uint64_t next_ = 1;

  static updater::UpdaterSettings settings_of(const Shell& s) {
    return {s.services().update_endpoint, s.services().update_pubkey, s.context().version, s.executable_path()};
  }

  void check(Shell& s, Invocation& c, Responder& r) {
    double timeout = 30000;
    if (c.args.is_object() && c.args.contains("timeoutMs") && !c.args["timeoutMs"].is_null())
      timeout = arg_number(c, "timeoutMs");
    // Written as a negation so that NaN fails too: 0 is refused, 600000 passes. The throw comes
    // before the thread is started.
    if (!(timeout > 0 && timeout <= 600000)) throw ArgError("invalid args `timeoutMs` for command `check`");
    std::vector<std::pair<std::string, std::string>> headers;
    if (c.args.is_object() && c.args.contains("headers") && c.args["headers"].is_object())
      for (const auto& [k, v] : c.args["headers"].items())
        if (v.is_string()) headers.emplace_back(k, v.get<std::string>());
    auto settings = settings_of(s);
    // The detached worker uses `this` and its own copy of the responder, so the facility has to
    // outlive it.
    std::thread([this, settings, timeout, headers, r] {
      auto got = updater::check(settings, std::chrono::milliseconds(static_cast<long>(timeout)), headers);
      if (auto* e = std::get_if<std::string>(&got)) return r(Error{*e});
      // Being up to date is no error: the page gets null.
      if (std::holds_alternative<updater::NoUpdate>(got)) return r(json(nullptr));
      auto p = std::make_shared<Pending>();
      p->release = std::get<updater::Release>(std::move(got));
      std::uint64_t rid;
      {
        // A transfer copies its pointer under this same lock, so a count of 1 means that the map
        // alone holds the entry. An update still being downloaded counts 2 or more and stays.
        std::lock_guard lk(mu_);
        // An earlier answer nobody is working on is superseded by this one.
        std::erase_if(pending_, [](const auto& e) { return e.second.use_count() == 1; });
        rid = next_++;
        pending_[rid] = p;
      }
      const auto& rel = p->release;
      r(json{{"rid", rid},
             {"currentVersion", rel.current_version},
             {"version", rel.version},
             {"date", rel.date.empty() ? json(nullptr) : json(rel.date)},
             {"body", rel.notes.empty() ? json(nullptr) : json(rel.notes)},
             {"rawJson", rel.raw}});
    }).detach();
  }

  // `fetch` and `write` choose the halves to run. With `write` alone, the file must come from an
  // earlier download under the same rid.
  void transfer(Shell& s, Invocation& c, Responder& r, bool fetch, bool write) {
    auto rid = static_cast<std::uint64_t>(arg_number(c, "rid"));
    std::shared_ptr<Pending> p;
    {
      std::lock_guard lk(mu_);
      if (auto it = pending_.find(rid); it != pending_.end()) p = it->second;
    }
    if (!p) return r(Error{"no such update"});
    json channel = c.args.value("channel", json(nullptr));
    std::string label = c.label;
    auto settings = settings_of(s);
    std::thread([&s, p, fetch, write, channel, label, settings, r] {
      // A second transfer of the same update waits here and then runs; transfers of other updates
      // go on in parallel.
      std::lock_guard busy(p->busy);
      auto progress = [&s, &channel, &label](const char* event, json data) {
        json m = {{"channel", channel}, {"event", event}};
        if (!data.is_null()) m["data"] = std::move(data);
        s.emit_to(label, "updater://progress", m);
      };
      if (fetch) {
        updater::Progress pr;
        pr.started = [&](std::optional<std::uint64_t> n) {
          progress("Started", {{"contentLength", n ? json(*n) : json(nullptr)}});
        };
        pr.chunk = [&](std::size_t n) { progress("Progress", {{"chunkLength", n}}); };
        pr.finished = [&] { progress("Finished", nullptr); };
        auto got = updater::download(p->release, pr);
        // A failed download leaves the file of an earlier one in place, since `file` is replaced
        // on success alone.
        if (auto* e = std::get_if<std::string>(&got)) return r(Error{*e});
        p->file.emplace(std::get<updater::DownloadedFile>(std::move(got)));
      }
      if (write) {
        // A second install ends here too, as the first one empties `file`.
        if (!p->file) return r(Error{"the update has not been downloaded"});
        auto err = updater::install(settings, p->release, *p->file);
        p->file.reset();  // written or refused, the file is not needed again
        if (err) return r(Error{*err});
      }
      r(json(nullptr));
    }).detach();
  }
};

}  // namespace

std::unique_ptr<Facility> make_updater_facility() { return std::make_unique<UpdaterFacility>(); }

}  // namespace zlm::shell
