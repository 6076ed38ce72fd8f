import { describe, expect, it } from "vitest";
import { julian } from "@pacote/computus";
import {
  addDays,
  copticDateLabel,
  copticFromGregorian,
  dateFromDayNumber,
  dayContextOf,
  dayNumber,
  daysBetween,
  formatDateKey,
  gregorianFromCoptic,
  isBetweenDays,
  kiahkFirstWeekday,
  liturgicalToday,
  orthodoxEaster,
  parseDateKey,
  weekdayOf,
} from "./calendar";

const g = (key: string) => parseDateKey(key);

describe("Gregorian and Coptic dates", () => {
  it.each([
    ["2024-09-11", { y: 1741, m: 1, d: 1 }, "Wed"],
    ["2023-09-11", { y: 1739, m: 13, d: 6 }, "Mon"],
    ["2023-09-12", { y: 1740, m: 1, d: 1 }, "Tue"],
    ["2026-09-10", { y: 1742, m: 13, d: 5 }, "Thu"],
    ["2024-01-07", { y: 1740, m: 4, d: 28 }, "Sun"],
    ["2025-01-07", { y: 1741, m: 4, d: 29 }, "Tue"],
    ["2024-12-10", { y: 1741, m: 4, d: 1 }, "Tue"],
    ["2025-09-11", { y: 1742, m: 1, d: 1 }, "Thu"],
    ["1900-01-01", { y: 1616, m: 4, d: 23 }, "Mon"],
  ])("%s is %o, a %s, both ways", (key, coptic, wd) => {
    expect(copticFromGregorian(g(key))).toEqual(coptic);
    expect(gregorianFromCoptic(coptic)).toEqual(g(key));
    expect(weekdayOf(g(key))).toBe(wd);
  });

  it("day 6 of a 5-day Nasie runs on into 1 Thout of the next year", () => {
    expect(gregorianFromCoptic({ y: 1742, m: 13, d: 6 })).toEqual(gregorianFromCoptic({ y: 1743, m: 1, d: 1 }));
  });

  it("agrees with Node's Coptic calendar on every day 1900-2099", () => {
    const fmt = new Intl.DateTimeFormat("en-u-ca-coptic", {
      timeZone: "UTC",
      year: "numeric",
      month: "numeric",
      day: "numeric",
    });
    const first = dayNumber(g("1900-01-01"));
    const last = dayNumber(g("2099-12-31"));
    const mismatches: string[] = [];
    for (let n = first; n <= last; n++) {
      const parts = fmt.formatToParts(new Date(n * 86_400_000));
      const part = (type: string) => Number(parts.find((p) => p.type === type)!.value);
      const want = { y: part("year"), m: part("month"), d: part("day") };
      const date = dateFromDayNumber(n);
      const got = copticFromGregorian(date);
      if (got.y !== want.y || got.m !== want.m || got.d !== want.d) mismatches.push(formatDateKey(date));
      else if (n % 7 === 0 && dayNumber(gregorianFromCoptic(got)) !== n) mismatches.push(`back ${formatDateKey(date)}`);
    }
    expect(mismatches.slice(0, 5)).toEqual([]);
  });
});

describe("orthodoxEaster", () => {
  it.each([
    [2023, "2023-04-16"],
    [2024, "2024-05-05"],
    [2025, "2025-04-20"],
    [2026, "2026-04-12"],
    [2027, "2027-05-02"],
  ])("%i is %s", (year, key) => {
    expect(orthodoxEaster(year)).toEqual(g(key));
  });

  it("matches an independent Meeus computation for 1900-2099, always a Sunday", () => {
    for (let year = 1900; year <= 2099; year++) {
      const d = julian(year);
      const want = { y: d.getFullYear(), m: d.getMonth() + 1, d: d.getDate() };
      expect(orthodoxEaster(year), String(year)).toEqual(want);
      expect(weekdayOf(orthodoxEaster(year))).toBe("Sun");
    }
  });
});

describe("DayContext", () => {
  it("puts lentStart 57 days before Easter: Saturday 9 March 2024", () => {
    const ctx = dayContextOf(g("2024-04-01"));
    expect(ctx.e).toEqual(g("2024-05-05"));
    expect(ctx.lentStart).toEqual(g("2024-03-09"));
    expect(weekdayOf(ctx.lentStart)).toBe("Sat");
    expect(ctx.beforeLent).toBe(false);
  });

  it.each([
    ["2024-01-07", false], // 28 Kiahk 1740: the Nativity itself
    ["2024-01-08", true], // 29 Kiahk 1740, the year divisible by 4
    ["2025-01-07", false], // 29 Kiahk 1741
    ["2025-01-08", true], // 30 Kiahk 1741
    ["2024-12-01", false],
    ["2025-03-01", true],
  ])("afterNativity of %s is %s", (key, after) => {
    expect(dayContextOf(g(key)).afterNativity).toBe(after);
  });

  it("beforeLent holds up to the day before lentStart", () => {
    expect(dayContextOf(g("2024-03-08")).beforeLent).toBe(true);
    expect(dayContextOf(g("2024-03-09")).beforeLent).toBe(false);
    expect(dayContextOf(g("2024-12-25")).beforeLent).toBe(false);
  });
});

describe("day helpers", () => {
  it("adds days across months, leap days and years", () => {
    expect(addDays(g("2024-02-28"), 1)).toEqual(g("2024-02-29"));
    expect(addDays(g("2024-03-01"), -1)).toEqual(g("2024-02-29"));
    expect(addDays(g("2024-12-31"), 1)).toEqual(g("2025-01-01"));
    expect(daysBetween(g("2025-01-01"), g("2024-01-01"))).toBe(366);
    expect(isBetweenDays(g("2024-05-05"), g("2024-05-05"), g("2024-05-06"))).toBe(true);
    expect(isBetweenDays(g("2024-05-07"), g("2024-05-05"), g("2024-05-06"))).toBe(false);
  });

  it("formats and parses date keys", () => {
    expect(formatDateKey({ y: 2024, m: 5, d: 3 })).toBe("2024-05-03");
    expect(parseDateKey("2024-05-03")).toEqual({ y: 2024, m: 5, d: 3 });
  });

  it.each([
    [new Date(2024, 2, 1, 16, 59), "2024-03-01"],
    [new Date(2024, 2, 1, 17, 0), "2024-03-02"],
    [new Date(2024, 11, 31, 17, 30), "2025-01-01"],
    [new Date(2024, 1, 28, 23, 59), "2024-02-29"],
  ])("liturgicalToday(%s) is %s", (now, key) => {
    expect(formatDateKey(liturgicalToday(now))).toBe(key);
  });

  it("labels the Coptic date with the weekday", () => {
    expect(copticDateLabel(g("2024-09-11"))).toBe("الأربعاء 1 توت 1741");
    expect(copticDateLabel(g("2023-09-11"))).toBe("الاثنين 6 النسيء 1739");
  });

  it("gives the weekday of 1 Kiahk", () => {
    expect(kiahkFirstWeekday(1741)).toBe("Tue");
    expect(kiahkFirstWeekday(1742)).toBe("Wed");
  });
});
