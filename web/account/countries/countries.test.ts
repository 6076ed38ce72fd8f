import { describe, expect, it } from "vitest";
import { COUNTRIES, countryByCode, searchCountries } from ".";

const codes = (q: string) => searchCountries(q).map((c) => c.code);

describe("countries", () => {
  it("holds 245 distinct rows with the fixed ends, rows and flags", () => {
    expect(COUNTRIES).toHaveLength(245);
    expect(new Set(COUNTRIES.map((c) => c.code)).size).toBe(245);
    expect(COUNTRIES[0]).toMatchObject({ code: "ET", ar: "أثيوبيا", en: "Ethiopia" });
    expect(COUNTRIES.at(-1)).toMatchObject({ code: "HK", ar: "هونغ كونغ س.", en: "Hong Kong S.A.R." });
    for (const [code, ar, en] of [
      ["EG", "مصر", "Egypt"],
      ["PS", "فلسطين", "Palestine"],
      ["XK", "كوسوفو", "Kosovo"],
      ["MO", "ماكاو س.", "Macau S.A.R."],
    ])
      expect(countryByCode(code)).toMatchObject({ ar, en });
    for (const gone of ["AQ", "BV", "HM", "IL", "UM"]) expect(countryByCode(gone)).toBeUndefined();
    expect(countryByCode("eg")?.flag).toBe("🇪🇬");
    expect(countryByCode("")).toBeUndefined();
    for (const c of COUNTRIES) expect(c.ar).not.toBe(c.code);
  });

  it.each([
    ["اسبانيا", ["ES"]],
    ["eg", ["BA", "ME", "SN", "EG"]],
    ["   ", COUNTRIES.map((c) => c.code)],
    ["EGYPT", ["EG"]],
    ["مصر", ["EG"]],
    ["zz-none", []],
  ])("search %j", (q, want) => {
    expect(codes(q)).toEqual(want);
  });
});
