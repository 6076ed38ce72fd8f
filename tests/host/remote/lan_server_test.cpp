// The real LAN server on loopback, driven by plain Beast clients.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "remote/frame_headers.h"
#include "remote/lan_server.h"
#include "remote/request_rules.h"
#include "remote/phone_page.h"
#include "remote/sign_in.h"
#include "test_sink.h"

using namespace zlm::remote;
using namespace std::chrono_literals;
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

const unsigned char kBold[] = "bold-face-bytes\0with-nul";
const unsigned char kRegular[] = "regular-face-bytes";
const zlm::AssetEntry kFixture[] = {
    {"/fonts/Tajawal-Bold.ttf", kBold, sizeof kBold - 1},
    {"/fonts/Tajawal-Regular.ttf", kRegular, sizeof kRegular - 1},
};

// Below the kernel's range for outgoing connections: a port of that range may be taken, on some
// address, by any client of this machine meanwhile, and the move to every address would then wait
// for it to be given back.
std::uint16_t free_port() {
  int low = 32768;
  if (std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range"); range) range >> low;
  net::io_context io;
  std::mt19937 pick(std::random_device{}());
  for (int i = 0; low > 11000 && i < 100; ++i) {
    auto port = static_cast<std::uint16_t>(std::uniform_int_distribution<int>(10000, low - 1)(pick));
    tcp::acceptor a(io);
    beast::error_code ec;
    a.open(tcp::v4(), ec);
    if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) a.bind({net::ip::address_v4::any(), port}, ec);
    if (!ec) return port;
  }
  tcp::acceptor a(io, tcp::endpoint(net::ip::address_v4::loopback(), 0));
  return a.local_endpoint().port();
}

// A wait's ceiling only bounds a hang: on a busy machine the server may take its time.
constexpr std::chrono::milliseconds kHang = 120s;

template <class Pred>
bool wait_for(Pred p, std::chrono::milliseconds limit = kHang) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (p()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return p();
}

// A thread joined when it goes out of scope, a failed assertion's way out included: `stop` makes
// it return first (closes what it reads from).
class Joined {
 public:
  Joined(std::function<void()> stop, std::function<void()> body) : stop_(std::move(stop)), t_(std::move(body)) {}
  Joined(Joined&&) = default;
  ~Joined() {
    if (!t_.joinable()) return;
    if (stop_) stop_();
    t_.join();
  }
  // Waits for the thread to end of itself.
  void join() {
    if (t_.joinable()) t_.join();
  }

 private:
  std::function<void()> stop_;
  std::thread t_;
};

// A clock that moves only when the test moves it: however slow the machine, no budget comes back
// and no time of excess passes meanwhile.
struct TestClock {
  std::shared_ptr<std::atomic<std::int64_t>> ms =
      std::make_shared<std::atomic<std::int64_t>>(0);  // outlives the server
  std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
  std::function<std::chrono::steady_clock::time_point()> fn() const {
    return [ms = ms, t0 = t0] { return t0 + std::chrono::milliseconds(ms->load()); };
  }
  void advance(std::chrono::milliseconds d) { *ms += d.count(); }
  std::chrono::milliseconds elapsed() const { return std::chrono::milliseconds(ms->load()); }
};

struct Reply {
  unsigned status = 0;
  std::map<std::string, std::string> headers;
  std::string body;
};

Reply request(std::uint16_t port, http::verb method, const std::string& target,
              const std::map<std::string, std::string>& headers = {}) {
  net::io_context io;
  tcp::socket s(io);
  s.connect({net::ip::address_v4::loopback(), port});
  http::request<http::empty_body> req{method, target, 11};
  req.set(http::field::host, "127.0.0.1");
  for (auto& [k, v] : headers) req.set(k, v);
  http::write(s, req);
  beast::flat_buffer buf;
  http::response_parser<http::string_body> p;
  p.body_limit(16 * 1024 * 1024);
  if (method == http::verb::head) p.skip(true);
  http::read(s, buf, p);
  Reply r;
  r.status = p.get().result_int();
  for (auto& f : p.get()) r.headers[std::string(f.name_string())] = std::string(f.value());
  r.body = p.get().body();
  return r;
}

// What the phone page's own PIN check carries.
const std::map<std::string, std::string> kFromPhone = {{std::string(kPinCheckHeader), "1"}};

Reply check(std::uint16_t port, const std::string& query) {
  return request(port, http::verb::get, "/check" + query, kFromPhone);
}

struct Phone {
  net::io_context io;
  websocket::stream<tcp::socket> ws{io};
  unsigned refused = 0;  // the HTTP status when the upgrade was refused

  // From 127.0.0.1, or from `from` (another address of the loopback range).
  bool connect(std::uint16_t port, const std::string& query, const char* from = nullptr) {
    if (from) {
      ws.next_layer().open(tcp::v4());
      ws.next_layer().bind({net::ip::make_address(from), 0});
    }
    ws.next_layer().connect({net::ip::address_v4::loopback(), port});
    websocket::response_type res;
    beast::error_code ec;
    ws.handshake(res, "127.0.0.1", "/ws" + query, ec);
    if (ec) refused = res.result_int();
    return !ec;
  }
  void send(const std::string& text) { ws.write(net::buffer(text)); }
  // Makes a read blocked in another thread return.
  void cut() {
    beast::error_code ec;
    ws.next_layer().shutdown(tcp::socket::shutdown_both, ec);
  }
  void close() {
    beast::error_code ec;
    ws.close(websocket::close_code::normal, ec);
  }
  // Reads one message; empty optional on close or error (ec says which).
  std::optional<std::string> read(beast::error_code& ec) {
    beast::flat_buffer b;
    ws.read(b, ec);
    if (ec) return std::nullopt;
    return beast::buffers_to_string(b.data());
  }
};

struct Server : ::testing::Test {
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::shared_ptr<BroadcastChannel> tx = BroadcastChannel::create(kStateChannelCapacity);
  std::shared_ptr<RemoteState> st = new_remote_state(sink, tx);
  std::uint16_t port = free_port();
  LanServerOptions opt;
  std::unique_ptr<LanServer> server;
  std::mutex log_mu;
  std::vector<std::string> lines;

  Server() {
    opt.port = port;
    opt.threads = 3;
    opt.log = [this](bool err, const std::string& l) {
      std::lock_guard lk(log_mu);
      lines.push_back((err ? "E " : "O ") + l);
    };
  }
  ~Server() override {
    if (server) server->stop();
  }
  void start() {
    server = std::make_unique<LanServer>(st, zlm::AssetTable(kFixture, 2), opt);
    server->start();
    ASSERT_TRUE(wait_for([&] { return has_line("O [remote] Listening on http://127.0.0.1:" + std::to_string(port)); }));
  }
  bool has_line(const std::string& l) {
    std::lock_guard lk(log_mu);
    return std::find(lines.begin(), lines.end(), l) != lines.end();
  }
  std::vector<std::string> log() {
    std::lock_guard lk(log_mu);
    return lines;
  }
  std::string pin() { return st->get_pin().get<std::string>(); }
  std::string wrong() { return pin() == "0000" ? "1111" : "0000"; }
  nlohmann::json count() { return sink->last("remote-connected-count"); }
};

}  // namespace

TEST_F(Server, RouteTable) {
  start();
  const std::string page(embedded_phone_page());
  struct Row {
    http::verb method;
    const char* target;
    unsigned status;
    const char* type;  // expected Content-Type, "" for none
    std::string body;  // expected body
  };
  const std::string bold(reinterpret_cast<const char*>(kBold), sizeof kBold - 1);
  const std::string regular(reinterpret_cast<const char*>(kRegular), sizeof kRegular - 1);
  const Row rows[] = {
      {http::verb::get, "/", 200, "text/html; charset=utf-8", page},
      {http::verb::get, "/?pin=1234&x=%ZZ", 200, "text/html; charset=utf-8", page},
      {http::verb::head, "/", 200, "text/html; charset=utf-8", ""},
      {http::verb::get, "/fonts/Tajawal-Bold.ttf", 200, "font/ttf", bold},
      {http::verb::get, "/fonts/Tajawal-Regular.ttf", 200, "font/ttf", regular},
      {http::verb::get, "/fonts/Tajawal%2DBold.ttf", 200, "font/ttf", bold},
      {http::verb::head, "/fonts/Tajawal-Bold.ttf", 200, "font/ttf", ""},
      {http::verb::get, "/fonts/tajawal-bold.ttf", 404, "", ""},
      {http::verb::get, "/fonts/Other.ttf", 404, "", ""},
      {http::verb::get, "/fonts/%FF", 400, "", ""},
      {http::verb::get, "/fonts/a/b", 404, "", ""},
      {http::verb::get, "/nope", 404, "", ""},
      {http::verb::get, "/index.html", 404, "", ""},
      {http::verb::post, "/check", 405, "", ""},
      {http::verb::delete_, "/", 405, "", ""},
      {http::verb::get, "/ws", 400, "", ""},
      {http::verb::get, "/captcha", 403, "", ""},  // its Host names no port: refused before anything
  };
  for (auto& r : rows) {
    auto rep = request(port, r.method, r.target);
    SCOPED_TRACE(std::string(http::to_string(r.method)) + " " + r.target);
    EXPECT_EQ(rep.status, r.status);
    EXPECT_EQ(rep.body, r.body);
    if (*r.type) EXPECT_EQ(rep.headers["Content-Type"], r.type);
    if (r.status == 200 && std::string(r.type) == "font/ttf")
      EXPECT_EQ(rep.headers["Cache-Control"], "public, max-age=31536000");
    if (r.status == 405) EXPECT_EQ(rep.headers["Allow"], "GET,HEAD");
    if (r.method == http::verb::head)
      EXPECT_EQ(rep.headers["Content-Length"],
                std::to_string(std::string(r.target) == "/" ? page.size() : bold.size()));
  }
  EXPECT_NE(page.find("<title>Zelmora Remote</title>"), std::string::npos);
  EXPECT_TRUE(st->failed_attempts().empty());  // none of these was a PIN check
}

