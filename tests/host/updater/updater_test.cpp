// The self-updater: minisign verification with keys and signatures this test makes itself, the
// install step's "nothing written" promise, the release answer and the client against a loopback
// server.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <fstream>
#include <future>
#include <thread>

#include "updater/http_client.h"
#include "updater/minisign.h"
#include "updater/release.h"
#include "updater/updater.h"
#include "support/loopback_server.h"

namespace fs = std::filesystem;
using namespace zlm::updater;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Standard base64 on a single line, with padding and no line breaks.
std::string b64(const std::string& raw) {
  // Four characters for each three bytes begun, and one more for the NUL that EVP_EncodeBlock
  // writes. The 42 bytes of a public key blob need 56 + 1.
  std::string out(4 * ((raw.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(raw.data()), static_cast<int>(raw.size()));
  // The returned length leaves the NUL out, so this cuts it off.
  out.resize(n);
  return out;
}

// A minisign key pair and signer, written from the format (not from the code under test).
struct TestKey {
  // Owned: made by the constructor, freed by the destructor.
  EVP_PKEY* key = nullptr;
  std::string id;  // 8 bytes
  // Makes a fresh random Ed25519 pair each time. The id is chosen by the caller and has no tie to
  // the key, which lets a test give two keys the same id.
  explicit TestKey(std::string key_id) : id(std::move(key_id)) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
  }
  ~TestKey() { EVP_PKEY_free(key); }
  std::string public_raw() const {
    unsigned char pk[32];
    size_t n = 32;
    EVP_PKEY_get_raw_public_key(key, pk, &n);
    return std::string(reinterpret_cast<char*>(pk), 32);
  }
  // The second line is the base64 of 42 bytes: the two letters of the algorithm, the 8 of the id
  // and the 32 of the raw key.
  std::string public_file() const {
    return "untrusted comment: minisign public key test\n" + b64("Ed" + id + public_raw()) + "\n";
  }
  std::string sign(const std::string& msg) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 hashes internally, so no digest is named here, and the message has to go through the
    // one-shot EVP_DigestSign rather than in pieces.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
    unsigned char sig[64];
    size_t n = 64;
    EVP_DigestSign(ctx, sig, &n, reinterpret_cast<const unsigned char*>(msg.data()), msg.size());
    EVP_MD_CTX_free(ctx);
    return std::string(reinterpret_cast<char*>(sig), 64);
  }
  // The signature file of `data`; `sign_comment` is what the global signature covers.
  std::string signature_file(const std::string& data, bool prehashed, const std::string& comment,
                             std::optional<std::string> sign_comment = std::nullopt,
                             std::optional<std::string> stamped_id = std::nullopt) const {
    // The legacy form signs the file's bytes themselves; the prehashed form signs their 64-byte
    // BLAKE2b-512 digest instead.
    std::string msg = data;
    if (prehashed) {
      unsigned char h[64];
      unsigned int n = 64;
      EVP_Digest(data.data(), data.size(), h, &n, EVP_blake2b512(), nullptr);
      msg.assign(reinterpret_cast<char*>(h), 64);
    }
    std::string sig = sign(msg);
    // The second signature covers the raw first signature followed by the comment, which ties the
    // comment to this file. Passing another sign_comment yields a file whose shown comment was
    // never signed.
    std::string global = sign(sig + sign_comment.value_or(comment));
    // "ED" marks the prehashed form and "Ed" the legacy one. The id is plain data in front of the
    // signature, so stamped_id can claim another key without touching the signature itself.
    return "untrusted comment: signature from minisign secret key\n" +
           b64(std::string(prehashed ? "ED" : "Ed") + stamped_id.value_or(id) + sig) + "\ntrusted comment: " + comment +
           "\n" + b64(global) + "\n";
  }
};

// Gives each test a folder of its own holding just the old program, so a test can check both what
// the program became and whether anything was left beside it.
struct Install : ::testing::Test {
  fs::path dir;
  fs::path exe;
  const std::string old_program = "#!/bin/sh\necho old\n";
  const std::string new_program = "#!/bin/sh\necho new version 1.3.0\n";
  // The two ids differ in their first byte alone, so a lookup that skipped that byte would take
  // one key for the other.
  TestKey key{"\x11\x22\x33\x44\x55\x66\x77\x88"};
  TestKey other{"\x99\x22\x33\x44\x55\x66\x77\x88"};
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time in separate folders.
    dir = fs::temp_directory_path() / ("zlm-updater-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that crashed may have left a folder under the same name, and its files would upset the
    // entry counts.
    fs::remove_all(dir);
    fs::create_directories(dir);
    exe = dir / "zelmora";
    std::ofstream(exe, std::ios::binary) << old_program;
    // Set explicitly, since a new file's mode depends on the umask and the signature table later
    // expects exactly 0755.
    fs::permissions(exe, fs::perms(0755));
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  // Installs over exe with this fixture's key unless another is given. The result is empty on
  // success and holds the error text on refusal.
  std::optional<std::string> install(const std::string& file, const std::string& sig,
                                     const std::string& version = "1.3.0",
                                     std::optional<std::string> pub = std::nullopt) {
    Bytes bytes(file.begin(), file.end());
    return install_verified(bytes, sig, pub.value_or(key.public_file()), version, exe.string());
  }
  // Counts what lies in the folder; 1 means the program alone, with no temporary file or backup
  // left.
  std::size_t entries() { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {})); }
};

