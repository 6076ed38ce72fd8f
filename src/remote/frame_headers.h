#pragma once
// The frames a phone sends, found in its bytes as they pass (RFC 6455: a header of 2 to 14 bytes,
// the payload's length in it, then the payload). The WebSocket layer answers pings and reads empty
// continuation frames inside one read of its own; this sees each frame as its header comes, so
// each one can be counted. Pure: fed bytes, it names the headers.
#include <array>
#include <cstddef>
#include <cstdint>

namespace zlm::remote {

struct FrameHeader {
  std::uint8_t opcode = 0;  // 0 continuation, 1 text, 2 binary, 8 and up control
  bool fin = false;
  bool data() const { return opcode == 1 || opcode == 2; }
  bool continuation() const { return opcode == 0; }
};

class FrameHeaders {
 public:
  // Walks `n` bytes, calling `on_frame(FrameHeader)` as each header completes; stops and answers
  // false at the first call that does.
  template <class OnFrame>
  bool feed(const unsigned char* p, std::size_t n, OnFrame&& on_frame) {
    while (n) {
      if (payload_left_) {
        const std::size_t k = payload_left_ < n ? static_cast<std::size_t>(payload_left_) : n;
        p += k;
        n -= k;
        payload_left_ -= k;
        continue;
      }
      head_[have_++] = *p++;
      --n;
      if (have_ == 2) {
        const unsigned len7 = head_[1] & 0x7f;
        need_ = 2 + (len7 == 126 ? 2 : len7 == 127 ? 8 : 0) + ((head_[1] & 0x80) ? 4 : 0);
      }
      if (have_ < need_) continue;
      const unsigned len7 = head_[1] & 0x7f;
      std::uint64_t len = len7;
      if (len7 >= 126) {
        len = 0;
        for (std::size_t i = 2; i < (len7 == 126 ? 4u : 10u); ++i) len = len << 8 | head_[i];
      }
      const FrameHeader h{static_cast<std::uint8_t>(head_[0] & 0x0f), (head_[0] & 0x80) != 0};
      have_ = 0;
      need_ = 2;
      payload_left_ = len;
      if (!on_frame(h)) return false;
    }
    return true;
  }

 private:
  std::array<unsigned char, 14> head_{};
  std::size_t have_ = 0, need_ = 2;
  std::uint64_t payload_left_ = 0;
};

}  // namespace zlm::remote