TEST_F(Server, CheckRoute) {
  start();
  auto p = pin();
  EXPECT_EQ(check(port, "?pin=" + p).status, 204u);
  EXPECT_EQ(check(port, "?pin=%20" + p + "%0A").status, 204u);
  EXPECT_EQ(check(port, "?pin=%ZZ").status, 400u);
  EXPECT_EQ(check(port, "?pin=%FF").status, 400u);
  EXPECT_EQ(request(port, http::verb::get, "/ws?pin=" + wrong()).status, 400u);
  EXPECT_TRUE(st->failed_attempts().empty());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(check(port, "").status, 401u) << i;
  EXPECT_EQ(check(port, "?pin=" + p).status, 429u);
  Phone ph;
  EXPECT_FALSE(ph.connect(port, "?pin=" + p));
  EXPECT_EQ(ph.refused, 429u);
}

TEST_F(Server, SignInRoutesOnLoopback) {
  opt.sign_in = make_sign_in_routes(sink, SignInPageSettings{});
  start();
  // A page that reached the port under another name (DNS rebinding) or another port is refused
  // before any handler runs.
  for (const char* host : {"127.0.0.1", "evil.example:", "evil.example", "127.0.0.1:1", "192.168.1.5"}) {
    std::string h = host;
    if (h.ends_with(":")) h += std::to_string(port);
    auto r = request(port, http::verb::get, "/auth/deliver?state=s", {{"Host", h}});
    EXPECT_EQ(r.status, 403u) << h;
    EXPECT_EQ(request(port, http::verb::get, "/captcha", {{"Host", h}}).status, 403u) << h;
  }
  const std::map<std::string, std::string> ours = {{"Host", "localhost:" + std::to_string(port)}};
  auto get = [&](const std::string& target) { return request(port, http::verb::get, target, ours); };
  auto deliver = get("/auth/deliver");
  EXPECT_EQ(deliver.status, 200u);
  EXPECT_EQ(deliver.body, kDeliverPage);
  EXPECT_EQ(deliver.headers["Content-Length"], "52");
  EXPECT_EQ(deliver.headers["Content-Type"], "text/html; charset=utf-8");
  ASSERT_TRUE(wait_for([&] { return sink->all("oauth-callback").size() == 1; }));
  EXPECT_EQ(sink->last("oauth-callback"), "{}");
  auto captcha = get("/captcha?k=abc&theme=dark");
  EXPECT_EQ(captcha.status, 200u);
  EXPECT_EQ(captcha.headers["Content-Security-Policy"], "frame-ancestors zlm://localhost");
  EXPECT_EQ(get("/auth/callback#access_token=x").body, auth_callback_page());
  EXPECT_EQ(request(port, http::verb::post, "/auth/deliver?state=s", ours).status, 405u);
  EXPECT_EQ(get("/auth/deliver?state=%ZZ").status, 400u);
  EXPECT_EQ(sink->all("oauth-callback").size(), 1u);
  EXPECT_TRUE(st->failed_attempts().empty());
}

TEST_F(Server, PhoneSessionRelaysBothWays) {
  start();
  Phone bad;
  EXPECT_FALSE(bad.connect(port, "?pin=" + wrong()));
  EXPECT_EQ(bad.refused, 401u);
  Phone none;
  EXPECT_FALSE(none.connect(port, ""));
  EXPECT_EQ(none.refused, 401u);

  Phone ph;
  ASSERT_TRUE(ph.connect(port, "?pin=" + pin()));
  ASSERT_TRUE(wait_for([&] { return count() == 1; }));

  std::atomic<bool> ponged{false};
  ph.ws.control_callback([&](websocket::frame_type k, beast::string_view payload) {
    if (k == websocket::frame_type::pong && payload == "hi") ponged = true;
  });
  st->push_state(R"({"type":"delta","songId":null})");
  beast::error_code ec;
  EXPECT_EQ(ph.read(ec).value_or("?"), R"({"type":"delta","songId":null})");
  ph.ws.ping("hi");

  // Ignored input keeps the session.
  ph.ws.binary(true);
  ph.send("\x01\x02");
  ph.ws.text(true);
  for (const char* junk : {"not json", "[1]", R"({"cmd":"GO-LIVE"})", R"({"command":"go-live"})"}) ph.send(junk);
  ph.send(R"({"cmd":"font-bump","delta":-4,"x":1})");
  ph.send(R"({"cmd":"select-slide","songId":"s1","originalIndex":2})");
  ASSERT_TRUE(wait_for([&] { return sink->all("remote-cmd").size() == 2; }));
  auto cmds = sink->all("remote-cmd");
  EXPECT_EQ(cmds[0].dump(), R"({"cmd":"font-bump","delta":-4})");
  EXPECT_EQ(cmds[1].dump(), R"({"cmd":"select-slide","content":"","originalIndex":2,"songId":"s1"})");

  st->push_state("second");
  EXPECT_EQ(ph.read(ec).value_or("?"), "second");  // the pong came in while reading
  EXPECT_TRUE(ponged);
  EXPECT_EQ(count(), 1);

  ph.ws.close(websocket::close_code::normal);
  EXPECT_TRUE(wait_for([&] { return count() == 0; }));
  EXPECT_TRUE(st->client_count() == 0);
}

TEST_F(Server, RegenerationClosesPhonesWithACloseFrame) {
  start();
  Phone a, b;
  ASSERT_TRUE(a.connect(port, "?pin=" + pin()));
  ASSERT_TRUE(b.connect(port, "?pin=" + pin()));
  ASSERT_TRUE(wait_for([&] { return count() == 2; }));
  auto newpin = st->regenerate_pin().get<std::string>();
  EXPECT_EQ(count(), 0);  // at once, before the phones are gone
  for (Phone* p : {&a, &b}) {
    beast::error_code ec;
    EXPECT_FALSE(p->read(ec).has_value());    // the pin-changed text is never relayed
    EXPECT_EQ(ec, websocket::error::closed);  // a close frame, not a dropped connection
    EXPECT_EQ(p->ws.reason().code, websocket::close_code::none);
  }
  EXPECT_TRUE(wait_for([&] { return st->client_count() == 0; }));
  Phone c;
  EXPECT_TRUE(c.connect(port, "?pin=" + newpin));
  EXPECT_TRUE(wait_for([&] { return count() == 1; }));
}

TEST_F(Server, NonReadingPhoneIsDroppedAndTheOtherGetsEverything) {
  start();
  Phone stuck, reader;
  ASSERT_TRUE(stuck.connect(port, "?pin=" + pin()));
  ASSERT_TRUE(reader.connect(port, "?pin=" + pin()));
  ASSERT_TRUE(wait_for([&] { return count() == 2; }));

  constexpr int kTexts = 120;
  std::string big(256 * 1024, 'x');
  std::atomic<int> got{0};
  std::atomic<bool> in_order{true};
  Joined t([&] { reader.cut(); },
           [&] {
             for (int i = 0; i < kTexts; ++i) {
               beast::error_code ec;
               auto m = reader.read(ec);
               if (!m) break;
               if (m->substr(0, m->find('|')) != std::to_string(i)) in_order = false;
               ++got;
             }
           });
  for (int i = 0; i < kTexts; ++i) {
    st->push_state(std::to_string(i) + "|" + big);
    ASSERT_TRUE(wait_for([&] { return got.load() == i + 1; }, 10s)) << i;
  }
  t.join();
  EXPECT_EQ(got.load(), kTexts);
  EXPECT_TRUE(in_order);
  EXPECT_TRUE(wait_for([&] { return count() == 1; }));
  // What the stuck phone still finds in its buffers ends early.
  int stuck_got = 0;
  for (;;) {
    beast::error_code ec;
    if (!stuck.read(ec)) break;
    ++stuck_got;
  }
  EXPECT_LT(stuck_got, kTexts);
}

