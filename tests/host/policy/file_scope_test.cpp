// The file scope against real folders: stored patterns, a deny that wins, dialog-admitted paths,
// ".." and symlinks that leave the scope, the worker's own folder and what the file listener may show.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "shell/policy/gate.h"

namespace fs = std::filesystem;
using namespace zlm::policy;

namespace {

// Builds a real folder tree for each test, since the rules depend on how the file system resolves
// links and "..". One symlink leaves the data folder, one stays inside it, and one gives a key
// file a media name.
class ScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("zlm-scope-" + std::to_string(std::random_device{}()));
    for (auto d : {"config", "data/zelmora", "local/EBWebView/Default", "local/slides/ab12/builtin",
                   "local/slides/cd34", "cache", "local/logs", "outside/docs", "webkit/storage"})
      fs::create_directories(root / d);
    touch("data/zelmora/settings.json");
    touch("local/EBWebView/Default/Cookies");
    touch("outside/docs/notes.txt");
    touch("outside/docs/song.mp4");
    touch("outside/docs/secret.key");
    touch("webkit/storage/localstorage.sqlite3");
    fs::create_directory_symlink(root / "outside", root / "data/escape");
    fs::create_directory_symlink(root / "data/zelmora", root / "data/inner");
    fs::create_symlink(root / "outside/docs/secret.key", root / "outside/docs/clip.mp4");
    // The fields are filled by position: config, data, local, cache, logs and the web view's own
    // folder. The log folder lies inside the local one, as in an ordinary setup where the scopes
    // overlap.
    folders = {root / "config", root / "data", root / "local", root / "cache", root / "local/logs", root / "webkit"};
  }
  void TearDown() override { fs::remove_all(root); }
  void touch(const char* rel) { std::ofstream(root / rel) << "x"; }
  std::string at(const std::string& rel) const { return (root / rel).string(); }

  fs::path root;
  AppFolders folders;
};

// Each path is judged by where it leads and not by how it is written. "data/inner" is a link that
// stays inside and is allowed, "data/escape" leaves the scope and is refused, and
// "local/slides/../EBWebView" ends in the denied folder although it starts in an allowed one.
TEST_F(ScopeTest, PathsOfTheFileFacility) {
  Gate gate(folders);
  struct Row {
    std::string path;
    bool allowed;
  } rows[] = {
      {at("data/zelmora/settings.json"), true},
      {at("data/zelmora/settings.json.tmp"), true},  // need not exist yet
      {at("data"), true},                            // the folders themselves
      {at("config/x.json"), true},
      {at("cache/a/b/c.bin"), true},
      {at("local/logs/run.log"), true},
      {at("local/slides/ab12/builtin/slide-1.png"), true},
      {at("local"), true},
      {at("data/inner/settings.json"), true},  // a symlink that stays inside
      // The web view's own data folder: the stored name and the folder the shell uses.
      {at("local/EBWebView"), false},
      {at("local/EBWebView/Default/Cookies"), false},
      {at("local/slides/../EBWebView/Default/Cookies"), false},
      {at("webkit/storage/localstorage.sqlite3"), false},
      {at("webkit"), false},
      // Outside the application folders.
      {at("outside/docs/notes.txt"), false},
      {at("data/../outside/docs/notes.txt"), false},
      {at("data/zelmora/../../outside/docs/notes.txt"), false},
      {at("data/escape/docs/notes.txt"), false},  // symlink out of the scope
      {at("data/escape/docs/new.txt"), false},
      {root.string(), false},
      {"/etc/passwd", false},
      {"/", false},
      {"relative/settings.json", false},
      {"", false},
  };
  for (const auto& r : rows) {
    auto d = gate.check_path("main", r.path);
    EXPECT_EQ(d.allowed, r.allowed) << r.path << ": " << d.error;
    // A refusal must also carry a message that says the path is forbidden.
    if (!d.allowed) {
      EXPECT_NE(d.error.find("forbidden path"), std::string::npos);
    }
  }
  // The checked path is the canonical one the command must act on.
  EXPECT_EQ(gate.check_path("main", at("data/inner/./settings.json")).path, root / "data/zelmora/settings.json");
}

