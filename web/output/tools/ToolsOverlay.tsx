// The presenter tools panel (timer, instruction text, drawing); the timer's ticker is the
// console runtime's (`ticker.ts`), so it runs whether or not the panel is shown.
import { useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import { AnimatePresence } from "framer-motion";
import {
  AlignCenter,
  AlignLeft,
  AlignRight,
  Bold,
  Italic,
  MessageSquareText,
  Pause,
  PenLine,
  Play,
  RotateCcw,
  Strikethrough,
  Timer,
  Underline,
} from "lucide-react";
import { DESIGN_HEIGHT, DESIGN_WIDTH, useAppStore } from "../../content/store";
import { useStoreFields } from "../../content/store/useFields";
import { timerLabel } from "../../render/onAir";
import { InstructionOverlayView, TimerOverlayView, TOOL_PREVIEW_TIMER_TITLE } from "../../render/toolOverlays";
import { mergeClassNames } from "../../ui/classNames";
import { Dialog, DialogCloseButton } from "../../ui/Dialog";
import { DrawControls, DrawStage } from "./Drawing";

export const TOOL_FONT_SIZES = [80, 100, 120, 160, 200];
export const TOOL_BACKGROUNDS = [
  { label: "أسود", color: "#000000" },
  { label: "رمادي داكن", color: "#1a1a1a" },
  { label: "أزرق داكن", color: "#0c1445" },
  { label: "بنفسجي داكن", color: "#1a0a2e" },
  { label: "أخضر داكن", color: "#0a2e18" },
  { label: "بني داكن", color: "#2a1a08" },
];
export const TIMER_MINUTES = [1, 3, 5, 10, 15, 20, 30];

const TITLES = { timer: "المؤقت", instruction: "التعليمات", draw: "الرسم" } as const;
const ICONS = { timer: <Timer size={18} />, instruction: <MessageSquareText size={18} />, draw: <PenLine size={18} /> };

export function ToolsOverlay() {
  const tool = useAppStore((s) => s.activeToolOverlay);
  const close = () => useAppStore.getState().setActiveToolOverlay(null);
  return (
    <AnimatePresence>
      {tool && (
        <Dialog
          key="tools"
          onClose={close}
          zIndex={9980}
          frameData={{ "data-tools-overlay": tool }}
          frameClassName="p-6"
          scrimClassName="bg-black/65"
          frameMotion={{
            initial: { opacity: 0 },
            animate: { opacity: 1 },
            exit: { opacity: 0 },
            transition: { duration: 0.18 },
          }}
          closeOnScrim
          card={{
            "aria-label": TITLES[tool],
            className:
              "flex flex-col overflow-hidden rounded-xl border border-border bg-background text-foreground shadow-2xl",
            style: { width: "min(90vw, 1100px)", height: "min(85vh, 760px)" },
          }}
          motion={{
            initial: { opacity: 0, scale: 0.96, y: 12 },
            animate: { opacity: 1, scale: 1, y: 0 },
            exit: { opacity: 0, scale: 0.96, y: 12 },
            transition: { duration: 0.2, ease: "easeOut" },
          }}
        >
          <header className="flex h-14 shrink-0 items-center gap-2 border-b border-border px-4">
            <span className="text-primary">{ICONS[tool]}</span>
            <p className="flex-1 text-[15px] font-semibold">{TITLES[tool]}</p>
            <DialogCloseButton
              title="إغلاق"
              className="flex h-8 w-8 items-center justify-center rounded-md hover:bg-muted"
            />
          </header>
          <div className="flex min-h-0 flex-1">
            <div className="flex min-w-0 flex-1 flex-col items-center justify-center gap-2 bg-[#0a0a0a] p-6">
              <p className="text-[11px] text-white/40">{tool === "draw" ? "ارسم هنا — سيظهر على الشاشة" : "معاينة"}</p>
              {tool === "draw" ? <DrawStage /> : <ToolPreview type={tool} />}
            </div>
            <div className="w-[320px] shrink-0 overflow-y-auto border-s border-border p-4">
              {tool === "timer" ? (
                <TimerControls />
              ) : tool === "instruction" ? (
                <InstructionControls />
              ) : (
                <DrawControls />
              )}
            </div>
          </div>
        </Dialog>
      )}
    </AnimatePresence>
  );
}

const Caption = ({ children }: { children: ReactNode }) => (
  <p className="mb-2 text-[11px] font-semibold text-muted-foreground">{children}</p>
);

function Choice({ on, onClick, children }: { on: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-pressed={on}
      onClick={onClick}
      className={mergeClassNames(
        "h-8 rounded-md border px-2 text-[12px] tabular-nums",
        on ? "border-primary bg-primary/15 text-primary" : "border-border hover:bg-muted",
      )}
    >
      {children}
    </button>
  );
}

const TIMER_FIELDS = [
  "timerBgColor",
  "timerFontSize",
  "timerInitial",
  "timerMode",
  "timerRunning",
  "timerSeconds",
  "timerTitle",
  "timerTitlePosition",
] as const;

export function TimerControls() {
  const s = useStoreFields(TIMER_FIELDS);
  return (
    <div className="flex flex-col gap-5">
      <section>
        <Caption>التحكم</Caption>
        <p data-timer-label="" dir="ltr" className="mb-2 text-center font-mono text-[32px] font-bold tabular-nums">
          {timerLabel(s.timerSeconds)}
        </p>
        <div className="flex gap-2">
          {s.timerRunning ? (
            <button
              type="button"
              onClick={() => s.pauseTimer()}
              className="flex h-9 flex-1 items-center justify-center gap-2 rounded-md bg-amber-500 text-[12.5px] font-semibold text-black"
            >
              <Pause size={15} /> إيقاف مؤقت
            </button>
          ) : (
            <button
              type="button"
              onClick={() => {
                s.startTimer();
                s.setActiveToolOverlay(null);
              }}
              className="flex h-9 flex-1 items-center justify-center gap-2 rounded-md bg-primary text-[12.5px] font-semibold text-primary-foreground"
            >
              <Play size={15} /> تشغيل
            </button>
          )}
          <button
            type="button"
            title="إعادة ضبط"
            aria-label="إعادة ضبط"
            onClick={() => s.resetTimer()}
            className="flex h-9 w-9 items-center justify-center rounded-md border border-border hover:bg-muted"
          >
            <RotateCcw size={15} />
          </button>
        </div>
      </section>
      <section>
        <Caption>الاتجاه</Caption>
        <div className="grid grid-cols-2 gap-2">
          <Choice on={s.timerMode === "up"} onClick={() => s.setTimerMode("up")}>
            تصاعدي ↑
          </Choice>
          <Choice on={s.timerMode === "down"} onClick={() => s.setTimerMode("down")}>
            تنازلي ↓
          </Choice>
        </div>
      </section>
      {s.timerMode === "down" && (
        <section>
          <Caption>المدة (دقائق)</Caption>
          <div className="grid grid-cols-4 gap-2">
            {TIMER_MINUTES.map((m) => (
              <Choice key={m} on={s.timerInitial === m * 60} onClick={() => s.setTimerInitial(m * 60)}>
                {m} د
              </Choice>
            ))}
          </div>
        </section>
      )}
      <section>
        <Caption>حجم الخط</Caption>
        <div className="flex flex-wrap gap-2">
          {TOOL_FONT_SIZES.map((n) => (
            <Choice key={n} on={s.timerFontSize === n} onClick={() => s.setTimerFontSize(n)}>
              {n}
            </Choice>
          ))}
        </div>
      </section>
      <section>
        <Caption>العنوان (اختياري)</Caption>
        <input
          type="text"
          value={s.timerTitle}
          placeholder="مثال: وقت الصلاة"
          onChange={(e) => s.setTimerTitle(e.target.value)}
          className="h-9 w-full rounded-md border border-border bg-background px-2 text-right text-[12.5px]"
        />
        {s.timerTitle !== "" && (
          <div className="mt-2 grid grid-cols-2 gap-2">
            <Choice on={s.timerTitlePosition === "above"} onClick={() => s.setTimerTitlePosition("above")}>
              فوق ↑
            </Choice>
            <Choice on={s.timerTitlePosition === "below"} onClick={() => s.setTimerTitlePosition("below")}>
              تحت ↓
            </Choice>
          </div>
        )}
      </section>
      <section>
        <Caption>لون الخلفية</Caption>
        <BackgroundSwatches value={s.timerBgColor} onChange={(c) => s.setTimerBgColor(c)} />
      </section>
    </div>
  );
}

export function InstructionControls() {
  const running = useAppStore((s) => s.instructionRunning);
  const size = useAppStore((s) => s.instructionFontSize);
  const bg = useAppStore((s) => s.instructionBgColor);
  const area = useRef<HTMLDivElement>(null);
  const s = useAppStore.getState();

  // Filled from the store when the controls open; afterwards the area keeps what was typed.
  useLayoutEffect(() => {
    const el = area.current;
    const html = useAppStore.getState().instructionHtml;
    if (el && el.innerHTML !== html) el.innerHTML = html;
  }, []);

  return (
    <div className="flex flex-col gap-5">
      <section>
        <Caption>التحكم</Caption>
        {running ? (
          <button
            type="button"
            onClick={() => s.setInstructionRunning(false)}
            className="h-9 w-full rounded-md bg-red-600 text-[12.5px] font-semibold text-white"
          >
            إيقاف العرض
          </button>
        ) : (
          <button
            type="button"
            onClick={() => {
              s.setInstructionRunning(true);
              s.setActiveToolOverlay(null);
            }}
            className="h-9 w-full rounded-md bg-primary text-[12.5px] font-semibold text-primary-foreground"
          >
            عرض
          </button>
        )}
      </section>
      <section>
        <Caption>حجم الخط</Caption>
        <div className="flex flex-wrap gap-2">
          {TOOL_FONT_SIZES.map((n) => (
            <Choice key={n} on={size === n} onClick={() => s.setInstructionFontSize(n)}>
              {n}
            </Choice>
          ))}
        </div>
      </section>
      <section>
        <Caption>النص</Caption>
        <RichTextToolbar editorRef={area} />
        <div
          ref={area}
          contentEditable
          suppressContentEditableWarning
          data-instruction-editor=""
          dir="rtl"
          onInput={(e) => useAppStore.getState().setInstructionHtml((e.currentTarget as HTMLDivElement).innerHTML)}
          className="mt-1.5 max-h-[200px] min-h-[120px] overflow-y-auto rounded-md border border-border bg-background p-2 text-right text-[14px] outline-none focus:border-primary"
          style={{ fontFamily: "Tajawal, sans-serif" }}
        />
      </section>
      <section>
        <Caption>لون الخلفية</Caption>
        <BackgroundSwatches value={bg} onChange={(c) => s.setInstructionBgColor(c)} />
      </section>
    </div>
  );
}

function runCommand(editor: HTMLElement | null, command: string, value?: string) {
  if (!editor) return;
  editor.focus();
  try {
    document.execCommand("styleWithCSS", false, "true");
  } catch {
    // older engines lack the switch; plain markup is cleaned all the same
  }
  try {
    document.execCommand(command, false, value);
  } catch {
    // an unsupported command does nothing
  }
  useAppStore.getState().setInstructionHtml(editor.innerHTML);
}

export function RichTextToolbar({ editorRef }: { editorRef: RefObject<HTMLDivElement> }) {
  const btn = (title: string, command: string, icon: ReactNode) => (
    <button
      type="button"
      title={title}
      aria-label={title}
      onMouseDown={(e) => e.preventDefault()}
      onClick={() => runCommand(editorRef.current, command)}
      className="flex h-7 w-7 items-center justify-center rounded hover:bg-muted"
    >
      {icon}
    </button>
  );
  return (
    <div className="flex items-center gap-0.5 rounded-md border border-border p-0.5" dir="ltr">
      {btn("غامق", "bold", <Bold size={14} />)}
      {btn("مائل", "italic", <Italic size={14} />)}
      {btn("تسطير", "underline", <Underline size={14} />)}
      {btn("شطب", "strikeThrough", <Strikethrough size={14} />)}
      <span className="mx-1 h-5 w-px bg-border" />
      {btn("محاذاة يمين", "justifyRight", <AlignRight size={14} />)}
      {btn("توسيط", "justifyCenter", <AlignCenter size={14} />)}
      {btn("محاذاة يسار", "justifyLeft", <AlignLeft size={14} />)}
      <span className="mx-1 h-5 w-px bg-border" />
      <label
        title="لون النص"
        className="relative flex h-7 w-7 cursor-pointer items-center justify-center rounded hover:bg-muted"
      >
        <span className="h-4 w-4 rounded-full border border-white/30 bg-white" />
        <input
          type="color"
          aria-label="لون النص"
          defaultValue="#ffffff"
          onChange={(e) => runCommand(editorRef.current, "foreColor", e.target.value)}
          className="absolute inset-0 h-full w-full cursor-pointer opacity-0"
        />
      </label>
    </div>
  );
}

export function BackgroundSwatches({ value, onChange }: { value: string; onChange: (c: string) => void }) {
  const custom = !TOOL_BACKGROUNDS.some((b) => b.color === value);
  return (
    <div className="flex flex-wrap gap-2">
      {TOOL_BACKGROUNDS.map((b) => (
        <button
          key={b.color}
          type="button"
          title={b.label}
          aria-label={b.label}
          aria-pressed={value === b.color}
          onClick={() => onChange(b.color)}
          className={mergeClassNames(
            "h-8 w-8 rounded-md border-2 transition-transform",
            value === b.color ? "scale-110 border-primary" : "border-white/10",
          )}
          style={{ background: b.color }}
        />
      ))}
      <label
        title="لون مخصص"
        className={mergeClassNames(
          "relative flex h-8 w-8 cursor-pointer items-center justify-center overflow-hidden rounded-md border-2",
          custom ? "scale-110 border-primary" : "border-dashed border-border",
        )}
        style={custom ? { background: value } : undefined}
      >
        {!custom && <span className="text-muted-foreground">+</span>}
        <input
          type="color"
          aria-label="لون مخصص"
          value={custom && /^#[0-9a-f]{6}$/i.test(value) ? value : "#ffffff"}
          onChange={(e) => onChange(e.target.value)}
          className="absolute inset-0 h-full w-full cursor-pointer opacity-0"
        />
      </label>
    </div>
  );
}

const PREVIEW_FIELDS = [
  "instructionBgColor",
  "instructionFontSize",
  "instructionHtml",
  "timerBgColor",
  "timerFontSize",
  "timerSeconds",
  "timerTitle",
  "timerTitlePosition",
] as const;

export function ToolPreview({ type }: { type: "timer" | "instruction" }) {
  const box = useRef<HTMLDivElement>(null);
  const [r, setR] = useState(0);
  const s = useStoreFields(PREVIEW_FIELDS);
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const measure = () => {
      const b = el.getBoundingClientRect();
      setR(Math.min(b.width / DESIGN_WIDTH, b.height / DESIGN_HEIGHT));
    };
    measure();
    const ro = typeof ResizeObserver !== "undefined" ? new ResizeObserver(measure) : null;
    ro?.observe(el);
    return () => ro?.disconnect();
  }, []);
  return (
    <div
      ref={box}
      data-tool-preview={type}
      className="relative aspect-video w-full overflow-hidden rounded-md bg-black"
    >
      <div style={{ position: "absolute", inset: 0 }}>
        {type === "timer" ? (
          <TimerOverlayView
            scale={r}
            title={TOOL_PREVIEW_TIMER_TITLE}
            overlay={{
              label: timerLabel(s.timerSeconds),
              fontSize: s.timerFontSize,
              title: s.timerTitle,
              titlePosition: s.timerTitlePosition,
              bgColor: s.timerBgColor,
            }}
          />
        ) : s.instructionHtml ? (
          <InstructionOverlayView
            scale={r}
            overlay={{ html: s.instructionHtml, fontSize: s.instructionFontSize, bgColor: s.instructionBgColor }}
          />
        ) : (
          <div
            className="flex h-full w-full items-center justify-center"
            style={{
              background: s.instructionBgColor,
              color: "rgba(255,255,255,0.2)",
              fontSize: 40 * r,
              fontFamily: "Tajawal, sans-serif",
            }}
          >
            اكتب نصًا في الخانة...
          </div>
        )}
      </div>
    </div>
  );
}
