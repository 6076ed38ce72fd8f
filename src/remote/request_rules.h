#pragma once
// Which browser requests the phone server takes for its own: a page of another origin (a hostile
// site, or one reached through DNS rebinding) must not check PINs or open a phone connection.
#include <cstdint>
#include <string_view>
#include <vector>

#include "remote/remote_state.h"

namespace zlm::remote {

// The addresses of this machine's interfaces, loopback included.
std::vector<IpAddr> local_addresses();

// The request's Host names this machine: "localhost" or one of `local`, with or without a port.
bool host_is_ours(std::string_view host, const std::vector<IpAddr>& local);

// The request's Host is this machine's loopback ("localhost", 127.0.0.0/8 or [::1]) with the
// server's own port: what the sign-in routes answer. Any other name, or none, may be a page that
// reached the port through DNS rebinding.
bool host_is_loopback_port(std::string_view host, std::uint16_t port);

// No Origin (not a browser page) or the page's own origin, "http://" + Host.
bool origin_allowed(std::string_view origin, std::string_view host);

// The header the phone page sends with its PIN checks. A foreign page's <img> or <script> cannot
// send a header, and a foreign fetch that adds one needs a preflight this server never grants.
inline constexpr std::string_view kPinCheckHeader = "X-Phone-Remote";

// A PIN check the phone page itself sent: our header, and no fetch metadata naming another site or
// a subresource (image, script).
bool pin_check_from_phone_page(std::string_view check_header, std::string_view fetch_site, std::string_view fetch_dest);

// The phone page's own policy: its inline script and style, our fonts, and its own server.
inline constexpr std::string_view kPhonePagePolicy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; font-src 'self'; "
    "img-src 'self' data:; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

}  // namespace zlm::remote
