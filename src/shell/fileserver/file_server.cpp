/*
 * Answers HTTP requests on a loopback socket with local files the gate approves and with audio or
 * video from the asset table. start binds the socket, draws a fresh token and launches the accept
 * thread, which gives each admitted client a thread of its own running serve. There read_head
 * yields one request at a time, and token, method, path and range are decided in that order before
 * content goes out. The connection list is shared under mutex_, and reap joins a finished thread
 * before closing its socket. After stop, start may run again and the old URLs no longer match.
 */
#include "shell/fileserver/file_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "core/http.h"
#include "core/random.h"
#include "shell/fileserver/request_head.h"

namespace zlm::fileserver {

namespace {

constexpr std::size_t kMaxHead = 16 * 1024;
constexpr std::size_t kMaxConnections = 64;
constexpr int kIdleSeconds = 60;
constexpr std::size_t kChunk = 1 << 20;

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// Folds the differences of all bytes into diff instead of stopping at the first one, so the time
// taken does not tell how many leading characters matched. Only a length mismatch returns early.
bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 416:
      return "Range Not Satisfiable";
    case 431:
      return "Request Header Fields Too Large";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a closed peer into an
// error return instead of a SIGPIPE; a zero length succeeds without a call.
bool send_all(int fd, const void* data, std::size_t len) {
  const char* p = static_cast<const char*>(data);
  while (len > 0) {
    ssize_t n = ::send(fd, p, std::min(len, kChunk), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

// sendfile has no flag like MSG_NOSIGNAL, so this relies on accept_loop having blocked SIGPIPE for
// the thread. It advances off itself, which is why only len is adjusted here. A return of 0 means
// the file ended before len bytes, for instance because it shrank, and counts as failure.
bool send_file_range(int sock, int file, std::uint64_t offset, std::uint64_t len) {
  off_t off = static_cast<off_t>(offset);
  while (len > 0) {
    ssize_t n = ::sendfile(sock, file, &off, static_cast<std::size_t>(std::min<std::uint64_t>(len, kChunk)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A closed peer raises SIGPIPE on this (blocked) thread; take it so it never reaches the process.
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      timespec zero{0, 0};
      sigtimedwait(&pipe, nullptr, &zero);
      return false;
    }
    len -= static_cast<std::uint64_t>(n);
  }
  return true;
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string encode_path(std::string_view path) { return http::percent_encode(path, "/"); }

// Owned by connections_ through a unique_ptr, so its address stays the same while its thread uses
// it. The thread shuts fd down but leaves closing to reap; otherwise the number could be reused
// while stop still calls shutdown on it.
struct FileServer::Connection {
  int fd = -1;
  std::thread thread;
  std::atomic<bool> done{false};
};

FileServer::FileServer(const policy::Gate& gate, AssetTable assets, std::string page_origin)
    : gate_(gate), assets_(assets), origin_(std::move(page_origin)) {}

FileServer::~FileServer() { stop(); }

Started FileServer::start(std::uint16_t port) {
  // A second start while listening changes nothing and returns the running port and token.
  if (listen_fd_ >= 0) return {port_, token_};
  token_ = random_token();
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) fail("socket");
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // close may overwrite errno, so it is saved first and put back for fail to report. Resetting
  // listen_fd_ lets a later start try again.
  auto cleanup_fail = [this](const char* what) {
    int e = errno;
    ::close(listen_fd_);
    listen_fd_ = -1;
    errno = e;
    fail(what);
  };
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) cleanup_fail("bind 127.0.0.1");
  if (::listen(listen_fd_, 64) < 0) cleanup_fail("listen");
  socklen_t len = sizeof addr;
  // With port 0 the kernel picks the port at bind, so the real number has to be read back before
  // any URL is built.
  if (::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) < 0) cleanup_fail("getsockname");
  port_ = ntohs(addr.sin_port);
  if (::pipe2(wake_, O_CLOEXEC) < 0) cleanup_fail("pipe");
  stopping_ = false;
  // Started last, because the loop reads listen_fd_, wake_ and stopping_ as soon as it runs.
  acceptor_ = std::thread([this] { accept_loop(); });
  return {port_, token_};
}

// The order matters: the acceptor is joined first so that no connection can be added after the
// shutdown pass. The shutdown makes blocked recv and send calls return, which lets reap(true) join
// the threads. The descriptors are closed only when no thread can use them any more.
void FileServer::stop() {
  if (listen_fd_ < 0) return;
  // Set before the wake byte is written, so the loop sees it when poll returns.
  stopping_ = true;
  char b = 1;
  [[maybe_unused]] ssize_t w = ::write(wake_[1], &b, 1);
  if (acceptor_.joinable()) acceptor_.join();
  {
    std::lock_guard lock(mutex_);
    for (auto& c : connections_) ::shutdown(c->fd, SHUT_RDWR);
  }
  reap(true);
  ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
  listen_fd_ = wake_[0] = wake_[1] = -1;
}

// Takes the finished connections, or all of them, out of the list under the lock and joins them
// outside it, so waiting for a thread does not hold mutex_.
void FileServer::reap(bool all) {
  std::list<std::unique_ptr<Connection>> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (all || (*it)->done) {
        finished.push_back(std::move(*it));
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& c : finished) {
    if (c->thread.joinable()) c->thread.join();
    ::close(c->fd);
  }
}

std::string FileServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + token_; }

// For "/home/a b.mp4" this gives the base URL followed by "/file/home/a%20b.mp4". A missing
// leading slash is added, because serve expects one after "/file".
std::string FileServer::file_url(std::string_view absolute_path) const {
  std::string p(absolute_path);
  if (p.empty() || p.front() != '/') p.insert(p.begin(), '/');
  return base_url() + "/file" + encode_path(p);
}

std::string FileServer::asset_url(std::string_view key) const {
  std::string k(key);
  if (k.empty() || k.front() != '/') k.insert(k.begin(), '/');
  return base_url() + "/asset" + encode_path(k);
}

void FileServer::accept_loop() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);  // inherited by the connection threads
  while (!stopping_) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // The timeout of 1000 ms lets reap collect finished connections even when no new client comes.
    int n = ::poll(fds, 2, 1000);
    reap(false);
    if (n < 0 && errno != EINTR) break;
    // The wake byte is never read, so this goes straight back to the loop condition, where
    // stopping_ ends the loop. A timeout or an interrupted poll comes through here too.
    if (n <= 0 || fds[1].revents) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // With 64 connections in the list the next client gets a 503 at once. It is sent with
    // MSG_DONTWAIT so that a slow client cannot hold up the accept thread, which has the lock at
    // this point.
    if (connections_.size() >= kMaxConnections) {
      static constexpr char busy[] =
          "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      ::send(fd, busy, sizeof busy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      ::close(fd);
      continue;
    }
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    Connection* raw = c.get();
    connections_.push_back(std::move(c));
    raw->thread = std::thread([this, raw] {
      serve(*raw);
      ::shutdown(raw->fd, SHUT_RDWR);  // the peer sees the end now; the descriptor closes when reaped
      // Must be the thread's last use of raw, since reap may take the connection as soon as it
      // reads true; the join there covers what is left of the thread.
      raw->done = true;
    });
  }
}

