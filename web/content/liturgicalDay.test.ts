import { describe, expect, it } from "vitest";
import {
  addDays,
  copticFromGregorian,
  dateFromDayNumber,
  dayNumber,
  kiahkFirstWeekday,
  orthodoxEaster,
  parseDateKey,
  weekdayOf,
  WEEKDAY_KEYS,
} from "./calendar";
import { katamarsPath, litanySeason, resolveLiturgicalDay, synaxariumDay, synaxariumKey } from "./liturgicalDay";
import { bakerVariantKey, psalmodyVariantKey } from "./variantKeys";

interface Row {
  date: string;
  coptic: string; // y-m-d
  key?: string;
  label?: string;
  kat?: string | null;
  baker?: string;
  psalmody?: string;
  sx?: string;
  litany?: string;
}

// The dates the church's calendar pins down, with what each function must give.
const TABLE: Row[] = [
  {
    date: "2024-01-07",
    coptic: "1740-4-28",
    key: "eid_melad",
    label: "عيد الميلاد المجيد",
    kat: "ayam/4/29",
    baker: "eid_melad_sun",
    psalmody: "eid_melad_sun",
  },
  {
    date: "2025-01-07",
    coptic: "1741-4-29",
    key: "eid_melad",
    label: "عيد الميلاد المجيد",
    kat: "ayam/4/29",
    baker: "eid_melad_tue",
    psalmody: "eid_melad_tue",
  },
  { date: "2018-01-07", coptic: "1734-4-29", key: "eid_melad", label: "عيد الميلاد المجيد", kat: "ayam/4/29" },
  {
    date: "2018-01-08",
    coptic: "1734-4-30",
    key: "eid_melad_after",
    label: "ثاني أيام عيد الميلاد المجيد",
    kat: "ayam/4/30",
  },
  {
    date: "2025-01-08",
    coptic: "1741-4-30",
    key: "eid_melad_after",
    label: "ثاني أيام عيد الميلاد المجيد",
    kat: "ayam/4/30",
    baker: "eid_melad_after_wed",
    psalmody: "eid_melad_wed",
  },
  {
    date: "2025-04-20",
    coptic: "1741-8-12",
    key: "kyama",
    label: "عيد القيامة المجيد",
    kat: "fifty/1",
    baker: "kyama_sun",
    psalmody: "kyama_sun",
    sx: "kyama",
  },
  {
    date: "2025-04-19",
    coptic: "1741-8-11",
    key: "sabt_farah_Sat",
    label: "سبت الفرح",
    kat: "lent/57",
    baker: "sat nour",
    psalmody: "soom_kber_sat",
  },
  {
    date: "2025-04-13",
    coptic: "1741-8-5",
    key: "a7d_shaaneen",
    label: "أحد الشعانين من الصوم الكبير",
    kat: "lent/51",
    baker: "a7d_shaaneen",
    psalmody: "a7d_shaaneen",
  },
  {
    date: "2025-04-17",
    coptic: "1741-8-9",
    key: "7ames_el_ahd",
    label: "خميس العهد",
    kat: "lent/55",
    baker: "thurs ahd",
    psalmody: "soom_kber_thu",
  },
  { date: "2025-04-18", coptic: "1741-8-10", key: "gomaa_azema", label: "الجمعة العظيمة", kat: null },
  { date: "2025-04-14", coptic: "1741-8-6", key: "sanwy_days2_fetar", label: "الاثنين من البصخة المقدسة", kat: null },
  {
    date: "2025-02-23",
    coptic: "1741-6-16",
    key: "Kabir_Sun_refaa",
    label: "أحد رفاع الصوم الكبير",
    kat: "lent/2",
    baker: "sanwy_sun_1",
    psalmody: "sanwy_sun_1",
  },
  {
    date: "2025-02-24",
    coptic: "1741-6-17",
    key: "gomaa_ketam",
    label: "يوم الأثنين من الأسبوع الأول من الصوم الكبير الكنوز",
    kat: "lent/3",
    baker: "soom_mon_refaa",
    psalmody: "soom_mon_refaa",
  },
  {
    date: "2025-03-03",
    coptic: "1741-6-24",
    key: "soom_kber_week2",
    label: "يوم الأثنين من الأسبوع الثانى من الصوم الكبير التجربة",
    kat: "lent/10",
    baker: "soom_kber_mon",
    psalmody: "soom_kber_mon",
  },
  {
    date: "2025-03-02",
    coptic: "1741-6-23",
    key: "soom_kber_week1_sat_sun",
    label: "أحد الكنوز من الصوم الكبير",
    kat: "lent/9",
    baker: "soom_kber_week1_sun",
    psalmody: "soom_kber_week1_sun",
  },
  {
    date: "2025-04-07",
    coptic: "1741-7-29",
    key: "eid_beshara",
    label: "عيد البشارة",
    kat: "lent/60",
    baker: "eid_beshara_mon",
    psalmody: "eid_beshara_mon",
  },
  // 29 Paremhat on Lent day 49: the resolver's bound is K < 50, the variant keys' K < 49.
  {
    date: "2023-04-07",
    coptic: "1739-7-29",
    key: "eid_beshara",
    label: "عيد البشارة",
    kat: "lent/60",
    baker: "Soom_Friday_khetam",
    psalmody: "Soom_Friday_khetam",
  },
  {
    date: "2025-05-29",
    coptic: "1741-9-21",
    key: "soud",
    label: "عيد الصعود",
    kat: "fifty/40",
    baker: "soud",
    psalmody: "soud",
    sx: "soud",
  },
  {
    date: "2025-06-08",
    coptic: "1741-10-1",
    key: "helol",
    label: "عيد حلول الروح القدس",
    kat: "fifty/50",
    baker: "helol",
    psalmody: "helol",
    sx: "helol",
  },
  {
    date: "2025-04-21",
    coptic: "1741-8-13",
    key: "before_soud",
    label: "الخمسين المقدسة",
    kat: "fifty/2",
    baker: "sham_nessim",
    psalmody: "sham_nessim",
    sx: "8/13",
  },
  {
    date: "2025-07-12",
    coptic: "1741-11-5",
    key: "eid_rosol_days",
    label: "قطمارس الأيام",
    kat: "ayam/11/5",
    baker: "rosol_sat",
    psalmody: "rosol_sat",
  },
  {
    date: "2024-12-29",
    coptic: "1741-4-20",
    key: "kiak_sun_4",
    label: "قطمارس الآحاد الأسبوع الثالث",
    kat: "a7ad/4/3",
    baker: "kiak_4_sun",
    psalmody: "sanwy_sun_1",
  },
  { date: "2025-12-10", coptic: "1742-4-1", baker: "kiak_1_wed", psalmody: "sanwy_wed" },
  {
    date: "2025-12-25",
    coptic: "1742-4-16",
    key: "kiak_ayam_2",
    label: "صوم الميلاد",
    kat: "ayam/4/16",
    baker: "kiak_2_thus",
  },
  {
    date: "2025-09-27",
    coptic: "1742-1-17",
    key: "elSaleb",
    label: "عيد الصليب",
    kat: "ayam/1/17",
    baker: "elSaleb_sat",
    psalmody: "elSaleb_sat",
    sx: "1/17",
  },
  {
    date: "2025-09-11",
    coptic: "1742-1-1",
    key: "nayrooz",
    label: "عيد النيروز-رأس السنة القبطية",
    kat: "ayam/1/1",
    baker: "nayrooz_thu",
    psalmody: "nayrooz_thu",
  },
  {
    date: "2025-08-19",
    coptic: "1741-12-13",
    key: "eid_tagali",
    label: "عيد التجلى",
    kat: "ayam/12/13",
    baker: "tagali_tue",
    psalmody: "tagali_tue",
  },
  { date: "2025-08-10", coptic: "1741-12-4", key: "soom_stmary_sun", kat: "a7ad/12/1" },
  {
    date: "2025-03-24",
    coptic: "1741-7-15",
    key: "soom_kber_week5",
    label: "يوم الأثنين من الأسبوع الخامس من الصوم الكبير المخلع",
    kat: "lent/31",
  },
  {
    date: "2025-02-10",
    coptic: "1741-6-3",
    key: "soom_Younah_Mon",
    label: "صوم يونان",
    kat: "younan/1",
    baker: "soom_Younah_mon",
  },
  { date: "2025-02-13", coptic: "1741-6-6", key: "soom_Younah_Thu", label: "فصح يونان", kat: "younan/4" },
  {
    date: "2025-06-01",
    coptic: "1741-9-24",
    key: "masr_before_helol",
    label: "الخمسين المقدسة",
    kat: "fifty/43",
    baker: "masr_50_days_after 39",
    psalmody: "masr_50_sun",
  },
  { date: "2024-10-19", coptic: "1741-2-9", litany: "meyah" },
  { date: "2024-10-20", coptic: "1741-2-10", litany: "zoro3" },
  {
    date: "2025-01-18",
    coptic: "1741-5-10",
    litany: "zoro3",
    key: "barmoon_gotas_lastday",
    label: "برمون عيد الغطاس",
    kat: "ayam/5/10",
  },
  { date: "2025-01-19", coptic: "1741-5-11", litany: "ahweya" },
  { date: "2025-06-18", coptic: "1741-10-11", litany: "ahweya" },
  { date: "2025-06-19", coptic: "1741-10-12", litany: "meyah" },
  { date: "2023-09-11", coptic: "1739-13-6", litany: "meyah", sx: "13/6" },
];

