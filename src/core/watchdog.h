#pragma once
// When a web view's process has stopped answering for long enough to be ended, and how often a
// page whose process was lost is opened again. A page cannot see its own main thread frozen
// (WebKit's media deadlock leaves it asleep for good, its process alive), so the host asks it and
// counts how long the question stays open, and reads how much CPU that thread takes meanwhile.
#include <cstdint>
#include <optional>
#include <string_view>

namespace zlm::watchdog {

using Ms = std::int64_t;

// Unanswered this long while its main thread sleeps and takes no CPU at all, a page is asleep for
// good: a page at work burns its core, and no page task of ours waits on anything that long. Short
// enough that a frozen projector is noticed within about four seconds (one more for the ping's
// phase), long enough that a thread left unscheduled on a loaded machine has run meanwhile.
inline constexpr Ms kAsleepMs = 3000;
// Unanswered this long while busy: a page task that never ends (far longer than a busy machine's
// slowest one, a big import or a PDF page drawn).
inline constexpr Ms kBusyCeilingMs = 30000;
// The host looks once a second. A look more than this after the one before says its own loop was
// held: the answer may be waiting behind it unread, and the thread went unwatched meanwhile.
inline constexpr Ms kLateLookMs = 1500;

struct Rule {
  Ms asleep_ms = kAsleepMs;
  std::optional<Ms> busy_ms = kBusyCeilingMs;  // none: a busy page is never ended
  bool operator==(const Rule&) const = default;
};

// The rule of a run. Under automation a busy page is ended only past `asked_ms` (> 0, the
// tests' own); a page asleep is ended in every run, so a suite that meets WebKit's deadlock
// recovers as a service does instead of hanging.
Rule rule(bool automation, Ms asked_ms);

enum class Verdict { None, Asleep, Busy };

// A thread as /proc shows it: the CPU time it has taken so far (clock ticks, user + system) and
// its state letter.
struct ThreadStat {
  std::uint64_t cpu = 0;
  char state = 0;
};

// One web view's process, on a monotonic clock in ms.
class Stall {
 public:
  explicit Stall(Rule rule) : rule_(rule) {}

  // Something asked at `since` is still unanswered: the silence began then at the latest.
  void unanswered_since(Ms since);
  // The process answered: the silence, if any, is over.
  void answered();
  // A new process serves the view: neither a silence nor the CPU time of the old one counts.
  void replaced();
  // Each look of the host's timer, at `now`: the process's main thread, or none when it cannot be
  // read (process unknown or gone). Only a thread sleeping (S) or stopped (T) with its CPU time
  // unchanged counts as asleep: one waiting on the disk (D, a laptop swapping) or runnable and
  // not yet run (R, a loaded machine) will go on by itself. A late look proves nothing: the
  // silence and the stillness are counted again from it, as if the question were asked anew.
  void thread(Ms now, std::optional<ThreadStat> seen);
  // Once per silence, when it has lasted the rule's time: asleep or busy.
  Verdict due(Ms now);
  // How long the present silence has lasted (0 when none).
  Ms silent_for(Ms now) const;

 private:
  Rule rule_;
  std::optional<Ms> since_;
  std::optional<std::uint64_t> taken_;
  std::optional<Ms> last_look_;
  Ms watched_since_ = 0;  // the last late look: no silence counts from before it
  Ms still_since_ = 0;    // asleep, its CPU time unmoved, since then (valid while taken_ is known)
  bool fired_ = false;
};

// How often a window's page is opened again after its process was lost: at most `most` times in
// a row, a loss counting as one more of the row while the page was opened again less than
// `calm_ms` before it. A page that fails at every load, even one that takes 30 s to be ended as
// busy, is then given up instead of looping; one lost now and then is always opened again.
class Reopens {
 public:
  Reopens(int most = 3, Ms calm_ms = 120000) : most_(most), calm_(calm_ms) {}
  // Whether one more reopen at `now` is allowed; an allowed one is counted.
  bool allow(Ms now);

 private:
  int most_;
  Ms calm_;
  Ms last_ = 0;
  int count_ = 0;
};

// What becomes of a page after its process was lost. A loss soon after the page's load is taken
// for what that page draws (a picture that takes its memory, content that crashes it), since the
// same load would lose it again: the console then comes back without drawing the scene it drew,
// and an output lost in a row comes back once more without its template's pictures and videos.
inline constexpr Ms kSoonMs = 120000;

enum class Page { Console, Output };
// How a load draws: in full, or held back (the console without its scene's pictures and videos, an
// output without its template's).
enum class Drawn { Whole, HeldBack };
enum class AfterLoss {
  Reload,       // loaded again as it was (the console as itself, without a crash screen)
  CrashScreen,  // the console loaded again with its crash screen
  HoldBack,     // loaded again held back
  GiveUp,       // the console says it cannot be shown; an output's window closes
};

// One window's page, on a monotonic clock in ms.
class Losses {
 public:
  explicit Losses(Page page, Ms soon_ms = kSoonMs) : page_(page), soon_(soon_ms), asleep_(3, soon_ms) {}
  // A load of the page began at `at`, drawn as `drawn`.
  void loaded(Ms at, Drawn drawn);
  // Its process was lost at `at`, `asleep` when the watchdog ended it for a main thread asleep.
  AfterLoss lost(Ms at, bool asleep);

 private:
  Page page_;
  Ms soon_;
  Reopens asleep_;  // the console reloaded as itself after WebKit's deadlock
  Ms loaded_at_ = 0;
  Drawn drawn_ = Drawn::Whole;
  int row_ = 0;  // an output's losses, each soon after the load before it
};

// The thread a line of /proc/<pid>/task/<tid>/stat describes, or none when the line is not one.
std::optional<ThreadStat> thread_of_stat(std::string_view stat);

}  // namespace zlm::watchdog
