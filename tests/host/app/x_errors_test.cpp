// An X error that no trap covers never ends the program: on an Xvfb of the test's own, a child
// process brings GTK up as the program does, then asks about a window another client has
// destroyed, on GDK's connection and on a second one of its own, and must still answer after.
// Then the same through the shell's own start, which must put the handler in place by itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "shell/gtk/x_errors.h"
#include "shell/shell.h"

namespace {

// Reads what `fd` gives until its writer closes it.
std::string read_all(int fd) {
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

struct OwnXvfb : ::testing::Test {
  pid_t xvfb = -1;
  std::string display;
  void SetUp() override {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    xvfb = fork();
    ASSERT_GE(xvfb, 0);
    if (xvfb == 0) {
      close(p[0]);
      freopen("/dev/null", "w", stderr);  // its notes about displays already taken
      const std::string fd = std::to_string(p[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr);
      _exit(127);
    }
    close(p[1]);
    // Xvfb writes its display number once it accepts clients.
    std::string number;
    for (char c; read(p[0], &c, 1) == 1 && c != '\n';) number += c;
    close(p[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display = ":" + number;
  }
  void TearDown() override {
    if (xvfb > 0) {
      kill(xvfb, SIGTERM);
      waitpid(xvfb, nullptr, 0);
    }
  }

  struct Run {
    int status = -1;
    std::string err;
  };
  // Runs `body` in a child on the test's display, GTK brought up first unless `gtk_up` is false;
  // its standard error and exit status.
  template <class Body>
  Run in_child(Body body, bool gtk_up = true) {
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    pid_t child = fork();
    if (child == 0) {
      close(p[0]);
      dup2(p[1], STDERR_FILENO);
      setenv("DISPLAY", display.c_str(), 1);
      setenv("GDK_BACKEND", "x11", 1);
      int argc = 0;
      char** argv = nullptr;
      if (gtk_up && !gtk_init_check(&argc, &argv)) _exit(3);
      body();
      std::fflush(stderr);
      _exit(0);
    }
    close(p[1]);
    Run r;
    r.err = read_all(p[0]);
    close(p[0]);
    waitpid(child, &r.status, 0);
    return r;
  }
};

// A window made and destroyed by another client: every request on it fails with BadWindow.
Window gone_window() {
  Display* other = XOpenDisplay(nullptr);
  Window w = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
  XSync(other, False);
  XDestroyWindow(other, w);
  XCloseDisplay(other);
  return w;
}

void query_tree(Display* d, Window w) {
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &n) && children) XFree(children);
  XSync(d, False);
}

TEST_F(OwnXvfb, AnUntrappedXErrorIsWrittenAndTheProgramGoesOn) {
  Run r = in_child([] {
    zlm::shell::keep_running_on_x_errors();
    const Window w = gone_window();
    Display* ours = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    {
      zlm::shell::XErrorTrap trap;
      query_tree(ours, w);
    }
    std::fprintf(stderr, "trapped done 0x%lx\n", w);
    query_tree(ours, w);
    // A library's own connection, as the accessibility bridge opens one.
    Display* own = XOpenDisplay(nullptr);
    query_tree(own, w);
    XCloseDisplay(own);
    // Still answering: a window made, realised, and a round trip to the server.
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_realize(win);
    gdk_display_sync(gdk_display_get_default());
    gtk_widget_destroy(win);
    std::fprintf(stderr, "still answering\n");
  });
  ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
  EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.err, m, std::regex("trapped done (0x[0-9a-f]+)\n"))) << r.err;
  const std::string before = r.err.substr(0, m.position(0)), after = m.suffix();
  EXPECT_EQ(before.find("[x]"), std::string::npos) << "a trapped error was written: " << before;
  const std::regex line("\\[x\\] X error ignored: BadWindow[^\n]*\\(code 3\\), request 15\\.0, resource " + m[1].str() +
                        ", serial [0-9]+\n");
  auto lines = std::distance(std::sregex_iterator(after.begin(), after.end(), line), std::sregex_iterator());
  EXPECT_EQ(lines, 2) << after;
  EXPECT_NE(after.find("still answering\n"), std::string::npos) << after;
}

// The program's start, not a test, installs the handler: the shell's run, as the program's entry
// calls it, with no window to make, meets an untrapped error in its setup step and goes on to the
// end of its start.
TEST_F(OwnXvfb, TheShellsStartPutsTheHandlerInPlace) {
  char folder[] = "/tmp/zlm-x-errors-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string root = folder;
  Run r = in_child(
      [&root] {
        zlm::AppContext context;
        context.identifier = "zlm-x-errors-test";
        context.product_name = "x errors test";
        zlm::shell::RunOptions options;
        options.automation = true;
        options.data_root = root;  // its folders and its single-instance name are the test's own
        zlm::shell::Shell& app = zlm::shell::Shell::create(std::move(context), options);
        app.set_setup([](zlm::shell::Shell&) {
          const Window w = gone_window();
          query_tree(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), w);
          std::fprintf(stderr, "went on past 0x%lx\n", w);
        });
        char name[] = "zelmora";
        char* argv[] = {name, nullptr};
        const int code = app.run(1, argv);
        std::fprintf(stderr, "start ended with %d\n", code);
      },
      false);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
  EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.err, m, std::regex("went on past (0x[0-9a-f]+)\n"))) << r.err;
  const std::string before = r.err.substr(0, m.position(0));
  EXPECT_TRUE(std::regex_search(before, std::regex("\\[x\\] X error ignored: BadWindow[^\n]*request 15\\.0, resource " +
                                                   m[1].str() + ", serial [0-9]+\n")))
      << r.err;
  EXPECT_NE(r.err.find("start ended with 0\n", m.position(0)), std::string::npos) << r.err;
}

}  // namespace
