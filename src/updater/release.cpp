/*
 * Turns the update server's answer into a release to offer, and puts a downloaded file in the
 * executable's place once its signature holds. fill_endpoint builds the address, parse_release
 * reads the answer and drops a release that compare_versions does not find newer, and
 * install_verified takes the signature and version parsed there. No state is kept between calls:
 * texts go in, and a value or an error text comes out. Nothing is written to disk until the key,
 * the signature and the signed version have passed.
 */
#include "updater/release.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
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

// The search goes on behind the inserted text, so a value that itself contains the placeholder is
// not expanded again and the loop ends. `what` must not be empty, since an empty text is found at
// every position.
void replace_all(std::string& s, std::string_view what, std::string_view with) {
  for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
    s.replace(at, what.size(), with);
}

// A version's first three parts, split at ".", "+" and "-": digits stand for their value (kept
// as digit strings without leading zeros, so no length overflows), anything else or a missing
// part for 0.
std::array<std::string_view, 3> version_parts(std::string_view s) {
  // The views point into the caller's text or at these literals, so the result must not outlive
  // `s`. "1.10.0-beta" gives "1", "10" and "0"; "2" gives "2", "0" and "0".
  std::array<std::string_view, 3> out{"0", "0", "0"};
  for (std::size_t i = 0; i < 3; ++i) {
    auto end = s.find_first_of(".+-");
    auto part = s.substr(0, end);
    bool digits = !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    if (digits) {
      auto first = part.find_first_not_of('0');
      // "007" becomes "7", while "000" has no other digit and keeps its last one, "0".
      // compare_versions relies on this form when it compares lengths.
      out[i] = first == std::string_view::npos ? part.substr(part.size() - 1) : part.substr(first);
    }
    if (end == std::string_view::npos) break;
    s.remove_prefix(end + 1);
  }
  return out;
}

// A missing field and one of another type both come back empty instead of throwing, so callers
// test for empty alone.
std::string text_field(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string target_name() { return "linux"; }

// Maps the two other spellings to the ones used in endpoint addresses and platform keys; another
// machine name passes unchanged. If uname fails, x86_64 is assumed.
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

int compare_versions(std::string_view a, std::string_view b) {
  auto x = version_parts(a), y = version_parts(b);
  for (std::size_t i = 0; i < 3; ++i) {
    if (x[i] == y[i]) continue;
    // Without leading zeros the longer number is the larger: "10" beats "9" by length, although it
    // sorts before it as text. Equal lengths compare correctly as text.
    if (x[i].size() != y[i].size()) return x[i].size() < y[i].size() ? -1 : 1;
    return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

std::variant<Release, NoUpdate, std::string> parse_release(unsigned status, std::string_view body,
                                                           std::string_view platform_key,
                                                           std::string_view current_version) {
  if (status == 204) return NoUpdate{};
  if (status != 200) return "the update server answered " + std::to_string(status);
  // With exceptions switched off, malformed text yields a discarded value, which the next line
  // turns into an error text.
  auto j = nlohmann::json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::string("the update server's answer is no JSON object");
  Release r;
  r.raw = j;
  r.current_version = std::string(current_version);
  r.version = text_field(j, "version");
  // One leading "v" goes before the comparison, because version_parts would count "v2" as 0 and
  // 2.0.0 would look old. The stripped form is also what the trusted comment has to name later.
  if (!r.version.empty() && (r.version[0] == 'v' || r.version[0] == 'V')) r.version.erase(0, 1);
  if (r.version.empty()) return std::string("the update server's answer names no version");
  // Never a downgrade, and nothing to do for the same version.
  if (compare_versions(r.version, current_version) <= 0) return NoUpdate{};
  r.notes = text_field(j, "notes");
  r.date = text_field(j, "pub_date");
  if (r.date.empty()) r.date = text_field(j, "date");
  auto platforms = j.find("platforms");
  // Presence is tested before the lookup by key, since operator[] on a mutable JSON object would
  // insert a null entry for a missing key.
  if (platforms == j.end() || !platforms->is_object() || !platforms->contains(platform_key) ||
      !(*platforms)[std::string(platform_key)].is_object())
    return "the release has no build for " + std::string(platform_key);
  const auto& p = (*platforms)[std::string(platform_key)];
  r.url = text_field(p, "url");
  r.signature = text_field(p, "signature");
  if (r.url.empty() || r.signature.empty())
    return "the release's build for " + std::string(platform_key) + " is incomplete";
  // Absent, null and text all pass here. The value itself is not compared, but stays readable in
  // `raw`.
  if (auto mv = j.find("min_version"); mv != j.end() && !mv->is_string() && !mv->is_null())
    return std::string("the release's min_version is no text");
  return r;
}

// The match is exact text, not version order: with "timestamp:1", a tab and "version:1.2.0", the
// version 1.2.0 is found but 1.2 is not. Repeated separators only produce empty fields, which
// match nothing.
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
  // Read only after verify has accepted the signature. It ties the file to the offered version, so
  // a correctly signed file of another release is refused.
  if (!trusted_comment_names(s.trusted_comment, version))
    return "the signature is not for version " + std::string(version);

  struct stat st {};
  if (::stat(executable.c_str(), &st) != 0)
    return "cannot read the running program: " + std::string(std::strerror(errno));
  std::filesystem::path exe(executable);
  std::random_device rd;
  char suffix[20];
  std::snprintf(suffix, sizeof suffix, "%08x", rd());
  // The temporary file sits in the executable's own folder because rename cannot move a file
  // across file systems.
  std::string tmp = (exe.parent_path() / ("." + exe.filename().string() + ".update-" + suffix)).string();
  // O_EXCL refuses a name that already exists rather than writing into that file. Until the
  // content is complete, the owner alone has access.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
  if (fd < 0) return "cannot write beside the program: " + std::string(std::strerror(errno));
  auto fail = [&](const char* what) {
    // The message is built first, as close and unlink may change errno.
    std::string msg = std::string(what) + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(tmp.c_str());
    return msg;
  };
  std::size_t done = 0;
  // write may take fewer bytes than asked, so `done` advances by what was taken; an interrupted
  // call is repeated from the same place.
  while (done < file.size()) {
    ssize_t n = ::write(fd, file.data() + done, file.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write the update");
    }
    done += static_cast<std::size_t>(n);
  }
  // The mask drops the file type and keeps the permission bits: 0100755 becomes 0755. fchmod is
  // not narrowed by the umask, as the mode given to open is.
  if (::fchmod(fd, st.st_mode & 07777) != 0) return fail("cannot set the update's permissions");
  // The content is flushed before the rename, so the program's name does not come to stand for
  // data that has not reached the disk.
  if (::fsync(fd) != 0) return fail("cannot write the update");
  ::close(fd);
  // rename swaps the name in one step, so a start at this moment finds either the old or the new
  // file. The running process keeps the old one.
  if (::rename(tmp.c_str(), executable.c_str()) != 0) {
    std::string msg = "cannot replace the program: " + std::string(std::strerror(errno));
    ::unlink(tmp.c_str());
    return msg;
  }
  return std::nullopt;
}

}  // namespace zlm::updater
