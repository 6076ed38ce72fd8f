// The web side of the GTK backend: one web context for all windows, the asset scheme, the page
// bridge, window signals and automation for the end-to-end tests.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "core/assets.h"
#include "core/http.h"
#include "core/window_labels.h"
#include "shell/gtk/impl.h"

namespace zlm::shell {

namespace {

void finish(WebKitURISchemeRequest* req, int status, const std::string& type, GBytes* body,
            const std::vector<std::pair<std::string, std::string>>& headers) {
  gsize len = body ? g_bytes_get_size(body) : 0;
  GInputStream* in = body ? g_memory_input_stream_new_from_bytes(body) : g_memory_input_stream_new();
  WebKitURISchemeResponse* res = webkit_uri_scheme_response_new(in, static_cast<gint64>(len));
  webkit_uri_scheme_response_set_status(res, static_cast<guint>(status), nullptr);
  if (!type.empty()) webkit_uri_scheme_response_set_content_type(res, type.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!type.empty()) soup_message_headers_replace(h, "Content-Type", type.c_str());
  for (const auto& [k, v] : headers) soup_message_headers_replace(h, k.c_str(), v.c_str());
  webkit_uri_scheme_response_set_http_headers(res, h);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(req, res);
  g_object_unref(res);
  g_object_unref(in);
  if (body) g_bytes_unref(body);
}

void finish_text(WebKitURISchemeRequest* req, int status, const std::string& text) {
  finish(req, status, "text/plain; charset=utf-8", g_bytes_new(text.data(), text.size()), {});
}

std::optional<std::string> header(WebKitURISchemeRequest* req, const char* name) {
  SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(req);
  if (!h) return std::nullopt;
  const char* v = soup_message_headers_get_one(h, name);
  if (!v) return std::nullopt;
  return std::string(v);
}

std::vector<unsigned char> read_body(WebKitURISchemeRequest* req) {
  std::vector<unsigned char> out;
  GInputStream* in = webkit_uri_scheme_request_get_http_body(req);
  if (!in) return out;
  unsigned char buf[65536];
  for (;;) {
    gssize n = g_input_stream_read(in, buf, sizeof buf, nullptr, nullptr);
    if (n <= 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  g_object_unref(in);
  return out;
}

void on_scheme_request(WebKitURISchemeRequest* req, gpointer data) {
  auto& I = *static_cast<Shell::Impl*>(data);
  SchemeTarget t =
      scheme_target(webkit_uri_scheme_request_get_uri(req), webkit_uri_scheme_request_get_http_method(req));
  switch (t.kind) {
    case SchemeTarget::NotFound:
      return finish_text(req, 404, "not found");
    case SchemeTarget::BadPath:
      return finish_text(req, 400, "bad path");
    case SchemeTarget::Bridge: {
      WindowRec* w = I.find(webkit_uri_scheme_request_get_web_view(req));
      return I.handle_ipc(req, w ? w->label : std::string());
    }
    case SchemeTarget::MethodNotAllowed:
      return finish(req, 405, "text/plain; charset=utf-8", g_bytes_new("method not allowed", 18),
                    {{"Allow", "GET, HEAD"}});
    case SchemeTarget::Asset:
      return I.serve_asset(req, t.path, t.head);
  }
}

std::optional<std::string> string_property(JSCValue* object, const char* key) {
  if (!jsc_value_is_object(object)) return std::nullopt;
  JSCValue* v = jsc_value_object_get_property(object, key);
  std::optional<std::string> out;
  if (v && jsc_value_is_string(v)) {
    char* text = jsc_value_to_string(v);
    out = text ? text : "";
    g_free(text);
  }
  if (v) g_object_unref(v);
  return out;
}

struct ChannelCtx {
  Shell::Impl* impl;
  std::string label;
};

gboolean on_channel_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer data) {
  auto* c = static_cast<ChannelCtx*>(data);
  Shell::Impl& I = *c->impl;
  WindowRec* w = I.find(c->label);
  const char* uri = w && w->view ? webkit_web_view_get_uri(w->view) : nullptr;
  // Foreign frames can post to the channel too: nothing of the message is used before its secret
  // and the page's origin are checked.
  auto secret = string_property(value, "s");
  if (!secret || !message_admits(*secret, I.channel_secret, uri ? uri : "", w ? c->label : std::string())) {
    webkit_script_message_reply_return_error_message(reply, "forbidden");
    return TRUE;
  }
  auto command = string_property(value, "c");
  std::string args = string_property(value, "a").value_or("");
  if (!command) {
    webkit_script_message_reply_return_error_message(reply, "invalid call");
    return TRUE;
  }
  auto decoded = decode_bridge_call(c->label, *command, "application/json", "",
                                    std::vector<unsigned char>(args.begin(), args.end()));
  if (auto* bad = std::get_if<std::string>(&decoded)) {
    webkit_script_message_reply_return_error_message(reply, bad->c_str());
    return TRUE;
  }
  if (event_trace_on(I.opts.automation)) {
    const auto& call = std::get<Invocation>(decoded);
    if (call.command.rfind("plugin:event|emit", 0) == 0 && call.args.is_object()) {
      auto ev = call.args.find("event");
      if (ev != call.args.end() && ev->is_string()) trace_event("in", c->label, ev->get<std::string>());
    }
  }
  webkit_script_message_reply_ref(reply);
  JSCContext* jsc = jsc_value_get_context(value);
  g_object_ref(jsc);
  auto done = std::make_shared<std::atomic<bool>>(false);
  Responder respond = [self = I.self, reply, jsc, done](Reply r) {
    if (done->exchange(true)) return;
    self->post([reply, jsc, r = std::move(r)]() {
      std::string text;
      const char* error = nullptr;
      if (auto* j = std::get_if<json>(&r)) {
        text = j->dump(-1, ' ', false, json::error_handler_t::replace);
      } else if (auto* raw = std::get_if<RawJson>(&r)) {
        text = raw->text;
      } else if (std::holds_alternative<Bytes>(r)) {
        error = "a binary answer goes through the request bridge";
      } else {
        error = std::get<Error>(r).message.c_str();
      }
      if (error) {
        webkit_script_message_reply_return_error_message(reply, error);
      } else {
        JSCValue* answer = jsc_value_new_string(jsc, text.c_str());
        webkit_script_message_reply_return_value(reply, answer);
        g_object_unref(answer);
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(jsc);
    });
  };
  I.invoke(std::move(std::get<Invocation>(decoded)), std::move(respond));
  return TRUE;
}

// The extension that tells each view its process: beside the executable in the build tree, under
// the library folder once installed.
std::optional<std::string> web_extensions_dir() {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return std::nullopt;
  exe[n] = 0;
  const std::filesystem::path dir = std::filesystem::path(exe).parent_path();
  for (const auto& d : {dir / "web-extensions", dir / ZLM_WEBEXT_INSTALLED}) {
    std::error_code ec;
    if (std::filesystem::exists(d / "libzlm_web_process_id.so", ec)) return d.lexically_normal().string();
  }
  return std::nullopt;
}

}  // namespace

void Shell::Impl::open_channel(WindowRec& rec) {
  webkit_user_content_manager_register_script_message_handler_with_reply(rec.ucm, kMessageChannel, nullptr);
  std::string signal = std::string("script-message-with-reply-received::") + kMessageChannel;
  g_signal_connect_data(
      rec.ucm, signal.c_str(), zlm_cb(on_channel_message), new ChannelCtx{this, rec.label},
      [](gpointer p, GClosure*) { delete static_cast<ChannelCtx*>(p); }, static_cast<GConnectFlags>(0));
}

void Shell::Impl::serve_asset(WebKitURISchemeRequest* req, const std::string& path, bool head) {
  auto range = header(req, "Range");
  AssetAnswer a = answer_asset(ctx.assets, csp, path, range, head);
  if (!a.text.empty()) return finish_text(req, a.status, a.text);
  // Static bytes: the table is served straight from the executable, never copied.
  GBytes* body = a.body.empty() ? nullptr : g_bytes_new_static(a.body.data(), a.body.size());
  finish(req, a.status, a.type, body, a.headers);
}

void Shell::Impl::handle_ipc(WebKitURISchemeRequest* req, const std::string& label) {
  // Foreign frames reach a custom scheme without a preflight, and some bodies crash the body
  // reader: refuse before touching the body unless the bridge's marker and our origin are present.
  if (!bridge_admits(webkit_uri_scheme_request_get_http_method(req), header(req, "X-Zlm-Bridge"), header(req, "Origin"),
                     label)) {
    finish_text(req, 403, "forbidden");
    return;
  }
  // Read the body only now.
  auto decoded =
      decode_bridge_call(label, header(req, "X-Zlm-Cmd").value_or(""), header(req, "Content-Type").value_or(""),
                         header(req, "X-Zlm-Args").value_or(""), read_body(req));
  if (auto* bad = std::get_if<std::string>(&decoded)) {
    finish_text(req, 400, *bad);
    return;
  }
  g_object_ref(req);
  auto done = std::make_shared<std::atomic<bool>>(false);
  Responder respond = [this, req, done](Reply r) {
    if (done->exchange(true)) return;
    self->post([req, r = std::move(r)]() mutable {
      if (auto* j = std::get_if<json>(&r)) {
        std::string s = j->dump(-1, ' ', false, json::error_handler_t::replace);
        finish(req, 200, "application/json", g_bytes_new(s.data(), s.size()), {});
      } else if (auto* raw = std::get_if<RawJson>(&r)) {
        finish(req, 200, "application/json", g_bytes_new(raw->text.data(), raw->text.size()), {});
      } else if (auto* b = std::get_if<Bytes>(&r)) {
        auto* v = new std::vector<unsigned char>(std::move(b->data));
        GBytes* bytes = g_bytes_new_with_free_func(
            v->data(), v->size(), [](gpointer p) { delete static_cast<std::vector<unsigned char>*>(p); }, v);
        finish(req, 200, "application/octet-stream", bytes, {});
      } else {
        finish_text(req, 400, std::get<Error>(r).message);
      }
      g_object_unref(req);
    });
  };
  invoke(std::move(std::get<Invocation>(decoded)), std::move(respond));
}

void Shell::Impl::start_web_impl() {
  auto& I = *this;
  WebKitWebsiteDataManager* mgr =
      webkit_website_data_manager_new("base-data-directory", I.folders.webview_data.c_str(), "base-cache-directory",
                                      (I.folders.webview_data / "cache").c_str(), nullptr);
  I.web_ctx = webkit_web_context_new_with_website_data_manager(mgr);
  if (auto dir = web_extensions_dir())
    webkit_web_context_set_web_extensions_directory(I.web_ctx, dir->c_str());
  else
    std::fprintf(stderr, "watchdog: no web-process extension found; a frozen page is told only by the busy ceiling\n");
  auto choice = painting_choice(I.folders.cache);
  if (I.opts.painting == "gl" || I.opts.painting == "software")
    choice = {I.opts.painting == "gl", "--painting=" + I.opts.painting + " stands for the rule's answer"};
  I.painting_gl = choice.gl;
  std::fprintf(stderr, "painting: %s\n", choice.reason.c_str());
  g_object_unref(mgr);
  webkit_web_context_set_cache_model(I.web_ctx, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(I.web_ctx, kScheme, on_scheme_request, &I, nullptr);
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(I.web_ctx);
  webkit_security_manager_register_uri_scheme_as_secure(sec, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, kScheme);

  I.watchdog_rule = watchdog::rule(I.opts.automation, I.opts.watchdog_ms);
  I.watchdog_timer = g_timeout_add(
      1000,
      [](gpointer d) -> gboolean {
        static_cast<Shell::Impl*>(d)->watchdog_tick();
        return G_SOURCE_CONTINUE;
      },
      &I);

  if (I.opts.automation) {
    webkit_web_context_set_automation_allowed(I.web_ctx, TRUE);
    zlm_connect(I.web_ctx, "automation-started",
                zlm_cb(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                  auto* impl = static_cast<Shell::Impl*>(data);
                  webkit_automation_session_set_application_info(session, [&] {
                    WebKitApplicationInfo* info = webkit_application_info_new();
                    webkit_application_info_set_name(info, impl->ctx.product_name.c_str());
                    auto v = impl->ctx.package.version;
                    webkit_application_info_set_version(info, v.major, v.minor, v.patch);
                    return info;
                  }());
                  zlm_connect(session, "create-web-view",
                              zlm_cb(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
                                auto* im = static_cast<Shell::Impl*>(d);
                                // The first session view is the console itself.
                                if (!im->automation_main_handed) {
                                  if (auto* w = im->find(std::string(labels::kConsole))) {
                                    im->automation_main_handed = w->view;
                                    return w->view;
                                  }
                                }
                                WindowOptions o;
                                o.label = "automation-" + std::to_string(++im->automation_count);
                                o.url = "about:blank";
                                std::string err;
                                if (!im->create_window(o, &err)) return nullptr;
                                return im->find(o.label)->view;
                              }),
                              impl);
                }),
                &I);
  }
}

namespace {
watchdog::Ms monotonic_ms() { return g_get_monotonic_time() / 1000; }

struct Ping {
  Shell::Impl* impl;
  std::string label;
  std::uint64_t process;
};

// A process's main thread, whose id is the process's own.
std::optional<watchdog::ThreadStat> main_thread(unsigned pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return std::nullopt;
  return watchdog::thread_of_stat(stat);
}
}  // namespace

namespace {
// A load of the console held back (the query the console reads at its start) or an output's
// without its template's pictures and videos.
watchdog::Drawn drawn_by(const char* uri) {
  const std::string_view u = uri ? uri : "";
  const auto query = u.find('?');
  if (query == std::string_view::npos) return watchdog::Drawn::Whole;
  for (const std::string_view mark : {"heldBack=", "reduced=1"})
    for (auto at = u.find(mark, query); at != std::string_view::npos; at = u.find(mark, at + 1))
      if (u[at - 1] == '?' || u[at - 1] == '&') return watchdog::Drawn::HeldBack;
  return watchdog::Drawn::Whole;
}

// What the console shows when even its page held back was lost at once: a static page of ours
// (web/public), not the console's, which would load the same way again, saying so and offering to
// try again on the operator's word.
constexpr char kConsoleLostPage[] = "/console-lost.html";
}  // namespace

void Shell::Impl::watch_process(WindowRec& rec) {
  if (rec.label == labels::kConsole || labels::is_output(rec.label)) {
    rec.stall.emplace(watchdog_rule);
    const watchdog::Ms soon = opts.automation && opts.lost_soon_ms > 0 ? opts.lost_soon_ms : watchdog::kSoonMs;
    rec.losses.emplace(rec.label == labels::kConsole ? watchdog::Page::Console : watchdog::Page::Output, soon);
    // Each load begun, the page's first included, starts its time and says how it draws.
    zlm_connect(rec.view, "load-changed", zlm_cb(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer d) {
                  if (event != WEBKIT_LOAD_STARTED) return;
                  WindowRec* w = static_cast<Shell::Impl*>(d)->find(view);
                  if (w && w->losses) w->losses->loaded(monotonic_ms(), drawn_by(webkit_web_view_get_uri(view)));
                }),
                this);
  }
  // The view's page says which process serves it, each time one starts (after a crash, a reload).
  zlm_connect(rec.view, "user-message-received",
              zlm_cb(+[](WebKitWebView* view, WebKitUserMessage* m, gpointer d) -> gboolean {
                if (std::strcmp(webkit_user_message_get_name(m), "zlm-web-process") != 0) return FALSE;
                GVariant* p = webkit_user_message_get_parameters(m);
                auto* impl = static_cast<Shell::Impl*>(d);
                WindowRec* w = impl->find(view);
                if (!w || !p || !g_variant_is_of_type(p, G_VARIANT_TYPE_UINT32)) return TRUE;
                w->web_pid = g_variant_get_uint32(p);
                // The suites and benchmarks stop or kill one window's process by this.
                if (impl->opts.automation)
                  std::fprintf(stderr, "window %s is served by web process %u\n", w->label.c_str(), *w->web_pid);
                return TRUE;
              }),
              this);
}

void Shell::Impl::watchdog_tick() {
  const watchdog::Ms now = monotonic_ms();
  // Every window is looked at before one is ended (which runs its handlers at once): a window
  // skipped for a tick would take the next one for late and count afresh.
  for (auto& [label, w] : windows) {
    if (!w->stall || !w->view) continue;
    w->stall->thread(now, w->web_pid ? main_thread(*w->web_pid) : std::nullopt);
    if (!w->ping_open) {
      // The page's main thread runs the script, so any answer, even an error, says it is alive;
      // WebKit's own responsiveness flag is no help here: it checks only after input, and nobody
      // touches a projector.
      w->ping_open = true;
      w->ping_sent_ms = now;
      webkit_web_view_evaluate_javascript(
          w->view, "0", 1, nullptr, nullptr, nullptr,
          +[](GObject* view, GAsyncResult* res, gpointer d) {
            auto* p = static_cast<Ping*>(d);
            if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), res, nullptr))
              g_object_unref(v);
            // Only this view's question: a window of the same label made anew asks its own.
            WindowRec* w = p->impl->find(p->label);
            if (w && w->view == WEBKIT_WEB_VIEW(view) && w->stall && w->ping_process == p->process) {
              w->ping_open = false;
              w->stall->answered();
            }
            delete p;
          },
          new Ping{this, label, w->ping_process});
      continue;
    }
    w->stall->unanswered_since(w->ping_sent_ms);
  }
  for (auto& [label, w] : windows) {
    if (!w->stall || !w->view || !w->ping_open) continue;
    const watchdog::Verdict verdict = w->stall->due(now);
    if (verdict == watchdog::Verdict::None) continue;
    std::fprintf(stderr,
                 "watchdog: the web process of window %s has not answered for %lld s, its main thread %s: ending it "
                 "so its windows recover\n",
                 label.c_str(), static_cast<long long>(w->stall->silent_for(now) / 1000),
                 verdict == watchdog::Verdict::Asleep ? "asleep" : "busy");
    // Its views are told at once that the process ended and start their recovery; the others
    // sharing it have counted afresh by the next tick.
    w->ended_asleep = verdict == watchdog::Verdict::Asleep;
    webkit_web_view_terminate_web_process(w->view);
    return;
  }
}

