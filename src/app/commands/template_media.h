#pragma once
// Copies a file the operator picked for a template (or the media library) into a folder of the
// program, under a name derived from the file's name, size and modification time.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zlm::app {

inline constexpr std::uint64_t kTemplateMediaLimit = 2147483648ULL;  // 2 GiB; exactly this passes

// SipHash-1-3 (zero keys) over: has-name flag, name length and bytes, size, 1, Windows file time.
std::uint64_t media_content_key(const std::optional<std::string>& file_name, std::uint64_t size,
                                std::uint64_t windows_file_time);

// The lower-cased extension of a file name, or "bin" when it has none or it is not valid UTF-8.
std::string media_extension(const std::string& file_name);

// 100-ns intervals since 1601-01-01 UTC.
std::uint64_t windows_file_time(std::int64_t unix_seconds, std::int64_t nanoseconds);

// The body of `import_template_media`. `folder`: absent → "template-media". Blocking (the copy);
// answers the copy's full path. Throws CommandError with the error text.
std::string import_template_media(const std::string& src, const std::optional<std::string>& folder,
                                  const std::function<std::filesystem::path()>& data_dir);

}  // namespace zlm::app
