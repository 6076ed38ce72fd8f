/*
 * Checks the way of a sign-in link from the command line to the console, and the reading of the
 * test flags. The link tests take the stages one by one: the payload made from an address, the
 * event and focus for a list of addresses, the link picked from a program's arguments, and the
 * window that receives it. Two small recorders keep what they are told in call order, so the tests
 * can compare whole sequences. The flag tests read options both with and without --automation.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/run.h"
#include "core/events.h"
#include "core/url.h"
#include "shell/facilities.h"

namespace {

// Query and fragment parameters end up side by side in one flat object, with percent escapes
// decoded: "a%20b" arrives as "a b".
TEST(OAuthCallbackPayload, QueryAndFragmentParameters) {
  auto text = zlm::app::oauth_callback_payload(
      "zelmora://auth/callback?state=s1&code=a%20b#access_token=t1&refresh_token=r1&type=signup");
  auto j = nlohmann::json::parse(text);
  EXPECT_EQ(j["state"], "s1");
  EXPECT_EQ(j["code"], "a b");
  EXPECT_EQ(j["access_token"], "t1");
  EXPECT_EQ(j["refresh_token"], "r1");
  EXPECT_EQ(j["type"], "signup");
  // A wrong path, a wrong host, a wrong scheme and a text that is no address give an empty string,
  // not an empty object. "{}" is kept for an accepted link without parameters.
  for (const char* other :
       {"zelmora://auth/other?x=1", "zelmora://somewhere/callback", "https://auth/callback", "not a url"})
    EXPECT_EQ(zlm::app::oauth_callback_payload(other), "") << other;
}

// Records what the deep-link road does, in order.
struct Recorder : zlm::app::SignInLinkTarget {
  // Both calls write to the same list, which is what makes their order relative to each other
  // visible.
  std::vector<std::string> steps;
  void deliver(const std::string& payload) override { steps.push_back("event " + payload); }
  void focus() override { steps.push_back("focus"); }
};

// Each row goes through on_deep_link_urls alone, so a failure concerns one address. The rows fix
// the exact comparison of host and path, the decoding of "+" and "%2B", and which value wins when
// a name occurs twice.
TEST(DeepLinkRoad, TheLinksItAcceptsAndWhatTheyCarry) {
  struct Row {
    const char* url;
    const char* object;  // nullptr: ignored
  } rows[] = {
      {"zelmora://auth/callback?state=s1#access_token=t1&refresh_token=r1",
       R"({"state":"s1","access_token":"t1","refresh_token":"r1"})"},
      {"ZELMORA://auth/callback?state=s1", R"({"state":"s1"})"},  // the scheme's case does not matter
      {"zelmora://AUTH/callback?state=s1", nullptr},              // the host's does
      {"zelmora://Auth/callback?state=s1", nullptr},
      {"zelmora://auth/callback/?state=s1", nullptr},  // trailing slash
      {"zelmora://auth/Callback", nullptr},
      {"zelmora://auth", nullptr},
      {"zelmora:auth/callback", nullptr},
      {"https://auth/callback?state=s1", nullptr},
      {"zelmora://auth/callback", "{}"},
      {"zelmora://auth/callback?error_description=a+b%2Bc", R"({"error_description":"a b+c"})"},
      {"zelmora://auth/callback?state=&code", R"({"state":"","code":""})"},      // empty values are kept
      {"zelmora://auth/callback?state=q&state=q2#state=f", R"({"state":"f"})"},  // fragment over query
      {"zelmora://auth/callback?state=q#type=recovery#state=f", R"({"state":"q","type":"recovery"})"},
      {"zelmora://auth/callback?x=%FF", R"({"x":"\ufffd"})"},  // undecodable bytes do not stop the event
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.url);
    // A new recorder for each row keeps steps of an earlier link out of the count.
    Recorder rec;
    zlm::app::on_deep_link_urls(rec, nlohmann::json::array({r.url}));
    // An ignored link must not bring the window forward either, so the list has to be empty, not
    // merely free of events.
    if (!r.object) {
      EXPECT_TRUE(rec.steps.empty());
      continue;
    }
    // These assertions stop the test before the indexing and the substr below could run on steps
    // that are not there.
    ASSERT_EQ(rec.steps.size(), 2u);
    ASSERT_TRUE(rec.steps[0].starts_with("event "));
    // substr(6) skips "event " and its space. Both sides are parsed, so the order of the keys in
    // the payload does not matter.
    EXPECT_EQ(nlohmann::json::parse(rec.steps[0].substr(6)), nlohmann::json::parse(r.object));
    EXPECT_EQ(rec.steps[1], "focus");
  }
}

// The foreign link in the middle is skipped without holding up the one behind it. Three addresses
// therefore give four steps: event and focus for "a", then event and focus for "b".
TEST(DeepLinkRoad, EachAcceptedLinkIsOneEventAndOneFocusInOrder) {
  Recorder rec;
  zlm::app::on_deep_link_urls(rec, nlohmann::json::array({"zelmora://auth/callback?state=a", "zelmora://other/x",
                                                          "zelmora://auth/callback#state=b"}));
  EXPECT_EQ(rec.steps,
            (std::vector<std::string>{R"(event {"state":"a"})", "focus", R"(event {"state":"b"})", "focus"}));
  // A payload that is not a list of texts is dropped whole.
  for (const auto& bad : {nlohmann::json("zelmora://auth/callback?state=a"),
                          nlohmann::json::array({"zelmora://auth/callback?state=a", 5}), nlohmann::json(nullptr),
                          nlohmann::json::object({{"url", "zelmora://auth/callback"}})}) {
    // The second bad list begins with an acceptable link and ends with the number 5. No step may
    // be recorded even for that first link, so the list has to be checked as a whole before
    // anything is delivered.
    Recorder none;
    zlm::app::on_deep_link_urls(none, bad);
    EXPECT_TRUE(none.steps.empty()) << bad.dump();
  }
}

TEST(DeepLinkRoad, ASecondLaunchForwardsItsLinkWithoutTheTestFlags) {
  const std::vector<std::string> schemes{"zelmora"};
  using V = std::vector<std::string>;
  // With the three test flags removed, the program's name and the link remain, and the link is
  // found.
  EXPECT_EQ(zlm::deep_link_from_argv(
                zlm::app::without_test_flags(V{"/usr/bin/zelmora", "--automation", "--data-root=/tmp/x",
                                               "--services=/tmp/s.json", "zelmora://auth/callback?state=s"}),
                schemes),
            "zelmora://auth/callback?state=s");
  // "--other" is no test flag and stays in the list; with that additional argument no link is
  // taken, although one is present.
  EXPECT_EQ(zlm::deep_link_from_argv(zlm::app::without_test_flags(
                                         V{"/usr/bin/zelmora", "--automation", "--other", "zelmora://auth/callback"}),
                                     schemes),
            std::nullopt);
}

// Where events went: "*" for every window, else the one label.
struct Delivery : zlm::EventSink {
  // The payload is left out on purpose of the record: this test asks where an event went, and
  // comparing the pairs shows both the target and the number of deliveries.
  std::vector<std::pair<std::string, std::string>> sent;  // (to, event)
  void emit(const std::string& event, const nlohmann::json&) override { sent.emplace_back("*", event); }
  void emit_to(const std::string& label, const std::string& event, const nlohmann::json&) override {
    sent.emplace_back(label, event);
  }
};

TEST(DeepLinkRoad, TheLinkWithItsTokensReachesTheConsoleOnly) {
  Delivery d;
  const std::vector<std::string> schemes{"zelmora"};
  EXPECT_TRUE(zlm::shell::handle_deep_link_argv(
      d, schemes, {"/usr/bin/zelmora", "zelmora://auth/callback?state=s#access_token=t&refresh_token=r"}));
  // Never to every window: an output or the worker window would hear the account's tokens.
  using Sent = std::vector<std::pair<std::string, std::string>>;
  // Comparing the complete list proves more than a search for "main" would: an additional
  // broadcast would appear as a "*" entry and fail the test.
  EXPECT_EQ(d.sent, (Sent{{"main", "deep-link://new-url"}}));
  EXPECT_FALSE(zlm::shell::handle_deep_link_argv(d, schemes, {"/usr/bin/zelmora", "https://example.org/"}));
  // The list still holds the delivery from the first call, so a size of 1 means the web address
  // added nothing.
  EXPECT_EQ(d.sent.size(), 1u);
}

// Each group of flags gets its own argument array, and the count passed along must equal that
// array's length. The const_casts only fit the literals to the char** that main receives.
TEST(RunOptions, TestFlagsOnly) {
  const char* argv[] = {"zelmora", "--automation", "--data-root=/tmp/x", "zelmora://auth/callback"};
  auto o = zlm::app::run_options_from_argv(4, const_cast<char**>(argv));
  // The link behind the flags does not disturb their reading.
  EXPECT_TRUE(o.automation);
  EXPECT_EQ(o.data_root, "/tmp/x");
  const char* plain[] = {"zelmora"};
  auto p = zlm::app::run_options_from_argv(1, const_cast<char**>(plain));
  EXPECT_FALSE(p.automation);
  EXPECT_TRUE(p.data_root.empty());
  const char* services[] = {"zelmora", "--automation", "--services=/tmp/s.json", "--lan-port=4567"};
  auto q = zlm::app::run_options_from_argv(4, const_cast<char**>(services));
  EXPECT_EQ(q.services_file, "/tmp/s.json");
  EXPECT_EQ(q.lan_port, 4567);
  // `p` comes from the start without flags above, so this is the default that
  // --no-office-conversion changes two lines further down.
  EXPECT_FALSE(p.no_office);
  const char* office[] = {"zelmora", "--automation", "--no-office-conversion"};
  EXPECT_TRUE(zlm::app::run_options_from_argv(3, const_cast<char**>(office)).no_office);
  const char* writes[] = {"zelmora", "--automation", "--hold-write=a.json", "--refuse-rename=b.json",
                          "--hold-after=c.json"};
  auto w = zlm::app::run_options_from_argv(5, const_cast<char**>(writes));
  EXPECT_EQ(w.hold_write, "a.json");
  EXPECT_EQ(w.refuse_rename, "b.json");
  EXPECT_EQ(w.hold_after, "c.json");
  const char* watchdog[] = {"zelmora", "--automation", "--watchdog-ms=5000"};
  EXPECT_EQ(zlm::app::run_options_from_argv(3, const_cast<char**>(watchdog)).watchdog_ms, 5000);
  const char* soon[] = {"zelmora", "--automation", "--lost-soon-ms=1"};
  EXPECT_EQ(zlm::app::run_options_from_argv(3, const_cast<char**>(soon)).lost_soon_ms, 1);
  const char* painting[] = {"zelmora", "--automation", "--painting=gl"};
  EXPECT_EQ(zlm::app::run_options_from_argv(3, const_cast<char**>(painting)).painting, "gl");
}

TEST(RunOptions, TestFlagsDoNothingWithoutAutomation) {
  // Each start carries at least one flag that works together with --automation. The last row shows
  // that the flag is matched exactly: neither another case nor "--automation=1" switches it on.
  const std::vector<std::string> starts[] = {
      {"zelmora", "--data-root=/tmp/elsewhere"},
      {"zelmora", "--lan-port=4567"},
      {"zelmora", "--services=/tmp/s.json"},
      {"zelmora", "--no-office-conversion"},
      {"zelmora", "--hold-write=settings.json", "--data-root=/tmp/x"},
      {"zelmora", "--hold-after=settings.json", "--data-root=/tmp/x"},
      {"zelmora", "--watchdog-ms=5000"},
      {"zelmora", "--painting=gl"},
      {"zelmora", "--lost-soon-ms=1"},
      {"zelmora", "--data-root=/tmp/x", "--Automation", "--automation=1"},  // not the flag itself
  };
  for (const auto& args : starts) {
    // The pointers refer to the strings in `args`, which outlive the call, so nothing is copied.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    auto o = zlm::app::run_options_from_argv(static_cast<int>(argv.size()), argv.data());
    SCOPED_TRACE(args.back());
    // The same fields are checked for each start, not just the one its flag would set, so a flag
    // that leaks into another option is noticed too. Empty text, 0 and false are the values of an
    // ordinary start.
    EXPECT_FALSE(o.automation);
    EXPECT_TRUE(o.data_root.empty());
    EXPECT_EQ(o.lan_port, 0);
    EXPECT_TRUE(o.services_file.empty());
    EXPECT_FALSE(o.no_office);
    EXPECT_TRUE(o.hold_write.empty());
    EXPECT_TRUE(o.painting.empty());
    EXPECT_TRUE(o.hold_after.empty());
    EXPECT_EQ(o.watchdog_ms, 0);
    EXPECT_EQ(o.lost_soon_ms, 0);
  }
}

}  // namespace