TEST_F(Server, SilentPhoneMissingPongsIsDropped) {
  opt.ping_interval = 200ms;
  start();
  Phone silent, alive;
  ASSERT_TRUE(silent.connect(port, "?pin=" + pin()));
  ASSERT_TRUE(alive.connect(port, "?pin=" + pin()));
  ASSERT_TRUE(wait_for([&] { return count() == 2; }));
  std::atomic<int> pings{0};
  alive.ws.control_callback([&](websocket::frame_type k, beast::string_view) {
    if (k == websocket::frame_type::ping) ++pings;
  });
  std::atomic<bool> stop{false};
  std::string last;
  Joined t([&] { alive.cut(); },
           [&] {  // reading answers the pings
             beast::error_code ec;
             while (!stop)
               if (auto m = alive.read(ec))
                 last = *m;
               else
                 break;
           });
  EXPECT_TRUE(wait_for([&] { return count() == 1; }));
  // The phone that answers is the one kept: it answers more pings after the drop than a silent
  // one may miss, and is still counted and served.
  const int at_drop = pings.load();
  EXPECT_TRUE(wait_for([&] { return pings.load() > at_drop + opt.missed_pongs; }));
  EXPECT_EQ(count(), 1);
  stop = true;
  st->push_state("bye");
  t.join();
  EXPECT_EQ(last, "bye");
}

TEST_F(Server, OversizedPhoneMessageEndsTheSession) {
  opt.max_phone_message = 1024;
  start();
  Phone ph;
  ASSERT_TRUE(ph.connect(port, "?pin=" + pin()));
  ph.send(R"({"cmd":"go-live"})");
  ph.send(std::string(4096, ' '));
  beast::error_code ec;
  EXPECT_FALSE(ph.read(ec).has_value());
  EXPECT_TRUE(wait_for([&] { return count() == 0; }));
  EXPECT_EQ(sink->all("remote-cmd").size(), 1u);
}

// What a flooding phone can do to the console: as many commands as its socket takes, for longer
// than the sustained time, bounded in count and time. The console gets no more than the budget,
// the other phone gets every push, and the flooding phone is let go once it has been dropping for
// the sustained time on the budgets' clock, which moves only between the test's bursts.
TEST_F(Server, AFloodingPhoneReachesTheConsoleOnlyWithinItsBudgetAndIsLetGo) {
  TestClock clock;
  opt.commands_clock = clock.fn();
  start();
  Phone flood, calm;
  ASSERT_TRUE(flood.connect(port, "?pin=" + pin()));
  ASSERT_TRUE(calm.connect(port, "?pin=" + pin()));
  ASSERT_TRUE(wait_for([&] { return count() == 2; }));

  std::atomic<int> calm_got{0};
  std::atomic<bool> in_order{true};
  constexpr int kPushes = 40;
  Joined reader([&] { calm.cut(); },
                [&] {
                  for (int i = 0; i < kPushes; ++i) {
                    beast::error_code ec;
                    auto m = calm.read(ec);
                    if (!m) break;
                    if (*m != "push " + std::to_string(i)) in_order = false;
                    ++calm_got;
                  }
                });

  const std::string slide = R"({"cmd":"select-slide","songId":"s1","originalIndex":1})";
  const std::string ask = R"({"cmd":"request-state"})";
  const CommandBudget b;
  constexpr auto kStep = 250ms;  // well inside the quiet gap: the drops run on
  std::size_t sent = 0;
  bool let_go = false;
  int pushed = 0;
  for (int step = 0; step < 400 && !let_go; ++step) {
    const auto dropped = st->dropped_commands();
    beast::error_code ec;
    for (int i = 0; i < 200 && !ec; ++i, ++sent) flood.ws.write(net::buffer(sent % 2 ? ask : slide), ec);
    if (pushed < kPushes) st->push_state("push " + std::to_string(pushed++));
    // The burst counted at this moment of the clock before it moves on.
    ASSERT_TRUE(wait_for([&] { return count() == 1 || st->dropped_commands() > dropped; })) << "step " << step;
    if (ec || count() == 1) {
      let_go = true;
      break;
    }
    clock.advance(kStep);
  }
  ASSERT_TRUE(let_go) << sent << " messages over " << clock.elapsed().count() << " ms and the phone is still connected";
  EXPECT_GE(clock.elapsed(), b.sustained) << "let go before the sustained time";
  ASSERT_TRUE(wait_for([&] { return count() == 1; }));
  const double seconds = std::chrono::duration<double>(clock.elapsed()).count();
  while (pushed < kPushes) st->push_state("push " + std::to_string(pushed++));
  reader.join();
  EXPECT_EQ(calm_got.load(), kPushes);
  EXPECT_TRUE(in_order);

  const auto cmds = sink->all("remote-cmd");
  const std::size_t asks = std::count_if(cmds.begin(), cmds.end(), [](auto& c) { return c["cmd"] == "request-state"; });
  EXPECT_LE(cmds.size(), b.burst + b.per_second * seconds + 1) << "over " << seconds << " s";
  EXPECT_GT(cmds.size(), 0u);
  // No full state was pushed: the one ask it had waits, the rest were never handed on.
  EXPECT_EQ(asks, 1u);
  EXPECT_GT(st->dropped_commands(), 0u);
  EXPECT_LE(cmds.size() + st->dropped_commands(), sent + 1);
}

// An ask the console's budget dropped holds back no later one: once the budget is back, the next
// ask reaches the console, long before the wait for a full state on its way would be over.
TEST_F(Server, AFullStateAskTheConsoleDroppedHoldsBackNoLaterAsk) {
  TestClock clock;
  opt.commands_clock = clock.fn();
  opt.console_commands = {20, 10, 1.0};  // an ask (10) fits only a full budget
  start();
  Phone ph;
  ASSERT_TRUE(ph.connect(port, "?pin=" + pin()));
  ASSERT_TRUE(wait_for([&] { return count() == 1; }));
  auto seen = [&](const char* name) {
    auto all = sink->all("remote-cmd");
    return static_cast<int>(std::count_if(all.begin(), all.end(), [&](auto& c) { return c["cmd"] == name; }));
  };
  for (int i = 0; i < 5; ++i) ph.send(R"({"cmd":"go-live"})");
  ph.send(R"({"cmd":"request-state"})");  // 5 left of 10: dropped
  ph.send(R"({"cmd":"stop-live"})");
  ASSERT_TRUE(wait_for([&] { return seen("stop-live") == 1; }));
  EXPECT_EQ(seen("go-live"), 5);
  EXPECT_EQ(seen("request-state"), 0);
  EXPECT_EQ(st->dropped_commands(), 1u);
  clock.advance(1s);  // the budget full again; the gate's wait for a full state far from over
  ph.send(R"({"cmd":"request-state"})");
  ph.send(R"({"cmd":"stop-live"})");
  clock.advance(1s);
  ASSERT_TRUE(wait_for([&] { return seen("stop-live") + static_cast<int>(st->dropped_commands()) == 3; }));
  EXPECT_EQ(seen("request-state"), 1);
}

TEST_F(Server, FullStateAsksWaitForTheOneOnItsWay) {
  opt.phone_commands.burst = 1e6;  // the rate aside: this is about the asks
  start();
  Phone a, b;
  ASSERT_TRUE(a.connect(port, "?pin=" + pin()));
  ASSERT_TRUE(b.connect(port, "?pin=" + pin()));
  ASSERT_TRUE(wait_for([&] { return count() == 2; }));
  auto asks = [&] {
    auto all = sink->all("remote-cmd");
    return std::count_if(all.begin(), all.end(), [](auto& c) { return c["cmd"] == "request-state"; });
  };
  auto fence = [&](Phone& p, int n) {
    p.send(R"({"cmd":"go-live"})");
    ASSERT_TRUE(wait_for([&] {
      auto all = sink->all("remote-cmd");
      return std::count_if(all.begin(), all.end(), [](auto& c) { return c["cmd"] == "go-live"; }) == n;
    }));
  };
  for (int i = 0; i < 1000; ++i) a.send(R"({"cmd":"request-state"})");
  fence(a, 1);
  EXPECT_EQ(asks(), 1);
  // Another phone's ask is its own.
  b.send(R"({"cmd":"request-state"})");
  fence(b, 2);
  EXPECT_EQ(asks(), 2);
  // A delta answers nothing; the full state answers every phone's ask.
  st->push_state(R"({"type":"delta","songId":null})");
  st->push_state(R"({"type":"initial","songs":[],"bibleBooks":[]})");
  beast::error_code ec;
  for (Phone* p : {&a, &b}) {
    EXPECT_EQ(p->read(ec).value_or("?"), R"({"type":"delta","songId":null})");
    EXPECT_EQ(p->read(ec).value_or("?"), R"({"type":"initial","songs":[],"bibleBooks":[]})");
  }
  // From now on the server answers an ask itself, to the phone that asked: the last full state
  // and the delta after it. The console builds nothing, the other phone gets nothing.
  st->push_state(R"({"type":"delta","songId":"s2"})");
  for (Phone* p : {&a, &b}) EXPECT_EQ(p->read(ec).value_or("?"), R"({"type":"delta","songId":"s2"})");
  a.send(R"({"cmd":"request-state"})");
  EXPECT_EQ(a.read(ec).value_or("?"), R"({"type":"initial","songs":[],"bibleBooks":[]})");
  EXPECT_EQ(a.read(ec).value_or("?"), R"({"type":"delta","songId":"s2"})");
  fence(a, 3);
  st->push_state(R"({"type":"delta","songId":"s3"})");
  EXPECT_EQ(b.read(ec).value_or("?"), R"({"type":"delta","songId":"s3"})") << "b got a's answer";
  EXPECT_EQ(asks(), 2);
  EXPECT_EQ(count(), 2);
  // With every phone gone the copy goes too: the console may have changed since, unseen.
  a.close();
  b.close();
  ASSERT_TRUE(wait_for([&] { return st->client_count() == 0; }));
  Phone c;
  ASSERT_TRUE(c.connect(port, "?pin=" + pin()));
  c.send(R"({"cmd":"request-state"})");
  fence(c, 4);
  EXPECT_EQ(asks(), 3);
}

