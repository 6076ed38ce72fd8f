// The platform-neutral half of the shell (see core.h) and the public methods that need no backend.

#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/http.h"
#include "core/private_files.h"
#include "core/random.h"
#include "core/url.h"
#include "core/window_labels.h"
#include "shell/core.h"
#include "shell/policy/opener.h"
#include "shell/policy/csp.h"

namespace zlm::shell {

namespace {

// Set once Shell::create has finished constructing, so Shell::instance() is null until then, also
// while the constructor runs. Nothing here deletes the object.
Shell* g_instance = nullptr;

// Path joining, not plain concatenation: an absolute `b` would replace `a` altogether.
std::string join(const std::string& a, const std::string& b) { return (std::filesystem::path(a) / b).string(); }

// A text argument read before any facility decodes the call: anything but a string is "".
std::string text_arg(const json& args, const char* key) {
  if (!args.is_object()) return {};
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// A given data root moves the three base folders together: root "/tmp/t" and id "app" give
// /tmp/t/config/app, /tmp/t/data/app and /tmp/t/cache/app. Otherwise the id is appended to the
// user's own folders. The log and web view folders are derived from the data folder, so they
// follow it in either case.
policy::AppFolders resolve_folders(const std::string& id, const RunOptions& o, const UserDirs& user) {
  policy::AppFolders f;
  if (!o.data_root.empty()) {
    f.config = join(o.data_root, "config/" + id);
    f.data = join(o.data_root, "data/" + id);
    f.cache = join(o.data_root, "cache/" + id);
  } else {
    f.config = join(user.config, id);
    f.data = join(user.data, id);
    f.cache = join(user.cache, id);
  }
  f.local_data = f.data;
  f.log = f.data / "logs";
  f.webview_data = f.local_data / "EBWebView";
  return f;
}

// An empty name passes, so a caller that needs a name must test for that itself, as label_error
// does.
bool in_name_alphabet(std::string_view name) {
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
  return true;
}

// Returns the reason a label is refused, or nullopt when it is good.
std::optional<std::string> label_error(const std::string& label) {
  if (label.empty()) return "a window label must not be empty";
  if (!in_name_alphabet(label)) return "window label must include only alphanumeric characters, `-`, `/`, `:` and `_`";
  return std::nullopt;
}

std::string page_url(const std::string& url) {
  // "about:blank" (the test driver's new windows) names no page of ours: on our origin it would
  // be the console's page, a second console on the same data.
  if (url.starts_with("zlm://") || url.starts_with("about:")) return url;
  // "index.html" and "/index.html" name the same page, and an empty url becomes the root "/". A
  // web address gets no special treatment: it turns into a path on our origin.
  std::string path = url;
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  return kOrigin + path;
}

std::string window_event_name(WindowEventKind kind) {
  // Indexed by the enum's value, so the order must follow WindowEventKind. A new kind without a
  // name here would read past the end.
  static const char* names[] = {"resized",         "moved",   "scale-changed", "focus",
                                "close-requested", "created", "destroyed"};
  return std::string("zlm://window-") + names[static_cast<int>(kind)];
}

// A JSON string literal is also a JavaScript one, so quotes and backslashes in `s` cannot end it
// early. Invalid UTF-8 is replaced instead of making dump throw.
std::string js_string(const std::string& s) { return json(s).dump(-1, ' ', false, json::error_handler_t::replace); }

// Each condition must hold: a POST, the marker "1" and a known window label. A missing origin is
// accepted, but one that is present must be ours.
bool bridge_admits(const char* method, const std::optional<std::string>& marker,
                   const std::optional<std::string>& origin, const std::string& label) {
  return method && std::string_view(method) == "POST" && marker && *marker == "1" && (!origin || *origin == kOrigin) &&
         !label.empty();
}

bool message_admits(std::string_view given_secret, std::string_view secret, std::string_view page_uri,
                    const std::string& label) {
  // An empty secret admits nobody; without this test an unset secret would match an empty guess.
  // Equal sizes also keep the loop below inside both strings.
  if (secret.empty() || label.empty() || given_secret.size() != secret.size()) return false;
  unsigned char diff = 0;  // the same time for every wrong guess
  for (std::size_t i = 0; i < secret.size(); ++i) diff |= static_cast<unsigned char>(given_secret[i] ^ secret[i]);
  const std::string_view own = std::string_view(kOrigin);
  // The slash must follow the origin directly, or a longer host that merely begins with ours would
  // pass. The size test comes first so that the index is valid.
  return diff == 0 && page_uri.size() > own.size() && page_uri.starts_with(own) && page_uri[own.size()] == '/';
}

std::string new_channel_secret() { return random_token(); }

// Calls arrive in two forms. With an octet-stream body the bytes are the payload and the arguments
// travel percent-encoded in a header; otherwise the body itself is the JSON arguments. The string
// alternative of the result is the error text.
std::variant<Invocation, std::string> decode_bridge_call(std::string label, std::string command,
                                                         const std::string& content_type,
                                                         const std::string& args_header,
                                                         std::vector<unsigned char> body) {
  Invocation call;
  call.label = std::move(label);
  call.command = std::move(command);
  try {
    // Only the start is compared, so parameters after the media type do no harm.
    if (content_type.rfind("application/octet-stream", 0) == 0) {
      auto decoded = http::percent_decode(args_header);
      // A header that is empty or cannot be percent-decoded counts as no arguments, while decoded
      // text that is not JSON throws and becomes the error below. The JSON need not be an object,
      // so readers of `args` check its type first.
      call.args = decoded && !decoded->empty() ? json::parse(*decoded) : json::object();
      call.body = std::move(body);
    } else {
      call.args = body.empty() ? json::object() : json::parse(body.begin(), body.end());
    }
  } catch (const std::exception& e) {
    return std::string("invalid arguments: ") + e.what();
  }
  return call;
}

SchemeTarget scheme_target(std::string_view uri, const char* method_in) {
  constexpr std::string_view prefix = "zlm://";
  std::string_view rest = uri.starts_with(prefix) ? uri.substr(prefix.size()) : std::string_view{};
  auto slash = rest.find('/');
  std::string_view host = rest.substr(0, slash);
  std::string_view target = slash == std::string_view::npos ? "/" : rest.substr(slash);
  if (host != "localhost") return {SchemeTarget::NotFound};
  auto decoded = http::percent_decode(http::path_only(target));
  if (!decoded) return {SchemeTarget::BadPath};
  // Tested before the method, because the bridge is called with POST, which the asset rule below
  // refuses. The comparison uses the decoded path, so an encoded spelling reaches the bridge too.
  if (*decoded == kIpcPath) return {SchemeTarget::Bridge, *decoded};
  // A request without a method counts as GET.
  std::string_view method = method_in ? method_in : "GET";
  if (method != "GET" && method != "HEAD") return {SchemeTarget::MethodNotAllowed, *decoded};
  return {SchemeTarget::Asset, *decoded, method == "HEAD"};
}

// Finds the asset, then settles type, headers and range before touching the bytes. The body is a
// view into the table's bytes, not a copy, so the table must outlive the answer.
AssetAnswer answer_asset(const AssetTable& assets, const std::string& csp, const std::string& path,
                         const std::optional<std::string>& range_header, bool head) {
  AssetAnswer a;
  auto asset = resolve_asset(assets, path);
  if (!asset) {
    a.status = 404;
    a.type = "text/plain; charset=utf-8";
    a.text = "not found: " + path;
    return a;
  }
  a.type = std::string(mime_for_path(asset->key));
  if (a.type.rfind("text/", 0) == 0 || a.type == "application/json") a.type += "; charset=utf-8";
  a.headers = {{"Accept-Ranges", "bytes"}, {"Cache-Control", "no-cache"}};
  // The policy goes out with HTML documents only, and not at all while `csp` is empty.
  if (!csp.empty() && a.type.rfind("text/html", 0) == 0) a.headers.emplace_back("Content-Security-Policy", csp);
  const std::uint64_t size = asset->bytes.size();
  auto range = http::decide_range(range_header, size);
  if (std::holds_alternative<http::Unsatisfiable>(range)) {
    a.status = 416;
    // The asterisk form tells the client the real size, so that it can ask again with a range that
    // fits.
    a.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return a;
  }
  std::uint64_t first = 0, count = size;
  if (auto* r = std::get_if<http::ByteRange>(&range)) {
    a.status = 206;
    first = r->first;
    // `last` is inclusive, hence the one added: bytes 200 to 299 of a 1000-byte asset give first
    // 200 and count 100.
    count = r->last - r->first + 1;
    a.headers.emplace_back("Content-Range", http::content_range(*r, size));
  }
  // Also set for HEAD, which reports the length GET would send but leaves the body empty.
  a.headers.emplace_back("Content-Length", std::to_string(count));
  if (!head) a.body = asset->bytes.subspan(first, count);
  return a;
}

// ---- the core ----

ShellCore::ShellCore(Shell& s, AppContext context, RunOptions options, const UserDirs& user)
    : self(&s), ctx(std::move(context)), opts(std::move(options)) {
  // Works from the members `ctx` and `opts`, since the parameters have already been moved from.
  folders = resolve_folders(ctx.identifier, opts, user);
  // The first updater endpoint is used, or "" when there is none. A port outside 1 to 65535 is
  // passed as 0; a bare cast would wrap 70000 to 4464.
  services = service_settings_from(
      ctx.settings, ctx.updater.endpoints.empty() ? "" : ctx.updater.endpoints.front(), ctx.updater.pubkey,
      opts.lan_port > 0 && opts.lan_port < 65536 ? static_cast<std::uint16_t>(opts.lan_port) : 0);
  // The overrides file is read in automation runs only. One that cannot be applied ends the
  // process with status 2, so a test never runs on half-set services.
  if (opts.automation && !opts.services_file.empty()) {
    if (auto err = apply_service_overrides_file(services, opts.services_file)) {
      std::fprintf(stderr, "error: %s\n", err->c_str());
      std::exit(2);
    }
  }
  // Must come after the overrides, which may change the port and captcha address these origins are
  // made from.
  frame_origins = console_frame_origins(services);
}

ShellCore::~ShellCore() = default;

// Brings the program up in a fixed order, runs the loop and tidies up. Returns 1 when the display
// cannot be opened, and 0 both after a normal end and when another instance is already running.
int ShellCore::run(int argc, char** argv_in) {
  for (int i = 0; i < argc; ++i) argv.emplace_back(argv_in[i]);
  {
    std::error_code ec;
    // The error_code overload does not throw for a failed read; the path is then left empty.
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    exe_path = ec ? std::string() : p.string();
  }
  // The thread that calls run is the loop thread; Shell::on_loop_thread compares against it.
  loop_thread = std::this_thread::get_id();
  if (!init_impl(argc, argv_in)) {
    std::fprintf(stderr, "error while running the application: cannot open the display\n");
    return 1;
  }
  // The single-instance guard is the first facility: a second launch ends here.
  if (!single_instance_impl()) return 0;
  // The gate and file listener do not exist yet, so a facility's init must not call Shell::gate(),
  // which dereferences the pointer.
  for (auto& f : facilities) f->init(*self);
  set_default_icon_impl();

  // A failure to make a folder is not reported here, and the start goes on.
  for (const auto* d : {&folders.data, &folders.webview_data, &folders.cache}) {
    std::error_code ec;
    make_private_folders(*d, ec);
  }
  // Made before the file listener, which is given a reference to it, and before any window, since
  // create_window may bind a folder through it.
  gate = std::make_unique<policy::Gate>(folders);
  files = std::make_unique<fileserver::FileServer>(*gate, ctx.assets);
  try {
    // The policy needs the port actually in use, which is known only once the listener has
    // started.
    auto listening = files->start(0);
    file_base = files->base_url();
    csp = policy::build_csp(listening.port, policy::csp_settings_of(services));
  } catch (const std::exception& e) {
    // Pages still run; local media just won't show.
    std::fprintf(stderr, "file listener failed to start: %s\n", e.what());
    csp = policy::build_csp(0, policy::csp_settings_of(services));
  }
  // Comes after `file_base` and `csp` are settled, because bootstrap_script hands the former to
  // pages.
  start_web_impl();

  // The configured windows are shown once setup has laid them out: on Wayland a state asked after
  // the first commit races the first frame. GTK drew that frame at the default size, acking the
  // desktop's first, plain configure, while mutter's maximised one was on its way, and mutter 43
  // kept the frame's size with the window still maximised (800 x 600, maximised). Asked before
  // the window is mapped, the state goes with its first commit and the first frame is maximised.
  std::vector<std::string> shown_after_setup;
  for (const auto& w : ctx.windows) {
    if (!w.create) continue;
    WindowOptions o;
    o.label = w.label;
    o.url = w.url;
    o.width = w.width;
    o.height = w.height;
    o.decorations = w.decorations;
    o.title = w.title;
    o.visible = false;
    std::string err;
    if (!create_window(o, &err)) {
      std::fprintf(stderr, "error while setting up the application: %s\n", err.c_str());
      std::exit(1);
    }
    shown_after_setup.push_back(o.label);
  }
  // Setup runs while the configured windows exist but are still hidden, so it can place and size
  // them unseen.
  if (setup) setup(*self);
  for (const auto& label : shown_after_setup) {
    // Setup may have closed one of them again.
    if (!has_window_impl(label)) continue;
    self->show(label);
    self->set_focus(label);
  }
  // Until this point invoke answers every call with "still starting", so pages cannot reach the
  // handlers before setup is done.
  started = true;

  run_loop_impl();

  if (files) files->stop();
  // The flag is set by Shell::restart before it ends the loop. The listener has been stopped by
  // now, so the new process does not start beside a serving one.
  if (restart_requested) relaunch_impl();
  return 0;
}

// Checks the label, binds the worker's folder, creates the window and then announces it. On
// failure it returns false and puts the reason in `error`, which may be null.
bool ShellCore::create_window(const WindowOptions& o, std::string* error) {
  auto fail = [error](std::string message) {
    if (error) *error = std::move(message);
    return false;
  };
  if (auto bad = label_error(o.label)) return fail(*bad);
  if (has_window_impl(o.label)) return fail("a webview with label `" + o.label + "` already exists");
  // The worker renders untrusted content: its file writes stay inside the folder it was given.
  if (o.label == labels::kPptxWorker) {
    auto dir = policy::query_value(o.url, "dir");
    if (!dir) return fail("the worker window needs a folder");
    // Bound before the window exists, so its page cannot make a file call ahead of the limit.
    // window_gone releases it.
    gate->bind_window_folder(o.label, *dir);
  }
  create_window_impl(o, page_url(o.url));
  // Fired after creation, so handlers and pages that hear of the window can already address it.
  WindowEvent e{WindowEventKind::Created, o.label};
  fire(e);
  return true;
}

namespace {

// Either the bare origin or the origin followed by a slash; a plain prefix test would also accept
// a longer host name.
bool on_our_origin(std::string_view uri) { return uri == kOrigin || uri.starts_with(std::string(kOrigin) + "/"); }

bool web_address(std::string_view uri) { return uri.starts_with("http://") || uri.starts_with("https://"); }

// An output window's own page: the output page ("/?outputMode=…") of the preset its label names.
// A link of our origin dropped on it (the console's page, say) is not.
bool output_own_page(std::string_view label, std::string_view uri) {
  const std::string root = std::string(kOrigin) + "/?";
  if (!uri.starts_with(root)) return false;
  std::string query(uri.substr(root.size()));
  // The fragment is cut off first, or it would become part of the last value and spoil the preset
  // comparison.
  query = query.substr(0, query.find('#'));
  bool output_mode = false;
  std::optional<std::string> preset;
  for (auto& [k, v] : parse_query(query)) {
    if (k == "outputMode") output_mode = true;
    if (k != "presetId") continue;
    // With two preset ids it would be unclear which one the page obeys, so the address is refused
    // even if one of them fits.
    if (preset) return false;
    preset = v;
  }
  // The label must be at least as long as the prefix, or substr throws; top_navigation checks
  // is_output before calling. The value of outputMode is not looked at, only its presence.
  return output_mode && preset && *preset == label.substr(std::string_view(labels::kOutputPrefix).size());
}

TopNavigation allow_if(bool ok) { return ok ? TopNavigation::Allow : TopNavigation::Refuse; }

// A web address's origin as WebKit writes it in a request: the host in lower case, no default
// port. Empty when it has none.
std::string comparable_origin(std::string_view url) {
  std::string o = policy::origin_of(url);
  for (auto& ch : o) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const std::string_view default_port = o.starts_with("https://") ? ":443" : ":80";
  if (o.ends_with(default_port)) o.resize(o.size() - default_port.size());
  return o;
}

}  // namespace

// Judges an address for a whole window. Output windows stay on their own preset's page and the
// worker on our origin. The console may also show a blank page, and a web address the opener
// accepts is sent outside instead of replacing the console. Windows of other labels are not
// restricted here.
TopNavigation top_navigation(std::string_view label, std::string_view uri) {
  if (labels::is_output(label)) return allow_if(output_own_page(label, uri));
  if (label == labels::kPptxWorker) return allow_if(on_our_origin(uri));
  if (label != labels::kConsole) return TopNavigation::Allow;
  if (on_our_origin(uri) || uri == "about:blank") return TopNavigation::Allow;
  if (web_address(uri) && policy::opener_allows(uri)) return TopNavigation::OpenOutside;
  return TopNavigation::Refuse;
}

std::vector<std::string> console_frame_origins(const ServiceSettings& s) {
  const std::string port = std::to_string(s.lan_port);
  std::vector<std::string> out;
  for (const auto& url : {"http://localhost:" + port, "http://127.0.0.1:" + port, s.captcha_script_url})
    if (auto origin = comparable_origin(url); !origin.empty()) out.push_back(std::move(origin));
  return out;
}

// Judges a request, which may come from a frame as well as from the page itself. It is therefore
// wider than top_navigation for the worker's blank frames and for the console's embedded origins,
// but refuses the console other web addresses. `frame_origins` must be in comparable_origin's
// form.
TopNavigation navigation_request(std::string_view label, std::string_view uri,
                                 std::span<const std::string> frame_origins) {
  if (labels::is_output(label)) return top_navigation(label, uri);
  // The worker draws untrusted slides; a blank frame is what a page drawn to a canvas may use.
  if (label == labels::kPptxWorker) return allow_if(on_our_origin(uri) || uri == "about:blank");
  if (label != labels::kConsole) return TopNavigation::Allow;
  if (!web_address(uri)) return top_navigation(label, uri);
  const std::string origin = comparable_origin(uri);
  for (const auto& o : frame_origins)
    if (!origin.empty() && o == origin) return TopNavigation::Allow;  // the main frame's is judged at the response
  return TopNavigation::Refuse;
}

std::string ShellCore::bootstrap_script(const std::string& label) const {
  json g = {
      {"label", label}, {"platform", "linux"}, {"fileBase", file_base}, {"services", page_service_globals(services)}};
  // The globals carry the file listener's token and the page channel's secret: a page of any other
  // origin never sees them. The channel is taken now, before any page script runs, and the secret
  // stays in this closure.
  return "(function(){if(location.origin!==" + json(kOrigin).dump() +
         ")return;var g=" + g.dump(-1, ' ', false, json::error_handler_t::replace) +
         ";Object.freeze(g.services);var h=window.webkit&&window.webkit.messageHandlers&&window.webkit." +
         "messageHandlers." + kMessageChannel + ";if(h){var s=" + js_string(channel_secret) +
         ",m=h.postMessage.bind(h);g.post=function(c,a){return m({s:s,c:c,a:a});};}" +
         "Object.defineProperty(window,'__ZLM__',{value:g,writable:false,configurable:false});})();";
}

// Answers the shell's own commands first, then applies the policy, then the limits on target
// window and event, and only after these hands the call to a facility or the program's handler. A
// new command placed above the decide_command step needs its own check, as the ones there have.
void ShellCore::invoke(Invocation call, Responder respond) {
  if (!started) {
    respond(Error{"the application is still starting"});
    return;
  }
  const std::string& cmd = call.command;
  // Calls that passed the bridge's origin check come from our own top-level pages.
  if (cmd == "shell:admit_media") {
    // The console registers its media library's files so the file listener may show them.
    if (call.label != labels::kConsole) return respond(Error{"command " + cmd + " not allowed"});
    // Collects the paths the gate turned down. Entries that are not strings are skipped without
    // being reported, and a missing list gives an empty answer.
    json refused = json::array();
    const json* paths = call.args.is_object() && call.args.contains("paths") ? &call.args["paths"] : nullptr;
    if (paths && paths->is_array())
      for (const auto& p : *paths)
        if (p.is_string() && !gate->admit_media_path(p.get<std::string>())) refused.push_back(p);
    return respond(json{{"refused", refused}});
  }
  if (cmd == "shell:listener_count") {
    // Tests of a long run: the host's own listeners must not pile up.
    if (!opts.automation) return respond(Error{"command " + cmd + " not allowed"});
    std::size_t n = 0;
    {
      std::lock_guard lk(listeners_mu_);
      for (auto& [ev, m] : listeners_) n += m.size();
    }
    return respond(json{{"host", n}, {"windowHandlers", window_handlers.size()}});
  }
  if (cmd == "shell:withdraw_media") {
    if (call.label != labels::kConsole) return respond(Error{"command " + cmd + " not allowed"});
    // The lookup is guarded by contains because operator[] on a mutable object would insert a
    // null.
    const json* paths = call.args.is_object() && call.args.contains("paths") ? &call.args["paths"] : nullptr;
    if (paths && paths->is_array())
      for (const auto& p : *paths)
        if (p.is_string()) gate->withdraw_media_path(p.get<std::string>());
    return respond(json(nullptr));
  }
  // The benchmarks' paint count is a test hook, so it stays out of the stored allow list.
  const bool test_hook = cmd == "plugin:window|paint_count" || cmd == "plugin:window|eval_in" ||
                         cmd == "plugin:window|gdk_state" || cmd == "plugin:window|snapshot" ||
                         cmd == "plugin:window|press_key";
  // Test hooks bypass decide_command below, so the automation flag is what guards them.
  if (test_hook && !opts.automation) return respond(Error{"command " + cmd + " not allowed"});
  if (!test_hook)
    if (auto d = gate->decide_command(call.label, cmd, true); !d) return respond(Error{d.error});
  // A window granted only some facility commands uses the window ones on its own window.
  if (cmd.rfind("plugin:window|", 0) == 0) {
    const policy::WindowLimit* lim = gate->permissions().limit_for(call.label);
    std::string target = text_arg(call.args, "label");
    // A call with no label, or with the caller's own, passes; naming another window needs a limit
    // with `all_facility`.
    if (lim && !lim->all_facility && !target.empty() && target != call.label)
      return respond(
          Error{"command " + cmd + " not allowed for window \"" + call.label + "\" on window \"" + target + "\""});
  }
  if (cmd == "plugin:event|emit" || cmd == "plugin:event|emit_to") {
    std::string ev = text_arg(call.args, "event");
    std::optional<std::string_view> target;
    // Declared outside the inner block because `target` is a view into it and is still read by
    // decide_emit below. For emit_to the target is set even when its text is empty, so a missing
    // one is not judged as a broadcast.
    std::string t;
    if (cmd == "plugin:event|emit_to") {
      t = text_arg(call.args, "target");
      target = t;
    }
    if (auto d = gate->decide_emit(call.label, ev, target); !d) return respond(Error{d.error});
  }
  if (cmd.rfind("plugin:", 0) == 0) {
    auto bar = cmd.find('|');
    // For "plugin:fs|read_text_file" the bar is at 9, so the facility is the two characters from
    // 7, "fs", and the rest is the command. Without a bar the name is empty.
    std::string fac = cmd.substr(7, bar == std::string::npos ? std::string::npos : bar - 7);
    std::string name = bar == std::string::npos ? "" : cmd.substr(bar + 1);
    for (auto& f : facilities) {
      if (f->name() != fac) continue;
      // False means the facility does not know the command, and the error below is sent. It must
      // then not have used `respond`, or the call would be answered twice.
      if (f->handle(*self, name, call, respond)) return;
      break;
    }
    respond(Error{"command " + cmd + " not found"});
    return;
  }
  if (!command_handler) {
    respond(Error{"command " + cmd + " not found"});
    return;
  }
  // `cmd` refers into `call`, so it must not be used after this move.
  command_handler(std::move(call), std::move(respond));
}

// ---- events ----

bool FocusSettle::note(const std::string& label, bool focused, std::int64_t at_ms) {
  const bool first = batch_.empty();
  for (auto& c : batch_)
    if (c.label == label) {
      // A repeat of the same state keeps the earlier time, so `at_ms` says when the state began.
      if (c.focused != focused) c.focused = focused, c.at_ms = at_ms;
      return first;
    }
  batch_.push_back({label, focused, at_ms});
  return first;
}

// Reports only labels whose final state differs from the one last reported. If a window was last
// heard as focused and the batch noted false, then true, nothing is sent. A label not heard before
// is reported in either state.
std::vector<FocusSettle::Change> FocusSettle::settle() {
  std::vector<Change> out;
  for (auto& c : batch_) {
    auto it = heard_.find(c.label);
    if (it != heard_.end() && it->second == c.focused) continue;  // lost and regained, or the reverse
    heard_[c.label] = c.focused;
    out.push_back(std::move(c));
  }
  batch_.clear();
  return out;
}

// Clears both the pending change and the remembered state, so a later window with the same label
// starts afresh.
void FocusSettle::forget(const std::string& label) {
  heard_.erase(label);
  std::erase_if(batch_, [&](const Change& c) { return c.label == label; });
}

void ShellCore::fire(WindowEvent& e) {
  // Handlers run before the payload is built and get the event by reference, so what they change
  // in it reaches the pages.
  for (auto& h : window_handlers) h(e);
  // Pages hear about their own window and about windows coming and going.
  std::string name = window_event_name(e.kind);
  json payload = {{"label", e.label}};
  if (e.kind == WindowEventKind::Resized) payload["width"] = e.width, payload["height"] = e.height;
  if (e.kind == WindowEventKind::Focus) {
    payload["focused"] = e.focused;
    // When it happened (ms since the epoch, the pages' own clock): a busy page hears of it later.
    payload["at"] =
        e.at_ms
            ? e.at_ms
            : std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
  }
  // A null target means every window. CloseRequested is left out because close_requested sends it
  // to the page itself.
  if (e.kind == WindowEventKind::Created || e.kind == WindowEventKind::Destroyed)
    dispatch_event(name, payload, nullptr);
  else if (e.kind != WindowEventKind::CloseRequested)
    dispatch_event(name, payload, &e.label);
}

// Returns true when the window may close now. A host handler can veto first, and then the page is
// not even asked.
bool ShellCore::close_requested(const std::string& label, bool page_intercepts_close) {
  WindowEvent e{WindowEventKind::CloseRequested, label};
  for (auto& h : window_handlers) h(e);
  if (e.prevent_close) return false;
  if (page_intercepts_close) {
    // The page decides (it flushes its saves first), then destroys itself.
    dispatch_event("zlm://window-close-requested", json{{"label", label}}, &label);
    return false;
  }
  return true;
}

void ShellCore::window_gone(const std::string& label) {
  // The folder is released before the event, so a handler that reopens the same label does not
  // have its new binding removed.
  if (gate) gate->release_window_folder(label);
  WindowEvent e{WindowEventKind::Destroyed, label};
  fire(e);
}

void ShellCore::deliver(const std::string& label, const std::string& event, const json& payload,
                        const std::string& target) {
  // The && chain makes this a silent no-op in a page that lacks the globals or has not yet set
  // `dispatch`; the event is then lost, not queued. A broadcast passes null as its third argument,
  // a targeted event the label.
  std::string js = "window.__ZLM__&&window.__ZLM__.dispatch&&window.__ZLM__.dispatch(" + js_string(event) + "," +
                   payload.dump(-1, ' ', false, json::error_handler_t::replace) + "," +
                   (target.empty() ? std::string("null") : js_string(target)) + ");";
  evaluate_script_impl(label, js);
}

// Host listeners hear the event whether or not it has a target, and after the pages have been sent
// it.
void ShellCore::dispatch_event(const std::string& event, const json& payload, const std::string* target) {
  std::vector<Shell::HostListener> host;
  {
    // The listeners are copied under the lock and called after it is released, so one may itself
    // call listen or unlisten. One removed in between can still be called this once.
    std::lock_guard lk(listeners_mu_);
    auto it = listeners_.find(event);
    if (it != listeners_.end())
      for (auto& [id, l] : it->second) host.push_back(l);
  }
  if (target) {
    deliver(*target, event, payload, *target);
  } else {
    for (const auto& label : window_labels_impl()) deliver(label, event, payload, "");
  }
  for (auto& l : host) l(payload);
}

int ShellCore::listen(const std::string& event, Shell::HostListener l) {
  std::lock_guard lk(listeners_mu_);
  // Ids are unique across all events, which is why unlisten needs no event name.
  int id = next_listener_++;
  listeners_[event][id] = std::move(l);
  return id;
}

void ShellCore::unlisten(int id) {
  std::lock_guard lk(listeners_mu_);
  for (auto& [_, m] : listeners_) m.erase(id);
}

// ---- the shell's neutral public methods ----

Shell::Shell(AppContext context, RunOptions options)
    : core_(make_backend(*this, std::move(context), std::move(options))) {}

Shell::~Shell() = default;

Shell& Shell::create(AppContext context, RunOptions options) {
  g_instance = new Shell(std::move(context), std::move(options));
  return *g_instance;
}

Shell* Shell::instance() { return g_instance; }

// Must be called before run, which initialises the facilities present at that moment.
void Shell::add_facility(std::unique_ptr<Facility> f) { core_->facilities.push_back(std::move(f)); }
void Shell::on_window_event(WindowEventHandler h) { core_->window_handlers.push_back(std::move(h)); }
void Shell::set_setup(SetupHook h) { core_->setup = std::move(h); }
void Shell::set_command_handler(CommandHandler h) { core_->command_handler = std::move(h); }
void Shell::set_second_instance_handler(SecondInstanceHandler h) { core_->second_instance = std::move(h); }
int Shell::run(int argc, char** argv) { return core_->run(argc, argv); }
const AppContext& Shell::context() const { return core_->ctx; }
const policy::AppFolders& Shell::folders() const { return core_->folders; }
const RunOptions& Shell::options() const { return core_->opts; }
const ServiceSettings& Shell::services() const { return core_->services; }
const std::string& Shell::executable_path() const { return core_->exe_path; }
// Valid only once run has created the gate.
policy::Gate& Shell::gate() { return *core_->gate; }
// Empty until run has made the file listener.
std::string Shell::file_url(const std::string& p) const {
  return core_->files ? core_->files->file_url(p) : std::string();
}
// False on every thread before run, as no running thread has the default id.
bool Shell::on_loop_thread() const { return std::this_thread::get_id() == core_->loop_thread; }
bool Shell::create_window(const WindowOptions& o, std::string* error) { return core_->create_window(o, error); }
bool Shell::has_window(const std::string& label) const { return core_->has_window_impl(label); }
std::vector<std::string> Shell::window_labels() const { return core_->window_labels_impl(); }

// The closure owns copies, since it may run after the caller's arguments are gone.
void Shell::emit(const std::string& event, const json& payload) {
  post([this, event, payload] { core_->dispatch_event(event, payload, nullptr); });
}

void Shell::emit_to(const std::string& label, const std::string& event, const json& payload) {
  // `&label` points at the closure's own copy, which lives for the whole dispatch.
  post([this, label, event, payload] { core_->dispatch_event(event, payload, &label); });
}

int Shell::listen(const std::string& event, HostListener l) { return core_->listen(event, std::move(l)); }
void Shell::unlisten(int id) { core_->unlisten(id); }

void Shell::restart() {
  post([this] {
    // Set before the loop is told to quit, because run reads it once the loop returns.
    core_->restart_requested = true;
    core_->quit_loop_impl();
  });
}

}  // namespace zlm::shell
