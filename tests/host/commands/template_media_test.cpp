/*
 * Checks the import of media files into a folder below the application's data folder. A copy is
 * named after a key made from the source's name, size and modification time, so the tests set the
 * time by hand to get known or equal names. The fixture's data folder does not exist at first,
 * which shows whether a refusal came before anything was created. Other tests cover reuse of an
 * existing copy, failures on the way and the size limit.
 */
#include "app/commands/template_media.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "support/files.h"
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "app/commands/errors.h"
#include "fakes.h"

namespace zlm::test {
namespace {

namespace fs = std::filesystem;
using app::import_template_media;

using zlm::test::read_file;
using zlm::test::write_file;

// Sets access and modification time alike. The nanoseconds matter because they enter the key too.
// ASSERT needs a function returning void and leaves only this helper, so the calling test goes on
// after a failure.
void set_mtime(const fs::path& p, time_t secs, long nsec = 0) {
  timespec times[2] = {{secs, nsec}, {secs, nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

struct TemplateMedia : ::testing::Test {
  TempDir tmp;
  fs::path data = tmp.path / "data";
  // Reads the member when called, so a test can point data elsewhere or replace the whole
  // function.
  std::function<fs::path()> data_dir = [this] { return data; };

  std::string import(const fs::path& src, std::optional<std::string> folder = std::nullopt) {
    return import_template_media(src.string(), folder, data_dir);
  }
  // Turns a CommandError into its text; any other exception passes through and fails the test. An
  // import that succeeds by surprise gives "(no error)", which matches none of the expected texts.
  std::string error_of(const fs::path& src, std::optional<std::string> folder = std::nullopt) {
    try {
      import(src, folder);
    } catch (const app::CommandError& e) {
      return e.what();
    }
    return "(no error)";
  }
};

TEST(TemplateMediaKey, MatchesAnIndependentComputation) {
  // Values from a separate SipHash-1-3 implementation over the same byte message.
  EXPECT_EQ(app::media_content_key("Photo.JPG", 12345, 133000000000000000ULL), 0x2210f46a35f631b1ULL);
  // Windows file time counts steps of 100 ns from the year 1601, and this is its value at the Unix
  // epoch.
  EXPECT_EQ(app::windows_file_time(0, 0), 116444736000000000ULL);
  // One second adds 10,000,000 steps and 250 ns adds 2, the remaining 50 ns being dropped.
  EXPECT_EQ(app::windows_file_time(1, 250), 116444736010000002ULL);
}

// The extension is what follows the last dot, in lower case. It becomes "bin" when there is no
// dot, only a leading one, nothing after it, or bytes that are not valid UTF-8; Arabic letters are
// kept.
TEST(TemplateMediaKey, Extensions) {
  struct Row {
    std::string name, ext;
  };
  const Row rows[] = {{"Photo.JPG", "jpg"}, {"archive.tar.gz", "gz"}, {".profile", "bin"}, {"README", "bin"},
                      {"..", "bin"},        {"clip.MOV", "mov"},      {"a.", "bin"},       {"x.\xff\xfe", "bin"},
                      {"صورة.PNG", "png"},  {"ملف.صور", "صور"}};
  for (const auto& r : rows) EXPECT_EQ(app::media_extension(r.name), r.ext) << r.name;
}

TEST_F(TemplateMedia, CopyNameComesFromNameSizeAndTime) {
  fs::path src = tmp.path / "صورة.png";
  write_file(src, "7 bytes");
  // A fixed time, together with the name and the size of 7, makes the key and so the file name
  // below a constant.
  set_mtime(src, 0);
  std::string copy = import(src);
  EXPECT_EQ(copy, (data / "template-media" / "900e45eff4a92af6.png").string());
  EXPECT_EQ(read_file(copy), "7 bytes");
  EXPECT_FALSE(fs::exists(copy + ".part"));
  // The copy and the folders made for it are the user's alone.
  using P = fs::perms;
  EXPECT_EQ(fs::status(copy).permissions(), P::owner_read | P::owner_write);
  for (const auto& d : {data, data / "template-media"}) EXPECT_EQ(fs::status(d).permissions(), P::owner_all) << d;
}

TEST_F(TemplateMedia, ReuseAndFreshCopies) {
  fs::path a = tmp.path / "Photo.JPG";
  write_file(a, "picture-bytes");
  set_mtime(a, 1700000000, 123456789);
  std::string first = import(a);

  // Same unchanged file: same path, nothing copied (a marker of equal size survives).
  write_file(first, "MARKER-MARKER");
  // The marker has 13 bytes like the picture, so an existing copy is accepted by its size and its
  // content is not compared.
  EXPECT_EQ(import(a), first);
  EXPECT_EQ(read_file(first), "MARKER-MARKER");

  // Same name, size and time in another folder: one shared copy.
  fs::create_directory(tmp.path / "elsewhere");
  fs::path twin = tmp.path / "elsewhere" / "Photo.JPG";
  write_file(twin, "picture-bytes");
  set_mtime(twin, 1700000000, 123456789);
  // The source's folder is not part of the key, so equal name, size and time lead to the same
  // copy.
  EXPECT_EQ(import(twin), first);

  // Letter case of the name enters the key; the extension is lower-cased for both.
  fs::path lower = tmp.path / "photo.jpg";
  write_file(lower, "picture-bytes");
  set_mtime(lower, 1700000000, 123456789);
  std::string lower_copy = import(lower);
  EXPECT_NE(lower_copy, first);
  EXPECT_EQ(fs::path(first).extension(), ".jpg");
  EXPECT_EQ(fs::path(lower_copy).extension(), ".jpg");

  // A new modification time: a new copy, and the old one stays.
  set_mtime(a, 1700000100);
  std::string touched = import(a);
  EXPECT_NE(touched, first);
  EXPECT_TRUE(fs::exists(first));
  EXPECT_EQ(read_file(touched), "picture-bytes");

  // A destination cut short (other size) is replaced by a fresh copy.
  write_file(touched, "short");
  // The key has not changed, so the path is the same, but 5 bytes on disk against 13 in the source
  // force a new copy.
  EXPECT_EQ(import(a), touched);
  EXPECT_EQ(read_file(touched), "picture-bytes");
}

TEST_F(TemplateMedia, FoldersAndNames) {
  fs::path plain = tmp.path / "README";
  write_file(plain, "text");
  std::string copy = import(plain);
  EXPECT_EQ(fs::path(copy).parent_path(), data / "template-media");
  // The key is written as sixteen lower-case hex digits, and "README" has no extension, hence
  // "bin".
  EXPECT_TRUE(std::regex_match(fs::path(copy).filename().string(), std::regex("[0-9a-f]{16}\\.bin")));

  std::string lib = import(plain, "media-library");
  EXPECT_EQ(fs::path(lib).parent_path(), data / "media-library");
  // The chosen folder changes only where the copy goes, not its name.
  EXPECT_EQ(fs::path(lib).filename(), fs::path(copy).filename());
}

TEST_F(TemplateMedia, Refusals) {
  fs::path file = tmp.path / "a.png";
  write_file(file, "x");
  // Named like a picture, so that a refusal must come from the kind of entry and not from the
  // extension.
  fs::create_directory(tmp.path / "folder.png");
  ::mkfifo((tmp.path / "pipe.mp4").c_str(), 0600);
  fs::create_symlink(file, tmp.path / "link.png");
  fs::create_symlink(tmp.path / "folder.png", tmp.path / "dirlink.png");
  fs::create_symlink(tmp.path / "missing.png", tmp.path / "dangling.png");

  struct Row {
    fs::path src;
    std::optional<std::string> folder;
    std::string expected;
  };
  // A link to a good file is "not a file", while a dangling one gets the text for a missing file,
  // so a failed look-up of the target takes precedence over refusing the link. The folder must
  // match a known name exactly: a capital letter or a path climbing out with ".." is refused even
  // though the source is good.
  const std::vector<Row> rows = {
      {tmp.path / "folder.png", std::nullopt, "not a file"},
      {tmp.path / "pipe.mp4", std::nullopt, "not a file"},
      {tmp.path / "link.png", std::nullopt, "not a file"},  // a link to a good file
      {tmp.path / "dirlink.png", std::nullopt, "not a file"},
      {tmp.path / "dangling.png", std::nullopt, "not readable: No such file or directory (os error 2)"},
      {tmp.path / "missing.png", std::nullopt, "not readable: No such file or directory (os error 2)"},
      {file / "below", std::nullopt, "not readable: Not a directory (os error 20)"},
      {file, "Template-media", "unknown folder"},
      {file, "media-library/../x", "unknown folder"},
      {file, "", "unknown folder"},
  };
  for (const auto& row : rows) EXPECT_EQ(error_of(row.src, row.folder), row.expected) << row.src;
  EXPECT_FALSE(fs::exists(data)) << "refused before any folder was made";
}

TEST_F(TemplateMedia, DataFolderFailureAndUncreatableFolder) {
  fs::path file = tmp.path / "a.png";
  write_file(file, "x");
  // A plain runtime_error from the callback must reach the caller as a CommandError with the same
  // text, since error_of catches nothing else.
  data_dir = []() -> fs::path { throw std::runtime_error("no application data folder"); };
  EXPECT_EQ(error_of(file), "no application data folder");

  write_file(tmp.path / "blocker", "a file where the folder should be");
  // The data folder is now a regular file, so no folder can be made below it. The pattern asks for
  // a system error text but leaves its number open.
  data = tmp.path / "blocker";
  data_dir = [this] { return data; };
  EXPECT_TRUE(std::regex_match(error_of(file), std::regex(".+ \\(os error [0-9]+\\)"))) << error_of(file);
}

TEST_F(TemplateMedia, AFailedRenameLeavesNoPartialCopy) {
  fs::path src = tmp.path / "song.mp4";
  write_file(src, "video");
  set_mtime(src, 0);
  // The first import is there to learn the path that the second one will aim at.
  std::string first = import(src);
  // Something that is not a file now stands where the copy goes: it is not reused, and the rename fails.
  fs::remove(first);
  // Puts a folder with content at that path; a file cannot be renamed over a folder.
  fs::create_directories(fs::path(first) / "inside");
  EXPECT_TRUE(std::regex_match(error_of(src), std::regex(".+ \\(os error [0-9]+\\)")));
  // The unfinished copy must be removed when the rename fails.
  EXPECT_FALSE(fs::exists(first + ".part"));
}

TEST_F(TemplateMedia, TwoGibBoundaryWithSparseFiles) {
  // Writes four bytes and stretches the file to the full size, leaving a hole that takes almost no
  // disk space.
  auto sparse = [&](const std::string& name, off_t size) {
    fs::path p = tmp.path / name;
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, "head", 4, 0), 4);
    EXPECT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    return p;
  };
  // 2147483648 bytes, exactly 2 GiB, is still accepted; one byte more is "too-large".
  fs::path exact = sparse("exact.mp4", 2147483648LL);
  fs::path over = sparse("over.mp4", 2147483649LL);

  EXPECT_EQ(error_of(over), "too-large");
  std::string copy = import(exact);
  EXPECT_EQ(fs::file_size(copy), 2147483648ULL);
  std::ifstream in(copy, std::ios::binary);
  char head[4];
  in.read(head, 4);
  EXPECT_EQ(std::string(head, 4), "head");
  struct stat st {};
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  // st_blocks counts units of 512 bytes, so the copy may occupy less than 64 MiB; one with its
  // holes written out would take the full 2 GiB.
  EXPECT_LT(st.st_blocks * 512LL, 64LL << 20) << "the copy keeps the holes";
}

}  // namespace
}  // namespace zlm::test
