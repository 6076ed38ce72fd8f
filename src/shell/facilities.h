#pragma once
// The shell's facilities. Each is a named group of page commands; they start in the order the
// host registers them.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/arg_error.h"
#include "shell/shell.h"

namespace zlm::shell {

// A facility whose commands are a table of name → body.
class TableFacility : public Facility {
 public:
  using Body = std::function<void(Shell&, Invocation&, Responder&)>;
  explicit TableFacility(std::string name) : name_(std::move(name)) {}
  std::string name() const override { return name_; }
  bool handle(Shell& shell, const std::string& cmd, Invocation& call, Responder& respond) override;

 protected:
  void add(const std::string& cmd, Body body) { table_[cmd] = std::move(body); }

 private:
  std::string name_;
  std::map<std::string, Body> table_;
};

// Reads a required argument of the call; throws ArgError naming the key and the command.
const json& require_arg(const Invocation& call, const std::string& key);
std::string arg_string(const Invocation& call, const std::string& key);
double arg_number(const Invocation& call, const std::string& key);
bool arg_bool(const Invocation& call, const std::string& key);

// The shell's own command groups that every build registers: event, app, window, webview.
std::unique_ptr<Facility> make_event_facility();
std::unique_ptr<Facility> make_app_facility();
std::unique_ptr<Facility> make_window_facility();
std::unique_ptr<Facility> make_webview_facility();

// The facilities the host registers by name (src/app/run.cpp), in their start order.
std::unique_ptr<Facility> make_single_instance_facility();
std::unique_ptr<Facility> make_updater_facility();
std::unique_ptr<Facility> make_deep_link_facility();
std::unique_ptr<Facility> make_shell_open_facility();
std::unique_ptr<Facility> make_dialog_facility();
std::unique_ptr<Facility> make_fs_facility();
std::unique_ptr<Facility> make_process_facility();

// Deep links: hands a second launch's command line to the deep-link facility's rule; emits
// "deep-link://new-url" with the one URL when it holds exactly one link of a configured scheme.
// A sign-in link carries the account's tokens, so only the console's window hears it.
bool handle_deep_link_argv(EventSink& sink, const std::vector<std::string>& schemes,
                           const std::vector<std::string>& argv);
bool handle_deep_link_argv(Shell& shell, const std::vector<std::string>& argv);

}  // namespace zlm::shell
