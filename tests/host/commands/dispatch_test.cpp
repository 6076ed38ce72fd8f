#include "app/dispatch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>

#include "fakes.h"

namespace zlm::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

struct Dispatch : ::testing::Test {
  TempDir tmp;
  FakeWindows windows;
  FakeEvents events;
  FakeHost host;
  FakeRemote remote;
  app::Ports ports{windows, events, host, &remote};
  app::CommandOptions options;
  Answers answers;
  int next_id = 0;

  void SetUp() override {
    host.data = tmp.path / "data";
    host.local = tmp.path / "local";
    options.list_fonts = [] { return std::vector<std::string>{"Amiri", "Noto Sans"}; };
    options.convert.powershell = (tmp.path / "no-powershell").string();
    options.convert.soffice_candidates = {(tmp.path / "no-soffice").string()};
  }

  // Calls a command; answers for id are in `answers`. Returns whether the call was handled.
  bool call(const std::string& name, json args, int& id, const std::string& caller = "main") {
    id = next_id++;
    return app::invoke_handler(ports, options, {name, std::move(args), caller, answers.responder(id)});
  }
};

TEST_F(Dispatch, EveryCommandAnswersItsValueWithGoodArguments) {
  fs::path file = tmp.path / "Song Slides.pptx";
  write_file(file, "not really a presentation");
  host.crash = "renderer gone";
  windows.open = {"main", "output-a"};
  std::string key_dir = (host.local / "slides").string();

  struct Row {
    std::string name;
    json args;
    bool async;
    std::function<void(const app::CommandReply&)> check;
  };
  auto value = [](json expected) {
    return [expected](const app::CommandReply& r) {
      ASSERT_TRUE(r.is_ok()) << r.error_text();
      EXPECT_EQ(json::parse(r.value().dump()), expected);
    };
  };
  auto error = [](std::string expected) {
    return [expected](const app::CommandReply& r) {
      ASSERT_FALSE(r.is_ok());
      EXPECT_EQ(r.error_text(), expected);
    };
  };
  auto text_matching = [](std::string pattern) {
    return [pattern](const app::CommandReply& r) {
      ASSERT_TRUE(r.is_ok()) << r.error_text();
      ASSERT_TRUE(r.value().is_string());
      EXPECT_TRUE(std::regex_match(r.value().get<std::string>(), std::regex(pattern))) << r.value();
    };
  };
  const std::vector<Row> rows = {
      {"dev_log", {{"msg", "hello"}}, false, value(nullptr)},
      {"paths_exist", {{"paths", {file.string(), (tmp.path / "gone").string()}}}, false, value({true, false})},
      {"get_local_ip", json::object(), false, text_matching(R"(\d+\.\d+\.\d+\.\d+)")},
      {"platform_info", json::object(), false, value("linux x86_64")},
      {"set_live_menu", {{"live", true}, {"allLive", false}}, false, value(nullptr)},
      {"is_store_install", json::object(), false, value(false)},
      {"take_renderer_crash", json::object(), false, value("renderer gone")},
      {"take_renderer_crash", json::object(), false, value(nullptr)},
      {"close_output_window", {{"label", "output-a"}}, false, value(nullptr)},
      {"set_output_window_visible", {{"label", "output-b"}, {"visible", false}}, false, value(nullptr)},
      {"keep_rendering_when_hidden", json::object(), false, value(nullptr)},
      {"set_webview_memory_low", {{"label", "main"}, {"low", true}}, false, value(nullptr)},
      {"list_system_fonts", json::object(), true, value({"Amiri", "Noto Sans"})},
      {"import_template_media",
       {{"src", file.string()}},
       true,
       text_matching(
           std::regex_replace((host.data / "template-media").string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
           R"(/[0-9a-f]{16}\.pptx)")},
      {"slide_pages_dir", {{"path", file.string()}}, false, text_matching(key_dir + R"(/[0-9a-f]{16}/pages)")},
      {"pptx_builtin_dir", {{"path", file.string()}}, false, text_matching(key_dir + R"(/[0-9a-f]{16}/builtin)")},
      {"convert_pptx_to_pdf", {{"path", (tmp.path / "gone.pptx").string()}}, true, error("missing")},
      {"get_remote_pin", json::object(), false, value("0042")},
      {"remote_open_lan", json::object(), false, value(nullptr)},
      {"regenerate_remote_pin", json::object(), false, value("7310")},
      {"remote_push_state", {{"payload", R"({"type":"x"})"}}, false, value(nullptr)},
      // the console's word that its library changed is answered with the phones connected
      {"remote_push_state", {{"payload", R"({"type":"library-changed"})"}}, false, value(2)},
      {"remote_connected_count", json::object(), false, value(2)},
      {"expect_sign_in", {{"state", "0123abcd"}}, false, value(nullptr)},
      {"store_update_check", json::object(), true, value(nullptr)},
      {"store_update_install", json::object(), true, value("none")},
      {"read_web_picture",
       {{"url", "file:///etc/hosts"}, {"maxBytes", 16}},
       true,
       error("not a web address: file:///etc/hosts")},
      {"apple_sign_in", {{"nonce", nullptr}}, false, error("unavailable")},
      {"apple_sign_in", {{"nonce", "n-1"}}, false, error("unavailable")},
  };

  std::set<std::string> covered;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    int id;
    ASSERT_TRUE(call(row.name, row.args, id));
    if (!row.async) {
      // Synchronous bodies have answered on this (the loop) thread before the call returned.
      std::lock_guard lk(answers.m);
      ASSERT_EQ(answers.by_call[id].size(), 1u);
      EXPECT_EQ(answers.by_call[id][0].thread, std::this_thread::get_id());
    }
    host.join();
    ASSERT_NO_THROW(answers.only(id));
    if (row.async) {
      std::lock_guard lk(answers.m);
      EXPECT_NE(answers.by_call[id][0].thread, std::this_thread::get_id());
    }
    row.check(answers.only(id));
    covered.insert(row.name);
  }
  EXPECT_EQ(covered, std::set<std::string>(app::command_names().begin(), app::command_names().end()));
  EXPECT_EQ(app::command_names().size(), 26u);

  // output-b does not exist; keep_rendering_when_hidden acts on the caller, main.
  EXPECT_EQ(windows.log, (std::vector<std::string>{"destroy output-a", "keep main", "memory main 1"}));
  EXPECT_EQ(remote.opened, 1);
  EXPECT_EQ(remote.pushed, (std::vector<std::string>{R"({"type":"x"})", R"({"type":"library-changed"})"}));
}

