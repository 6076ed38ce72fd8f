// The loopback file listener against real sockets: status, headers and bodies as a media element,
// fetch and pdf.js see them.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <random>

#include "shell/fileserver/file_server.h"

namespace fs = std::filesystem;
using namespace zlm;

namespace {

// The array keeps its terminator, so the table below passes sizeof - 1 and the asset is 36 bytes
// long. Digits fill offsets 0 to 9 and "a" sits at offset 10, which the range tests rely on.
const unsigned char kLoop[] = "0123456789abcdefghijklmnopqrstuvwxyz";  // 36 bytes + NUL
const unsigned char kPage[] = "<!doctype html>";
// The HTML page is listed beside the video so that a test can ask for an entry that is in the
// table but is no media. SetUp passes the entry count as a literal 2, so a new row here needs that
// number changed as well.
const AssetEntry kAssets[] = {
    {"/assets/background-videos/loop1.mp4", kLoop, sizeof kLoop - 1},
    {"/index.html", kPage, sizeof kPage - 1},
};

// A status of 0 means that no complete header block arrived, because the peer closed the
// connection or the receive timeout ran out.
struct Response {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  // Counts the body bytes taken off the connection even when the text is thrown away, so a 100 MiB
  // answer can be checked without holding it in memory.
  std::uint64_t body_bytes = 0;
  bool has(const std::string& h) const { return headers.count(h) > 0; }
  // Gives an empty string for a missing header, so a missing and an empty one look alike here;
  // has() tells them apart. The name must be given in lower case, as read() stores it.
  std::string operator[](const std::string& h) const {
    auto it = headers.find(h);
    return it == headers.end() ? std::string() : it->second;
  }
};

// One TCP connection that can carry several requests in turn. Bytes that arrive beyond the current
// response stay in `buf_` for the next read(), so each response has to be read before the next one
// makes sense.
class Client {
 public:
  // A failed connect is recorded and not asserted, because the test of stop() expects a connection
  // to be refused.
  explicit Client(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    // With a ten-second receive timeout a silent server makes recv fail, and the test then reports
    // status 0 where it would otherwise hang.
    timeval t{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  }
  ~Client() { ::close(fd_); }
  bool connected() const { return connected_; }

  // MSG_NOSIGNAL turns a send to a closed connection into an error return; without it SIGPIPE
  // would end the whole test process. A failed ASSERT leaves just this function, so the caller
  // still goes on to read.
  void send_raw(const std::string& raw) {
    ASSERT_EQ(::send(fd_, raw.data(), raw.size(), MSG_NOSIGNAL), (ssize_t)raw.size());
  }

  // Reads one response; the body is kept only when `keep_body` (a large one is just counted).
  Response read(bool head_request = false, bool keep_body = true) {
    Response r;
    std::size_t end;
    // The blank line may be split between two receives, so the whole buffer is searched again
    // after each one.
    while ((end = buf_.find("\r\n\r\n")) == std::string::npos)
      if (!fill()) return r;
    std::string head = buf_.substr(0, end);
    // Drops the headers and the four bytes of the blank line; whatever is left is already the
    // start of the body.
    buf_.erase(0, end + 4);
    // "HTTP/1.1 " is nine characters long, so the three status digits start at offset 9.
    r.status = std::stoi(head.substr(9, 3));
    std::size_t pos = head.find("\r\n");
    // `pos` stands on the line break before a header, hence the + 2. The last header has no break
    // after it, since the head was cut at the blank line, so an npos in `next` means "up to the
    // end" and then stops the loop.
    while (pos != std::string::npos) {
      std::size_t next = head.find("\r\n", pos + 2);
      std::string line = head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
      auto colon = line.find(':');
      std::string name = line.substr(0, colon);
      for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      // Checked before storing, because the map would silently replace the first value with the
      // second.
      EXPECT_EQ(r.headers.count(name), 0u) << "header sent twice: " << name;
      // Skips the colon and the one space after it; the value is not trimmed further.
      r.headers[name] = line.substr(colon + 2);
      pos = next;
    }
    // A HEAD answer announces the length a GET would have but sends no body, so waiting for those
    // bytes would run into the timeout. Without Content-Length the body counts as empty.
    std::uint64_t len = (head_request || !r.has("content-length")) ? 0 : std::stoull(r["content-length"]);
    while (r.body_bytes < len) {
      // Receives more only once the buffer is used up. If the stream ends early, `body_bytes`
      // stays below the announced length and the test can see it.
      if (buf_.empty() && !fill()) break;
      // Takes no more than this response still lacks, so the start of a following response is left
      // in the buffer.
      std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(len - r.body_bytes, buf_.size()));
      if (keep_body) r.body.append(buf_, 0, take);
      buf_.erase(0, take);
      r.body_bytes += take;
    }
    return r;
  }

