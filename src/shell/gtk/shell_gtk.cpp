// The GTK 3 + WebKitGTK 4.1 backend of the window shell: the core's hooks (loop, windows and web
// views, script delivery) and the window, monitor and web-view methods.
#include <epoxy/gl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/private_files.h"
#include "core/window_labels.h"
#include "shell/gtk/impl.h"
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace zlm::shell {

// Runs the GTK main loop, builds each window with its web view, and carries out window, monitor
// and page calls by label. create_window_impl files a WindowRec under its label and new_view files
// it under its view; later calls find the record there and report false or nothing when it is
// gone. Full-screen and maximise changes go through place, which keeps the record's placement
// state in step with what was asked of the window. Scripts and snapshots answer later, from
// callbacks that own their heap data. Other threads reach the loop through post and post_after.
std::optional<std::string> gl_renderer() {
  // A window of the display's own kind, realised but never shown, gives the context.
  XErrorTrap trap;
  GtkWidget* probe = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_realize(probe);
  std::optional<std::string> out;
  GdkGLContext* gl = gdk_window_create_gl_context(gtk_widget_get_window(probe), nullptr);
  if (gl && gdk_gl_context_realize(gl, nullptr)) {
    // glGetString answers for the thread's current context, so the context is made current first
    // and cleared again before it is released. If it cannot be created or realised, the result
    // stays empty.
    gdk_gl_context_make_current(gl);
    if (const auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) out = r;
    gdk_gl_context_clear_current();
  }
  if (gl) g_object_unref(gl);
  gtk_widget_destroy(probe);
  return out;
}

// Goes from cheapest to dearest: the rule that needs no probe, then the answer kept in the cache
// folder, then a real GL context. The device list is handed to recalled with the cached text and
// stored with each new answer, which ties an answer to the devices it was found on.
painting::Choice painting_choice(const std::filesystem::path& cache) {
  const std::string devices = painting::gpu_devices();
  if (auto choice = painting::without_probe(devices)) return *choice;
  const auto file = cache / "gl-renderer";
  std::string text;
  // A missing or unreadable file just leaves the text empty; it is not an error at start-up.
  if (std::ifstream in(file); in) text.assign(std::istreambuf_iterator<char>(in), {});
  if (auto renderer = painting::recalled(text, devices)) return painting::choose(*renderer);
  const auto renderer = gl_renderer();
  auto choice = painting::choose(renderer);
  // Only a hardware answer is kept: a GPU that gave software GL may have its driver installed by
  // the next start.
  std::error_code ec;
  if (choice.gl && !cache.empty() && make_private_folders(cache, ec)) {
    const std::string out = painting::remembered(devices, *renderer);
    if (const int fd = open_private_for_write(file, O_TRUNC); fd >= 0) {
      // After a short or failed write the file is removed, so that a later start does not read
      // half an answer. The result of this start does not depend on the write.
      if (::write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size())) std::filesystem::remove(file, ec);
      ::close(fd);
    }
  }
  return choice;
}

std::unique_ptr<ShellCore> make_backend(Shell& self, AppContext context, RunOptions options) {
  UserDirs user{g_get_user_config_dir(), g_get_user_data_dir(), g_get_user_cache_dir()};
  return std::make_unique<Shell::Impl>(self, std::move(context), std::move(options), user);
}

// The cast holds because make_backend, which builds the core here, creates a Shell::Impl.
Shell::Impl& Shell::impl() const { return static_cast<Impl&>(*core_); }

// gtk_init_check reports a display that cannot be opened, where gtk_init would end the process. On
// that failure nothing below has run, and the caller learns of it from false.
bool Shell::Impl::init_impl(int& argc, char**& argv) {
  if (!gtk_init_check(&argc, &argv)) return false;
  keep_running_on_x_errors();
  g_set_prgname(ctx.identifier.c_str());
  g_set_application_name(ctx.product_name.c_str());
  return true;
}

void Shell::Impl::set_default_icon_impl() {
  if (ctx.default_icon_png.empty()) return;
  // The stream borrows the icon's bytes (no destroy function is given), so they must stay in place
  // until it is released below. Bytes that do not decode give no pixbuf, and the default icon is
  // left as it was.
  GInputStream* in = g_memory_input_stream_new_from_data(ctx.default_icon_png.data(),
                                                         static_cast<gssize>(ctx.default_icon_png.size()), nullptr);
  if (GdkPixbuf* icon = gdk_pixbuf_new_from_stream(in, nullptr, nullptr)) {
    gtk_window_set_default_icon(icon);
    g_object_unref(icon);
  }
  g_object_unref(in);
}

// With no window left the loop is not entered, since it is drop_window that ends it with the last
// window. If the last window goes during setup, that quit finds `loop` null and does nothing, and
// the test here then skips the run. Clearing `loop` afterwards makes late quits harmless too.
void Shell::Impl::run_loop_impl() {
  loop = g_main_loop_new(nullptr, FALSE);
  if (!windows.empty()) g_main_loop_run(loop);
  g_main_loop_unref(loop);
  loop = nullptr;
}

void Shell::Impl::quit_loop_impl() {
  if (loop) g_main_loop_quit(loop);
}

// execv replaces the process, so it returns only on failure; the error is then printed and control
// goes back to the caller. The argument array points into the stored strings and must end in a
// null pointer.
void Shell::Impl::relaunch_impl() {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  // The path, not /proc/self/exe: after an update that link still names the replaced file.
  execv(exe_path.empty() ? "/proc/self/exe" : exe_path.c_str(), args.data());
  std::perror("restart failed");
}