// A phone asking for the state in a loop, reading nothing meanwhile, while the server holds a
// copy to answer from: however many asks, the phone's queue holds at most one more library. With
// the gate's wait, the asks wait for the one on its way; past it, one more is queued behind it.
TEST_F(Server, APhoneAskingInALoopHasOneFullStateQueuedAtMost) {
  struct Case {
    std::string name;
    std::chrono::milliseconds full_state_wait;
    int full_states;  // the phone gets, after the one it read
  };
  const Case cases[] = {
      {"the asks wait for the one on its way", 10 * kHang, 1},
      {"the gate's wait over: one queued behind the one on its way", 0ms, 2},
  };
  // Larger than what the server's socket and the phone's can hold: a write of it stays on its way
  // until the phone reads.
  std::size_t send_max = 4 << 20;
  if (std::ifstream wmem("/proc/sys/net/ipv4/tcp_wmem"); wmem) wmem >> send_max >> send_max >> send_max;
  const std::string full = R"({"type":"initial","songs":[],"pad":")" + std::string(send_max + (4 << 20), 'x') + "\"}";
  constexpr int kAsks = 12;
  opt.ping_interval = 10 * kHang;  // nothing else reaches the phone while it reads nothing
  int live = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (server) server->stop();
    opt.port = port = free_port();
    opt.phone_commands.full_state_wait = c.full_state_wait;
    start();
    Phone ph;
    ph.ws.next_layer().open(tcp::v4());
    ph.ws.next_layer().set_option(net::socket_base::receive_buffer_size(4096));
    ph.ws.read_message_max(0);
    ASSERT_TRUE(ph.connect(port, "?pin=" + pin()));
    ASSERT_TRUE(wait_for([&] { return count() == 1; }));
    st->push_state(full);
    beast::error_code ec;
    ASSERT_EQ(ph.read(ec).value_or("?").size(), full.size()) << ec.message();
    // The first ask is answered from the copy, and its answer is on its way before the rest.
    ph.send(R"({"cmd":"request-state"})");
    ASSERT_TRUE(wait_for([&] { return ph.ws.next_layer().available() > 0; }));
    for (int i = 1; i < kAsks; ++i) ph.send(R"({"cmd":"request-state"})");
    ph.send(R"({"cmd":"go-live"})");
    ++live;
    ASSERT_TRUE(wait_for([&] { return sink->all("remote-cmd").size() == static_cast<std::size_t>(live); }));
    EXPECT_EQ(sink->all("remote-cmd").back()["cmd"], "go-live") << "no ask reached the console";
    st->push_state(R"({"type":"delta","songId":"end"})");
    int got = 0;
    for (;;) {
      auto m = ph.read(ec);
      ASSERT_TRUE(m) << ec.message();
      if (*m == R"({"type":"delta","songId":"end"})") break;
      EXPECT_EQ(m->size(), full.size());
      ++got;
    }
    EXPECT_EQ(got, c.full_states);
    // Gone before the server stops, so the next case's phone is the only one counted.
    ph.close();
    ASSERT_TRUE(wait_for([&] { return st->client_count() == 0; }));
  }
}

TEST_F(Server, ACommandAtTheBoundPassesOneByteMoreEndsTheSession) {
  start();
  Phone ph;
  ASSERT_TRUE(ph.connect(port, "?pin=" + pin()));
  const std::string head = R"({"cmd":"select-slide","songId":"s1","originalIndex":0,"content":")";
  const std::string fits = head + std::string(kMaxPhoneMessage - head.size() - 2, 'x') + "\"}";
  ASSERT_EQ(fits.size(), kMaxPhoneMessage);
  ph.send(fits);
  ASSERT_TRUE(wait_for([&] { return sink->all("remote-cmd").size() == 1; }));
  ph.send(head + std::string(kMaxPhoneMessage - head.size() - 1, 'x') + "\"}");
  beast::error_code ec;
  EXPECT_FALSE(ph.read(ec).has_value());
  EXPECT_TRUE(wait_for([&] { return count() == 0; }));
  EXPECT_EQ(sink->all("remote-cmd").size(), 1u);
}

namespace {
// A client's frame as RFC 6455 has it: masked, the length in 7 or 16 bits.
std::string client_frame(std::uint8_t opcode, bool fin, std::string_view payload) {
  std::string f;
  f += static_cast<char>((fin ? 0x80 : 0) | opcode);
  if (payload.size() < 126) {
    f += static_cast<char>(0x80 | payload.size());
  } else {
    f += static_cast<char>(0x80 | 126);
    f += static_cast<char>(payload.size() >> 8);
    f += static_cast<char>(payload.size() & 0xff);
  }
  const char mask[4] = {0x12, 0x34, 0x56, 0x78};
  f.append(mask, 4);
  for (std::size_t i = 0; i < payload.size(); ++i) f += static_cast<char>(payload[i] ^ mask[i % 4]);
  return f;
}

// A phone that writes its frames by hand on a plain socket after a real upgrade, and reads what
// the server sends on a thread of its own, counting the pongs, until the server closes.
struct RawPhone {
  net::io_context io;
  tcp::socket s{io};
  std::atomic<std::size_t> pongs{0};
  std::atomic<bool> closed{false};
  std::optional<Joined> reader;