  // Puts a Host line first and adds the caller's headers unchanged, which lets a test send the
  // same header twice. The method is passed on to read() so that a HEAD does not wait for a body.
  Response request(const std::string& method, const std::string& target, const std::vector<std::string>& headers = {},
                   bool keep_body = true) {
    std::string raw = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& h : headers) raw += h + "\r\n";
    send_raw(raw + "\r\n");
    return read(method == "HEAD", keep_body);
  }

  // True when the server closed the connection (a read returns end of stream).
  bool closed_by_peer() {
    // Looks at the socket and not at `buf_`, so the last response must have been read in full. An
    // orderly close gives 0; a stray byte gives 1 and a timeout or reset gives -1, and both count
    // as not closed.
    char c;
    return ::recv(fd_, &c, 1, 0) == 0;
  }

 private:
  // End of stream, timeout and error all give false; callers don't tell them apart.
  bool fill() {
    char chunk[65536];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buf_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
  int fd_ = -1;
  bool connected_ = false;
  std::string buf_;
};

// Gives each test its own folder tree, gate and running server. The tree holds files that may be
// shown, a web view folder that may not, and a folder outside the scope that is also reachable
// through a symlink.
class FileServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random suffix keeps test processes that run side by side out of each other's folders.
    root = fs::temp_directory_path() / ("zlm-files-" + std::to_string(std::random_device{}()));
    for (auto d : {"data/template-media", "data/media", "local/slides/ab/pages", "local/EBWebView", "outside"})
      fs::create_directories(root / d);
    write("data/template-media/logo.png", "PNGDATA-0123456789");
    write("local/slides/ab/pages/slide-1.png", "slide");
    write("local/EBWebView/Cookies", "session=secret");
    write("outside/private.txt", "private");
    write("outside/song.mp4", "mp4-bytes");
    write("data/media/ترانيم العيد 1.mp4", "arabic-name");
    fs::create_directory_symlink(root / "outside", root / "data/escape");
    // The fields are filled by position. The first two are the same folder here, and the last one
    // is left empty.
    AppFolders f{root / "data", root / "data", root / "local", root / "local/cache", root / "local/logs", {}};
    gate = std::make_unique<policy::Gate>(f);
    // The server works with the fixture's own gate, so a path admitted through `gate` in the
    // middle of a test changes what the running server answers.
    server = std::make_unique<fileserver::FileServer>(*gate, AssetTable(kAssets, 2));
    started = server->start(0);
  }
  void TearDown() override {
    // The server goes before the tree does, so files are not deleted under a live listener.
    // remove_all deletes the symlink itself and does not follow it.
    server.reset();
    fs::remove_all(root);
  }
  using AppFolders = policy::AppFolders;
  void write(const std::string& rel, const std::string& text) { std::ofstream(root / rel, std::ios::binary) << text; }
  std::string target(const std::string& rel) const {
    std::string url = server->file_url((root / rel).string());
    return url.substr(url.find('/', 7));  // drop "http://127.0.0.1:<port>"
  }
  // Opens a new connection for each call. The temporary client lives until the response has been
  // read and closes its socket afterwards.
  Response get(const std::string& t, const std::vector<std::string>& h = {}) {
    return Client(started.port).request("GET", t, h);
  }

  fs::path root;
  std::unique_ptr<policy::Gate> gate;
  std::unique_ptr<fileserver::FileServer> server;
  fileserver::Started started;
};

