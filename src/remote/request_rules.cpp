/*
 * Decides from request headers and the machine's interface addresses whether a request belongs to
 * this server's own pages. host_name splits a Host value strictly, and both Host checks lower-case
 * its result and parse it as an address, so a name other than localhost is refused without a DNS
 * lookup. The Origin and PIN-check rules only compare text. Nothing here keeps state; the caller
 * passes in the address list.
 */
#include "remote/request_rules.h"

#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace zlm::remote {

std::vector<IpAddr> local_addresses() {
  std::vector<IpAddr> out;
  ifaddrs* list = nullptr;
  // On failure the list is empty, and with it host_is_ours accepts only localhost and loopback
  // addresses.
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr) continue;
    IpAddr a;
    if (i->ifa_addr->sa_family == AF_INET) {
      auto* s = reinterpret_cast<sockaddr_in*>(i->ifa_addr);
      std::memcpy(a.bytes.data(), &s->sin_addr, 4);
    } else if (i->ifa_addr->sa_family == AF_INET6) {
      auto* s = reinterpret_cast<sockaddr_in6*>(i->ifa_addr);
      a.v6 = true;
      std::memcpy(a.bytes.data(), &s->sin6_addr, 16);
    } else {
      continue;
    }
    out.push_back(a);
  }
  freeifaddrs(list);
  return out;
}

static std::string lower(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// "name", "name:port", "[v6]" or "[v6]:port" → the name without brackets; empty if malformed.
static std::string host_name(std::string_view host) {
  if (host.empty()) return {};
  if (host.front() == '[') {
    auto close = host.find(']');
    if (close == std::string_view::npos) return {};
    auto rest = host.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return {};
    return std::string(host.substr(1, close - 1));
  }
  auto colon = host.find(':');
  // Two colons without brackets, as in ::1, are refused because the port could not be told from
  // the address.
  if (colon != std::string_view::npos && host.find(':', colon + 1) != std::string_view::npos) return {};
  auto name = host.substr(0, colon);
  if (colon != std::string_view::npos) {
    auto port = host.substr(colon + 1);
    if (port.empty() || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) return {};
  }
  return std::string(name);
}

bool host_is_ours(std::string_view host, const std::vector<IpAddr>& local) {
  auto name = lower(host_name(host));
  if (name.empty()) return false;
  if (name == "localhost") return true;
  auto ip = IpAddr::parse(name);
  if (!ip) return false;
  if (ip->is_loopback()) return true;
  return std::find(local.begin(), local.end(), *ip) != local.end();
}

bool host_is_loopback_port(std::string_view host, std::uint16_t port) {
  auto name = lower(host_name(host));
  if (name.empty()) return false;
  // host_name checked the form: what follows the name (or "]") is ":digits".
  auto colon = host.rfind(':');
  // A Host without a port is refused. In [::1] the last colon lies inside the brackets, so it is
  // not taken for the start of a port; [::1]:7878 passes when `port` is 7878.
  if (colon == std::string_view::npos || (host.front() == '[' && colon < host.find(']'))) return false;
  if (host.substr(colon + 1) != std::to_string(port)) return false;
  if (name == "localhost") return true;
  auto ip = IpAddr::parse(name);
  return ip && ip->is_loopback();
}

bool origin_allowed(std::string_view origin, std::string_view host) {
  if (origin.empty()) return true;
  // Scheme, name and port must all match, so an https page or one on another port of the same host
  // is refused.
  return lower(origin) == "http://" + lower(host);
}

bool pin_check_from_phone_page(std::string_view check_header, std::string_view fetch_site,
                               std::string_view fetch_dest) {
  if (check_header != "1") return false;
  if (lower(fetch_site) == "cross-site" || lower(fetch_site) == "same-site") return false;
  return fetch_dest.empty() || lower(fetch_dest) == "empty";
}

}  // namespace zlm::remote
