// read_web_picture against a local server: a picture served whole, a longer body cut at the
// asked size with the rest never sent, a server that never answers, and addresses and answers
// that are refused.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio.hpp>
#include <map>
#include <thread>

#include "app/commands/web_picture.h"
#include "fakes.h"
#include "support/loopback_server.h"

namespace zlm::test {
namespace {

using nlohmann::json;
namespace net = boost::asio;

// One connection at a time on one thread. Each request path has its answer; "/endless" sends
// an announced 64 MiB until the client goes away, "/silent" never answers. Counts the bytes of
// the endless body it wrote and whether its client closed the connection.
struct PictureServer {
  static constexpr std::uint64_t kEndless = 64ull << 20;
  std::map<std::string, std::string> answers;
  std::atomic<std::uint64_t> endless_sent{0};
  std::atomic<int> closed{0};
  LoopbackServer server{[this](LoopbackServer::Socket& s) { serve(s); }};  // last: stopped first

  std::string base() { return server.base(); }

  void serve(LoopbackServer::Socket& s) {
    boost::system::error_code ec;
    net::streambuf req;
    net::read_until(s, req, "\r\n\r\n", ec);
    if (ec) return;
    std::string head(net::buffers_begin(req.data()), net::buffers_end(req.data()));
    std::string path = head.substr(4, head.find(' ', 4) - 4);
    auto send = [&](std::string_view text) { return net::write(s, net::buffer(text), ec), !ec; };
    if (path == "/endless") {
      if (!send("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(kEndless) +
                "\r\n\r\n"))
        return;
      std::string piece(64 * 1024, '\xff');
      while (!server.stopping() && endless_sent < kEndless && send(piece)) endless_sent += piece.size();
      if (ec && !server.stopping()) ++closed;
      return;
    }
    if (auto it = answers.find(path); it != answers.end()) send(it->second);
    if (path != "/silent" && answers.count(path)) return;
    if (server.drain(s)) ++closed;
  }
};

std::string ok(std::string_view type, std::string_view body) {
  std::string head = "HTTP/1.1 200 OK\r\n";
  if (!type.empty()) head += "Content-Type: " + std::string(type) + "\r\n";
  return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// A PNG's signature and a little more, with every byte value base64 has to carry.
std::string picture(std::size_t size) {
  std::string b = "\x89PNG\r\n\x1a\n";
  for (std::size_t i = b.size(); i < size; ++i) b += static_cast<char>(i * 37 % 256);
  return b.substr(0, size);
}

struct WebPicture : ::testing::Test {
  FakeWindows windows;
  FakeEvents events;
  FakeHost host;
  app::Ports ports{windows, events, host, nullptr};
  app::CommandOptions options;
  Answers answers;
  int next_id = 0;

  // The call's answer, once the pool has given it.
  app::CommandReply read(const std::string& url, std::uint64_t max) {
    int id = next_id++;
    EXPECT_TRUE(app::invoke_handler(
        ports, options, {"read_web_picture", {{"url", url}, {"maxBytes", max}}, "main", answers.responder(id)}));
    host.join();
    return answers.only(id);
  }
};

TEST(Base64, EncodesEveryRemainder) {
  EXPECT_EQ(app::base64_encode(""), "");
  EXPECT_EQ(app::base64_encode("f"), "Zg==");
  EXPECT_EQ(app::base64_encode("fo"), "Zm8=");
  EXPECT_EQ(app::base64_encode("foo"), "Zm9v");
  EXPECT_EQ(app::base64_encode("foob"), "Zm9vYg==");
  EXPECT_EQ(app::base64_encode(std::string("\xff\xfe\x00\x3f", 4)), "//4APw==");
}

TEST_F(WebPicture, AnswersThePictureWholeOrItsFirstBytes) {
  PictureServer srv;
  const std::string png = picture(1000);
  srv.answers = {
      {"/p.png", ok("image/png", png)},
      {"/untyped", ok("", png)},
      {"/octets", ok("application/octet-stream", png)},
      {"/moved", "HTTP/1.1 302 Found\r\nLocation: /p.png\r\nContent-Length: 0\r\n\r\n"},
  };
  struct Row {
    const char* path;
    std::uint64_t max;
    std::size_t size;
    bool complete;
    const char* type;
  } rows[] = {
      {"/p.png", 4096, 1000, true, "image/png"},
      {"/p.png", 1000, 1000, true, "image/png"},  // exactly the asked size is the whole
      {"/p.png", 999, 999, false, "image/png"},
      {"/p.png", 1, 1, false, "image/png"},
      {"/untyped", 4096, 1000, true, ""},
      {"/octets", 4096, 1000, true, "application/octet-stream"},
      {"/moved", 4096, 1000, true, "image/png"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.path) + " " + std::to_string(r.max));
    auto reply = read(srv.base() + r.path, r.max);
    ASSERT_TRUE(reply.is_ok()) << reply.error_text();
    EXPECT_EQ(json::parse(reply.value().dump()),
              (json{{"bytes", app::base64_encode(png.substr(0, r.size))}, {"complete", r.complete}, {"type", r.type}}));
  }
}

TEST_F(WebPicture, ALongerBodyIsCutAtTheCapAndNotReadFurther) {
  PictureServer srv;
  // Asking for more than the host allows reads the host's cap.
  auto reply = read(srv.base() + "/endless", 64ull << 20);
  ASSERT_TRUE(reply.is_ok()) << reply.error_text();
  EXPECT_EQ(reply.value()["complete"], false);
  EXPECT_EQ(reply.value()["bytes"], app::base64_encode(std::string(app::kWebPictureMaxBytes, '\xff')));
  // The client closed the connection: the server's writes failed long before the whole body.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (srv.closed == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(srv.closed, 1);
  EXPECT_LT(srv.endless_sent, PictureServer::kEndless / 2);
}

TEST_F(WebPicture, ASilentServerEndsAtTheTimeLimit) {
  PictureServer srv;
  srv.answers = {{"/silent", ""}};
  options.web_picture.total = std::chrono::milliseconds(500);
  auto reply = read(srv.base() + "/silent", 4096);
  ASSERT_FALSE(reply.is_ok());
  EXPECT_EQ(reply.error_text(), "cannot read the picture: timed out");
}

TEST_F(WebPicture, RefusesWhatIsNoWebPicture) {
  PictureServer srv;
  srv.answers = {
      {"/page", ok("text/html; charset=utf-8", "<html></html>")},
      {"/data", ok("Application/JSON", "{}")},
      {"/gone", "HTTP/1.1 404 Not Found\r\nContent-Type: image/png\r\nContent-Length: 0\r\n\r\n"},
      {"/to-file", "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n"},
  };
  struct Row {
    std::string url;
    std::string error;
  } rows[] = {
      {"file:///etc/passwd", "not a web address: file:///etc/passwd"},
      {"zlm://localhost/index.html", "not a web address: zlm://localhost/index.html"},
      {"ftp://example.org/a.png", "not a web address: ftp://example.org/a.png"},
      {"http://user@example.org/a.png", "cannot read the picture: addresses with user names are refused"},
      {srv.base() + "/page", "not a picture: text/html; charset=utf-8"},
      {srv.base() + "/data", "not a picture: Application/JSON"},
      {srv.base() + "/gone", "cannot read the picture: the server answered 404"},
      {srv.base() + "/to-file", "cannot read the picture: not an http(s) address: file:///etc/passwd"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.url);
    auto reply = read(r.url, 4096);
    ASSERT_FALSE(reply.is_ok());
    EXPECT_EQ(reply.error_text(), r.error);
  }
}

}  // namespace
}  // namespace zlm::test