// True for the denied folder itself and for each folder above it, up to "/". "local/EBWebViewX"
// shows that whole names are compared: it begins with the denied name but is another folder.
TEST_F(ScopeTest, AFolderHoldingTheDeniedFolderIsKnownAsSuch) {
  Gate gate(folders);
  const FileScope& scope = gate.scope();
  for (auto rel : {"local", "", "webkit"}) EXPECT_TRUE(scope.holds_denied(root / rel)) << rel;
  EXPECT_TRUE(scope.holds_denied("/"));
  for (auto rel : {"data", "local/slides", "local/logs", "local/EBWebViewX", "cache", "outside"})
    EXPECT_FALSE(scope.holds_denied(root / rel)) << rel;
}

// The base is joined on first and the result is then checked like an absolute path. So
// "../outside" climbs out of the data folder and is refused, and the web view folder stays denied
// when reached from the local one.
TEST_F(ScopeTest, RelativePathsAgainstABaseFolder) {
  Gate gate(folders);
  auto ok = gate.check_path("main", "zelmora/settings.json", BaseDir::AppData);
  ASSERT_TRUE(ok.allowed) << ok.error;
  EXPECT_EQ(ok.path, root / "data/zelmora/settings.json");
  EXPECT_FALSE(gate.check_path("main", "../outside/docs/notes.txt", BaseDir::AppData));
  EXPECT_FALSE(gate.check_path("main", "escape/docs/notes.txt", BaseDir::AppData));
  EXPECT_FALSE(gate.check_path("main", "EBWebView/Default/Cookies", BaseDir::AppLocalData));
  EXPECT_FALSE(gate.check_path("main", "zelmora/settings.json"));  // relative without a base
}

// Admission covers the one file that was picked, however its path is written, but not its siblings
// or its folder. It also works for a save target that doesn't exist yet, and it can't lift a deny.
TEST_F(ScopeTest, DialogAdmitsExactlyThePickedPathsAndADenyStillWins) {
  Gate gate(folders);
  std::string doc = at("outside/docs/notes.txt");
  EXPECT_FALSE(gate.check_path("main", doc));
  gate.admit_dialog_path(doc);
  EXPECT_TRUE(gate.check_path("main", doc));
  EXPECT_TRUE(gate.check_path("main", at("outside/docs/../docs/notes.txt")));
  EXPECT_TRUE(gate.check_path("main", at("data/escape/docs/notes.txt")));  // the same file
  EXPECT_FALSE(gate.check_path("main", at("outside/docs/song.mp4")));      // a sibling
  EXPECT_FALSE(gate.check_path("main", at("outside/docs")));               // its folder

  std::string save_target = at("outside/docs/scene-setup-2026-01-01.zlmsn");  // does not exist yet
  gate.admit_dialog_path(save_target);
  EXPECT_TRUE(gate.check_path("main", save_target));

  gate.admit_dialog_path(at("local/EBWebView/Default/Cookies"));
  EXPECT_FALSE(gate.check_path("main", at("local/EBWebView/Default/Cookies")));
}

TEST_F(ScopeTest, AFolderThatIsNotKnownMatchesNothing) {
  AppFolders partial = folders;
  partial.log.clear();
  partial.config.clear();
  Gate gate(partial);
  EXPECT_FALSE(gate.check_path("main", "/etc/passwd"));
  EXPECT_FALSE(gate.check_path("main", at("outside/docs/notes.txt")));
  EXPECT_TRUE(gate.check_path("main", at("data/zelmora/settings.json")));
}

