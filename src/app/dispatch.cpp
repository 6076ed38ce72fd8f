/*
 * Turns a page's named call into native work and a reply. invoke_handler looks the name up in a
 * static table, wraps the call in a Context whose Args checks the JSON types, and runs the entry's
 * body on the calling thread. The body either replies through answer and returns nothing, or
 * returns a Work closure that goes to the host's pool and whose result is sent from there.
 * Exceptions become error replies in both stages. The Context ends with invoke_handler, so a Work
 * closure holds copies, or pointers to objects that outlive the call.
 */
#include "app/dispatch.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/commands/errors.h"
#include "app/commands/output_windows.h"
#include "app/commands/shell_commands.h"
#include "app/commands/template_media.h"
#include "app/commands/web_picture.h"
#include "apple_sign_in/apple_sign_in.h"
#include "core/arg_error.h"
#include "fonts/fonts.h"
#include "app_store/app_store.h"

namespace zlm::app {

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Decodes the camelCase keys of one call's argument object.
class Args {
 public:
  // Keeps a reference to the JSON and a view of the name, so both must outlive this object;
  // invoke_handler passes its own call's arguments and the table's static name.
  Args(const json& args, std::string_view command) : args_(args), command_(command) {}

  std::string text(const char* key) const {
    const json& v = get(key);
    if (!v.is_string()) throw mistyped(key, "a string");
    return v.get<std::string>();
  }
  // Absent, null and a non-object argument value all give nullopt, but a present value of another
  // type is still an error, so a mistyped option is not silently ignored.
  std::optional<std::string> optional_text(const char* key) const {
    if (!args_.is_object()) return std::nullopt;
    auto it = args_.find(key);
    if (it == args_.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw mistyped(key, "a string");
    return it->get<std::string>();
  }
  bool boolean(const char* key) const {
    const json& v = get(key);
    if (!v.is_boolean()) throw mistyped(key, "a boolean");
    return v.get<bool>();
  }
  std::uint64_t whole_number(const char* key) const {
    const json& v = get(key);
    // Accepts either integer storage the JSON library uses, as long as the value is not negative:
    // 5 passes, while -1 and 5.0 are refused.
    if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<std::int64_t>() >= 0))
      throw mistyped(key, "a whole number");
    return v.get<std::uint64_t>();
  }
  std::vector<std::string> texts(const char* key) const {
    const json& v = get(key);
    if (!v.is_array()) throw mistyped(key, "a list of strings");
    std::vector<std::string> out;
    for (const auto& e : v) {
      // One wrong element refuses the whole list, so a caller never gets a shortened one; an empty
      // array is valid.
      if (!e.is_string()) throw mistyped(key, "a list of strings");
      out.push_back(e.get<std::string>());
    }
    return out;
  }

 private:
  // Treats an explicit null like an absent key. The reference returned points into the call's own
  // JSON, so no copy is made before the type check.
  const json& get(const char* key) const {
    if (args_.is_object()) {
      auto it = args_.find(key);
      if (it != args_.end() && !it->is_null()) return *it;
    }
    return missing(key);
  }
  [[noreturn]] const json& missing(const char* key) const {
    throw ArgError(prefix(key) + "missing required key " + key);
  }
  ArgError mistyped(const char* key, const char* what) const { return ArgError(prefix(key) + "expected " + what); }
  std::string prefix(const char* key) const {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: ";
  }

  const json& args_;
  std::string_view command_;
};

// What a body may use while it runs. It lives on invoke_handler's stack, so a Work closure must
// not capture it or a reference to it.
struct Context {
  Ports& ports;
  const CommandOptions& options;
  Call& call;
  Args args;
};

// The blocking part of an asynchronous command: runs on the pool and yields the answer.
using Work = std::function<CommandReply()>;

// A command decodes its arguments and then either answers (synchronous) or returns the work to
// run on the pool (asynchronous).
using Body = std::optional<Work> (*)(Context&);

// The body is a plain function pointer, which a lambda converts to only when it captures nothing;
// whatever a command needs must therefore come through the Context.
struct Entry {
  std::string_view name;
  Body body;
};

CommandReply null_reply() { return CommandReply::ok(nullptr); }

// The remote port is optional. Without it the throw ends the body before any reply, and
// invoke_handler turns it into the error answer.
RemotePort& remote_of(Context& c) {
  if (!c.ports.remote) throw ArgError("state not managed for command `" + c.call.command + "`");
  return *c.ports.remote;
}

// Captures the host's address rather than the Context, so the result can be called later on a pool
// thread; the folder is asked for at each call.
pptx::FolderSource local_data(Ports& ports) {
  HostPort* host = &ports.host;
  return [host] { return host->local_data_dir(); };
}

// Replies at once and returns the empty value that tells invoke_handler no work is left. A body
// calls it once, as its last step.
std::optional<Work> answer(Context& c, CommandReply r) {
  c.call.respond(std::move(r));
  return std::nullopt;
}