// Once the loss's signal has returned, the view's page loads again, in a new process.
void Shell::Impl::reload_after_signal(const std::string& label, std::string uri) {
  self->post([this, label, uri = std::move(uri)] {
    WindowRec* w = find(label);
    if (!w || !w->view || w->closing) return;
    if (uri.empty())
      webkit_web_view_reload(w->view);
    else
      webkit_web_view_load_uri(w->view, uri.c_str());
  });
}

bool Shell::Impl::reopen_after_loss(WindowRec& rec, WebKitWebProcessTerminationReason why) {
  const bool asleep = std::exchange(rec.ended_asleep, false);
  if (!rec.losses || rec.closing) return false;
  const watchdog::AfterLoss after = rec.losses->lost(monotonic_ms(), asleep);
  const char* label = rec.label.c_str();
  if (rec.label == labels::kConsole) {
    switch (after) {
      case watchdog::AfterLoss::Reload:
        // WebKit's deadlock, not a fault of the page: the console comes back as itself, its
        // settings, presets and library read again, instead of a crash screen the operator must
        // click away.
        std::fprintf(stderr, "web process of window %s: the console opens again in a new process\n", label);
        reload_after_signal(rec.label);
        return true;
      case watchdog::AfterLoss::HoldBack: {
        // The same load would go the same way: the page starts without drawing its scene's
        // pictures and videos, and says which and why.
        const char* cause = why == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory"
                            : why == WEBKIT_WEB_PROCESS_CRASHED             ? "crash"
                                                                            : "stopped";
        std::fprintf(stderr,
                     "web process of window %s: the console opens again without drawing its scene's pictures and "
                     "videos\n",
                     label);
        reload_after_signal(rec.label, std::string(kOrigin) + "/index.html?heldBack=" + cause);
        return true;
      }
      case watchdog::AfterLoss::GiveUp: {
        std::fprintf(stderr, "web process of window %s lost again without its scene's pictures: the console says so\n",
                     label);
        reload_after_signal(rec.label, std::string(kOrigin) + kConsoleLostPage);
        return true;
      }
      case watchdog::AfterLoss::CrashScreen:
        return false;
    }
    return false;
  }
  switch (after) {
    case watchdog::AfterLoss::Reload:
      std::fprintf(stderr, "web process of window %s: its page opens again in a new process\n", label);
      // The window (monitor, full screen) is kept, and the page asks the console for its content
      // again as it starts.
      reload_after_signal(rec.label);
      return true;
    case watchdog::AfterLoss::HoldBack: {
      // Lost at every load: once more, with its text, colours and shapes but without its
      // template's pictures and videos, which the page says to the console.
      std::fprintf(stderr,
                   "web process of window %s: its page opens again in a new process, without its template's pictures "
                   "and videos\n",
                   label);
      const char* uri = webkit_web_view_get_uri(rec.view);
      std::string to = uri ? uri : "";
      const auto hash = to.find('#');
      to.insert(hash == std::string::npos ? to.size() : hash, "&reduced=1");
      reload_after_signal(rec.label, to);
      return true;
    }
    default:
      std::fprintf(stderr, "web process of window %s lost too often: its window closes\n", label);
      return false;
  }
}