// On the loop thread `fn` runs before post returns, ahead of anything already queued. From another
// thread it runs later on the loop, so the caller must not count on its effects yet, and whatever
// it captures must live until then.
void Shell::post(std::function<void()> fn) {
  if (on_loop_thread()) {
    fn();
    return;
  }
  // Always queued: g_main_context_invoke would run `fn` right here on this thread whenever no
  // loop owns the default context (during setup, after the loop ends).
  auto* boxed = new std::function<void()>(std::move(fn));
  // Default priority puts posted work level with ordinary event sources instead of behind them,
  // where an idle would normally wait. The destroy function frees the box whether the source ran
  // or was removed unrun.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

// Unlike post, this never runs `fn` inline, even on the loop thread with a delay of 0.
void Shell::post_after(unsigned delay_ms, std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  // g_timeout_add_full on the default context is thread-safe.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, delay_ms,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

// ---- events ----

void Shell::Impl::evaluate_script_impl(const std::string& label, const std::string& js) {
  WindowRec* w = find(label);
  // A script for a window that is gone is dropped silently.
  if (!w || !w->view) return;
  // The usual path passes no callback, so the script's result and errors are not collected. The
  // traced path below does the same work with a callback that marks when the script has run.
  if (!event_trace_on(opts.automation)) {
    webkit_web_view_evaluate_javascript(w->view, js.c_str(), static_cast<gssize>(js.size()), nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    return;
  }
  // The event's name is the first quoted word of the dispatch call.
  std::string event;
  if (auto q = js.find("dispatch(\""); q != std::string::npos) {
    // Ten is the length of dispatch(" with its quote. For dispatch("tick", 1) found at 0, the name
    // starts at 10, the closing quote is at 14, and four characters are taken: tick.
    q += 10;
    event = js.substr(q, js.find('"', q) - q);
  }
  trace_event("out", label, event);
  // Label and event are copied because the window's record may be gone when the script finishes.
  // The callback deletes the pair.
  auto* what = new std::pair<std::string, std::string>(label, event);
  webkit_web_view_evaluate_javascript(
      w->view, js.c_str(), static_cast<gssize>(js.size()), nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* res, gpointer data) {
        auto* w = static_cast<std::pair<std::string, std::string>*>(data);
        trace_event("ran", w->first, w->second);
        if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), res, nullptr))
          g_object_unref(v);
        delete w;
      },
      what);
}

// ---- windows ----

WebKitWebView* Shell::Impl::new_view(WindowRec& rec, bool throttle) {
  // The content manager is filled before the view exists, because a view takes it at construction.
  // The bootstrap script is injected at document start, ahead of the page's own scripts, and in
  // the top frame alone, so embedded frames do not get it.
  rec.ucm = webkit_user_content_manager_new();
  std::string script = bootstrap_script(rec.label);
  WebKitUserScript* us = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(rec.ucm, us);
  webkit_user_script_unref(us);
  open_channel(rec);

  WebKitSettings* settings = webkit_settings_new();
  // The inspector is available only under automation.
  webkit_settings_set_enable_developer_extras(settings, opts.automation);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, g_getenv("ZLM_PAGE_CONSOLE") != nullptr);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  // GL compositing only on a hardware renderer: on Mesa's software GL an event reaches a
  // full-screen output sooner, but the outputs' process takes twice the memory and more of a core
  // (README).
  const bool gl = painting_gl || (labels::is_output(rec.label) && output_gl_on(opts.automation));
  webkit_settings_set_hardware_acceleration_policy(
      settings, gl ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // Each output has a web process of its own, as the console and the worker do: one frozen or
  // lost page then never takes another off the projector, and it is opened again alone. Sharing
  // one among the outputs saves memory (README) and is kept for the benchmark that compares them.
  WebKitWebView* related = nullptr;
  // The related view is the first other output in label order that already has a view. The first
  // output created finds none and gets a process by the normal route; later ones join it.
  if (labels::is_output(rec.label) && shared_outputs_on(opts.automation))
    for (auto& [label, other] : windows)
      if (other.get() != &rec && labels::is_output(label) && other->view) {
        related = other->view;
        break;
      }
  // A view's default autoplay policy lets only silent media start without a gesture: a track the
  // operator's click starts after an awaited read or fetch is refused once the click's gesture has
  // lapsed, which a busy machine (or the watchdog's script between them) makes likely.
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  // A view made with a related view takes over that view's web context and shares its process,
  // which is why web_ctx is passed only in the other branch.
  auto* view =
      WEBKIT_WEB_VIEW(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                             rec.ucm, "settings", settings, "website-policies", policies,
                                             "is-controlled-by-automation", opts.automation ? TRUE : FALSE, nullptr)
                              : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_ctx, "user-content-manager",
                                             rec.ucm, "settings", settings, "website-policies", policies,
                                             "is-controlled-by-automation", opts.automation ? TRUE : FALSE, nullptr));
  g_object_unref(policies);
  g_object_unref(settings);
  rec.view = view;
  // The record's address stays good for as long as it is in `windows`, because the map holds it
  // through a unique_ptr. drop_window erases this entry before the record goes.
  by_view[view] = &rec;
  if (opts.automation) {
    // Benchmarks read how much the page paints; the view is looked up by its pointer because
    // the record goes before the widget does.
    g_signal_connect_data(view, "draw", zlm_cb(+[](GtkWidget* v, cairo_t* cr, gpointer self) -> gboolean {
                            WindowRec* w = static_cast<Impl*>(self)->find(WEBKIT_WEB_VIEW(v));
                            GdkRectangle clip{};
                            // An empty clip yields false, so a draw that covers nothing is not
                            // counted.
                            if (w && gdk_cairo_get_clip_rectangle(cr, &clip)) {
                              ++w->draws;
                              // painted_area adds the clip's bounding box, while painted_region
                              // below adds its separate rectangles. Two 10x10 patches in opposite
                              // corners of a 100x100 view add 10000 to the first and 200 to the
                              // second.
                              w->painted_area += static_cast<std::uint64_t>(clip.width) * clip.height;
                              if (auto* list = cairo_copy_clip_rectangle_list(cr)) {
                                // ZLM_PAINT_TRACE=1 writes each draw's rectangles, to find what repaints.
                                static const bool trace = g_getenv("ZLM_PAINT_TRACE") != nullptr;
                                std::string line;
                                // A clip that cairo cannot express as rectangles comes back with
                                // another status: the draw and its bounding box still count, but
                                // the region does not grow. The list is destroyed either way.
                                if (list->status == CAIRO_STATUS_SUCCESS)
                                  for (int i = 0; i < list->num_rectangles; ++i) {
                                    const auto& r = list->rectangles[i];
                                    w->painted_region += static_cast<std::uint64_t>(r.width * r.height);
                                    if (trace)
                                      line += " " + std::to_string(int(r.x)) + "," + std::to_string(int(r.y)) + " " +
                                              std::to_string(int(r.width)) + "x" + std::to_string(int(r.height));
                                  }
                                if (trace) std::fprintf(stderr, "zlm-paint %s%s\n", w->label.c_str(), line.c_str());
                                cairo_rectangle_list_destroy(list);
                              }
                            }
                            // FALSE lets the draw go on to any further handlers.
                            return FALSE;
                          }),
                          this, nullptr, G_CONNECT_AFTER);
  }
  // This call finds the record by label and needs its view, so it works only once the record is in
  // `windows` and rec.view is set.
  if (!throttle) self->keep_rendering_when_hidden(rec.label);
  return view;
}

