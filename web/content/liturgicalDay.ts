// Resolves a Gregorian date to its liturgical day: the day key (occasion
// entries, doxology and bells columns), the Arabic label and the katamars
// reference. The order of the steps below is the precedence of overlapping
// seasons and feasts; do not reorder them.

import { addDays, type CalendarDate, dayContextOf, dayNumber, kiahkFirstWeekday, type WeekdayKey } from "./calendar";

export type KatamarsRef =
  | { kind: "ayam"; month: number; day: number }
  | { kind: "a7ad"; month: number; n: number }
  | { kind: "lent"; n: number }
  | { kind: "fifty"; n: number }
  | { kind: "younan"; n: number };

export interface LiturgicalDay {
  key: string;
  label: string;
  katamars: KatamarsRef | null;
}

export type SynaxariumDay = { special: "kyama" | "soud" | "helol" } | { month: number; day: number };

export type LitanySeason = "zoro3" | "ahweya" | "meyah";

export const LENT_WEEKDAY_NAMES: Readonly<Record<WeekdayKey, string>> = {
  Sun: "الأحد",
  Mon: "الأثنين",
  Tue: "الثلاثاء",
  Wed: "الأربعاء",
  Thu: "الخميس",
  Fri: "الجمعة",
  Sat: "السبت",
};

export const LENT_WEEK_TABLE: ReadonlyArray<{ from: number; to: number; week: number; text: string }> = [
  { from: 3, to: 8, week: 1, text: "الأول من الصوم الكبير الكنوز" },
  { from: 10, to: 15, week: 2, text: "الثانى من الصوم الكبير التجربة" },
  { from: 17, to: 22, week: 3, text: "الثالث من الصوم الكبير الابن الضال" },
  { from: 24, to: 29, week: 4, text: "الرابع من الصوم الكبير السامرية" },
  { from: 31, to: 36, week: 5, text: "الخامس من الصوم الكبير المخلع" },
  { from: 38, to: 43, week: 6, text: "السادس من الصوم الكبير المولود أعمى" },
];

export const SUNDAY_WEEK_NAMES: readonly string[] = [
  "الأسبوع الأول",
  "الأسبوع الثانى",
  "الأسبوع الثالث",
  "الأسبوع الرابع",
  "الأسبوع الخامس",
];

// Labels of the Nayrouz days and the Virgin's fast, which the rules give a key
// and a reading but no name.
const NAYROUZ_LABEL = "عيد النيروز-رأس السنة القبطية";
const NAYROUZ_DAYS_LABEL = "أيام النيروز";
const STMARY_FAST_FIRST_LABEL = "صوم السيدة العذراء مريم";
const STMARY_FAST_LABEL = "صوم السيدة العذراء";
const TRANSFIGURATION_LABEL = "عيد التجلى";
const STMARY_ASSUMPTION_LABEL = "عيد صعود جسد السيدة العذراء";

const NATIVITY = "عيد الميلاد المجيد";
const NATIVITY_PARAMOUN = "برمون الميلاد";
const NATIVITY_SECOND = "ثاني أيام عيد الميلاد المجيد";
const PRESENTATION = "عيد دخول السيد المسيح الهيكل";
const ANNUNCIATION = "عيد البشارة";
const CROSS_APPEARANCE = "عيد ظهور الصليب المقدس";

const ayam = (month: number, day: number): KatamarsRef => ({ kind: "ayam", month, day });
const a7ad = (month: number, n: number): KatamarsRef => ({ kind: "a7ad", month, n });
const lent = (n: number): KatamarsRef => ({ kind: "lent", n });

function weekOfMonth(d: number, max: number): number {
  return Math.min(max, Math.floor((d - 1) / 7) + 1);
}

/** Kiahk week bounds (a, b, c) by the weekday of 1 Kiahk. */
export const KIAHK_BOUNDS: Readonly<Record<WeekdayKey, readonly [number, number, number]>> = {
  Sun: [8, 15, 22],
  Mon: [7, 14, 21],
  Tue: [6, 13, 20],
  Wed: [12, 19, 26],
  Thu: [11, 18, 25],
  Fri: [10, 17, 24],
  Sat: [9, 16, 23],
};

