// Single-instance guard: the first process listens on an abstract Unix socket named after the
// identifier and the user (and, in tests, the data folder); a later launch sends it its argv and
// working folder and ends. Abstract sockets vanish with their process, so nothing goes stale.
#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "shell/gtk/impl.h"
#include "shell/hand_over.h"

namespace zlm::shell {

namespace {

std::string socket_name(const Shell::Impl& I) {
  std::string key = I.ctx.identifier + "-" + std::to_string(getuid());
  if (!I.opts.data_root.empty()) key += "-" + std::to_string(std::hash<std::string>{}(I.opts.data_root));
  return key;
}

sockaddr_un address(const std::string& name, socklen_t& len) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  a.sun_path[0] = '\0';  // abstract namespace
  std::size_t n = std::min(name.size(), sizeof(a.sun_path) - 2);
  std::memcpy(a.sun_path + 1, name.data(), n);
  len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  return a;
}

bool write_all(int fd, const std::string& s) {
  std::size_t off = 0;
  while (off < s.size()) {
    ssize_t n = ::write(fd, s.data() + off, s.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    off += static_cast<std::size_t>(n);
  }
  return true;
}

struct Listener {
  Shell::Impl* impl;
  int fd;
};

gboolean on_connection(gint fd, GIOCondition, gpointer data) {
  auto* l = static_cast<Listener*>(data);
  int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (c < 0) return G_SOURCE_CONTINUE;
  // Only the same user may hand us a command line.
  ucred cred{};
  socklen_t cl = sizeof cred;
  if (getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &cl) != 0 || cred.uid != getuid()) {
    ::close(c);
    return G_SOURCE_CONTINUE;
  }
  timeval tv{2, 0};
  setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string msg;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(c, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    msg.append(buf, static_cast<std::size_t>(n));
    if (msg.size() > (1u << 20)) break;
  }
  write_all(c, "ok");
  ::close(c);
  // A malformed hand-over is ignored; so is a handler's failure, which must not end the program.
  auto h = read_hand_over(msg);
  if (!h || !l->impl->second_instance) return G_SOURCE_CONTINUE;
  try {
    l->impl->second_instance(*l->impl->self, std::move(h->argv), std::move(h->cwd));
  } catch (const std::exception&) {
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

bool Shell::Impl::single_instance_impl() {
  auto& I = *this;
  socklen_t len = 0;
  sockaddr_un a = address(socket_name(I), len);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;  // no guard possible: run on
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(fd, 8) == 0) {
    g_unix_fd_add(fd, G_IO_IN, on_connection, new Listener{&I, fd});
    return true;
  }
  ::close(fd);
  // Someone holds the name: hand over our command line.
  int c = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (c < 0 || connect(c, reinterpret_cast<sockaddr*>(&a), len) != 0) {
    if (c >= 0) ::close(c);
    return true;
  }
  std::error_code ec;
  write_all(c, hand_over_message({I.argv, std::filesystem::current_path(ec).string()}));
  shutdown(c, SHUT_WR);
  char ack[8];
  timeval tv{5, 0};
  setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  (void)::read(c, ack, sizeof ack);
  ::close(c);
  return false;
}

}  // namespace zlm::shell
