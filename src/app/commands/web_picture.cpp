#include "app/commands/web_picture.h"

#include <algorithm>
#include <variant>

#include "app/commands/errors.h"
#include "updater/http_client.h"

namespace zlm::app {

namespace {

std::string media_type(std::string_view type) {
  std::string out(type.substr(0, type.find(';')));
  std::erase_if(out, [](char c) { return c == ' ' || c == '\t'; });
  std::ranges::transform(out, out.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return out;
}

// A picture's type, or one that says nothing of what the bytes are: the page tells them by
// their bytes. Any other (a page, a program's data) is not read for the page, so the read is no
// way around other sites' and the network's own rules on who may read what they serve.
bool picture_type(std::string_view type) {
  auto t = media_type(type);
  return t.empty() || t.starts_with("image/") || t == "application/octet-stream" || t == "binary/octet-stream";
}

}  // namespace

WebPicture read_web_picture(std::string_view url, std::size_t max_bytes, const WebPictureLimits& limits) {
  if (!url.starts_with("http://") && !url.starts_with("https://"))
    throw CommandError("not a web address: " + std::string(url));
  updater::FetchOptions o;
  o.headers = {{"User-Agent", "Zelmora"}, {"Accept", "image/*,*/*;q=0.8"}};
  o.total = limits.total;
  o.idle = limits.idle;
  o.max_body = std::min(max_bytes, kWebPictureMaxBytes);
  o.cut_at_max = true;
  // An <img> of the pages may load a picture over plain HTTP from any host; so may this read.
  o.any_http = true;
  auto got = updater::fetch(url, o);
  if (auto* e = std::get_if<std::string>(&got)) throw CommandError("cannot read the picture: " + *e);
  auto& r = std::get<updater::FetchResult>(got);
  if (r.status < 200 || r.status >= 300)
    throw CommandError("cannot read the picture: the server answered " + std::to_string(r.status));
  if (!picture_type(r.content_type)) throw CommandError("not a picture: " + r.content_type);
  return WebPicture{std::move(r.body), r.complete, std::move(r.content_type)};
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  if (std::size_t left = bytes.size() - i) {
    unsigned v = (unsigned char)bytes[i] << 16 | (left == 2 ? (unsigned char)bytes[i + 1] << 8 : 0u);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += left == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace zlm::app