// The version in here is under the global signature, so a genuine old release cannot be passed off
// as 1.3.0.
const std::string kComment = "timestamp:1765843200\tfile:zelmora\tversion:1.3.0";

// Runs each signature through the same install and checks the outcome on disk as well as the
// returned error.
TEST_F(Install, SignatureTable) {
  struct Row {
    const char* what;
    std::string file;
    std::string signature;
    std::optional<std::string> public_key;
    bool accepted;
  };
  const std::string legacy = key.signature_file(new_program, false, kComment);
  const std::string hashed = key.signature_file(new_program, true, kComment);
  std::string flipped = new_program;
  // Turns the 'n' of "/bin" into 'o': one bit changes and the length stays, so the signature check
  // has to notice it.
  flipped[5] ^= 1;
  std::string tampered_comment = hashed;
  // Both texts are 13 characters long. The first signature still fits the file; only the global
  // signature can give this change away.
  tampered_comment.replace(tampered_comment.find("version:1.3.0"), 13, "version:1.3.1");
  const Row rows[] = {
      {"prehashed", new_program, hashed, std::nullopt, true},
      {"legacy", new_program, legacy, std::nullopt, true},
      {"prehashed, the signature file base64-wrapped as releases carry it", new_program, b64(hashed), std::nullopt,
       true},
      {"legacy, the key as one base64 line of its file", new_program, legacy, b64(key.public_file()), true},
      {"a changed byte", flipped, hashed, std::nullopt, false},
      {"a changed byte, legacy", flipped, legacy, std::nullopt, false},
      {"another key id", new_program, other.signature_file(new_program, true, kComment), std::nullopt, false},
      {"another key under our key id", new_program,
       other.signature_file(new_program, true, kComment, std::nullopt, key.id), std::nullopt, false},
      {"our signature, the key of another", new_program, hashed, other.public_file(), false},
      {"a changed trusted comment", new_program, tampered_comment, std::nullopt, false},
      {"a comment signed for another text", new_program,
       key.signature_file(new_program, true, kComment, "timestamp:1\tfile:zelmora\tversion:1.3.0"), std::nullopt,
       false},
      {"a comment naming another version", new_program,
       key.signature_file(new_program, true, "timestamp:1765843200\tfile:zelmora\tversion:1.2.9"), std::nullopt, false},
      {"a comment naming no version", new_program, key.signature_file(new_program, true, "timestamp:1765843200"),
       std::nullopt, false},
      {"a comment naming a longer version", new_program,
       key.signature_file(new_program, true, "file:zelmora version:1.3.0.1"), std::nullopt, false},
      {"no signature", new_program, "", std::nullopt, false},
      {"garbage", new_program, "untrusted comment: x\n!!!\ntrusted comment: y\nzz\n", std::nullopt, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // An accepted row has replaced the program, so each row starts again from the old one and its
    // mode.
    std::ofstream(exe, std::ios::binary | std::ios::trunc) << old_program;
    fs::permissions(exe, fs::perms(0755));
    auto err = install(r.file, r.signature, "1.3.0", r.public_key);
    EXPECT_EQ(!err.has_value(), r.accepted) << err.value_or("");
    // A refusal must leave the old bytes in place, not a truncated or half-written file.
    EXPECT_EQ(read(exe), r.accepted ? r.file : old_program);
    EXPECT_EQ(entries(), 1u);  // nothing left beside it
    // The installed program has to be executable as the old one was.
    if (r.accepted) {
      EXPECT_EQ(fs::status(exe).permissions() & fs::perms::all, fs::perms(0755));
    }
  }
}

TEST_F(Install, AFolderThatCannotBeWrittenLeavesTheProgramAlone) {
  // Root writes through permission bits, so as root the folder is made read-only by a read-only bind
  // mount in a mount namespace of a child process; otherwise by its mode. The child installs and
  // says by its exit status whether install refused (0), wrote (1) or the folder could not be made
  // read-only (2).
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit on each path, so it never returns into gtest or runs TearDown
  // on the folder it shares with the parent.
  if (child == 0) {
    const std::string d = dir.string();
    if (::geteuid() == 0) {
      // The steps build on each other. The new namespace keeps the mounts to this child, and
      // making "/" private recursively stops them from spreading back. The folder is then bound
      // onto itself to become a mount of its own, and a second call makes that mount read-only,
      // because the first bind does not take the read-only flag.
      if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount(d.c_str(), d.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
          ::mount(nullptr, d.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        ::_exit(2);
    } else {
      fs::permissions(dir, fs::perms(0555));
    }
    // Proves that the setup took effect. Without this a folder that stayed writable would be
    // reported as a failure of install.
    if (::access(d.c_str(), W_OK) == 0) ::_exit(2);
    ::_exit(install(new_program, key.signature_file(new_program, true, kComment)) ? 0 : 1);
  }
  int status = 0;
  // Waiting first means the child is done with the folder before its mode is restored and its
  // contents are read.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A mode set by the child is a change to the folder itself, so it outlasts the child. Without
  // write permission TearDown could not delete the program.
  fs::permissions(dir, fs::perms(0755));
  // A child killed by a signal has no exit status to read.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no read-only folder can be made here (no mount rights)";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "installed into a folder that cannot be written";
  EXPECT_EQ(read(exe), old_program);
  EXPECT_EQ(entries(), 1u);
}

TEST(Release, WhatTheEndpointOffers) {
  const std::string platform = "linux-x86_64";
  // Builds an endpoint's answer in which only the version varies. Two platforms are listed, so the
  // parser has to pick the matching entry and not simply the first or last.
  auto answer = [](const std::string& version) {
    return nlohmann::json{{"version", version},
                          {"notes", "Fixes"},
                          {"pub_date", "2026-12-01T00:00:00Z"},
                          {"min_version", "1.2.0"},
                          {"platforms",
                           {{"linux-x86_64", {{"url", "https://u.example/z"}, {"signature", "c2ln"}}},
                            {"windows-x86_64", {{"url", "https://u.example/z.exe"}, {"signature", "c2ln"}}}}}}
        .dump();
  };
  // Status 204 carries no body, so the empty text must not be parsed as JSON.
  EXPECT_TRUE(std::holds_alternative<NoUpdate>(parse_release(204, "", platform, "1.2.6")));
  // An offer counts only when it is strictly newer. "1.2.6-beta.1" is a pre-release of 1.2.6 and
  // sorts before it; the leading "v" plays no part in the comparison.
  for (const char* same_or_older : {"1.2.6", "v1.2.6", "1.2.5", "1.0.0", "1.2.6-beta.1", "0.9.9"})
    EXPECT_TRUE(std::holds_alternative<NoUpdate>(parse_release(200, answer(same_or_older), platform, "1.2.6")))
        << same_or_older;
  auto r = parse_release(200, answer("v1.3.0"), platform, "1.2.6");
  ASSERT_TRUE(std::holds_alternative<Release>(r));
  const auto& rel = std::get<Release>(r);
  // The "v" of the answer is gone from the stored version.
  EXPECT_EQ(rel.version, "1.3.0");
  EXPECT_EQ(rel.current_version, "1.2.6");
  EXPECT_EQ(rel.notes, "Fixes");
  EXPECT_EQ(rel.date, "2026-12-01T00:00:00Z");
  EXPECT_EQ(rel.url, "https://u.example/z");
  // Fields without a member of their own stay reachable through the raw answer.
  EXPECT_EQ(rel.raw["min_version"], "1.2.0");
  // "1.3" reads as 1.3.0: newer than the running version
  auto short_form = parse_release(200, answer("1.3"), platform, "1.2.6");
  ASSERT_TRUE(std::holds_alternative<Release>(short_form));
  // The missing part is filled in for comparing, while the text is kept as it came.
  EXPECT_EQ(std::get<Release>(short_form).version, "1.3");
  // Read as 1.2.0, this equals the running version, so there is nothing to offer.
  EXPECT_TRUE(std::holds_alternative<NoUpdate>(parse_release(200, answer("1.2"), platform, "1.2.0")));
  // Each of these is an error and not "no update": a server failure, a body that is not JSON, an
  // empty version, and a release without an entry for the platform asked for.
  for (auto [status, body, plat] : {std::tuple{500u, answer("1.3.0"), platform},
                                    {200u, std::string("not json"), platform},
                                    {200u, answer(""), platform},
                                    {200u, answer("1.3.0"), std::string("linux-aarch64")}})
    EXPECT_TRUE(std::holds_alternative<std::string>(parse_release(status, body, plat, "1.2.6"))) << body;
}

TEST(Release, VersionOrderAndEndpoint) {
  // The one table of the order, shared with the console's own test.
  std::ifstream in(ZLM_FIXTURES_DIR "/versionOrder.json");
  ASSERT_TRUE(in) << "the version table";
  auto table = nlohmann::json::parse(in);
  // A table that was emptied by mistake would let the loop below pass without comparing anything.
  ASSERT_GT(table.at("rows").size(), 10u);
  for (const auto& row : table.at("rows")) {
    auto a = row.at(0).get<std::string>(), b = row.at(1).get<std::string>();
    // A row holds two versions and the expected sign. Swapping the arguments must negate it, so a
    // row with -1 also demands 1 the other way round, and equal versions give 0 both ways.
    int order = row.at(2).get<int>();
    EXPECT_EQ(compare_versions(a, b), order) << a << " against " << b;
    EXPECT_EQ(compare_versions(b, a), -order) << b << " against " << a;
  }
  // Values are percent-encoded: '+' becomes %2B, as a bare one in a query is often read as a
  // space, and the space becomes %20.
  EXPECT_EQ(fill_endpoint("https://d.example/update.php?target={{target}}&arch={{arch}}&current={{current_version}}",
                          "linux", "x86_64", "1.2.6+a b"),
            "https://d.example/update.php?target=linux&arch=x86_64&current=1.2.6%2Ba%20b");
  EXPECT_EQ(target_name(), "linux");
  EXPECT_FALSE(arch_name().empty());
}

// Goes through the accepted and refused addresses twice, first under the strict rule and then with
// plain HTTP allowed to any host.
TEST(FetchUrl, PlainHttpOnlyToThisMachine) {
  struct Row {
    const char* url;
    bool ok;
  } rows[] = {
      {"https://updates.example/u?x=1", true},
      {"http://127.0.0.1:8080/u", true},
      {"http://localhost/u", true},
      {"http://[::1]:9/u", true},
      {"http://127.9.9.9/u", true},
      {"http://192.168.1.5/u", false},
      {"http://updates.example/u", false},
      {"http://[::ffff:127.0.0.1]/u", false},
      {"ftp://x/u", false},
      {"https://user@host/u", false},
      {"https://h:8x/u", false},
  };
  for (const auto& r : rows) EXPECT_EQ(std::holds_alternative<FetchUrl>(parse_fetch_url(r.url)), r.ok) << r.url;
  // A caller that asks may use plain HTTP to any host; every other rule still holds.
  for (const auto& r : rows) {
    // Picks the rows that the wider permission may turn from refused to accepted. The ftp row and
    // both malformed https rows fall outside it and must stay refused.
    const bool web =
        std::string_view(r.url).starts_with("http://") && std::string_view(r.url).find('@') == std::string_view::npos;
    EXPECT_EQ(std::holds_alternative<FetchUrl>(parse_fetch_url(r.url, true)), r.ok || web) << r.url;
  }
  // The host is lowercased, the port comes from the scheme, and the missing path becomes "/" in
  // front of the query.
  auto u = std::get<FetchUrl>(parse_fetch_url("https://Updates.Example?target=linux"));
  EXPECT_EQ(u.host, "updates.example");
  EXPECT_EQ(u.port, "443");
  EXPECT_EQ(u.target, "/?target=linux");
}

// A loopback server answering canned responses by path, recording the headers it saw.
struct LoopbackServer {
  // An empty location means that no Location header is sent.
  struct Answer {
    unsigned status;
    std::string body;
    std::string location;
  };
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acc{io, {boost::asio::ip::address_v4::loopback(), 0}};
  // Keyed by path without the query. The server thread reads this without the lock, so it has to
  // be filled before start().
  std::map<std::string, Answer> answers;
  // Guards seen, which the server thread appends to while a test may be reading it.
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> seen;  // target, X-Install-Id
  std::thread t;
  std::atomic<bool> stop{false};
  std::string base() { return "http://127.0.0.1:" + std::to_string(acc.local_endpoint().port()); }
  void start() {
    t = std::thread([this] {
      namespace http = boost::beast::http;
      while (!stop) {
        boost::system::error_code ec;
        boost::asio::ip::tcp::socket s(io);
        acc.accept(s, ec);
        // The destructor's own connection also ends the accept; checking stop here keeps the
        // thread from waiting for a request on it.
        if (ec || stop) break;
        boost::beast::flat_buffer buf;
        http::request<http::string_body> req;
        http::read(s, buf, req, ec);
        // A connection that brings no full request is dropped, and the socket closes as it goes
        // out of scope.
        if (ec) continue;
        std::string target(req.target());
        {
          std::lock_guard lk(mu);
          seen.emplace_back(target, std::string(req["X-Install-Id"]));
        }
        std::string path = target.substr(0, target.find('?'));
        // A path without an entry gets a 404, which a test can use on purpose.
        Answer a = answers.count(path) ? answers[path] : Answer{404, "", ""};
        http::response<http::string_body> res{static_cast<http::status>(a.status), 11};
        if (!a.location.empty()) res.set(http::field::location, a.location);
        res.body() = a.body;
        // Sets Content-Length from the body, which is how the client learns the total that it
        // reports at the start.
        res.prepare_payload();
        // The loop reads one request per connection, so the client must open a new one for each
        // step, redirects included.
        res.keep_alive(false);
        http::write(s, res, ec);
        s.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
      }
    });
  }
  ~LoopbackServer() {
    // Has to be set before the connection below; otherwise the thread could wake, see false and go
    // on to wait for a request.
    stop = true;
    boost::system::error_code ec;
    // Wake the blocking accept.
    boost::asio::ip::tcp::socket poke(io);
    poke.connect(acc.local_endpoint(), ec);
    if (t.joinable()) t.join();
  }
};

// Walks the whole path of an update: ask the endpoint, follow a redirect to the file, verify and
// replace the program, then ask endpoints that offer nothing or fail.
TEST_F(Install, CheckDownloadAndInstallOverLoopback) {
  LoopbackServer srv;
  const std::string platform = target_name() + "-" + arch_name();
  // The signature is wrapped in base64 once more, the form in which the release answer carries it.
  const std::string sig = b64(key.signature_file(new_program, true, kComment));
  srv.answers["/update.php"] = {
      200,
      nlohmann::json{{"version", "1.3.0"},
                     {"notes", "n"},
                     {"pub_date", "2026-12-01"},
                     {"platforms", {{platform, {{"url", srv.base() + "/moved"}, {"signature", sig}}}}}}
          .dump(),
      ""};
  // The Location is a bare path, so the client has to resolve it against the address it was
  // redirected from.
  srv.answers["/moved"] = {302, "", "/file"};
  srv.answers["/file"] = {200, new_program, ""};
  srv.answers["/none.php"] = {204, "", ""};
  srv.start();

  // The placeholders stay in the setting; check fills them in, as the request recorded by the
  // server shows.
  UpdaterSettings s{srv.base() + "/update.php?target={{target}}&arch={{arch}}&current={{current_version}}",
                    key.public_file(), "1.2.6", exe.string()};
  auto got = check(s, std::chrono::milliseconds(5000), {{"X-Install-Id", "install-1"}});
  ASSERT_TRUE(std::holds_alternative<Release>(got)) << std::get<std::string>(got);
  {
    // The server thread is still running and may append at any time.
    std::lock_guard lk(srv.mu);
    ASSERT_FALSE(srv.seen.empty());
    EXPECT_EQ(srv.seen[0].first, "/update.php?target=linux&arch=" + arch_name() + "&current=1.2.6");
    EXPECT_EQ(srv.seen[0].second, "install-1");
  }
  std::vector<std::string> events;
  std::size_t chunks = 0;
  Progress pr{[&](std::optional<std::uint64_t> n) { events.push_back("Started " + std::to_string(n.value_or(0))); },
              [&](std::size_t n) { chunks += n; }, [&] { events.push_back("Finished"); }};
  auto file = download(std::get<Release>(got), pr);
  ASSERT_TRUE(std::holds_alternative<DownloadedFile>(file)) << std::get<std::string>(file);
  // One start and one finish although two requests were made. The size is that of the final
  // answer, "Started 33" here, so the redirect reported nothing.
  EXPECT_EQ(events, (std::vector<std::string>{"Started " + std::to_string(new_program.size()), "Finished"}));
  EXPECT_EQ(chunks, new_program.size());
  // The qualified name is needed because the fixture's own install hides the updater's. An empty
  // result means success.
  EXPECT_FALSE(zlm::updater::install(s, std::get<Release>(got), std::get<DownloadedFile>(file)));
  EXPECT_EQ(read(exe), new_program);

  // The 204 is a normal "nothing new", while the unknown path after it gets a 404 and must come
  // back as an error.
  s.endpoint = srv.base() + "/none.php";
  EXPECT_TRUE(std::holds_alternative<NoUpdate>(check(s, std::chrono::milliseconds(5000), {})));
  s.endpoint = srv.base() + "/missing.php";
  EXPECT_TRUE(std::holds_alternative<std::string>(check(s, std::chrono::milliseconds(5000), {})));
}

// A loopback HTTPS server with a self-signed certificate for "localhost".
struct TlsServer {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acc{io, {boost::asio::ip::address_v4::loopback(), 0}};
  boost::asio::ssl::context ctx{boost::asio::ssl::context::tls_server};
  std::string cert_file;
  std::thread t;
  std::atomic<bool> stop{false};
  // Builds the certificate in memory, gives it to the TLS context and writes it to a PEM file that
  // a test can name as its trusted authority.
  TlsServer() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* x = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    // Valid from a minute ago, so a check in the same second cannot find it not yet valid, until
    // an hour from now.
    X509_gmtime_adj(X509_getm_notBefore(x), -60);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1,
                               0);
    // Issuer and subject are the same, which makes the certificate its own authority: trusting
    // this one file is enough to verify it.
    X509_set_issuer_name(x, name);
    X509V3_CTX v3;
    // Names the certificate as both issuer and subject for the extension made next.
    X509V3_set_ctx(&v3, x, x, nullptr, nullptr, 0);
    // Host names are matched against this extension; a common name is at best a fallback. It lists
    // localhost and no IP address, which the wrong-name case relies on.
    X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "DNS:localhost");
    X509_add_ext(x, san, -1);
    X509_EXTENSION_free(san);
    // Comes after the fields and the extension are set, because the signature covers them all.
    X509_sign(x, key, EVP_sha256());
    SSL_CTX_use_certificate(ctx.native_handle(), x);
    SSL_CTX_use_PrivateKey(ctx.native_handle(), key);
    cert_file = (fs::temp_directory_path() / ("zlm-updater-ca-" + std::to_string(::getpid()) + ".pem")).string();
    FILE* f = std::fopen(cert_file.c_str(), "w");
    PEM_write_X509(f, x);
    std::fclose(f);
    // The TLS context took its own references to both, so these calls give up just the local ones.
    X509_free(x);
    EVP_PKEY_free(key);
  }
  std::uint16_t port() { return acc.local_endpoint().port(); }
  void start() {
    t = std::thread([this] {
      namespace http = boost::beast::http;
      while (!stop) {
        boost::system::error_code ec;
        boost::asio::ip::tcp::socket sock(io);
        acc.accept(sock, ec);
        if (ec || stop) break;
        boost::beast::ssl_stream<boost::asio::ip::tcp::socket> s(std::move(sock), ctx);
        s.handshake(boost::asio::ssl::stream_base::server, ec);
        // The loop goes on, so a client that refuses the certificate does not stop the server for
        // the next one.
        if (ec) continue;  // the client refused us
        boost::beast::flat_buffer buf;
        http::request<http::string_body> req;
        http::read(s, buf, req, ec);
        if (ec) continue;
        http::response<http::string_body> res{http::status::ok, 11};
        res.body() = "secure";
        res.prepare_payload();
        // One request per connection, as the loop accepts anew after each answer.
        res.keep_alive(false);
        http::write(s, res, ec);
        s.shutdown(ec);
      }
    });
  }
  ~TlsServer() {
    stop = true;
    boost::system::error_code ec;
    boost::asio::ip::tcp::socket poke(io);
    // Wakes the blocking accept, which then finds stop set and leaves before any handshake.
    poke.connect(acc.local_endpoint(), ec);
    if (t.joinable()) t.join();
    std::remove(cert_file.c_str());
  }
};