/** Week 1-4 of a Kiahk day before the bound l, or null from l on. */
export function kiahkWeek(d: number, f: WeekdayKey, l: number): number | null {
  if (d >= l) return null;
  const [a, b, c] = KIAHK_BOUNDS[f];
  if (d < a) return 1;
  if (d < b) return 2;
  if (d < c) return 3;
  return 4;
}

function kiahkDayKey(n: number, w: WeekdayKey): string {
  if (w === "Sat") return `kiak_sat_${n}`;
  if (w === "Sun") return `kiak_sun_${n}`;
  return `kiak_ayam_${n}`;
}

export function katamarsPath(ref: KatamarsRef | null): string | null {
  if (!ref) return null;
  switch (ref.kind) {
    case "ayam":
      return `ayam/${ref.month}/${ref.day}`;
    case "a7ad":
      return `a7ad/${ref.month}/${ref.n}`;
    case "lent":
      return `lent/${ref.n}`;
    case "fifty":
      return `fifty/${ref.n}`;
    case "younan":
      return `younan/${ref.n}`;
  }
}

/**
 * The liturgical day of a date: the variant key the books are looked up by, the label, and the
 * katamars reading. Its numbered steps are a precedence ladder: an earlier season or feast wins,
 * and later steps build on the key and label earlier ones left, so they stay in one function and
 * in this order.
 *
 * Local names: D, M the Coptic day and month (M 1 Thout … 13 Nasie); W the weekday ("Sun" …);
 * n the date's day number; e Easter's day number and ls the first day of Great Lent's; leap a
 * Coptic year divisible by 4 (the Nativity then on 28 Kiahk); anBl after the Nativity and before
 * Lent; K the day within a season as the katamars counts it (Lent's Saturday before the fast
 * is 1, Easter Monday is 2).
 *
 * Words in the keys: sanwy the annual days (days2_fetar Monday, Tuesday and Thursday; others
 * Wednesday and Friday; sun_1 a Sunday between the Nativity and Lent, sun_2 any other); 29 the
 * monthly commemoration on the 29th; soom a fast (stmary the Virgin's, kber Great Lent with its
 * week, Younah Jonah's, melad the Nativity's in Hator and Kiahk); Kabir_Sun_refaa the Sunday
 * before Lent; gomaa_ketam the first Monday of Lent and the Friday that closes it; Sabt_azzr
 * Lazarus Saturday; a7d_shaaneen Palm Sunday; 7ames_el_ahd Covenant Thursday; gomaa_azema Good
 * Friday; kyama Easter; fifty, before_soud, soud (the Ascension), before_helol,
 * helol (Pentecost) the fifty days; masr_ the Entry into Egypt on 24 Pashons; rosol the
 * Apostles' fast and eid_rosol their feast; barmoon a paramoun (lastday its eve, sat and sun its
 * weekend); eid a feast (melad the Nativity, beshara the Annunciation, tagali the
 * Transfiguration, gotas the Epiphany, 7etan the Circumcision); jesus_hakal the Entry into the
 * Temple. Katamars references: ayam M/D a weekday reading, a7ad M/n the n-th Sunday of the
 * month, lent K, fifty K, younan K.
 */
