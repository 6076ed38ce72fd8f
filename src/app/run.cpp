#include "app/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>

#include "app/dispatch.h"
#include "app/commands/output_windows.h"
#include "app/host_ports.h"
#include "app/renderer_crash.h"
#include "core/assets.h"
#include "core/url.h"
#include "core/window_labels.h"
#include "shell/facilities.h"

namespace zlm::app {

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

struct ContextJob {
  AssetTable assets;
  std::optional<AppContext> result;
  std::string error;
};

void* build_context_thread(void* p) {
  auto* job = static_cast<ContextJob*>(p);
  try {
    job->result = build_app_context(job->assets);
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown failure";
  }
  return nullptr;
}

AppContext build_context_on_big_stack() {
  ContextJob job{embedded_asset_table(), std::nullopt, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t t;
  int rc = pthread_create(&t, &attr, build_context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "fatal: failed to spawn a thread with an 8 MiB stack for the application context: %s\n",
                 std::strerror(rc));
    std::abort();
  }
  pthread_join(t, nullptr);
  if (!job.result) {
    std::fprintf(stderr, "the generated application context failed during creation: %s\n", job.error.c_str());
    std::fflush(stderr);
    std::exit(101);
  }
  return std::move(*job.result);
}

// The pieces the command ports need; they live as long as the process.
struct Host {
  ShellWindowPort windows;
  ShellHostPort host;
  Ports ports;
  CommandOptions options;
  explicit Host(shell::Shell& s) : windows(s), host(s), ports{windows, s, host, nullptr} {}
};

}  // namespace

namespace {

// The test-only flags: each sets one run option, and a second launch's command line drops them
// before the deep-link rule judges it.
struct TestFlag {
  std::string_view name;  // a trailing '=' takes the rest of the argument as the value
  void (*apply)(shell::RunOptions&, const std::string& value);
};
constexpr TestFlag kTestFlags[] = {
    {"--automation", [](shell::RunOptions& o, const std::string&) { o.automation = true; }},
    {"--data-root=", [](shell::RunOptions& o, const std::string& v) { o.data_root = v; }},
    {"--lan-port=", [](shell::RunOptions& o, const std::string& v) { o.lan_port = std::atoi(v.c_str()); }},
    {"--services=", [](shell::RunOptions& o, const std::string& v) { o.services_file = v; }},
    {"--no-office-conversion", [](shell::RunOptions& o, const std::string&) { o.no_office = true; }},
    {"--hold-write=", [](shell::RunOptions& o, const std::string& v) { o.hold_write = v; }},
    {"--refuse-rename=", [](shell::RunOptions& o, const std::string& v) { o.refuse_rename = v; }},
    {"--hold-after=", [](shell::RunOptions& o, const std::string& v) { o.hold_after = v; }},
    {"--watchdog-ms=", [](shell::RunOptions& o, const std::string& v) { o.watchdog_ms = std::atol(v.c_str()); }},
    {"--lost-soon-ms=", [](shell::RunOptions& o, const std::string& v) { o.lost_soon_ms = std::atol(v.c_str()); }},
    {"--painting=", [](shell::RunOptions& o, const std::string& v) { o.painting = v; }},
};

const TestFlag* test_flag_of(std::string_view arg) {
  for (const auto& f : kTestFlags)
    if (f.name.ends_with('=') ? arg.starts_with(f.name) : arg == f.name) return &f;
  return nullptr;
}

}  // namespace

shell::RunOptions run_options_from_argv(int argc, char** argv) {
  shell::RunOptions o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (const TestFlag* f = test_flag_of(a)) f->apply(o, a.substr(f->name.size()));
  }
  // Outside the tests a flag changes nothing: a plain start with --data-root= would write elsewhere
  // and run as a second instance beside the first.
  if (!o.automation) return {};
  return o;
}

void focus_main_window(shell::Shell& app) {
  if (!app.has_window(labels::kConsole)) return;
  app.unminimize(labels::kConsole);
  app.show(labels::kConsole);
  app.set_focus(labels::kConsole);
}

std::vector<std::string> without_test_flags(std::vector<std::string> argv) {
  std::erase_if(argv, [](const std::string& a) { return test_flag_of(a) != nullptr; });
  return argv;
}

