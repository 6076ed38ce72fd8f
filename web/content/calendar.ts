// Coptic calendar and Orthodox Easter. Whole-day arithmetic only: every date is
// a {y, m, d} record and day numbers are counted in UTC, so neither the time of
// day nor daylight-saving time can move a date (liturgicalToday is the one
// function that looks at the local clock).

export interface CalendarDate {
  y: number;
  /** 1-12 for a Gregorian date, 1-13 for a Coptic date. */
  m: number;
  d: number;
}

export type WeekdayKey = "Sun" | "Mon" | "Tue" | "Wed" | "Thu" | "Fri" | "Sat";

export const WEEKDAY_KEYS: readonly WeekdayKey[] = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];

/** Month names, index 0 = month 1 (Thout) … index 12 = month 13 (Nasie). */
export const COPTIC_MONTH_NAMES: readonly string[] = [
  "توت",
  "بابه",
  "هاتور",
  "كيهك",
  "طوبة",
  "أمشير",
  "برمهات",
  "برمودة",
  "بشنس",
  "بؤونة",
  "أبيب",
  "مسرى",
  "النسيء",
];

export const ARABIC_WEEKDAY_NAMES: Readonly<Record<WeekdayKey, string>> = {
  Sun: "الأحد",
  Mon: "الاثنين",
  Tue: "الثلاثاء",
  Wed: "الأربعاء",
  Thu: "الخميس",
  Fri: "الجمعة",
  Sat: "السبت",
};

export const UNIX_EPOCH_JULIAN_DAY = 2440588;
export const COPTIC_EPOCH_JULIAN_DAY = 1825030;

const MS_PER_DAY = 86_400_000;

export interface DayContext {
  date: CalendarDate;
  c: CalendarDate;
  wd: WeekdayKey;
  e: CalendarDate;
  lentStart: CalendarDate;
  afterNativity: boolean;
  beforeLent: boolean;
}

export function dayNumber(date: CalendarDate): number {
  // setUTCFullYear keeps years 0-99 literal (Date.UTC would map them to 19xx).
  const t = new Date(0);
  t.setUTCFullYear(date.y, date.m - 1, date.d);
  return Math.floor(t.getTime() / MS_PER_DAY);
}

export function dateFromDayNumber(n: number): CalendarDate {
  const t = new Date(n * MS_PER_DAY);
  return { y: t.getUTCFullYear(), m: t.getUTCMonth() + 1, d: t.getUTCDate() };
}

export function addDays(date: CalendarDate, k: number): CalendarDate {
  return dateFromDayNumber(dayNumber(date) + k);
}

export function isSameDay(a: CalendarDate, b: CalendarDate): boolean {
  return dayNumber(a) === dayNumber(b);
}

export function daysBetween(a: CalendarDate, b: CalendarDate): number {
  return dayNumber(a) - dayNumber(b);
}

export function isBetweenDays(date: CalendarDate, from: CalendarDate, to: CalendarDate): boolean {
  const n = dayNumber(date);
  return dayNumber(from) <= n && n <= dayNumber(to);
}

export function weekdayOf(date: CalendarDate): WeekdayKey {
  // 1970-01-01 was a Thursday (index 4).
  const n = dayNumber(date);
  return WEEKDAY_KEYS[(((n + 4) % 7) + 7) % 7];
}

const pad2 = (n: number) => String(n).padStart(2, "0");

export function formatDateKey(date: CalendarDate): string {
  return `${date.y}-${pad2(date.m)}-${pad2(date.d)}`;
}

export function parseDateKey(text: string): CalendarDate {
  const [y, m, d] = text.split("-").map((part) => Number(part));
  return { y, m, d };
}

export function liturgicalToday(now: Date = new Date()): CalendarDate {
  const local: CalendarDate = { y: now.getFullYear(), m: now.getMonth() + 1, d: now.getDate() };
  return now.getHours() >= 17 ? addDays(local, 1) : local;
}

/** Julian computus moved 13 days into the Gregorian calendar: right for 1900-2099. */
export function orthodoxEaster(year: number): CalendarDate {
  const a = year % 4;
  const b = year % 7;
  const c = (19 * (year % 19) + 15) % 30;
  const s = ((2 * a + 4 * b + 6 * c + 6) % 7) + c + 13;
  return s > 39 ? { y: year, m: 5, d: s - 39 } : { y: year, m: 4, d: s - 9 };
}

export function copticJulianDay(y: number, m: number, d: number): number {
  return COPTIC_EPOCH_JULIAN_DAY - 1 + 365 * (y - 1) + Math.floor(y / 4) + 30 * (m - 1) + d;
}

export function copticFromGregorian(date: CalendarDate): CalendarDate {
  const j = dayNumber(date) + UNIX_EPOCH_JULIAN_DAY;
  const y = Math.floor((4 * (j - COPTIC_EPOCH_JULIAN_DAY) + 1463) / 1461);
  const m = Math.floor((j - copticJulianDay(y, 1, 1)) / 30) + 1;
  const d = j - copticJulianDay(y, m, 1) + 1;
  return { y, m, d };
}

export function gregorianFromCoptic(date: CalendarDate): CalendarDate {
  return dateFromDayNumber(copticJulianDay(date.y, date.m, date.d) - UNIX_EPOCH_JULIAN_DAY);
}

export function copticYearAfterLeap(year: number): boolean {
  return year % 4 === 0;
}

export function kiahkFirstWeekday(year: number): WeekdayKey {
  return weekdayOf(gregorianFromCoptic({ y: year, m: 4, d: 1 }));
}

export function dayContextOf(date: CalendarDate): DayContext {
  const c = copticFromGregorian(date);
  const e = orthodoxEaster(date.y);
  const lentStart = addDays(e, -57);
  // The Nativity is 29 Kiahk, 28 Kiahk in a year divisible by 4: 7 January either way.
  const afterNativity = copticYearAfterLeap(c.y)
    ? (c.m === 4 && c.d > 28) || c.m > 4
    : (c.m === 4 && c.d > 29) || c.m > 4;
  const n = dayNumber(date);
  const beforeLent = n < dayNumber(lentStart) && n < dayNumber(e);
  return { date, c, wd: weekdayOf(date), e, lentStart, afterNativity, beforeLent };
}

export function copticDateLabel(date: CalendarDate): string {
  const c = copticFromGregorian(date);
  return `${ARABIC_WEEKDAY_NAMES[weekdayOf(date)]} ${c.d} ${COPTIC_MONTH_NAMES[c.m - 1]} ${c.y}`;
}