  bool connect(std::uint16_t port, const std::string& query) {
    s.connect({net::ip::address_v4::loopback(), port});
    net::write(s, net::buffer("GET /ws" + query +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"));
    beast::flat_buffer b;
    http::response_parser<http::empty_body> p;
    beast::error_code ec;
    http::read_header(s, b, p, ec);
    if (ec || p.get().result() != http::status::switching_protocols) return false;
    auto first = std::make_shared<std::string>(beast::buffers_to_string(b.data()));
    reader.emplace([this] { cut(); }, [this, first] { read_all(*first); });
    return true;
  }
  void write(const std::string& bytes) {
    beast::error_code ec;
    net::write(s, net::buffer(bytes), ec);
  }
  void cut() {
    beast::error_code ec;
    s.shutdown(tcp::socket::shutdown_both, ec);
  }

 private:
  void read_all(const std::string& first) {
    FrameHeaders frames;  // the server's frames are unmasked, read alike
    auto count = [this](const FrameHeader& h) {
      if (h.opcode == 0xA) ++pongs;
      return true;
    };
    frames.feed(reinterpret_cast<const unsigned char*>(first.data()), first.size(), count);
    std::vector<unsigned char> buf(64 * 1024);
    for (;;) {
      beast::error_code ec;
      const std::size_t n = s.read_some(net::buffer(buf), ec);
      if (ec) break;
      frames.feed(buf.data(), n, count);
    }
    closed = true;
  }
};
}  // namespace

// Frames the WebSocket layer handles inside its own read (pings answered there, empty
// continuation frames read there without a message coming out) count as commands do: a phone
// sending them past its rate for the sustained time is let go. The clock moves only once the
// server has counted each burst.
TEST_F(Server, FramesBelowTheMessagesCountAndAFloodOfThemIsLetGo) {
  struct Case {
    std::string name;
    std::string first;  // once, before the flood
    std::string each;   // the flood, over and over
    bool answered;      // the server answers each (a fence per burst)
  };
  const Case cases[] = {
      {"pings of 125 bytes", "", client_frame(0x9, true, std::string(125, 'p')), true},
      {"pongs nobody asked for", "", client_frame(0xA, true, std::string(125, 'p')), false},
      {"empty continuation frames", client_frame(0x1, false, R"({"cmd":)"), client_frame(0x0, false, ""), false},
  };
  TestClock clock;
  opt.commands_clock = clock.fn();
  opt.max_phone_message_frames = std::numeric_limits<std::size_t>::max();  // the rate alone
  opt.ping_interval = 10 * kHang;                                          // the raw phone answers no ping
  constexpr int kBurst = 100;
  const CommandBudget b;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (server) server->stop();
    opt.port = port = free_port();
    start();
    const auto start_ms = clock.elapsed();
    RawPhone ph;
    ASSERT_TRUE(ph.connect(port, "?pin=" + pin()));
    ASSERT_TRUE(wait_for([&] { return count() == 1; }));
    ph.write(c.first);
    std::string burst;
    for (int i = 0; i < kBurst; ++i) burst += c.each;
    for (int step = 0; step < 400 && !ph.closed; ++step) {
      const auto dropped = st->dropped_commands();
      const std::size_t pongs = ph.pongs;
      ph.write(burst);
      ASSERT_TRUE(wait_for([&] {
        return ph.closed || (c.answered ? ph.pongs >= pongs + kBurst : st->dropped_commands() > dropped);
      })) << "step "
          << step;
      if (!ph.closed) clock.advance(250ms);
    }
    EXPECT_TRUE(ph.closed) << "still connected after " << (clock.elapsed() - start_ms).count() << " ms of flood";
    EXPECT_GE(clock.elapsed() - start_ms, b.sustained) << "let go before the sustained time";
    EXPECT_TRUE(wait_for([&] { return count() == 0; }));
    EXPECT_TRUE(sink->all("remote-cmd").empty());
  }
}

// A message may come in as many frames as the bound, and not one more: empty continuation
// frames cost no bytes, so the message's bytes bound nothing there.
TEST_F(Server, AMessageInFramesAtTheBoundPassesOneFrameMoreEndsTheSession) {
  opt.ping_interval = 10 * kHang;
  start();
  auto in_frames = [](const std::string& text, std::size_t frames) {
    std::string bytes = client_frame(0x1, false, text);
    for (std::size_t i = 1; i + 1 < frames; ++i) bytes += client_frame(0x0, false, "");
    return bytes + client_frame(0x0, true, "");
  };
  RawPhone ph;
  ASSERT_TRUE(ph.connect(port, "?pin=" + pin()));
  ph.write(in_frames(R"({"cmd":"go-live"})", kMaxPhoneMessageFrames));
  ASSERT_TRUE(wait_for([&] { return sink->all("remote-cmd").size() == 1 || ph.closed; }));
  EXPECT_FALSE(ph.closed);
  ph.write(in_frames(R"({"cmd":"stop-live"})", kMaxPhoneMessageFrames + 1));
  EXPECT_TRUE(wait_for([&] { return ph.closed.load(); }));
  EXPECT_TRUE(wait_for([&] { return count() == 0; }));
  EXPECT_EQ(sink->all("remote-cmd").size(), 1u);
}

// What a phone page sends, steps a few times a second and a ping now and then, for longer than
// the sustained time: every command reaches the console and the phone stays.
TEST_F(Server, OrdinaryPhoneTrafficIsNeitherDroppedNorLetGo) {
  TestClock clock;
  opt.commands_clock = clock.fn();
  opt.ping_interval = 10 * kHang;
  start();
  RawPhone ph;
  ASSERT_TRUE(ph.connect(port, "?pin=" + pin()));
  ASSERT_TRUE(wait_for([&] { return count() == 1; }));
  const CommandBudget b;
  std::size_t sent = 0, pings = 0;
  for (int step = 0; clock.elapsed() < 2 * b.sustained; ++step) {
    std::string bytes;
    for (int i = 0; i < 4; ++i, ++sent)  // 16 a second
      bytes += client_frame(0x1, true,
                            R"({"cmd":"select-slide","songId":"s1","originalIndex":)" + std::to_string(sent) + "}");
    if (step % 4 == 0) {
      bytes += client_frame(0x9, true, "t");
      ++pings;
    }
    ph.write(bytes);
    ASSERT_TRUE(wait_for([&] { return ph.closed || (sink->all("remote-cmd").size() == sent && ph.pongs == pings); }))
        << "step " << step;
    ASSERT_FALSE(ph.closed) << "step " << step;
    clock.advance(250ms);
  }
  EXPECT_EQ(st->dropped_commands(), 0u);
  EXPECT_EQ(count(), 1);
  const auto cmds = sink->all("remote-cmd");
  for (std::size_t i = 0; i < cmds.size(); ++i) EXPECT_EQ(cmds[i]["originalIndex"], i);
}

TEST_F(Server, MoveToAllInterfacesKeepsPhonesAndDoesNotWaitForStalledClients) {
  opt.drain_deadline = 300ms;
  // Only the drain's deadline can end the stalled request within a wait's ceiling.
  opt.request_timeout = opt.first_request_timeout = opt.idle_timeout = 10 * kHang;
  start();
  Phone ph;
  ASSERT_TRUE(ph.connect(port, "?pin=" + pin()));
  ASSERT_TRUE(wait_for([&] { return count() == 1; }));

  // A kept-alive idle connection, and one stuck halfway through its request.
  net::io_context io;
  tcp::socket idle(io), stalled(io);
  stalled.connect({net::ip::address_v4::loopback(), port});
  net::write(stalled, net::buffer(std::string("GET / HTTP/1.1\r\nHost: x\r\n")));
  // The kept-alive one has had its answer: the server took both connections, in their order.
  idle.connect({net::ip::address_v4::loopback(), port});
  {
    http::request<http::empty_body> req{http::verb::get, "/", 11};
    req.set(http::field::host, "127.0.0.1");
    http::write(idle, req);
    beast::flat_buffer b;
    http::response<http::string_body> res;
    http::read(idle, b, res);
    ASSERT_EQ(res.result_int(), 200u);
  }

  st->open_lan();
  const std::string moved = "O [remote] Listening on http://0.0.0.0:" + std::to_string(port);
  ASSERT_TRUE(wait_for([&] { return has_line(moved); }));
  // the stalled client was let go rather than waited for
  {
    char ch;
    beast::error_code ec;
    stalled.read_some(net::buffer(&ch, 1), ec);
    EXPECT_TRUE(ec == net::error::eof || ec == net::error::connection_reset) << ec.message();
  }
  st->open_lan();

  // The phone's socket survived the move, both ways.
  st->push_state("after-move");
  beast::error_code ec;
  EXPECT_EQ(ph.read(ec).value_or("?"), "after-move");
  ph.send(R"({"cmd":"go-live"})");
  EXPECT_TRUE(wait_for([&] { return sink->all("remote-cmd").size() == 1; }));
  EXPECT_EQ(count(), 1);

  EXPECT_EQ(check(port, "?pin=" + pin()).status, 204u);
  // Once stopped the server writes nothing more: the log is whole.
  server->stop();
  auto l = log();
  EXPECT_EQ(std::count(l.begin(), l.end(), moved), 1);
  EXPECT_EQ(l.size(), 2u);
}

TEST_F(Server, FailedMoveFallsBackToLoopback) {
  opt.bind_retry = 5ms;
  opt.drain_deadline = 200ms;
  start();
  // Something else listening on another loopback address of the port keeps 0.0.0.0 from binding.
  net::io_context io;
  tcp::acceptor blocker(io, tcp::endpoint(net::ip::make_address("127.0.0.2"), port));
  st->open_lan();
  const std::string p = std::to_string(port);
  ASSERT_TRUE(wait_for([&] { return has_line("E [remote] Failed to bind 0.0.0.0:" + p); }, 5s));
  ASSERT_TRUE(wait_for([&] {
    auto l = log();
    return std::count(l.begin(), l.end(), "O [remote] Listening on http://127.0.0.1:" + p) == 2;
  }));
  EXPECT_EQ(request(port, http::verb::get, "/").status, 200u);
  EXPECT_FALSE(server->stopped());
}

TEST_F(Server, BusyPortGivesUpAfterAboutFiveSeconds) {
  // The program's budget: 50 tries 100 ms apart. The run below takes a smaller one, which the
  // server must spend whole before it gives up (a busy machine only makes it later).
  EXPECT_EQ(LanServerOptions{}.bind_attempts * LanServerOptions{}.bind_retry, 5000ms);
  opt.bind_attempts = 8;
  opt.bind_retry = 50ms;
  net::io_context io;
  tcp::acceptor blocker(io, tcp::endpoint(net::ip::address_v4::loopback(), port));
  auto t0 = std::chrono::steady_clock::now();
  server = std::make_unique<LanServer>(st, zlm::AssetTable(kFixture, 2), opt);
  server->start();
  const std::string failed = "E [remote] Failed to bind 127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(wait_for([&] { return has_line(failed); }, 60s));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, opt.bind_attempts * opt.bind_retry - 10ms);
  EXPECT_TRUE(wait_for([&] { return server->stopped(); }));
  // The program runs on: the state and its commands still work.
  EXPECT_TRUE(st->open_lan().is_null());
  EXPECT_TRUE(st->regenerate_pin().is_string());
  EXPECT_EQ(log().size(), 1u);
}

TEST_F(Server, ForeignPagesCannotCheckPins) {
  start();
  const std::string p = pin();
  const std::string self = "127.0.0.1:" + std::to_string(port);
  struct Row {
    std::map<std::string, std::string> headers;
    unsigned status;
  };
  const Row rows[] = {
      {{{"Host", self}}, 204},
      {{{"Host", self}, {"Origin", "http://" + self}}, 204},
      {{{"Host", "localhost:" + std::to_string(port)}, {"Origin", "http://LOCALHOST:" + std::to_string(port)}}, 204},
      {{{"Host", "[::1]:" + std::to_string(port)}}, 204},
      {{{"Host", self}, {"Origin", "http://evil.example"}}, 403},
      {{{"Host", self}, {"Origin", "null"}}, 403},
      {{{"Host", self}, {"Origin", "https://" + self}}, 403},
      {{{"Host", "evil.example:" + std::to_string(port)}}, 403},  // DNS rebinding
      {{{"Host", "evil.example:" + std::to_string(port)}, {"Origin", "http://evil.example:" + std::to_string(port)}},
       403},
      {{{"Host", "203.0.113.9"}}, 403},
      {{{"Host", ""}}, 403},
  };
  for (auto& r : rows) {
    std::string trace;
    for (auto& [k, v] : r.headers) trace += k + "=" + v + " ";
    SCOPED_TRACE(trace);
    auto headers = r.headers;
    headers.insert(kFromPhone.begin(), kFromPhone.end());
    EXPECT_EQ(request(port, http::verb::get, "/check?pin=" + p, headers).status, r.status);
  }
  EXPECT_TRUE(st->failed_attempts().empty());  // refusals are not guesses
  auto home = request(port, http::verb::get, "/");
  EXPECT_EQ(home.headers["X-Content-Type-Options"], "nosniff");
  EXPECT_NE(home.headers["Content-Security-Policy"].find("frame-ancestors 'none'"), std::string::npos);
}

TEST_F(Server, PinChecksOnlyFromThePhonePageCount) {
  start();
  const std::string p = pin(), w = wrong();
  const std::string header(kPinCheckHeader);
  struct Row {
    std::map<std::string, std::string> headers;
    unsigned status;
  };
  // A foreign page's <img> or <script> comes without an Origin and cannot add a header.
  const Row refused[] = {
      {{}, 403},
      {{{"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Dest", "image"}}, 403},
      {{{header, "0"}}, 403},
      {{{header, "1"}, {"Sec-Fetch-Site", "cross-site"}}, 403},
      {{{header, "1"}, {"Sec-Fetch-Site", "same-site"}}, 403},
      {{{header, "1"}, {"Sec-Fetch-Dest", "script"}}, 403},
      {{{header, "1"}, {"Sec-Fetch-Dest", "image"}}, 403},
  };
  for (int round = 0; round < 2; ++round)
    for (auto& r : refused) {
      std::string trace;
      for (auto& [k, v] : r.headers) trace += k + "=" + v + " ";
      SCOPED_TRACE(trace);
      EXPECT_EQ(request(port, http::verb::get, "/check?pin=" + w, r.headers).status, r.status);
      EXPECT_EQ(request(port, http::verb::get, "/check?pin=" + p, r.headers).status, r.status);
    }
  // None counted: no lockout, no failure, and the right PIN told apart from a wrong one by nobody.
  EXPECT_TRUE(st->failed_attempts().empty());
  const Row own[] = {
      {{{header, "1"}}, 204},
      {{{header, "1"}, {"Sec-Fetch-Site", "same-origin"}, {"Sec-Fetch-Dest", "empty"}}, 204},
  };
  for (auto& r : own) EXPECT_EQ(request(port, http::verb::get, "/check?pin=" + p, r.headers).status, r.status);
  EXPECT_EQ(check(port, "?pin=" + w).status, 401u);
  EXPECT_EQ(st->failed_attempts().size(), 1u);
  // A foreign fetch that adds the header is preflighted first; the preflight is refused.
  auto preflight = request(port, http::verb::options, "/check?pin=" + p,
                           {{"Origin", "http://evil.example"}, {"Access-Control-Request-Headers", header}});
  EXPECT_EQ(preflight.status, 405u);
  EXPECT_EQ(preflight.headers.count("Access-Control-Allow-Origin"), 0u);
  EXPECT_EQ(preflight.headers.count("Access-Control-Allow-Headers"), 0u);
}

namespace {
// The status of the answer to a request written as is (headers may repeat).
unsigned raw_status(std::uint16_t port, const std::string& text) {
  net::io_context io;
  tcp::socket s(io);
  s.connect({net::ip::address_v4::loopback(), port});
  net::write(s, net::buffer(text));
  beast::flat_buffer buf;
  http::response_parser<http::string_body> p;
  beast::error_code ec;
  http::read(s, buf, p, ec);
  return ec ? 0 : p.get().result_int();
}
}  // namespace

TEST_F(Server, TwoHostHeadersAreRefused) {
  start();
  const std::string p = pin();
  const std::string self = "127.0.0.1:" + std::to_string(port);
  struct Row {
    std::string target, hosts;
    unsigned status;
  };
  const Row rows[] = {
      {"/", "Host: " + self + "\r\n", 200},  // the request as a phone sends it
      {"/", "Host: " + self + "\r\nHost: " + self + "\r\n", 400},
      {"/", "Host: " + self + "\r\nHost: evil.example\r\n", 400},
      {"/check?pin=" + p, "Host: evil.example\r\nHost: " + self + "\r\n", 400},
      {"/check?pin=" + p, "Host: " + self + "\r\nhost: evil.example\r\n", 400},
      {"/check?pin=000000", "Host: " + self + "\r\nHost: " + self + "\r\n", 400},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.target + " " + r.hosts);
    EXPECT_EQ(raw_status(port, "GET " + r.target + " HTTP/1.1\r\n" + r.hosts + "Connection: close\r\n\r\n"), r.status);
  }
  EXPECT_TRUE(st->failed_attempts().empty());  // refusals are not guesses
}