namespace {
// Without a window manager (a bare X server) nobody honours a full-screen or maximise request, so
// the placement rule has the window laid over the monitor (its work area) by hand.
bool wm_supports(GtkWidget* w, const char* hint) {
#ifdef GDK_WINDOWING_X11
  XErrorTrap trap;
  GdkScreen* screen = gtk_widget_get_screen(w);
  // On X11 the answer is what the window manager advertises now, so it can change while the
  // program runs and is asked anew for each request.
  if (GDK_IS_X11_SCREEN(screen)) return gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern(hint, FALSE));
#endif
  (void)w, (void)hint;
  // Other display kinds have no such hint to query and are taken to honour the request.
  return true;
}

// GTK holds a window that is not resizable at no less than its default size, so a size we set
// becomes the default size too; otherwise it could not shrink below the size it was made with.
void resize_window(GtkWindow* win, int width, int height) {
  gtk_window_set_default_size(win, width, height);
  gtk_window_resize(win, width, height);
}

// A window that is not resizable tells the window manager its one size (minimum = maximum), and
// Openbox and mutter then refuse it full screen: while full screen is asked the hints allow any.
void fit_resizable(WindowRec& w) {
  // Reads the placement mode, so it must run after w.placed is updated. A window the page made
  // fixed is resizable while its mode is full screen and becomes fixed again on the first call
  // after that mode ends.
  gtk_window_set_resizable(GTK_WINDOW(w.window), w.resizable || w.placed.now.mode == placement::Mode::fullscreen);
}

void lay_over(WindowRec& w, const GdkRectangle& r) {
  XErrorTrap trap;
  GtkWindow* win = GTK_WINDOW(w.window);
  gtk_window_move(win, r.x, r.y);
  resize_window(win, r.width, r.height);
}

// Stores the position and size in the same terms gtk_window_move and gtk_window_resize accept, so
// put_back can restore them unchanged.
void keep_place(WindowRec& w, GdkRectangle& into) {
  GtkWindow* win = GTK_WINDOW(w.window);
  gtk_window_get_position(win, &into.x, &into.y);
  gtk_window_get_size(win, &into.width, &into.height);
}

void put_back(WindowRec& w, const GdkRectangle& r) {
  XErrorTrap trap;
  GtkWindow* win = GTK_WINDOW(w.window);
  gtk_window_move(win, r.x, r.y);
  // GTK refuses sizes below 1, so a zero width or height is raised to it.
  resize_window(win, std::max(1, r.width), std::max(1, r.height));
}

// A window not yet realised has no GdkWindow to locate, so the primary monitor stands in. Where
// the desktop names no primary, the first monitor is used. The result can still be null when the
// display has no monitors.
GdkMonitor* monitor_under(GtkWidget* w) {
  XErrorTrap trap;
  GdkDisplay* d = gdk_display_get_default();
  GdkWindow* g = gtk_widget_get_window(w);
  GdkMonitor* m = g ? gdk_display_get_monitor_at_window(d, g) : gdk_display_get_primary_monitor(d);
  return m ? m : gdk_display_get_monitor(d, 0);
}

// `monitor` < 0 asks for whichever monitor the desktop picks.
void ask_fullscreen(GtkWindow* win, int monitor) {
  if (monitor < 0)
    gtk_window_fullscreen(win);
  else
    gtk_window_fullscreen_on_monitor(win, gtk_widget_get_screen(GTK_WIDGET(win)), monitor);
}

// The full-screen request once the window's next frame has carried its new size hints, if full
// screen is still wanted of the same window then.
void ask_fullscreen_after_frame(Shell::Impl& impl, WindowRec& w, int monitor) {
  // What the delayed request needs. It holds a reference on the window, so the address cannot be
  // reused by another window and the pointer comparison in the callback is reliable. The label is
  // kept instead of the record because the record may be dropped before the frame is painted.
  struct Later {
    Shell::Impl* impl;
    std::string label;
    GtkWindow* win;
    int monitor;
    GdkFrameClock* clock;
    gulong id;
  };
  auto* later = new Later{&impl,
                          w.label,
                          GTK_WINDOW(g_object_ref(w.window)),
                          monitor,
                          gdk_window_get_frame_clock(gtk_widget_get_window(w.window)),
                          0};
  later->id =
      g_signal_connect(later->clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer d) {
                         auto* l = static_cast<Later*>(d);
                         // Disconnecting first makes this a single request: the clock emits
                         // after-paint for later frames as well.
                         g_signal_handler_disconnect(l->clock, l->id);
                         const WindowRec* w = l->impl->find(l->label);
                         // Between the request and the frame, the window may have been closed, its
                         // label given to another window, or full screen left again. In each of
                         // those cases nothing is asked.
                         if (w && w->window == GTK_WIDGET(l->win) && w->placed.now.mode == placement::Mode::fullscreen)
                           ask_fullscreen(l->win, l->monitor);
                         g_object_unref(l->win);
                         delete l;
                       }),
                       later);
  // Forces a frame, since an idle window would otherwise paint none and the handler would keep
  // waiting.
  gtk_widget_queue_draw(w.window);
}

