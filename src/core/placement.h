#pragma once
// How a window becomes full screen or maximised, and back: asked of the window manager at once,
// asked after the window's next frame, or laid over the monitor by hand where no window manager
// honours the request. The GTK code gathers the facts, asks here and carries out the answer.

namespace zlm::placement {

enum class Mode { normal, maximised, fullscreen };
// Asked of the window manager, or laid over the monitor (its work area) by us.
enum class How { asked, by_hand };

struct Held {
  Mode mode = Mode::normal;
  How how = How::asked;
  bool operator==(const Held&) const = default;
};

// What the window shows, and what leaving full screen returns it to (never full screen).
struct State {
  Held now;
  Held beneath;
  bool operator==(const State&) const = default;
};

enum class Request { fullscreen, leave_fullscreen, maximise, leave_maximise };

// The facts of the window and its desktop at the moment of the request.
struct Desktop {
  bool offscreen = false;  // drawn off screen: there is no desktop to place it on
  bool honours = true;     // the window manager says it does this mode (always on Wayland)
  bool wayland = false;
  bool mapped = false;
  bool fixed = false;   // not resizable until this request (its size hints allow one size)
  bool monitor = true;  // a monitor is known to lay it over
};

enum class Step {
  nothing,
  ask_now,
  // On Wayland the size hints go with the next frame but a full-screen request at once: a shown
  // window made resizable in the same turn would be held to its old fixed size (mutter left an
  // output shown again from parked at 200 x 200, full screen).
  ask_after_frame,
  // Laid over the monitor (or put back) by hand. GTK is told all the same: a window not yet
  // mapped keeps the state it was told, as it would under a window manager.
  by_hand,
};

struct Decision {
  Step step = Step::nothing;
  State after;  // the window's state once the step is carried out
  bool operator==(const Decision&) const = default;
};

Decision choose(const State& now, Request request, const Desktop& desktop);

// A size of its own ends a maximise we laid (where it was before is forgotten).
State resized(const State& now);

// Where the window is laid by us: the reads add these to what the window manager says.
bool laid_fullscreen(const State& s);
bool laid_maximised(const State& s);

}  // namespace zlm::placement
