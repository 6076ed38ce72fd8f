/*
 * Checks the rule that decides how a window becomes full screen or maximised and how it gets back.
 * choose takes the present state, a request and the desktop, and gives a step to carry out and the
 * state that follows; nothing here touches a real window. A state holds what the window is now and
 * what lies beneath a full screen, each with a mark for whether it was asked of the window manager
 * or laid by hand. Most tests are tables of single decisions; the last one feeds the results back
 * in to see where they lead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/placement.h"

using namespace zlm::placement;

namespace {

// The value-initialised Held is the normal mode, which the tests use both for a plain window and
// for having nothing beneath.
constexpr Held kNormal{};
constexpr Held kFullAsked{Mode::fullscreen, How::asked};
constexpr Held kFullByHand{Mode::fullscreen, How::by_hand};
constexpr Held kMaxAsked{Mode::maximised, How::asked};
constexpr Held kMaxByHand{Mode::maximised, How::by_hand};

// An ordinary window: nothing held now and nothing to return to.
constexpr State kShown{kNormal, kNormal};

// Adds a suffix only for by hand, so a bare "fullscreen" in a failure message means one that was
// asked for.
std::string name(Held h) {
  const char* mode = h.mode == Mode::normal ? "normal" : h.mode == Mode::maximised ? "maximised" : "fullscreen";
  return std::string(mode) + (h.how == How::by_hand ? " by hand" : "");
}
std::string name(const State& s) { return name(s.now) + " over " + name(s.beneath); }
const char* name(Step s) {
  switch (s) {
    case Step::nothing:
      return "nothing";
    case Step::ask_now:
      return "ask now";
    case Step::ask_after_frame:
      return "ask after the frame";
    case Step::by_hand:
      return "by hand";
  }
  // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
  // when a new step is missing from it.
  return "?";
}

// The desktops the program meets: an X window manager (Openbox, mutter), mutter on Wayland, and a
// bare X server, where nobody honours the request.
Desktop x11(bool mapped = true, bool fixed = false) { return {false, true, false, mapped, fixed, true}; }
// The values are positional: off screen, requests honoured, Wayland, mapped, fixed size, and a
// monitor to lay the window on. A field added or moved in Desktop would shift their meaning in all
// three helpers and in the cases that spell a desktop out.
Desktop wayland(bool mapped = true, bool fixed = false) { return {false, true, true, mapped, fixed, true}; }
Desktop bare(bool mapped = true, bool fixed = false) { return {false, false, false, mapped, fixed, true}; }

// One decision: the first four fields go in, and step and after must both come out. A right step
// with a wrong state would make a later request go the wrong way.
struct Case {
  const char* what;
  State now;
  Request request;
  Desktop desktop;
  Step step;
  State after;
};

// The size is deduced from the array, so a table can grow without a count to keep.
template <std::size_t N>
void check(const Case (&cases)[N]) {
  for (const auto& c : cases) {
    const Decision got = choose(c.now, c.request, c.desktop);
    // EXPECT and not ASSERT, so one wrong case does not hide the ones after it.
    EXPECT_EQ(got.step, c.step) << c.what << ": " << name(got.step) << ", wanted " << name(c.step);
    EXPECT_EQ(got.after, c.after) << c.what << ": " << name(got.after) << ", wanted " << name(c.after);
  }
}

}  // namespace

// Going full screen moves what the window was to beneath: {maximised, normal} becomes {full
// screen, maximised}. If it is full screen already, beneath stays as it is, or leaving would
// return to a full screen. By hand needs both a desktop that does not honour the request and a
// monitor; with no monitor the window manager is asked after all. The wait for a frame applies
// when Wayland, mapped and fixed size come together.
TEST(Placement, FullScreenIsAskedAtOnceSaveAFixedShownWaylandWindowAndLaidWhereNobodyHonoursIt) {
  const Case cases[] = {
      {"X, shown", kShown, Request::fullscreen, x11(), Step::ask_now, {kFullAsked, kNormal}},
      {"X, shown, fixed size", kShown, Request::fullscreen, x11(true, true), Step::ask_now, {kFullAsked, kNormal}},
      {"Wayland, shown", kShown, Request::fullscreen, wayland(), Step::ask_now, {kFullAsked, kNormal}},
      {"Wayland, not yet mapped, fixed size",
       kShown,
       Request::fullscreen,
       wayland(false, true),
       Step::ask_now,
       {kFullAsked, kNormal}},
      // its hints allow any size only from its next frame on
      {"Wayland, shown, fixed size",
       kShown,
       Request::fullscreen,
       wayland(true, true),
       Step::ask_after_frame,
       {kFullAsked, kNormal}},
      {"bare X, shown", kShown, Request::fullscreen, bare(), Step::by_hand, {kFullByHand, kNormal}},
      {"bare X, not yet mapped, fixed size",
       kShown,
       Request::fullscreen,
       bare(false, true),
       Step::by_hand,
       {kFullByHand, kNormal}},
      {"bare X without a monitor to lay it on",
       kShown,
       Request::fullscreen,
       {false, false, false, true, false, false},
       Step::ask_now,
       {kFullAsked, kNormal}},
      // leaving full screen returns to the maximise, whoever made it
      {"X, maximised", {kMaxAsked, kNormal}, Request::fullscreen, x11(), Step::ask_now, {kFullAsked, kMaxAsked}},
      {"bare X, maximised by hand",
       {kMaxByHand, kNormal},
       Request::fullscreen,
       bare(),
       Step::by_hand,
       {kFullByHand, kMaxByHand}},
      // again, on another monitor: what it returns to stays
      {"X, full screen over a maximise",
       {kFullAsked, kMaxAsked},
       Request::fullscreen,
       x11(),
       Step::ask_now,
       {kFullAsked, kMaxAsked}},
      {"bare X, full screen by hand",
       {kFullByHand, kMaxByHand},
       Request::fullscreen,
       bare(),
       Step::by_hand,
       {kFullByHand, kMaxByHand}},
  };
  check(cases);
}

// The mark on the state picks the way back, not the desktop as it is now: a full screen laid by
// hand is undone by hand even under a window manager that would honour a request. What was beneath
// then becomes the present state and beneath is normal again, so {full screen, maximised} gives
// {maximised, normal}. When the state holds no full screen, the request is still sent and the
// state stays the same.
TEST(Placement, LeavingFullScreenGoesTheWayItCameAndReturnsToWhatWasBeneath) {
  const Case cases[] = {
      {"asked, X", {kFullAsked, kNormal}, Request::leave_fullscreen, x11(), Step::ask_now, kShown},
      {"asked, over a maximise",
       {kFullAsked, kMaxAsked},
       Request::leave_fullscreen,
       wayland(),
       Step::ask_now,
       {kMaxAsked, kNormal}},
      {"by hand", {kFullByHand, kNormal}, Request::leave_fullscreen, bare(), Step::by_hand, kShown},
      {"by hand, over a maximise by hand",
       {kFullByHand, kMaxByHand},
       Request::leave_fullscreen,
       bare(),
       Step::by_hand,
       {kMaxByHand, kNormal}},
      // the window manager put it back the way it came, whatever it says of full screen now
      {"asked, where nobody honours it now",
       {kFullAsked, kNormal},
       Request::leave_fullscreen,
       bare(),
       Step::ask_now,
       kShown},
      {"by hand, where a window manager honours it now",
       {kFullByHand, kNormal},
       Request::leave_fullscreen,
       x11(),
       Step::by_hand,
       kShown},
      // the window manager may have made it full screen itself
      {"not full screen", kShown, Request::leave_fullscreen, x11(), Step::ask_now, kShown},
      {"maximised", {kMaxByHand, kNormal}, Request::leave_fullscreen, bare(), Step::ask_now, {kMaxByHand, kNormal}},
  };
  check(cases);
}

// Under a full screen only beneath changes: {full screen, normal} becomes {full screen,
// maximised}, and the window stays full screen. A maximise laid by hand can go beneath a full
// screen laid by hand, but not beneath one that was asked for; there the request is dropped and
// the state stays as it was. Repeating a maximise by hand lays it again and leaves the state
// equal.
TEST(Placement, AMaximiseIsAskedOrLaidAndUnderAFullScreenChangesWhatItReturnsTo) {
  const Case cases[] = {
      {"X", kShown, Request::maximise, x11(), Step::ask_now, {kMaxAsked, kNormal}},
      // no size hints change with a maximise: nothing to wait for
      {"Wayland, shown, fixed size",
       kShown,
       Request::maximise,
       wayland(true, true),
       Step::ask_now,
       {kMaxAsked, kNormal}},
      {"bare X", kShown, Request::maximise, bare(), Step::by_hand, {kMaxByHand, kNormal}},
      {"bare X, not yet mapped", kShown, Request::maximise, bare(false), Step::by_hand, {kMaxByHand, kNormal}},
      {"bare X, maximised by hand already",
       {kMaxByHand, kNormal},
       Request::maximise,
       bare(),
       Step::by_hand,
       {kMaxByHand, kNormal}},
      {"bare X without a monitor",
       kShown,
       Request::maximise,
       {false, false, false, true, false, false},
       Step::ask_now,
       {kMaxAsked, kNormal}},
      {"under a full screen asked",
       {kFullAsked, kNormal},
       Request::maximise,
       x11(),
       Step::ask_now,
       {kFullAsked, kMaxAsked}},
      {"under a full screen by hand",
       {kFullByHand, kNormal},
       Request::maximise,
       bare(),
       Step::by_hand,
       {kFullByHand, kMaxByHand}},
      // nowhere to lay it beneath a full screen the window manager holds
      {"under a full screen asked, maximise not honoured",
       {kFullAsked, kNormal},
       Request::maximise,
       bare(),
       Step::nothing,
       {kFullAsked, kNormal}},
  };
  check(cases);
}

// As with full screen, the mark on the maximise decides between asking and laying, and under a
// full screen the one beneath is taken away. With {full screen asked, maximised by hand} nothing
// is done and the mark stays, so the state goes on matching the place the window will return to.
TEST(Placement, LeavingAMaximiseGoesTheWayItCame) {
  const Case cases[] = {
      {"asked", {kMaxAsked, kNormal}, Request::leave_maximise, x11(), Step::ask_now, kShown},
      {"by hand", {kMaxByHand, kNormal}, Request::leave_maximise, bare(), Step::by_hand, kShown},
      // the window manager's own maximise (its title bar) is not ours to know
      {"the window manager's own", kShown, Request::leave_maximise, x11(), Step::ask_now, kShown},
      {"under a full screen asked",
       {kFullAsked, kMaxAsked},
       Request::leave_maximise,
       x11(),
       Step::ask_now,
       {kFullAsked, kNormal}},
      {"by hand under a full screen by hand",
       {kFullByHand, kMaxByHand},
       Request::leave_maximise,
       bare(),
       Step::by_hand,
       {kFullByHand, kNormal}},
      // the window manager puts back the place we laid when full screen ends
      {"by hand under a full screen asked",
       {kFullAsked, kMaxByHand},
       Request::leave_maximise,
       x11(),
       Step::nothing,
       {kFullAsked, kMaxByHand}},
  };
  check(cases);
}

// Being off screen comes before all else: three states, four requests and both kinds of desktop
// give 24 combinations, and in each the step is nothing and the state is unchanged, even for a
// request to leave.
TEST(Placement, AWindowOffScreenIsNeverPlaced) {
  const State states[] = {kShown, {kFullAsked, kNormal}, {kMaxByHand, kNormal}};
  const Request requests[] = {Request::fullscreen, Request::leave_fullscreen, Request::maximise,
                              Request::leave_maximise};
  for (const auto& now : states)
    for (const auto request : requests)
      for (const bool honours : {true, false}) {
        Desktop d = honours ? x11() : bare();
        // Set after the helper has run, so the rest of the desktop is one on which the same
        // request would otherwise lead to a step in nearly every state.
        d.offscreen = true;
        const Decision got = choose(now, request, d);
        EXPECT_EQ(got.step, Step::nothing) << name(now) << " " << static_cast<int>(request);
        EXPECT_EQ(got.after, now) << name(now);
      }
}

// A maximise by hand is just a size and place, so a new size ends it, whether it is the present
// state or lies beneath a full screen: {full screen by hand, maximised by hand} becomes {full
// screen by hand, normal}. Asked maximises stay, as does a full screen of either kind.
TEST(Placement, ASizeOfItsOwnEndsOnlyAMaximiseWeLaid) {
  const struct {
    State now, after;
  } cases[] = {
      {kShown, kShown},
      {{kMaxByHand, kNormal}, kShown},
      {{kMaxAsked, kNormal}, {kMaxAsked, kNormal}},
      {{kFullByHand, kMaxByHand}, {kFullByHand, kNormal}},
      {{kFullAsked, kMaxAsked}, {kFullAsked, kMaxAsked}},
      {{kFullByHand, kNormal}, {kFullByHand, kNormal}},
  };
  for (const auto& c : cases) EXPECT_EQ(resized(c.now), c.after) << name(c.now);
}

// A mode that was asked for reads false here, because its true state is for the window manager to
// tell. Maximised looks beneath a full screen as well, so {full screen by hand, maximised by hand}
// reads true for both.
TEST(Placement, TheReadsAddWhatWeLaidToWhatTheWindowManagerSays) {
  const struct {
    State s;
    bool full, maximised;
  } cases[] = {
      {kShown, false, false},
      {{kFullAsked, kNormal}, false, false},
      {{kMaxAsked, kNormal}, false, false},
      {{kFullByHand, kNormal}, true, false},
      {{kMaxByHand, kNormal}, false, true},
      {{kFullByHand, kMaxByHand}, true, true},
      {{kFullAsked, kMaxByHand}, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(laid_fullscreen(c.s), c.full) << name(c.s);
    EXPECT_EQ(laid_maximised(c.s), c.maximised) << name(c.s);
  }
}

TEST(Placement, AStateTheRuleGivesIsOneTheRuleKnows) {
  // Whatever is asked in whatever order, nothing is full screen beneath a full screen, and what
  // full screen returns to is kept only while full screen.
  const Desktop desktops[] = {x11(), wayland(true, true), bare(), bare(false)};
  const Request requests[] = {Request::fullscreen, Request::leave_fullscreen, Request::maximise,
                              Request::leave_maximise};
  // Serves as the queue and as the record of states already met. The loop goes by index because
  // push_back may move the elements, and 200 ends it should the rule keep giving new states.
  std::vector<State> seen{kShown};
  for (std::size_t i = 0; i < seen.size() && i < 200; ++i)
    for (const auto& d : desktops)
      for (const auto request : requests) {
        // A copy, not a reference, so it stays valid when seen grows.
        const State after = choose(seen[i], request, d).after;
        EXPECT_NE(after.beneath.mode, Mode::fullscreen) << name(seen[i]) << " -> " << name(after);
        if (after.now.mode != Mode::fullscreen) {
          EXPECT_EQ(after.beneath, kNormal) << name(after);
        }
        // Adds a state once only; without the search the same states would queue up again until
        // the limit.
        if (std::find(seen.begin(), seen.end(), after) == seen.end()) seen.push_back(after);
      }
  // Every mode, asked and by hand, is reached.
  for (const Held h : {kNormal, kFullAsked, kFullByHand, kMaxAsked, kMaxByHand})
    EXPECT_NE(std::find_if(seen.begin(), seen.end(), [&](const State& s) { return s.now == h; }), seen.end())
        << name(h);
}