// Asks the placement rule and carries out its answer: the only way a window becomes full screen
// or maximised, or leaves it. `monitor` (full screen only) < 0 lets the desktop pick.
void place(Shell::Impl& impl, WindowRec& w, placement::Request request, int monitor = -1) {
  using placement::Request;
  const bool full = request == Request::fullscreen || request == Request::leave_fullscreen;
  GtkWindow* win = GTK_WINDOW(w.window);
  GdkWindow* g = gtk_widget_get_window(w.window);
  GdkMonitor* m = nullptr;  // what a mode laid by hand covers
  if (!w.offscreen)
    m = monitor >= 0 ? gdk_display_get_monitor(gdk_display_get_default(), monitor) : monitor_under(w.window);
  placement::Desktop desktop;
  desktop.offscreen = w.offscreen;
  // The hint tested depends on the kind of request: a window manager may support one state and not
  // the other.
  desktop.honours = wm_supports(w.window, full ? "_NET_WM_STATE_FULLSCREEN" : "_NET_WM_STATE_MAXIMIZED_VERT");
#ifdef GDK_WINDOWING_WAYLAND
  desktop.wayland = g && GDK_IS_WAYLAND_WINDOW(g);
#endif
  (void)g;
  desktop.mapped = gtk_widget_get_mapped(w.window);
  // This is GTK's current setting, not the page's wish in w.resizable, and it must be read before
  // fit_resizable changes it below.
  desktop.fixed = !gtk_window_get_resizable(win);
  // A mode laid by hand needs a monitor's rectangle, so the rule is told whether there is one.
  desktop.monitor = m != nullptr;
  // The old state is kept because the switch below must know how the window was placed before this
  // request, while w.placed already holds the new one.
  const placement::State before = w.placed;
  const auto [step, after] = placement::choose(before, request, desktop);
  if (step == placement::Step::nothing) return;
  // Stored before the requests go out: fit_resizable reads the mode from it, and so does the
  // callback that asks for full screen after the next frame.
  w.placed = after;
  const bool by_hand = step == placement::Step::by_hand;
  const bool under_full = before.now.mode == placement::Mode::fullscreen;
  GdkRectangle area{};
  switch (request) {
    case Request::fullscreen:
      // The hints are relaxed before full screen is asked. With ask_after_frame the request also
      // waits until a frame has carried those hints.
      fit_resizable(w);
      // Before the request: asked for a monitor, GTK moves the window there at once.
      if (by_hand && !placement::laid_fullscreen(before)) keep_place(w, w.before_fullscreen);
      if (step == placement::Step::ask_after_frame)
        ask_fullscreen_after_frame(impl, w, monitor);
      else
        ask_fullscreen(win, monitor);
      // Full screen covers the monitor's whole geometry, while a maximise by hand covers its work
      // area, which leaves out panels and docks.
      if (by_hand) {
        gdk_monitor_get_geometry(m, &area);
        lay_over(w, area);
      }
      break;
    // w.placed has already left full screen, so fit_resizable restores the page's own choice here
    // before the window is moved back.
    case Request::leave_fullscreen:
      gtk_window_unfullscreen(win);
      fit_resizable(w);
      if (by_hand) put_back(w, w.before_fullscreen);
      break;
    case Request::maximise:
      gtk_window_maximize(win);
      if (!by_hand) break;
      gdk_monitor_get_workarea(m, &area);
      // The place is kept only if the window was not already maximised by hand. Otherwise a second
      // maximise would record the work area as the place to return to, and the original size would
      // be lost.
      if (!under_full) {
        if (!placement::laid_maximised(before)) keep_place(w, w.before_maximized);
        lay_over(w, area);
      } else if (!placement::laid_maximised(before)) {
        // Full screen by hand returns to the maximise, and that to where full screen began.
        w.before_maximized = w.before_fullscreen;
        // A window at 100,100 sized 800x600 goes full screen by hand and is then maximised.
        // before_maximized becomes 100,100 800x600 and before_fullscreen becomes the work area.
        // Leaving full screen gives the work area, and leaving the maximise gives 800x600 again.
        // Nothing moves on screen at this point.
        w.before_fullscreen = area;
      }
      break;
    case Request::leave_maximise:
      gtk_window_unmaximize(win);
      if (!by_hand) break;
      // Under full screen the window stays where it is; what changes is the place full screen will
      // return to, which is now the one from before the maximise.
      if (under_full)
        w.before_fullscreen = w.before_maximized;
      else
        put_back(w, w.before_maximized);
      break;
  }
}
}  // namespace

void Shell::Impl::create_window_impl(const WindowOptions& o, const std::string& url) {
  auto rec = std::make_unique<WindowRec>();
  rec->label = o.label;
  WindowRec& w = *rec;
  // Filed before anything else is built, because new_view and what it calls look records up by
  // label. The move hands over the pointer, not the record, so `w` stays valid.
  windows[o.label] = std::move(rec);

  // A window created hidden that must still draw (the worker) lives off screen, where WebKit
  // keeps timers and animation frames running.
  w.offscreen = !o.visible && o.skip_taskbar;
  // Hidden with skip_taskbar set means off screen; hidden without it means an ordinary window that
  // is not shown yet. Most later calls branch on this flag, because an off-screen window has no
  // place, frame or title on the desktop.
  w.window = w.offscreen ? gtk_offscreen_window_new() : gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(w.window);
  if (!w.offscreen) {
    gtk_window_set_default_size(win, static_cast<int>(o.width), static_cast<int>(o.height));
    gtk_window_set_decorated(win, o.decorations);
    w.resizable = o.resizable;
    fit_resizable(w);
    gtk_window_set_skip_taskbar_hint(win, o.skip_taskbar);
    gtk_window_set_keep_above(win, o.always_on_top);
    gtk_window_set_title(win, o.title.empty() ? ctx.product_name.c_str() : o.title.c_str());
    // A position counts only when both coordinates are given; otherwise the desktop places the
    // window.
    if (o.x && o.y) gtk_window_move(win, static_cast<int>(*o.x), static_cast<int>(*o.y));
    if (!o.focus) gtk_window_set_focus_on_map(win, FALSE);
  } else {
    // No window manager sizes an off-screen window, so its size comes from this request.
    gtk_widget_set_size_request(w.window, static_cast<int>(o.width), static_cast<int>(o.height));
  }
  WebKitWebView* view = new_view(w, o.background_throttling);
  gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(view));
  connect_window_signals(w);
  watch_process(w);

  // The load starts after the page channel, the window signals and the watchdog are attached, so
  // that none of them misses the start of the first page.
  webkit_web_view_load_uri(view, url.c_str());

  // Placed before the window is shown, so the rule sees it unmapped. With both options set, the
  // maximise is judged with full screen already recorded, and the window then has a maximise to
  // come back to.
  if (o.fullscreen) place(*this, w, placement::Request::fullscreen);
  if (o.maximized) place(*this, w, placement::Request::maximise);
  if (o.visible || w.offscreen) {
    gtk_widget_show_all(w.window);
    if (o.visible && o.focus) gtk_window_present(win);
  } else {
    // Realising gives the hidden window its GdkWindow without putting it on screen. The view is
    // marked shown now, so it appears with the window later.
    gtk_widget_realize(w.window);
    gtk_widget_show(GTK_WIDGET(view));
  }
}

