#pragma once
// The online services of one run: the backend, data server, product site and captcha settings of
// the build, the LAN port the sign-in pages are served on and the update endpoint and key. The
// pages, the content security policy and the LAN server all read them from here, so a test run
// that replaces them changes every user at once.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace zlm {

inline constexpr std::uint16_t kDefaultLanPort = 7878;

struct ServiceSettings {
  std::string cloud_backend_url;
  std::string cloud_publishable_key;
  std::string data_server_url;
  std::string website_url;
  std::string captcha_site_key;
  // Loaded by the captcha page; the provider's explicit-render script with `go` as its callback.
  std::string captcha_script_url = "https://challenges.cloudflare.com/turnstile/v0/api.js?render=explicit&onload=go";
  unsigned captcha_timeout_ms = 15000;
  // A test run's pace for the usage report's checks, first one included (0: a minute, then hourly).
  unsigned usage_check_ms = 0;
  std::uint16_t lan_port = kDefaultLanPort;
  std::string update_endpoint;  // with {{target}}, {{arch}} and {{current_version}}
  std::string update_pubkey;    // base64 of a minisign public-key file
};

// From app-config/settings.json ("cloudBackendUrl", "cloudPublishableKey", "dataServerUrl",
// "websiteUrl", "captchaSiteKey") and the updater's configured endpoint and key.
ServiceSettings service_settings_from(const nlohmann::json& settings, const std::string& update_endpoint,
                                      const std::string& update_pubkey, std::uint16_t lan_port);

// Applies a test run's replacement object: the keys above plus "captchaScriptUrl",
// "captchaTimeoutMs", "usageCheckMs", "updateEndpoint" and "updatePubkey". Returns why it is refused (not an
// object, an unknown key, a value of the wrong type); nothing changes then.
std::optional<std::string> apply_service_overrides(ServiceSettings& s, const nlohmann::json& overrides);

// Reads and applies such a file; the error text when it cannot be read or is refused.
std::optional<std::string> apply_service_overrides_file(ServiceSettings& s, const std::string& path);

// What every page receives in its bootstrap globals (the page makes "http://localhost:<lanPort>" of the port).
nlohmann::json page_service_globals(const ServiceSettings& s);

}  // namespace zlm
