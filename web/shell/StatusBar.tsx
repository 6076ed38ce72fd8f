// The bar along the bottom of the console: live state and clock, the selected slide, the mode
// switch and the guidance buttons. It also decides when the first-run wizard, the tour, the
// interface-size introduction and the new-monitor prompt appear.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { AnimatePresence, motion } from "framer-motion";
import { Info, Layers, Monitor, MonitorCheck, Sparkles } from "lucide-react";
import type { ConnectedMonitor } from "../content/model";
import { useAppStore } from "../content/store";
import { LiveBadge } from "../ui/LiveBadge";
import { usePageSeen } from "../ui/pageSeen";
import { mergeClassNames } from "../ui/classNames";
import { formatLiveClock } from "../ui/liveClock";
import { MonitorQueue } from "./monitorQueue";
import { useAppVersion } from "../ui/appVersion";
import { OnboardingWizard } from "./guidance/OnboardingWizard";
import { AdvancedTour, SimpleTour } from "./guidance/tours";
import { UiZoomIntroDialog } from "./guidance/UiZoomIntroDialog";
import { markOnboardingDone, markUiZoomIntroSeen, onboardingDone, shouldShowUiZoomIntro } from "./uiZoomIntro";

export const WIZARD_DELAY_MS = 400;
export const TOUR_AFTER_WIZARD_MS = 300;
export const UI_ZOOM_INTRO_DELAY_MS = 1500;
export const FIRST_MONITOR_POLL_MS = 1200;
export const MONITOR_POLL_INTERVAL_MS = 3000;
export const NEXT_PROMPT_DELAY_MS = 300;

function LiveState() {
  const start = useAppStore((s) => s.liveSessionStartTime);
  const isLive = useAppStore((s) => s.isLive);
  const presets = useAppStore((s) => s.outputPresets);
  const [now, setNow] = useState(() => Date.now());
  // The clock stands while the console cannot be seen and is right again once it can.
  const seen = usePageSeen();
  useEffect(() => {
    if (start == null || !seen) return;
    setNow(Date.now());
    const t = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(t);
  }, [start, seen]);
  if (start == null) {
    return (
      <span data-testid="live-state" data-state="none" className="opacity-60">
        لا يوجد بث
      </span>
    );
  }
  const clock = (
    <span className="font-mono tabular-nums" data-testid="live-clock">
      {formatLiveClock(now - start)}
    </span>
  );
  if (isLive) {
    const names = presets.filter((p) => p.isLive).map((p) => p.name);
    return (
      <span data-testid="live-state" data-state="live" className="flex items-center gap-1.5">
        <LiveBadge size="sm">
          {clock}
          <span>مباشر</span>
        </LiveBadge>
        {names.length > 0 ? <span className="truncate">· {names.join(", ")}</span> : null}
      </span>
    );
  }
  return (
    <span data-testid="live-state" data-state="paused" className="flex items-center gap-1 opacity-60">
      <svg width="7" height="7" viewBox="0 0 10 10" fill="currentColor" aria-hidden="true">
        <path d="M2 1 L9 5 L2 9 Z" />
      </svg>
      {clock}
      <span>متوقف</span>
    </span>
  );
}

function SelectedSlide() {
  const song = useAppStore((s) => s.getSelectedSong());
  const index = useAppStore((s) => s.selectedSlideIndex);
  if (!song) return null;
  return (
    <span className="flex min-w-0 items-center gap-1.5" data-testid="selected-slide">
      <span>·</span>
      <span dir="rtl" className="max-w-[140px] truncate" data-testid="song-title">
        {song.title}
      </span>
      <span>·</span>
      <span dir="ltr" className="tabular-nums" data-testid="slide-position">
        {Math.max(0, index + 1)}/{song.slides.length}
      </span>
    </span>
  );
}

function ModeSwitch() {
  const appMode = useAppStore((s) => s.appMode);
  const choose = (mode: "advanced" | "simple") => {
    const s = useAppStore.getState();
    s.setAppMode(mode);
    s.setSearchQuery("");
  };
  const modes = [
    { value: "advanced" as const, label: "متقدم", Icon: Layers },
    { value: "simple" as const, label: "بسيط", Icon: Monitor },
  ];
  return (
    <div className="flex items-center gap-0.5 rounded-md bg-muted/60 p-0.5" data-testid="mode-switch">
      {modes.map(({ value, label, Icon }) => (
        <button
          key={value}
          type="button"
          data-mode={value}
          aria-pressed={appMode === value}
          onClick={() => choose(value)}
          className={mergeClassNames(
            "flex h-5 items-center gap-1 rounded px-2 font-semibold",
            appMode === value ? "bg-primary text-primary-foreground" : "text-muted-foreground hover:text-foreground",
          )}
        >
          <Icon size={11} />
          {label}
        </button>
      ))}
    </div>
  );
}