// The view's entry goes first, so signals still arriving from the view find no record. Once the
// node is extracted, lookups by label fail as well, which means code run by window_gone already
// sees the window as closed. The label is copied so that it does not depend on the record.
void Shell::Impl::drop_window(WindowRec* w) {
  std::string label = w->label;
  by_view.erase(w->view);
  auto node = windows.extract(label);  // the record lives until the notifications are out
  focus_settle.forget(label);
  window_gone(label);
  // The last window to go ends the loop, off-screen ones included in the count.
  if (windows.empty()) quit_loop_impl();
}

bool Shell::Impl::has_window_impl(const std::string& label) const { return find(label) != nullptr; }

std::vector<std::string> Shell::Impl::window_labels_impl() const {
  std::vector<std::string> out;
  for (auto& [l, _] : windows) out.push_back(l);
  return out;
}

// As in several setters below, false means there is no such window. An off-screen window accepts
// the call and reports success although nothing changes.
bool Shell::show(const std::string& label) {
  WindowRec* w = impl().find(label);
  if (!w || !w->window) return false;
  if (w->offscreen) return true;
  gtk_widget_show_all(w->window);
  return true;
}
bool Shell::hide(const std::string& label) {
  WindowRec* w = impl().find(label);
  if (!w || !w->window) return false;
  if (!w->offscreen) gtk_widget_hide(w->window);
  return true;
}
bool Shell::set_focus(const std::string& label) {
  WindowRec* w = impl().find(label);
  if (!w || !w->window) return false;
  GtkWindow* win = GTK_WINDOW(w->window);
  gtk_window_present_with_time(win, GDK_CURRENT_TIME);
  return true;
}
bool Shell::unminimize(const std::string& label) {
  WindowRec* w = impl().find(label);
  if (!w || !w->window) return false;
  GtkWindow* win = GTK_WINDOW(w->window);
  gtk_window_deiconify(win);
  return true;
}
bool Shell::minimize(const std::string& label) {
  WindowRec* w = impl().find(label);
  if (!w || !w->window) return false;
  GtkWindow* win = GTK_WINDOW(w->window);
  gtk_window_iconify(win);
  return true;
}
bool Shell::maximize(const std::string& label) {
  WindowRec* w = impl().find(label);
  if (!w || !w->window) return false;
  place(impl(), *w, placement::Request::maximise);
  return true;
}
bool Shell::toggle_maximize(const std::string& label) {
  WindowRec* w = impl().find(label);
  if (!w || !w->window) return false;
  // Asks is_maximized and not GTK alone, so a window maximised by hand toggles back as well.
  const bool maximised = is_maximized(label).value_or(false);
  place(impl(), *w, maximised ? placement::Request::leave_maximise : placement::Request::maximise);
  return true;
}

namespace {
// Separates two cases: nothing for an unknown window, and an empty set of flags for one that has
// no GdkWindow yet, which callers then read as neither minimised nor full screen.
std::optional<GdkWindowState> state_of(WindowRec* w) {
  if (!w || !w->window) return std::nullopt;
  GdkWindow* g = gtk_widget_get_window(w->window);
  if (!g) return static_cast<GdkWindowState>(0);
  return gdk_window_get_state(g);
}
}  // namespace