TEST_F(Dispatch, KeepRenderingTargetsTheCallingWindow) {
  windows.open = {"main", "pptx-worker"};
  int id;
  ASSERT_TRUE(call("keep_rendering_when_hidden", json::object(), id, "pptx-worker"));
  EXPECT_EQ(windows.log, std::vector<std::string>{"keep pptx-worker"});
}

TEST_F(Dispatch, ArgumentErrorsNameKeyAndCommandAndRunNoBody) {
  windows.open = {"main", "output-a"};
  struct Row {
    std::string name;
    json args;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"dev_log", json::object(), "invalid args `msg` for command `dev_log`: missing required key msg"},
      {"dev_log", nullptr, "invalid args `msg` for command `dev_log`: missing required key msg"},
      {"dev_log", {{"msg", 5}}, "invalid args `msg` for command `dev_log`: expected a string"},
      {"set_live_menu",
       {{"live", true}},
       "invalid args `allLive` for command `set_live_menu`: missing required key allLive"},
      {"set_live_menu",
       {{"allLive", true}},
       "invalid args `live` for command `set_live_menu`: missing required key live"},
      {"paths_exist",
       {{"paths", {"a", 1}}},
       "invalid args `paths` for command `paths_exist`: expected a list of strings"},
      {"paths_exist", {{"paths", "a"}}, "invalid args `paths` for command `paths_exist`: expected a list of strings"},
      {"close_output_window",
       {{"label", 7}},
       "invalid args `label` for command `close_output_window`: expected a string"},
      {"set_output_window_visible",
       {{"label", "output-a"}},
       "invalid args `visible` for command `set_output_window_visible`: missing required key visible"},
      {"set_webview_memory_low",
       {{"label", "output-a"}, {"low", "yes"}},
       "invalid args `low` for command `set_webview_memory_low`: expected a boolean"},
      {"import_template_media",
       {{"folder", "media-library"}},
       "invalid args `src` for command `import_template_media`: missing required key src"},
      {"import_template_media",
       {{"src", "/x"}, {"folder", 3}},
       "invalid args `folder` for command `import_template_media`: expected a string"},
      {"convert_pptx_to_pdf",
       {{"path", nullptr}},
       "invalid args `path` for command `convert_pptx_to_pdf`: missing required key path"},
      {"remote_push_state", json::object(),
       "invalid args `payload` for command `remote_push_state`: missing required key payload"},
      {"read_web_picture",
       {{"maxBytes", 16}},
       "invalid args `url` for command `read_web_picture`: missing required key url"},
      {"read_web_picture",
       {{"url", "https://example.org/a.png"}, {"maxBytes", -1}},
       "invalid args `maxBytes` for command `read_web_picture`: expected a whole number"},
      {"read_web_picture",
       {{"url", "https://example.org/a.png"}, {"maxBytes", 1.5}},
       "invalid args `maxBytes` for command `read_web_picture`: expected a whole number"},
      {"apple_sign_in", {{"nonce", 5}}, "invalid args `nonce` for command `apple_sign_in`: expected a string"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name + " " + row.args.dump());
    int id;
    ASSERT_TRUE(call(row.name, row.args, id));
    // The error is given at once, never from the pool: no body started.
    std::lock_guard lk(answers.m);
    ASSERT_EQ(answers.by_call[id].size(), 1u);
    EXPECT_EQ(answers.by_call[id][0].reply.error_text(), row.expected);
  }
  EXPECT_TRUE(host.pool.empty());
  EXPECT_TRUE(windows.log.empty());
  EXPECT_TRUE(remote.pushed.empty());
  EXPECT_FALSE(fs::exists(host.data));
}

