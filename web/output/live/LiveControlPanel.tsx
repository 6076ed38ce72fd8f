// The live column: put the active preset on air and shape what it shows.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { AnimatePresence, motion } from "framer-motion";
import {
  Check,
  ChevronDown,
  ChevronLeft,
  ChevronRight,
  Layers,
  Lock,
  Plus,
  QrCode,
  RefreshCw,
  Trash2,
  X,
} from "lucide-react";
import type { OutputPreset, ScreenMode, Template } from "../../content/model";
import {
  DESIGN_HEIGHT,
  DESIGN_WIDTH,
  getPresetTransition,
  PANEL_SCREEN_TARGET_RULE,
  useAppStore,
  type AppState,
} from "../../content/store";
import { getVirtualSlides } from "../../content/songs";
import { requireOnline } from "../../notice/online";
import { Tooltip } from "../../ui/Tooltip";
import { mergeClassNames } from "../../ui/classNames";
import { useOutsidePress } from "../../ui/outsidePress";
import { BroadcastIcon } from "../../ui/BroadcastIcons";
import { RemoteScreenDialog } from "../remoteScreen/RemoteScreenDialog";
import { getRemoteScreenCount, onRemoteScreenCountChange } from "../remoteScreen/channel";
import { TemplateEditor } from "../../editor/TemplateEditor";
import { fitInputsKey } from "../../render/fitText";
import { mergesMissingLanguage } from "../../render/layerText";
import { canvasSizeFor, LIVE_CONTENT_FIELDS } from "../liveContent";
import { useShallow } from "zustand/react/shallow";
import { TRANSITION_LABELS, TRANSITION_ORDER, TransitionIcon } from "../../render/transitions";
import {
  aspectRatioLabel,
  BlackScreenIcon,
  CANVAS_RESOLUTIONS,
  CurrentContentIcon,
  DefaultScreenIcon,
  isExclusiveTarget,
  isMonitorTarget,
  REMOTE_SCREEN_TARGET,
  SCREEN_TARGETS,
  screenTargetIcon,
  screenTargetLabel,
} from "../screenTargets";
import { TemplateThumbnail } from "../TemplateThumbnail";
import { LayerVisibilityRow } from "../LayerVisibilityRow";
import { OutputPreview } from "./OutputPreview";
import { PresetTabs } from "./PresetTabs";
import { SceneSetupBar } from "./SceneSetupBar";
import { autoFitSizes, PANEL_AUTO_FIT_SPAN, previewPropsOf, recordSpan, templateOf, type Measure } from "./panelModel";
import type { LayerFontSizes } from "../../content/model";

type Popup = "target" | "transition" | "template" | "canvas" | null;

export const TRANSITION_POPUP_WIDTH = 264;
const REMOTE_LABEL = "الشاشة عن بُعد";

const MODES: readonly { mode: ScreenMode; name: string; key: string; Icon: typeof BlackScreenIcon }[] = [
  { mode: "black", name: "شاشة سوداء", key: "1", Icon: BlackScreenIcon },
  { mode: "default", name: "الشاشة الافتراضية", key: "2", Icon: DefaultScreenIcon },
  { mode: "current", name: "المحتوى الحالي", key: "3", Icon: CurrentContentIcon },
];

/** "مستخدم في مشهد واحد — سيصبح بدون قالب" and its plural. */
export function templateUseLine(n: number): string {
  return `مستخدم في ${n === 1 ? "مشهد واحد" : `${n} مشاهد`} — سيصبح بدون قالب`;
}

function TipLines({ title, keyHint, line }: { title: string; keyHint?: string; line?: string }) {
  return (
    <div className="flex flex-col gap-0.5 text-right">
      <div className="flex items-center gap-2">
        <span className="font-semibold">{title}</span>
        {keyHint && (
          <kbd dir="ltr" className="rounded bg-muted px-1 text-[10px]">
            {keyHint}
          </kbd>
        )}
      </div>
      {line && <span className="text-[11px] opacity-75">{line}</span>}
    </div>
  );
}

function Checkerboard() {
  return (
    <span
      className="relative flex h-full w-full items-center justify-center"
      style={{ background: "repeating-conic-gradient(#555 0% 25%, #333 0% 50%) 50% / 8px 8px" }}
    >
      <X size={12} className="text-white/70" />
    </span>
  );
}

