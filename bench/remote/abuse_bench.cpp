// The LAN server under abuse: 50 phones connected while 1,000 clients trickle their headers one
// byte a second (each one closed by the server comes back at once) and 10,000 malformed or
// oversized requests arrive, the abusers spread over 250 addresses of 127.0.1.0/24, each phone on
// an address of its own and the probe over 16 more, the probe in a process of its own. With
// --commands=N (the program's server only), N sessions flood the console with commands. Measures the phone page's
// answer time and a state push's arrival at every phone throughout, checks that no phone is dropped, that the pushes
// keep arriving and that the lockout still answers 429, and reads the memory before, during and after.
//
// Alone, the bench runs the server in a child process of its own and pushes a state every 50 ms.
// With --port, it drives a server already running, the program's own (bench/remote-abuse.mjs
// starts the program with --lan-port and pushes the states through the console's bridge):
//   abuse_bench [--threads=N] [slow=1000] [bad=10000] [seconds=20]
//   abuse_bench --port=P --pin=NNNN [--pid=PID] [--commands=N] [slow] [bad] [seconds]
#include <malloc.h>
#include <sys/resource.h>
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
#include <optional>
#include <sstream>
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

constexpr int kAbuseAddresses = 250;

struct NullSink : zlm::EventSink {
  void emit(const std::string&, const nlohmann::json&) override {}
  void emit_to(const std::string&, const std::string&, const nlohmann::json&) override {}
};

std::uint16_t free_port() {
  net::io_context io;
  tcp::acceptor a(io, tcp::endpoint(net::ip::address_v4::loopback(), 0));
  return a.local_endpoint().port();
}

const net::ip::address_v4 kHome = net::ip::address_v4::loopback();  // the phones and the probe
// The n-th abuser's device: one of 250 addresses of the network.
net::ip::address_v4 abuser(int n) {
  return net::ip::make_address_v4("127.0.1." + std::to_string(1 + n % kAbuseAddresses));
}
const net::ip::address_v4 kGuesser = net::ip::make_address_v4("127.0.2.1");
// Each phone on a device of its own, as on a church's network (the server holds one device to a
// few sessions and a rate of new connections); the probe's requests spread over a few devices.
net::ip::address_v4 phone_address(int p) { return net::ip::make_address_v4("127.0.3." + std::to_string(1 + p)); }
net::ip::address_v4 probe_address(long n) { return net::ip::make_address_v4("127.0.4." + std::to_string(1 + n % 16)); }
// The sessions that flood the console with commands, each from its own device.
net::ip::address_v4 commander(int c) { return net::ip::make_address_v4("127.0.5." + std::to_string(1 + c)); }

void connect_from(tcp::socket& s, net::ip::address_v4 from, std::uint16_t port, beast::error_code& ec) {
  s.open(tcp::v4(), ec);
  if (ec) return;
  s.bind({from, 0}, ec);
  if (ec) return;
  s.connect({net::ip::address_v4::loopback(), port}, ec);
}

pid_t server_pid = 0;
FILE* server_heap = nullptr;  // alone: the server's answers
std::mutex to_server_mu;      // the pusher and the heap's question share the pipe
int to_server_fd = -1;
// Alone: the server's heap in use and held free (MB), to tell live records from the allocator's.
std::string heap_text() {
  if (!server_heap) return {};
  std::string q = "#\n";
  {
    std::lock_guard lk(to_server_mu);
    if (write(to_server_fd, q.data(), q.size()) < 0) return {};
  }
  double used = 0, free_ = 0;
  if (std::fscanf(server_heap, "%lf %lf", &used, &free_) != 2) return {};
  char buf[64];
  std::snprintf(buf, sizeof buf, " (heap %.1f in use, %.1f free)", used / 1048576, free_ / 1048576);
  return buf;
}
// Resident memory; `field` "RssAnon:" leaves out the program's own code and files mapped in.
double rss_mb(const char* field = "VmRSS:") {
  std::ifstream f("/proc/" + std::to_string(server_pid) + "/status");
  std::string k;
  while (f >> k) {
    if (k == field) {
      double kb;
      f >> kb;
      return kb / 1024;
    }
  }
  return 0;
}