// Makes three requests to one server: without trust in its certificate, with trust, and with trust
// but under an address that the certificate does not name.
TEST(Fetch, HttpsChecksTheCertificateAndTheName) {
  TlsServer srv;
  srv.start();
  const std::string port = std::to_string(srv.port());
  FetchOptions o;
  o.total = std::chrono::milliseconds(5000);
  const char* saved = std::getenv("SSL_CERT_FILE");
  // Copied because setenv may invalidate the pointer that getenv returned.
  std::string saved_value = saved ? saved : "";
  // Not trusted: the system's authorities never signed it.
  auto untrusted = fetch("https://localhost:" + port + "/", o);
  // Checked before the environment is changed, since a failed ASSERT returns from the test at
  // once.
  ASSERT_TRUE(std::holds_alternative<std::string>(untrusted));
  // Trusted, under its own name: served.
  ::setenv("SSL_CERT_FILE", srv.cert_file.c_str(), 1);
  // OpenSSL takes its default authorities from SSL_CERT_FILE, so the same call that was refused
  // above now succeeds.
  auto trusted = fetch("https://localhost:" + port + "/", o);
  // Trusted, but the address names another host than the certificate.
  auto wrong_name = fetch("https://127.0.0.1:" + port + "/", o);
  // The variable is put back before the results are checked; an ASSERT that failed first would
  // leave it set for the tests that follow.
  if (saved)
    ::setenv("SSL_CERT_FILE", saved_value.c_str(), 1);
  else
    ::unsetenv("SSL_CERT_FILE");
  ASSERT_TRUE(std::holds_alternative<FetchResult>(trusted)) << std::get<std::string>(trusted);
  EXPECT_EQ(std::get<FetchResult>(trusted).body, "secure");
  EXPECT_TRUE(std::holds_alternative<std::string>(wrong_name));
}

