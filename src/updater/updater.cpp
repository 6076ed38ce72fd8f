/*
 * Runs an update in three steps that the caller takes in order: check yields a Release, download
 * fetches its file, and install verifies and places it. The Release carries the address and the
 * signature between the steps, and the DownloadedFile carries the open descriptor. download looks
 * at no signature, so its result stays unverified until install. Failures come back as texts.
 */
#include "updater/updater.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "updater/http_client.h"
#include "updater/progress.h"

namespace zlm::updater {

namespace {

std::string os_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The name is removed as soon as the file is open, so the descriptor alone keeps the content
// alive. mkostemp writes the chosen name over the X's, which is why it gets a mutable buffer.
std::variant<DownloadedFile, std::string> unnamed_temporary_file() {
  std::error_code ec;
  auto dir = std::filesystem::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  std::string name = (dir / "zelmora-update-XXXXXX").string();
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return os_error("cannot make the download's file");
  ::unlink(name.c_str());
  return DownloadedFile(fd);
}

// On false, errno still holds the failed write's reason, which the caller puts into its message.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

// A moved-from object holds -1, so a descriptor handed on is closed once, by its last owner.
DownloadedFile::~DownloadedFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::variant<Release, NoUpdate, std::string> check(const UpdaterSettings& s, std::chrono::milliseconds timeout,
                                                   const std::vector<std::pair<std::string, std::string>>& headers) {
  if (s.endpoint.empty()) return std::string("no update endpoint is configured");
  FetchOptions o;
  o.headers = headers;
  o.headers.emplace_back("Accept", "application/json");
  o.total = timeout;
  // 1u << 20 is 1,048,576 bytes, ample for a JSON answer, which is held in memory.
  o.max_body = 1u << 20;
  auto r = fetch(fill_endpoint(s.endpoint, target_name(), arch_name(), s.current_version), o);
  if (auto* e = std::get_if<std::string>(&r)) return *e;
  const auto& res = std::get<FetchResult>(r);
  // The platform key joins both names, for example "linux-x86_64", and must match an entry under
  // "platforms".
  return parse_release(res.status, res.body, target_name() + "-" + arch_name(), s.current_version);
}

std::variant<DownloadedFile, std::string> download(const Release& r, const Progress& progress) {
  auto made = unnamed_temporary_file();
  if (auto* e = std::get_if<std::string>(&made)) return *e;
  auto file = std::get<DownloadedFile>(std::move(made));
  FetchOptions o;
  o.total = kDownloadLimit;
  ProgressPacer pacer;
  using std::chrono::steady_clock;
  o.on_start = [&](std::optional<std::uint64_t> total) {
    pacer.start(total, steady_clock::now());
    if (progress.started) progress.started(total);
  };
  o.on_body = [&](std::string_view piece) -> std::optional<std::string> {
    if (!write_all(file.fd(), piece)) return os_error("cannot write the download");
    // Bytes are counted after they are written, so progress does not run ahead of the file. The
    // pacer returns 0 while a report is not yet due.
    if (auto n = pacer.add(piece.size(), steady_clock::now()); n && progress.chunk) progress.chunk(n);
    return std::nullopt;
  };
  auto got = fetch(r.url, o);
  if (auto* e = std::get_if<std::string>(&got)) return *e;
  auto& res = std::get<FetchResult>(got);
  if (res.status != 200) return "the download answered " + std::to_string(res.status);
  // Reports the remainder before `finished`, so the chunks add up to the bytes received even if
  // the last pieces came too quickly for a report of their own.
  if (auto n = pacer.rest(); n && progress.chunk) progress.chunk(n);
  if (progress.finished) progress.finished();
  return file;
}

std::optional<std::string> install(const UpdaterSettings& s, const Release& r, const DownloadedFile& file) {
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) return os_error("cannot read the download");
  const auto size = static_cast<std::size_t>(st.st_size);
  // mmap refuses a length of zero, so an empty download goes to verification as an empty span.
  if (size == 0) return install_verified({}, r.signature, s.public_key, r.version, s.executable);
  // Mapped, not copied into memory of our own: the kernel may drop the file's pages again.
  void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.fd(), 0);
  if (at == MAP_FAILED) return os_error("cannot read the download");
  // The span points into the mapping, so the whole install has to finish before munmap. Mapping
  // from offset 0 also makes the descriptor's position, left at the end by the download,
  // irrelevant.
  auto err = install_verified({static_cast<const std::uint8_t*>(at), size}, r.signature, s.public_key, r.version,
                              s.executable);
  ::munmap(at, size);
  return err;
}

}  // namespace zlm::updater
