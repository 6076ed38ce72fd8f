/*
 * Looks up paths in a small table of embedded files, and maps paths to MIME types. The lookup
 * cases run as one parameterised test, each giving a request path and the key it must resolve to,
 * or nullptr when nothing may be served. The table is a constant over static arrays, so the tests
 * share it without any set-up or order. Expected keys are compared as text, while the test on
 * embedded bytes compares addresses.
 */
#include <gtest/gtest.h>

#include "core/assets.h"

namespace {

// A string literal ends in a zero byte that is no part of the file, hence the sizeof - 1 in the
// entries below; the 3 for kLogo is the same count written out.
const unsigned char kIndex[] = "<html>console</html>";
const unsigned char kWorker[] = "<html>worker</html>";
const unsigned char kJs[] = "console.log(1)";
const unsigned char kLogo[] = "PNG";
const unsigned char kSubIndex[] = "<html>sub</html>";
const unsigned char kData[] = "GZ1:abc";

// Sorted by key, as the generator writes them.
const zlm::AssetEntry kEntries[] = {
    {"/Dark logo.png", kLogo, 3},
    {"/assets/main-x.js", kJs, sizeof kJs - 1},
    {"/data-enc/zelmoDB.json.enc", kData, sizeof kData - 1},
    {"/docs/index.html", kSubIndex, sizeof kSubIndex - 1},
    {"/index.html", kIndex, sizeof kIndex - 1},
    {"/pptx-worker.html", kWorker, sizeof kWorker - 1},
};
// The 6 is the number of entries above and has to change with them; a smaller number would leave
// the last keys out of the table.
const zlm::AssetTable kTable(kEntries, 6);

struct LookupCase {
  const char* path;
  const char* expected_key;  // nullptr: 404
};
// The case's path names it in the test list (by default gtest prints the struct's bytes, pointers
// included, so the names would change from build to build).
void PrintTo(const LookupCase& c, std::ostream* os) { *os << '"' << c.path << '"'; }

class AssetLookup : public ::testing::TestWithParam<LookupCase> {};

// A path without an extension can end at three places: /pptx-worker at the key with .html added,
// /docs at its own index.html, and /some/route at the top index.html. Matching is case-sensitive,
// so /dark logo.png finds nothing.
TEST_P(AssetLookup, FollowsTheLookupOrder) {
  auto c = GetParam();
  auto a = zlm::resolve_asset(kTable, c.path);
  if (!c.expected_key) {
    // The message reads a->key, which is sound because gtest evaluates it only when the
    // expectation fails, that is, when there is a value.
    EXPECT_FALSE(a.has_value()) << c.path << " resolved to " << a->key;
  } else {
    ASSERT_TRUE(a.has_value()) << c.path;
    EXPECT_EQ(a->key, c.expected_key) << c.path;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AssetLookup,
    ::testing::Values(LookupCase{"/", "/index.html"}, LookupCase{"", "/index.html"},
                      LookupCase{"/index.html", "/index.html"}, LookupCase{"/pptx-worker", "/pptx-worker.html"},
                      LookupCase{"/pptx-worker.html", "/pptx-worker.html"}, LookupCase{"/docs", "/docs/index.html"},
                      LookupCase{"/docs/", "/docs/index.html"}, LookupCase{"/Dark logo.png", "/Dark logo.png"},
                      LookupCase{"/some/route", "/index.html"}, LookupCase{"/settings", "/index.html"},
                      // a missing file with an extension must not come back as the console page
                      LookupCase{"/assets/missing.js", nullptr}, LookupCase{"/fonts/Nope.ttf", nullptr},
                      LookupCase{"/data-enc/other.json.enc", nullptr}, LookupCase{"/dark logo.png", nullptr},
                      LookupCase{"index.html", "/index.html"}));

TEST(AssetTable, ServesTheEmbeddedBytesWithoutCopying) {
  auto a = kTable.find("/assets/main-x.js");
  ASSERT_TRUE(a);
  // Equal pointers, not equal text: a copy of the bytes would fail here.
  EXPECT_EQ(a->bytes.data(), kJs);
  EXPECT_EQ(a->text(), "console.log(1)");
  EXPECT_EQ(kTable.total_bytes(), 3 + (sizeof kJs - 1) + (sizeof kData - 1) + (sizeof kSubIndex - 1) +
                                      (sizeof kIndex - 1) + (sizeof kWorker - 1));
}

// The last extension decides, so zelmoDB.json.enc is text/plain and not JSON, and its case does
// not matter, as .JPG shows. An unknown or absent extension gives application/octet-stream.
TEST(MimeTypes, ByExtension) {
  struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html"},
      {"/assets/a.js", "text/javascript"},
      {"/assets/pdf.worker.mjs", "text/javascript"},
      {"/assets/main.css", "text/css"},
      {"/fonts/Tajawal-Bold.ttf", "font/ttf"},
      {"/Dark logo.png", "image/png"},
      {"/assets/bg3.JPG", "image/jpeg"},
      {"/assets/background-videos/loop1.mp4", "video/mp4"},
      {"/x.svg", "image/svg+xml"},
      {"/data-enc/zelmoDB.json.enc", "text/plain"},
      {"/noextension", "application/octet-stream"},
      {"/a.weird", "application/octet-stream"},
      {"/x.json", "application/json"},
      {"/doc.pdf", "application/pdf"},
  };
  for (auto& c : cases) EXPECT_EQ(zlm::mime_for_path(c.path), c.type) << c.path;
}

}  // namespace
