/*
 * Builds the text of the content security policy header from the configured service addresses.
 * Either settings reader takes the addresses as they stand; build_csp then cuts each down to a
 * bare origin with origin_of, and one that does not pass becomes an empty string that add drops.
 * The remaining origins go into source lists, which directive turns into text and build_csp joins
 * into one line. Nothing here keeps state, so the result depends on the arguments alone.
 */
#include "shell/policy/csp.h"

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zlm::policy {

namespace {
// Origins are pasted into the header unescaped, where a space starts a new source and ";" a new
// directive, so neither may pass as part of a host.
bool host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// A missing key and a value that is not text both read as empty, so a wrongly typed setting costs
// its source instead of throwing.
std::string text_of(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void add(std::vector<std::string>& list, const std::string& source) {
  if (!source.empty()) list.push_back(source);
}

std::string directive(std::string_view name, const std::vector<std::string>& sources) {
  std::string d(name);
  for (const auto& s : sources) d += " " + s;
  return d;
}
}  // namespace

std::string origin_of(std::string_view url) {
  std::string_view scheme;
  if (url.substr(0, 8) == "https://")
    scheme = "https://";
  else if (url.substr(0, 7) == "http://")
    scheme = "http://";
  else
    return {};
  std::string_view rest = url.substr(scheme.size());
  auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  // The first colon splits host and port: "user:pw@host" leaves "pw@host" as the port, which fails
  // the digit check, and "[::1]" leaves "[" as the host, which host_char refuses.
  auto colon = authority.find(':');
  std::string_view host = authority.substr(0, colon);
  if (host.empty()) return {};
  for (char c : host)
    if (!host_char(c)) return {};
  if (colon != std::string_view::npos) {
    std::string_view port = authority.substr(colon + 1);
    // At most five digits keeps the sum below at 99999 or less, so it cannot overflow before the
    // range check.
    if (port.empty() || port.size() > 5) return {};
    unsigned value = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return {};
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return {};
  }
  return std::string(scheme) + std::string(authority);
}

CspSettings csp_settings_from_json(const nlohmann::json& settings) {
  CspSettings s;
  if (!settings.is_object()) return s;
  // Only the three addresses are read; page_origin and local_server_port keep their defaults.
  s.cloud_backend_url = text_of(settings, "cloudBackendUrl");
  s.data_server_url = text_of(settings, "dataServerUrl");
  s.website_url = text_of(settings, "websiteUrl");
  return s;
}

CspSettings csp_settings_of(const ServiceSettings& services) {
  CspSettings s;
  s.cloud_backend_url = services.cloud_backend_url;
  s.data_server_url = services.data_server_url;
  s.website_url = services.website_url;
  s.local_server_port = services.lan_port;
  return s;
}

std::string build_csp(std::uint16_t media_port, const CspSettings& settings) {
  // Two sources in one string; directive separates entries with spaces anyway, so the pair counts
  // as one list entry.
  const std::string self = "'self' " + settings.page_origin;
  const std::string media = "http://127.0.0.1:" + std::to_string(media_port);
  const std::string lan_port = std::to_string(settings.local_server_port);
  const std::vector<std::string> lan{"http://localhost:" + lan_port, "http://127.0.0.1:" + lan_port};
  const std::string cloud = origin_of(settings.cloud_backend_url);
  std::string cloud_ws;
  if (!cloud.empty())
    cloud_ws = (cloud.rfind("https://", 0) == 0 ? "wss://" + cloud.substr(8) : "ws://" + cloud.substr(7));
  const std::string data = origin_of(settings.data_server_url);
  const std::string site = origin_of(settings.website_url);

  // Web links of the media library: images and videos shown from any web address. A page talks
  // only to the configured services: a script that got in could otherwise send what it reads
  // (the session, the songs) anywhere.
  const std::vector<std::string> web{"http:", "https:"};
  std::vector<std::string> connect{self, media, lan[0], lan[1], "blob:", "data:"};
  add(connect, cloud);
  add(connect, cloud_ws);
  add(connect, data);
  std::vector<std::string> img{self, media, "blob:", "data:"};
  add(img, cloud);
  add(img, data);
  add(img, site);
  std::vector<std::string> mediasrc{self, media, "blob:", "data:"};
  add(mediasrc, data);
  for (auto* list : {&img, &mediasrc}) list->insert(list->end(), web.begin(), web.end());

  std::vector<std::string> parts{
      directive("default-src", {self}),
      // wasm-unsafe-eval lets the PDF renderer compile its WebAssembly decoders; it allows no eval.
      directive("script-src", {self, "'wasm-unsafe-eval'"}),
      directive("worker-src", {self, "blob:"}),
      directive("style-src", {self, "'unsafe-inline'"}),
      directive("img-src", img),
      directive("media-src", mediasrc),
      directive("font-src", {self, "data:"}),
      directive("connect-src", connect),
      directive("frame-src", {self, lan[0], lan[1]}),
      directive("object-src", {"'none'"}),
      directive("base-uri", {"'self'"}),
      directive("form-action", {"'self'"}),
  };
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += "; ";
    out += p;
  }
  return out;
}

}  // namespace zlm::policy