TEST_F(FileServerTest, StartsOnLoopbackWithARandomToken) {
  EXPECT_NE(started.port, 0);
  EXPECT_EQ(started.token.size(), 32u);
  EXPECT_EQ(server->base_url(), "http://127.0.0.1:" + std::to_string(started.port) + "/" + started.token);
  // Empty folders and an empty asset table are enough to start a second server. The first is still
  // listening, so the two can't share a port.
  policy::Gate other_gate(AppFolders{});
  fileserver::FileServer other(other_gate, AssetTable());
  auto s2 = other.start(0);
  EXPECT_NE(s2.token, started.token);
  EXPECT_NE(s2.port, started.port);
}

TEST_F(FileServerTest, ServesAWholeFileWithTypeAndLength) {
  auto r = get(target("data/template-media/logo.png"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r["content-type"], "image/png");
  EXPECT_EQ(r["content-length"], "18");
  EXPECT_EQ(r["accept-ranges"], "bytes");
  EXPECT_EQ(r["x-content-type-options"], "nosniff");
  EXPECT_EQ(r.body, "PNGDATA-0123456789");
}

// The file has 18 bytes, at offsets 0 to 17. "bytes=-4" asks for the last four, so it starts at 18
// - 4 = 14; an end of 100 is cut back to 17; a start of 18 is already past the end and gives 416
// with the size alone.
TEST_F(FileServerTest, ByteRanges) {
  struct Row {
    const char* range;
    int status;
    const char* content_range;
    const char* body;
  } rows[] = {
      {"bytes=0-3", 206, "bytes 0-3/18", "PNGD"},
      {"bytes=8-", 206, "bytes 8-17/18", "0123456789"},
      {"bytes=-4", 206, "bytes 14-17/18", "6789"},
      {"bytes=17-100", 206, "bytes 17-17/18", "9"},
      {"bytes=18-", 416, "bytes */18", ""},
      {"bytes=0-1,4-5", 200, nullptr, "PNGDATA-0123456789"},  // several ranges: the whole body
      {"items=0-3", 200, nullptr, "PNGDATA-0123456789"},
  };
  for (const auto& row : rows) {
    auto r = get(target("data/template-media/logo.png"), {std::string("Range: ") + row.range});
    EXPECT_EQ(r.status, row.status) << row.range;
    // A null `content_range` in the row means that the header must be missing, as it is when the
    // whole file is sent with 200.
    if (row.content_range) {
      EXPECT_EQ(r["content-range"], row.content_range) << row.range;
    } else {
      EXPECT_FALSE(r.has("content-range")) << row.range;
    }
    if (row.status != 416) {
      EXPECT_EQ(r.body, row.body) << row.range;
      EXPECT_EQ(r["content-length"], std::to_string(std::string(row.body).size()));
    }
  }
}

// All four requests share one connection, so body bytes wrongly sent after the HEAD would spoil
// the parsing of the next status line. The 403 in the middle also shows that a refusal doesn't end
// the connection.
TEST_F(FileServerTest, HeadAndKeepAliveOnOneConnection) {
  Client c(started.port);
  auto h = c.request("HEAD", target("data/template-media/logo.png"));
  EXPECT_EQ(h.status, 200);
  EXPECT_EQ(h["content-length"], "18");
  EXPECT_TRUE(h.body.empty());
  auto g = c.request("GET", target("data/template-media/logo.png"), {"Range: bytes=0-2"});
  EXPECT_EQ(g.status, 206);
  EXPECT_EQ(g.body, "PNG");
  auto refused = c.request("GET", target("outside/private.txt"));
  EXPECT_EQ(refused.status, 403);
  auto again = c.request("GET", target("local/slides/ab/pages/slide-1.png"), {"Connection: close"});
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, "slide");
  EXPECT_TRUE(c.closed_by_peer());
}

