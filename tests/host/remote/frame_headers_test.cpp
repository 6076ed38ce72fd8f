/*
 * Checks that FrameHeaders reports the opcode and FIN bit of each WebSocket frame in a byte
 * stream. A small encoder builds the frames, which are joined and fed in pieces of several sizes
 * while a callback collects what is found. The second test has the callback return false to end
 * the feeding early.
 */
#include "remote/frame_headers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zlm::remote;

namespace {

// A frame as RFC 6455 writes it: the length in 7, 16 or 64 bits, masked when a client sends it.
std::string frame(std::uint8_t opcode, bool fin, std::size_t length, bool masked) {
  std::string f;
  f += static_cast<char>((fin ? 0x80 : 0) | opcode);
  const char mask_bit = masked ? static_cast<char>(0x80) : 0;
  if (length < 126) {
    f += static_cast<char>(mask_bit | static_cast<char>(length));
  } else if (length <= 0xffff) {
    f += static_cast<char>(mask_bit | 126);
    for (int shift = 8; shift >= 0; shift -= 8) f += static_cast<char>((length >> shift) & 0xff);
  } else {
    f += static_cast<char>(mask_bit | 127);
    // High byte first: 70000 is 0x11170, written as 00 00 00 00 00 01 11 70.
    for (int shift = 56; shift >= 0; shift -= 8) f += static_cast<char>((length >> shift) & 0xff);
  }
  // The key is written but not applied to the payload, which stays 0x81, a final text frame's
  // first byte, so a miscounted length shows up as extra headers.
  if (masked) f += "\x01\x02\x03\x04";
  return f + std::string(length, '\x81');  // payload bytes that look like headers
}

struct Seen {
  int opcode;
  bool fin;
  bool operator==(const Seen&) const = default;
};

}  // namespace

// However the bytes are cut on their way, every header is found, and none inside a payload.
TEST(FrameHeaders, FindsEachHeaderWhereverTheBytesAreCut) {
  struct Frame {
    std::uint8_t opcode;
    bool fin;
    std::size_t length;
    bool masked;
  };
  // Lengths sit on both sides of each change of form, 125 and 126, 65535 and 65536; empty frames
  // put headers close together.
  const Frame frames[] = {
      {0x1, false, 0, true},    {0x0, false, 0, true},     {0x9, true, 125, true},    {0x0, true, 126, true},
      {0x2, true, 65535, true}, {0xA, true, 0, false},     {0x1, true, 65536, false}, {0x8, true, 2, true},
      {0x1, true, 7, true},     {0x0, false, 70000, true}, {0x0, true, 1, false},
  };
  std::string bytes;
  std::vector<Seen> want;
  for (const auto& f : frames) {
    bytes += frame(f.opcode, f.fin, f.length, f.masked);
    want.push_back({f.opcode, f.fin});
  }
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{13}, std::size_t{4096}, bytes.size()}) {
    SCOPED_TRACE(piece);
    // One parser per piece size, kept across the feeds because a header or payload may span
    // several.
    FrameHeaders headers;
    std::vector<Seen> seen;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
      EXPECT_TRUE(headers.feed(p, std::min(piece, bytes.size() - at), [&](const FrameHeader& h) {
        seen.push_back({h.opcode, h.fin});
        return true;
      }));
    }
    EXPECT_EQ(seen, want);
  }
}

TEST(FrameHeaders, StopsAtTheFirstHeaderRefused) {
  const std::string bytes = frame(0x9, true, 4, true) + frame(0x9, true, 4, true) + frame(0x9, true, 4, true);
  FrameHeaders headers;
  int calls = 0;
  // True for the first header, false for the second, so the third must go unreported.
  EXPECT_FALSE(headers.feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                            [&](const FrameHeader&) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
}
