// The liturgy day chooser: a two-line button with the chosen day and its label, and a popover
// with the calendar mode, a month grid and a way back to today.
import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { CalendarDays, ChevronLeft, ChevronRight, RotateCcw } from "lucide-react";
import {
  ARABIC_WEEKDAY_NAMES,
  COPTIC_MONTH_NAMES,
  copticFromGregorian,
  formatDateKey,
  liturgicalToday,
  parseDateKey,
  weekdayOf,
  type CalendarDate,
} from "../content/calendar";
import { resolveLiturgicalDay } from "../content/liturgicalDay";
import { useAppStore, type LiturgyCalMode } from "../content/store";
import { mergeClassNames } from "../ui/classNames";
import { useOutsidePress } from "../ui/outsidePress";
import { CalendarGrid, copticMonthCells, GREGORIAN_MONTH_NAMES, gregorianMonthCells } from "./CalendarGrid";

type CalendarKind = "greg" | "copt";

const MODES: ReadonlyArray<{ mode: LiturgyCalMode; label: string }> = [
  { mode: "greg", label: "ميلادى" },
  { mode: "copt", label: "قبطى" },
  { mode: "all", label: "كل الأيام" },
];

interface MonthView {
  y: number;
  m: number;
}

/** The month of the chosen day in the kind shown (Coptic dates count 13 months). */
function monthOf(day: CalendarDate, kind: CalendarKind): MonthView {
  if (kind === "greg") return { y: day.y, m: day.m };
  const c = copticFromGregorian(day);
  return { y: c.y, m: c.m };
}

function stepMonth(view: MonthView, kind: CalendarKind, step: number): MonthView {
  const months = kind === "greg" ? 12 : 13;
  const index = view.y * months + (view.m - 1) + step;
  return { y: Math.floor(index / months), m: (((index % months) + months) % months) + 1 };
}

function monthTitle(view: MonthView, kind: CalendarKind): string {
  const names = kind === "greg" ? GREGORIAN_MONTH_NAMES : COPTIC_MONTH_NAMES;
  return `${names[view.m - 1]} ${view.y}`;
}

/** The button's first line for a chosen day in the kind shown. */
export function pickerDayLine(day: CalendarDate, kind: CalendarKind): string {
  const weekday = ARABIC_WEEKDAY_NAMES[weekdayOf(day)];
  if (kind === "greg") return `${weekday} ${day.d} ${GREGORIAN_MONTH_NAMES[day.m - 1]} ${day.y}`;
  const c = copticFromGregorian(day);
  return `${weekday} ${c.d} ${COPTIC_MONTH_NAMES[c.m - 1]} ${c.y}`;
}

/**
 * One component: the button and the popover show the same chosen day in the same calendar kind,
 * and the popover's month follows each opening and each change of kind.
 */