TEST_F(Dispatch, NamesMatchExactly) {
  for (std::string name :
       {"dev_lo", "keep_rendering_when_hiddens", "Dev_log", "DEV_LOG", "dev_log ", "", "plugin:event|emit"}) {
    SCOPED_TRACE(name);
    int id;
    EXPECT_FALSE(call(name, {{"msg", "x"}}, id));
    std::lock_guard lk(answers.m);
    EXPECT_EQ(answers.by_call.count(id), 0u) << "an unhandled call is answered by the shell, not here";
  }
  EXPECT_EQ(std::string("keep_rendering_when_hiddens").size(), 27u);
  EXPECT_EQ(app::not_found_error("Dev_log"), "command Dev_log not found");
}

TEST_F(Dispatch, RemoteCommandsWithoutRemoteStateAnswerStateNotManaged) {
  ports.remote = nullptr;
  for (std::string name : {"get_remote_pin", "remote_open_lan", "regenerate_remote_pin", "remote_push_state",
                           "remote_connected_count", "expect_sign_in"}) {
    int id;
    ASSERT_TRUE(call(name, {{"payload", "x"}}, id));
    EXPECT_EQ(answers.only(id).error_text(), "state not managed for command `" + name + "`");
  }
}

TEST_F(Dispatch, FailedFontEnumerationAnswersAnEmptyList) {
  options.list_fonts = []() -> std::vector<std::string> { throw std::runtime_error("fontconfig broke"); };
  int id;
  ASSERT_TRUE(call("list_system_fonts", json::object(), id));
  host.join();
  ASSERT_TRUE(answers.only(id).is_ok());
  EXPECT_EQ(answers.only(id).value(), nlohmann::ordered_json::array());
}

TEST_F(Dispatch, FolderResolutionFailureIsTheShellsText) {
  fs::path file = tmp.path / "a.png";
  write_file(file, "x");
  host.folders_fail = true;
  int a, b;
  ASSERT_TRUE(call("slide_pages_dir", {{"path", file.string()}}, a));
  ASSERT_TRUE(call("import_template_media", {{"src", file.string()}}, b));
  host.join();
  EXPECT_EQ(answers.only(a).error_text(), "no home folder");
  EXPECT_EQ(answers.only(b).error_text(), "no home folder");
}

// A stand-in for soffice that sleeps for as many seconds as its input file says, then writes a PDF.
fs::path slow_soffice(const fs::path& dir) {
  fs::path script = dir / "slow-soffice";
  write_file(script,
             "#!/bin/sh\n"
             "# $6 is the output folder, $7 the input\n"
             "sleep \"$(cat \"$7\")\"\n"
             "printf '%%PDF-1.4 fake' > \"$6/input.pdf\"\n");
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

TEST_F(Dispatch, OverlappingConversionsAreAnsweredInCompletionOrder) {
  options.convert.soffice_candidates = {slow_soffice(tmp.path).string()};
  fs::path slow = tmp.path / "slow.pptx", fast = tmp.path / "fast.pptx";
  write_file(slow, "1.5");
  write_file(fast, "0.1");
  int first, second;
  ASSERT_TRUE(call("convert_pptx_to_pdf", {{"path", slow.string()}}, first));
  ASSERT_TRUE(call("convert_pptx_to_pdf", {{"path", fast.string()}}, second));
  ASSERT_TRUE(answers.wait_for(2));
  host.join();
  EXPECT_EQ(answers.order, (std::vector<int>{second, first}));
  for (int id : {first, second}) {
    const auto& r = answers.only(id);
    ASSERT_TRUE(r.is_ok()) << r.error_text();
    EXPECT_EQ(r.value()["by"], "LibreOffice");
    // The keys keep the order pdf, dir, by.
    EXPECT_EQ(r.value().begin().key(), "pdf");
    EXPECT_TRUE(fs::exists(r.value()["pdf"].get<std::string>()));
  }
}

}  // namespace
}  // namespace zlm::test