namespace {
// After the GDK events queued with a focus change (which run at a higher priority).
gboolean settle_focus(gpointer d) {
  auto* impl = static_cast<Shell::Impl*>(d);
  impl->focus_idle = 0;
  for (auto& c : impl->focus_settle.settle()) {
    WindowEvent e{WindowEventKind::Focus, c.label};
    e.focused = c.focused;
    e.at_ms = c.at_ms;
    impl->fire(e);
  }
  return G_SOURCE_REMOVE;
}
}  // namespace

void Shell::Impl::connect_window_signals(WindowRec& rec) {
  struct Ctx {
    Shell::Impl* impl;
    std::string label;
    int last_w = -1, last_h = -1, last_x = INT32_MIN, last_y = INT32_MIN;
  };
  auto* c = new Ctx{this, rec.label};
  g_object_set_data_full(G_OBJECT(rec.window), "zlm-ctx", c, [](gpointer p) { delete static_cast<Ctx*>(p); });

  zlm_connect(rec.window, "delete-event", zlm_cb(+[](GtkWidget*, GdkEvent*, gpointer d) -> gboolean {
                auto* c = static_cast<Ctx*>(d);
                WindowRec* w = c->impl->find(c->label);
                if (!w || w->closing) return FALSE;
                if (!c->impl->close_requested(c->label, w->page_intercepts_close)) return TRUE;
                w->closing = true;
                return FALSE;
              }),
              c);
  zlm_connect(rec.window, "destroy", zlm_cb(+[](GtkWidget*, gpointer d) {
                auto* c = static_cast<Ctx*>(d);
                if (WindowRec* w = c->impl->find(c->label)) c->impl->drop_window(w);
              }),
              c);
  zlm_connect(rec.window, "configure-event", zlm_cb(+[](GtkWidget* wid, GdkEventConfigure* ev, gpointer d) -> gboolean {
                auto* c = static_cast<Ctx*>(d);
                int s = gtk_widget_get_scale_factor(wid);
                if (ev->width != c->last_w || ev->height != c->last_h) {
                  c->last_w = ev->width, c->last_h = ev->height;
                  WindowEvent e{WindowEventKind::Resized, c->label};
                  e.width = ev->width * s, e.height = ev->height * s;
                  c->impl->fire(e);
                }
                if (ev->x != c->last_x || ev->y != c->last_y) {
                  c->last_x = ev->x, c->last_y = ev->y;
                  WindowEvent e{WindowEventKind::Moved, c->label};
                  c->impl->fire(e);
                }
                return FALSE;
              }),
              c);
  zlm_connect(rec.window, "window-state-event",
              zlm_cb(+[](GtkWidget* wid, GdkEventWindowState* ev, gpointer d) -> gboolean {
                auto* c = static_cast<Ctx*>(d);
                if (ev->changed_mask &
                    (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) {
                  WindowEvent e{WindowEventKind::Resized, c->label};
                  int s = gtk_widget_get_scale_factor(wid), w = 0, h = 0;
                  gtk_window_get_size(GTK_WINDOW(wid), &w, &h);
                  e.width = w * s, e.height = h * s;
                  c->impl->fire(e);
                }
                return FALSE;
              }),
              c);
  // Told once the display's events of the moment are handled, when the change still stands.
  auto focus = +[](GtkWidget*, GdkEventFocus* ev, gpointer d) -> gboolean {
    auto* c = static_cast<Ctx*>(d);
    Shell::Impl* impl = c->impl;
    const auto at =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    if (impl->focus_settle.note(c->label, ev->in != 0, at) && !impl->focus_idle)
      impl->focus_idle = g_idle_add_full(G_PRIORITY_HIGH_IDLE, settle_focus, impl, nullptr);
    return FALSE;
  };
  zlm_connect(rec.window, "focus-in-event", zlm_cb(focus), c);
  zlm_connect(rec.window, "focus-out-event", zlm_cb(focus), c);
  zlm_connect(rec.window, "notify::scale-factor", zlm_cb(+[](GObject*, GParamSpec*, gpointer d) {
                auto* c = static_cast<Ctx*>(d);
                WindowEvent e{WindowEventKind::ScaleChanged, c->label};
                c->impl->fire(e);
              }),
              c);
  // A page of another origin never becomes the console or an output: neither a link, a script's
  // redirect nor a dropped file or link navigates them away. The navigation is refused before
  // its request leaves; what only the main frame's answer can tell is refused there.
  zlm_connect(
      rec.view, "decide-policy",
      zlm_cb(+[](WebKitWebView*, WebKitPolicyDecision* dec, WebKitPolicyDecisionType type, gpointer d) -> gboolean {
        auto* c = static_cast<Ctx*>(d);
        const char* uri = nullptr;
        TopNavigation choice = TopNavigation::Allow;
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
          auto* action =
              webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(dec));
          uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
          choice = navigation_request(c->label, uri ? uri : "", c->impl->frame_origins);
        } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
          auto* rd = WEBKIT_RESPONSE_POLICY_DECISION(dec);
          if (!webkit_response_policy_decision_is_main_frame_main_resource(rd)) return FALSE;
          uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(rd));
          choice = top_navigation(c->label, uri ? uri : "");
        }
        if (choice == TopNavigation::Allow) return FALSE;
        webkit_policy_decision_ignore(dec);
        if (choice == TopNavigation::OpenOutside) g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
        return TRUE;
      }),
      c);
  zlm_connect(rec.view, "web-process-terminated",
              zlm_cb(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer d) {
                auto* c = static_cast<Ctx*>(d);
                const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                                  : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded the memory limit"
                                                                                       : "terminated";
                // The log says which window lost its page and why (a driver ends its session then).
                std::fprintf(stderr, "web process of window %s %s\n", c->label.c_str(), why);
                WindowRec* w = c->impl->find(c->label);
                if (!w) return;
                if (w->stall) {
                  w->stall->replaced();
                  w->ping_open = false;
                  ++w->ping_process;
                }
                w->web_pid.reset();
                if (c->impl->reopen_after_loss(*w, reason)) return;
                auto watchers = w->crash_watchers;
                for (auto& cb : watchers) cb(static_cast<int>(reason), why);
              }),
              c);
  zlm_connect(rec.view, "close", zlm_cb(+[](WebKitWebView*, gpointer d) {
                // Automation sessions end by closing their views.
                auto* c = static_cast<Ctx*>(d);
                c->impl->self->destroy(c->label);
              }),
              c);
}

}  // namespace zlm::shell