export function LiturgyDatePicker() {
  const liturgyDate = useAppStore((s) => s.liturgyDate);
  const mode = useAppStore((s) => s.liturgyCalMode);
  const setLiturgyDate = useAppStore((s) => s.setLiturgyDate);
  const setLiturgyCalMode = useAppStore((s) => s.setLiturgyCalMode);

  const [open, setOpen] = useState(false);
  const [kind, setKind] = useState<CalendarKind>(() =>
    useAppStore.getState().liturgyCalMode === "copt" ? "copt" : "greg",
  );
  const chosen = parseDateKey(liturgyDate);
  const [view, setView] = useState<MonthView>(() => monthOf(chosen, kind));
  const rootRef = useRef<HTMLDivElement>(null);

  const todayKey = formatDateKey(liturgicalToday());
  const label = resolveLiturgicalDay(chosen).label;

  // Each opening, and each change of kind while open, shows the chosen day's month.
  useEffect(() => {
    if (open) setView(monthOf(parseDateKey(useAppStore.getState().liturgyDate), kind));
  }, [open, kind]);

  useOutsidePress(
    open,
    (t) => !!rootRef.current && !rootRef.current.contains(t as Node),
    () => setOpen(false),
  );
  useEffect(() => {
    if (!open) return;
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key === "Escape") setOpen(false);
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [open]);

  const chooseMode = (m: LiturgyCalMode) => {
    setLiturgyCalMode(m);
    if (m !== "all") setKind(m);
  };
  const pick = (key: string) => {
    setLiturgyDate(key);
    setOpen(false);
  };
  const backToToday = (e: MouseEvent | KeyboardEvent) => {
    e.stopPropagation();
    e.preventDefault();
    setLiturgyDate(formatDateKey(liturgicalToday()));
  };

  const all = mode === "all";
  const cells = kind === "greg" ? gregorianMonthCells(view.y, view.m) : copticMonthCells(view.y, view.m);

  return (
    <div ref={rootRef} dir="rtl" className="relative shrink-0">
      <button
        type="button"
        aria-label="اختيار اليوم"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        className="flex w-[230px] items-center gap-1.5 rounded-lg border border-border bg-card px-2 py-1.5 text-right transition-colors hover:bg-muted"
      >
        <CalendarDays size={16} className="shrink-0 text-primary" />
        <span className="min-w-0 flex-1">
          <span className="block truncate text-[12px] font-semibold leading-tight" data-picker-line="1">
            {all ? "كل الأيام" : pickerDayLine(chosen, kind)}
          </span>
          <span className="block truncate text-[10px] leading-tight text-muted-foreground" data-picker-line="2">
            {all ? (
              "كل المناسبات والقراءات"
            ) : (
              <>
                {kind === "greg" ? "ميلادى" : "قبطى"}
                {label ? (
                  <>
                    {" · "}
                    <span className="text-amber-500">{label}</span>
                  </>
                ) : null}
              </>
            )}
          </span>
        </span>
        {liturgyDate !== todayKey && (
          <span
            role="button"
            tabIndex={0}
            title="العودة إلى اليوم"
            data-today-chip
            onClick={backToToday}
            onKeyDown={(e) => {
              if (e.key === "Enter") backToToday(e);
            }}
            className="flex shrink-0 items-center gap-0.5 rounded-full bg-primary/15 px-1.5 py-0.5 text-[10px] font-semibold text-primary hover:bg-primary/25"
          >
            <RotateCcw size={10} />
            {" اليوم"}
          </span>
        )}
      </button>

      {open && (
        <div
          role="dialog"
          className="absolute left-0 top-full z-50 mt-1 w-[18rem] rounded-xl border border-border bg-card p-3 shadow-xl"
        >
          <div className="mb-3 flex rounded-lg bg-muted p-0.5" role="radiogroup">
            {MODES.map(({ mode: m, label: text }) => (
              <button
                key={m}
                type="button"
                role="radio"
                aria-checked={mode === m}
                onClick={() => chooseMode(m)}
                className={mergeClassNames(
                  "flex-1 rounded-md py-1 text-[12px] font-semibold transition-colors",
                  mode === m ? "bg-primary text-primary-foreground" : "text-muted-foreground hover:text-foreground",
                )}
              >
                {text}
              </button>
            ))}
          </div>
          <div
            className={mergeClassNames(all && "pointer-events-none opacity-30")}
            aria-disabled={all || undefined}
            data-dimmed={all || undefined}
          >
            <div className="mb-2 flex items-center justify-between">
              <button
                type="button"
                aria-label="الشهر السابق"
                disabled={all}
                onClick={() => setView((v) => stepMonth(v, kind, -1))}
                className="rounded-md p-1 hover:bg-muted"
              >
                <ChevronRight size={16} />
              </button>
              <span className="text-[13px] font-bold" data-month-title>
                {monthTitle(view, kind)}
              </span>
              <button
                type="button"
                aria-label="الشهر التالي"
                disabled={all}
                onClick={() => setView((v) => stepMonth(v, kind, 1))}
                className="rounded-md p-1 hover:bg-muted"
              >
                <ChevronLeft size={16} />
              </button>
            </div>
            <CalendarGrid cells={cells} selected={liturgyDate} today={todayKey} onPick={pick} />
            <button
              type="button"
              disabled={all}
              onClick={() => pick(formatDateKey(liturgicalToday()))}
              className="mt-2 w-full rounded-md border border-border py-1 text-[12px] font-semibold hover:bg-muted"
            >
              اليوم
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