export function MonitorPrompt({
  monitor,
  onYes,
  onNo,
}: {
  monitor: ConnectedMonitor;
  onYes: () => void;
  onNo: () => void;
}) {
  return (
    <motion.div
      data-testid="monitor-prompt"
      dir="rtl"
      initial={{ opacity: 0, y: 16, scale: 0.97 }}
      animate={{ opacity: 1, y: 0, scale: 1 }}
      transition={{ duration: 0.18 }}
      className="fixed bottom-10 left-4 z-[240] flex min-w-[260px] max-w-[320px] flex-col gap-2 rounded-lg border border-border bg-card p-3 text-[12px] text-card-foreground shadow-2xl"
    >
      <div className="flex items-center gap-2">
        <MonitorCheck size={16} className="shrink-0 text-accent" />
        <p>
          <span className="font-semibold text-accent">{monitor.label}</span> متصلة — هل تريد العرض عليها؟
        </p>
      </div>
      <div className="flex gap-2">
        <button
          type="button"
          onClick={onYes}
          className="flex-1 rounded-md bg-primary py-1 font-semibold text-primary-foreground"
        >
          نعم
        </button>
        <button
          type="button"
          onClick={onNo}
          className="flex-1 rounded-md bg-secondary py-1 font-semibold text-secondary-foreground"
        >
          لا
        </button>
      </div>
    </motion.div>
  );
}

/** "نعم" on a monitor: the first preset that is not live (else the first) goes there and live. */
export function showOnMonitor(monitor: ConnectedMonitor): void {
  const s = useAppStore.getState();
  const preset = s.outputPresets.find((p) => !p.isLive) ?? s.outputPresets[0];
  if (!preset) return;
  s.updateOutputPreset(preset.id, {
    screenTarget: monitor.id,
    canvasWidth: monitor.width,
    canvasHeight: monitor.height,
  });
  if (!preset.isLive) useAppStore.getState().togglePresetLive(preset.id);
}

/**
 * One component because the monitor prompts wait for the guidance dialogs: both read what is open
 * now, the tour due after the wizard and the one set of timers, and closing a dialog shows the
 * next queued monitor.
 */
