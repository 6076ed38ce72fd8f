/*
 * Exercises the conversion of a presentation to PDF from the cache key up to a run of the real
 * LibreOffice. A source file's path, length and modification time give a key, the key names a
 * cache folder, and a finished slides.pdf in that folder answers later requests without a process.
 * Otherwise the converter routes are tried in turn, each started under a time limit, and what they
 * leave behind is checked as closely as the result. Most conversion tests put a small shell script
 * in the place of soffice, so they can make it hang, fail or write half a file. The tests rely on
 * a POSIX system with /proc, and the last one needs soffice in PATH.
 */
#include "pptx/convert.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "support/files.h"
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace zlm::pptx {
namespace {

using namespace std::chrono_literals;

// Owns a fresh folder for one test and removes it with all its contents at the end of the scope.
// Keep a single owner: the destructor of a copy would remove the same folder.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "zlm-pptx-XXXXXX").string();
    // mkdtemp replaces the six X characters in the string it is given, so it needs the writable
    // buffer and the path is taken from it only afterwards.
    if (!mkdtemp(t.data())) throw std::runtime_error("mkdtemp");
    path = t;
  }
  ~TempDir() {
    std::error_code ec;
    // The error code overload is used because an exception leaving a destructor would end the
    // whole test program.
    fs::remove_all(path, ec);
  }
};

using zlm::test::read_file;
using zlm::test::write_file;

