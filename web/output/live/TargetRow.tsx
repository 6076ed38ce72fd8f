// The live panel's first row: the screen the preset goes to, the remote screen's link and go-live.
import { memo } from "react";
import { ChevronDown, QrCode, RefreshCw } from "lucide-react";
import type { ConnectedMonitor, OutputPreset } from "../../content/model";
import { activePresetOf, PANEL_SCREEN_TARGET_RULE, useAppStore } from "../../content/store";
import { requireOnline } from "../../notice/online";
import { Tooltip } from "../../ui/Tooltip";
import { mergeClassNames } from "../../ui/classNames";
import { BroadcastIcon } from "../../ui/BroadcastIcons";
import { useRemoteScreenCount } from "../remoteScreen/channel";
import {
  isExclusiveTarget,
  REMOTE_SCREEN_TARGET,
  SCREEN_TARGETS,
  screenTargetIcon,
  screenTargetLabel,
} from "../screenTargets";
import { MenuRow, REMOTE_LABEL, usePanelState, type Popup, type SetPopup } from "./panelParts";

const FIELDS = ["outputPresets", "activePresetId", "connectedMonitors"] as const;

export const TargetRow = memo(function TargetRow({
  popup,
  setPopup,
  onOpenRemote,
}: {
  popup: Popup;
  setPopup: SetPopup;
  onOpenRemote: () => void;
}) {
  const s = usePanelState(FIELDS);
  const preset = activePresetOf(s);
  const live = Boolean(preset?.isLive);
  const remoteScreenCount = useRemoteScreenCount();

  const openTargetMenu = () => {
    void useAppStore.getState().refreshConnectedMonitors();
    setPopup("target");
  };

  const chooseTarget = async (target: string) => {
    if (!preset) return;
    const st = useAppStore.getState();
    if (target === "current-screen") setPopup(null);
    if (target === REMOTE_SCREEN_TARGET) {
      setPopup(null);
      if (!requireOnline(REMOTE_LABEL)) return;
    }
    await st.setPresetScreenTarget(preset.id, target, PANEL_SCREEN_TARGET_RULE);
    if (target === REMOTE_SCREEN_TARGET) onOpenRemote();
    setPopup(null);
  };

  const goLive = () => {
    if (!preset) return;
    if (preset.isLive) {
      s.togglePresetLive(preset.id);
      return;
    }
    if (preset.screenTarget === "none") {
      openTargetMenu();
      return;
    }
    if (preset.screenTarget === REMOTE_SCREEN_TARGET && !requireOnline(REMOTE_LABEL)) return;
    s.togglePresetLive(preset.id);
  };

  const usedElsewhere = (target: string) =>
    isExclusiveTarget(target) && s.outputPresets.some((p) => p.id !== preset?.id && p.screenTarget === target);

  const remote = preset?.screenTarget === REMOTE_SCREEN_TARGET;

  // A narrow column takes its room from the target button first: its label, then its chevron,
  // then its padding give way (queries on its own width); only then do the row's gaps, the
  // go-live button's padding and the link button's width tighten (queries on the row's width),
  // so go-live keeps its icon and text. The row widths are where the target button, at the
  // normal spacing, would fall below its icon alone; beside the link button, a narrower row
  // leaves the target button no room at all, and it steps aside.
  return (
    <div className="@container/row relative h-11 px-3 pt-1" data-tour="col3-live">
      <div
        className={mergeClassNames(
          "flex h-full items-center gap-2",
          remote ? "@max-[204px]/row:gap-1" : "@max-[156px]/row:gap-1",
        )}
      >
        <div className={mergeClassNames("min-w-0 flex-1", remote && "@max-[150px]/row:hidden")} data-popup="target">
          <Tooltip
            content={live ? "لا يمكن تغيير الشاشة أثناء البث" : "شاشة العرض"}
            side="bottom"
            className="@container/target min-w-0"
          >
            <button
              type="button"
              data-testid="screen-target-button"
              disabled={!preset || live}
              onClick={() => (popup === "target" ? setPopup(null) : openTargetMenu())}
              className="flex h-10 w-full min-w-0 items-center gap-2 overflow-hidden rounded-lg border border-border bg-card px-2.5 text-right disabled:cursor-not-allowed disabled:opacity-60 @max-[55px]/target:justify-center @max-[33px]/target:px-1 @max-[21px]/target:px-0 @max-[13px]/target:hidden"
            >
              {screenTargetIcon(preset?.screenTarget ?? "none")}
              <span className="flex min-w-0 flex-1 flex-col leading-tight @max-[88px]/target:hidden">
                <span className="truncate text-[10px] text-muted-foreground">شاشة العرض</span>
                <span className="truncate text-[12.5px] font-semibold">
                  {preset ? screenTargetLabel(preset.screenTarget, s.connectedMonitors) : "—"}
                </span>
              </span>
              <ChevronDown size={14} className="shrink-0 text-muted-foreground @max-[55px]/target:hidden" />
            </button>
          </Tooltip>
          {popup === "target" && preset && (
            <TargetMenu
              preset={preset}
              monitors={s.connectedMonitors}
              usedElsewhere={usedElsewhere}
              onChoose={(target) => void chooseTarget(target)}
            />
          )}
        </div>
        {remote && (
          <Tooltip content="ربط الشاشة عن بُعد" side="bottom" className="shrink-0">
            <button
              type="button"
              aria-label="ربط الشاشة عن بُعد"
              onClick={onOpenRemote}
              className="relative flex h-10 w-10 shrink-0 items-center justify-center rounded-lg border border-border bg-card @max-[204px]/row:w-8"
            >
              <QrCode size={16} />
              {remoteScreenCount > 0 && (
                <span className="absolute -top-1 -left-1 flex h-4 min-w-4 items-center justify-center rounded-full bg-emerald-500 px-1 text-[9px] font-bold text-white">
                  {remoteScreenCount}
                </span>
              )}
            </button>
          </Tooltip>
        )}
        <Tooltip content={live ? "إيقاف بث الشاشة" : "بث الشاشة"} side="bottom" className="shrink-0">
          <button
            type="button"
            data-testid="go-live"
            disabled={!preset}
            onClick={goLive}
            className={mergeClassNames(
              "flex h-10 shrink-0 items-center gap-1.5 rounded-lg px-3 text-[13px] font-bold whitespace-nowrap disabled:cursor-not-allowed disabled:opacity-40",
              remote ? "@max-[204px]/row:px-2 @max-[150px]/row:px-1" : "@max-[156px]/row:px-2",
              live
                ? "bg-red-600 text-white hover:bg-red-700"
                : "bg-primary text-primary-foreground hover:bg-primary/90",
            )}
          >
            <BroadcastIcon stop={live} size={17} />
            {live ? "إيقاف البث" : "بث الشاشة"}
          </button>
        </Tooltip>
      </div>
    </div>
  );
});