export function StatusBar() {
  const appMode = useAppStore((s) => s.appMode);
  const persistedLoaded = useAppStore((s) => s.persistedLoaded);
  const anyLive = useAppStore((s) => s.outputPresets.some((p) => p.isLive));
  const version = useAppVersion();
  const [wizardOpen, setWizardState] = useState(false);
  const [tourOpen, setTourState] = useState(false);
  const [introOpen, setIntroState] = useState(false);
  // what is open right now, ahead of the next render, for the polls and timers
  const openNow = useRef({ wizard: false, tour: false, intro: false });
  // Each opening is a new element: one opened while the last still leaves starts fresh beside it.
  const openings = useRef({ wizard: 0, tour: 0, intro: 0 });
  const opener = useCallback(
    (which: "wizard" | "tour" | "intro", set: (v: boolean) => void) => (v: boolean) => {
      if (v && !openNow.current[which]) openings.current[which] += 1;
      openNow.current[which] = v;
      set(v);
    },
    [],
  );
  const setWizardOpen = useMemo(() => opener("wizard", setWizardState), [opener]);
  const setTourOpen = useMemo(() => opener("tour", setTourState), [opener]);
  const setIntroOpen = useMemo(() => opener("intro", setIntroState), [opener]);
  const [prompt, setPrompt] = useState<ConnectedMonitor | null>(null);
  const queue = useRef(new MonitorQueue());
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  // also true between the first wizard's close and the tour that follows it
  const tourPending = useRef(false);
  const guidanceIsOpen = () => {
    const o = openNow.current;
    return o.wizard || o.tour || o.intro || tourPending.current;
  };
  const promptRef = useRef<ConnectedMonitor | null>(null);

  const later = useCallback((fn: () => void, ms: number) => {
    const t = setTimeout(() => {
      timers.current.delete(t);
      fn();
    }, ms);
    timers.current.add(t);
  }, []);
  useEffect(() => () => timers.current.forEach(clearTimeout), []);

  /** The next queued monitor, unless guidance is open or a prompt waits for its answer. */
  const showNext = useCallback(() => {
    if (guidanceIsOpen() || promptRef.current) return;
    const next = queue.current.next();
    if (next) {
      promptRef.current = next;
      setPrompt(next);
    }
  }, []);

  // the wizard for a first start
  useEffect(() => {
    if (onboardingDone()) return;
    const t = setTimeout(() => setWizardOpen(true), WIZARD_DELAY_MS);
    return () => clearTimeout(t);
  }, [setWizardOpen]);

  // monitor polls
  useEffect(() => {
    let alive = true;
    const poll = async () => {
      try {
        await useAppStore.getState().refreshConnectedMonitors();
      } catch {
        // the list stays as it was
      }
      if (!alive) return;
      queue.current.poll(useAppStore.getState().connectedMonitors, onboardingDone());
      showNext();
    };
    const first = setTimeout(() => void poll(), FIRST_MONITOR_POLL_MS);
    const every = setInterval(() => void poll(), MONITOR_POLL_INTERVAL_MS);
    return () => {
      alive = false;
      clearTimeout(first);
      clearInterval(every);
    };
  }, [showNext]);

  // the interface-size introduction
  const introDue =
    persistedLoaded &&
    !anyLive &&
    !wizardOpen &&
    !tourOpen &&
    !introOpen &&
    !tourPending.current &&
    shouldShowUiZoomIntro(version);
  useEffect(() => {
    if (!introDue) return;
    const t = setTimeout(() => setIntroOpen(true), UI_ZOOM_INTRO_DELAY_MS);
    return () => clearTimeout(t);
  }, [introDue, setIntroOpen]);

  const afterGuidanceClosed = () => {
    // the state update lands first, so the check sees the dialog closed
    later(showNext, 0);
  };

  const closeWizard = () => {
    const firstTime = !onboardingDone();
    markOnboardingDone();
    markUiZoomIntroSeen();
    setWizardOpen(false);
    if (firstTime) {
      tourPending.current = true;
      later(() => {
        tourPending.current = false;
        setTourOpen(true);
      }, TOUR_AFTER_WIZARD_MS);
      return;
    }
    afterGuidanceClosed();
  };
  const closeTour = () => {
    setTourOpen(false);
    afterGuidanceClosed();
  };
  const closeIntro = () => {
    markUiZoomIntroSeen();
    setIntroOpen(false);
    afterGuidanceClosed();
  };

  const answer = (yes: boolean) => {
    const m = promptRef.current;
    promptRef.current = null;
    setPrompt(null);
    if (yes && m) showOnMonitor(m);
    later(showNext, NEXT_PROMPT_DELAY_MS);
  };

  const Tour = appMode === "simple" ? SimpleTour : AdvancedTour;
  return (
    <>
      <div
        data-testid="status-bar"
        dir="ltr"
        className="flex h-[30px] shrink-0 select-none items-center gap-2 px-3 text-[10px] text-muted-foreground"
        style={{ background: "var(--sidebar-bg)", borderTop: "1px solid var(--panel-border)" }}
      >
        <LiveState />
        <SelectedSlide />
        <div className="flex-1" />
        <ModeSwitch />
        <button
          type="button"
          title="دليل الإعداد"
          data-testid="open-wizard"
          onClick={() => setWizardOpen(true)}
          className="flex h-5 w-6 items-center justify-center rounded hover:bg-muted hover:text-foreground"
        >
          <Sparkles size={12} />
        </button>
        <button
          type="button"
          title="جولة في التطبيق"
          data-testid="open-tour"
          onClick={() => setTourOpen(true)}
          className="flex h-5 w-6 items-center justify-center rounded hover:bg-muted hover:text-foreground"
        >
          <Info size={12} />
        </button>
      </div>
      {/* each leaves with its own exit animation */}
      <AnimatePresence>
        {wizardOpen ? <OnboardingWizard key={`wizard-${openings.current.wizard}`} onClose={closeWizard} /> : null}
      </AnimatePresence>
      <AnimatePresence>
        {tourOpen ? <Tour key={`tour-${openings.current.tour}`} onClose={closeTour} /> : null}
      </AnimatePresence>
      <AnimatePresence>
        {introOpen ? <UiZoomIntroDialog key={`intro-${openings.current.intro}`} onClose={closeIntro} /> : null}
      </AnimatePresence>
      {prompt ? <MonitorPrompt monitor={prompt} onYes={() => answer(true)} onNo={() => answer(false)} /> : null}
    </>
  );
}