function SectionHeading({
  title,
  link,
  onLink,
  tour,
}: {
  title: string;
  link?: string;
  onLink?: () => void;
  tour?: string;
}) {
  return (
    <div className="flex items-center justify-between px-3 pt-3 pb-1.5" data-tour={tour}>
      <h3 className="t-micro text-muted-foreground">{title}</h3>
      {link && onLink && (
        <button type="button" onClick={onLink} className="t-micro text-primary hover:underline">
          {link}
        </button>
      )}
    </div>
  );
}

/** The transition pop-up: fixed under its button, kept inside the window, following resizes and scrolling. */
function TransitionPopup({
  anchor,
  current,
  onChoose,
}: {
  anchor: HTMLElement | null;
  current: string;
  onChoose: (t: (typeof TRANSITION_ORDER)[number]) => void;
}) {
  const [pos, setPos] = useState<{ left: number; top: number; width: number } | null>(null);
  useLayoutEffect(() => {
    if (!anchor) return;
    const place = () => {
      const r = anchor.getBoundingClientRect();
      const width = Math.min(TRANSITION_POPUP_WIDTH, window.innerWidth - 16);
      let left = r.right - width;
      left = Math.min(left, window.innerWidth - 8 - width);
      left = Math.max(8, left);
      setPos({ left, top: r.bottom + 4, width });
    };
    place();
    window.addEventListener("resize", place);
    window.addEventListener("scroll", place, true);
    return () => {
      window.removeEventListener("resize", place);
      window.removeEventListener("scroll", place, true);
    };
  }, [anchor]);
  if (!pos) return null;
  return createPortal(
    <div
      data-popup="transition"
      dir="rtl"
      role="menu"
      className="fixed z-[300] grid grid-cols-3 gap-1 rounded-xl border border-border bg-card p-2 text-card-foreground shadow-2xl"
      style={{ left: pos.left, top: pos.top, width: pos.width }}
    >
      {TRANSITION_ORDER.map((t) => (
        <button
          key={t}
          type="button"
          role="menuitem"
          onClick={() => onChoose(t)}
          className={mergeClassNames(
            "flex flex-col items-center gap-1 rounded-lg px-1 py-2 text-[11px] hover:bg-muted",
            t === current && "bg-primary/15 text-primary",
          )}
        >
          <TransitionIcon type={t} size={20} />
          {TRANSITION_LABELS[t]}
        </button>
      ))}
    </div>,
    document.body,
  );
}

export interface LiveControlPanelProps {
  /** Auto-fit measurer (tests); the shared one by default. */
  measure?: Measure;
}

/**
 * What the panel shows is drawn from these fields: what goes on air (the live content's inputs),
 * the active preset, the template being edited and the passing song a search opens.
 */
const PANEL_FIELDS = [...LIVE_CONTENT_FIELDS, "activePresetId", "editingTemplateId", "ephemeralSong"] as const;
const panelInputs = (st: AppState) => PANEL_FIELDS.map((k) => st[k]);

