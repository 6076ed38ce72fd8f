#pragma once
// Host start-up: builds the shell with its facilities and hooks, the application context on a
// thread of its own, and runs the event loop.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ports.h"
#include "shell/shell.h"

namespace zlm::app {

// The program's entry: returns the process exit code.
int run(int argc, char** argv);

void on_second_instance(shell::Shell& app, std::vector<std::string> argv, std::string cwd);
// A second launch's command line without the test-only flags, as the deep-link rule judges it.
std::vector<std::string> without_test_flags(std::vector<std::string> argv);
void focus_main_window(shell::Shell& app);
void setup(shell::Shell& app);
// Where an accepted sign-in link goes: its parameters to the console, then the console to the front.
class SignInLinkTarget {
 public:
  virtual ~SignInLinkTarget() = default;
  virtual void deliver(const std::string& payload) = 0;
  virtual void focus() = 0;
};
// Listener of "deep-link://new-url": each sign-in callback link of the list, in order, goes to the
// console as "oauth-callback" and brings it forward; anything else is skipped.
void on_deep_link_urls(SignInLinkTarget& target, const nlohmann::json& payload);
void on_deep_link_urls(shell::Shell& app, const nlohmann::json& payload);
// The text "oauth-callback" carries for a link, or empty when the link is no sign-in callback.
std::string oauth_callback_payload(const std::string& url);

// The LAN remote: the state channel, the remote state and the LAN-server thread.
void start_lan_remote(shell::Shell& app, Ports& ports);

// Test-only options read from the command line: --automation, --data-root=<dir>, --lan-port=<n>,
// --services=<file> (a JSON file replacing the online service settings) and the rest of the
// table; without --automation none of them has any effect.
shell::RunOptions run_options_from_argv(int argc, char** argv);

}  // namespace zlm::app
