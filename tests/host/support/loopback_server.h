#pragma once
// A test server on the loopback: one connection at a time on one thread, each handed to `serve`.
// Held as the owner's last member, it is stopped first: the connection still served is shut, the
// thread joined, before the members `serve` uses are gone.
#include <sys/socket.h>

#include <atomic>
#include <boost/asio.hpp>
#include <functional>
#include <string>
#include <thread>

namespace zlm::test {

class LoopbackServer {
 public:
  using Socket = boost::asio::ip::tcp::socket;

  explicit LoopbackServer(std::function<void(Socket&)> serve) : serve_(std::move(serve)) {
    t_ = std::thread([this] {
      while (!stop_) {
        boost::system::error_code ec;
        Socket s(io_);
        acc_.accept(s, ec);
        if (ec || stop_) break;
        current_ = s.native_handle();
        serve_(s);
        current_ = -1;
      }
    });
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  ~LoopbackServer() {
    stop_ = true;
    if (int fd = current_; fd >= 0) ::shutdown(fd, SHUT_RDWR);
    boost::system::error_code ec;
    Socket poke(io_);
    poke.connect(acc_.local_endpoint(), ec);
    if (t_.joinable()) t_.join();
  }

  unsigned short port() const { return acc_.local_endpoint().port(); }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port()); }
  // True once the server is being torn down: a connection's end then is not its client's.
  bool stopping() const { return stop_; }

  // Never answers more: reads (and drops) whatever comes until the client goes away. True when
  // the client closed the connection, not the server's end.
  bool drain(Socket& s) const {
    boost::system::error_code ec;
    char sink[4096];
    while (!stop_) {
      s.read_some(boost::asio::buffer(sink), ec);
      if (ec) break;
    }
    return !stop_;
  }

 private:
  std::function<void(Socket&)> serve_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acc_{io_, {boost::asio::ip::address_v4::loopback(), 0}};
  std::atomic<int> current_{-1};
  std::atomic<bool> stop_{false};
  std::thread t_;
};

}  // namespace zlm::test