// Turns a standard exception from the command's real work into an error reply with the same text.
// Arguments are decoded outside it, so their errors reach invoke_handler instead.
template <class F>
CommandReply guarded(F&& f) {
  try {
    return f();
  } catch (const std::exception& e) {
    return CommandReply::error(e.what());
  }
}

// Each body decodes its arguments before it acts, so a malformed call changes nothing. A new
// command needs an entry here, and command_names picks it up by itself.
const Entry kTable[] = {
    {"dev_log",
     [](Context& c) -> std::optional<Work> {
       c.args.text("msg");  // decoded and discarded
       return answer(c, null_reply());
     }},
    {"paths_exist",
     [](Context& c) -> std::optional<Work> {
       auto result = paths_exist(c.args.texts("paths"));
       ojson list = ojson::array();
       for (bool b : result) list.push_back(b);
       return answer(c, CommandReply::ok(std::move(list)));
     }},
    {"get_local_ip", [](Context& c) -> std::optional<Work> { return answer(c, CommandReply::ok(get_local_ip())); }},
    {"platform_info", [](Context& c) -> std::optional<Work> { return answer(c, CommandReply::ok(platform_info())); }},
    {"set_live_menu",
     [](Context& c) -> std::optional<Work> {
       // The values are unused, but decoding them still gives a call with a missing or mistyped
       // flag its argument error.
       c.args.boolean("live");
       c.args.boolean("allLive");  // no native menu here
       return answer(c, null_reply());
     }},
    {"is_store_install",
     [](Context& c) -> std::optional<Work> { return answer(c, CommandReply::ok(app_store::is_store_install())); }},
    {"take_renderer_crash",
     [](Context& c) -> std::optional<Work> {
       auto text = c.ports.host.take_renderer_crash();
       return answer(c, text ? CommandReply::ok(*text) : null_reply());
     }},
    {"close_output_window",
     [](Context& c) -> std::optional<Work> {
       close_output_window(c.ports, c.args.text("label"));
       return answer(c, null_reply());
     }},
    {"set_output_window_visible",
     [](Context& c) -> std::optional<Work> {
       // Decoded in separate statements because the evaluation order of function arguments is
       // unspecified; this way a bad label is reported before a bad flag.
       auto label = c.args.text("label");
       bool visible = c.args.boolean("visible");
       set_output_window_visible(c.ports, label, visible);
       return answer(c, null_reply());
     }},
    {"keep_rendering_when_hidden",
     [](Context& c) -> std::optional<Work> {
       keep_rendering_when_hidden(c.ports, c.call.caller);
       return answer(c, null_reply());
     }},
    {"set_webview_memory_low",
     [](Context& c) -> std::optional<Work> {
       auto label = c.args.text("label");
       bool low = c.args.boolean("low");
       set_webview_memory_low(c.ports, label, low);
       return answer(c, null_reply());
     }},
    {"list_system_fonts",
     [](Context& c) -> std::optional<Work> {
       // Chosen and copied here, on the calling thread, so the work needs nothing from the Context
       // when it runs.
       auto lister = c.options.list_fonts ? c.options.list_fonts : fonts::collect_font_families;
       return Work([lister] {
         ojson list = ojson::array();
         try {
           for (auto& name : lister()) list.push_back(std::move(name));
         } catch (...) {
           list = ojson::array();  // a failed enumeration is an empty list, never an error
         }
         return CommandReply::ok(std::move(list));
       });
     }},
    // Copies up to 2 GiB, so it runs on the pool rather than holding the event loop.
    {"import_template_media",
     [](Context& c) -> std::optional<Work> {
       auto src = c.args.text("src");
       auto folder = c.args.optional_text("folder");
       // Only the pointer is taken now; the data folder is looked up inside the work, where a
       // failure becomes the command's error reply.
       HostPort* host = &c.ports.host;
       return Work([src, folder, host] {
         return guarded(
             [&] { return CommandReply::ok(import_template_media(src, folder, [host] { return host->data_dir(); })); });
       });
     }},
    {"slide_pages_dir",
     [](Context& c) -> std::optional<Work> {
       auto path = c.args.text("path");
       return answer(
           c, guarded([&] { return CommandReply::ok(pptx::slide_pages_dir(path, local_data(c.ports)).string()); }));
     }},
    {"pptx_builtin_dir",
     [](Context& c) -> std::optional<Work> {
       auto path = c.args.text("path");
       return answer(
           c, guarded([&] { return CommandReply::ok(pptx::pptx_builtin_dir(path, local_data(c.ports)).string()); }));
     }},
    {"convert_pptx_to_pdf",
     [](Context& c) -> std::optional<Work> {
       auto path = c.args.text("path");
       auto folders = local_data(c.ports);
       auto opts = c.options.convert;
       return Work([path, folders, opts] {
         return guarded([&] {
           return CommandReply::ok(
               pptx::conversion_result_to_json(pptx::convert_presentation_blocking(path, folders, opts)));
         });
       });
     }},
    {"get_remote_pin",
     [](Context& c) -> std::optional<Work> { return answer(c, CommandReply::ok(remote_of(c).current_pin())); }},
    {"remote_open_lan",
     [](Context& c) -> std::optional<Work> {
       remote_of(c).open_lan();
       return answer(c, null_reply());
     }},
    {"regenerate_remote_pin",
     [](Context& c) -> std::optional<Work> { return answer(c, CommandReply::ok(remote_of(c).regenerate_pin())); }},
    {"remote_push_state",
     [](Context& c) -> std::optional<Work> {
       // Looked up before the payload is decoded, so without a remote port the page hears of that
       // even when the payload is bad too.
       RemotePort& remote = remote_of(c);
       auto phones = remote.push_state(c.args.text("payload"));
       return answer(c, phones ? CommandReply::ok(*phones) : null_reply());
     }},
    {"remote_connected_count",
     [](Context& c) -> std::optional<Work> { return answer(c, CommandReply::ok(remote_of(c).connected_count())); }},
    {"expect_sign_in",
     [](Context& c) -> std::optional<Work> {
       remote_of(c).expect_sign_in(c.args.text("state"));
       return answer(c, null_reply());
     }},
    {"store_update_check",
     [](Context&) -> std::optional<Work> {
       return Work([] {
         return guarded([] {
           auto v = app_store::store_update_check();
           return v ? CommandReply::ok(*v) : null_reply();
         });
       });
     }},
    {"store_update_install",
     [](Context& c) -> std::optional<Work> {
       // Copied because the call, and its caller label with it, is gone by the time the pool runs
       // the work.
       std::string owner = c.call.caller;
       return Work(
           [owner] { return guarded([&] { return CommandReply::ok(app_store::store_update_install(owner)); }); });
     }},
    // A network read of up to 15 s: on the pool.
    {"read_web_picture",
     [](Context& c) -> std::optional<Work> {
       auto url = c.args.text("url");
       // Capped while still 64 bits wide, so that narrowing to size_t cannot wrap: a request for
       // 5000000 becomes 1048576, one for 4096 stays.
       auto max =
           static_cast<std::size_t>(std::min<std::uint64_t>(c.args.whole_number("maxBytes"), kWebPictureMaxBytes));
       auto limits = c.options.web_picture;
       return Work([url, max, limits] {
         return guarded([&] {
           auto p = read_web_picture(url, max, limits);
           ojson o = ojson::object();
           // JSON strings must be valid UTF-8, which picture bytes are not, so they travel as
           // base64, about a third longer.
           o["bytes"] = base64_encode(p.bytes);
           o["complete"] = p.complete;
           o["type"] = p.type;
           return CommandReply::ok(std::move(o));
         });
       });
     }},
    {"apple_sign_in",
     [](Context& c) -> std::optional<Work> {
       auto nonce = c.args.optional_text("nonce");
       // Nothing blocking to do: answer at once.
       return answer(c, CommandReply::error(apple_sign_in::apple_sign_in(nonce)));
     }},
};

}  // namespace