std::optional<bool> Shell::is_minimized(const std::string& label) const {
  auto s = state_of(impl().find(label));
  if (!s) return std::nullopt;
  return (*s & GDK_WINDOW_STATE_ICONIFIED) != 0;
}
std::optional<bool> Shell::is_maximized(const std::string& label) const {
  auto* w = impl().find(label);
  if (!w || w->offscreen) return w ? std::optional<bool>(false) : std::nullopt;
  // GTK's flag follows the window manager and stays false for a window laid over the work area by
  // hand, so the placement state is asked too. is_fullscreen does the same.
  return gtk_window_is_maximized(GTK_WINDOW(w->window)) != FALSE || placement::laid_maximised(w->placed);
}
std::optional<bool> Shell::is_fullscreen(const std::string& label) const {
  auto* w = impl().find(label);
  auto s = state_of(w);
  if (!s) return std::nullopt;
  return (*s & GDK_WINDOW_STATE_FULLSCREEN) != 0 || placement::laid_fullscreen(w->placed);
}
std::optional<bool> Shell::is_visible(const std::string& label) const {
  auto* w = impl().find(label);
  if (!w) return std::nullopt;
  // This is GTK's shown flag: a minimised or covered window still counts as visible.
  return !w->offscreen && gtk_widget_get_visible(w->window);
}
std::optional<Shell::PaintCount> Shell::paint_count(const std::string& label) const {
  auto* w = impl().find(label);
  if (!w) return std::nullopt;
  // The counters are fed by the draw handler that new_view connects under automation; without it
  // they stay 0.
  return PaintCount{w->draws, w->painted_area, w->painted_region};
}
// Runs `body` as a function with `args` spread as its parameters: body "return arguments[0] + 1"
// with [2] answers 3. Arguments that are not an array become an empty list. A promise it returns
// is awaited before the answer. On false, `done` has not been called.
bool Shell::eval_in(const std::string& label, const std::string& body, const json& args, Responder done) {
  auto* w = impl().find(label);
  if (!w || !w->view) return false;
  const std::string fn =
      "return (function () {\n" + body + "\n}).apply(null, " + (args.is_array() ? args : json::array()).dump() + ");";
  // Lives until the script's completion callback, which answers and then deletes it. The timer
  // never answers or frees anything itself.
  struct Pending {
    Responder done;
    GCancellable* cancel;
    guint timer;
  };
  auto* p = new Pending{std::move(done), g_cancellable_new(), 0};
  // A page that never answers fails the call instead of holding the caller.
  p->timer = g_timeout_add_seconds(
      20,
      [](gpointer d) -> gboolean {
        auto* pp = static_cast<Pending*>(d);
        // The source ends by itself on return, so its id is cleared; otherwise the completion
        // callback would try to remove a source that no longer exists.
        pp->timer = 0;
        // Cancelling makes the script call complete with an error, so a timeout is answered in the
        // same place as any other failure, and once.
        g_cancellable_cancel(pp->cancel);
        return G_SOURCE_REMOVE;
      },
      p);
  webkit_web_view_call_async_javascript_function(
      w->view, fn.c_str(), -1, nullptr, nullptr, nullptr, p->cancel,
      [](GObject* src, GAsyncResult* res, gpointer d) {
        auto* pp = static_cast<Pending*>(d);
        if (pp->timer) g_source_remove(pp->timer);
        GError* err = nullptr;
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(src), res, &err);
        if (!v) {
          pp->done(Error{std::string("script failed: ") + (err ? err->message : "no value")});
          if (err) g_error_free(err);
        } else {
          // undefined has no JSON form, so it is answered as null. Text that does not parse also
          // becomes null, since parsing here is told not to throw.
          char* text = jsc_value_is_undefined(v) ? nullptr : jsc_value_to_json(v, 0);
          json out = text ? json::parse(text, nullptr, false) : json(nullptr);
          g_free(text);
          g_object_unref(v);
          pp->done(out.is_discarded() ? json(nullptr) : out);
        }
        g_object_unref(pp->cancel);
        delete pp;
      },
      p);
  return true;
}
std::optional<json> Shell::gdk_state(const std::string& label) const {
  auto* w = impl().find(label);
  if (!w) return std::nullopt;
  json out{{"offscreen", w->offscreen}, {"monitor", nullptr}, {"mapped", false}};
  // how the view paints, as its settings say (the painting rule's answer reaches each view there)
  if (w->view) {
    const auto policy = webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(w->view));
    out["painting"] = policy == WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS  ? "gl"
                      : policy == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER ? "software"
                                                                            : "on demand";
    // whether its pages may start media without a gesture, sound and all
    const auto autoplay = webkit_website_policies_get_autoplay_policy(webkit_web_view_get_website_policies(w->view));
    out["autoplay"] = autoplay == WEBKIT_AUTOPLAY_ALLOW                 ? "allow"
                      : autoplay == WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND ? "without sound"
                                                                        : "deny";
    out["mediaNeedsGesture"] =
        webkit_settings_get_media_playback_requires_user_gesture(webkit_web_view_get_settings(w->view)) != FALSE;
  }
  GdkWindow* g = gtk_widget_get_window(w->window);
  // An off-screen or unrealised window stops here, with no frame, inner size or state flags in the
  // answer. Callers must expect those keys to be absent.
  if (w->offscreen || !g) return out;
  GdkRectangle frame;
  gdk_window_get_frame_extents(g, &frame);
  int x = 0, y = 0;
  gdk_window_get_origin(g, &x, &y);
  const GdkWindowState st = gdk_window_get_state(g);
  out["monitor"] = monitor_index_of(label) ? json(*monitor_index_of(label)) : json(nullptr);
  out["frame"] = {{"x", frame.x}, {"y", frame.y}, {"width", frame.width}, {"height", frame.height}};
  out["inner"] = {{"x", x}, {"y", y}, {"width", gdk_window_get_width(g)}, {"height", gdk_window_get_height(g)}};
  // These are the window system's own flags, unlike is_fullscreen and is_maximized, which also
  // count a mode laid by hand. Here laidByHand reports that separately.
  out["fullscreen"] = (st & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  out["maximized"] = (st & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  out["laidByHand"] = placement::laid_fullscreen(w->placed) || placement::laid_maximised(w->placed);
  out["mapped"] = gdk_window_is_visible(g) != FALSE;
  out["withdrawn"] = (st & GDK_WINDOW_STATE_WITHDRAWN) != 0;
  out["decorated"] = gtk_window_get_decorated(GTK_WINDOW(w->window)) != FALSE;
  out["focused"] = (st & GDK_WINDOW_STATE_FOCUSED) != 0;
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_WINDOW(g)) out["xid"] = static_cast<std::uint64_t>(gdk_x11_window_get_xid(g));
#endif
  return out;
}
bool Shell::press_key(const std::string& label, const std::string& key) {
  auto* w = impl().find(label);
  if (!w || !w->view || !w->window) return false;
  const guint keyval = gdk_keyval_from_name(key.c_str());
  // GDK returns VoidSymbol for a name it does not know, and such a call is refused before focus
  // moves.
  if (keyval == GDK_KEY_VoidSymbol || keyval == 0) return false;
  GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w->view));
  if (!g) return false;
  GdkDisplay* display = gdk_window_get_display(g);
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  guint16 code = 0;
  // The first key that produces the symbol supplies the hardware code. If the layout has none, the
  // code stays 0 and the event still carries the symbol.
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n) && n > 0)
    code = static_cast<guint16>(keys[0].keycode);
  g_free(keys);
  GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
  // The view takes the key as the window's focus widget would hand it on.
  gtk_widget_grab_focus(GTK_WIDGET(w->view));
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* e = gdk_event_new(type);
    // gdk_event_free drops the event's reference on its window, so each event takes one of its
    // own.
    e->key.window = GDK_WINDOW(g_object_ref(g));
    e->key.send_event = FALSE;
    e->key.time = GDK_CURRENT_TIME;
    e->key.keyval = keyval;
    e->key.hardware_keycode = code;
    if (keyboard) gdk_event_set_device(e, keyboard);
    gtk_widget_event(GTK_WIDGET(w->view), e);
    gdk_event_free(e);
  }
  return true;
}
bool Shell::snapshot(const std::string& label, Responder done) {
  auto* w = impl().find(label);
  if (!w || !w->view) return false;
  auto* pending = new Responder(std::move(done));
  webkit_web_view_get_snapshot(
      w->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* src, GAsyncResult* res, gpointer d) {
        // Takes ownership at once, so the responder is freed on both the failed and the successful
        // path.
        std::unique_ptr<Responder> r(static_cast<Responder*>(d));
        GError* err = nullptr;
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(src), res, &err);
        if (!surface) {
          (*r)(Error{std::string("snapshot failed: ") + (err ? err->message : "no image")});
          if (err) g_error_free(err);
          return;
        }
        std::string png;
        cairo_surface_write_to_png_stream(
            surface,
            [](void* into, const unsigned char* data, unsigned int n) {
              // Cairo delivers the PNG in pieces, which are appended in order. The page receives
              // plain base64 with no data: prefix.
              static_cast<std::string*>(into)->append(reinterpret_cast<const char*>(data), n);
              return CAIRO_STATUS_SUCCESS;
            },
            &png);
        cairo_surface_destroy(surface);
        gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size());
        (*r)(json(std::string(b64)));
        g_free(b64);
      },
      pending);
  return true;
}
std::optional<bool> Shell::is_focused(const std::string& label) const {
  auto* w = impl().find(label);
  if (!w) return std::nullopt;
  return !w->offscreen && gtk_window_has_toplevel_focus(GTK_WINDOW(w->window));
}
std::optional<bool> Shell::is_decorated(const std::string& label) const {
  auto* w = impl().find(label);
  if (!w) return std::nullopt;
  return !w->offscreen && gtk_window_get_decorated(GTK_WINDOW(w->window));
}
std::optional<bool> Shell::is_resizable(const std::string& label) const {
  auto* w = impl().find(label);
  if (!w) return std::nullopt;
  // Answers with the page's own wish, because GTK reports a fixed window as resizable while it is
  // full screen.
  return !w->offscreen && w->resizable;
}

