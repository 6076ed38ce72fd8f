// Load client for the LAN server: 50 phones on loopback. Measures the time from
// remote_push_state to receipt on every phone (small deltas and ~1 MB full states) and
// phone connections per second through the PIN check.
// Usage: remote_bench [phones=50] [deltas=500] [full_states=20] [connections=1000]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "remote/lan_server.h"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace zlm::remote;

namespace {

// Discards each event the state emits, so the times below hold no work of a console receiving
// them.
struct NullSink : zlm::EventSink {
  void emit(const std::string&, const nlohmann::json&) override {}
  void emit_to(const std::string&, const std::string&, const nlohmann::json&) override {}
};

// Binding to port 0 lets the kernel pick an unused port. The acceptor closes on return, which
// leaves the number for the server to bind.
std::uint16_t free_port() {
  net::io_context io;
  tcp::acceptor a(io, tcp::endpoint(net::ip::address_v4::loopback(), 0));
  return a.local_endpoint().port();
}

// Takes its samples by value because it sorts them, in microseconds, and prints milliseconds. The
// list must hold at least one sample, as both the clamp and back() rely on it.
void report(const char* what, std::vector<double> us) {
  std::sort(us.begin(), us.end());
  // The index is q times the count, cut to a whole number and held to the last entry: of 500
  // samples p99 is entry 495, of 20 it is entry 19, the same as the maximum.
  auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<std::size_t>(q * us.size()))]; };
  std::printf("%-28s n=%zu  p50=%.3f ms  p99=%.3f ms  max=%.3f ms\n", what, us.size(), at(0.50) / 1000, at(0.99) / 1000,
              us.back() / 1000);
}

}  // namespace

int main(int argc, char** argv) {
  const int phones = argc > 1 ? std::atoi(argv[1]) : 50;
  const int deltas = argc > 2 ? std::atoi(argv[2]) : 500;
  const int fulls = argc > 3 ? std::atoi(argv[3]) : 20;
  const int conns = argc > 4 ? std::atoi(argv[4]) : 1000;

  auto st = new_remote_state(std::make_shared<NullSink>(), BroadcastChannel::create(kStateChannelCapacity));
  LanServerOptions opt;
  opt.port = free_port();
  opt.log = [](bool, const std::string&) {};
  LanServer server(st, zlm::AssetTable(), opt);
  server.start();
  // The phones' connect has no error code and would throw, ending the process, if nothing were
  // listening yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string pin = st->get_pin().get<std::string>();
  const std::string target = "/ws?pin=" + pin;

  const int total = deltas + fulls;
  std::vector<Clock::time_point> pushed(total);
  // Each phone writes just its own row, so the rows need no lock; they are read after the phones'
  // threads are joined.
  std::vector<std::vector<Clock::time_point>> got(phones, std::vector<Clock::time_point>(total));
  std::vector<std::atomic<int>> received(total);
  std::atomic<int> ready{0};
  std::vector<std::thread> ts;
  for (int p = 0; p < phones; ++p)
    ts.emplace_back([&, p] {
      net::io_context io;
      websocket::stream<tcp::socket> ws(io);
      ws.next_layer().connect({net::ip::address_v4::loopback(), opt.port});
      ws.next_layer().set_option(tcp::no_delay(true));
      ws.handshake("127.0.0.1", target);
      // A full state is slightly over 1 MB with its number in front; a message above this limit
      // would fail the read.
      ws.read_message_max(8 * 1024 * 1024);
      ++ready;
      for (int n = 0; n < total; ++n) {
        beast::flat_buffer b;
        beast::error_code ec;
        ws.read(b, ec);
        if (ec) {
          std::fprintf(stderr, "phone %d: %s\n", p, ec.message().c_str());
          return;
        }
        // The clock is read before the text is copied and parsed, so that work stays out of the
        // measured time.
        auto now = Clock::now();
        auto text = beast::buffers_to_string(b.data());
        // atoi stops at the first character that is no digit, which is why each body starts with
        // "|": "12|..." gives 12.
        int seq = std::atoi(text.c_str());
        got[p][seq] = now;
        ++received[seq];
      }
      beast::error_code ec;
      ws.close(websocket::close_code::normal, ec);
    });
  // Both sides must agree before the first push: the handshake done at the phone, and the phone
  // counted by the server.
  while (ready < phones || st->connected_count() < static_cast<std::size_t>(phones))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));

  // One state is in flight at a time: the next push waits until every phone has counted this one,
  // so the figures are delivery times without a backlog of earlier states.
  auto push_and_wait = [&](int seq, const std::string& body) {
    std::string text = std::to_string(seq) + body;
    pushed[seq] = Clock::now();
    st->push_state(std::move(text));
    while (received[seq].load() < phones) std::this_thread::yield();
  };
  // A delta as the console sends it (~250 bytes).
  const std::string delta =
      R"(|{"type":"delta","songId":"s1042","slideIdx":3,"screenMode":"current","isLive":true,)"
      R"("contentMode":"song","bibleBook":"","bibleChapter":-1,"bibleVerseIdx":-1,"fontAuto":true,)"
      R"("pad":"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"})";
  std::string full = "|" + std::string(1024 * 1024, 'y');
  for (int i = 0; i < deltas; ++i) push_and_wait(i, delta);
  // Full states are numbered after the deltas, 500 to 519 by default, so one index serves pushed,
  // got and received.
  for (int i = 0; i < fulls; ++i) push_and_wait(deltas + i, full);
  for (auto& t : ts) t.join();

  // The first two hold a sample for each phone and state, the last two only the slowest phone's
  // time for each state: by default 25,000 and 500 for the deltas.
  std::vector<double> d_us, f_us, d_last, f_last;
  for (int s = 0; s < total; ++s) {
    double last = 0;
    for (int p = 0; p < phones; ++p) {
      double us = std::chrono::duration<double, std::micro>(got[p][s] - pushed[s]).count();
      (s < deltas ? d_us : f_us).push_back(us);
      last = std::max(last, us);
    }
    (s < deltas ? d_last : f_last).push_back(last);
  }
  std::printf("LAN state push to %d phones on loopback\n", phones);
  report("delta, every phone", d_us);
  report("delta, last phone", d_last);
  report("1 MB full state, every phone", f_us);
  report("1 MB full state, last phone", f_last);

  // Phone connections through the PIN check: connect, upgrade, close; 8 clients at once.
  std::atomic<int> done{0}, failed{0};
  auto t0 = Clock::now();
  std::vector<std::thread> cs;
  for (int w = 0; w < 8; ++w)
    cs.emplace_back([&] {
      net::io_context io;
      // fetch_add returns the count before its own addition, so the 8 clients share exactly conns
      // attempts, failed ones included, though done itself ends 8 higher.
      while (done.fetch_add(1) < conns) {
        websocket::stream<tcp::socket> ws(io);
        beast::error_code ec;
        ws.next_layer().connect({net::ip::address_v4::loopback(), opt.port}, ec);
        if (!ec) ws.handshake("127.0.0.1", target, ec);
        if (ec) {
          ++failed;
          continue;
        }
        // The close waits for the server's closing frame, so the rate covers a connection's whole
        // life.
        ws.close(websocket::close_code::normal, ec);
      }
    });
  for (auto& t : cs) t.join();
  double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf("%-28s %d in %.2f s = %.0f per second (%d failed)\n", "phone connections", conns, secs, conns / secs,
              failed.load());
  server.stop();
  return 0;
}