TEST_F(FileServerTest, RefusesRequestsWithoutTheTokenOrOutsideWhatMayBeShown) {
  std::string good = target("data/template-media/logo.png");
  // Keeps the target from "/file/" on, so that the rows can put other things in front of it.
  // `path.substr(5)` in a row also drops "/file", which leaves "/other" followed by the bare path.
  std::string path = good.substr(good.find("/file/"));
  // As long as the real token, so this row differs in content and not in length.
  std::string wrong(started.token.size(), 'a');
  struct Row {
    std::string target;
    int status;
  } rows[] = {
      {path, 404},                                      // no token
      {"/" + wrong + path, 404},                        // wrong token
      {"/" + started.token.substr(0, 31) + path, 404},  // a prefix of it
      {"/" + started.token + "x" + path, 404},
      {"/" + started.token + "/other" + path.substr(5), 404},  // unknown prefix
      {target("outside/private.txt"), 403},                    // outside the scope
      {target("data/escape/private.txt"), 403},                // a symlink out of it
      {"/" + started.token + "/file" + (root / "data").string() + "/%2E%2E/outside/private.txt", 403},
      {target("local/EBWebView/Cookies"), 403},  // the web view's own data
      {target("data/template-media"), 403},      // a folder
      {target("data/template-media/missing.png"), 404},
      {target("outside/missing.png"), 403},  // no hint whether it exists
      {"/" + started.token + "/file/etc/passwd", 403},
      {"/" + started.token + "/file" + (root / "data").string() + "/a%00b", 400},
      {"/" + started.token + "/asset/index.html", 404},  // only media from the table
      {"/" + started.token + "/asset/assets/missing.mp4", 404},
  };
  for (const auto& r : rows) {
    auto res = get(r.target);
    EXPECT_EQ(res.status, r.status) << r.target;
    // An empty body gives npos too, so a refusal needs at least one character that is not a space.
    EXPECT_NE(res.body.find_first_not_of(' '), std::string::npos) << "a refusal says why";
  }
}

TEST_F(FileServerTest, NeverOpensAnythingButARegularFile) {
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here. Folder and
  // name would both be fine, so the 403 has to come from the kind of file.
  ASSERT_EQ(::mkfifo((root / "data/media/pipe.mp4").c_str(), 0600), 0);
  auto r = get(target("data/media/pipe.mp4"));  // must not block on the FIFO
  EXPECT_EQ(r.status, 403);
}

