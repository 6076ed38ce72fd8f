#pragma once
// The self-updater: asks the configured endpoint for a release, downloads its file with progress,
// and installs it only after its minisign signature holds.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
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

std::variant<std::vector<std::uint8_t>, std::string> download(const Release& r, const Progress& progress);

// Verifies and writes over the running program (install_verified).
std::optional<std::string> install(const UpdaterSettings& s, const Release& r, const std::vector<std::uint8_t>& file);

}  // namespace zlm::updater
