#pragma once
// Reads the first bytes of a picture by web address for the pages: most sites let no other page
// read their pictures, so the page's own read of one fails where its <img> would draw it.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace zlm::app {

// The most a page may ask for; church pictures that are judged whole (SVG) are smaller.
inline constexpr std::size_t kWebPictureMaxBytes = 1u << 20;

struct WebPictureLimits {
  std::chrono::milliseconds total{15'000};  // the whole read, redirects included
  std::chrono::milliseconds idle{10'000};   // no byte for this long ends it
};

struct WebPicture {
  std::string bytes;
  bool complete = true;  // false: the body was longer and only its first bytes were read
  std::string type;      // the response's content type, as sent
};

// The body of `read_web_picture`: GET `url` (http or https; https with certificate checks),
// following redirects under the same rule, and keep at most `max_bytes` (capped at
// kWebPictureMaxBytes) of a 2xx answer whose type is a picture's or says nothing specific.
// Blocking. Throws CommandError with the error text (a refused address, a failed or slow read,
// an error status, a type that is no picture's); a longer body is no error.
WebPicture read_web_picture(std::string_view url, std::size_t max_bytes, const WebPictureLimits& limits);

// Standard base64 with padding.
std::string base64_encode(std::string_view bytes);

}  // namespace zlm::app