TEST_F(FileServerTest, PercentEncodedNames) {
  std::string url = server->file_url((root / "data/media/ترانيم العيد 1.mp4").string());
  // These are the UTF-8 bytes of the first two Arabic letters of the name.
  EXPECT_NE(url.find("%D8%AA%D8%B1"), std::string::npos);
  EXPECT_NE(url.find("%20"), std::string::npos);
  auto r = get(target("data/media/ترانيم العيد 1.mp4"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r["content-type"], "video/mp4");
  EXPECT_EQ(r.body, "arabic-name");
  // Slashes stay because they separate the folders. "?" and "#" would otherwise end the path and
  // "%" would start an escape; the "ü" is two bytes in UTF-8 and becomes two escapes.
  EXPECT_EQ(fileserver::encode_path("/a b/c#d?e%f/ü"), "/a%20b/c%23d%3Fe%25f/%C3%BC");
}

TEST_F(FileServerTest, CorsOnlyForOurOrigin) {
  std::string t = target("data/template-media/logo.png");
  auto ours = get(t, {"Origin: zlm://localhost"});
  EXPECT_EQ(ours["access-control-allow-origin"], "zlm://localhost");
  // A script from another origin can read Content-Range only when the server lists it here.
  EXPECT_NE(ours["access-control-expose-headers"].find("Content-Range"), std::string::npos);
  // The answer depends on the Origin header, so a cache must not reuse it for another origin.
  EXPECT_EQ(ours["vary"], "Origin");
  // The origin has to match exactly: another scheme, "null", a longer host that starts with ours
  // and a different letter case all fail. The file is still sent with 200; the missing header is
  // what keeps the browser from giving it to the script.
  for (const char* other :
       {"Origin: http://localhost:7878", "Origin: null", "Origin: zlm://localhost.evil", "Origin: ZLM://LOCALHOST"}) {
    auto r = get(t, {other});
    EXPECT_EQ(r.status, 200);
    EXPECT_FALSE(r.has("access-control-allow-origin")) << other;
  }
  EXPECT_FALSE(get(t).has("access-control-allow-origin"));
  // A doubled Origin header is not ours.
  EXPECT_FALSE(get(t, {"Origin: zlm://localhost", "Origin: zlm://localhost"}).has("access-control-allow-origin"));
  // Refusals carry it for our pages too, so their fetch sees the status.
  EXPECT_EQ(get(target("outside/private.txt"), {"Origin: zlm://localhost"})["access-control-allow-origin"],
            "zlm://localhost");
}

// A browser may ask with OPTIONS before a cross-origin fetch that carries a Range header. Our
// origin gets 204 with the allowed method and header, another origin gets 403, and a POST is
// refused as a method on the same connection.
TEST_F(FileServerTest, PreflightForRangeRequests) {
  std::string t = target("data/template-media/logo.png");
  Client c(started.port);
  auto ok = c.request(
      "OPTIONS", t,
      {"Origin: zlm://localhost", "Access-Control-Request-Method: GET", "Access-Control-Request-Headers: range"});
  EXPECT_EQ(ok.status, 204);
  EXPECT_EQ(ok["access-control-allow-origin"], "zlm://localhost");
  EXPECT_NE(ok["access-control-allow-methods"].find("GET"), std::string::npos);
  EXPECT_EQ(ok["access-control-allow-headers"], "Range");
  auto other = c.request("OPTIONS", t, {"Origin: https://evil.example", "Access-Control-Request-Method: GET"});
  EXPECT_EQ(other.status, 403);
  EXPECT_FALSE(other.has("access-control-allow-origin"));
  EXPECT_EQ(c.request("POST", t, {"Content-Length: 0"}).status, 405);
}

TEST_F(FileServerTest, AssetTableVideos) {
  std::string url = server->asset_url("/assets/background-videos/loop1.mp4");
  // The table name already starts with "/assets", so it follows the "/asset" prefix in the target
  // unchanged.
  std::string t = url.substr(url.find('/', 7));
  EXPECT_EQ(t, "/" + started.token + "/asset/assets/background-videos/loop1.mp4");
  auto whole = get(t);
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole["content-type"], "video/mp4");
  EXPECT_EQ(whole.body, "0123456789abcdefghijklmnopqrstuvwxyz");
  auto part = get(t, {"Range: bytes=10-12"});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part["content-range"], "bytes 10-12/36");
  EXPECT_EQ(part.body, "abc");
  EXPECT_EQ(get(t, {"Range: bytes=36-"}).status, 416);
}

// The same target is asked for before and after admission. Admitting the song leaves its neighbour
// refused, and that file opens only after the dialog has admitted it as well.
TEST_F(FileServerTest, MediaLibraryAndDialogPathsOutsideTheFolders) {
  std::string t = target("outside/song.mp4");
  EXPECT_EQ(get(t).status, 403);
  ASSERT_TRUE(gate->admit_media_path((root / "outside/song.mp4").string()));
  auto r = get(t);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "mp4-bytes");
  EXPECT_EQ(get(target("outside/private.txt")).status, 403);
  gate->admit_dialog_path((root / "outside/private.txt").string());
  EXPECT_EQ(get(target("outside/private.txt")).status, 200);
}

