#pragma once
// The content security policy sent with every page of our origin. Scripts only from our own
// origin, so a script injected through content (a song text, a presentation, a remote frame) can
// neither load code from elsewhere nor reach the local files through the listener on its own.
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace zlm::policy {

struct CspSettings {
  std::string page_origin = "zlm://localhost";
  std::string cloud_backend_url;           // https://…; its realtime channel uses the wss:// form
  std::string data_server_url;             // song database, instrumentals, counters
  std::string website_url;                 // product site images
  std::uint16_t local_server_port = 7878;  // the LAN server's captcha and sign-in pages on loopback
};

// Reads "cloudBackendUrl", "dataServerUrl" and "websiteUrl" of app-config/settings.json.
CspSettings csp_settings_from_json(const nlohmann::json& settings);

// The header value. `media_port` is the loopback file listener's port. Addresses that are empty or
// not a plain http(s) origin are left out.
std::string build_csp(std::uint16_t media_port, const CspSettings& settings);

// "https://host[:port]" of an address, or empty when it is not a plain http(s) address.
std::string origin_of(std::string_view url);

}  // namespace zlm::policy