namespace {
// A connection from a loopback address of its own, as another device would come.
std::unique_ptr<tcp::socket> connect_from(net::io_context& io, const char* from, std::uint16_t port) {
  auto s = std::make_unique<tcp::socket>(io);
  s->open(tcp::v4());
  s->bind({net::ip::make_address_v4(from), 0});
  s->connect({net::ip::address_v4::loopback(), port});
  return s;
}
// True when the server closes the connection without an answer within the limit.
bool closed_by_server(tcp::socket& s, std::chrono::milliseconds limit) {
  s.non_blocking(true);
  auto end = std::chrono::steady_clock::now() + limit;
  char ch;
  while (std::chrono::steady_clock::now() < end) {
    beast::error_code ec;
    auto n = s.read_some(net::buffer(&ch, 1), ec);
    if (ec == net::error::would_block) {
      std::this_thread::sleep_for(5ms);
      continue;
    }
    return n == 0 || ec;
  }
  return false;
}
}  // namespace

TEST_F(Server, OneDeviceCannotHoldTheConnections) {
  opt.max_connections_per_address = 4;
  // Only the cap can close a connection here within a wait's ceiling.
  opt.request_timeout = opt.first_request_timeout = opt.idle_timeout = 10 * kHang;
  start();
  net::io_context io;
  std::vector<std::unique_ptr<tcp::socket>> held;
  for (int i = 0; i < 4; ++i) held.push_back(connect_from(io, "127.0.0.5", port));
  auto extra = connect_from(io, "127.0.0.5", port);
  EXPECT_TRUE(closed_by_server(*extra, kHang));
  // Other devices, and a phone of the same device, are still served.
  EXPECT_EQ(request(port, http::verb::get, "/").status, 200u);
  Phone ph;
  EXPECT_TRUE(ph.connect(port, "?pin=" + pin()));
  held.pop_back();  // closing one frees its place
  // Until the server has read that close a newcomer is still refused; then one is served.
  EXPECT_TRUE(wait_for([&] {
    auto again = connect_from(io, "127.0.0.5", port);
    beast::error_code ec;
    net::write(*again, net::buffer(std::string("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")), ec);
    beast::flat_buffer b;
    http::response<http::string_body> res;
    if (!ec) http::read(*again, b, res, ec);
    return !ec && res.result_int() == 200;
  }));
}

// One GET "/" on a connection already open: its status, or 0 when the server closed it unanswered.
static unsigned served(tcp::socket& s) {
  beast::error_code ec;
  http::request<http::empty_body> req{http::verb::get, "/", 11};
  req.set(http::field::host, "127.0.0.1");
  http::write(s, req, ec);
  if (ec) return 0;
  beast::flat_buffer buf;
  http::response<http::string_body> res;
  http::read(s, buf, res, ec);
  return ec ? 0 : res.result_int();
}

