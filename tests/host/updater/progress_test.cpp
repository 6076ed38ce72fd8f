// How often a download reports: by the pacer's own clock, and a release served in one-byte chunks
// over loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <boost/asio.hpp>

#include "updater/progress.h"
#include "updater/updater.h"

using namespace zlm::updater;
using namespace std::chrono_literals;

TEST(ProgressPacer, ReportsEachWholePercentOrAfter100msAndLosesNoByte) {
  // Each row feeds the pacer pieces at a made-up pace and bounds how often it may report. In the
  // last row 4000 bytes come after the announced 1000, and those must not count as further
  // percents.
  struct Row {
    const char* what;
    std::optional<std::uint64_t> total;
    std::uint64_t pieces, piece;
    std::chrono::microseconds every;
    std::uint64_t most_reports;  // the bound: 100 percents + one per 100 ms + the end
  } rows[] = {
      {"a million one-byte chunks in a second", 1'000'000, 1'000'000, 1, 1us, 100 + 10 + 1},
      {"the same with no length announced", std::nullopt, 1'000'000, 1, 1us, 10 + 1},
      {"a slow line: a chunk each 10 ms", 64 * 1024, 64, 1024, 10'000us, 100 + 7 + 1},
      {"a body longer than announced", 1000, 5000, 1, 1us, 100 + 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    ProgressPacer p;
    // The time points are made up and passed in, so a simulated second costs no waiting.
    const std::chrono::steady_clock::time_point t0{};
    p.start(r.total, t0);
    std::uint64_t reports = 0, reported = 0;
    auto at = t0;
    for (std::uint64_t i = 0; i < r.pieces; ++i) {
      at += r.every;
      // A result of 0 means the bytes are held back; otherwise it is the number gathered since the
      // last report.
      if (auto n = p.add(r.piece, at)) {
        ++reports;
        reported += n;
      }
    }
    // Hands out what add still holds, so the sum below can match the bytes fed in.
    if (auto n = p.rest()) {
      ++reports;
      reported += n;
    }
    EXPECT_EQ(reported, r.pieces * r.piece);
    EXPECT_LE(reports, r.most_reports);
    EXPECT_GT(reports, 1u);
  }
  // Without a percent crossed, nothing before 100 ms.
  ProgressPacer p;
  const std::chrono::steady_clock::time_point t0{};
  p.start(1'000'000, t0);
  // One percent of 1'000'000 is 10'000 bytes, so 10 bytes cross none and wait. At 100 ms both tens
  // come out together as 20.
  EXPECT_EQ(p.add(10, t0 + 99ms), 0u);
  EXPECT_EQ(p.add(10, t0 + 100ms), 20u);
  EXPECT_EQ(p.add(10'000, t0 + 101ms), 10'000u);  // one percent more
  EXPECT_EQ(p.rest(), 0u);
}

namespace {

// Serves one release of `size` bytes in chunks of one byte (chunked transfer encoding).
struct OneByteChunks {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acc{io, {boost::asio::ip::address_v4::loopback(), 0}};
  std::thread t;
  explicit OneByteChunks(std::size_t size) {
    t = std::thread([this, size] {
      boost::system::error_code ec;
      boost::asio::ip::tcp::socket s(io);
      acc.accept(s, ec);
      if (ec) return;
      boost::asio::streambuf req;
      boost::asio::read_until(s, req, "\r\n\r\n", ec);
      std::string body = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
      // A chunk is its size in hex, a line end, the data and a line end; here 6 bytes carry one
      // byte of body. The chunk of size 0 ends the body.
      for (std::size_t i = 0; i < size; ++i) body += "1\r\nx\r\n";
      body += "0\r\n\r\n";
      boost::asio::write(s, boost::asio::buffer(body), ec);
      s.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    });
  }
  std::string url() { return "http://127.0.0.1:" + std::to_string(acc.local_endpoint().port()) + "/release"; }
  ~OneByteChunks() {
    // The thread ends after its one connection, so a test has to connect before this object goes.
    if (t.joinable()) t.join();
  }
};

}  // namespace

TEST(ProgressPacer, AReleaseInOneByteChunksSendsFewEvents) {
  constexpr std::size_t kSize = 200'000;
  OneByteChunks srv(kSize);
  Release rel;
  rel.url = srv.url();
  std::atomic<std::size_t> events{0}, bytes{0};
  Progress pr{nullptr, [&](std::size_t n) { ++events, bytes += n; }, nullptr};
  const auto t0 = std::chrono::steady_clock::now();
  auto got = download(rel, pr);
  // Elapsed time in units of 100 ms: a download of 0.35 s gives 3.5, so at most 5 events pass the
  // bound below.
  const double tenths = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() * 10;
  ASSERT_TRUE(std::holds_alternative<DownloadedFile>(got)) << std::get<std::string>(got);
  EXPECT_EQ(bytes.load(), kSize);
  // No length is announced: one event per 100 ms at most, and the last.
  EXPECT_LE(events.load(), tenths + 2) << "in " << tenths / 10 << " s";
}
