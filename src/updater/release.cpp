#include "updater/release.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "core/http.h"
#include "updater/minisign.h"

namespace zlm::updater {

namespace {

void replace_all(std::string& s, std::string_view what, std::string_view with) {
  for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
    s.replace(at, what.size(), with);
}

struct Version {
  long major = 0, minor = 0, patch = 0;
  std::string pre;
};

std::optional<long> number(std::string_view s) {
  if (s.empty() || s.size() > 9) return std::nullopt;
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::optional<Version> parse_version(std::string_view s) {
  if (!s.empty() && (s.front() == 'v' || s.front() == 'V')) s.remove_prefix(1);
  if (auto plus = s.find('+'); plus != std::string_view::npos) s = s.substr(0, plus);  // build data
  Version v;
  if (auto dash = s.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(s.substr(dash + 1));
    if (v.pre.empty()) return std::nullopt;
    s = s.substr(0, dash);
  }
  long* parts[3] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto dot = s.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    auto n = number(s.substr(0, dot));
    if (!n) return std::nullopt;
    *parts[i] = *n;
    s = dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
  }
  return v;
}

// Pre-release identifiers: numbers by value and below words, words by their characters.
int compare_pre(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    auto ea = a.find('.'), eb = b.find('.');
    auto pa = a.substr(0, ea), pb = b.substr(0, eb);
    auto na = number(pa), nb = number(pb);
    int c;
    if (na && nb)
      c = *na < *nb ? -1 : *na > *nb;
    else if (na || nb)
      c = na ? -1 : 1;
    else
      c = pa < pb ? -1 : pa > pb;
    if (c) return c;
    a = ea == std::string_view::npos ? std::string_view{} : a.substr(ea + 1);
    b = eb == std::string_view::npos ? std::string_view{} : b.substr(eb + 1);
  }
  return a.empty() ? (b.empty() ? 0 : -1) : 1;
}

std::string text_field(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string target_name() { return "linux"; }

std::string arch_name() {
  utsname u{};
  if (uname(&u) == 0) {
    std::string m = u.machine;
    if (m == "amd64") return "x86_64";
    if (m == "arm64") return "aarch64";
    return m;
  }
  return "x86_64";
}

std::string fill_endpoint(std::string_view endpoint, std::string_view target, std::string_view arch,
                          std::string_view current_version) {
  std::string out(endpoint);
  replace_all(out, "{{target}}", http::percent_encode(target));
  replace_all(out, "{{arch}}", http::percent_encode(arch));
  replace_all(out, "{{current_version}}", http::percent_encode(current_version));
  return out;
}

std::optional<int> compare_semver(std::string_view a, std::string_view b) {
  auto va = parse_version(a), vb = parse_version(b);
  if (!va || !vb) return std::nullopt;
  for (auto [x, y] : {std::pair{va->major, vb->major}, {va->minor, vb->minor}, {va->patch, vb->patch}})
    if (x != y) return x < y ? -1 : 1;
  if (va->pre.empty() || vb->pre.empty()) return va->pre.empty() ? (vb->pre.empty() ? 0 : 1) : -1;
  return compare_pre(va->pre, vb->pre);
}

std::variant<Release, NoUpdate, std::string> parse_release(unsigned status, std::string_view body,
                                                           std::string_view platform_key,
                                                           std::string_view current_version) {
  if (status == 204) return NoUpdate{};
  if (status != 200) return "the update server answered " + std::to_string(status);
  auto j = nlohmann::json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::string("the update server's answer is no JSON object");
  Release r;
  r.raw = j;
  r.current_version = std::string(current_version);
  r.version = text_field(j, "version");
  if (!r.version.empty() && (r.version[0] == 'v' || r.version[0] == 'V')) r.version.erase(0, 1);
  auto order = compare_semver(r.version, current_version);
  if (!order) return "the offered version \"" + r.version + "\" does not parse";
  // Never a downgrade, and nothing to do for the same version.
  if (*order <= 0) return NoUpdate{};
  r.notes = text_field(j, "notes");
  r.date = text_field(j, "pub_date");
  if (r.date.empty()) r.date = text_field(j, "date");
  auto platforms = j.find("platforms");
  if (platforms == j.end() || !platforms->is_object() || !platforms->contains(platform_key) ||
      !(*platforms)[std::string(platform_key)].is_object())
    return "the release has no build for " + std::string(platform_key);
  const auto& p = (*platforms)[std::string(platform_key)];
  r.url = text_field(p, "url");
  r.signature = text_field(p, "signature");
  if (r.url.empty() || r.signature.empty())
    return "the release's build for " + std::string(platform_key) + " is incomplete";
  if (auto mv = j.find("min_version"); mv != j.end() && !mv->is_string() && !mv->is_null())
    return std::string("the release's min_version is no text");
  return r;
}

bool trusted_comment_names(std::string_view comment, std::string_view version) {
  while (!comment.empty()) {
    auto end = comment.find_first_of(" \t");
    auto field = comment.substr(0, end);
    if (field.starts_with("version:") && field.substr(8) == version) return true;
    comment = end == std::string_view::npos ? std::string_view{} : comment.substr(end + 1);
  }
  return false;
}

std::optional<std::string> install_verified(std::span<const std::uint8_t> file, std::string_view signature,
                                            std::string_view public_key, std::string_view version,
                                            const std::string& executable) {
  auto key = parse_public_key(public_key);
  if (auto* e = std::get_if<std::string>(&key)) return *e;
  auto sig = parse_signature(signature);
  if (auto* e = std::get_if<std::string>(&sig)) return *e;
  const auto& s = std::get<MinisignSignature>(sig);
  if (auto err = verify(std::get<MinisignKey>(key), s, file)) return err;
  if (!trusted_comment_names(s.trusted_comment, version))
    return "the signature is not for version " + std::string(version);

  struct stat st {};
  if (::stat(executable.c_str(), &st) != 0)
    return "cannot read the running program: " + std::string(std::strerror(errno));
  std::filesystem::path exe(executable);
  std::random_device rd;
  char suffix[20];
  std::snprintf(suffix, sizeof suffix, "%08x", rd());
  std::string tmp = (exe.parent_path() / ("." + exe.filename().string() + ".update-" + suffix)).string();
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
  if (fd < 0) return "cannot write beside the program: " + std::string(std::strerror(errno));
  auto fail = [&](const char* what) {
    std::string msg = std::string(what) + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(tmp.c_str());
    return msg;
  };
  std::size_t done = 0;
  while (done < file.size()) {
    ssize_t n = ::write(fd, file.data() + done, file.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write the update");
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd, st.st_mode & 07777) != 0) return fail("cannot set the update's permissions");
  if (::fsync(fd) != 0) return fail("cannot write the update");
  ::close(fd);
  if (::rename(tmp.c_str(), executable.c_str()) != 0) {
    std::string msg = "cannot replace the program: " + std::string(std::strerror(errno));
    ::unlink(tmp.c_str());
    return msg;
  }
  return std::nullopt;
}

}  // namespace zlm::updater