TEST_F(Server, PhoneSessionsCountAgainstTheirAddressAndTheWhole) {
  opt.max_phone_sessions_per_address = 2;
  opt.max_phone_sessions = 3;
  opt.max_connections_per_address = 3;
  // Only the caps can close a connection here within a wait's ceiling, nor the rate of new ones.
  opt.request_timeout = opt.first_request_timeout = opt.idle_timeout = 10 * kHang;
  opt.new_connections_burst = 1e6;
  start();
  const std::string q = "?pin=" + pin();
  Phone a1, a2, a3;
  ASSERT_TRUE(a1.connect(port, q, "127.0.2.1"));
  ASSERT_TRUE(a2.connect(port, q, "127.0.2.1"));
  EXPECT_FALSE(a3.connect(port, q, "127.0.2.1"));
  EXPECT_EQ(a3.refused, 503u);
  // Its two sessions hold two of the address's three connections (the refused upgrade's own
  // connection leaves once the server has closed it).
  net::io_context io;
  std::unique_ptr<tcp::socket> one;
  ASSERT_TRUE(wait_for(
      [&] {
        one = connect_from(io, "127.0.2.1", port);
        return served(*one) == 200u;
      },
      30'000ms));
  auto two = connect_from(io, "127.0.2.1", port);
  EXPECT_EQ(served(*two), 0u) << "the sessions' places were not counted";
  // The whole holds three: another address gets the last, a third address none.
  Phone b1, c1;
  ASSERT_TRUE(b1.connect(port, q, "127.0.2.2"));
  EXPECT_FALSE(c1.connect(port, q, "127.0.2.3"));
  EXPECT_EQ(c1.refused, 503u);
  ASSERT_TRUE(wait_for([&] { return count() == 3; }, 30'000ms));
  // A session that ends gives its place back.
  b1.close();
  std::unique_ptr<Phone> c2;
  ASSERT_TRUE(wait_for(
      [&] {
        c2 = std::make_unique<Phone>();
        return c2->connect(port, q, "127.0.2.3");
      },
      30'000ms));
  ASSERT_TRUE(wait_for([&] { return count() == 3; }, 30'000ms));
}

TEST_F(Server, AnAddressOpensConnectionsAtABoundedRate) {
  // The rate's clock moves only when the test moves it: however slow the machine, no place comes
  // back meanwhile.
  auto elapsed = std::make_shared<std::atomic<std::int64_t>>(0);  // ms; outlives the server's last look
  opt.arrivals_clock = [elapsed, t0 = std::chrono::steady_clock::now()] {
    return t0 + std::chrono::milliseconds(elapsed->load());
  };
  opt.new_connections_per_second = 0.5;
  opt.new_connections_burst = 4;
  // Only the rate can close a connection here within a wait's ceiling.
  opt.request_timeout = opt.first_request_timeout = opt.idle_timeout = 10 * kHang;
  start();
  net::io_context io;
  auto connects = [&](const char* from) { return served(*connect_from(io, from, port)) == 200u; };
  // Closed unanswered: the request on it never read.
  auto refused = [&](const char* from) { return served(*connect_from(io, from, port)) == 0u; };
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(connects("127.0.3.1")) << i;
  EXPECT_TRUE(refused("127.0.3.1"));
  // Another address is not held back by it.
  EXPECT_TRUE(connects("127.0.3.2"));
  // The rate gives the address one place back in time, and only one.
  *elapsed += 1000;
  EXPECT_TRUE(refused("127.0.3.1")) << "half a place";
  *elapsed += 1000;
  EXPECT_TRUE(connects("127.0.3.1"));
  EXPECT_TRUE(refused("127.0.3.1"));
}

TEST_F(Server, ManySessionsReachTheConsoleWithinOneBudgetAndAQuietPhoneGetsEveryPush) {
  opt.phone_commands.per_second = 1e6;  // each session's own gate aside: this is about them all
  opt.phone_commands.burst = 1e6;
  opt.console_commands = {40, 80, 0.5};
  start();
  const std::string q = "?pin=" + pin();
  Phone quiet;
  ASSERT_TRUE(quiet.connect(port, q));
  constexpr int kFloods = 8, kEach = 150, kPushes = 50;
  std::vector<std::unique_ptr<Phone>> floods;
  for (int i = 0; i < kFloods; ++i) {
    floods.push_back(std::make_unique<Phone>());
    ASSERT_TRUE(floods.back()->connect(port, q, ("127.0.5." + std::to_string(i + 1)).c_str()));
  }
  ASSERT_TRUE(wait_for([&] { return count() == kFloods + 1; }, 30'000ms));
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<Joined> senders;
  for (auto& f : floods)
    senders.emplace_back([&f] { f->cut(); },
                         [&f] {
                           beast::error_code ec;
                           for (int i = 0; i < kEach && !ec; ++i)
                             f->ws.write(
                                 net::buffer(std::string(R"({"cmd":"bible-chapter","bookName":"x","chapter":1})")), ec);
                         });
  for (int i = 0; i < kPushes; ++i) st->push_state(R"({"type":"delta","n":)" + std::to_string(i) + "}");
  beast::error_code ec;
  for (int i = 0; i < kPushes; ++i)
    ASSERT_EQ(quiet.read(ec).value_or("?"), R"({"type":"delta","n":)" + std::to_string(i) + "}") << ec.message();
  for (auto& t : senders) t.join();
  // Every command was either handed on or dropped; the console got what the budget allows.
  auto chapters = [&] { return sink->all("remote-cmd").size(); };
  ASSERT_TRUE(wait_for([&] { return chapters() + st->dropped_commands() == kFloods * kEach; }, 60'000ms));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LE(chapters() * command_cost("bible-chapter"), 80 + 40 * seconds + 10) << "over " << seconds << " s";
  EXPECT_GE(chapters(), 8u) << "the burst passes";
  EXPECT_EQ(count(), kFloods + 1) << "nobody was let go";
}

TEST_F(Server, ASilentNewConnectionGetsTheShortDeadline) {
  opt.first_request_timeout = 300ms;
  opt.idle_timeout = 60s;
  start();
  net::io_context io;
  auto silent = connect_from(io, "127.0.0.6", port);
  EXPECT_TRUE(closed_by_server(*silent, 3000ms));
  // A trickling client gets no more: the deadline runs from the accept.
  auto slow = connect_from(io, "127.0.0.7", port);
  const std::string req = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  auto t0 = std::chrono::steady_clock::now();
  bool closed = false;
  for (char ch : req) {
    beast::error_code ec;
    net::write(*slow, net::buffer(&ch, 1), ec);
    if (ec) {
      closed = true;
      break;
    }
    std::this_thread::sleep_for(50ms);
  }
  if (!closed) closed = closed_by_server(*slow, 3000ms);
  EXPECT_TRUE(closed);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
}

namespace {
// True once the server has closed the connection (checked once, without waiting).
bool peer_closed(tcp::socket& s) {
  s.non_blocking(true);
  char ch;
  beast::error_code ec;
  auto n = s.read_some(net::buffer(&ch, 1), ec);
  return ec != net::error::would_block && (n == 0 || ec);
}
// A GET of `target` on an open connection, kept alive, answered within the limit: its status, or 0.
unsigned get_within(tcp::socket& s, const std::string& target, std::chrono::milliseconds limit) {
  s.non_blocking(false);
  http::request<http::empty_body> req{http::verb::get, target, 11};
  req.set(http::field::host, "127.0.0.1");
  beast::flat_buffer buf;
  http::response<http::string_body> res;
  unsigned status = 0;
  auto& io = static_cast<net::io_context&>(s.get_executor().context());
  io.restart();
  http::async_write(s, req, [&](beast::error_code ec, std::size_t) {
    if (!ec)
      http::async_read(s, buf, res, [&](beast::error_code ec2, std::size_t) {
        if (!ec2) status = res.result_int();
      });
  });
  io.run_for(limit);
  return status;
}
}  // namespace

// A thousand slow clients from as many devices would hold every place and, past a desktop's
// limit of descriptors, keep the next phone's page waiting: past the cap the newcomer closes the
// connection that has waited longest for its first request.
TEST_F(Server, SlowClientsFromManyAddressesCannotHoldThePageBack) {
  opt.max_connections = 32;
  opt.first_request_timeout = opt.request_timeout = opt.idle_timeout = 120s;  // no deadline frees a place
  start();
  net::io_context io;
  // A connection that has had its answer is no slow client: it keeps its place.
  auto answered = connect_from(io, "127.0.0.9", port);
  ASSERT_EQ(get_within(*answered, "/", 30s), 200u);
  std::vector<std::unique_ptr<tcp::socket>> slow;
  const std::string part = "GET / HTTP/1.1\r\nHost: 127.0";
  for (int i = 0; i < 100; ++i) {
    slow.push_back(connect_from(io, ("127.0.1." + std::to_string(1 + i)).c_str(), port));
    net::write(*slow.back(), net::buffer(part));
  }
  auto phone = connect_from(io, "127.0.0.1", port);
  EXPECT_EQ(get_within(*phone, "/", 30s), 200u);
  // 1 answered + 31 slow filled the places; each later one closed the oldest slow client.
  auto closed = [&] {
    std::size_t n = 0;
    for (auto& s : slow) n += peer_closed(*s);
    return n;
  };
  EXPECT_TRUE(wait_for([&] { return closed() >= 70; }, 30000ms)) << closed();
  std::vector<int> wrong;  // the oldest 70 closed, the newest 30 open
  for (int i = 0; i < 100; ++i)
    if (peer_closed(*slow[i]) != (i < 70)) wrong.push_back(i);
  EXPECT_TRUE(wrong.empty()) << testing::PrintToString(wrong);
  EXPECT_EQ(get_within(*answered, "/", 30s), 200u);
}

// A thousand slow clients closed together come back together: the listener takes what is queued
// in one wakeup, so a phone behind them waits for syscalls, not for a round of the runtime per
// connection before it. The limits still hold within one wakeup.
TEST_F(Server, ABurstQueuedFromManyAddressesIsTakenInFewWakeups) {
  opt.threads = 1;
  opt.max_connections_per_address = 2;
  opt.first_request_timeout = opt.request_timeout = opt.idle_timeout = 120s;  // none closes a kept one
  // The server's one thread is held as it starts listening, while the burst queues.
  std::mutex gate;
  std::unique_lock hold(gate);
  opt.log = [&, record = opt.log](bool err, const std::string& l) {
    record(err, l);
    if (l.find("Listening") != std::string::npos) std::lock_guard wait(gate);
  };
  start();
  net::io_context io;
  // Within the smallest queue a listener gets: the connects must not wait for the held thread.
  constexpr int kBurst = 120;
  std::vector<std::unique_ptr<tcp::socket>> burst;
  for (int i = 0; i < kBurst; ++i)
    burst.push_back(connect_from(io, ("127.0.6." + std::to_string(1 + i / 3)).c_str(), port));
  auto phone = connect_from(io, "127.0.0.1", port);
  hold.unlock();
  EXPECT_EQ(get_within(*phone, "/", 30s), 200u);
  EXPECT_LE(server->accept_rounds(), 2u);
  // Two places for each device: of each three from one address, the third was refused.
  std::vector<int> wrong;
  for (int i = 0; i < kBurst; ++i) {
    const bool refused = wait_for([&] { return peer_closed(*burst[i]); }, i % 3 == 2 ? 30000ms : 0ms);
    if (refused != (i % 3 == 2)) wrong.push_back(i);
  }
  EXPECT_TRUE(wrong.empty()) << testing::PrintToString(wrong);
}

TEST_F(Server, WhenEveryPlaceHasBeenAnsweredANewcomerIsRefused) {
  opt.max_connections = 4;
  start();
  net::io_context io;
  std::vector<std::unique_ptr<tcp::socket>> kept;
  for (int i = 0; i < 4; ++i) {
    kept.push_back(connect_from(io, ("127.0.3." + std::to_string(1 + i)).c_str(), port));
    ASSERT_EQ(get_within(*kept.back(), "/", 30s), 200u);
  }
  auto extra = connect_from(io, "127.0.3.9", port);
  EXPECT_TRUE(closed_by_server(*extra, 30000ms));
  for (auto& k : kept) EXPECT_EQ(get_within(*k, "/", 30s), 200u);
  // A place that frees is taken again, by the refused device too.
  kept.pop_back();
  EXPECT_TRUE(wait_for(
      [&] {
        auto again = connect_from(io, "127.0.3.9", port);
        return get_within(*again, "/", 30s) == 200u;
      },
      30000ms));
}

namespace {
std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}
}  // namespace

// The runtime never frees a socket's record: made in a flood from many devices they stay scattered
// over the heap and hold its pages after it. The server makes them at start, for every place it
// may hold, and gives the descriptors back; past a low limit it makes what it can and still serves.
TEST_F(Server, SocketRecordsAreMadeAtStartAndTheirDescriptorsGivenBack) {
  opt.max_connections = 40;
  const std::size_t before = open_descriptors();
  start();
  EXPECT_EQ(server->socket_records_reserved(), 40u + 128u);
  EXPECT_EQ(request(port, http::verb::get, "/").status, 200u);
  // The listener and the runtime's own few; none of the records' sockets.
  EXPECT_LE(open_descriptors(), before + 8);
  server->stop();
  server.reset();

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = open_descriptors() + 60;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  port = free_port();
  opt.port = port;
  opt.max_connections = 200;
  start();
  const std::size_t reserved = server->socket_records_reserved();
  const unsigned status = request(port, http::verb::get, "/").status;
  const std::size_t open = open_descriptors();
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_GT(reserved, 0u);
  EXPECT_LT(reserved, 60u);
  EXPECT_EQ(status, 200u);
  EXPECT_LE(open, before + 8);
}

// Handing freed pages back walks the whole heap under the allocator's locks: it waits until a
// burst from many devices has gone, not for a pause within it; the program's own server, whose
// heap is the window's too, never does.
TEST_F(Server, FreedMemoryGoesBackOnceABurstFromManyAddressesHasGone) {
  std::atomic<int> trims{0};
  opt.return_freed_memory = [&] { ++trims; };
  start();
  net::io_context io;
  std::vector<std::unique_ptr<tcp::socket>> burst;
  for (int i = 0; i < 70; ++i) burst.push_back(connect_from(io, ("127.0.4." + std::to_string(1 + i)).c_str(), port));
  auto last = connect_from(io, "127.0.5.1", port);
  ASSERT_EQ(get_within(*last, "/", 30s), 200u);  // all 71 were accepted before it was answered
  burst.clear();
  // While one connection stays, every other answered and gone: nothing is handed back yet.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(request(port, http::verb::get, "/").status, 200u);
  EXPECT_EQ(trims, 0);
  last.reset();
  EXPECT_TRUE(wait_for([&] { return trims == 1; }, 30000ms)) << trims;

  const LanServerOptions program = program_server_options(7878);
  EXPECT_FALSE(program.return_freed_memory);
  EXPECT_EQ(program.port, 7878);
  EXPECT_GE(program.max_connections, 64u);
}

// A desktop's soft limit of 1,024 descriptors is raised to what the hard one allows, and the
// connections the server may hold stay well inside it.
TEST(ConnectionBudget, TakesTheHardLimitAndKeepsInsideIt) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = std::min<rlim_t>(saved.rlim_max, 1024);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  const std::size_t budget = connection_budget();
  rlimit now{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(now.rlim_cur, std::min<rlim_t>(saved.rlim_max, 16384));
  EXPECT_GE(budget, 64u);
  EXPECT_LE(budget, std::max<rlim_t>(now.rlim_cur / 4, 64));
}

TEST(HostIsLoopbackPort, Table) {
  struct Row {
    const char* host;
    bool ok;
  } rows[] = {
      {"localhost:7878", true},     {"LOCALHOST:7878", true},
      {"127.0.0.1:7878", true},     {"127.3.4.5:7878", true},
      {"[::1]:7878", true},         {"localhost", false},
      {"127.0.0.1", false},         {"[::1]", false},
      {"localhost:7879", false},    {"localhost:78780", false},
      {"evil.example:7878", false}, {"192.168.1.5:7878", false},
      {"[fe80::1]:7878", false},    {"", false},
      {"localhost:", false},        {"localhost:7878:7878", false},
      {"[::1:7878", false},
  };
  for (const auto& r : rows) EXPECT_EQ(host_is_loopback_port(r.host, 7878), r.ok) << r.host;
}

TEST(HostIsOurs, Table) {
  const std::vector<IpAddr> local = {*IpAddr::parse("192.168.1.7"), *IpAddr::parse("fe80::1")};
  struct Row {
    const char* host;
    bool ours;
  };
  const Row rows[] = {
      {"192.168.1.7:7878", true}, {"192.168.1.7", true},       {"[fe80::1]:7878", true}, {"localhost", true},
      {"127.9.9.9:1", true},      {"192.168.1.8:7878", false}, {"example.com", false},   {"192.168.1.7:", false},
      {"192.168.1.7:78x", false}, {"[fe80::1", false},         {"fe80::1", false},       {"", false},
  };
  for (auto& r : rows) EXPECT_EQ(host_is_ours(r.host, local), r.ours) << r.host;
}

TEST(RouteOf, Table) {
  struct Row {
    const char* path;
    Route route;
    const char* font;  // the still-encoded file name of a font path
  };
  const Row rows[] = {
      {"/", Route::Home, ""},
      {"/ws", Route::Ws, ""},
      {"/check", Route::Check, ""},
      {"/auth/callback", Route::AuthCallback, ""},
      {"/captcha", Route::Captcha, ""},
      {"/auth/deliver", Route::AuthDeliver, ""},
      {"/fonts/Tajawal-Bold.ttf", Route::Font, "Tajawal-Bold.ttf"},
      {"/fonts/Tajawal%2DBold.ttf", Route::Font, "Tajawal%2DBold.ttf"},
      {"/fonts/%FF", Route::Font, "%FF"},
      // No file name, or one below a further folder, is no font.
      {"/fonts/", Route::None, ""},
      {"/fonts", Route::None, ""},
      {"/fonts/a/b", Route::None, ""},
      // Exact paths only: no trailing slash, no case folding, no index page.
      {"", Route::None, ""},
      {"/ws/", Route::None, ""},
      {"/Check", Route::None, ""},
      {"/check/x", Route::None, ""},
      {"/auth", Route::None, ""},
      {"/index.html", Route::None, ""},
      {"//", Route::None, ""},
  };
  for (const auto& r : rows) {
    auto m = route_of(r.path);
    EXPECT_EQ(m.route, r.route) << r.path;
    EXPECT_EQ(m.font, r.font) << r.path;
  }
}

TEST(DecodeQuery, Table) {
  struct Row {
    const char* q;
    std::optional<std::map<std::string, std::string>> want;
  };
  using M = std::map<std::string, std::string>;
  const Row rows[] = {
      {"", M{}},
      {"pin=1234", M{{"pin", "1234"}}},
      {"pin=%201234%0A&x", M{{"pin", " 1234\n"}, {"x", ""}}},
      {"pin=1+2&pin=3", M{{"pin", "3"}}},
      {"a=%2B", M{{"a", "+"}}},
      {"pin=%ZZ", std::nullopt},
      {"pin=%FF", std::nullopt},
      {"pin=%00", std::nullopt},
      {"pin=%", std::nullopt},
  };
  for (auto& r : rows) EXPECT_EQ(decode_query(r.q), r.want) << r.q;
}