std::string not_found_error(std::string_view command) { return "command " + std::string(command) + " not found"; }

const std::vector<std::string>& command_names() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const auto& e : kTable) v.emplace_back(e.name);
    return v;
  }();
  return names;
}

bool invoke_handler(Ports& ports, const CommandOptions& options, Call call) {
  const Entry* entry = nullptr;
  for (const auto& e : kTable)
    if (e.name == call.command) entry = &e;
  if (!entry) return false;

  Context ctx{ports, options, call, Args(call.args, entry->name)};
  std::optional<Work> work;
  try {
    // Runs on the calling thread. Until this returns, call.respond must stay in place, since both
    // answer and the catch below use it.
    work = entry->body(ctx);
  } catch (const std::exception& e) {
    // ArgError, or a synchronous body's own failure (CommandError and the like).
    call.respond(CommandReply::error(e.what()));
    // True even after a failure: the name was known and the page has its error, so the shell must
    // not add a not-found answer.
    return true;
  }
  if (!work) return true;

  // Shared so that both the queued closure and the catch below can reach the responder; if the
  // host refuses the work by throwing, the page still gets an error.
  auto respond = std::make_shared<CommandResponder>(std::move(call.respond));
  try {
    ports.host.run_blocking([work = std::move(*work), respond] {
      // CommandReply has no default constructor, so this is a placeholder; the work's result or
      // one of the catches replaces it before the reply is sent.
      CommandReply r = CommandReply::error("");
      try {
        r = work();
      } catch (const std::exception& e) {
        r = CommandReply::error(e.what());
      } catch (...) {
        // Exceptions not derived from std::exception pass through guarded and carry no text, so
        // they get this fixed one.
        r = CommandReply::error("task failed");
      }
      (*respond)(std::move(r));
    });
  } catch (const std::exception& e) {
    (*respond)(CommandReply::error(e.what()));
  }
  return true;
}

}  // namespace zlm::app
