#pragma once
// The shell's own small commands.
#include <string>
#include <string_view>
#include <vector>

namespace zlm::app {

// For each path, whether it names an existing regular file (links followed).
std::vector<bool> paths_exist(const std::vector<std::string>& paths);

// The interface of the default route in the text of /proc/net/route (lowest metric wins), or "".
std::string default_route_interface(std::string_view proc_net_route);

// The IPv4 address of the default-route interface, or "127.0.0.1".
std::string get_local_ip();

// "<os> <architecture>" of this build, e.g. "linux x86_64".
std::string platform_info();

}  // namespace zlm::app