describe("the table of pinned dates", () => {
  it.each(TABLE)("$date", (row) => {
    const date = parseDateKey(row.date);
    const [y, m, d] = row.coptic.split("-").map(Number);
    expect(copticFromGregorian(date)).toEqual({ y, m, d });
    const day = resolveLiturgicalDay(date);
    if (row.key !== undefined) expect(day.key).toBe(row.key);
    if (row.label !== undefined) expect(day.label).toBe(row.label);
    if (row.kat !== undefined) expect(katamarsPath(day.katamars)).toBe(row.kat);
    if (row.baker !== undefined) expect(bakerVariantKey(date)).toBe(row.baker);
    if (row.psalmody !== undefined) expect(psalmodyVariantKey(date)).toBe(row.psalmody);
    expect(synaxariumKey(date)).toBe(row.sx ?? `${m}/${d}`);
    if (row.litany !== undefined) expect(litanySeason(date)).toBe(row.litany);
  });
});

describe("katamarsPath", () => {
  it.each([
    [{ kind: "ayam", month: 13, day: 6 } as const, "ayam/13/6"],
    [{ kind: "a7ad", month: 4, n: 5 } as const, "a7ad/4/5"],
    [{ kind: "lent", n: 61 } as const, "lent/61"],
    [{ kind: "fifty", n: 50 } as const, "fifty/50"],
    [{ kind: "younan", n: 4 } as const, "younan/4"],
    [null, null],
  ])("%o gives %s", (ref, path) => {
    expect(katamarsPath(ref)).toBe(path);
  });
});

