// The bar across the top of the advanced layout: every screen on or off air at once, the live
// session's clock, the LAN remote and the presenter tools, the version, updates and the account.
import { useEffect, useRef, useState } from "react";
import { Globe, PenLine, MessageSquareText, Smartphone, Timer } from "lucide-react";
import { serviceSettings } from "../host/app";
import { activePresetOf, useAppStore, type AppState } from "../content/store";
import { openExternalLink } from "../content/links";
import { useAppVersion } from "../ui/appVersion";
import { LiveBadge } from "../ui/LiveBadge";
import { usePageSeen } from "../ui/pageSeen";
import { formatLiveClock } from "../ui/liveClock";
import { mergeClassNames } from "../ui/classNames";
import { AccountButton } from "../account/AccountMenu";
import { BroadcastAllIcon } from "../ui/BroadcastIcons";
import { NavRailButton } from "./NavRailButton";
import { UpdateButton } from "../account/updates/UpdateButton";

export const WEBSITE_URL: string = serviceSettings().websiteUrl;
export const MISSING_SCREEN_NOTE_MS = 3200;
export const MISSING_SCREEN_NOTE_SUFFIX = " — اختر شاشة العرض أولاً";

interface MissingScreenNote {
  key: number;
  text: string;
}

type StripCounts = { waiting: number; live: number; total: number };

export function stripCounts(s: Pick<AppState, "outputPresets">): StripCounts {
  let waiting = 0;
  let live = 0;
  for (const p of s.outputPresets) {
    if (p.isLive) live++;
    else if (p.screenTarget !== "none") waiting++;
  }
  return { waiting, live, total: s.outputPresets.length };
}

/** The clock of the live time; it stands while the console cannot be seen. */
function useNow(active: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  const seen = usePageSeen();
  useEffect(() => {
    if (!active || !seen) return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [active, seen]);
  return now;
}

function LiveAllButton({
  stop,
  label,
  count,
  title,
  disabled,
  onClick,
}: {
  stop: boolean;
  label: string;
  count: number;
  title: string;
  disabled?: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      title={title}
      disabled={disabled}
      onClick={onClick}
      className={mergeClassNames(
        "flex h-10 items-center gap-2 rounded-lg px-3 text-[13px] font-bold whitespace-nowrap transition-colors disabled:cursor-not-allowed disabled:opacity-40",
        stop ? "bg-red-600 text-white hover:bg-red-700" : "bg-primary text-primary-foreground hover:bg-primary/90",
      )}
    >
      <BroadcastAllIcon stop={stop} size={16} />
      <span>
        {label} ({count})
      </span>
    </button>
  );
}

export function LiveStrip() {
  const outputPresets = useAppStore((s) => s.outputPresets);
  const activePresetId = useAppStore((s) => s.activePresetId);
  const liveSessionStartTime = useAppStore((s) => s.liveSessionStartTime);
  const version = useAppVersion();
  const openOverlay = useAppStore((s) => s.openOverlay);
  const [notes, setNotes] = useState<MissingScreenNote[]>([]);
  const noteKey = useRef(0);
  const noteTimers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const timers = noteTimers.current;
    return () => {
      for (const t of timers) clearTimeout(t);
      timers.clear();
    };
  }, []);

  const counts = stripCounts({ outputPresets });
  const hasActive = activePresetOf({ outputPresets, activePresetId }) !== null;
  const allLive = counts.total > 0 && counts.live === counts.total;
  const sessionRunning = counts.live > 0 && liveSessionStartTime !== null;
  const now = useNow(sessionRunning);

  const putAllOnAir = () => {
    const s = useAppStore.getState();
    const missing = s.outputPresets.filter((p) => !p.isLive && p.screenTarget === "none");
    for (const p of s.outputPresets) {
      if (!p.isLive && p.screenTarget !== "none") useAppStore.getState().togglePresetLive(p.id);
    }
    if (missing.length === 0) return;
    const added = missing.map((p) => ({ key: ++noteKey.current, text: `${p.name}${MISSING_SCREEN_NOTE_SUFFIX}` }));
    setNotes((list) => [...list, ...added]);
    const timer = setTimeout(() => {
      noteTimers.current.delete(timer);
      const gone = new Set(added.map((n) => n.key));
      setNotes((list) => list.filter((n) => !gone.has(n.key)));
    }, MISSING_SCREEN_NOTE_MS);
    noteTimers.current.add(timer);
  };
  const takeAllOffAir = () => {
    for (const p of useAppStore.getState().outputPresets) {
      if (p.isLive) useAppStore.getState().togglePresetLive(p.id);
    }
  };

  const split = counts.total > 1 && counts.live > 0 && !allLive;

  return (
    <div dir="ltr" className="relative flex h-[62px] shrink-0 items-center gap-3 px-3">
      <div className="flex items-center gap-2">
        {split ? (
          <>
            <LiveAllButton
              stop={false}
              label="بث الكل"
              count={counts.waiting}
              title="بث باقي الشاشات"
              onClick={putAllOnAir}
            />
            <LiveAllButton
              stop
              label="إيقاف الكل"
              count={counts.live}
              title="إيقاف بث جميع الشاشات"
              onClick={takeAllOffAir}
            />
          </>
        ) : allLive ? (
          <LiveAllButton
            stop
            label="إيقاف الكل"
            count={counts.live}
            title="إيقاف بث جميع الشاشات"
            disabled={!hasActive}
            onClick={takeAllOffAir}
          />
        ) : (
          <LiveAllButton
            stop={false}
            label="بث جميع الشاشات"
            count={counts.waiting}
            title="بث جميع الشاشات"
            disabled={!hasActive}
            onClick={putAllOnAir}
          />
        )}
        {sessionRunning && (
          <LiveBadge size="md" className="tabular-nums" title="مدة البث">
            <span data-testid="live-clock">{formatLiveClock(now - (liveSessionStartTime ?? now))}</span>
          </LiveBadge>
        )}
      </div>

      <StripTools />

      <div className="flex items-center gap-2">
        {version && <span className="text-[10px] text-muted-foreground/70">v{version}</span>}
        <UpdateButton className="h-8 rounded-lg px-2.5 text-[12px] font-semibold text-muted-foreground hover:bg-muted hover:text-foreground" />
        <AccountButton
          onSavedScenes={() => openOverlay("savedScenes")}
          onCustomSongs={() => openOverlay("accountSongs")}
          onSavedPlaylists={() => openOverlay("accountPlaylists")}
        />
        <img src="/logo_Transparent.png" alt="Zelmora" draggable={false} className="h-11 w-11 select-none" />
      </div>

      <div className="pointer-events-none fixed bottom-3 left-3 z-[120]" dir="rtl">
        {notes.map((note, i) => (
          <div
            key={note.key}
            role="status"
            style={{ bottom: i * 52 }}
            className="absolute left-0 rounded-lg bg-card px-3 py-2 text-[12.5px] font-semibold whitespace-nowrap text-card-foreground shadow-lg ring-1 ring-border"
          >
            {note.text}
          </div>
        ))}
      </div>
    </div>
  );
}

