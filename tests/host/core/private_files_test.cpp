// What the program makes for itself stays the user's alone, whatever umask it was started with.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/private_files.h"

namespace {

namespace fs = std::filesystem;

// 0xFFFF has bits outside 07777, so a failed stat can never equal an expected mode.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0xFFFFu;
  return st.st_mode & 07777u;
}

struct PrivateFiles : ::testing::Test {
  fs::path root;
  // Runs when the fixture is built, before SetUp: sets a known umask and keeps the old one, which
  // TearDown puts back because the umask belongs to the whole process.
  mode_t saved = ::umask(022);
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "zlm-private-XXXXXX").string();
    // mkdtemp writes the final name over the X's in t, so root is taken from t afterwards.
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    root = t;
  }
  void TearDown() override {
    ::umask(saved);
    std::error_code ec;
    // Gives the owner full access again so that the folder can be emptied; errors go to ec and do
    // not fail the test.
    fs::permissions(root, fs::perms::owner_all, ec);
    fs::remove_all(root, ec);
  }
};

TEST_F(PrivateFiles, NewFoldersAndFilesUnderAnyUmask) {
  // 0277 is the hard one: a plain mkdir with 0700 would give 0500, and b could not be made inside
  // a.
  for (mode_t mask : {0000, 0022, 0077, 0277}) {
    SCOPED_TRACE(mask);
    ::umask(mask);
    const fs::path base = root / ("m" + std::to_string(mask));
    std::error_code ec;
    ASSERT_TRUE(zlm::make_private_folders(base / "a" / "b", ec)) << ec.message();
    for (const auto& d : {base, base / "a", base / "a" / "b"}) EXPECT_EQ(mode_of(d), 0700u) << d;
    int fd = zlm::open_private_for_write(base / "a" / "b" / "f.json", O_TRUNC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
    EXPECT_EQ(mode_of(base / "a" / "b" / "f.json"), 0600u);
    ASSERT_TRUE(zlm::make_private_folder(base / "one", ec));
    EXPECT_EQ(mode_of(base / "one"), 0700u);
  }
}

TEST_F(PrivateFiles, WhatIsAlreadyThereKeepsItsModeAndContents) {
  ::umask(0);
  const fs::path shared = root / "shared";
  // With the umask at 0 the mode arrives exactly as given, so 0755 is a sure starting point.
  ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
  std::error_code ec;
  ASSERT_TRUE(zlm::make_private_folders(shared / "inner", ec));
  EXPECT_EQ(mode_of(shared), 0755u);
  EXPECT_EQ(mode_of(shared / "inner"), 0700u);

  const fs::path f = shared / "old.txt";
  int made = ::open(f.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(made, 0);
  EXPECT_EQ(::write(made, "abc", 3), 3);
  ::close(made);
  int fd = zlm::open_private_for_write(f, O_APPEND);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::write(fd, "d", 1), 1);
  ::close(fd);
  EXPECT_EQ(mode_of(f), 0644u);
  // Three bytes were there and one was appended; truncation would leave 1.
  EXPECT_EQ(fs::file_size(f), 4u);

  // A file in the way of a folder, and a folder that exists already, are errors of their own.
  EXPECT_FALSE(zlm::make_private_folders(f / "x", ec));
  EXPECT_TRUE(ec);
  // Unlike make_private_folders, which accepted shared as a parent above, this call must make the
  // folder itself.
  EXPECT_FALSE(zlm::make_private_folder(shared, ec));
  EXPECT_EQ(ec, std::errc::file_exists);
}

}  // namespace
