#pragma once
// Presentation → PDF conversion into one cache folder per source file, and the page-image folders
// that live beside the converted PDF.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zlm::pptx {

namespace fs = std::filesystem;

// A failure whose what() is the command's error text ("missing", "none", an OS message).
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Resolves the local application-data folder; throws std::runtime_error with the shell's text.
using FolderSource = std::function<fs::path()>;

std::uint64_t fnv1a64(std::string_view bytes);

// "<path>|<length>|<mtime seconds>" hashed and printed as 16 lower-case hex digits.
// Throws Failure("missing") when the file's metadata cannot be read.
std::string cache_key(const std::string& path);

// <local data>/slides/<key>, created with its parents.
fs::path slides_cache_dir(const std::string& path, const FolderSource& local_data_dir);
fs::path slide_pages_dir(const std::string& path, const FolderSource& local_data_dir);
fs::path pptx_builtin_dir(const std::string& path, const FolderSource& local_data_dir);

struct ConversionResult {
  std::string pdf;
  std::string dir;
  std::string by;  // "cache", "PowerPoint" or "LibreOffice"
};
nlohmann::ordered_json conversion_result_to_json(const ConversionResult& r);

// A child process: program (a path, or a name looked up in PATH) and its arguments.
struct ChildSpec {
  std::string program;
  std::vector<std::string> args;
};

// Runs the child in its own process group with no input and discarded output, asks every `poll`
// whether it has ended, and kills the whole group once `limit` has passed. True only when the child
// started and exited with code 0 in time. Members of the group left behind are killed as well.
bool run_with_timeout(const ChildSpec& child, std::chrono::milliseconds limit,
                      std::chrono::milliseconds poll = std::chrono::milliseconds(200));

// A PowerShell single-quoted literal. Every character PowerShell reads as a single quote
// (' and U+2018…U+201B) is doubled, so no path can end the literal early.
std::string powershell_quote(std::string_view path);

struct ConvertOptions {
  // The first of these that exists is the LibreOffice converter.
  std::vector<std::string> soffice_candidates = {"/usr/bin/soffice", "/usr/lib/libreoffice/program/soffice"};
  std::string powershell = "powershell";
  std::chrono::milliseconds time_limit{180000};
  std::chrono::milliseconds poll{200};
};

// One way of turning a presentation into a PDF.
class ConverterRoute {
 public:
  virtual ~ConverterRoute() = default;
  // The `by` word of a result made by this route.
  virtual std::string name() const = 0;
  // Converts `input` (input.pptx in `folder`) so that `pdf` (slides.pdf in `folder`) is written.
  // True when the route ran to a good end; the caller then checks that the PDF is there.
  virtual bool convert(const fs::path& folder, const fs::path& input, const fs::path& pdf) = 0;
};

// PowerPoint through COM, driven by PowerShell. Fails to start where there is no PowerShell.
class PowerPointRoute : public ConverterRoute {
 public:
  explicit PowerPointRoute(ConvertOptions opts) : opts_(std::move(opts)) {}
  std::string name() const override { return "PowerPoint"; }
  bool convert(const fs::path& folder, const fs::path& input, const fs::path& pdf) override;
  // The one-line script, for tests.
  static std::string script(const fs::path& input, const fs::path& pdf);
  ChildSpec child(const fs::path& input, const fs::path& pdf) const;

 private:
  ConvertOptions opts_;
};

// LibreOffice headless, with a private profile per run so that it never joins the user's own
// LibreOffice instance and never fights another conversion over a profile lock.
class LibreOfficeRoute : public ConverterRoute {
 public:
  explicit LibreOfficeRoute(ConvertOptions opts) : opts_(std::move(opts)) {}
  std::string name() const override { return "LibreOffice"; }
  bool convert(const fs::path& folder, const fs::path& input, const fs::path& pdf) override;

 private:
  ConvertOptions opts_;
};

// Converts the presentation at `path` (as the page stores it) into its cache folder, trying the
// routes in order; answers the cache when an earlier conversion finished. Conversions of one cache
// folder run one at a time. Throws Failure with the error text ("missing", "none", an OS message).
ConversionResult convert_presentation_blocking(const std::string& path, const FolderSource& local_data_dir,
                                               const std::vector<ConverterRoute*>& routes);
// The same with the PowerPoint and LibreOffice routes.
ConversionResult convert_presentation_blocking(const std::string& path, const FolderSource& local_data_dir,
                                               const ConvertOptions& opts = {});

}  // namespace zlm::pptx
