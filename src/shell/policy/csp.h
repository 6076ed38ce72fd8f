#pragma once
// The content security policy sent with every page of our origin. Scripts only from our own
// origin, so a script injected through content (a song text, a presentation, a remote frame) can
// neither load code from elsewhere nor reach the local files through the listener on its own.
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/services.h"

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
// The same addresses and the LAN port of a run's service settings.
CspSettings csp_settings_of(const ServiceSettings& services);

// The header value. `media_port` is the loopback file listener's port. Addresses that are empty or
// not a plain http(s) origin are left out.
std::string build_csp(std::uint16_t media_port, const CspSettings& settings);

// "https://host[:port]" of an address, or empty when it is not a plain http(s) address.
std::string origin_of(std::string_view url);

}  // namespace zlm::policy