void on_second_instance(shell::Shell& app, std::vector<std::string> argv, std::string /*cwd*/) {
  shell::handle_deep_link_argv(app, without_test_flags(std::move(argv)));
  focus_main_window(app);
}

std::string oauth_callback_payload(const std::string& url) {
  auto u = parse_url(url);
  if (!u || u->scheme != "zelmora" || u->host != "auth" || u->path != "/callback") return {};
  // Fragment parameters come last, so they replace query parameters of the same name.
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
  for (auto& [k, v] : parse_query(u->query)) params[k] = v;
  // The fragment is read as the query of "x://x?<fragment>": a '#' inside it ends that query.
  for (auto& [k, v] : parse_query(u->fragment.substr(0, u->fragment.find('#')))) params[k] = v;
  return params.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void on_deep_link_urls(SignInLinkTarget& target, const nlohmann::json& payload) {
  if (!payload.is_array()) return;
  for (const auto& item : payload) {
    if (!item.is_string()) return;
  }
  for (const auto& item : payload) {
    std::string text = oauth_callback_payload(item.get<std::string>());
    if (text.empty()) continue;
    target.deliver(text);
    target.focus();
  }
}

void on_deep_link_urls(shell::Shell& app, const nlohmann::json& payload) {
  struct ToConsole : SignInLinkTarget {
    shell::Shell& app;
    explicit ToConsole(shell::Shell& a) : app(a) {}
    // The tokens are for the console alone: output and worker pages never hear them.
    void deliver(const std::string& text) override { app.emit_to(labels::kConsole, "oauth-callback", text); }
    void focus() override { focus_main_window(app); }
  } target(app);
  on_deep_link_urls(target, payload);
}

int run(int argc, char** argv) {
  shell::RunOptions options = run_options_from_argv(argc, argv);
  // Steps before the context: the builder's facilities (in their start order) and hooks.
  std::vector<std::unique_ptr<shell::Facility>> facilities;
  facilities.push_back(shell::make_single_instance_facility());
  facilities.push_back(shell::make_updater_facility());
  facilities.push_back(shell::make_deep_link_facility());
  facilities.push_back(shell::make_shell_open_facility());
  facilities.push_back(shell::make_dialog_facility());
  facilities.push_back(shell::make_fs_facility());
  facilities.push_back(shell::make_process_facility());

  AppContext context = build_context_on_big_stack();

  shell::Shell& app = shell::Shell::create(std::move(context), options);
  // The shell's own command groups, then the registered facilities.
  app.add_facility(shell::make_event_facility());
  app.add_facility(shell::make_app_facility());
  app.add_facility(shell::make_window_facility());
  app.add_facility(shell::make_webview_facility());
  for (auto& f : facilities) app.add_facility(std::move(f));

  auto* host = new Host(app);
  // Lets a test reach the built-in reader of presentations on a machine that has LibreOffice.
  if (options.automation && options.no_office) {
    host->options.convert.soffice_candidates.clear();
    host->options.convert.powershell = "/nonexistent/powershell";
  }
  app.set_second_instance_handler(on_second_instance);
  app.on_window_event([host, &app](shell::WindowEvent& e) {
    if (on_window_event(host->ports, e.label, e.kind)) e.prevent_close = true;
    // Outputs share one web process: when it is lost, each of its windows is gone, and the
    // console takes their presets off air as for any window that vanished by itself.
    if (e.kind == WindowEventKind::Created && labels::is_output(e.label)) {
      std::string label = e.label;
      app.watch_renderer_failures(label, [&app, label](int, const std::string&) {
        app.post_after(0, [&app, label] {
          if (app.has_window(label)) app.destroy(label);
        });
      });
    }
  });
  app.set_setup([host](shell::Shell& s) {
    setup(s);
    start_lan_remote(s, host->ports);
  });
  app.set_command_handler([host](shell::Invocation call, shell::Responder respond) {
    Call c{std::move(call.command), std::move(call.args), std::move(call.label), {}};
    std::string name = c.command;
    c.respond = [respond](CommandReply r) {
      if (r.is_ok())
        respond(shell::RawJson{r.value().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});
      else
        respond(shell::Error{r.error_text()});
    };
    if (!invoke_handler(host->ports, host->options, std::move(c))) respond(shell::Error{not_found_error(name)});
  });
  return app.run(argc, argv);
}

}  // namespace zlm::app
