// The LAN server under abuse: 50 phones connected while 1,000 clients trickle their headers one
// byte a second and 10,000 malformed or oversized requests arrive. Measures the phone page's
// answer time and a state push to every phone throughout, checks that no phone is dropped and
// that the lockout still answers 429, and reads the memory before, during and after.
// Usage: abuse_bench [slow=1000] [bad=10000] [seconds=20]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "remote/lan_server.h"
#include "remote/request_rules.h"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace zlm::remote;
using namespace std::chrono_literals;

namespace {

struct NullSink : zlm::EventSink {
  void emit(const std::string&, const nlohmann::json&) override {}
  void emit_to(const std::string&, const std::string&, const nlohmann::json&) override {}
};

std::uint16_t free_port() {
  net::io_context io;
  tcp::acceptor a(io, tcp::endpoint(net::ip::address_v4::loopback(), 0));
  return a.local_endpoint().port();
}

// Each client group speaks from its own loopback address, as devices on a network would.
net::ip::address_v4 source(int group, int n) {
  return net::ip::make_address_v4("127." + std::to_string(group) + "." + std::to_string((n >> 8) & 255) + "." +
                                  std::to_string(1 + (n & 127)));
}

void connect_from(tcp::socket& s, net::ip::address_v4 from, std::uint16_t port, beast::error_code& ec) {
  s.open(tcp::v4(), ec);
  if (ec) return;
  s.bind({from, 0}, ec);
  if (ec) return;
  s.connect({net::ip::address_v4::loopback(), port}, ec);
}

pid_t server_pid = 0;
double rss_mb() {
  std::ifstream f("/proc/" + std::to_string(server_pid) + "/status");
  std::string k;
  while (f >> k) {
    if (k == "VmRSS:") {
      double kb;
      f >> kb;
      return kb / 1024;
    }
  }
  return 0;
}

struct Stats {
  std::mutex mu;
  std::vector<double> ms;
  void add(double v) {
    std::lock_guard lk(mu);
    ms.push_back(v);
  }
  void print(const char* what) {
    std::lock_guard lk(mu);
    if (ms.empty()) return (void)std::printf("%-34s none\n", what);
    auto v = ms;
    std::sort(v.begin(), v.end());
    std::printf("%-34s n=%zu  p50=%.2f ms  p99=%.2f ms  max=%.2f ms\n", what, v.size(), v[v.size() / 2],
                v[std::min(v.size() - 1, v.size() * 99 / 100)], v.back());
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int slow = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int bad = argc > 2 ? std::atoi(argv[2]) : 10000;
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 20;
  const int phones = 50;

  // The server runs in a process of its own, so its memory is read apart from the clients'.
  const std::uint16_t port = free_port();
  int to_server[2], from_server[2];
  if (pipe(to_server) != 0 || pipe(from_server) != 0) return 1;
  server_pid = fork();
  if (server_pid == 0) {
    close(to_server[1]);
    close(from_server[0]);
    auto st = new_remote_state(std::make_shared<NullSink>(), BroadcastChannel::create(kStateChannelCapacity));
    LanServerOptions opt;
    opt.port = port;
    opt.log = [](bool, const std::string&) {};
    LanServer server(st, zlm::AssetTable(), opt);
    server.start();
    std::string pin = st->get_pin().get<std::string>() + "\n";
    if (write(from_server[1], pin.data(), pin.size()) < 0) _exit(1);
    // Each line from the bench is a state to push; end of input ends the server.
    std::string line;
    char ch;
    while (read(to_server[0], &ch, 1) == 1) {
      if (ch != '\n') {
        line += ch;
        continue;
      }
      st->push_state(line);
      line.clear();
    }
    server.stop();
    _exit(0);
  }
  close(to_server[0]);
  close(from_server[1]);
  char pinbuf[8] = {};
  if (read(from_server[0], pinbuf, 5) != 5) return 1;
  const std::string pin(pinbuf, 4);
  std::this_thread::sleep_for(300ms);
  struct {
    std::uint16_t port;
  } opt{port};
  auto push = [&](long n) {
    std::string line = std::to_string(n) + "\n";
    if (write(to_server[1], line.data(), line.size()) < 0) std::perror("push");
  };

  // Phones: one thread each, counting what arrives.
  std::atomic<int> ready{0}, dropped{0};
  std::atomic<bool> stop{false};
  std::vector<std::atomic<long>> seen(phones);
  std::vector<std::thread> phone_threads;
  for (int p = 0; p < phones; ++p)
    phone_threads.emplace_back([&, p] {
      net::io_context io;
      websocket::stream<tcp::socket> ws(io);
      beast::error_code ec;
      connect_from(ws.next_layer(), source(1, p), opt.port, ec);
      if (!ec) ws.handshake("127.0.0.1", "/ws?pin=" + pin, ec);
      if (ec) {
        std::fprintf(stderr, "phone %d could not connect: %s\n", p, ec.message().c_str());
        ++dropped;
        return;
      }
      ++ready;
      while (!stop) {
        beast::flat_buffer b;
        ws.read(b, ec);
        if (ec) {
          if (!stop) ++dropped;
          return;
        }
        seen[p] = std::atol(beast::buffers_to_string(b.data()).c_str());
      }
    });
  while (ready + dropped < phones) std::this_thread::sleep_for(5ms);
  std::this_thread::sleep_for(500ms);
  const double rss_before = rss_mb();

  // Probes, every 50 ms: the phone page, and a push that must reach every phone.
  Stats page_ms, push_ms;
  std::atomic<long> seq{0};
  auto probe = [&](const char* phase, Clock::time_point until) {
    (void)phase;
    net::io_context io;
    while (Clock::now() < until) {
      auto t0 = Clock::now();
      tcp::socket s(io);
      beast::error_code ec;
      connect_from(s, source(9, 1), opt.port, ec);
      if (!ec) {
        http::request<http::empty_body> req{http::verb::get, "/", 11};
        req.set(http::field::host, "127.0.0.1");
        req.keep_alive(false);
        http::write(s, req, ec);
        beast::flat_buffer buf;
        http::response<http::string_body> res;
        if (!ec) http::read(s, buf, res, ec);
      }
      page_ms.add(ec ? 1e9 : std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      long n = ++seq;
      auto p0 = Clock::now();
      push(n);
      for (;;) {
        int behind = 0;
        for (int p = 0; p < phones; ++p) behind += seen[p] < n;
        if (behind <= dropped) break;
        if (Clock::now() - p0 > 5s) break;
        std::this_thread::yield();
      }
      push_ms.add(std::chrono::duration<double, std::milli>(Clock::now() - p0).count());
      std::this_thread::sleep_for(50ms);
    }
  };

  // Abusers: slow clients from a few addresses, trickling a header byte a second, and malformed
  // or oversized requests from four senders at once.
  std::atomic<int> slow_open{0}, bad_sent{0};
  auto abuse = [&](int slow, int bad, Clock::time_point end) {
    std::vector<std::thread> abusers;
    abusers.emplace_back([&, slow, end] {
      net::io_context io;
      std::vector<std::unique_ptr<tcp::socket>> socks;
      const std::string line = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
      for (int i = 0; i < slow; ++i) {
        auto s = std::make_unique<tcp::socket>(io);
        beast::error_code ec;
        connect_from(*s, source(2, i % 4), opt.port, ec);  // four devices
        if (!ec) socks.push_back(std::move(s));
      }
      slow_open = static_cast<int>(socks.size());
      std::size_t at = 0;
      while (Clock::now() < end) {
        int open = 0;
        for (auto& s : socks) {
          if (!s->is_open()) continue;
          beast::error_code ec;
          char ch = at < line.size() ? line[at] : 'a';
          net::write(*s, net::buffer(&ch, 1), ec);
          if (ec)
            s->close(ec);
          else
            ++open;
        }
        slow_open = open;
        ++at;
        std::this_thread::sleep_for(1s);
      }
      for (auto& s : socks) {
        beast::error_code ec;
        s->close(ec);
      }
    });
    // Malformed and oversized requests, four senders at once.
    for (int w = 0; w < 4; ++w)
      abusers.emplace_back([&, w, bad, end] {
        net::io_context io;
        const std::string kinds[] = {
            "GARBAGE\r\n\r\n",
            "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'b') + "\r\n\r\n",
            "POST /check HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999\r\n\r\n" + std::string(4000, 'c'),
            "GET /check?pin=%ZZ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
            "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n\r\n",
        };
        for (int i = w; i < bad && Clock::now() < end; i += 4) {
          tcp::socket s(io);
          beast::error_code ec;
          connect_from(s, source(3, w), opt.port, ec);
          if (ec) continue;
          net::write(s, net::buffer(kinds[i % 5]), ec);
          char buf[512];
          s.read_some(net::buffer(buf), ec);
          s.close(ec);
          ++bad_sent;
        }
      });

    return abusers;
  };
  // A short first round: the server's pools then hold what any busy hour gives them.
  for (auto& t : abuse(slow / 5, bad / 20, Clock::now() + 2s)) t.join();
  std::this_thread::sleep_for(5500ms);  // its slow clients are gone
  const double rss_warm = rss_mb();
  auto end = Clock::now() + std::chrono::seconds(seconds);
  auto abusers = abuse(slow, bad, end);
  std::this_thread::sleep_for(2s);  // the slow clients are all in
  const double rss_during = rss_mb();
  probe("under abuse", end);
  for (auto& t : abusers) t.join();

  // The lockout still answers, from an address of its own.
  unsigned last = 0;
  {
    net::io_context io;
    for (int i = 0; i < 6; ++i) {
      tcp::socket s(io);
      beast::error_code ec;
      connect_from(s, source(4, 1), opt.port, ec);
      http::request<http::empty_body> req{http::verb::get, "/check?pin=x", 11};
      req.set(http::field::host, "127.0.0.1");
      req.set(zlm::remote::kPinCheckHeader, "1");
      http::write(s, req, ec);
      beast::flat_buffer buf;
      http::response<http::string_body> res;
      http::read(s, buf, res, ec);
      last = ec ? 0 : res.result_int();
    }
  }
  std::this_thread::sleep_for(3s);  // the abusers' connections are gone
  Stats abuse_page, abuse_push;
  std::swap(page_ms.ms, abuse_page.ms);
  std::swap(push_ms.ms, abuse_push.ms);
  probe("after", Clock::now() + 2s);
  const double rss_after = rss_mb();

  std::printf("LAN server under abuse: %d phones, %d slow clients (%d still open at the end), %d bad requests\n",
              phones, slow, slow_open.load(), bad_sent.load());
  abuse_page.print("phone page \"/\" under abuse");
  abuse_push.print("state push to every phone, abuse");
  page_ms.print("phone page \"/\" after");
  push_ms.print("state push to every phone, after");
  std::printf("%-34s %d\n", "phones dropped", dropped.load());
  std::printf("%-34s %u\n", "sixth wrong PIN answers", last);
  std::printf("%-34s new %.1f MB, after a short round %.1f MB, during %.1f MB, after %.1f MB (%+.1f %%)\n",
              "server memory (RSS)", rss_before, rss_warm, rss_during, rss_after,
              100 * (rss_after - rss_warm) / rss_warm);

  stop = true;
  close(to_server[1]);
  waitpid(server_pid, nullptr, 0);
  for (auto& t : phone_threads) t.join();
  return 0;
}
