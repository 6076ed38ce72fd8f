#pragma once
// One request head of the file listener, read from its socket with Beast's parser under a size
// limit. The listener's one file that includes Beast, so the rest of it builds without.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zlm::fileserver {

struct RequestHead {
  std::string method, target;
  bool http11 = true;
  bool keep_alive = false;
  bool has_body = false;  // a Transfer-Encoding, or a Content-Length other than 0
  std::vector<std::pair<std::string, std::string>> headers;

  // Repeated headers are joined with ", ", so a doubled Origin or Range never passes as one.
  std::optional<std::string> header(std::string_view name) const;
};

enum class HeadError {
  closed,     // the peer went away (or the idle time ran out) before a whole head came
  malformed,  // answer 400
  too_large,  // answer 431
};

// Reads from the blocking socket `fd` until one head is complete. Bytes past the head stay in
// `pending`, where the next call starts.
std::variant<RequestHead, HeadError> read_head(int fd, std::string& pending, std::size_t limit);

}  // namespace zlm::fileserver