bool Shell::set_size(const std::string& label, double width, double height) {
  WindowRec* w = impl().find(label);
  if (!w || !w->window) return false;
  GtkWindow* win = GTK_WINDOW(w->window);
  // Fractions are cut off before the lower bound applies: 799.9 gives 799, and 0.4 gives 0, which
  // is raised to 1.
  int iw = std::max(1, static_cast<int>(width)), ih = std::max(1, static_cast<int>(height));
  if (w->offscreen) {
    gtk_widget_set_size_request(w->window, iw, ih);
  } else {
    // A size set directly also affects a mode laid by hand, so the placement state is updated
    // along with the window.
    w->placed = placement::resized(w->placed);
    resize_window(win, iw, ih);
  }
  return true;
}
bool Shell::set_position(const std::string& label, double x, double y) {
  WindowRec* w = impl().find(label);
  if (!w || !w->window) return false;
  GtkWindow* win = GTK_WINDOW(w->window);
  if (!w->offscreen) gtk_window_move(win, static_cast<int>(x), static_cast<int>(y));
  return true;
}
bool Shell::set_fullscreen(const std::string& label, bool on) {
  WindowRec* w = impl().find(label);
  if (!w || !w->window) return false;
  if (w->offscreen) return true;
  place(impl(), *w, on ? placement::Request::fullscreen : placement::Request::leave_fullscreen);
  return true;
}
bool Shell::set_fullscreen_on_monitor(const std::string& label, int monitor_index) {
  WindowRec* w = impl().find(label);
  if (!w || !w->window) return false;
  if (w->offscreen) return true;
  GdkDisplay* d = gdk_display_get_default();
  // A negative index has to be refused here, because place would take it as leave to let the
  // desktop pick.
  if (monitor_index < 0 || monitor_index >= gdk_display_get_n_monitors(d)) return false;
  place(impl(), *w, placement::Request::fullscreen, monitor_index);
  return true;
}
bool Shell::set_decorations(const std::string& label, bool on) {
  WindowRec* w = impl().find(label);
  if (!w || !w->window) return false;
  GtkWindow* win = GTK_WINDOW(w->window);
  if (!w->offscreen) gtk_window_set_decorated(win, on);
  return true;
}
bool Shell::set_resizable(const std::string& label, bool on) {
  WindowRec* w = impl().find(label);
  if (!w || !w->window) return false;
  // Stored even when GTK is not told at once: during full screen fit_resizable keeps the window
  // resizable, and the new wish takes effect on leaving it.
  w->resizable = on;
  if (!w->offscreen) fit_resizable(*w);
  return true;
}
bool Shell::set_title(const std::string& label, const std::string& t) {
  WindowRec* w = impl().find(label);
  if (!w || !w->window) return false;
  GtkWindow* win = GTK_WINDOW(w->window);
  if (!w->offscreen) gtk_window_set_title(win, t.c_str());
  return true;
}
std::optional<std::string> Shell::title(const std::string& label) const {
  auto* w = impl().find(label);
  if (!w) return std::nullopt;
  const char* t = w->offscreen ? "" : gtk_window_get_title(GTK_WINDOW(w->window));
  return std::string(t ? t : "");
}
bool Shell::start_dragging(const std::string& label) {
  WindowRec* w = impl().find(label);
  if (!w || !w->window) return false;
  GtkWindow* win = GTK_WINDOW(w->window);
  // Dragging needs a window on the desktop, so unlike the setters this reports false for an
  // off-screen one.
  if (w->offscreen) return false;
  GdkDisplay* d = gdk_display_get_default();
  GdkSeat* seat = gdk_display_get_default_seat(d);
  GdkDevice* ptr = gdk_seat_get_pointer(seat);
  int x = 0, y = 0;
  gdk_device_get_position(ptr, nullptr, &x, &y);
  // The call comes from the page without a GDK event, so the move is started as button 1 from the
  // pointer's present position and with the current time.
  gtk_window_begin_move_drag(win, 1, x, y, GDK_CURRENT_TIME);
  return true;
}

std::optional<double> Shell::scale_factor(const std::string& label) const {
  auto* w = impl().find(label);
  if (!w) return std::nullopt;
  return static_cast<double>(gtk_widget_get_scale_factor(w->window));
}
std::optional<std::pair<int, int>> Shell::inner_size(const std::string& label) const {
  auto* w = impl().find(label);
  if (!w) return std::nullopt;
  // GTK measures in logical pixels and the answer is in device pixels: 800x600 at scale 2 gives
  // 1600x1200. The outer size and both positions below are scaled in the same way.
  int s = gtk_widget_get_scale_factor(w->window), width = 0, height = 0;
  if (w->offscreen) {
    GtkAllocation a;
    gtk_widget_get_allocation(w->window, &a);
    width = a.width, height = a.height;
  } else {
    gtk_window_get_size(GTK_WINDOW(w->window), &width, &height);
  }
  return std::pair{width * s, height * s};
}
std::optional<std::pair<int, int>> Shell::outer_size(const std::string& label) const {
  auto* w = impl().find(label);
  if (!w) return std::nullopt;
  GdkWindow* g = gtk_widget_get_window(w->window);
  // Without a window on the desktop there is no frame to measure, so the inner size serves as the
  // outer one.
  if (!g || w->offscreen) return inner_size(label);
  GdkRectangle r;
  gdk_window_get_frame_extents(g, &r);
  int s = gtk_widget_get_scale_factor(w->window);
  return std::pair{r.width * s, r.height * s};
}
std::optional<std::pair<int, int>> Shell::inner_position(const std::string& label) const {
  auto* w = impl().find(label);
  if (!w) return std::nullopt;
  GdkWindow* g = gtk_widget_get_window(w->window);
  int x = 0, y = 0;
  // An unrealised or off-screen window keeps 0,0.
  if (g && !w->offscreen) gdk_window_get_origin(g, &x, &y);
  int s = gtk_widget_get_scale_factor(w->window);
  return std::pair{x * s, y * s};
}
std::optional<std::pair<int, int>> Shell::outer_position(const std::string& label) const {
  auto* w = impl().find(label);
  if (!w) return std::nullopt;
  GdkWindow* g = gtk_widget_get_window(w->window);
  if (!g || w->offscreen) return inner_position(label);
  GdkRectangle r;
  gdk_window_get_frame_extents(g, &r);
  int s = gtk_widget_get_scale_factor(w->window);
  return std::pair{r.x * s, r.y * s};
}

