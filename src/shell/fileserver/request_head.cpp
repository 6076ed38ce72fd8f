/*
 * Reads one request head from a socket by feeding Beast's parser from pending and refilling that
 * buffer with recv until the head is complete. The result is copied into a plain RequestHead, so
 * it outlives the parser. Whatever follows the head stays in pending for the next call on the same
 * connection.
 */
#include "shell/fileserver/request_head.h"

#include <sys/socket.h>

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>

#include <cerrno>
#include <strings.h>

namespace zlm::fileserver {

namespace http = boost::beast::http;

std::optional<std::string> RequestHead::header(std::string_view name) const {
  // Stays empty when no name matches, which differs from a header that is present with an empty
  // value. Names compare without regard to case.
  std::optional<std::string> v;
  for (const auto& [k, val] : headers)
    if (k.size() == name.size() && ::strncasecmp(k.data(), name.data(), k.size()) == 0) v = v ? *v + ", " + val : val;
  return v;
}

std::variant<RequestHead, HeadError> read_head(int fd, std::string& pending, std::size_t limit) {
  http::request_parser<http::empty_body> p;
  p.header_limit(static_cast<std::uint32_t>(limit));
  p.eager(false);  // stop after the head: no request here may carry a body
  char chunk[4096];
  for (;;) {
    boost::beast::error_code ec;
    // Leftover bytes are parsed before the socket is read, so a head that has already arrived in
    // full needs no recv. The parser may consume less than it is given; the rest stays and the
    // next chunk is appended to it.
    std::size_t used = pending.empty() ? 0 : p.put(boost::asio::buffer(pending), ec);
    pending.erase(0, used);
    if (p.is_header_done()) break;
    if (ec == http::error::header_limit) return HeadError::too_large;
    if (ec && ec != http::error::need_more) return HeadError::malformed;
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return HeadError::closed;
    pending.append(chunk, static_cast<std::size_t>(n));
  }
  const auto& m = p.get();
  if (m.version() != 11 && m.version() != 10) return HeadError::malformed;
  // Two Host headers name two sites at once: refused, as the LAN server does.
  if (m.count(http::field::host) > 1) return HeadError::malformed;
  RequestHead r;
  r.method = std::string(m.method_string());
  r.target = std::string(m.target());
  r.http11 = m.version() == 11;
  r.keep_alive = m.keep_alive();
  auto length = p.content_length();
  // "Content-Length: 0" does not count as a body, while any Transfer-Encoding does.
  r.has_body = m.count(http::field::transfer_encoding) > 0 || (length && *length != 0);
  for (const auto& f : m) r.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
  return r;
}

}  // namespace zlm::fileserver