// A server that misbehaves in one way, one connection at a time on one thread: it stays silent
// after the request, answers the head and then stalls, drips the body a byte per 100 ms, or
// serves a large generated body. It counts the connections the client closed.
struct BadServer {
  enum Mode { Silent, HeadThenStall, Drip, Large };
  // 64 MiB, or 67'108'864 bytes.
  static constexpr std::uint64_t kLargeSize = 64ull << 20;
  // Makes each byte computable from its offset, so nothing has to be stored for comparing. The
  // letters step by 7 and repeat after 26: offset 0 is 'a', 1 is 'h' and 4 is 'c', as 28 % 26 is
  // 2.
  static char large_byte(std::uint64_t i) { return static_cast<char>('a' + i * 7 % 26); }

  Mode mode;
  // Atomic because the server thread counts while the test polls.
  std::atomic<int> closed{0};
  zlm::test::LoopbackServer server{[this](zlm::test::LoopbackServer::Socket& s) { serve(s); }};  // last: stopped first

  explicit BadServer(Mode m) : mode(m) {}
  std::string base() { return server.base(); }

  void serve(boost::asio::ip::tcp::socket& s) {
    boost::system::error_code ec;
    // Writes the whole text and then yields whether that worked. The error stays in ec, which the
    // loop for the large body also looks at.
    auto send = [&](const std::string& text) { return boost::asio::write(s, boost::asio::buffer(text), ec), !ec; };
    // Promises 1000 bytes and sends none, so the client has its head and waits for a body.
    if (mode == HeadThenStall) send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
    if (mode == Drip) {
      if (!send("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n")) return;
      while (!server.stopping() && send("x")) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      // The loop ends through a failed send or through the server's own shutdown, and only the
      // first is the client's doing.
      if (!server.stopping()) ++closed;
      return;
    }
    if (mode == Large) {
      send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kLargeSize) + "\r\n\r\n");
      std::string piece(64 * 1024, '\0');
      // The size is an exact multiple of the piece, 1024 times 64 KiB, so the bytes sent match the
      // announced length.
      for (std::uint64_t at = 0; at < kLargeSize && !ec && !server.stopping(); at += piece.size()) {
        for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = large_byte(at + i);
        send(piece);
      }
    }
    // Silent mode comes straight here: the request, or the first TLS message, is read and dropped
    // without an answer.
    if (server.drain(s)) ++closed;
  }
};