// Sends the window a delete event, as the desktop's close button would, so its handlers can still
// refuse. True therefore means the event was delivered, not that the window is gone. Off-screen
// and unrealised windows are destroyed directly.
bool Shell::close(const std::string& label) {
  WindowRec* w = impl().find(label);
  if (!w || !w->window) return false;
  if (w->offscreen) return destroy(label);
  GdkEvent* ev = gdk_event_new(GDK_DELETE);
  GdkWindow* g = gtk_widget_get_window(w->window);
  if (!g) return destroy(label);
  ev->any.window = GDK_WINDOW(g_object_ref(g));
  ev->any.send_event = TRUE;
  gtk_main_do_event(ev);
  gdk_event_free(ev);
  return true;
}

bool Shell::destroy(const std::string& label) {
  WindowRec* w = impl().find(label);
  if (!w || !w->window) return false;
  // Marked before the destroy, so handlers that run during it can tell the close was already
  // allowed. `w` must not be used after gtk_widget_destroy, since the record can go with the
  // window.
  w->closing = true;
  gtk_widget_destroy(w->window);
  return true;
}

bool Shell::set_content_visible(const std::string& label, bool visible) {
  WindowRec* w = impl().find(label);
  if (!w || !w->window) return false;
  // Opacity hides the content while the window stays mapped, so is_visible and the window's place
  // are unaffected.
  if (!w->offscreen) gtk_widget_set_opacity(w->window, visible ? 1.0 : 0.0);
  return true;
}

void Shell::set_page_intercepts_close(const std::string& label, bool on) {
  if (WindowRec* w = impl().find(label)) w->page_intercepts_close = on;
}

// ---- monitors ----

namespace {
// Gives each rectangle twice, logical and multiplied by the scale: a monitor at x 1920 with scale
// 2 has phys_x 3840. A monitor without a model gets an empty name.
MonitorInfo info_of(GdkMonitor* m) {
  MonitorInfo mi;
  GdkRectangle r;
  gdk_monitor_get_geometry(m, &r);
  int s = gdk_monitor_get_scale_factor(m);
  const char* model = gdk_monitor_get_model(m);
  mi.name = model ? model : "";
  mi.x = r.x, mi.y = r.y, mi.width = r.width, mi.height = r.height;
  mi.phys_x = r.x * s, mi.phys_y = r.y * s, mi.phys_width = r.width * s, mi.phys_height = r.height * s;
  mi.scale_factor = s;
  return mi;
}
}  // namespace

// The position in this list is the index that monitor_index_of returns and
// set_fullscreen_on_monitor accepts. It holds for the current set of monitors, so it should not be
// kept across a change of screens.
std::vector<MonitorInfo> Shell::monitors() const {
  std::vector<MonitorInfo> out;
  GdkDisplay* d = gdk_display_get_default();
  if (!d) return out;
  XErrorTrap trap;
  for (int i = 0, n = gdk_display_get_n_monitors(d); i < n; ++i) out.push_back(info_of(gdk_display_get_monitor(d, i)));
  return out;
}

std::optional<int> Shell::monitor_index_of(const std::string& label) const {
  auto* w = impl().find(label);
  if (!w || w->offscreen) return std::nullopt;
  GdkWindow* g = gtk_widget_get_window(w->window);
  GdkDisplay* d = gdk_display_get_default();
  if (!g || !d) return std::nullopt;
  XErrorTrap trap;
  GdkMonitor* m = gdk_display_get_monitor_at_window(d, g);
  for (int i = 0, n = gdk_display_get_n_monitors(d); i < n; ++i)
    if (gdk_display_get_monitor(d, i) == m) return i;
  return std::nullopt;
}

std::optional<MonitorInfo> Shell::monitor_of(const std::string& label) const {
  auto i = monitor_index_of(label);
  if (!i) return std::nullopt;
  return info_of(gdk_display_get_monitor(gdk_display_get_default(), *i));
}

// ---- web views ----

bool Shell::set_zoom(const std::string& label, double factor) {
  WindowRec* w = impl().find(label);
  if (!w || !w->view) return false;
  w->zoom = factor;
  webkit_web_view_set_zoom_level(w->view, factor);
  return true;
}

bool Shell::set_memory_low(const std::string& label, bool low) {
  // WebKitGTK has no per-view memory target; the flag is kept so callers can read it back.
  WindowRec* w = impl().find(label);
  if (!w) return false;
  w->memory_low = low;
  return true;
}

std::optional<bool> Shell::memory_low(const std::string& label) const {
  auto* w = impl().find(label);
  if (!w) return std::nullopt;
  return w->memory_low;
}

// Switches off timer throttling for hidden pages in this view's settings; new_view makes a
// settings object per view, so others are not touched.
bool Shell::keep_rendering_when_hidden(const std::string& label) {
  WindowRec* w = impl().find(label);
  if (!w || !w->view) return false;
  WebKitSettings* s = webkit_web_view_get_settings(w->view);
  WebKitFeatureList* list = webkit_settings_get_all_features();
  for (gsize i = 0, n = webkit_feature_list_get_length(list); i < n; ++i) {
    WebKitFeature* f = webkit_feature_list_get(list, i);
    // The feature is found by its identifier. If the running WebKit does not list it, nothing is
    // switched, yet the record is still marked and the call still succeeds.
    if (std::strcmp(webkit_feature_get_identifier(f), "HiddenPageDOMTimerThrottling") == 0)
      webkit_settings_set_feature_enabled(s, f, FALSE);
  }
  webkit_feature_list_unref(list);
  w->keep_rendering = true;
  return true;
}

bool Shell::reload(const std::string& label) {
  WindowRec* w = impl().find(label);
  if (!w || !w->view) return false;
  webkit_web_view_reload(w->view);
  return true;
}

// Watchers add up in the order given and live as long as the record. For an unknown label the
// callback is dropped without notice.
void Shell::watch_renderer_failures(const std::string& label, std::function<void(int, const std::string&)> cb) {
  if (WindowRec* w = impl().find(label)) w->crash_watchers.push_back(std::move(cb));
}

}  // namespace zlm::shell
