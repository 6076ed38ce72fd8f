// Variant keys of the morning service ("baker") and the psalmody: which variant
// of those two books is read on a day, and the column key of the saints'
// doxologies and bells. Built on the same calendar as the resolver but with
// rules of their own; some keys hold a space or an odd spelling ("thus",
// "sat nour") and must stay exactly so, since the library is keyed by them.

import { type CalendarDate, dayContextOf, dayNumber, kiahkFirstWeekday, type WeekdayKey } from "./calendar";
import { kiahkWeek } from "./liturgicalDay";

export type VariantContext = "baker" | "psalmody";

export function kiahkVariantKey(n: number, w: WeekdayKey): string {
  return `kiak_${n}_${w === "Thu" ? "thus" : w.toLowerCase()}`;
}

/**
 * The variant key of a date in one of the two books. Its numbered steps are a precedence ladder as
 * the resolver's are: an earlier step wins and later ones build on `p` as earlier ones left it, so
 * they stay in one function and in this order.
 */
export function variantKeyFor(date: CalendarDate, context: VariantContext): string {
  const baker = context === "baker";
  const ctx = dayContextOf(date);
  const { d: D, m: M } = ctx.c;
  const W = ctx.wd;
  const w = W.toLowerCase();
  const sun = W === "Sun";
  const n = dayNumber(date);
  const e = dayNumber(ctx.e);
  const ls = dayNumber(ctx.lentStart);
  const leap = ctx.c.y % 4 === 0;
  let p = sun ? "sanwy_sun_1" : `sanwy_${w}`;

  // 1. Easter Sunday.
  if (n === e) return "kyama_sun";

  // 2. Jonah's fast.
  if (n >= e - 69 && n <= e - 66) return M === 6 && D === 8 ? p : `soom_Younah_${w}`;

  // 3. Adjustments of p.
  if (M === 7 && D === 29) p = `eid_beshara_${w}`;
  if (D === 29 && (!baker || (M !== 5 && M !== 6))) {
    p = sun ? (ctx.afterNativity && ctx.beforeLent ? "29_sun_1" : "29_sun_2") : `29_${w}`;
  }

  // 4. Great Lent.
  if (n >= ls && n < e) {
    const K = 1 + n - ls;
    if (K < 49 && M === 7 && D === 29 && n < e - 9) return `eid_beshara_${w}`;
    if (K < 49 && M === 7 && D === 10) return `elSaleb_${w}`;
    if (K === 1) return p;
    if (K === 2) return M === 6 && D === 8 ? `jesus_hakal_${w}` : p;
    if (K === 3) return "soom_mon_refaa";
    if (baker) {
      if (K === 9 || K === 16 || K === 23 || K === 30 || K === 37 || K === 44) return "soom_kber_week1_sun";
      if (K === 49) return "Soom_Friday_khetam";
      if (K === 50) return "Sabt_azzr";
      if (K === 51) return "a7d_shaaneen";
      if (K === 55) return "thurs ahd";
      if (K === 57) return "sat nour";
      return `soom_kber_${w}`;
    }
    const lentSundays: Record<number, string> = {
      9: "soom_kber_week1_sun",
      16: "soom_kber_week2_sun",
      23: "soom_kber_week3_sun",
      30: "soom_kber_week4_sun",
      37: "soom_kber_week5_sun",
      44: "soom_kber_week6_sun",
      49: "Soom_Friday_khetam",
      50: "Sabt_azzr",
      51: "a7d_shaaneen",
    };
    return lentSundays[K] ?? `soom_kber_${w}`;
  }

  // 5. The fifty days.
  if (n >= e + 1 && n <= e + 49) {
    const K = 2 + n - (e + 1);
    const egypt = M === 9 && D === 24;
    if (baker) {
      if (egypt) {
        if (K > 39) return W === "Sat" ? "masr_50_sat_after 39" : "masr_50_days_after 39";
        return W === "Sat" ? "masr_50_sat" : "masr_50_days";
      }
      if (K === 2) return "sham_nessim";
      if (K === 8) return "sun_toma";
      if (K === 15) return "kyama_sun_2";
      if (K === 7 || K === 14 || K === 21 || K === 28 || K === 35) return "sats_50";
      if (K === 40) return "soud";
      if (K === 50) return "helol";
      return K > 40 ? `soud_${w}` : "kyama_mon";
    }
    if (egypt) return `masr_50_${w}`;
    const fiftyKeys: Record<number, string> = {
      2: "sham_nessim",
      8: "sun_toma",
      15: "kyama_sun_2",
      22: "kyama_sun_3",
      29: "kyama_sun_4",
      36: "kyama_sun_5",
      43: "kyama_sun_6",
      40: "soud",
      50: "helol",
    };
    return fiftyKeys[K] ?? (K > 40 ? `soud_${w}` : `kyama_${w}`);
  }

  // 6. 24 Pashons.
  if (M === 9 && D === 24) return `jesus_inside_egypt_${w}`;

  // 7. The Apostles' fast.
  if (n >= e + 50 && n <= e + 99) {
    if (M < 11 || (M === 11 && D <= 4)) return `rosol_soom_${w}`;
    if (M === 11 && D === 5) return `rosol_${w}`;
  }

  // 8. The Nativity.
  let L = 28;
  if (M === 4) {
    if (leap) {
      if (D === 27) return `barmoon_melad_${w}`;
      if (D === 28 || D === 29) return `eid_melad_${w}`;
      if (((D === 26 || D === 25) && W === "Fri") || (D === 26 && W === "Sat")) return `barmoon_melad_${w}`;
      L = 27;
    }
    if (D === 28 && W === "Fri") return `barmoon_melad_${w}`;
    if (baker && D === 30 && sun) return `eid_melad_after_${w}`;
    if ((D === 27 && W === "Fri") || (D === 28 && W === "Sat")) return `barmoon_melad_${w}`;
    if (D === 29 && sun) return `eid_melad_${w}`;
    if ((D === 26 && W === "Fri") || (D === 27 && W === "Sat") || (D === 28 && sun)) return `barmoon_melad_${w}`;
  }

  // 9. The weeks of Kiahk (baker only).
  const F = kiahkFirstWeekday(ctx.c.y);
  if (baker) {
    if (M === 3 && ((F === "Mon" && D === 30) || (F === "Tue" && (D === 29 || D === 30)))) {
      return kiahkVariantKey(1, W);
    }
    if (M === 4) {
      const week = kiahkWeek(D, F, L);
      if (week !== null) return kiahkVariantKey(week, W);
    }
  }

  // 10. The paramoun of the Epiphany.
  if (
    M === 5 &&
    ((D === 10 && (W === "Fri" || W === "Sat" || sun)) ||
      (D === 9 && (W === "Fri" || W === "Sat")) ||
      (D === 8 && W === "Fri"))
  ) {
    return `barmoon_gotas_${w}`;
  }

  // 11. Thout.
  if (M === 1 && D <= 16) return `nayrooz_${w}`;
  if (M === 1 && D >= 17 && D <= 19) return `elSaleb_${w}`;

  // 12. Sundays.
  if (sun) {
    if (M === 5 && D === 6) return `eid_7etan_${w}`;
    if (M === 5 && D === 11) return `eid_gotas_${w}`;
    if (baker && M === 5 && D === 12) return `eid_after_gotas_${w}`;
    if (M === 5 && D === 13) return `ors_kana_elgalel_${w}`;
    if (!(M === 12 && D === 13)) {
      if (M === 6 && D === 8) return p;
      if (M === 7 && D === 10) return `elSaleb_${w}`;
      if (M === 7 && D === 29) return "eid_beshara_sun";
      if (baker && M === 5 && D <= 5) return `eid_melad_after_${w}`;
      if (F === "Mon" && ((M === 3 && D === 30) || (M === 4 && (D === 7 || D === 14 || D === 21)))) return p;
      if (F === "Tue" && ((M === 3 && D === 29) || (M === 4 && (D === 6 || D === 13 || D === 20)))) return p;
      if (M === 1 && D === 22) return p;
      if (M === 1 && D === 29) return "sanwy_sun_2";
    }
  }

  // 13. All remaining days.
  if (M === 4 && D === 29) return `eid_melad_${w}`;
  if (baker) {
    const feast = bakerFeastKey(M, D, w);
    if (feast) p = feast;
    if (D === 29 && M !== 5 && M !== 6 && !sun) p = `29_${w}`;
    return p;
  }
  if (!(M === 4 && D === 28)) {
    const feast = psalmodyFeastKey(M, D, w);
    if (feast) p = feast;
    if (D === 29 && !sun) p = `29_${w}`;
  }
  return p;
}