export function resolveLiturgicalDay(date: CalendarDate): LiturgicalDay {
  const ctx = dayContextOf(date);
  const { d: D, m: M } = ctx.c;
  const W = ctx.wd;
  const n = dayNumber(date);
  const e = dayNumber(ctx.e);
  const ls = dayNumber(ctx.lentStart);
  const leap = ctx.c.y % 4 === 0;
  const anBl = ctx.afterNativity && ctx.beforeLent;
  const day = (key: string, label: string, katamars: KatamarsRef | null): LiturgicalDay => ({
    key,
    label,
    katamars,
  });

  // 1. Key by weekday.
  let key =
    W === "Sat"
      ? "sanwy_sat"
      : W === "Sun"
        ? "sanwy_sun"
        : W === "Wed" || W === "Fri"
          ? "sanwy_others"
          : "sanwy_days2_fetar";
  let label = "";

  // 2. The Virgin's fast, 1-16 Mesra.
  if (M === 12 && D >= 1 && D <= 16) {
    const mesraLabel =
      D === 1
        ? STMARY_FAST_FIRST_LABEL
        : D === 13
          ? TRANSFIGURATION_LABEL
          : D === 16
            ? STMARY_ASSUMPTION_LABEL
            : STMARY_FAST_LABEL;
    if (D === 13) return day("eid_tagali", mesraLabel, ayam(12, 13));
    if (W === "Sun") return day("soom_stmary_sun", mesraLabel, a7ad(12, weekOfMonth(D, 3)));
    return day(W === "Sat" ? "soom_stmary_sat" : "soom_stmary", mesraLabel, ayam(12, D));
  }

  // 3. Easter Sunday.
  if (n === e) return day("kyama", "عيد القيامة المجيد", { kind: "fifty", n: 1 });

  // 4. Jonah's fast, E-69 (Monday) to E-66 (Thursday).
  if (n >= e - 69 && n <= e - 66) {
    if (M === 6 && D === 8) return day("jesus_hakal", PRESENTATION, ayam(6, 8));
    return day(`soom_Younah_${W}`, W === "Thu" ? "فصح يونان" : "صوم يونان", {
      kind: "younan",
      n: 1 + n - (e - 69),
    });
  }

  // 5. Adjustments that later steps may build on.
  if (M === 7 && D === 29) {
    label = ANNUNCIATION;
    key = W === "Sun" ? "eid_beshara_sun" : "eid_beshara";
  }
  if (key === "sanwy_sun") key = anBl ? "sanwy_sun_1" : "sanwy_sun_2";
  if (D === 29 && M !== 5 && M !== 6) {
    key = W === "Sun" ? (anBl ? "29_sun_1" : "29_sun_2") : "29";
  }

  // 6. Great Lent with Holy Week, LS <= date < E.
  if (n >= ls && n < e) {
    const K = 1 + n - ls;
    if (K < 50 && M === 7 && D === 29) return day("eid_beshara", ANNUNCIATION, lent(60));
    if (K < 49 && M === 7 && D === 10) return day("elSaleb", "عيد الصليب", lent(61));
    const lw = LENT_WEEKDAY_NAMES[W];
    switch (K) {
      case 1:
        return day(key, "سبت رفاع الصوم الكبير", lent(1));
      case 2:
        if (M === 6 && D === 8) return day("jesus_hakal", PRESENTATION, ayam(6, 8));
        return day("Kabir_Sun_refaa", "أحد رفاع الصوم الكبير", lent(2));
      case 3:
        return day("gomaa_ketam", `يوم ${lw} من الأسبوع الأول من الصوم الكبير الكنوز`, lent(3));
      case 9:
        return day("soom_kber_week1_sat_sun", "أحد الكنوز من الصوم الكبير", lent(9));
      case 16:
        return day("soom_kber_week2_sat_sun", "أحد التجربة من الصوم الكبير", lent(16));
      case 23:
        return day("soom_kber_week3_sat_sun", "أحد الابن الضال من الصوم الكبير", lent(23));
      case 30:
        return day("soom_kber_week4_sat_sun", "أحد السامرية من الصوم الكبير", lent(30));
      case 37:
        return day("soom_kber_week5_sat_sun", "أحد المخلع من الصوم الكبير", lent(37));
      case 44:
        return day("soom_kber_week6_sat_sun", "أحد التناصير أو المولود أعمى من الصوم الكبير", lent(44));
      case 49:
        return day("gomaa_ketam", "جمعة ختام الصوم", lent(49));
      case 50:
        return day("Sabt_azzr", "سبت العازر", lent(50));
      case 51:
        return day("a7d_shaaneen", "أحد الشعانين من الصوم الكبير", lent(51));
      case 52:
        return day(key, "الاثنين من البصخة المقدسة", null);
      case 53:
        return day(key, "الثلاثاء من البصخة المقدسة", null);
      case 54:
        return day(key, "الأربعاء من البصخة المقدسة", null);
      case 55:
        return day("7ames_el_ahd", "خميس العهد", lent(55));
      case 56:
        return day("gomaa_azema", "الجمعة العظيمة", null);
      case 57:
        return day(`sabt_farah_${W}`, "سبت الفرح", lent(57));
    }
    const weekend = W === "Sat" || W === "Sun";
    const row = LENT_WEEK_TABLE.find((r) => K >= r.from && K <= r.to);
    if (row) {
      return day(
        weekend ? `soom_kber_week${row.week}_sat_sun` : `soom_kber_week${row.week}`,
        `يوم ${lw} من الأسبوع ${row.text}`,
        lent(K),
      );
    }
    // K 45-48
    return day("soom_kber_week6", `يوم ${lw} من الأسبوع السابع من الصوم الكبير الشعانين`, lent(K));
  }

  // 7. The fifty days, E+1 to E+49.
  if (n >= e + 1 && n <= e + 49) {
    const K = 2 + n - (e + 1);
    const fifty: KatamarsRef = { kind: "fifty", n: K };
    if (K === 40) return day("soud", "عيد الصعود", fifty);
    if (K === 50) return day("helol", "عيد حلول الروح القدس", fifty);
    const egypt = M === 9 && D === 24;
    const k = K < 40 ? "before_soud" : "before_helol";
    return day(egypt ? `masr_${k}` : k, "الخمسين المقدسة", fifty);
  }

  // 8. 24 Pashons.
  if (M === 9 && D === 24) {
    return day(
      W === "Sun" ? "jesus_inside_egypt_sun" : "jesus_inside_egypt",
      "عيد دخول السيد المسيح أرض مصر",
      ayam(9, 24),
    );
  }

  // 9. The Apostles' fast, E+50 to E+99.
  if (n >= e + 50 && n <= e + 99) {
    if (M < 11 || (M === 11 && D <= 4)) {
      key = W === "Sat" ? "rosol_sat" : W === "Sun" ? "rosol_sun" : "rosol_days";
    } else if (M === 11 && D === 5) {
      key = W === "Sun" ? "eid_rosol_sun" : "eid_rosol_days";
    }
  }

  // 10. The Nativity.
  if (M === 4) {
    if (leap) {
      if (D === 27) return day("barmoon_melad_lastday", NATIVITY_PARAMOUN, ayam(4, 28));
      if (D === 28 || D === 29) return day("eid_melad", NATIVITY, ayam(4, 29));
      if ((D === 25 || D === 26) && W === "Fri") return day("barmoon_melad", NATIVITY_PARAMOUN, ayam(4, 28));
      if (D === 26 && W === "Sat") return day("barmoon_melad_sat", NATIVITY_PARAMOUN, ayam(4, 28));
    }
    if (D === 28 && (W === "Tue" || W === "Wed" || W === "Thu" || W === "Fri"))
      return day("barmoon_melad_lastday", NATIVITY_PARAMOUN, ayam(4, 28));
    if (D === 30 && W === "Sun") return day("eid_melad_after", NATIVITY_SECOND, ayam(4, 30));
    if (D === 27 && W === "Fri") return day("barmoon_melad", NATIVITY_PARAMOUN, ayam(4, 28));
    if (D === 28 && W === "Sat") return day("barmoon_melad_lastday", NATIVITY_PARAMOUN, ayam(4, 28));
    if (D === 29 && W === "Sun") return day("eid_melad", NATIVITY, ayam(4, 29));
    if (D === 26 && W === "Fri") return day("barmoon_melad", NATIVITY_PARAMOUN, ayam(4, 28));
    if (D === 27 && W === "Sat") return day("barmoon_melad_sat", NATIVITY_PARAMOUN, ayam(4, 28));
    if (D === 28 && W === "Sun") return day("barmoon_melad_lastday_sun", NATIVITY_PARAMOUN, ayam(4, 28));
  }

  // 11. The weeks of Kiahk (Hator and Kiahk), no return.
  const F = M === 3 || M === 4 ? kiahkFirstWeekday(ctx.c.y) : null;
  if (F && M === 4) {
    const week = kiahkWeek(D, F, leap ? 27 : 28);
    if (week !== null) key = kiahkDayKey(week, W);
  } else if (F && M === 3) {
    if ((F === "Mon" && D === 30) || (F === "Tue" && leap && (D === 29 || D === 30))) {
      key = kiahkDayKey(1, W);
    } else if (D >= 16) {
      key = W === "Sat" ? "hator_soom_melad_sat" : W === "Sun" ? "hator_soom_melad_sun" : "hator_soom_melad_others";
    }
  }

  // 12. The paramoun of the Epiphany.
  if (M === 5) {
    const gotas = (k: string) => day(k, "برمون عيد الغطاس", ayam(5, 10));
    if (D === 10 && W === "Fri") return gotas("barmoon_gotas_lastday");
    if (D === 9 && W === "Fri") return gotas("barmoon_gotas");
    if (D === 10 && W === "Sat") return gotas("barmoon_gotas_lastday");
    if (D === 8 && W === "Fri") return gotas("barmoon_gotas");
    if (D === 9 && W === "Sat") return gotas("barmoon_gotas_sat");
    if (D === 10 && W === "Sun") return gotas("barmoon_gotas_lastday_sun");
  }

  // 13. Thout: Nayrouz and the Cross.
  if (M === 1 && D <= 16) {
    const nayrouzLabel = D === 1 ? NAYROUZ_LABEL : NAYROUZ_DAYS_LABEL;
    if (W === "Sun")
      return day(D === 1 ? "nayrooz_sun" : "nayrooz_sun_after", nayrouzLabel, a7ad(1, weekOfMonth(D, 3)));
    return day(D === 1 ? "nayrooz" : "nayrooz_after", nayrouzLabel, ayam(1, D));
  }
  if (M === 1 && D >= 17 && D <= 19) {
    return day(D === 17 ? "elSaleb" : "elSaleb_after", "عيد الصليب", ayam(1, D));
  }

  // 14. Remaining Sundays.
  if (W === "Sun") {
    if (M === 5 && D === 6) return day("eid_7etan", "عيد الختان", ayam(5, 6));
    if (M === 5 && D === 11) return day("eid_gotas", "عيد الغطاس", ayam(5, 11));
    if (M === 5 && D === 12) return day("eid_gotas_second_day", "ثاني أيام عيد الغطاس", ayam(5, 12));
    if (M === 5 && D === 13) return day("ors_kana_elgalel", "عرس قانا الجليل", ayam(5, 13));
    if (M === 6 && D === 8) return day("jesus_hakal", PRESENTATION, ayam(6, 8));
    if (M === 7 && D === 10) return day("elSaleb", CROSS_APPEARANCE, ayam(7, 10));
    if (D === 29 && M !== 4 && M !== 5) {
      return day("eid_beshara_sun", M === 7 ? ANNUNCIATION : "تذكار عيد البشارة", lent(60));
    }
    if (M === 5 && D <= 5) key = "eid_melad_after";
    if (M === 1 && D === 22) return day(key, "", a7ad(1, 3));
    const sunday = weekOfMonth(D, 5);
    const fk = kiahkFirstWeekday(ctx.c.y);
    if (fk === "Mon" && (M === 3 || M === 4)) {
      if (M === 3 && D === 30) return day(key, "قطمارس الآحاد الأسبوع الأول", a7ad(4, 1));
      if (M === 4 && (D === 7 || D === 14 || D === 21)) {
        const w = D / 7 + 1;
        return day(key, `قطمارس الآحاد ${SUNDAY_WEEK_NAMES[w - 1]}`, a7ad(4, w));
      }
    }
    if (fk === "Tue" && leap && (M === 3 || M === 4)) {
      if (M === 4 && (D === 6 || D === 13 || D === 20)) {
        const w = (D + 1) / 7 + 1;
        return day(key, `قطمارس الآحاد ${SUNDAY_WEEK_NAMES[w - 1]}`, a7ad(4, w));
      }
      return day(key, "", a7ad(M, sunday));
    }
    return day(key, `قطمارس الآحاد ${SUNDAY_WEEK_NAMES[sunday - 1]}`, a7ad(M, sunday));
  }

  // 15. Remaining weekdays.
  if (M === 4 && D === 29) return day("eid_melad", NATIVITY, ayam(4, 29));
  if (M === 4 && D === 28) {
    key = "barmoon_melad_lastday";
    label = NATIVITY_PARAMOUN;
  } else if (M === 4 && D === 30) {
    key = "eid_melad_after";
    label = NATIVITY_SECOND;
  } else if (M === 5 && D <= 5) {
    key = "eid_melad_after";
    label = "";
  } else if (M === 5 && D === 6) {
    key = "eid_7etan";
    label = "عيد الختان";
  } else if (M === 5 && D === 11) {
    key = "eid_gotas";
    label = "عيد الغطاس";
  } else if (M === 5 && D === 12) {
    key = "eid_gotas_second_day";
    label = "ثاني أيام عيد الغطاس";
  } else if (M === 5 && D === 10) {
    key = "barmoon_gotas_lastday";
    label = "برمون عيد الغطاس";
  } else if (M === 5 && D === 13) {
    key = "ors_kana_elgalel";
    label = "عرس قانا الجليل";
  } else if (M === 5 && D === 21) {
    label = "تذكار نياحة السيدة العذراء";
  } else if (M === 6 && D === 8) {
    key = "jesus_hakal";
    label = PRESENTATION;
  } else if (M === 7 && D === 10) {
    key = "elSaleb";
    label = CROSS_APPEARANCE;
  } else if (M === 7 && D === 29) {
    key = "eid_beshara";
    label = ANNUNCIATION;
  } else if (M === 3 && D === 16) {
    label = "بدء صوم الميلاد المجيد";
  } else if ((M === 3 && D >= 17) || (M === 4 && D <= 27)) {
    label = "صوم الميلاد";
  } else {
    label = "قطمارس الأيام";
  }
  if (D === 29 && M !== 5 && M !== 6) key = "29";
  return day(key, label, ayam(M, D));
}

/** Day number of the fifty days (2 = Easter Monday … 50 = Pentecost), or null. */
function fiftyDay(date: CalendarDate, easter: CalendarDate): number | null {
  const since = dayNumber(date) - dayNumber(addDays(easter, 1));
  return since >= 0 && since <= 48 ? since + 2 : null;
}

export function synaxariumDay(date: CalendarDate): SynaxariumDay {
  const ctx = dayContextOf(date);
  if (dayNumber(date) === dayNumber(ctx.e)) return { special: "kyama" };
  const K = fiftyDay(date, ctx.e);
  if (K === 40) return { special: "soud" };
  if (K === 50) return { special: "helol" };
  return { month: ctx.c.m, day: ctx.c.d };
}

export function synaxariumKey(date: CalendarDate): string {
  const s = synaxariumDay(date);
  return "special" in s ? s.special : `${s.month}/${s.day}`;
}

export function litanySeason(date: CalendarDate): LitanySeason {
  const c = dayContextOf(date).c;
  const v = c.m * 100 + c.d;
  if (v >= 210 && v <= 510) return "zoro3";
  if (v >= 511 && v <= 1011) return "ahweya";
  return "meyah";
}
