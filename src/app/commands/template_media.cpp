#include "app/commands/template_media.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "app/commands/errors.h"
#include "core/private_files.h"
#include "core/siphash.h"
#include "core/utf8.h"
#include "pptx/keyed_mutex.h"

namespace zlm::app {

namespace fs = std::filesystem;

namespace {

void put_u64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

std::error_code last_error() { return {errno, std::system_category()}; }

// Copies data ranges only, so a sparse source stays sparse (and costs no disk to copy).
std::error_code copy_file_contents(const fs::path& from, const fs::path& to) {
  // A link put in the source's place after it was examined is not followed either.
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return last_error();
  int out = open_private_for_write(to, O_TRUNC);
  if (out < 0) {
    auto ec = last_error();
    ::close(in);
    return ec;
  }
  std::error_code ec;
  struct stat st {};
  if (::fstat(in, &st) != 0) ec = last_error();
  off_t size = st.st_size;
  off_t pos = 0;
  std::vector<char> buf(1 << 20);
  while (!ec && pos < size) {
    off_t data = ::lseek(in, pos, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // only a hole remains
      data = pos;                 // no hole support: copy everything
    }
    off_t hole = ::lseek(in, data, SEEK_HOLE);
    if (hole < 0) hole = size;
    if (::lseek(in, data, SEEK_SET) < 0 || ::lseek(out, data, SEEK_SET) < 0) {
      ec = last_error();
      break;
    }
    off_t left = hole - data;
    while (left > 0) {
      ssize_t r = ::read(in, buf.data(), static_cast<std::size_t>(std::min<off_t>(left, buf.size())));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        ec = last_error();
        break;
      }
      if (r == 0) break;  // the source shrank under us
      for (ssize_t done = 0; done < r;) {
        ssize_t w = ::write(out, buf.data() + done, static_cast<std::size_t>(r - done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
          ec = last_error();
          break;
        }
        done += w;
      }
      if (ec) break;
      left -= r;
    }
    pos = hole;
  }
  if (!ec && ::ftruncate(out, size) != 0) ec = last_error();
  if (::close(out) != 0 && !ec) ec = last_error();
  ::close(in);
  return ec;
}

KeyedMutex& import_locks() {
  static KeyedMutex locks;
  return locks;
}

}  // namespace

std::uint64_t media_content_key(const std::optional<std::string>& file_name, std::uint64_t size,
                                std::uint64_t windows_file_time) {
  std::string msg;
  put_u64(msg, file_name ? 1 : 0);
  if (file_name) {
    put_u64(msg, file_name->size());
    msg += *file_name;
  }
  put_u64(msg, size);
  put_u64(msg, 1);
  put_u64(msg, windows_file_time);
  return siphash13(0, 0, msg);
}

std::string media_extension(const std::string& name) {
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name == "..") return "bin";
  std::string ext = name.substr(dot + 1);
  if (ext.empty() || !utf8::valid(ext)) return "bin";
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

std::uint64_t windows_file_time(std::int64_t unix_seconds, std::int64_t nanoseconds) {
  constexpr std::int64_t kEpochDelta = 11644473600LL;  // seconds from 1601 to 1970
  return static_cast<std::uint64_t>((unix_seconds + kEpochDelta) * 10000000LL + nanoseconds / 100);
}

std::string import_template_media(const std::string& src, const std::optional<std::string>& folder,
                                  const std::function<fs::path()>& data_dir) {
  struct stat st {};
  if (::stat(src.c_str(), &st) != 0) throw CommandError("not readable: " + io_error_to_string(last_error()));
  // Anything but a regular file (a folder, a pipe, a device) cannot be copied as media, nor can a
  // symbolic link, which would copy whatever it points at.
  struct stat own {};
  if (!S_ISREG(st.st_mode) || ::lstat(src.c_str(), &own) != 0 || S_ISLNK(own.st_mode)) throw CommandError("not a file");
  auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > kTemplateMediaLimit) throw CommandError("too-large");

  std::string folder_name = "template-media";
  if (folder) {
    if (*folder != "template-media" && *folder != "media-library") throw CommandError("unknown folder");
    folder_name = *folder;
  }

  fs::path dest_dir;
  try {
    dest_dir = data_dir() / folder_name;
  } catch (const std::exception& e) {
    throw CommandError(e.what());
  }
  std::error_code ec;
  if (!make_private_folders(dest_dir, ec)) throw CommandError(io_error_to_string(ec));

  std::optional<std::string> name;
  fs::path fname = fs::path(src).filename();
  if (!fname.empty() && fname != "." && fname != "..") name = fname.string();
  std::string ext = name ? media_extension(*name) : "bin";

  std::uint64_t key = media_content_key(name, size, windows_file_time(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(key));
  std::string copy_name = std::string(hex) + "." + ext;
  fs::path dest = dest_dir / copy_name;
  fs::path part = dest_dir / (copy_name + ".part");

  // Imports now run off the event loop and may overlap; two of the same file share one ".part".
  KeyedMutex::Guard guard(import_locks(), dest.string());

  struct stat existing {};
  if (::stat(dest.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
      static_cast<std::uint64_t>(existing.st_size) == size)
    return dest.string();

  // A failed copy of up to 2 GiB must not stay behind and fill the disk.
  if (auto err = copy_file_contents(src, part)) {
    fs::remove(part, ec);
    throw CommandError(io_error_to_string(err));
  }
  fs::rename(part, dest, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(part, ignored);
    throw CommandError(io_error_to_string(ec));
  }
  return dest.string();
}

}  // namespace zlm::app
