#pragma once
// The self-updater: asks the configured endpoint for a release, downloads its file with progress,
// and installs it only after its minisign signature holds.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "updater/release.h"

namespace zlm::updater {

struct UpdaterSettings {
  std::string endpoint;  // with {{target}}, {{arch}} and {{current_version}}
  std::string public_key;
  std::string current_version;
  std::string executable;  // the running program's file, replaced by an install
};

std::variant<Release, NoUpdate, std::string> check(const UpdaterSettings& s, std::chrono::milliseconds timeout,
                                                   const std::vector<std::pair<std::string, std::string>>& headers);

struct Progress {
  std::function<void(std::optional<std::uint64_t>)> started;
  std::function<void(std::size_t)> chunk;
  std::function<void()> finished;
};

// The downloaded file: written to an unnamed file of the temporary folder as it arrives (never
// held in memory), gone once this closes it, a crash included.
class DownloadedFile {
 public:
  explicit DownloadedFile(int fd) : fd_(fd) {}
  DownloadedFile(DownloadedFile&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  DownloadedFile& operator=(DownloadedFile&&) = delete;
  ~DownloadedFile();
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The whole download may take an hour (a church's slow line), each read of it a minute.
inline constexpr std::chrono::minutes kDownloadLimit{60};

std::variant<DownloadedFile, std::string> download(const Release& r, const Progress& progress);

// Verifies and writes over the running program (install_verified).
std::optional<std::string> install(const UpdaterSettings& s, const Release& r, const DownloadedFile& file);

}  // namespace zlm::updater