// Fixes the modification time, which is part of the cache key, to a whole second. AT_FDCWD makes
// relative paths start at the current folder, which the key test needs. A failed ASSERT here
// leaves only this helper; the calling test carries on.
void set_mtime(const fs::path& p, time_t secs) {
  timespec times[2] = {{secs, 0}, {secs, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

// Writes an executable shell script. Without the execute permission the script could not be
// started, and a test would see a failed start instead of the behaviour in the body.
fs::path script(const fs::path& dir, const std::string& name, const std::string& body) {
  fs::path p = dir / name;
  write_file(p, "#!/bin/sh\n" + body);
  fs::permissions(p, fs::perms::owner_all);
  return p;
}

// Sorted because a directory is listed in no fixed order. A missing folder throws, so an empty
// result means that the folder exists and holds nothing.
std::vector<std::string> files_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Turns a failure into its text for comparison. Only Failure is caught, so an exception of an
// unrelated type escapes and fails the test. "(no error)" keeps a call that succeeded apart from
// one that failed.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const Failure& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(CacheKey, FnvAndTheKeyText) {
  // Published FNV-1a 64 vectors.
  EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
  // One step of the hash is an exclusive or with the byte followed by a multiplication. The
  // one-letter vector already fails if the two are swapped.
  EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ULL);

  // The key hashes "<path as given>|<length>|<mtime seconds>"; expected values computed separately.
  TempDir tmp;
  fs::path old = fs::current_path();
  // The path goes into the hash as given, and the temporary folder has a random name. Only a
  // relative path gives the same key on each run, so the test moves into the folder first.
  fs::current_path(tmp.path);
  write_file("عرض.pptx", "12345");
  set_mtime("عرض.pptx", 1700000000);
  // The hashed text is the file name followed by "|5|1700000000", as the content "12345" is 5
  // bytes long.
  EXPECT_EQ(cache_key("عرض.pptx"), "d9fc42090ba9e798");
  EXPECT_EQ(cache_key("./عرض.pptx"), "a65f98bfb6e9472f") << "the path is not normalised";
  // One second more is enough for a new key, so an edit that keeps the length still leads to a new
  // cache folder.
  set_mtime("عرض.pptx", 1700000001);
  EXPECT_EQ(cache_key("عرض.pptx"), "d9fc43090ba9e94b");
  set_mtime("عرض.pptx", -100);
  EXPECT_EQ(cache_key("عرض.pptx"), "17b931134c868f8c") << "times before 1970 count as 0";
  EXPECT_EQ(error_of([] { cache_key("nothing-here.pptx"); }), "missing");
  // The current folder belongs to the whole process, so it is put back before the temporary folder
  // is removed, or later tests would start in a folder that is gone.
  fs::current_path(old);
}

// The three functions share one path scheme: the key's folder below "slides", with "pages" and
// "builtin" inside it. Asking for a folder also creates it.
TEST(CacheKey, FoldersAndTheirErrors) {
  TempDir tmp;
  fs::path deck = tmp.path / "deck.pptx";
  write_file(deck, "x");
  FolderSource local = [&] { return tmp.path / "local"; };
  fs::path dir = slides_cache_dir(deck.string(), local);
  EXPECT_EQ(dir, tmp.path / "local" / "slides" / cache_key(deck.string()));
  EXPECT_EQ(slide_pages_dir(deck.string(), local), dir / "pages");
  EXPECT_EQ(pptx_builtin_dir(deck.string(), local), dir / "builtin");
  EXPECT_TRUE(fs::is_directory(dir / "pages"));
  EXPECT_TRUE(fs::is_directory(dir / "builtin"));

  // All three have the same signature, so one loop can hold them to the same errors: "missing" for
  // an absent source, and the folder source's own message when that one throws.
  for (auto f : {slides_cache_dir, slide_pages_dir, pptx_builtin_dir}) {
    EXPECT_EQ(error_of([&] { f((tmp.path / "gone.pptx").string(), local); }), "missing");
    EXPECT_EQ(error_of([&] { f(deck.string(), []() -> fs::path { throw std::runtime_error("no local folder"); }); }),
              "no local folder");
  }
  write_file(tmp.path / "blocked", "");
  // "blocked" is a plain file, so no folder can be created beneath it. The pattern fixes only the
  // ending with the system's error number and leaves the wording and the number open.
  EXPECT_TRUE(std::regex_match(error_of([&] { slides_cache_dir(deck.string(), [&] { return tmp.path / "blocked"; }); }),
                               std::regex(".+ \\(os error [0-9]+\\)")));
}

TEST(ConversionResult, KeysInOrder) {
  EXPECT_EQ(conversion_result_to_json({"/c/slides.pdf", "/c", "cache"}).dump(),
            R"({"pdf":"/c/slides.pdf","dir":"/c","by":"cache"})");
}

// Inside a single-quoted PowerShell string only quote characters need care, and they are doubled.
// PowerShell accepts curly single quotes as quotes too, so they are doubled as well, while the
// dollar sign and backtick stay as they are. In the third row the input's last quote becomes two
// and the closing one follows, hence the three at the end.
TEST(PowerPoint, QuotingAndScript) {
  struct Row {
    std::string in, out;
  };
  const Row rows[] = {
      {R"(C:\Users\a\deck.pptx)", R"('C:\Users\a\deck.pptx')"},
      {"/home/o'brien/x.pptx", "'/home/o''brien/x.pptx'"},
      {"a'; Remove-Item -Recurse C:\\; '", "'a''; Remove-Item -Recurse C:\\; '''"},
      {"x\u2019y\u2018z", "'x\u2019\u2019y\u2018\u2018z'"},
      {"عرض $env:HOME `n", "'عرض $env:HOME `n'"},
  };
  for (const auto& r : rows) EXPECT_EQ(powershell_quote(r.in), r.out);

  PowerPointRoute route({});
  // child only builds the command line, so the script can be checked on a system without
  // PowerShell.
  ChildSpec child = route.child("/c/input.pptx", "/c/it's.pdf");
  EXPECT_EQ(child.program, "powershell");
  ASSERT_EQ(child.args.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(child.args.begin(), child.args.begin() + 5),
            (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command"}));
  // The apostrophe in "it's.pdf" arrives doubled, which shows that the paths pass through
  // powershell_quote. Quit depends on the count of open presentations, so a PowerPoint that still
  // has others open is left running.
  EXPECT_EQ(child.args[5],
            "$ErrorActionPreference='Stop'; $pp = New-Object -ComObject PowerPoint.Application; $pres = "
            "$pp.Presentations.Open('/c/input.pptx', $true, $false, $false); $pres.SaveAs('/c/it''s.pdf', 32); "
            "$pres.Close(); if ($pp.Presentations.Count -eq 0) { $pp.Quit() }");

  // There is no PowerShell here: the route fails to start.
  TempDir tmp;
  // A program that cannot be started gives false rather than an exception, which is what lets the
  // next route have its turn.
  EXPECT_FALSE(route.convert(tmp.path, tmp.path / "input.pptx", tmp.path / "slides.pdf"));
}

// Tells whether a process has stopped running. A killed process stays in /proc as a zombie until
// its parent collects it, and the helper here is no child of the test, so state Z counts as ended.
bool gone_or_zombie(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  // The program name stands in parentheses and may itself contain spaces or a closing one, so the
  // search runs from the end. In "123 (sleep) Z 1" the last parenthesis is at index 10 and the
  // state at 12.
  auto close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

// Only a normal end with code 0 counts as success. The third case dies from a signal and has no
// exit code at all, which must not be read as 0.
TEST(RunWithTimeout, ExitCodesAndSpawnFailure) {
  EXPECT_TRUE(run_with_timeout({"/bin/sh", {"-c", "exit 0"}}, 10s, 20ms));
  EXPECT_FALSE(run_with_timeout({"/bin/sh", {"-c", "exit 3"}}, 10s, 20ms));
  EXPECT_FALSE(run_with_timeout({"/bin/sh", {"-c", "kill -9 $$"}}, 10s, 20ms));
  EXPECT_TRUE(run_with_timeout({"true", {}}, 10s, 20ms)) << "a bare name is looked up in PATH";
  EXPECT_FALSE(run_with_timeout({"/nonexistent/soffice", {}}, 10s, 20ms));
  EXPECT_FALSE(run_with_timeout({"zlm-no-such-program", {}}, 10s, 20ms));
}

TEST(RunWithTimeout, AHangingChildAndEverythingItStartedIsKilled) {
  TempDir tmp;
  fs::path pidfile = tmp.path / "helper.pid";
  auto start = std::chrono::steady_clock::now();
  // The shell starts a sleep in the background, notes its process number and waits, so both
  // outlive the 400 ms limit. Killing the shell alone would leave the sleep running for its full
  // minute.
  EXPECT_FALSE(
      run_with_timeout({"/bin/sh", {"-c", "sleep 60 & echo $! > '" + pidfile.string() + "'; wait"}}, 400ms, 50ms));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  pid_t helper = std::stoi(read_file(pidfile));
  // The kill takes effect a little later than the call returns, so the state is polled for up to 5
  // seconds instead of being checked once.
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!gone_or_zombie(helper) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(gone_or_zombie(helper)) << "the helper in the child's group was left running";
}

// Common ground for the conversion tests: a small source file, a local folder of its own and
// options that use no installed converter. tmp must stay the first member, because deck is built
// from it.
struct Conversion : ::testing::Test {
  TempDir tmp;
  fs::path deck = tmp.path / "deck.pptx";
  FolderSource local = [this] { return tmp.path / "local"; };
  ConvertOptions opts;

  void SetUp() override {
    write_file(deck, "presentation bytes");
    // A path that does not exist makes the PowerPoint route fail at its start, so the outcome
    // depends on the soffice script alone.
    opts.powershell = (tmp.path / "no-powershell").string();
    opts.poll = 20ms;
  }
  // Uses the same key calculation as the conversion, so it finds the same folder as long as the
  // test leaves the deck unchanged.
  fs::path cache_dir() { return slides_cache_dir(deck.string(), local); }
  void use_soffice(const std::string& body) { opts.soffice_candidates = {script(tmp.path, "soffice", body).string()}; }
};

// A stand-in soffice: $1 the profile, $6 the output folder, $7 the input.
const char* kWritesPdf = "echo run >> \"$6/../runs.log\"\nprintf '%%PDF-1.4 fake' > \"$6/input.pdf\"\n";

// The first call must run the script and leave nothing but slides.pdf, so the copied input and the
// converter's input.pdf are gone. The second must return the same path, and the single line in the
// log shows that the script did not run again.
TEST_F(Conversion, FakeConverterResultThenCacheWithoutAProcess) {
  use_soffice(kWritesPdf);
  ConversionResult first = convert_presentation_blocking(deck.string(), local, opts);
  EXPECT_EQ(first.by, "LibreOffice");
  EXPECT_EQ(first.dir, cache_dir().string());
  EXPECT_EQ(first.pdf, (cache_dir() / "slides.pdf").string());
  EXPECT_EQ(read_file(first.pdf), "%PDF-1.4 fake");
  EXPECT_EQ(files_in(cache_dir()), std::vector<std::string>{"slides.pdf"});

  ConversionResult second = convert_presentation_blocking(deck.string(), local, opts);
  EXPECT_EQ(second.by, "cache");
  EXPECT_EQ(second.pdf, first.pdf);
  EXPECT_EQ(read_file(tmp.path / "local" / "slides" / "runs.log"), "run\n") << "no second process";
}

TEST_F(Conversion, EachRunHasItsOwnProfileRemovedAfterwards) {
  // The script notes its first argument, then strips the option text from it and lists the folder
  // that remains. ls prints the name only if the folder exists at that moment; otherwise the
  // second line stays empty.
  use_soffice(
      "echo \"$1\" > \"$6/../profile.txt\"\nls -d \"${1#-env:UserInstallation=file://}\" >> \"$6/../profile.txt\"\n"
      "printf pdf > \"$6/input.pdf\"\n");
  convert_presentation_blocking(deck.string(), local, opts);
  std::istringstream lines(read_file(tmp.path / "local" / "slides" / "profile.txt"));
  std::string arg, dir;
  std::getline(lines, arg);
  std::getline(lines, dir);
  EXPECT_TRUE(arg.rfind("-env:UserInstallation=file:///", 0) == 0) << arg;
  ASSERT_FALSE(dir.empty()) << "the profile folder existed during the run";
  EXPECT_FALSE(fs::exists(dir));
}

TEST_F(Conversion, NoOutputMeansNoneAndNothingLeftBehind) {
  use_soffice("exit 0\n");
  EXPECT_EQ(error_of([&] { convert_presentation_blocking(deck.string(), local, opts); }), "none");
  EXPECT_TRUE(files_in(cache_dir()).empty());
}

// The script succeeds without writing anything, so the only input.pdf in the folder is the old
// one. It has to be gone before the converter's output is looked for, or half a file would be kept
// as slides.pdf.
TEST_F(Conversion, AStaleInputPdfIsNeverAdopted) {
  fs::create_directories(cache_dir());
  write_file(cache_dir() / "input.pdf", "%PDF half of an earlier run");
  use_soffice("exit 0\n");
  EXPECT_EQ(error_of([&] { convert_presentation_blocking(deck.string(), local, opts); }), "none");
  EXPECT_TRUE(files_in(cache_dir()).empty());
}

TEST_F(Conversion, FailedOrEmptyOutputIsCleanedUp) {
  // The first script writes something but exits with 1, the second exits with 0 but leaves an
  // empty file. Neither exit code nor file is enough alone.
  for (const char* body : {"printf half > \"$6/input.pdf\"\nexit 1\n", ": > \"$6/input.pdf\"\n"}) {
    SCOPED_TRACE(body);
    use_soffice(body);
    EXPECT_EQ(error_of([&] { convert_presentation_blocking(deck.string(), local, opts); }), "none");
    EXPECT_TRUE(files_in(cache_dir()).empty());
  }
}

TEST_F(Conversion, AHangingConverterIsKilledAtTheLimit) {
  use_soffice("printf partial > \"$6/input.pdf\"\nsleep 60\n");
  // Far below the script's 60 seconds, so the run can end quickly only through the kill. The
  // partial output written before it must not remain.
  opts.time_limit = 500ms;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(error_of([&] { convert_presentation_blocking(deck.string(), local, opts); }), "none");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_TRUE(files_in(cache_dir()).empty());
}

// If the mere existence of slides.pdf were enough, this call would answer "cache" with an unusable
// file.
TEST_F(Conversion, AnEmptySlidesPdfCountsAsAbsent) {
  fs::create_directories(cache_dir());
  write_file(cache_dir() / "slides.pdf", "");
  use_soffice(kWritesPdf);
  EXPECT_EQ(convert_presentation_blocking(deck.string(), local, opts).by, "LibreOffice");
}

TEST_F(Conversion, MissingSourceAndNoConverter) {
  EXPECT_EQ(error_of([&] { convert_presentation_blocking((tmp.path / "gone.pptx").string(), local, opts); }),
            "missing");
  opts.soffice_candidates = {(tmp.path / "no-soffice").string()};
  EXPECT_EQ(error_of([&] { convert_presentation_blocking(deck.string(), local, opts); }), "none");
  EXPECT_TRUE(files_in(cache_dir()).empty());
}

// Uses routes written in the test to separate the rule for their order from real programs. A
// failed end passes the turn on; a good end stops the search, even when the PDF is absent.
TEST_F(Conversion, RoutesAreTriedInOrderAndTheFirstGoodEndStops) {
  struct Route : ConverterRoute {
    std::string word;
    bool ok, writes;
    int* calls;
    Route(std::string w, bool o, bool wr, int* c) : word(std::move(w)), ok(o), writes(wr), calls(c) {}
    std::string name() const override { return word; }
    bool convert(const fs::path&, const fs::path& input, const fs::path& pdf) override {
      ++*calls;
      // A route is given a copy of the presentation, so the content is compared and not the path.
      EXPECT_EQ(read_file(input), "presentation bytes");
      if (writes) write_file(pdf, "%PDF");
      return ok;
    }
  };
  int a = 0, b = 0;
  Route failing("PowerPoint", false, false, &a), good("LibreOffice", true, true, &b);
  EXPECT_EQ(convert_presentation_blocking(deck.string(), local, {&failing, &good}).by, "LibreOffice");
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(files_in(cache_dir()), std::vector<std::string>{"slides.pdf"});

  // A route that ends well without a PDF: "none", and later routes are not tried.
  fs::remove(cache_dir() / "slides.pdf");
  // With slides.pdf removed above, the cache can no longer answer; otherwise no route would be
  // asked and the counts would say nothing.
  a = b = 0;
  Route empty("PowerPoint", true, false, &a);
  EXPECT_EQ(error_of([&] { convert_presentation_blocking(deck.string(), local, {&empty, &good}); }), "none");
  EXPECT_EQ(b, 0);
}

TEST_F(Conversion, TwoConversionsOfOneFileAtOnceRunTheConverterOnce) {
  // The half-second sleep holds the first conversion open while the second arrives, which then has
  // to wait for it and find its result.
  use_soffice("echo run >> \"$6/../runs.log\"\nsleep 0.5\nprintf '%%PDF-1.4 fake' > \"$6/input.pdf\"\n");
  ConversionResult r1, r2;
  std::thread t1([&] { r1 = convert_presentation_blocking(deck.string(), local, opts); });
  std::thread t2([&] { r2 = convert_presentation_blocking(deck.string(), local, opts); });
  t1.join();
  t2.join();
  // Either thread may come first, so the two words are compared without order. The results are
  // read only after both joins.
  std::multiset<std::string> words = {r1.by, r2.by};
  EXPECT_EQ(words, (std::multiset<std::string>{"LibreOffice", "cache"}));
  EXPECT_EQ(read_file(tmp.path / "local" / "slides" / "runs.log"), "run\n");
  EXPECT_EQ(read_file(r1.pdf), "%PDF-1.4 fake");
}

// A presentation with Arabic text, written by LibreOffice itself from a flat ODP.
fs::path make_arabic_pptx(const fs::path& dir) {
  std::string pages;
  int n = 0;
  for (const char* text : {"قدوس الله، قدوس القوي", "المجد للآب والابن والروح القدس", "آمين. هلليلويا"}) {
    ++n;
    pages += "<draw:page draw:name=\"s" + std::to_string(n) +
             "\" draw:master-page-name=\"Default\"><draw:frame svg:x=\"2cm\" svg:y=\"2cm\" svg:width=\"24cm\" "
             "svg:height=\"6cm\"><draw:text-box><text:p>" +
             text + "</text:p></draw:text-box></draw:frame></draw:page>";
  }
  write_file(dir / "deck.fodp",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
             "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
             "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
             "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
             "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
             "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" office:version=\"1.2\" "
             "office:mimetype=\"application/vnd.oasis.opendocument.presentation\"><office:automatic-styles>"
             "<style:page-layout style:name=\"PM1\"><style:page-layout-properties fo:page-width=\"28cm\" "
             "fo:page-height=\"15.75cm\"/></style:page-layout></office:automatic-styles><office:master-styles>"
             "<style:master-page style:name=\"Default\" style:page-layout-name=\"PM1\"/></office:master-styles>"
             "<office:body><office:presentation>" +
                 pages + "</office:presentation></office:body></office:document>\n");
  // A profile of its own keeps this run apart from the user's settings and from any LibreOffice
  // already open.
  std::string profile = "-env:UserInstallation=file://" + (dir / "profile").string();
  // A failed run is recorded but does not stop here; the caller's check that the file exists ends
  // the test.
  EXPECT_TRUE(run_with_timeout(
      {"soffice",
       {profile, "--headless", "--convert-to", "pptx", "--outdir", dir.string(), (dir / "deck.fodp").string()}},
      180s));
  return dir / "deck.pptx";
}

TEST(RealLibreOffice, ArabicPresentationToPdfThenCache) {
  TempDir tmp;
  fs::create_directory(tmp.path / "made");
  fs::path pptx = make_arabic_pptx(tmp.path / "made");
  ASSERT_TRUE(fs::exists(pptx));
  // A path with spaces, Arabic and an apostrophe.
  fs::path src = tmp.path / "عرض الأحد's deck.pptx";
  fs::copy_file(pptx, src);
  FolderSource local = [&] { return tmp.path / "local"; };

  ConvertOptions opts;  // the real routes: PowerShell is absent, Debian's soffice converts
  ConversionResult r = convert_presentation_blocking(src.string(), local, opts);
  EXPECT_EQ(r.by, "LibreOffice");
  std::string pdf = read_file(r.pdf);
  ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
  // Page objects carry "/Type /Page", while the tree above them carries "/Type /Pages". The final
  // "[^s]" leaves that one out, so three slides give three matches.
  std::regex page(R"(/Type\s*/Page[^s])");
  EXPECT_EQ(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()), 3);
  EXPECT_EQ(files_in(r.dir), std::vector<std::string>{"slides.pdf"});

  // The converters are not part of the cache key, so the changed option leads to the same folder
  // and only the stored PDF can answer.
  opts.soffice_candidates = {(tmp.path / "no-soffice").string()};  // a second process could not even start
  EXPECT_EQ(convert_presentation_blocking(src.string(), local, opts).by, "cache");
}

}  // namespace
}  // namespace zlm::pptx