/** The screens a preset can go to and the connected monitors; one that another preset holds cannot be chosen. */
function TargetMenu({
  preset,
  monitors,
  usedElsewhere,
  onChoose,
}: {
  preset: OutputPreset;
  monitors: ConnectedMonitor[];
  usedElsewhere: (target: string) => boolean;
  onChoose: (target: string) => void;
}) {
  return (
    <div
      role="menu"
      className="absolute top-full right-3 left-3 z-50 mt-1 rounded-xl border border-border bg-card p-1.5 text-card-foreground shadow-2xl"
    >
      {SCREEN_TARGETS.map((t) => {
        const used = usedElsewhere(t.id);
        const Icon = t.icon;
        return (
          <MenuRow
            key={t.id}
            onClick={() => onChoose(t.id)}
            checked={preset.screenTarget === t.id}
            disabled={used}
            used={used}
          >
            <Icon size={14} className="shrink-0 text-muted-foreground" />
            <span className="flex min-w-0 flex-1 flex-col">
              <span>{t.label}</span>
              {t.hint && <span className="text-[10px] text-muted-foreground">{t.hint}</span>}
            </span>
          </MenuRow>
        );
      })}
      <div className="my-1 h-px bg-border" />
      <div className="flex items-center justify-between px-2 py-1">
        <span className="text-[10.5px] font-semibold text-muted-foreground">شاشات متصلة</span>
        <Tooltip content="تحديث" side="bottom">
          <button
            type="button"
            aria-label="تحديث"
            onClick={() => void useAppStore.getState().refreshConnectedMonitors()}
            className="flex h-6 w-6 items-center justify-center rounded text-muted-foreground hover:bg-muted"
          >
            <RefreshCw size={12} />
          </button>
        </Tooltip>
      </div>
      {monitors.length === 0 ? (
        <p className="px-2 py-1.5 text-[11.5px] text-muted-foreground">لا توجد شاشات إضافية</p>
      ) : (
        monitors.map((m) => {
          const used = usedElsewhere(m.id);
          return (
            <MenuRow
              key={m.id}
              onClick={() => onChoose(m.id)}
              checked={preset.screenTarget === m.id}
              disabled={used}
              used={used}
            >
              {screenTargetIcon(m.id, 14)}
              <span className="min-w-0 flex-1 truncate">{m.label}</span>
              <span dir="ltr" className="text-[10px] text-muted-foreground">
                {m.width}×{m.height}
              </span>
            </MenuRow>
          );
        })
      )}
    </div>
  );
}