std::string load_average() {
  std::ifstream f("/proc/loadavg");
  std::string one, five;
  f >> one >> five;
  return one + " / " + five;
}

double wall_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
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
    if (ms.empty()) return (void)std::printf("%-36s none\n", what);
    auto v = ms;
    std::sort(v.begin(), v.end());
    std::printf("%-36s n=%zu  p50=%.2f ms  p99=%.2f ms  max=%.2f ms\n", what, v.size(), v[v.size() / 2],
                v[std::min(v.size() - 1, v.size() * 99 / 100)], v.back());
  }
};

// A state the pushes carry: its number and the wall-clock time it was sent at, in ms.
std::string bench_state(long n, double t) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "{\"bench\":%ld,\"t\":%.3f}", n, t);
  return buf;
}
// Reads a state of ours; the program's own states (without the key) answer false.
bool read_bench_state(const std::string& text, long& n, double& t) {
  auto at = text.find("\"bench\":");
  auto tt = text.find("\"t\":");
  if (at == std::string::npos || tt == std::string::npos) return false;
  n = std::atol(text.c_str() + at + 8);
  t = std::atof(text.c_str() + tt + 4);
  return true;
}

// The probe's process: on each line "<ms>" from the bench it asks for "/" from 127.0.0.1 every
// 50 ms for that long, then answers one line of its times in ms, "total,connect,first-byte" each
// (1e9 for a failed request): the connect is the kernel's, the first byte waits for the server.
// "0" ends it.
[[noreturn]] void probe_process(int in, int out, std::uint16_t port) {
  net::io_context io;
  std::string line;
  char ch;
  while (read(in, &ch, 1) == 1) {
    if (ch != '\n') {
      line += ch;
      continue;
    }
    const long span = std::atol(line.c_str());
    line.clear();
    if (span <= 0) break;
    std::ostringstream times;
    const auto until = Clock::now() + std::chrono::milliseconds(span);
    for (long n = 0; Clock::now() < until; ++n) {
      auto t0 = Clock::now();
      auto t1 = t0, t2 = t0;
      tcp::socket s(io);
      beast::error_code ec;
      connect_from(s, probe_address(n), port, ec);
      if (!ec) {
        t1 = Clock::now();
        http::request<http::empty_body> req{http::verb::get, "/", 11};
        req.set(http::field::host, "127.0.0.1");
        req.keep_alive(false);
        http::write(s, req, ec);
        if (!ec) s.wait(tcp::socket::wait_read, ec);
        t2 = Clock::now();
        beast::flat_buffer buf;
        http::response<http::string_body> res;
        if (!ec) http::read(s, buf, res, ec);
        if (!ec && res.result() != http::status::ok) ec = http::error::bad_target;
      }
      auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
      if (ec)
        times << "1e9,0,0 ";
      else
        times << ms(Clock::now() - t0) << ',' << ms(t1 - t0) << ',' << ms(t2 - t1) << ' ';
      std::this_thread::sleep_for(50ms);
    }
    std::string text = times.str() + "\n";
    if (write(out, text.data(), text.size()) < 0) break;
  }
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  std::uint16_t port = 0;
  std::string pin;
  std::vector<int> counts;
  std::optional<unsigned> threads;  // alone: the server's threads, else as the program's server
  int commanders = 0;               // sessions flooding the console with commands (program only)
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.starts_with("--port="))
      port = static_cast<std::uint16_t>(std::atoi(a.c_str() + 7));
    else if (a.starts_with("--pin="))
      pin = a.substr(6);
    else if (a.starts_with("--pid="))
      server_pid = std::atoi(a.c_str() + 6);
    else if (a.starts_with("--threads="))
      threads = static_cast<unsigned>(std::atoi(a.c_str() + 10));
    else if (a.starts_with("--commands="))
      commanders = std::atoi(a.c_str() + 11);
    else
      counts.push_back(std::atoi(a.c_str()));
  }
  const bool program = port != 0;
  // The bench's own sockets, over a thousand, may exceed a desktop's soft limit of descriptors.
  if (rlimit nofile; getrlimit(RLIMIT_NOFILE, &nofile) == 0) {
    nofile.rlim_cur = nofile.rlim_max;
    setrlimit(RLIMIT_NOFILE, &nofile);
  }
  if (program && pin.size() != 4) return std::fprintf(stderr, "--port needs --pin=NNNN\n"), 2;
  const int slow = counts.size() > 0 ? counts[0] : 1000;
  const int bad = counts.size() > 1 ? counts[1] : 10000;
  const int seconds = counts.size() > 2 ? counts[2] : 20;
  const int phones = 50;
  if (!program) port = free_port();

  // The probe's process first, before any thread of this one.
  int to_probe[2], from_probe[2];
  if (pipe(to_probe) != 0 || pipe(from_probe) != 0) return 1;
  const pid_t probe_pid = fork();
  if (probe_pid == 0) {
    close(to_probe[1]);
    close(from_probe[0]);
    probe_process(to_probe[0], from_probe[1], port);
  }
  close(to_probe[0]);
  close(from_probe[1]);
  FILE* probe_answers = fdopen(from_probe[0], "r");
  Stats probe_connect, probe_first_byte;  // the parts of the probe's times under abuse
  auto probe_for = [&](std::chrono::milliseconds span, Stats& into, bool parts) {
    std::string cmd = std::to_string(span.count()) + "\n";
    if (write(to_probe[1], cmd.data(), cmd.size()) < 0) return;
    std::string text;
    for (int ch; (ch = std::fgetc(probe_answers)) != EOF && ch != '\n';) text += static_cast<char>(ch);
    std::istringstream in(text);
    for (std::string one; in >> one;) {
      double total = 0, connect = 0, first = 0;
      if (std::sscanf(one.c_str(), "%lf,%lf,%lf", &total, &connect, &first) != 3) continue;
      into.add(total);
      if (parts && total < 1e9) probe_connect.add(connect), probe_first_byte.add(first);
    }
  };

  // Alone: the server in a process of its own, so its memory is read apart from the clients'.
  int to_server[2] = {-1, -1};
  if (!program) {
    int from_server[2];
    if (pipe(to_server) != 0 || pipe(from_server) != 0) return 1;
    server_pid = fork();
    if (server_pid == 0) {
      close(to_server[1]);
      close(from_server[0]);
      auto st = new_remote_state(std::make_shared<NullSink>(), BroadcastChannel::create(kStateChannelCapacity));
      LanServerOptions opt = program_server_options(port);  // as the program's server
      // But with a process of its own, whose heap it may trim.
      opt.return_freed_memory = LanServerOptions::default_return_freed_memory;
      if (threads) opt.threads = *threads;
      opt.log = [](bool, const std::string&) {};
      LanServer server(st, zlm::AssetTable(), opt);
      server.start();
      std::string p = st->get_pin().get<std::string>() + "\n";
      if (write(from_server[1], p.data(), p.size()) < 0) _exit(1);
      // Each line from the bench is a state to push, "#" asks for the heap's figures; end of input
      // ends the server.
      std::string line;
      char ch;
      while (read(to_server[0], &ch, 1) == 1) {
        if (ch != '\n') {
          line += ch;
          continue;
        }
        if (line == "#") {
          struct mallinfo2 mi = mallinfo2();
          std::string text = std::to_string(mi.uordblks) + " " + std::to_string(mi.fordblks) + "\n";
          if (write(from_server[1], text.data(), text.size()) < 0) _exit(1);
        } else {
          st->push_state(line);
        }
        line.clear();
      }
      server.stop();
      _exit(0);
    }
    close(to_server[0]);
    close(from_server[1]);
    server_heap = fdopen(from_server[0], "r");
    to_server_fd = to_server[1];
    char pinbuf[8] = {};
    if (!std::fgets(pinbuf, sizeof pinbuf, server_heap)) return 1;
    pin.assign(pinbuf, 4);
  }

  // Phones: one thread each, timing each state of ours from its sending to its arrival.
  std::atomic<int> ready{0}, dropped{0}, phone_retries{0};
  std::atomic<bool> stop{false}, timing{false};
  std::vector<std::atomic<long>> seen(phones);
  std::vector<std::atomic<double>> longest_gap(phones);  // ms between two of our states, while timing
  Stats arrival_ms;
  std::vector<std::thread> phone_threads;
  for (int p = 0; p < phones; ++p)
    phone_threads.emplace_back([&, p] {
      net::io_context io;
      std::optional<websocket::stream<tcp::socket>> wso;
      beast::error_code ec;
      // The server may still be binding, and all phones share one address here, over the
      // server's limit for one device's connections in flight: as the phone page does, a refused
      // connection is tried again for a while.
      for (auto until = Clock::now() + 30s;;) {
        ec = {};
        wso.emplace(io);
        connect_from(wso->next_layer(), phone_address(p), port, ec);
        if (!ec) wso->handshake("127.0.0.1", "/ws?pin=" + pin, ec);
        if (!ec || Clock::now() > until) break;
        ++phone_retries;
        std::this_thread::sleep_for(100ms);
      }
      if (ec) {
        std::fprintf(stderr, "phone %d could not connect: %s\n", p, ec.message().c_str());
        ++dropped;
        return;
      }
      auto& ws = *wso;
      ++ready;
      std::optional<Clock::time_point> last;
      while (!stop) {
        beast::flat_buffer b;
        ws.read(b, ec);
        if (ec) {
          if (!stop) ++dropped;
          return;
        }
        long n;
        double t;
        if (!read_bench_state(beast::buffers_to_string(b.data()), n, t)) continue;
        auto now = Clock::now();
        if (timing) {
          arrival_ms.add(wall_ms() - t);
          if (last)
            longest_gap[p] =
                std::max(longest_gap[p].load(), std::chrono::duration<double, std::milli>(now - *last).count());
        }
        last = now;
        seen[p] = std::max(seen[p].load(), n);
      }
    });
  while (ready + dropped < phones) std::this_thread::sleep_for(5ms);
  std::this_thread::sleep_for(500ms);
  const double rss_before = rss_mb();
  const double rss_before_anon = rss_mb("RssAnon:");
  const std::string rss_before_heap = heap_text();

  // Alone, the bench pushes a state every 50 ms itself.
  std::thread pusher;
  if (!program)
    pusher = std::thread([&] {
      for (long n = 1; !stop; ++n) {
        std::string line = bench_state(n, wall_ms()) + "\n";
        {
          std::lock_guard lk(to_server_mu);
          if (write(to_server[1], line.data(), line.size()) < 0) std::perror("push");
        }
        std::this_thread::sleep_for(50ms);
      }
    });

  // Abusers, spread over the network's addresses: slow clients trickling a header byte a second
  // (one the server closes connects again), and malformed or oversized requests, four senders at once.
  std::atomic<int> slow_open{0}, slow_connects{0}, bad_sent{0};
  auto abuse = [&](int slow, int bad, Clock::time_point end) {
    std::vector<std::thread> abusers;
    abusers.emplace_back([&, slow, end] {
      net::io_context io;
      struct Slow {
        std::unique_ptr<tcp::socket> s;
        std::size_t at = 0;
      };
      std::vector<Slow> socks(slow);
      const std::string line = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
      while (Clock::now() < end) {
        int open = 0;
        for (int i = 0; i < slow; ++i) {
          auto& c = socks[i];
          beast::error_code ec;
          if (!c.s || !c.s->is_open()) {
            c.s = std::make_unique<tcp::socket>(io);
            c.at = 0;
            connect_from(*c.s, abuser(i), port, ec);
            if (ec) {
              c.s->close(ec);
              continue;
            }
            ++slow_connects;
          }
          char ch = c.at < line.size() ? line[c.at] : 'a';
          ++c.at;
          net::write(*c.s, net::buffer(&ch, 1), ec);
          if (ec)
            c.s->close(ec);
          else
            ++open;
        }
        slow_open = open;
        std::this_thread::sleep_for(1s);
      }
      for (auto& c : socks) {
        beast::error_code ec;
        if (c.s) c.s->close(ec);
      }
    });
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
          connect_from(s, abuser(i / 4), port, ec);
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
  const double rss_warm_anon = rss_mb("RssAnon:");
  const std::string rss_warm_heap = heap_text();
  const std::string load_before = load_average();
  auto end = Clock::now() + std::chrono::seconds(seconds);
  auto abusers = abuse(slow, bad, end);
  // The worst mix of commands: each session, within its own rate (19 a second), asks for Bible
  // chapters and verses, the full state and steps, the console's dearest work first.
  std::atomic<long> commands_sent{0}, commands_refused{0};
  for (int c = 0; c < commanders; ++c)
    abusers.emplace_back([&, c, end] {
      net::io_context io;
      websocket::stream<tcp::socket> ws(io);
      beast::error_code ec;
      connect_from(ws.next_layer(), commander(c), port, ec);
      if (!ec) ws.handshake("127.0.0.1", "/ws?pin=" + pin, ec);
      if (ec) {
        ++commands_refused;
        return;
      }
      // A book of the console's Bible, from its full state.
      std::string book;
      int chapters = 1;
      ws.write(net::buffer(std::string(R"({"cmd":"request-state"})")), ec);
      for (auto until = Clock::now() + 30s; !ec && book.empty() && Clock::now() < until;) {
        beast::flat_buffer b;
        ws.read(b, ec);
        if (ec) break;
        auto m = nlohmann::json::parse(beast::buffers_to_string(b.data()), nullptr, false);
        if (m.is_object() && m.value("type", "") == "initial" && m.contains("bibleBooks") && !m["bibleBooks"].empty()) {
          book = m["bibleBooks"][0].value("name", "");
          chapters = std::max<int>(1, static_cast<int>(m["bibleBooks"][0]["chapters"].size()));
        }
      }
      std::thread reader([&] {
        for (beast::error_code rec; !rec;) {
          beast::flat_buffer b;
          ws.read(b, rec);
        }
      });
      for (int i = 0; Clock::now() < end && !ec; ++i) {
        const int ch = 1 + (i + c) % chapters;
        std::string cmd;
        switch (i % 4) {
          case 0:
            cmd = nlohmann::json{{"cmd", "bible-chapter"}, {"bookName", book}, {"chapter", ch}}.dump();
            break;
          case 1:
            cmd = nlohmann::json{{"cmd", "bible-verse"}, {"bookName", book}, {"chapter", ch}, {"verse", 1}}.dump();
            break;
          case 2:
            cmd = R"({"cmd":"request-state"})";
            break;
          default:
            cmd = R"({"cmd":"select-slide","songId":"x","originalIndex":0})";
            break;
        }
        ws.write(net::buffer(cmd), ec);
        if (!ec) ++commands_sent;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000 / 19));
      }
      beast::error_code cec;
      ws.next_layer().shutdown(tcp::socket::shutdown_both, cec);
      ws.next_layer().close(cec);
      reader.join();
    });
  std::this_thread::sleep_for(2s);  // the slow clients are all in
  const double rss_during = rss_mb();
  const double rss_during_anon = rss_mb("RssAnon:");
  const std::string rss_during_heap = heap_text();
  Stats abuse_page, after_page, abuse_arrival;
  timing = true;
  probe_for(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()), abuse_page, true);
  timing = false;
  const std::string load_during = load_average();
  const int slow_at_end = slow_open;
  for (auto& t : abusers) t.join();
  std::swap(arrival_ms.ms, abuse_arrival.ms);
  double gap = 0;
  for (auto& g : longest_gap) gap = std::max(gap, g.load());

  // The lockout still answers, from an address of its own.
  unsigned last = 0;
  {
    net::io_context io;
    for (int i = 0; i < 6; ++i) {
      tcp::socket s(io);
      beast::error_code ec;
      connect_from(s, kGuesser, port, ec);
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
  timing = true;
  probe_for(2s, after_page, false);
  timing = false;
  const double rss_after = rss_mb();
  const double rss_after_anon = rss_mb("RssAnon:");
  const std::string rss_after_heap = heap_text();
  // Every phone has had the latest states: none fell behind the others.
  std::this_thread::sleep_for(300ms);
  long newest = 0, oldest = 1L << 62;
  for (auto& s : seen) newest = std::max(newest, s.load()), oldest = std::min(oldest, s.load());

  std::printf(
      "LAN server under abuse (%s): %d phones, %d slow clients from %d addresses (%d connects, %d open at the end), %d "
      "bad requests\n",
      program ? "the program's own" : "alone", phones, slow, kAbuseAddresses, slow_connects.load(), slow_at_end,
      bad_sent.load());
  std::printf("%-36s %s before, %s at the end\n", "load average (1 / 5 min)", load_before.c_str(), load_during.c_str());
  abuse_page.print("phone page \"/\" under abuse");
  probe_connect.print("  its connect (the kernel's)");
  probe_first_byte.print("  its wait for the first byte");
  abuse_arrival.print("state push to each phone, abuse");
  after_page.print("phone page \"/\" after");
  arrival_ms.print("state push to each phone, after");
  std::printf("%-36s %.0f ms\n", "longest gap between pushes, abuse", gap);
  std::printf("%-36s %d (connects tried again at the start: %d)\n", "phones dropped", dropped.load(),
              phone_retries.load());
  std::printf("%-36s newest state %ld, oldest %ld\n", "states at the phones", newest, oldest);
  std::printf("%-36s %u\n", "sixth wrong PIN answers", last);
  if (commanders)
    std::printf("%-36s %d sessions, %ld commands sent, %ld sessions refused\n", "commands to the console", commanders,
                commands_sent.load(), commands_refused.load());
  std::printf("%-36s new %.1f MB%s, after a short round %.1f MB%s, during %.1f MB%s, after %.1f MB%s (%+.1f %%)\n",
              program ? "program's memory (RSS)" : "server memory (RSS)", rss_before, rss_before_heap.c_str(), rss_warm,
              rss_warm_heap.c_str(), rss_during, rss_during_heap.c_str(), rss_after, rss_after_heap.c_str(),
              100 * (rss_after - rss_warm) / rss_warm);
  std::printf("%-36s new %.1f MB, after a short round %.1f MB, during %.1f MB, after %.1f MB (%+.1f %%)\n",
              "  of it anonymous (RssAnon)", rss_before_anon, rss_warm_anon, rss_during_anon, rss_after_anon,
              100 * (rss_after_anon - rss_warm_anon) / rss_warm_anon);

  stop = true;
  if (write(to_probe[1], "0\n", 2) < 0) std::perror("probe");
  waitpid(probe_pid, nullptr, 0);
  if (pusher.joinable()) pusher.join();
  if (!program) {
    close(to_server[1]);
    waitpid(server_pid, nullptr, 0);
    for (auto& t : phone_threads) t.join();
  } else {
    // The program's phones stay open until it stops: their threads end with this process.
    std::fflush(stdout);
    _exit(dropped ? 1 : 0);
  }
  return dropped ? 1 : 0;
}
