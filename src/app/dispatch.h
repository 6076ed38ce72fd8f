#pragma once
// The command dispatcher: the program commands the pages call by name (kTable in dispatch.cpp).
//
// The shell hands every page call to invoke_handler on the event-loop thread. Synchronous bodies
// run right there and answer before invoke_handler returns (apple_sign_in among them: it has
// nothing blocking to do); asynchronous ones (list_system_fonts, import_template_media,
// convert_pptx_to_pdf, store_update_check, store_update_install, read_web_picture) decode their arguments first and
// then run their blocking work on the blocking pool, answering from that thread. Calls are answered independently, in
// the order their work ends.
//
// The shell's own error texts (the page receives them as the error of its call):
//   not found:          command <name> not found
//   argument missing:   invalid args `<key>` for command `<name>`: missing required key <key>
//   argument mistyped:  invalid args `<key>` for command `<name>`: expected <a boolean|a string|a list of strings|a
//   whole number> state not managed:  state not managed for command `<name>`
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/web_picture.h"
#include "app/ports.h"
#include "pptx/convert.h"

namespace zlm::app {

// A command's answer: a JSON value (keys keep their insertion order) or an error text.
class CommandReply {
 public:
  static CommandReply ok(nlohmann::ordered_json value) { return CommandReply(true, std::move(value), {}); }
  static CommandReply error(std::string text) { return CommandReply(false, nullptr, std::move(text)); }

  bool is_ok() const { return ok_; }
  const nlohmann::ordered_json& value() const { return value_; }
  const std::string& error_text() const { return error_; }
  // What goes to the page: the value's JSON text, or the error text.
  std::string body() const { return ok_ ? value_.dump() : error_; }

 private:
  CommandReply(bool ok, nlohmann::ordered_json v, std::string e)
      : ok_(ok), value_(std::move(v)), error_(std::move(e)) {}
  bool ok_;
  nlohmann::ordered_json value_;
  std::string error_;
};

// Called exactly once per handled call, on the event-loop thread or on a pool thread.
using CommandResponder = std::function<void(CommandReply)>;

// What tests and the program may set; the defaults are the real converter and font list.
struct CommandOptions {
  pptx::ConvertOptions convert;
  std::function<std::vector<std::string>()> list_fonts;  // empty: fontconfig
  WebPictureLimits web_picture;
};

// One page call.
struct Call {
  std::string command;
  nlohmann::json args;  // the argument object (camelCase keys); null counts as {}
  std::string caller;   // label of the calling window
  CommandResponder respond;
};

// Handles the call and returns true, or returns false without touching `respond` when no command
// has that name (exact, case-sensitive); the shell then answers not_found_error(name).
// `ports` and `options` must outlive every asynchronous call (they are kept by reference).
bool invoke_handler(Ports& ports, const CommandOptions& options, Call call);

std::string not_found_error(std::string_view command);

// Every command name, in table order.
const std::vector<std::string>& command_names();

}  // namespace zlm::app
