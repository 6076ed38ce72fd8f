#include "app/renderer_crash.h"
#include "app/run.h"

namespace zlm::app {

void setup(shell::Shell& app) {
  // 1. Sign-in links arrive as deep links.
  app.listen("deep-link://new-url", [&app](const nlohmann::json& payload) { on_deep_link_urls(app, payload); });
  // 2. The console opens maximised.
  if (app.has_window("main")) app.maximize("main");
  // 3. Renderer failures of the console's web view (only that one). The page asks for the text
  //    when it mounts, so bring it back by reloading; otherwise the frameless window would stay
  //    blank with no controls.
  if (app.has_window("main")) {
    app.watch_renderer_failures("main", [&app](int kind, const std::string&) {
      record_renderer_crash(kind);
      app.post_after(200, [&app] { app.reload("main"); });
    });
  }
}

}  // namespace zlm::app