function bakerFeastKey(M: number, D: number, w: string): string | null {
  if (M === 4 && D === 28) return `barmoon_melad_${w}`;
  if (M === 4 && D === 30) return `eid_melad_after_${w}`;
  if (M === 5 && D <= 5) return `eid_melad_after_${w}`;
  if (M === 5 && D === 6) return `eid_7etan_${w}`;
  if (M === 5 && D === 11) return `eid_gotas_${w}`;
  if (M === 5 && D === 12) return `eid_after_gotas_${w}`;
  if (M === 5 && D === 10) return `barmoon_gotas_${w}`;
  if (M === 5 && D === 13) return `ors_kana_elgalel_${w}`;
  if (M === 6 && D === 8) return `jesus_hakal_${w}`;
  if (M === 7 && D === 10) return `elSaleb_${w}`;
  if (M === 12 && D === 13) return `tagali_${w}`;
  return null;
}

function psalmodyFeastKey(M: number, D: number, w: string): string | null {
  if (M === 4 && D === 30) return `eid_melad_${w}`;
  if (M === 5 && D <= 5) return `eid_melad_${w}`;
  if (M === 5 && D === 6) return `eid_7etan_${w}`;
  if (M === 5 && (D === 11 || D === 12)) return `eid_gotas_${w}`;
  if (M === 5 && D === 10) return `barmoon_gotas_${w}`;
  if (M === 5 && D === 13) return `ors_kana_elgalel_${w}`;
  if (M === 6 && D === 8) return `jesus_hakal_${w}`;
  if (M === 7 && D === 10) return `elSaleb_${w}`;
  if (M === 12 && D === 13) return `tagali_${w}`;
  return null;
}

export function bakerVariantKey(date: CalendarDate): string {
  return variantKeyFor(date, "baker");
}

export function psalmodyVariantKey(date: CalendarDate): string {
  return variantKeyFor(date, "psalmody");
}