TEST_F(ScopeTest, PatternsWithGlobsAndVariables) {
  AppFolders f = folders;
  // With the web view folder cleared, the deny patterns given below are the ones that decide the
  // results.
  f.webview_data.clear();
  FileScope scope(f,
                  {"$APPDATA/zelmora/*.json", "$APPCACHE/**/thumb-*.jpg", (root / "outside/docs").string() + "/*.mp4"},
                  {"$APPDATA/zelmora/secret*.json"});
  // Resolves links and ".." before the scope is asked, because allows() takes a path that is
  // already canonical. The dereference relies on canonical_path giving a result for these absolute
  // paths, some of which don't exist.
  auto ok = [&](const std::string& rel) { return scope.allows(*canonical_path(at(rel))); };
  EXPECT_TRUE(ok("data/zelmora/settings.json"));
  EXPECT_FALSE(ok("data/zelmora/sub/settings.json"));  // "*" stays within one name
  EXPECT_FALSE(ok("data/zelmora/secret-1.json"));      // deny wins
  EXPECT_FALSE(ok("data/zelmora"));
  EXPECT_TRUE(ok("cache/thumb-1.jpg"));  // "**" also matches no folder at all
  EXPECT_TRUE(ok("cache/a/b/thumb-2.jpg"));
  EXPECT_FALSE(ok("cache/a/b/slide-2.png"));
  EXPECT_TRUE(ok("outside/docs/song.mp4"));
  EXPECT_FALSE(ok("outside/docs/clip.mp4"));  // a symlink to a .key file is judged by its target
  // A variable the scope doesn't know and a pattern that is not absolute both stop the
  // construction, so a wrong pattern is noticed at once and not skipped.
  EXPECT_THROW(FileScope(f, {"$HOME/**"}, {}), std::invalid_argument);
  EXPECT_THROW(FileScope(f, {"relative/**"}, {}), std::invalid_argument);
}

// The "*" comes from the folder's name and not from the pattern. If it kept its meaning after the
// variable is filled in, "we*rd" would also match "weXrd" and let a foreign folder in.
TEST_F(ScopeTest, AFolderNameWithGlobCharactersIsLiteral) {
  fs::create_directories(root / "we*rd/data");
  fs::create_directories(root / "weXrd/data");
  AppFolders f;
  f.data = root / "we*rd/data";
  FileScope scope(f, {"$APPDATA/**"}, {});
  EXPECT_TRUE(scope.allows(*canonical_path(at("we*rd/data/a.json"))));
  EXPECT_FALSE(scope.allows(*canonical_path(at("weXrd/data/a.json"))));
}

// For the worker a path must pass two tests: the general scope and the folder bound to its window.
// With nothing bound it may write nowhere, while "main" has the general scope without any binding.
TEST_F(ScopeTest, TheWorkerWritesOnlyInsideTheFolderItWasGiven) {
  Gate gate(folders);
  std::string job = at("local/slides/ab12/builtin");
  EXPECT_FALSE(gate.check_path("pptx-worker", job + "/slide-1.png"));  // nothing bound yet
  gate.bind_window_folder("pptx-worker", job);
  EXPECT_TRUE(gate.check_path("pptx-worker", job + "/slide-1.png"));
  EXPECT_TRUE(gate.check_path("pptx-worker", job + "/thumb-1.jpg"));
  EXPECT_FALSE(gate.check_path("pptx-worker", job));
  // This leads to "ab12/slides.v2.json", which is inside the general scope but one level above the
  // bound folder.
  EXPECT_FALSE(gate.check_path("pptx-worker", job + "/../slides.v2.json"));
  EXPECT_FALSE(gate.check_path("pptx-worker", at("local/slides/cd34/slide-1.png")));
  EXPECT_FALSE(gate.check_path("pptx-worker", at("data/zelmora/settings.json")));
  EXPECT_TRUE(gate.check_path("main", at("data/zelmora/settings.json")));  // other windows are not bound

  // A folder outside the scope stays refused even when bound.
  gate.bind_window_folder("pptx-worker", at("outside/docs"));
  EXPECT_FALSE(gate.check_path("pptx-worker", at("outside/docs/slide-1.png")));
  // Binding the job folder again replaces the outside one. After the release the worker is back to
  // having no access; it doesn't fall back to the general scope.
  gate.bind_window_folder("pptx-worker", job);
  gate.release_window_folder("pptx-worker");
  EXPECT_FALSE(gate.check_path("pptx-worker", job + "/slide-1.png"));
}

