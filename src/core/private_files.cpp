/*
 * Creates folders and files with owner-only modes, setting the mode again after creation because
 * the umask can alter what mkdir and open were asked for. make_private_folders walks down a path
 * and calls make_private_folder for each part that stat cannot find.
 */
#include "core/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zlm {

namespace fs = std::filesystem;

bool make_private_folder(const fs::path& dir, std::error_code& ec) {
  if (::mkdir(dir.c_str(), 0700) != 0) {
    ec.assign(errno, std::generic_category());
    return false;
  }
  // The umask may have taken bits from the owner too.
  if (::chmod(dir.c_str(), 0700) != 0) {
    ec.assign(errno, std::generic_category());
    return false;
  }
  ec.clear();
  return true;
}

bool make_private_folders(const fs::path& dir, std::error_code& ec) {
  ec.clear();
  if (dir.empty()) return true;
  fs::path at;
  for (const auto& part : dir) {
    at /= part;
    struct stat st {};
    if (::stat(at.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        ec = std::make_error_code(std::errc::not_a_directory);
        return false;
      }
      continue;
    }
    // Another process may create the folder between the stat and the mkdir, so "exists" is no
    // failure here.
    if (!make_private_folder(at, ec) && ec != std::errc::file_exists) return false;
  }
  ec.clear();
  return true;
}

int open_private_for_write(const fs::path& file, int flags) {
  // O_EXCL tells a new file from an existing one, so the fchmod touches only a file made here.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | flags, 0600);
  if (fd >= 0) {
    ::fchmod(fd, 0600);
    return fd;
  }
  if (errno != EEXIST) return -1;
  return ::open(file.c_str(), O_WRONLY | O_CLOEXEC | flags);
}

}  // namespace zlm
