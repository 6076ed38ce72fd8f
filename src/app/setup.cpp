#include "app/renderer_crash.h"
#include "app/run.h"
#include "core/window_labels.h"

namespace zlm::app {

namespace {
constexpr int kRenderProcessExited = 1;
}  // namespace

void setup(shell::Shell& app) {
  // 1. Sign-in links arrive as deep links.
  app.listen("deep-link://new-url", [&app](const nlohmann::json& payload) { on_deep_link_urls(app, payload); });
  // 2. The console opens maximised.
  if (app.has_window(labels::kConsole)) app.maximize(labels::kConsole);
  // 3. Renderer failures of the console's web view (only that one). The page asks for the text
  //    when it mounts, so bring it back by reloading; otherwise the frameless window would stay
  //    blank with no controls.
  if (app.has_window(labels::kConsole)) {
    app.watch_renderer_failures(labels::kConsole, [&app](int, const std::string&) {
      // Whatever ended it, a lost web process is an exited render process (kind 1), not
      // WebKit's own reason code.
      record_renderer_crash(kRenderProcessExited);
      app.post_after(200, [&app] { app.reload(labels::kConsole); });
    });
  }
}

}  // namespace zlm::app