// showable() gives the canonical path when a file may be shown and nothing otherwise. Media
// admission, withdrawal and dialog admission each change its answer during the test, so the order
// of the steps matters.
TEST_F(ScopeTest, WhatTheFileListenerMayShow) {
  Gate gate(folders);
  std::string video = at("outside/docs/song.mp4");
  EXPECT_EQ(gate.showable(at("data/zelmora/settings.json")), root / "data/zelmora/settings.json");
  EXPECT_TRUE(gate.showable(at("local/slides/ab12/builtin/slide-1.png")));
  EXPECT_FALSE(gate.showable(at("local/EBWebView/Default/Cookies")));
  EXPECT_FALSE(gate.showable(at("webkit/storage/localstorage.sqlite3")));
  EXPECT_FALSE(gate.showable(video));
  EXPECT_FALSE(gate.showable("/etc/passwd"));

  // Media-library files: only media types, judged by name and by the file the name resolves to.
  EXPECT_TRUE(gate.admit_media_path(video));
  EXPECT_EQ(gate.showable(video), fs::path(video));
  // Reached through the symlink, the same video gives the path of the real file, so one admission
  // covers both names.
  EXPECT_EQ(gate.showable(at("data/escape/docs/song.mp4")), fs::path(video));
  EXPECT_FALSE(gate.admit_media_path(at("outside/docs/secret.key")));
  EXPECT_FALSE(gate.admit_media_path(at("outside/docs/clip.mp4")));  // symlink to the key file
  EXPECT_FALSE(gate.showable(at("outside/docs/clip.mp4")));
  EXPECT_FALSE(gate.showable(at("outside/docs/secret.key")));
  // The name has a media type and the file need not exist, but the folder is denied, and that
  // decides.
  EXPECT_FALSE(gate.admit_media_path(at("local/EBWebView/Default/x.png")));
  EXPECT_FALSE(gate.admit_media_path("relative.mp4"));
  // Media admission does not open the file facility.
  EXPECT_FALSE(gate.check_path("main", video));
  // Removed from the library: no longer shown, by either name.
  gate.withdraw_media_path(at("data/escape/docs/song.mp4"));
  // The withdrawal was made through the symlinked name and still removes the entry, because both
  // names resolve to the same file.
  EXPECT_FALSE(gate.showable(video));
  EXPECT_FALSE(gate.showable(at("data/escape/docs/song.mp4")));
  EXPECT_TRUE(gate.admit_media_path(video));
  EXPECT_EQ(gate.showable(video), fs::path(video));

  // Dialog-picked paths may be shown too.
  gate.admit_dialog_path(at("outside/docs/notes.txt"));
  EXPECT_TRUE(gate.showable(at("outside/docs/notes.txt")));
}

// Checks that a value is percent-decoded as UTF-8 and that "+" becomes a space. The compiler joins
// the pieces of the literal first, so the escape split between two of them is whole again.
TEST(QueryValue, ReadsTheWorkerFolderFromItsAddress) {
  std::string url =
      "/pptx-worker.html?url=http%3A%2F%2F127.0.0.1%3A4000%2Ft%2Ffile%2Fa.pptx&dir=%2Fhome%2Fu%2F%D8%B4%D8%B1%D8%A7%D8%"
      "A6%D8%AD+1"
      "&w=960&h=540&tw=384";
  EXPECT_EQ(query_value(url, "dir"), "/home/u/شرائح 1");
  EXPECT_EQ(query_value(url, "w"), "960");
  EXPECT_EQ(query_value(url, "url"), "http://127.0.0.1:4000/t/file/a.pptx");
  EXPECT_EQ(query_value(url, "missing"), std::nullopt);
  EXPECT_EQ(query_value("/pptx-worker.html", "dir"), std::nullopt);
  // A broken escape makes the whole value missing, so the caller gets no half-decoded folder.
  EXPECT_EQ(query_value("/x?dir=%zz", "dir"), std::nullopt);
  // The name must match in full, so "dirx" is passed over, and the part after "#" is not searched.
  EXPECT_EQ(query_value("/x?dirx=1&dir=2#dir=3", "dir"), "2");
}

}  // namespace
