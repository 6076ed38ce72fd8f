// Writes web/services/countries.ts once from the platform's region names (Intl.DisplayNames);
// the six rows whose names the program fixes are written as given. Run: node tools/account/countries.mjs
import { writeFileSync } from "node:fs";
import { join } from "node:path";

const ORDER =
  `ET AZ IO AM AW ER ES AU EE AF AR JO SZ TF EC AE AL BH BR PT BA GA ME DZ CZ DK CV SV SN SD SE EH SO CN IQ VA PM VC CM CG KW DE MA MX SA GB NO AT NE IN US JP YE GR AG AD ID AO AI UY UZ UG UA IR IE IS IT PG PY PK PW BB BM BN BE BG BZ BD PA BJ BT BW PR BF BI PL BO PF BQ PE BY TH TW TM TT TD CL TZ TG TV TK TN TO TL JM GI AX TC BS KM MV SJ SB FO FK FJ VG VI KY CC MH MP WF PN CX NF RE CF DO CD ZA SS GS GE DJ JE DM TR IM RW RU RO ZM ZW WS AS BL MF SM KN LC SH ST LK SK SI SG SY SR CH SL SC SX MK RS TJ OM GM GH GD GL GT GP GU GF GY GG GN GQ GW VU FR PS VE FI VN PH CY QA KG KZ NC HR KH CA CU CI CW KR KP CR XK CK CO KI KE LV LA LB LU LY LR LT LI LS MQ MO MT ML MY YT MG EG MW MN MR MU MZ MD MC MS MM FM NA NR NP NG NI NU NZ HT HN HU NL HK`.split(
    /\s+/,
  );
const FIXED = {
  ET: ["أثيوبيا", "Ethiopia"],
  EG: ["مصر", "Egypt"],
  PS: ["فلسطين", "Palestine"],
  XK: ["كوسوفو", "Kosovo"],
  HK: ["هونغ كونغ س.", "Hong Kong S.A.R."],
  MO: ["ماكاو س.", "Macau S.A.R."],
};
const ar = new Intl.DisplayNames(["ar"], { type: "region" });
const en = new Intl.DisplayNames(["en"], { type: "region" });
const flag = (code) => String.fromCodePoint(...[...code].map((c) => 0x1f1e6 + c.charCodeAt(0) - 65));

if (ORDER.length !== 245 || new Set(ORDER).size !== 245)
  throw new Error(`expected 245 distinct codes, got ${ORDER.length}`);
const rows = ORDER.map((code) => {
  const [a, e] = FIXED[code] ?? [ar.of(code), en.of(code)];
  if (!a || !e || a === code || e === code) throw new Error(`no region name for ${code}`);
  return `  { code: ${JSON.stringify(code)}, ar: ${JSON.stringify(a)}, en: ${JSON.stringify(e)}, flag: ${JSON.stringify(flag(code))} },`;
});
const out = `// Generated once by tools/account/countries.mjs from the platform's region names; checked in.
export interface Country {
  code: string;
  ar: string;
  en: string;
  flag: string;
}

export const COUNTRIES: readonly Country[] = [
${rows.join("\n")}
];
`;
writeFileSync(join(import.meta.dirname, "../../web/services/countries.ts"), out);
console.log(`wrote ${rows.length} rows`);
