// Month grids of the liturgy day picker: Gregorian or Coptic months, each cell a Gregorian day.
import {
  COPTIC_MONTH_NAMES,
  copticFromGregorian,
  dayNumber,
  formatDateKey,
  gregorianFromCoptic,
  WEEKDAY_KEYS,
  weekdayOf,
  type CalendarDate,
} from "../content/calendar";
import { mergeClassNames } from "../ui/classNames";

export const GREGORIAN_MONTH_NAMES: readonly string[] = [
  "يناير",
  "فبراير",
  "مارس",
  "أبريل",
  "مايو",
  "يونيو",
  "يوليو",
  "أغسطس",
  "سبتمبر",
  "أكتوبر",
  "نوفمبر",
  "ديسمبر",
];

/** Short weekday names from Sunday. */
export const WEEKDAY_SHORT_NAMES: readonly string[] = ["أحد", "اثنين", "ثلاثاء", "أربعاء", "خميس", "جمعة", "سبت"];

export interface CalendarCell {
  /** The Gregorian day the cell stands for. */
  day: CalendarDate;
  main: number;
  sub: string;
}

/** Days of the Coptic thirteenth month: six in the year before a Gregorian-style leap. */
export function copticEpagomenalDays(year: number): number {
  return ((year % 4) + 4) % 4 === 3 ? 6 : 5;
}

function gregorianDaysInMonth(y: number, m: number): number {
  const next = m === 12 ? { y: y + 1, m: 1, d: 1 } : { y, m: m + 1, d: 1 };
  return dayNumber(next) - dayNumber({ y, m, d: 1 });
}

export function gregorianMonthCells(y: number, m: number): CalendarCell[] {
  const cells: CalendarCell[] = [];
  const n = gregorianDaysInMonth(y, m);
  for (let d = 1; d <= n; d++) {
    const day = { y, m, d };
    const c = copticFromGregorian(day);
    cells.push({ day, main: d, sub: c.d === 1 ? COPTIC_MONTH_NAMES[c.m - 1] : String(c.d) });
  }
  return cells;
}

export function copticMonthCells(y: number, m: number): CalendarCell[] {
  const cells: CalendarCell[] = [];
  const n = m === 13 ? copticEpagomenalDays(y) : 30;
  for (let d = 1; d <= n; d++) {
    const day = gregorianFromCoptic({ y, m, d });
    cells.push({ day, main: d, sub: day.d === 1 ? GREGORIAN_MONTH_NAMES[day.m - 1] : String(day.d) });
  }
  return cells;
}

export interface CalendarGridProps {
  cells: CalendarCell[];
  /** Date key of the chosen day. */
  selected: string;
  /** Date key of the liturgical today. */
  today: string;
  onPick(key: string): void;
}

export function CalendarGrid({ cells, selected, today, onPick }: CalendarGridProps) {
  const lead = cells.length ? WEEKDAY_KEYS.indexOf(weekdayOf(cells[0].day)) : 0;
  return (
    <div dir="rtl" className="grid grid-cols-7 gap-0.5 text-center" data-calendar-grid>
      {WEEKDAY_SHORT_NAMES.map((name) => (
        <div key={name} className="py-1 text-[10px] font-semibold text-muted-foreground">
          {name}
        </div>
      ))}
      {Array.from({ length: lead }, (_, i) => (
        <div key={`lead-${i}`} aria-hidden="true" />
      ))}
      {cells.map((cell) => {
        const key = formatDateKey(cell.day);
        const isSelected = key === selected;
        const isToday = key === today;
        return (
          <button
            key={key}
            type="button"
            data-date-key={key}
            aria-pressed={isSelected}
            onClick={() => onPick(key)}
            className={mergeClassNames(
              "flex h-10 flex-col items-center justify-center rounded-md border border-transparent leading-none transition-colors",
              isSelected ? "bg-primary text-primary-foreground" : "hover:bg-muted",
              isToday && "border-primary",
            )}
          >
            <span className="text-[13px] font-bold tabular-nums">{cell.main}</span>
            <span
              className={mergeClassNames(
                "mt-0.5 max-w-full truncate px-0.5 text-[9px]",
                isSelected ? "text-primary-foreground/80" : "text-muted-foreground",
              )}
            >
              {cell.sub}
            </span>
          </button>
        );
      })}
    </div>
  );
}
