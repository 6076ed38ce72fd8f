/*
 * Builds the service settings from the build's JSON, applies replacements to them and picks out
 * the values the pages receive. One table, kTextKeys, ties each text key to its field, and both
 * the first load and the overrides go through it. The load tolerates odd input, while the
 * overrides refuse it with a message.
 */
#include "core/services.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace zlm {

namespace {

std::string text_of(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Pairs a JSON key with a pointer to the member it fills, so a new text setting needs a field and
// a table row, not another branch.
struct TextKey {
  const char* name;
  std::string ServiceSettings::*field;
};
constexpr TextKey kTextKeys[] = {
    {"cloudBackendUrl", &ServiceSettings::cloud_backend_url},
    {"cloudPublishableKey", &ServiceSettings::cloud_publishable_key},
    {"dataServerUrl", &ServiceSettings::data_server_url},
    {"websiteUrl", &ServiceSettings::website_url},
    {"captchaSiteKey", &ServiceSettings::captcha_site_key},
    {"captchaScriptUrl", &ServiceSettings::captcha_script_url},
    {"updateEndpoint", &ServiceSettings::update_endpoint},
    {"updatePubkey", &ServiceSettings::update_pubkey},
};

}  // namespace

ServiceSettings service_settings_from(const nlohmann::json& settings, const std::string& update_endpoint,
                                      const std::string& update_pubkey, std::uint16_t lan_port) {
  ServiceSettings s;
  // An absent key keeps the field's default, but a key present with a value that is not a string
  // sets the field to empty, through text_of.
  if (settings.is_object())
    for (const auto& k : kTextKeys)
      if (settings.contains(k.name)) s.*k.field = text_of(settings, k.name);
  // Assigned after the loop, so the arguments win over "updateEndpoint" and "updatePubkey" in the
  // JSON.
  s.update_endpoint = update_endpoint;
  s.update_pubkey = update_pubkey;
  // Port 0 means none given and leaves kDefaultLanPort.
  if (lan_port) s.lan_port = lan_port;
  return s;
}

std::optional<std::string> apply_service_overrides(ServiceSettings& s, const nlohmann::json& overrides) {
  if (!overrides.is_object()) return "the service settings must be a JSON object";
  // Changes gather in a copy that replaces `s` only after every key has passed, so a refusal
  // halfway leaves `s` as it was.
  ServiceSettings next = s;
  for (const auto& [key, value] : overrides.items()) {
    const TextKey* text = nullptr;
    for (const auto& k : kTextKeys)
      if (key == k.name) text = &k;
    if (text) {
      if (!value.is_string()) return "\"" + key + "\" must be a text";
      next.*text->field = value.get<std::string>();
    } else if (key == "captchaTimeoutMs") {
      // The type test comes first because get throws on a value that is not a number. It refuses
      // 1.5 and also 15.0, which is stored as a float; the range test then makes the conversion to
      // unsigned lossless.
      if (!value.is_number_integer() || value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > 600'000)
        return "\"captchaTimeoutMs\" must be a whole number of milliseconds up to 600000";
      next.captcha_timeout_ms = value.get<unsigned>();
    } else if (key == "usageCheckMs") {
      if (!value.is_number_integer() || value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > 3'600'000)
        return "\"usageCheckMs\" must be a whole number of milliseconds up to 3600000";
      next.usage_check_ms = value.get<unsigned>();
    } else {
      return "unknown service setting \"" + key + "\"";
    }
  }
  s = std::move(next);
  return std::nullopt;
}

std::optional<std::string> apply_service_overrides_file(ServiceSettings& s, const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return "cannot read " + path;
  std::stringstream text;
  text << f.rdbuf();
  // The false argument makes a syntax error return a discarded value instead of throwing.
  auto j = nlohmann::json::parse(text.str(), nullptr, false);
  if (j.is_discarded()) return path + " is no JSON";
  if (auto err = apply_service_overrides(s, j)) return path + ": " + *err;
  return std::nullopt;
}

nlohmann::json page_service_globals(const ServiceSettings& s) {
  return {
      {"cloudBackendUrl", s.cloud_backend_url},
      {"cloudPublishableKey", s.cloud_publishable_key},
      {"dataServerUrl", s.data_server_url},
      {"websiteUrl", s.website_url},
      {"captchaSiteKey", s.captcha_site_key},
      {"appleSignInAvailable", false},
      {"lanPort", s.lan_port},
      {"usageCheckMs", s.usage_check_ms},
  };
}

}  // namespace zlm