export function LiveControlPanel({ measure }: LiveControlPanelProps = {}) {
  // Re-renders when one of its fields changes, not on every change of the store.
  useAppStore(useShallow(panelInputs));
  const s = useAppStore.getState();
  const preset: OutputPreset | null = s.outputPresets.find((p) => p.id === s.activePresetId) ?? null;
  const template = templateOf(s, preset);
  const live = Boolean(preset?.isLive);
  const transition = getPresetTransition(preset, s.transitionType);
  const mode: ScreenMode = preset?.screenMode ?? "current";
  const autoFit = preset?.fontAutoScale ?? s.fontAutoScale;
  const canvas = preset
    ? canvasSizeFor(preset, s.connectedMonitors, s.currentMonitorSize)
    : { width: DESIGN_WIDTH, height: DESIGN_HEIGHT };
  const song = s.getSelectedSong();
  const virtual = song ? getVirtualSlides(song, s.slideChunkSize) : [];
  const selectedSlide = s.getSelectedSlide();

  const [popup, setPopup] = useState<Popup>(null);
  const [confirmTemplateId, setConfirmTemplateId] = useState<string | null>(null);
  const [remoteOpen, setRemoteOpen] = useState(false);
  const [hoveredLayer, setHoveredLayer] = useState<string | null>(null);
  const [sizes, setSizes] = useState<LayerFontSizes>({});
  const transitionButton = useRef<HTMLButtonElement>(null);
  const [remoteScreenCount, setRemoteScreenCount] = useState(getRemoteScreenCount);

  useEffect(() => onRemoteScreenCountChange(setRemoteScreenCount), []);

  useEffect(() => {
    void useAppStore.getState().refreshConnectedMonitors();
  }, []);

  // A press outside the open pop-up closes it.
  useOutsidePress(
    popup !== null,
    (t) => !(t as Element | null)?.closest?.(`[data-popup="${popup}"]`),
    () => setPopup(null),
  );
  useEffect(() => {
    if (popup !== "template") setConfirmTemplateId(null);
  }, [popup]);

  const clearSizes = () => {
    setSizes({});
    useAppStore.getState().setComputedFontSizes({});
  };

  const liveSlide = s.liveSlide;
  // The texts' fitting inputs, not the template object: a move or a colour fits nothing again.
  const fitKey = template ? fitInputsKey(template.layers, mergesMissingLanguage(template)) : null;
  useLayoutEffect(() => {
    const started = performance.now();
    const next = autoFitSizes(template, preset, autoFit, liveSlide, selectedSlide, measure);
    recordSpan(PANEL_AUTO_FIT_SPAN, started);
    setSizes(next);
    useAppStore.getState().setComputedFontSizes(next);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- keyed by the fitting inputs and the texts
  }, [
    fitKey,
    preset?.layerVisibility,
    autoFit,
    selectedSlide?.content,
    liveSlide?.content,
    liveSlide?.liturgy,
    measure,
  ]);

  const toggle = (p: Exclude<Popup, null>) => setPopup((cur) => (cur === p ? null : p));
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
    if (target === REMOTE_SCREEN_TARGET) setRemoteOpen(true);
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

  const previewProps = previewPropsOf(s, preset);
  const lockedCanvas = preset
    ? preset.screenTarget === "current-screen" || isMonitorTarget(preset.screenTarget)
    : false;
  const atIndex = s.selectedVirtualIndex;
  const count = virtual.length;
  const hasSlides = Boolean(song) && count > 0;

  const menuRow = (
    key: string,
    content: ReactNode,
    onClick: () => void,
    opts: { checked?: boolean; disabled?: boolean; used?: boolean } = {},
  ) => (
    <button
      key={key}
      type="button"
      role="menuitem"
      disabled={opts.disabled}
      onClick={onClick}
      className={mergeClassNames(
        "flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-right text-[12.5px] hover:bg-muted disabled:cursor-not-allowed disabled:opacity-40 disabled:hover:bg-transparent",
        opts.checked && "text-primary",
      )}
    >
      {content}
      {opts.used && <span className="text-[10px] text-muted-foreground">مستخدم</span>}
      <span className="w-3.5 shrink-0">{opts.checked && <Check size={14} />}</span>
    </button>
  );

  return (
    <div
      dir="rtl"
      className="flex h-full min-h-0 flex-col bg-background text-foreground"
      data-testid="live-control-panel"
    >
      <SceneSetupBar />
      <PresetTabs />

      <div className="min-h-0 flex-1 overflow-x-hidden overflow-y-auto">
        {/* Screen target and go-live row */}
        <div className="relative flex h-11 items-center gap-2 px-3 pt-1" data-tour="col3-live">
          <div className="min-w-0 flex-1" data-popup="target">
            <Tooltip content={live ? "لا يمكن تغيير الشاشة أثناء البث" : "شاشة العرض"} side="bottom">
              <button
                type="button"
                data-testid="screen-target-button"
                disabled={!preset || live}
                onClick={() => (popup === "target" ? setPopup(null) : openTargetMenu())}
                className="flex h-10 w-full min-w-0 items-center gap-2 rounded-lg border border-border bg-card px-2.5 text-right disabled:cursor-not-allowed disabled:opacity-60"
              >
                {screenTargetIcon(preset?.screenTarget ?? "none")}
                <span className="flex min-w-0 flex-1 flex-col leading-tight">
                  <span className="text-[10px] text-muted-foreground">شاشة العرض</span>
                  <span className="truncate text-[12.5px] font-semibold">
                    {preset ? screenTargetLabel(preset.screenTarget, s.connectedMonitors) : "—"}
                  </span>
                </span>
                <ChevronDown size={14} className="shrink-0 text-muted-foreground" />
              </button>
            </Tooltip>
            {popup === "target" && preset && (
              <div
                role="menu"
                className="absolute top-full right-3 left-3 z-50 mt-1 rounded-xl border border-border bg-card p-1.5 text-card-foreground shadow-2xl"
              >
                {SCREEN_TARGETS.map((t) => {
                  const used = usedElsewhere(t.id);
                  const Icon = t.icon;
                  return menuRow(
                    t.id,
                    <>
                      <Icon size={14} className="shrink-0 text-muted-foreground" />
                      <span className="flex min-w-0 flex-1 flex-col">
                        <span>{t.label}</span>
                        {t.hint && <span className="text-[10px] text-muted-foreground">{t.hint}</span>}
                      </span>
                    </>,
                    () => void chooseTarget(t.id),
                    { checked: preset.screenTarget === t.id, disabled: used, used },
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
                {s.connectedMonitors.length === 0 ? (
                  <p className="px-2 py-1.5 text-[11.5px] text-muted-foreground">لا توجد شاشات إضافية</p>
                ) : (
                  s.connectedMonitors.map((m) => {
                    const used = usedElsewhere(m.id);
                    return menuRow(
                      m.id,
                      <>
                        {screenTargetIcon(m.id, 14)}
                        <span className="min-w-0 flex-1 truncate">{m.label}</span>
                        <span dir="ltr" className="text-[10px] text-muted-foreground">
                          {m.width}×{m.height}
                        </span>
                      </>,
                      () => void chooseTarget(m.id),
                      { checked: preset.screenTarget === m.id, disabled: used, used },
                    );
                  })
                )}
              </div>
            )}
          </div>
          {preset?.screenTarget === REMOTE_SCREEN_TARGET && (
            <Tooltip content="ربط الشاشة عن بُعد" side="bottom">
              <button
                type="button"
                aria-label="ربط الشاشة عن بُعد"
                onClick={() => setRemoteOpen(true)}
                className="relative flex h-10 w-10 shrink-0 items-center justify-center rounded-lg border border-border bg-card"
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
          <Tooltip content={live ? "إيقاف بث الشاشة" : "بث الشاشة"} side="bottom">
            <button
              type="button"
              data-testid="go-live"
              disabled={!preset}
              onClick={goLive}
              className={mergeClassNames(
                "flex h-10 shrink-0 items-center gap-1.5 rounded-lg px-3 text-[13px] font-bold whitespace-nowrap disabled:cursor-not-allowed disabled:opacity-40",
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

        {/* Preview */}
        <div className="relative px-3 pt-2">
          <OutputPreview {...previewProps} computedFontSizes={sizes} highlightLayerId={hoveredLayer} />
          <div className="absolute bottom-2 left-5 z-10" data-popup="canvas">
            {lockedCanvas ? (
              <Tooltip content="مقاس الشاشة المحددة — غير قابل للتغيير" side="top">
                <span
                  data-testid="canvas-badge"
                  className="flex items-center gap-1 rounded bg-black/70 px-1.5 py-0.5 text-[10px] text-white"
                >
                  <Lock size={10} />
                  <span dir="ltr">{aspectRatioLabel(canvas.width, canvas.height)}</span>
                </span>
              </Tooltip>
            ) : (
              <Tooltip content={`${canvas.width}×${canvas.height}`} side="top">
                <button
                  type="button"
                  data-testid="canvas-badge"
                  disabled={!preset}
                  onClick={() => toggle("canvas")}
                  className="flex items-center gap-1 rounded bg-black/70 px-1.5 py-0.5 text-[10px] text-white"
                >
                  <span dir="ltr">{aspectRatioLabel(canvas.width, canvas.height)}</span>
                  <ChevronDown size={10} />
                </button>
              </Tooltip>
            )}
          </div>
          {popup === "canvas" && preset && (
            <div
              role="menu"
              data-popup="canvas"
              className="absolute right-3 bottom-9 left-3 z-20 rounded-xl border border-border bg-card p-1.5 text-card-foreground shadow-2xl"
            >
              {CANVAS_RESOLUTIONS.map((r) =>
                menuRow(
                  r.label,
                  <span dir="ltr" className="flex-1 text-left">
                    {r.label}
                  </span>,
                  () => {
                    s.updateOutputPreset(preset.id, { canvasWidth: r.w, canvasHeight: r.h });
                    setPopup(null);
                  },
                  { checked: r.w === canvas.width && r.h === canvas.height },
                ),
              )}
            </div>
          )}
        </div>

        {/* Font and screen-mode row: the two groups wrap under each other in a narrow column */}
        <div className="flex flex-wrap items-center justify-between gap-1 px-3 pt-2">
          <div className="flex items-center gap-1">
            <Tooltip
              content={
                autoFit ? (
                  <TipLines title="الخط التلقائي مفعّل" keyHint="*" line="اضغط لإيقافه" />
                ) : (
                  <TipLines title="الخط التلقائي" keyHint="*" line="ملاءمة الحجم تلقائياً" />
                )
              }
              side="bottom"
            >
              <button
                type="button"
                aria-label="الخط التلقائي"
                aria-pressed={autoFit}
                disabled={!preset}
                onClick={() => {
                  if (!preset) return;
                  s.setPresetFontAutoScale(preset.id, !autoFit);
                  if (autoFit) clearSizes();
                }}
                className="flex h-8 w-8 flex-col items-center justify-center rounded-lg border border-border bg-card disabled:opacity-40"
              >
                <span className="text-[14px] leading-none font-bold">A</span>
                <span
                  className={mergeClassNames(
                    "mt-0.5 h-0.5 w-4 rounded",
                    autoFit ? "bg-primary" : "bg-muted-foreground/30",
                  )}
                />
              </button>
            </Tooltip>
            {[
              { label: "تكبير الخط", key: "+", delta: 4, glyph: "A+" },
              { label: "تصغير الخط", key: "-", delta: -4, glyph: "A−" },
            ].map((b) => (
              <Tooltip key={b.label} content={<TipLines title={b.label} keyHint={b.key} />} side="bottom">
                <button
                  type="button"
                  aria-label={b.label}
                  disabled={!preset}
                  onClick={() => {
                    if (!preset) return;
                    s.bumpPresetFontSize(preset.id, b.delta);
                    clearSizes();
                  }}
                  className="flex h-8 w-8 items-center justify-center rounded-lg border border-border bg-card text-[12px] font-bold disabled:opacity-40"
                >
                  <span dir="ltr">{b.glyph}</span>
                </button>
              </Tooltip>
            ))}
          </div>
          <div className="flex items-center gap-1">
            {MODES.map(({ mode: m, name, key, Icon }) => (
              <Tooltip
                key={m}
                content={<TipLines title={name} keyHint={`⌘${key}`} line="نقرتان: تطبيق على جميع المشاهد" />}
                side="bottom"
              >
                <button
                  type="button"
                  aria-label={name}
                  aria-pressed={mode === m}
                  disabled={!preset}
                  onClick={() => preset && s.setPresetScreenMode(preset.id, m)}
                  onDoubleClick={() => s.setAllPresetsScreenMode(m)}
                  className={mergeClassNames(
                    "flex h-8 w-8 items-center justify-center rounded-lg border disabled:opacity-40",
                    mode === m
                      ? "border-primary/60 bg-primary/15 text-primary"
                      : "border-border bg-card text-muted-foreground",
                  )}
                >
                  <Icon size={18} />
                </button>
              </Tooltip>
            ))}
          </div>
        </div>
        <AnimatePresence initial={false}>
          {preset && mode !== "current" && (
            <motion.div
              key="mode-note"
              initial={{ height: 0, opacity: 0 }}
              animate={{ height: "auto", opacity: 1 }}
              exit={{ height: 0, opacity: 0 }}
              transition={{ duration: 0.18 }}
              className="overflow-hidden px-3"
            >
              <p
                data-testid="mode-note"
                className="mt-2 rounded-md bg-amber-500/15 px-2.5 py-1.5 text-[11.5px] text-amber-500"
              >
                ما تراه هنا لا يطابق ما يُعرض على الشاشة
              </p>
            </motion.div>
          )}
          {preset && mode === "default" && !template?.defaultImageUrl && (
            <motion.div
              key="default-note"
              initial={{ height: 0, opacity: 0 }}
              animate={{ height: "auto", opacity: 1 }}
              exit={{ height: 0, opacity: 0 }}
              transition={{ duration: 0.18 }}
              className="overflow-hidden px-3"
            >
              <p
                data-testid="default-image-note"
                className="mt-1.5 rounded-md bg-red-500/15 px-2.5 py-1.5 text-[11.5px] text-red-500"
              >
                لا توجد صورة افتراضية في القالب —{" "}
                {template && (
                  <button
                    type="button"
                    onClick={() => s.setEditingTemplate(template.id)}
                    className="font-bold underline"
                  >
                    أضف الآن
                  </button>
                )}
              </p>
            </motion.div>
          )}
        </AnimatePresence>

        {/* Settings section */}
        <div data-tour="col3-settings-section">
          <SectionHeading
            title="الإعدادات"
            link={template ? "تحرير القالب" : undefined}
            onLink={template ? () => s.setEditingTemplate(template.id) : undefined}
          />
          <div className="relative flex gap-2 px-3">
            <div className="min-w-0 flex-1" data-popup="transition">
              <button
                ref={transitionButton}
                type="button"
                data-testid="transition-picker"
                onClick={() => toggle("transition")}
                className="flex h-11 w-full items-center gap-2 rounded-lg border border-border bg-card px-2.5 text-right"
              >
                <TransitionIcon type={transition} size={18} />
                <span className="flex min-w-0 flex-col leading-tight">
                  <span className="text-[10px] text-muted-foreground">الانتقال</span>
                  <span className="truncate text-[12.5px] font-semibold">
                    {TRANSITION_LABELS[transition] ?? TRANSITION_LABELS.rise}
                  </span>
                </span>
              </button>
              {popup === "transition" && (
                <TransitionPopup
                  anchor={transitionButton.current}
                  current={transition}
                  onChoose={(t) => {
                    if (preset) s.setPresetTransition(preset.id, t);
                    else s.setTransitionType(t);
                    setPopup(null);
                  }}
                />
              )}
            </div>
            {preset && (
              <div className="min-w-0 flex-1" data-popup="template">
                <button
                  type="button"
                  data-testid="template-picker"
                  onClick={() => toggle("template")}
                  className="flex h-11 w-full items-center gap-2 rounded-lg border border-border bg-card px-2.5 text-right"
                >
                  <span className="h-[25px] w-[44px] shrink-0 overflow-hidden rounded">
                    {template ? <TemplateThumbnail template={template} /> : <Checkerboard />}
                  </span>
                  <span className="flex min-w-0 flex-col leading-tight">
                    <span className="text-[10px] text-muted-foreground">القالب</span>
                    <span className="truncate text-[12.5px] font-semibold">
                      {template ? template.name : "بدون قالب"}
                    </span>
                  </span>
                </button>
                {popup === "template" && (
                  <div
                    role="menu"
                    className="absolute top-full right-3 left-3 z-50 mt-1 rounded-xl border border-border bg-card p-1.5 text-card-foreground shadow-2xl"
                  >
                    {menuRow(
                      "none",
                      <>
                        <span className="h-[25px] w-[44px] shrink-0 overflow-hidden rounded">
                          <Checkerboard />
                        </span>
                        <span className="flex-1">بدون قالب</span>
                      </>,
                      () => {
                        s.updateOutputPreset(preset.id, { templateId: null });
                        setPopup(null);
                      },
                      { checked: !template },
                    )}
                    {s.templates.map((t) =>
                      confirmTemplateId === t.id ? (
                        <TemplateDeleteConfirm
                          key={t.id}
                          template={t}
                          users={s.outputPresets.filter((p) => p.templateId === t.id).length}
                          onDelete={() => {
                            s.deleteTemplate(t.id);
                            setPopup(null);
                          }}
                          onCancel={() => setConfirmTemplateId(null)}
                        />
                      ) : (
                        <div key={t.id} className="group relative flex items-center">
                          {menuRow(
                            t.id,
                            <>
                              <span className="h-[25px] w-[44px] shrink-0 overflow-hidden rounded">
                                <TemplateThumbnail template={t} />
                              </span>
                              <span className="min-w-0 flex-1 truncate">{t.name}</span>
                            </>,
                            () => {
                              s.updateOutputPreset(preset.id, { templateId: t.id, layerVisibility: {} });
                              setPopup(null);
                            },
                            { checked: preset.templateId === t.id },
                          )}
                          <Tooltip content="حذف القالب" side="left">
                            <button
                              type="button"
                              aria-label="حذف القالب"
                              onClick={() => setConfirmTemplateId(t.id)}
                              className="absolute left-7 hidden h-6 w-6 items-center justify-center rounded text-red-500 group-focus-within:flex group-hover:flex hover:bg-red-500/15"
                            >
                              <Trash2 size={12} />
                            </button>
                          </Tooltip>
                        </div>
                      ),
                    )}
                    <div className="my-1 h-px bg-border" />
                    {menuRow(
                      "new",
                      <>
                        <Plus size={14} className="shrink-0" />
                        <span className="flex-1">إنشاء قالب جديد</span>
                      </>,
                      () => {
                        s.addTemplate();
                        setPopup(null);
                      },
                    )}
                  </div>
                )}
              </div>
            )}
          </div>
        </div>

        {/* Layer list */}
        <SectionHeading
          title="الطبقات"
          link={template ? "تحرير" : undefined}
          onLink={template ? () => s.setEditingTemplate(template.id) : undefined}
        />
        <div className="px-2 pb-3">
          {template && template.layers.length > 0 ? (
            template.layers.map((layer) => (
              <LayerVisibilityRow
                key={layer.id}
                layer={layer}
                isVisible={preset?.layerVisibility?.[layer.id] ?? layer.visible}
                onToggle={() => preset && s.togglePresetLayerVisibility(preset.id, layer.id)}
                onHover={setHoveredLayer}
              />
            ))
          ) : (
            <div className="flex flex-col items-center gap-1.5 py-6 text-muted-foreground">
              <Layers size={20} />
              <span className="text-[12px]">لا يوجد قالب محدد</span>
            </div>
          )}
        </div>
      </div>

      {/* Footer */}
      <div className="flex h-[33px] shrink-0 items-center justify-between border-t border-border px-3">
        <div className="flex items-center gap-1">
          <Tooltip content="الشريحة السابقة" side="top">
            <button
              type="button"
              aria-label="الشريحة السابقة"
              disabled={!song || atIndex <= 0}
              onClick={() => s.prevSlide()}
              className="flex h-6 w-6 items-center justify-center rounded text-muted-foreground hover:bg-muted disabled:opacity-30"
            >
              <ChevronRight size={15} />
            </button>
          </Tooltip>
          <Tooltip content="الشريحة التالية" side="top">
            <button
              type="button"
              aria-label="الشريحة التالية"
              disabled={!song || atIndex >= count - 1}
              onClick={() => s.nextSlide()}
              className="flex h-6 w-6 items-center justify-center rounded text-muted-foreground hover:bg-muted disabled:opacity-30"
            >
              <ChevronLeft size={15} />
            </button>
          </Tooltip>
        </div>
        <span data-testid="slide-counter" className="text-[11px] text-muted-foreground tabular-nums">
          الشريحة {hasSlides ? atIndex + 1 : "—"} / {hasSlides ? count : "—"}
        </span>
      </div>

      {remoteOpen && <RemoteScreenDialog onClose={() => setRemoteOpen(false)} />}
      {s.editingTemplateId && <TemplateEditor key={s.editingTemplateId} />}
    </div>
  );
}

function TemplateDeleteConfirm({
  template,
  users,
  onDelete,
  onCancel,
}: {
  template: Template;
  users: number;
  onDelete: () => void;
  onCancel: () => void;
}) {
  return (
    <div role="alertdialog" className="rounded-md bg-red-600/15 p-2 text-[12px] text-red-500">
      <p className="font-semibold">حذف «{template.name}»؟</p>
      {users > 0 && <p className="mt-0.5 text-[11px]">{templateUseLine(users)}</p>}
      <div className="mt-2 flex gap-1.5">
        <button
          type="button"
          onClick={onDelete}
          className="h-6 flex-1 rounded bg-red-600 text-[11.5px] font-semibold text-white"
        >
          حذف
        </button>
        <button type="button" onClick={onCancel} className="h-6 flex-1 rounded bg-muted text-[11.5px] text-foreground">
          إلغاء
        </button>
      </div>
    </div>
  );
}