// Waits for `cond` with a generous ceiling (the machine may be slow and busy).
template <class Cond>
bool until(Cond cond, std::chrono::seconds ceiling = std::chrono::seconds(60)) {
  auto end = std::chrono::steady_clock::now() + ceiling;
  // The condition is tested before the clock, so it gets at least one try, and success returns
  // within about 20 ms of it coming true.
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Linux lists each thread of the process as one entry in this folder.
std::size_t thread_count() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/task"), {}));
}

// Runs fetch against a server that stalls in one way per row, then checks the error, the least
// time taken, the closed socket and the thread count.
TEST(Fetch, EveryStepEndsAtItsDeadlineAndLeavesNothingBehind) {
  using std::chrono::milliseconds;
  // An empty total leaves the idle limit alone to end the fetch. Where total is set, idle is ten
  // minutes, so a row shows which of the two limits worked.
  struct Row {
    const char* what;
    BadServer::Mode mode;
    bool https;
    std::optional<milliseconds> total;
    milliseconds idle;
    bool body_arrives;
  } rows[] = {
      {"accepts and never answers: the whole limit", BadServer::Silent, false, milliseconds(1000),
       milliseconds(600'000), false},
      {"accepts and never answers: the idle limit", BadServer::Silent, false, std::nullopt, milliseconds(1000), false},
      {"accepts and never shakes hands", BadServer::Silent, true, milliseconds(1000), milliseconds(600'000), false},
      {"answers the head, then stalls the body", BadServer::HeadThenStall, false, std::nullopt, milliseconds(1000),
       false},
      // Every read comes well within its minute, yet the whole limit still ends it.
      {"drips a byte each 100 ms past the whole limit", BadServer::Drip, false, milliseconds(1500),
       milliseconds(600'000), true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // This and the options are used by reference from the fetching thread. They are declared
    // before the future, whose destructor waits for that thread, so they outlive it.
    std::atomic<std::size_t> body{0};
    FetchOptions o;
    o.total = r.total;
    o.idle = r.idle;
    o.on_body = [&](std::string_view piece) -> std::optional<std::string> {
      body += piece.size();
      return std::nullopt;
    };
    std::future<std::variant<FetchResult, std::string>> got;
    BadServer srv(r.mode);  // destroyed first on a failed wait, which frees a fetch that hangs
    // Taken once the server's thread is running and before the fetch starts, so the later
    // comparison sees only what the fetch added.
    const std::size_t threads = thread_count();
    // The https row talks to the same plain server, which never answers the handshake.
    std::string url = r.https ? "https://localhost:" + std::to_string(srv.server.port()) + "/u" : srv.base() + "/u";
    const auto t0 = std::chrono::steady_clock::now();
    got = std::async(std::launch::async, [url, &o] { return fetch(url, o); });
    // Far above the limits under test: it turns a hang into a failure and does not measure speed.
    ASSERT_EQ(got.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the fetch never ended";
    const auto took = std::chrono::steady_clock::now() - t0;
    auto res = got.get();
    ASSERT_TRUE(std::holds_alternative<std::string>(res));
    EXPECT_EQ(std::get<std::string>(res), "timed out");
    // The shorter limit is the one that applies. With 1500 ms in total and 600 s idle that is 1500
    // ms; with no total it is the idle limit. There is no tight upper bound, as the machine may be
    // slow.
    EXPECT_GE(took, std::min(r.total.value_or(r.idle), r.idle)) << "ended before its limit";
    // Tells a stall before the body from one during it: only the dripping server delivers any
    // bytes.
    EXPECT_EQ(body > 0, r.body_arrives);
    // The socket is closed: the server sees the end. No thread of the fetch is left.
    EXPECT_TRUE(until([&] { return srv.closed == 1; }));
    // Polled, because the thread started by async may take a moment to disappear after its result
    // is ready.
    EXPECT_TRUE(until([&] { return thread_count() == threads; }))
        << thread_count() << " threads, " << threads << " before";
  }
}

TEST(Fetch, AStalledCheckEndsInAnErrorWithinItsTimeout) {
  // Declared before the server so that it is destroyed after it: shutting the server ends a
  // hanging check, and the future's destructor can then stop waiting.
  std::future<std::variant<Release, NoUpdate, std::string>> got;
  BadServer srv(BadServer::Silent);
  UpdaterSettings s{srv.base() + "/update.php?target={{target}}", "", "1.2.6", "/nonexistent"};
  // The settings are copied into the thread, so it does not depend on this function's locals.
  got = std::async(std::launch::async, [s] { return check(s, std::chrono::milliseconds(1000), {}); });
  ASSERT_EQ(got.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the check never ended";
  auto res = got.get();
  ASSERT_TRUE(std::holds_alternative<std::string>(res));
  EXPECT_EQ(std::get<std::string>(res), "timed out");
  EXPECT_TRUE(until([&] { return srv.closed == 1; }));
}

// Linux gives this in KiB. It is the highest value so far and never falls, so a buffer that was
// already freed still shows.
long peak_rss_kib() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

TEST(Fetch, TheDownloadGoesToItsFileNotToMemory) {
  BadServer srv(BadServer::Large);
  Release rel;
  rel.url = srv.base() + "/big";
  // Both are set from the callbacks and compared with the true size after the download.
  std::uint64_t announced = 0, received = 0;
  Progress pr{[&](std::optional<std::uint64_t> n) { announced = n.value_or(0); }, [&](std::size_t n) { received += n; },
              nullptr};
  const long before = peak_rss_kib();
  auto got = download(rel, pr);
  const long grown_mib = (peak_rss_kib() - before) / 1024;
  ASSERT_TRUE(std::holds_alternative<DownloadedFile>(got)) << std::get<std::string>(got);
  EXPECT_EQ(announced, BadServer::kLargeSize);
  EXPECT_EQ(received, BadServer::kLargeSize);
  // Loosely: a body held in memory would add its 64 MiB at least.
  EXPECT_LT(grown_mib, 32) << "the peak grew by " << grown_mib << " MiB";
  // The descriptor belongs to the result, so got has to stay alive while it is used.
  const int fd = std::get<DownloadedFile>(got).fd();
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), BadServer::kLargeSize);
  // With no link left the file exists only through its descriptor, and the system frees it on
  // closing, even after a crash.
  EXPECT_EQ(st.st_nlink, 0u) << "the file has no name left behind";
  // Picked to catch shifted or repeated pieces: both sides of the first 64 KiB border, a byte past
  // the middle, and the two ends. At 65536 the right letter is 'i', while a piece that started the
  // pattern over would show 'a'.
  const std::uint64_t offsets[] = {0, 65535, 65536, 33'554'433, BadServer::kLargeSize - 1};
  for (std::uint64_t at : offsets) {
    char c = 0;
    // Reads at a given offset without using or moving the file position, wherever the download
    // left it.
    ASSERT_EQ(::pread(fd, &c, 1, static_cast<off_t>(at)), 1);
    EXPECT_EQ(c, BadServer::large_byte(at)) << "at " << at;
  }
}

}  // namespace