TEST_F(FileServerTest, ALargeSparseFileInRanges) {
  constexpr std::uint64_t kSize = 100ull * 1024 * 1024;
  fs::path big = root / "local/slides/ab/big.mp4";
  {
    // ftruncate sets the size without writing the content, so the file takes hardly any disk space
    // and the gaps read as zeros. "MIDDLE" lies at 50 * 1024 * 1024 = 52428800, and "END" fills
    // the last three bytes.
    int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, kSize), 0);
    ASSERT_EQ(::pwrite(fd, "MIDDLE", 6, 50 * 1024 * 1024), 6);
    ASSERT_EQ(::pwrite(fd, "END", 3, kSize - 3), 3);
    ::close(fd);
  }
  std::string t = target("local/slides/ab/big.mp4");
  Client c(started.port);
  auto head = c.request("HEAD", t);
  EXPECT_EQ(head["content-length"], std::to_string(kSize));
  auto mid = c.request("GET", t, {"Range: bytes=52428800-52428805"});
  EXPECT_EQ(mid.status, 206);
  EXPECT_EQ(mid.body, "MIDDLE");
  auto tail = c.request("GET", t, {"Range: bytes=-3"});
  EXPECT_EQ(tail["content-range"], "bytes 104857597-104857599/104857600");
  EXPECT_EQ(tail.body, "END");
  auto open_ended = c.request("GET", t, {"Range: bytes=104857000-"}, /*keep_body=*/false);
  // 104857600 - 104857000 leaves 600 bytes.
  EXPECT_EQ(open_ended.body_bytes, 600u);
  auto whole = c.request("GET", t, {}, /*keep_body=*/false);
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body_bytes, kSize);
  // The connection is still usable after streaming it all.
  EXPECT_EQ(c.request("GET", t, {"Range: bytes=0-0"}).status, 206);
}

TEST_F(FileServerTest, MalformedRequests) {
  // The last row has a full URL as its target: it is well formed, so it gets 404 for the path and
  // not 400. It also has no Host line, so a missing Host alone is not an error.
  struct Row {
    const char* raw;
    int status;
  } rows[] = {
      {"GARBAGE\r\n\r\n", 400},
      {"GET / HTTP/2.0\r\n\r\n", 400},
      {"GET /x HTTP/1.1\r\nno colon here\r\n\r\n", 400},
      {"GET http://127.0.0.1/x HTTP/1.1\r\n\r\n", 404},
  };
  for (const auto& r : rows) {
    Client c(started.port);
    c.send_raw(r.raw);
    EXPECT_EQ(c.read().status, r.status) << r.raw;
  }
  Client c(started.port);
  // The header value of 20000 characters makes the request head too large, which has its own
  // status, 431.
  c.send_raw("GET /" + started.token + "/file/x HTTP/1.1\r\nX-Long: " + std::string(20000, 'a') + "\r\n\r\n");
  EXPECT_EQ(c.read().status, 431);
  Client two_hosts(started.port);
  two_hosts.send_raw("GET " + target("data/template-media/logo.png") +
                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: evil.example\r\n\r\n");
  EXPECT_EQ(two_hosts.read().status, 400);
  // The same request with a single Host line succeeds, so the 400 above comes from the second one.
  Client one_host(started.port);
  one_host.send_raw("GET " + target("data/template-media/logo.png") + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(one_host.read().status, 200);
  // The five bytes after the headers could otherwise be taken for the start of the next request,
  // so the server answers 400 and closes the connection.
  Client body(started.port);
  body.send_raw("GET " + target("data/template-media/logo.png") + " HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello");
  EXPECT_EQ(body.read().status, 400);
  EXPECT_TRUE(body.closed_by_peer());
}

TEST_F(FileServerTest, StopEndsIdleConnectionsAtOnce) {
  Client idle(started.port);
  ASSERT_TRUE(idle.connected());
  EXPECT_EQ(idle.request("GET", target("data/template-media/logo.png")).status, 200);  // now idle, kept alive
  auto t0 = std::chrono::steady_clock::now();
  server->stop();
  // The idle client stays connected throughout, so stop() has to end its connection and can't wait
  // for the client to leave.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_TRUE(idle.closed_by_peer());
  Client late(started.port);
  EXPECT_FALSE(late.connected());
  server->stop();  // again: nothing happens
}

}  // namespace