/** The website, the LAN remote and the presenter tools, each lit while it is on. */
function StripTools() {
  const openOverlay = useAppStore((s) => s.openOverlay);
  const remoteEnabled = useAppStore((s) => s.remoteEnabled);
  const remoteConnectedCount = useAppStore((s) => s.remoteConnectedCount);
  const timerRunning = useAppStore((s) => s.timerRunning);
  const instructionRunning = useAppStore((s) => s.instructionRunning);
  const drawVisible = useAppStore((s) => s.drawVisible);
  const { setActiveToolOverlay, setDrawVisible, setInstructionRunning, pauseTimer } = useAppStore.getState();
  return (
    <div dir="rtl" className="mx-auto flex h-full items-center gap-1 py-1">
      <NavRailButton
        icon={<Globe size={18} />}
        label="الموقع"
        title="زيارة الموقع"
        onClick={WEBSITE_URL ? () => openExternalLink(WEBSITE_URL) : undefined}
      />
      <NavRailButton
        icon={<Smartphone size={18} />}
        label="التحكم"
        title="التحكم عن بُعد"
        onClick={() => openOverlay("lanRemote")}
        badge={
          remoteEnabled && remoteConnectedCount > 0 ? (
            <span
              data-testid="remote-count"
              className="absolute -top-1.5 -right-2 flex h-4 min-w-4 items-center justify-center rounded-full bg-emerald-500 px-1 text-[9px] font-bold text-white"
            >
              {remoteConnectedCount}
            </span>
          ) : undefined
        }
      />
      <NavRailButton
        icon={<PenLine size={18} />}
        label="رسم"
        title="الرسم"
        active={drawVisible}
        onClick={() => setActiveToolOverlay("draw")}
        onDismiss={() => setDrawVisible(false)}
      />
      <NavRailButton
        icon={<MessageSquareText size={18} />}
        label="تعليمات"
        title="التعليمات"
        active={instructionRunning}
        onClick={() => setActiveToolOverlay("instruction")}
        onDismiss={() => setInstructionRunning(false)}
      />
      <NavRailButton
        icon={<Timer size={18} />}
        label="مؤقت"
        title="المؤقت"
        active={timerRunning}
        onClick={() => setActiveToolOverlay("timer")}
        onDismiss={() => pauseTimer()}
      />
    </div>
  );
}
