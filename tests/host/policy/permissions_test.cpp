// The embedded window permissions: the allow-list as stored, and the decision for every kind of
// window, as one table.
#include <gtest/gtest.h>

#include <set>

#include "shell/policy/permissions.h"

using zlm::policy::label_matches;
using zlm::policy::Permissions;

namespace {

// Gives the tests that read the embedded permissions one shared, read-only object, so none of them
// can change what a later one sees. The parse test builds its own documents instead.
const Permissions& P() { return Permissions::embedded(); }

// Checks the stored list itself, before any decision is made from it. The totals are tied
// together: 131 commands in "app-windows" plus the single zoom command must make 132 distinct
// keys. A command added to or dropped from the stored list therefore has to be reflected in these
// totals and in the table per facility.
TEST(Permissions, StoredAllowListHas132CommandsAndTheZoomOnlyForMain) {
  std::set<std::string> all;
  std::size_t app_windows = 0;
  for (const auto& cap : P().capabilities()) {
    // The set merges both capabilities, so a key granted twice would count once and the total of
    // 132 would no longer be reached.
    for (const auto& k : cap.commands) all.insert(k);
    if (cap.identifier == "app-windows") {
      app_windows = cap.commands.size();
      EXPECT_EQ(cap.windows, (std::vector<std::string>{"main", "output-*", "pptx-worker"}));
      // A set drops repeats, so equal sizes mean that no command is listed twice within this
      // capability.
      EXPECT_EQ(std::set<std::string>(cap.commands.begin(), cap.commands.end()).size(), cap.commands.size());
      EXPECT_EQ(std::count(cap.commands.begin(), cap.commands.end(), "plugin:webview|set_webview_zoom"), 0);
    } else {
      // Whatever is not "app-windows" must be the zoom grant. With the check for two capabilities
      // below, this leaves no room for a third one with other windows or commands.
      EXPECT_EQ(cap.windows, std::vector<std::string>{"main"});
      EXPECT_EQ(cap.commands, std::vector<std::string>{"plugin:webview|set_webview_zoom"});
    }
  }
  EXPECT_EQ(P().capabilities().size(), 2u);
  EXPECT_EQ(app_windows, 131u);
  EXPECT_EQ(all.size(), 132u);

  // Groups the keys by the name between "plugin:" and the bar. The prefix is 7 characters long, so
  // in "plugin:fs|write_file" the bar is at index 9 and substr(7, 2) gives "fs".
  std::map<std::string, int> per_facility;
  for (const auto& k : all) per_facility[k.substr(7, k.find('|') - 7)]++;
  // These counts add up to 132, the size of the set above. Comparing whole maps also fails on a
  // facility that is not listed here, which separate lookups would miss.
  EXPECT_EQ(per_facility, (std::map<std::string, int>{{"app", 8},
                                                      {"dialog", 3},
                                                      {"event", 4},
                                                      {"fs", 13},
                                                      {"image", 5},
                                                      {"menu", 22},
                                                      {"path", 8},
                                                      {"process", 1},
                                                      {"resources", 1},
                                                      {"shell", 1},
                                                      {"tray", 12},
                                                      {"updater", 4},
                                                      {"webview", 6},
                                                      {"window", 44}}));
  EXPECT_EQ(P().program_commands().size(), 26u);
}

TEST(Permissions, FileScopeIsStoredInOrderWithTheWebViewFolderDenied) {
  // Compared as a vector, so both order and repeats count: the list has 19 entries but only 10
  // different ones, and "$APPDATA" alone stands in it three times. Sorting it or removing the
  // duplicates would fail the test.
  const std::vector<std::string> allow{
      "$APPCONFIG", "$APPDATA",    "$APPLOCALDATA", "$APPCACHE",        "$APPLOG",     "$APPCONFIG",   "$APPCONFIG/**",
      "$APPDATA",   "$APPDATA/**", "$APPLOCALDATA", "$APPLOCALDATA/**", "$APPCACHE",   "$APPCACHE/**", "$APPLOG",
      "$APPLOG/**", "$APPDATA",    "$APPDATA/**",   "$APPCACHE",        "$APPCACHE/**"};
  EXPECT_EQ(P().scope_allow(), allow);
  EXPECT_EQ(P().scope_deny(), std::vector<std::string>{"$APPLOCALDATA/EBWebView/**"});
}

// One question to decide_command and its expected answer. own_page is false when the page or frame
// asking is not one of the program's own, whatever window it sits in.
struct Row {
  const char* label;
  const char* key;
  bool own_page;
  bool allowed;
};

// The table covers two layers. "app-windows" names all three kinds of window, so by capability
// alone an output page would hold the same 131 commands as the console. A row such as
// "output-pr-1" with "plugin:fs|read_text_file", granted to "main" but refused here, therefore
// shows the narrower limit per window at work. When a limit is widened or narrowed, change the
// matching rows and keep refused neighbours beside the allowed ones.
const Row kRows[] = {
    // The console may call everything the capabilities grant, and its own zoom.
    {"main", "plugin:webview|set_webview_zoom", true, true},
    {"main", "plugin:fs|read_text_file", true, true},
    {"main", "plugin:fs|write_file", true, true},
    {"main", "plugin:dialog|open", true, true},
    {"main", "plugin:shell|open", true, true},
    {"main", "plugin:window|set_size", true, true},
    {"main", "plugin:webview|create_webview_window", true, true},
    {"main", "plugin:updater|download_and_install", true, true},
    {"main", "plugin:app|version", true, true},
    {"main", "plugin:process|restart", true, true},
    {"main", "plugin:process|exit", true, false},
    // File commands that no grant reaches.
    {"main", "plugin:fs|copy_file", true, false},
    {"main", "plugin:fs|create", true, false},
    {"main", "plugin:fs|stat", true, false},
    {"main", "plugin:fs|lstat", true, false},
    {"main", "plugin:fs|fstat", true, false},
    {"main", "plugin:fs|read", true, false},
    {"main", "plugin:fs|seek", true, false},
    {"main", "plugin:fs|size", true, false},
    {"main", "plugin:fs|truncate", true, false},
    {"main", "plugin:fs|watch", true, false},
    {"main", "plugin:fs|unwatch", true, false},
    // No page may call the deep-link facility.
    {"main", "plugin:deep-link|get_current", true, false},
    {"main", "plugin:deep-link|register", true, false},
    {"main", "plugin:deep-link|is_registered", true, false},
    // The core prefix is dropped from the keys; the prefixed form is no key.
    {"main", "plugin:core:window|set_size", true, false},
    // A frame or page that is not ours may call nothing, not even from the console's window.
    {"main", "plugin:app|version", false, false},
    {"main", "dev_log", false, false},
    // The console may call the program commands.
    {"main", "dev_log", true, true},
    {"main", "paths_exist", true, true},
    {"main", "import_template_media", true, true},
    {"main", "convert_pptx_to_pdf", true, true},
    {"main", "remote_open_lan", true, true},
    {"main", "store_update_install", true, true},
    {"main", "apple_sign_in", true, true},
    {"main", "take_renderer_crash", true, true},
    {"main", "read_web_picture", true, true},
    {"main", "no_such_command", true, false},
    // An output page: its events, its own full screen, keep_rendering_when_hidden and the
    // pictures by web address it draws.
    {"output-pr-1", "plugin:event|emit", true, true},
    {"output-pr-1", "plugin:event|emit_to", true, true},
    {"output-pr-1", "plugin:event|listen", true, true},
    {"output-pr-1", "plugin:event|unlisten", true, true},
    {"output-pr-1", "plugin:window|is_fullscreen", true, true},
    {"output-pr-1", "plugin:window|set_fullscreen", true, true},
    {"output-pr-1", "keep_rendering_when_hidden", true, true},
    {"output-pr-1", "read_web_picture", true, true},
    {"output-pr-1", "read_web_picture", false, false},
    {"output-pr-1", "plugin:webview|set_webview_zoom", true, false},
    {"output-pr-1", "plugin:fs|read_text_file", true, false},
    {"output-pr-1", "plugin:webview|create_webview_window", true, false},
    {"output-pr-1", "plugin:shell|open", true, false},
    {"output-pr-1", "plugin:process|restart", true, false},
    {"output-pr-1", "close_output_window", true, false},
    {"output-pr-1", "remote_push_state", true, false},
    {"output-pr-1", "import_template_media", true, false},
    {"output-pr-1", "dev_log", true, false},
    {"output-pr-1", "keep_rendering_when_hidden", false, false},
    // The worker renders untrusted presentations: page-image writes, its events, rendering while hidden.
    {"pptx-worker", "plugin:fs|write_file", true, true},
    {"pptx-worker", "plugin:event|emit_to", true, true},
    {"pptx-worker", "keep_rendering_when_hidden", true, true},
    {"pptx-worker", "plugin:event|emit", true, false},
    {"pptx-worker", "plugin:event|listen", true, false},
    {"pptx-worker", "plugin:fs|read_text_file", true, false},
    {"pptx-worker", "plugin:fs|remove", true, false},
    {"pptx-worker", "plugin:fs|write_text_file", true, false},
    {"pptx-worker", "plugin:webview|set_webview_zoom", true, false},
    {"pptx-worker", "plugin:shell|open", true, false},
    {"pptx-worker", "plugin:dialog|open", true, false},
    {"pptx-worker", "plugin:window|set_fullscreen", true, false},
    {"pptx-worker", "convert_pptx_to_pdf", true, false},
    {"pptx-worker", "close_output_window", true, false},
    {"pptx-worker", "get_remote_pin", true, false},
    {"pptx-worker", "read_web_picture", true, false},
    // A label that matches no pattern ("outputs" has no hyphen) may call nothing at all.
    {"outputs", "plugin:app|version", true, false},
    {"outputs", "plugin:event|emit", true, false},
    {"outputs", "plugin:webview|set_webview_zoom", true, false},
    {"outputs", "keep_rendering_when_hidden", true, false},
    {"outputs", "dev_log", true, false},
    {"Main", "plugin:app|version", true, false},
    {"main2", "plugin:webview|set_webview_zoom", true, false},
    {"pptx-worker-2", "plugin:fs|write_file", true, false},
    {"", "dev_log", true, false},
};

// Asks for each row separately and prints label, key and page kind on a mismatch, because the
// failing line number is the same for the whole table.
TEST(Permissions, DecisionTable) {
  for (const auto& r : kRows) {
    auto d = P().decide_command(r.label, r.key, r.own_page);
    EXPECT_EQ(d.allowed, r.allowed) << r.label << " × " << r.key << (r.own_page ? "" : " (foreign page)") << ": "
                                    << d.error;
    if (!d.allowed) {
      // A refusal has to carry the key that was asked for, so that the page's error says which
      // command was refused. A permitted call must leave the text empty, so a caller never finds
      // an error beside a yes.
      EXPECT_NE(d.error.find(r.key), std::string::npos) << "refusal should name the command: " << d.error;
    } else {
      EXPECT_TRUE(d.error.empty());
    }
  }
}

// Complements the hand-written table by walking the stored lists, so a newly granted command is
// covered without a new row. "main" appears in both capabilities and must reach every key, the
// zoom included, while "outputs" fits no pattern and must reach none.
TEST(Permissions, EveryGrantedCommandReachesTheConsoleAndNoneReachesAnUnknownLabel) {
  for (const auto& cap : P().capabilities())
    for (const auto& k : cap.commands) {
      EXPECT_TRUE(P().decide_command("main", k, true)) << k;
      EXPECT_FALSE(P().decide_command("outputs", k, true)) << k;
    }
  // Program commands are kept in a list of their own, outside the capabilities, so the loop above
  // does not reach them.
  for (const auto& name : P().program_commands()) EXPECT_TRUE(P().decide_command("main", name, true)) << name;
}

// Being allowed to call the emit command is not enough: the event name and its target are decided
// together. An output page may send "output-window-ready" only to every window and "output-key"
// only to "main", so swapping the two targets turns both into refusals. The worker's three events
// go to "main" alone.
TEST(Permissions, EventsPerWindow) {
  struct E {
    const char* label;
    const char* event;
    const char* target;  // nullptr: to every window
    bool allowed;
  } rows[] = {
      {"main", "live-content", "output-pr-1", true},
      {"main", "output-teardown", "output-pr-1", true},
      {"main", "anything", nullptr, true},
      {"output-pr-1", "output-window-ready", nullptr, true},
      {"output-pr-1", "output-key", "main", true},
      {"output-pr-1", "output-window-ready", "main", false},
      {"output-pr-1", "output-key", nullptr, false},
      {"output-pr-1", "output-key", "output-pr-2", false},
      {"output-pr-1", "remote-cmd", nullptr, false},
      {"output-pr-1", "live-content", "output-pr-2", false},
      {"pptx-worker", "pptx-worker-progress", "main", true},
      {"pptx-worker", "pptx-worker-done", "main", true},
      {"pptx-worker", "pptx-worker-error", "main", true},
      {"pptx-worker", "pptx-worker-done", nullptr, false},
      {"pptx-worker", "pptx-worker-done", "output-pr-1", false},
      {"pptx-worker", "oauth-callback", "main", false},
      {"pptx-worker", "remote-cmd", "main", false},
      {"outputs", "output-window-ready", nullptr, false},
  };
  for (const auto& r : rows) {
    // A null pointer has to become an empty optional before the call, since building a string_view
    // from a null pointer is undefined. An empty optional means every window, which is a different
    // question from naming one.
    auto target = r.target ? std::optional<std::string_view>(r.target) : std::nullopt;
    auto d = P().decide_emit(r.label, r.event, target);
    EXPECT_EQ(d.allowed, r.allowed) << r.label << " → " << r.event << " to " << (r.target ? r.target : "*");
    if (!d.allowed) {
      EXPECT_NE(d.error.find(r.event), std::string::npos) << d.error;
    }
  }
}

// The pattern must cover the whole label, and a star may stand for nothing, so "output-" matches
// "output-*" while "xoutput-1" does not. In "aXXbYYbc" the first star can take "XX" and the second
// "YYb", which needs a matcher that does not settle for the nearest "b" before the end. The extra
// "d" in the other label leaves text after the last "c" and fails.
TEST(Permissions, LabelPatterns) {
  EXPECT_TRUE(label_matches("output-*", "output-pr-1"));
  EXPECT_TRUE(label_matches("output-*", "output-"));
  EXPECT_FALSE(label_matches("output-*", "outputs"));
  EXPECT_FALSE(label_matches("output-*", "xoutput-1"));
  EXPECT_TRUE(label_matches("*-worker", "pptx-worker"));
  EXPECT_TRUE(label_matches("a*b*c", "aXXbYYbc"));
  EXPECT_FALSE(label_matches("a*b*c", "aXXbYYbcd"));
  EXPECT_FALSE(label_matches("main", "main "));
}

// A faulty document must be refused as a whole rather than loaded in part. The last two differ
// from a plain valid one only in their limit: "plugin:fs|stat" is not among the granted commands,
// which hold just "plugin:fs|exists", and "rm_rf" is not in programCommands.
TEST(Permissions, ParseRejectsFaultyDocuments) {
  const char* bad[] = {
      "not json",
      R"({"capabilities": []})",
      R"({"capabilities": [{"identifier": "a", "windows": ["main"], "commands": ["fs|read"]}], "programCommands": []})",
      // A limit may not name a command that no capability grants, or an unknown program command.
      R"({"capabilities": [{"identifier": "a", "windows": ["main"], "commands": ["plugin:fs|exists"]}],
          "programCommands": ["dev_log"],
          "windowLimits": [{"windows": ["main"], "facilityCommands": ["plugin:fs|stat"]}]})",
      R"({"capabilities": [{"identifier": "a", "windows": ["main"], "commands": ["plugin:fs|exists"]}],
          "programCommands": ["dev_log"],
          "windowLimits": [{"windows": ["main"], "programCommands": ["rm_rf"]}]})",
  };
  // The exception type is part of the check: an error from reading the JSON has to arrive as a
  // std::runtime_error too, or the first document fails the test.
  for (const char* doc : bad) EXPECT_THROW(Permissions::parse(doc), std::runtime_error) << doc;
}

}  // namespace
