#include "core/placement.h"

namespace zlm::placement {

namespace {
constexpr Held kNormal{};
constexpr Held kFullscreenAsked{Mode::fullscreen, How::asked};
constexpr Held kMaximisedAsked{Mode::maximised, How::asked};
constexpr Held kMaximisedByHand{Mode::maximised, How::by_hand};
}  // namespace

Decision choose(const State& now, Request request, const Desktop& d) {
  if (d.offscreen) return {Step::nothing, now};
  const bool full = now.now.mode == Mode::fullscreen;
  // Laid over the monitor only where nobody else would do it and there is a monitor to lay it on.
  const bool by_hand = !d.honours && d.monitor;
  switch (request) {
    case Request::fullscreen: {
      const Held beneath = full ? now.beneath : now.now;
      if (by_hand) return {Step::by_hand, {{Mode::fullscreen, How::by_hand}, beneath}};
      const bool hints_lag = d.fixed && d.wayland && d.mapped;
      return {hints_lag ? Step::ask_after_frame : Step::ask_now, {kFullscreenAsked, beneath}};
    }
    case Request::leave_fullscreen:
      // Asked even when we hold no full screen: the window manager may have given one itself.
      if (!full) return {Step::ask_now, now};
      return {now.now.how == How::by_hand ? Step::by_hand : Step::ask_now, {now.beneath, kNormal}};
    case Request::maximise:
      // Under a full screen it changes what leaving full screen returns to.
      if (full && now.now.how == How::by_hand) return {Step::by_hand, {now.now, kMaximisedByHand}};
      // No place to lay it under a full screen the window manager holds.
      if (full) return d.honours ? Decision{Step::ask_now, {now.now, kMaximisedAsked}} : Decision{Step::nothing, now};
      if (by_hand) return {Step::by_hand, {kMaximisedByHand, kNormal}};
      return {Step::ask_now, {kMaximisedAsked, kNormal}};
    case Request::leave_maximise:
      if (full) {
        if (now.beneath != kMaximisedByHand) return {Step::ask_now, {now.now, kNormal}};
        if (now.now.how == How::by_hand) return {Step::by_hand, {now.now, kNormal}};
        return {Step::nothing, now};  // the window manager puts back the place we laid
      }
      return {now.now == kMaximisedByHand ? Step::by_hand : Step::ask_now, {kNormal, kNormal}};
  }
  return {Step::nothing, now};
}

State resized(const State& now) {
  State out = now;
  if (out.now == kMaximisedByHand) out.now = kNormal;
  if (out.beneath == kMaximisedByHand) out.beneath = kNormal;
  return out;
}

bool laid_fullscreen(const State& s) { return s.now == Held{Mode::fullscreen, How::by_hand}; }

bool laid_maximised(const State& s) {
  return s.now == kMaximisedByHand || (s.now.mode == Mode::fullscreen && s.beneath == kMaximisedByHand);
}

}  // namespace zlm::placement
