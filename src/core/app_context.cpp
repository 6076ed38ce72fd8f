/*
 * Turns the embedded JSON texts, icon bytes and asset table into one AppContext. Required keys are
 * read with at, which throws when they are missing, while optional ones fall back to defaults. A
 * failure leaves as an exception, so the caller never gets a partly filled context.
 */
#include "core/app_context.h"

#include <regex>
#include <stdexcept>

#include "app_config_embed.h"

namespace zlm {

SemVer parse_semver(const std::string& text) {
  // Accepts three numbers without leading zeros and an optional suffix after a hyphen:
  // "1.4.0-beta.2" gives 1, 4, 0 and "beta.2". "01.2.3", "1.2" and "1.2.3+5" are refused.
  static const std::regex re(R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:-([0-9A-Za-z.-]+))?$)");
  std::smatch m;
  if (!std::regex_match(text, m, re)) throw std::runtime_error("version does not parse: " + text);
  // Without a suffix the fourth group is unmatched and its str() is empty, so pre is empty.
  return SemVer{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), m[4].str()};
}

AppContext build_app_context_from(const std::string& app_json, const std::string& settings_json,
                                  std::span<const unsigned char> icon_png, const AssetTable& assets) {
  auto j = nlohmann::json::parse(app_json);
  AppContext c;
  c.identifier = j.at("identifier").get<std::string>();
  c.product_name = j.at("productName").get<std::string>();
  c.version = j.at("version").get<std::string>();
  // The result is dropped; the call is here to throw on a malformed version, since the context
  // keeps the text itself.
  parse_semver(c.version);
  // The build object must exist, but devUrl may be absent; an empty address skips the scheme check
  // below.
  c.dev_url = j.at("build").value("devUrl", "");
  if (!c.dev_url.empty() && c.dev_url.rfind("http://", 0) != 0 && c.dev_url.rfind("https://", 0) != 0)
    throw std::runtime_error("development address does not parse: " + c.dev_url);
  for (const auto& w : j.at("windows")) {
    WindowConfig wc;
    wc.label = w.at("label").get<std::string>();
    // Only label is required for a window; an entry holding nothing else becomes a created,
    // decorated 800 by 600 window showing index.html.
    wc.url = w.value("url", "index.html");
    wc.create = w.value("create", true);
    wc.width = w.value("width", 800.0);
    wc.height = w.value("height", 600.0);
    wc.decorations = w.value("decorations", true);
    wc.title = w.value("title", "");
    c.windows.push_back(wc);
  }
  const auto& plugins = j.at("plugins");
  c.plugin_config = plugins;
  c.deep_link_schemes = plugins.at("deep-link").at("desktop").at("schemes").get<std::vector<std::string>>();
  const auto& up = plugins.at("updater");
  c.updater.endpoints = up.at("endpoints").get<std::vector<std::string>>();
  c.updater.pubkey = up.at("pubkey").get<std::string>();
  c.updater.install_mode = up.at("windows").at("installMode").get<std::string>();
  const auto& pkg = j.at("package");
  c.package.name = pkg.at("productName").get<std::string>();
  // The package version is parsed separately from the top-level one, and nothing here requires the
  // two to match.
  c.package.version = parse_semver(pkg.at("version").get<std::string>());
  c.package.authors = pkg.value("authors", std::vector<std::string>{});
  c.package.description = pkg.value("description", "");
  c.package.crate_name = pkg.value("name", "");
  c.settings = nlohmann::json::parse(settings_json);
  if (icon_png.empty())
    throw std::runtime_error("failed to load the default window icon from the application icon resource");
  // Copies the view, not the bytes, so the icon data must outlive the context.
  c.default_icon_png = icon_png;
  c.assets = assets;
  return c;
}

// Defined only by the test build of the program, to prove that a failure here ends the process
// with code 101.
extern "C" bool zlm_inject_context_failure() __attribute__((weak));

AppContext build_app_context(const AssetTable& assets) {
  // A weak function that is not defined has a null address, so the address is tested before the
  // call.
  if (zlm_inject_context_failure && zlm_inject_context_failure()) throw std::runtime_error("injected failure");
  return build_app_context_from(embedded::kAppJson, embedded::kSettingsJson,
                                {embedded::icon_png(), embedded::icon_png_size()}, assets);
}

}  // namespace zlm
