#include "updater/updater.h"

#include "updater/http_client.h"

namespace zlm::updater {

std::variant<Release, NoUpdate, std::string> check(const UpdaterSettings& s, std::chrono::milliseconds timeout,
                                                   const std::vector<std::pair<std::string, std::string>>& headers) {
  if (s.endpoint.empty()) return std::string("no update endpoint is configured");
  FetchOptions o;
  o.headers = headers;
  o.headers.emplace_back("Accept", "application/json");
  o.total = timeout;
  o.max_body = 1u << 20;
  auto r = fetch(fill_endpoint(s.endpoint, target_name(), arch_name(), s.current_version), o);
  if (auto* e = std::get_if<std::string>(&r)) return *e;
  const auto& res = std::get<FetchResult>(r);
  return parse_release(res.status, res.body, target_name() + "-" + arch_name(), s.current_version);
}

std::variant<std::vector<std::uint8_t>, std::string> download(const Release& r, const Progress& progress) {
  FetchOptions o;
  o.on_start = progress.started;
  o.on_chunk = progress.chunk;
  auto got = fetch(r.url, o);
  if (auto* e = std::get_if<std::string>(&got)) return *e;
  auto& res = std::get<FetchResult>(got);
  if (res.status != 200) return "the download answered " + std::to_string(res.status);
  if (progress.finished) progress.finished();
  return std::vector<std::uint8_t>(res.body.begin(), res.body.end());
}

std::optional<std::string> install(const UpdaterSettings& s, const Release& r, const std::vector<std::uint8_t>& file) {
  return install_verified(file, r.signature, s.public_key, r.version, s.executable);
}

}  // namespace zlm::updater
