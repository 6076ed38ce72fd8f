#include "app/commands/shell_commands.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <climits>
#include <fstream>
#include <sstream>

#include "app/commands/errors.h"

namespace zlm::app {

std::vector<bool> paths_exist(const std::vector<std::string>& paths) {
  std::vector<bool> out;
  out.reserve(paths.size());
  for (const auto& p : paths) {
    struct stat st {};
    // A stat failure of whatever cause counts as false, and st_mode is read only after success.
    out.push_back(::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode));
  }
  return out;
}

std::string default_route_interface(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::string line;
  std::getline(in, line);  // header
  std::string best;
  long best_metric = LONG_MAX;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string iface, dest, gateway, flags, refcnt, use, metric, mask;
    if (!(f >> iface >> dest >> gateway >> flags >> refcnt >> use >> metric >> mask)) continue;
    unsigned long fl = std::strtoul(flags.c_str(), nullptr, 16);
    bool up = fl & 0x1;
    // Flags are hexadecimal, so "0003" has the up bit; destination and mask must both be zero,
    // which leaves out subnet routes.
    if (!up || dest != "00000000" || mask != "00000000") continue;
    long m = std::strtol(metric.c_str(), nullptr, 10);
    // Strictly lower, so the earlier of two equal metrics stays; eth0 at 100 beats wlan0 at 600.
    if (m < best_metric) {
      best_metric = m;
      best = iface;
    }
  }
  return best;
}

std::string get_local_ip() {
  std::ifstream f("/proc/net/route");
  std::stringstream buf;
  buf << f.rdbuf();
  std::string iface = default_route_interface(buf.str());
  if (iface.empty()) return "127.0.0.1";

  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return "127.0.0.1";
  std::string found;
  for (ifaddrs* a = list; a && found.empty(); a = a->ifa_next) {
    // The list has an entry per address, and an interface without one has a null ifa_addr.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || iface != a->ifa_name) continue;
    char text[INET_ADDRSTRLEN];
    auto* sin = reinterpret_cast<sockaddr_in*>(a->ifa_addr);
    if (::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) found = text;
  }
  ::freeifaddrs(list);
  return found.empty() ? "127.0.0.1" : found;
}

std::string platform_info() {
#if defined(_WIN32)
  const char* os = "windows";
#elif defined(__APPLE__)
  const char* os = "macos";
#else
  const char* os = "linux";
#endif
#if defined(__x86_64__) || defined(_M_X64)
  const char* arch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  const char* arch = "aarch64";
#elif defined(__i386__)
  const char* arch = "x86";
#else
  const char* arch = "unknown";
#endif
  return std::string(os) + " " + arch;
}

}  // namespace zlm::app
