// X errors. GDK installs its error handler when it opens the display, and that handler ends the
// process for any error on GDK's connection that no trap of GDK's covers; Xlib's default handler,
// for a connection of its own that a library opened before GDK or restored the default for, ends
// it too. On a church computer other programs' windows come and go: a request on a window that is
// already gone must not take the service down. So once GDK is up, a last handler writes one line
// and goes on. GDK's traps still work: each push installs GDK's handler over this one and the last
// pop puts this one back.
#include <execinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "shell/gtk/x_errors.h"
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

namespace zlm::shell {

#ifdef GDK_WINDOWING_X11
namespace {

int write_and_go_on(Display* d, XErrorEvent* e) {
  char text[96] = "";
  XGetErrorText(d, e->error_code, text, sizeof text);
  std::fprintf(stderr, "[x] X error ignored: %s (code %d), request %d.%d, resource 0x%lx, serial %lu\n", text,
               e->error_code, e->request_code, e->minor_code, e->resourceid, e->serial);
  // Where the request came from, when asked (with GDK_SYNCHRONIZE=1 the stack is the request's).
  static const bool stacks = std::getenv("ZLM_X_ERROR_STACKS") != nullptr;
  if (stacks) {
    void* frames[48];
    backtrace_symbols_fd(frames, backtrace(frames, 48), STDERR_FILENO);
  }
  std::fflush(stderr);
  return 0;
}

}  // namespace
#endif

void keep_running_on_x_errors() {
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) XSetErrorHandler(write_and_go_on);
#endif
}

XErrorTrap::XErrorTrap() {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* d = gdk_display_get_default();
  if (GDK_IS_X11_DISPLAY(d)) {
    display_ = d;
    gdk_x11_display_error_trap_push(d);
  }
#endif
}

XErrorTrap::~XErrorTrap() {
#ifdef GDK_WINDOWING_X11
  if (display_) gdk_x11_display_error_trap_pop_ignored(display_);
#endif
}

}  // namespace zlm::shell
