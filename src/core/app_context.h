#pragma once
// The application context: fixed build-time configuration, package information, the default
// window icon and the asset table. Built once at start on a thread of its own.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/assets.h"

namespace zlm {

struct WindowConfig {
  std::string label;
  std::string url;
  bool create = true;
  double width = 800;
  double height = 600;
  bool decorations = true;
  std::string title;  // empty: the shell's default
};

struct SemVer {
  int major = 0, minor = 0, patch = 0;
  std::string pre;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::vector<std::string> authors;
  std::string description;
  std::string crate_name;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;
  std::string install_mode;
};

struct AppContext {
  std::string identifier;
  std::string product_name;
  std::string version;
  std::string dev_url;
  std::vector<WindowConfig> windows;
  std::vector<std::string> deep_link_schemes;
  UpdaterConfig updater;
  PackageInfo package;
  nlohmann::json plugin_config;  // facility configuration as handed to each facility
  nlohmann::json settings;       // build settings (app-config/settings.json)
  std::span<const unsigned char> default_icon_png;
  AssetTable assets;
};

// Parses the embedded configuration; throws std::runtime_error when a value does not parse.
AppContext build_app_context(const AssetTable& assets);

// The same from given texts (tests).
AppContext build_app_context_from(const std::string& app_json, const std::string& settings_json,
                                  std::span<const unsigned char> icon_png, const AssetTable& assets);

SemVer parse_semver(const std::string& text);

}  // namespace zlm