describe("sweep 1900-2099", () => {
  it("resolves every day, with the seasons in their place", () => {
    const first = dayNumber({ y: 1900, m: 1, d: 1 });
    const last = dayNumber({ y: 2099, m: 12, d: 31 });
    const problems: string[] = [];
    const note = (n: number, what: string) =>
      problems.length < 10 && problems.push(`${JSON.stringify(dateFromDayNumber(n))}: ${what}`);
    for (let n = first; n <= last; n++) {
      const date = dateFromDayNumber(n);
      const day = resolveLiturgicalDay(date);
      const baker = bakerVariantKey(date);
      const psalmody = psalmodyVariantKey(date);
      const wd = weekdayOf(date);
      const c = copticFromGregorian(date);
      if (!day.key || typeof day.label !== "string") note(n, "no key or label");
      if (!baker || !psalmody || /undefined|null/.test(baker + psalmody)) note(n, `variant ${baker} ${psalmody}`);
      if (!["zoro3", "ahweya", "meyah"].includes(litanySeason(date))) note(n, "litany");
      synaxariumDay(date);
      if (day.label === "") {
        // The only days the rules leave without a name.
        const leapTuesday = c.y % 4 === 0 && kiahkFirstWeekday(c.y) === "Tue";
        const allowed =
          (c.m === 1 && c.d === 22 && wd === "Sun") ||
          (c.m === 5 && c.d <= 5 && wd !== "Sun") ||
          (wd === "Sun" && leapTuesday && (c.m === 3 || c.m === 4));
        if (!allowed) note(n, `empty label, key ${day.key}`);
      }
      const e = dayNumber(orthodoxEaster(date.y));
      const K = n - (e - 57) + 1;
      if (K >= 1 && K <= 57) {
        // Lent day K falls on the weekday K - 1 days after Saturday.
        if (wd !== WEEKDAY_KEYS[(6 + K - 1) % 7]) note(n, `Lent day ${K} on ${wd}`);
        const feast = ["lent/60", "lent/61", "ayam/6/8"].includes(katamarsPath(day.katamars) ?? "");
        const none = K === 52 || K === 53 || K === 54 || K === 56;
        const want = none ? null : `lent/${K}`;
        if (!feast && katamarsPath(day.katamars) !== want) note(n, `Lent day ${K}: ${katamarsPath(day.katamars)}`);
      }
      if (n > e && n < e + 50 && (c.m !== 12 || c.d > 16) && katamarsPath(day.katamars) !== `fifty/${n - e + 1}`) {
        note(n, `fifty day ${n - e + 1}: ${katamarsPath(day.katamars)}`);
      }
    }
    expect(problems).toEqual([]);
  });

  it("keeps Lent day 1 a Saturday and day 51 a Sunday every year", () => {
    for (let year = 1900; year <= 2099; year++) {
      const e = orthodoxEaster(year);
      expect(resolveLiturgicalDay(addDays(e, -57)).label).toBe("سبت رفاع الصوم الكبير");
      expect(weekdayOf(addDays(e, -57))).toBe("Sat");
      expect(resolveLiturgicalDay(addDays(e, -7)).key).toBe("a7d_shaaneen");
      expect(weekdayOf(addDays(e, -7))).toBe("Sun");
    }
  });
});