// One connection, request after request. It is long because each request's answer goes out
// through the one `respond` that carries the connection's keep-alive and this origin's headers, and
// every early answer (bad head, wrong token, OPTIONS, method, path) also decides whether the loop
// reads the next request; the decisions that stand alone are apart already (`read_head`,
// `gate_.showable`, `http::decide_range`, `mime_for_path`), and tests/host/fileserver/ holds the
// answers.
void FileServer::serve(Connection& c) {
  const int fd = c.fd;
  // A recv that gets nothing for 60 seconds fails, and read_head reports that as closed, which
  // ends the thread without an answer.
  timeval idle{kIdleSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  std::string buf;  // bytes of the next request, read with the last one's head
  while (!stopping_) {
    auto got = read_head(fd, buf, kMaxHead);
    if (auto* e = std::get_if<HeadError>(&got)) {
      static constexpr char big[] =
          "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      if (*e == HeadError::too_large) send_all(fd, big, sizeof big - 1);
      // A malformed head goes on with req null, so that respond can send the 400 below; the other
      // errors end the connection here.
      if (*e != HeadError::malformed) return;
    }
    const RequestHead* req = std::get_if<RequestHead>(&got);

    std::vector<std::pair<std::string, std::string>> hdrs;
    bool keep = false;
    // A request without an Origin header is not ours, and a repeated one is joined by header()
    // into a text that does not match. Such a GET is still answered, but without the CORS headers.
    const bool ours = req && req->header("Origin") == origin_;
    // Captures by reference, so it sees the hdrs and keep in force when it is called. Below 400
    // the caller supplies Content-Type and Content-Length in hdrs and sends the body itself; from
    // 400 up both come from body_text. A HEAD request gets the length but not the text. False
    // means the client can no longer be written to.
    auto respond = [&](int status, std::string_view body_text = {}) {
      std::string h = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
      for (const auto& [k, v] : hdrs) h += k + ": " + v + "\r\n";
      h += "X-Content-Type-Options: nosniff\r\n";
      // Nothing served here may run as a page of this origin.
      h += "Content-Security-Policy: default-src 'none'; sandbox\r\n";
      h += "Vary: Origin\r\n";
      if (ours) {
        h += "Access-Control-Allow-Origin: " + origin_ + "\r\n";
        h += "Access-Control-Expose-Headers: Content-Range, Accept-Ranges, Content-Length\r\n";
      }
      if (status >= 400) {
        h += "Content-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body_text.size()) + "\r\n";
      }
      h += keep ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
      if (status >= 400 && req && req->method != "HEAD") h += body_text;
      return send_all(fd, h.data(), h.size());
    };

    if (!req) {
      respond(400, "bad request\n");
      return;
    }
    keep = req->keep_alive;
    if (req->has_body) {
      keep = false;  // no request here carries a body; don't try to find the next request after one
      respond(400, "request bodies are not accepted\n");
      return;
    }

    // /<token>/file/… or /<token>/asset/…
    std::string_view path = http::path_only(req->target);
    // For "/tok/file/a.mp4" rest is "tok/file/a.mp4" and seg is "tok"; once seg is removed below,
    // rest is "/file/a.mp4". Without a second slash seg takes the whole remainder.
    std::string_view rest = path.substr(path.empty() ? 0 : 1);
    std::string_view seg = rest.substr(0, rest.find('/'));
    // A wrong token gets the same 404 as an absent file, so the answer does not show which of the
    // two it was.
    if (path.empty() || path.front() != '/' || !same_secret(seg, token_)) {
      if (!respond(404, "not found\n") || !keep) return;
      continue;
    }
    rest.remove_prefix(seg.size());

    // The browser's preflight, sent before a cross-origin request that needs permission, is
    // answered before any path is looked at. A 204 carries no body.
    if (req->method == "OPTIONS") {
      if (!ours) {
        if (!respond(403, "origin not allowed\n") || !keep) return;
        continue;
      }
      hdrs = {{"Access-Control-Allow-Methods", "GET, HEAD, OPTIONS"},
              {"Access-Control-Allow-Headers", "Range"},
              {"Access-Control-Max-Age", "600"},
              {"Content-Length", "0"}};
      if (!respond(204) || !keep) return;
      continue;
    }
    if (req->method != "GET" && req->method != "HEAD") {
      hdrs = {{"Allow", "GET, HEAD, OPTIONS"}};
      if (!respond(405, "method not allowed\n") || !keep) return;
      continue;
    }
    const bool head = req->method == "HEAD";

    // The body's source: an open file, or bytes of the asset table.
    Fd file;
    std::span<const unsigned char> bytes;
    std::uint64_t size = 0;
    std::string mime;
    int status = 0;
    const char* why = "not found\n";
    if (rest.substr(0, 6) == "/file/") {
      // Dropping 5 characters rather than 6 keeps the slash, so "/file/home/x" decodes to the
      // absolute path "/home/x". The asset branch does the same with its 6.
      auto decoded = http::percent_decode(rest.substr(5));
      std::optional<std::filesystem::path> real;
      if (!decoded) {
        status = 400, why = "bad path\n";
      } else if (!(real = gate_.showable(*decoded))) {
        status = 403, why = "forbidden path\n";
      } else {
        // Opens the path the gate returned, not the one requested. O_NOFOLLOW fails if its last
        // part is a symlink by now, and O_NONBLOCK keeps a FIFO from blocking the thread until a
        // writer appears. The type and size then come from fstat on the open descriptor, so they
        // describe the very file that is sent.
        file.fd = ::open(real->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
        struct stat st {};
        if (file.fd < 0) {
          status = (errno == ENOENT || errno == ENOTDIR) ? 404 : 403;
          why = status == 404 ? "not found\n" : "forbidden path\n";
        } else if (::fstat(file.fd, &st) < 0 || !S_ISREG(st.st_mode)) {
          status = 403, why = "not a file\n";
        } else {
          size = static_cast<std::uint64_t>(st.st_size);
          mime = std::string(mime_for_path(*decoded));
        }
      }
    } else if (rest.substr(0, 7) == "/asset/") {
      auto key = http::percent_decode(rest.substr(6));
      std::optional<Asset> a;
      if (key) a = assets_.find(*key);
      std::string_view type = key ? mime_for_path(*key) : std::string_view{};
      // Only what media elements play; pages, scripts and data come from our own scheme.
      if (a && (type.substr(0, 6) == "video/" || type.substr(0, 6) == "audio/")) {
        bytes = a->bytes;
        size = bytes.size();
        mime = std::string(type);
      } else {
        status = 404;
      }
    } else {
      status = 404;
    }
    // Zero means a source was found; otherwise status and why hold the error to send.
    if (status) {
      if (!respond(status, why) || !keep) return;
      continue;
    }

    auto range = http::decide_range(req->header("Range"), size);
    std::uint64_t first = 0, count = size;
    if (std::holds_alternative<http::Unsatisfiable>(range)) {
      hdrs = {{"Accept-Ranges", "bytes"}, {"Content-Range", "bytes */" + std::to_string(size)}};
      if (!respond(416, "range not satisfiable\n") || !keep) return;
      continue;
    }
    hdrs = {{"Content-Type", mime}, {"Accept-Ranges", "bytes"}};
    if (auto* r = std::get_if<http::ByteRange>(&range)) {
      first = r->first;
      // Both ends of a range are inclusive: first 0 and last 499 make 500 bytes.
      count = r->last - r->first + 1;
      hdrs.emplace_back("Content-Range", http::content_range(*r, size));
      status = 206;
    } else {
      status = 200;
    }
    hdrs.emplace_back("Content-Length", std::to_string(count));
    if (!respond(status)) return;
    if (!head) {
      bool sent = file.fd >= 0 ? send_file_range(fd, file.fd, first, count)
                               : send_all(fd, bytes.data() + first, static_cast<std::size_t>(count));
      // The head has already promised count bytes, so after a short body the connection must end;
      // the client would otherwise take the next answer for the rest of this one.
      if (!sent) return;
    }
    if (!keep) return;
  }
}

}  // namespace zlm::fileserver
