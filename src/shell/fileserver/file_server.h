#pragma once
// The loopback file listener. Serves
//   /<token>/file/<percent-encoded absolute path>   a local file the gate lets the pages show
//   /<token>/asset/<percent-encoded key>            a video or audio entry of the asset table
// with byte ranges, HEAD, and CORS for our own page origin only. The token is random per run and
// the socket is bound to 127.0.0.1, so neither other machines nor local programs or pages that do
// not know the token can read through it. Runs on its own threads.
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/assets.h"
#include "shell/policy/gate.h"

namespace zlm::fileserver {

struct Started {
  std::uint16_t port;
  std::string token;
};

// Percent-encodes every byte of each "/"-separated segment except A-Z a-z 0-9 - . _ ~.
std::string encode_path(std::string_view path);

class FileServer {
 public:
  // `gate` and the table's data must outlive the server.
  FileServer(const policy::Gate& gate, AssetTable assets, std::string page_origin = "zlm://localhost");
  ~FileServer();
  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;

  // Binds 127.0.0.1:`port` (0 = a free port) and starts serving. Throws std::system_error.
  Started start(std::uint16_t port = 0);
  // Closes the listener and every open connection and joins the threads. Idempotent.
  void stop();

  std::uint16_t port() const { return port_; }
  const std::string& token() const { return token_; }
  // "http://127.0.0.1:<port>/<token>" - what the pages get as their file base.
  std::string base_url() const;
  // The URL of an absolute local path, and of an asset-table key ("/assets/…").
  std::string file_url(std::string_view absolute_path) const;
  std::string asset_url(std::string_view key) const;

 private:
  struct Connection;
  void accept_loop();
  void serve(Connection& c);
  void reap(bool all);

  const policy::Gate& gate_;
  AssetTable assets_;
  std::string origin_;
  std::string token_;
  std::uint16_t port_ = 0;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::list<std::unique_ptr<Connection>> connections_;
};

}  // namespace zlm::fileserver
