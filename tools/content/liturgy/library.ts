// The liturgy library's tree and its books other than the katamars. Bible text is
// real (Van Dyck and KJV); everything marked SAMPLE is stand-in text that holds
// the record layouts and the day rules until the real books are typed in.
import { dateFromDayNumber, dayNumber } from "../../../web/content/calendar";
import { resolveLiturgicalDay } from "../../../web/content/liturgicalDay";
import type {
  LiturgyLibrary,
  LiturgyPartRef,
  LiturgySaint,
  LiturgyTreeNode,
  LiturgyVariant,
  SynaxariumEntry,
} from "../../../web/content/liturgy";
import { bakerVariantKey, psalmodyVariantKey } from "../../../web/content/variantKeys";
import { arabicNumber, type Bible, passageCitation, passageRows, psalmFromSeptuagint, type Row } from "./bible";

export const SAMPLE = "نص تجريبي";
const sample = (text: string): Row => [`${text} (${SAMPLE})`, "", "", `${text.length > 0 ? "Sample text" : ""}`];

const COPTIC_MONTHS = [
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

// Short traditional responses with their Coptic (Unicode Coptic), Coptic in Arabic letters and English.
export const RESPONSES: Record<string, Row> = {
  amen: ["آمين", "Ⲁⲙⲏⲛ", "آمين", "Amen"],
  kyrie: ["يارب ارحم", "Ⲕⲩⲣⲓⲉ ⲉⲗⲉⲏⲥⲟⲛ", "كيريي ليسون", "Lord have mercy"],
  peace: ["السلام لجميعكم", "Ⲓⲣⲏⲛⲏ ⲡⲁⲥⲓ", "إيريني باسي", "Peace be with all"],
  spirit: ["ومع روحك أيضًا", "Ⲕⲉ ⲧⲱ ⲡⲛⲉⲩⲙⲁⲧⲓ ⲥⲟⲩ", "كي تو إبنيفماتي سو", "And with your spirit"],
  pray: ["صلوا", "Ⲡⲣⲟⲥⲉⲩⲝⲁⲥⲑⲉ", "إبروس إفكساسثي", "Pray"],
  risen: ["المسيح قام", "Ⲡⲓⲭⲣⲓⲥⲧⲟⲥ ⲁϥⲧⲱⲛϥ", "بي إخرستوس آفتونف", "Christ is risen"],
  truly: ["بالحقيقة قام", "Ⲁⲗⲏⲑⲱⲥ ⲁϥⲧⲱⲛϥ", "أليثوس آفتونف", "Truly He is risen"],
  alleluia: ["هلليلويا", "Ⲁⲗⲗⲏⲗⲟⲩⲓⲁ", "الليلويا", "Alleluia"],
  glory: [
    "المجد للآب والابن والروح القدس",
    "Ⲇⲟⲝⲁ Ⲡⲁⲧⲣⲓ ⲕⲉ Ⲩⲓⲱ ⲕⲉ ⲁⲅⲓⲱ Ⲡⲛⲉⲩⲙⲁⲧⲓ",
    "ذوكصا باتري كي إيو كي آجيو إبنيفماتي",
    "Glory be to the Father and the Son and the Holy Spirit",
  ],
};

function sampleWithResponses(title: string, count: number): Row[] {
  const rows: Row[] = [];
  for (let i = 1; i <= count; i++) {
    rows.push(sample(`${title} - المقطع ${arabicNumber(i)}`));
    rows.push(i % 2 ? RESPONSES.kyrie : RESPONSES.amen);
  }
  return rows;
}

// ---- Day keys over two centuries ----------------------------------------------

interface YearKeys {
  baker: Set<string>;
  psalmody: Set<string>;
  days: Set<string>;
}

function collectKeys(): YearKeys {
  const keys: YearKeys = { baker: new Set(), psalmody: new Set(), days: new Set() };
  for (let n = dayNumber({ y: 1900, m: 1, d: 1 }); n <= dayNumber({ y: 2099, m: 12, d: 31 }); n++) {
    const date = dateFromDayNumber(n);
    keys.baker.add(bakerVariantKey(date).toLowerCase());
    keys.psalmody.add(psalmodyVariantKey(date).toLowerCase());
    keys.days.add(resolveLiturgicalDay(date).key);
  }
  return keys;
}

/** Season of a variant key or day key: which variant of a book is read. */
export function seasonOf(key: string): string {
  const k = key.toLowerCase();
  const rules: Array<[RegExp, string]> = [
    [/^(kyama|sham_nessim|sun_toma|sats_50|before_soud|before_helol|masr_before|masr_50)/, "fifty"],
    [/^(soud|helol)/, "pentecost"],
    [/^(soom_younah)/, "jonah"],
    [/^(thurs ahd|7ames_el_ahd|sat nour|sabt_farah|gomaa_azema|a7d_shaaneen|sabt_azzr)/, "holyweek"],
    [/^(soom_kber|soom_friday_khetam|soom_mon_refaa|kabir_sun_refaa|gomaa_ketam)/, "lent"],
    [/^(kiak_|hator_soom_melad)/, "kiahk"],
    [/^(barmoon_melad|eid_melad)/, "nativity"],
    [/^(barmoon_gotas|eid_gotas|eid_after_gotas|eid_7etan|ors_kana)/, "epiphany"],
    [/^(nayrooz)/, "nayrouz"],
    [/^(elsaleb)/, "cross"],
    [/^(rosol|eid_rosol)/, "apostles"],
    [/^(soom_stmary|eid_tagali|tagali)/, "stmary"],
    [/^(eid_beshara|jesus_hakal|jesus_inside_egypt)/, "lordfeast"],
    [/^29/, "twentyninth"],
  ];
  return rules.find(([re]) => re.test(k))?.[1] ?? "annual";
}

const SEASON_NAMES: Record<string, string> = {
  annual: "السنوي",
  fifty: "الخماسين المقدسة",
  pentecost: "الصعود والعنصرة",
  jonah: "صوم يونان",
  holyweek: "أسبوع الآلام",
  lent: "الصوم الكبير",
  kiahk: "شهر كيهك",
  nativity: "عيد الميلاد",
  epiphany: "عيد الغطاس",
  nayrouz: "عيد النيروز",
  cross: "عيد الصليب",
  apostles: "صوم الرسل",
  stmary: "صوم السيدة العذراء",
  lordfeast: "الأعياد السيدية",
  twentyninth: "تذكار التاسع والعشرين",
};

// ---- Variants ------------------------------------------------------------------

function bakerParts(season: string): LiturgyPartRef[] {
  return [
    ["صلاة الشكر", "k:thanksgiving"],
    ["لحن المناسبة", `ps:season_${season}`],
    ["الذكصولوجيات", "@doxo"],
    ["مزمور باكر", "@r:937"],
    ["انجيل باكر", "@r:940"],
    ["أرباع الناقوس", "@bells"],
    ["الأوشية", "@litany"],
    ["ختام", "k:responses"],
  ];
}

function psalmodyParts(season: string): LiturgyPartRef[] {
  return [
    ["الهوس الأول", "ps:hos1"],
    ["الهوس الثاني", "ps:hos2"],
    ["الهوس الثالث", "ps:hos3"],
    ["الهوس الرابع", "ps:hos4"],
    ["لحن المناسبة", `ps:season_${season}`],
    ["الذكصولوجيات", "@doxo"],
    ["أرباع الناقوس", "@bells"],
  ];
}

function liturgyParts(season: string, kind: "basely" | "gergory"): LiturgyPartRef[] {
  return [
    ["صلاة الشكر", "k:thanksgiving"],
    ["البولس", "@r:921"],
    ["الكاثوليكون", "@r:925"],
    ["الابركسيس", "@r:931"],
    ["السنكسار", "@sx"],
    ["مزمور القداس", "@r:937"],
    ["انجيل القداس", "@r:940"],
    ["الأواشي", "@litany"],
    [kind === "basely" ? "القداس الباسيلي" : "القداس الغريغوري", `k:${kind}`],
    ["لحن المناسبة", `ps:season_${season}`],
    ["ختام", "k:responses"],
  ];
}

const GERGORY_DAYS = new Set([
  "kyama",
  "eid_melad",
  "eid_gotas",
  "soud",
  "helol",
  "eid_beshara",
  "eid_beshara_sun",
  "eid_tagali",
]);

// ---- Saints ----------------------------------------------------------------------

const SAINTS: LiturgySaint[] = [
  {
    id: "1",
    n: "السيدة العذراء مريم",
    doxo: ["ps:300"],
    dr: "all",
    bells: ["ps:bell_stmary"],
    br: "all",
    dates: [
      [21, 5],
      [16, 12],
    ],
  },
  {
    id: "2",
    n: "رئيس الملائكة ميخائيل",
    doxo: ["ps:doxo_michael"],
    dr: "all",
    bells: ["ps:bell_michael"],
    br: "all",
    dates: [[12, 3]],
  },
  {
    id: "3",
    n: "القيامة المجيدة",
    doxo: ["ps:doxo_kyama"],
    dr: "all_50",
    bells: ["ps:bell_kyama"],
    br: "all_50",
    dates: [],
  },
  { id: "4", n: "صوم الميلاد", doxo: [], bells: ["ps:bell_kiahk"], br: "all_kiak", dates: [] },
  { id: "5", n: "برمون الميلاد", doxo: [], bells: ["ps:bell_barmoon_melad"], br: "baramoun_milad", dates: [] },
  { id: "6", n: "برمون الغطاس", doxo: [], bells: ["ps:bell_barmoon_gotas"], br: "baramoun_ghatas", dates: [] },
  {
    id: "7",
    n: "مار مرقس الرسول",
    doxo: ["ps:doxo_apostles"],
    dr: "feast",
    bells: ["ps:bell_mark"],
    br: "feast",
    dates: [[30, 8]],
  },
  { id: "8", n: "الرسل الأطهار", doxo: ["ps:doxo_apostles"], dr: "feast", bells: [], dates: [[5, 11]] },
  {
    id: "9",
    n: "مار جرجس",
    doxo: ["ps:doxo_george"],
    dr: "feast",
    bells: ["ps:bell_george"],
    br: "feast",
    dates: [
      [23, 8],
      [7, 9],
    ],
  },
  { id: "10", n: "يوحنا المعمدان", doxo: ["ps:doxo_john"], dr: "all", bells: [], dates: [[30, 12]] },
];

// ---- The agpya -------------------------------------------------------------------

// The psalms of each hour, numbered as the Agpya (Septuagint) numbers them, and the hour's Gospel.
const AGPYA_HOURS: Array<{ key: string; name: string; psalms: number[]; gospel: [string, number, number, number] }> = [
  {
    key: "prime",
    name: "صلاة باكر",
    psalms: [1, 2, 3, 4, 5, 6, 8, 11, 12, 14, 15, 18, 24, 26, 62, 66, 69, 112, 142],
    gospel: ["John", 1, 1, 17],
  },
  {
    key: "terce",
    name: "صلاة الساعة الثالثة",
    psalms: [19, 22, 23, 25, 28, 29, 33, 40, 42, 44, 45, 46],
    gospel: ["John", 14, 26, 31],
  },
  {
    key: "sext",
    name: "صلاة الساعة السادسة",
    psalms: [53, 56, 60, 62, 66, 69, 83, 84, 85, 86, 90, 92],
    gospel: ["Matt", 5, 1, 16],
  },
  {
    key: "none",
    name: "صلاة الساعة التاسعة",
    psalms: [95, 96, 97, 98, 99, 100, 109, 110, 111, 112, 114, 115],
    gospel: ["Luke", 9, 10, 17],
  },
  {
    key: "vespers",
    name: "صلاة الغروب",
    psalms: [116, 117, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128],
    gospel: ["Luke", 4, 38, 41],
  },
  {
    key: "compline",
    name: "صلاة النوم",
    psalms: [129, 130, 131, 132, 133, 136, 137, 140, 141, 145, 146, 147],
    gospel: ["Luke", 2, 29, 32],
  },
];

function buildAgpya(bible: Bible): Record<string, Row[]> {
  const book: Record<string, Row[]> = {};
  for (const hour of AGPYA_HOURS) {
    let n = 1;
    book[`${hour.key}/${n++}`] = [
      [
        "بسم الآب والابن والروح القدس الإله الواحد آمين",
        "",
        "",
        "In the name of the Father, and the Son, and the Holy Spirit, one God. Amen.",
      ],
      RESPONSES.kyrie,
      RESPONSES.glory,
    ];
    for (const lxx of hour.psalms) {
      const ps = psalmFromSeptuagint(lxx);
      const rows = passageRows(bible, { osis: "Ps", chapter: ps, from: 1, to: 999 });
      book[`${hour.key}/${n++}`] = [
        [`المزمور ${arabicNumber(lxx)}`, "", "", `Psalm ${ps}`],
        ...rows,
        RESPONSES.alleluia,
      ];
    }
    const [osis, chapter, from, to] = hour.gospel;
    const gospel = { osis, chapter, from, to };
    book[`${hour.key}/${n++}`] = [
      [`الإنجيل: ${passageCitation(bible, gospel)}`, "", "", ""],
      ...passageRows(bible, gospel),
      RESPONSES.glory,
    ];
  }
  return book;
}

// ---- Books ------------------------------------------------------------------------

function buildPsalmody(bible: Bible, seasons: string[]): Record<string, Row[]> {
  const book: Record<string, Row[]> = {
    // The odes that are Bible text: Exodus 15, Psalm 136 (Van Dyck numbering), Psalms 148-150.
    hos1: passageRows(bible, { osis: "Exod", chapter: 15, from: 1, to: 21 }),
    hos2: passageRows(bible, { osis: "Ps", chapter: 136, from: 1, to: 26 }),
    hos3: sampleWithResponses("الهوس الثالث: تسبحة الثلاثة فتية", 4),
    hos4: [148, 149, 150].flatMap((ps) => passageRows(bible, { osis: "Ps", chapter: ps, from: 1, to: 99 })),
    "300": sampleWithResponses("ذكصولوجية السيدة العذراء (عشية)", 3),
    "420": sampleWithResponses("ذكصولوجية السيدة العذراء (باكر)", 3),
    doxo_michael: sampleWithResponses("ذكصولوجية رئيس الملائكة ميخائيل", 2),
    doxo_kyama: [RESPONSES.risen, RESPONSES.truly, ...sampleWithResponses("ذكصولوجية القيامة", 2)],
    doxo_apostles: sampleWithResponses("ذكصولوجية الرسل", 2),
    doxo_george: sampleWithResponses("ذكصولوجية مار جرجس", 2),
    doxo_john: sampleWithResponses("ذكصولوجية يوحنا المعمدان", 2),
  };
  for (const bell of ["stmary", "michael", "kyama", "kiahk", "barmoon_melad", "barmoon_gotas", "mark", "george"]) {
    book[`bell_${bell}`] = [sample(`ربع الناقوس (${bell})`), RESPONSES.amen];
  }
  for (const season of seasons) {
    book[`season_${season}`] = [sample(`لحن ${SEASON_NAMES[season]}`), RESPONSES.alleluia, RESPONSES.glory];
  }
  return book;
}

function buildKholagy(): Record<string, Row[]> {
  return {
    thanksgiving: [RESPONSES.pray, RESPONSES.peace, RESPONSES.spirit, ...sampleWithResponses("صلاة الشكر", 3)],
    responses: [RESPONSES.amen, RESPONSES.kyrie, RESPONSES.alleluia, RESPONSES.glory],
    litany_zoro3: [RESPONSES.pray, sample("أوشية الزروع والعشب ونبات الحقل"), RESPONSES.kyrie],
    litany_ahweya: [RESPONSES.pray, sample("أوشية أهوية السماء وثمرات الأرض"), RESPONSES.kyrie],
    litany_meyah: [RESPONSES.pray, sample("أوشية مياه النهر"), RESPONSES.kyrie],
    basely: sampleWithResponses("القداس الباسيلي", 6),
    gergory: sampleWithResponses("القداس الغريغوري", 6),
    hamal_annual: sampleWithResponses("تقديم الحمل", 3),
    hamal_fast: sampleWithResponses("تقديم الحمل في الأصوام", 3),
  };
}

function buildKiahk(): Record<string, Row[]> {
  return {
    tasbeha: sampleWithResponses("تسبحة كيهك", 8),
    madayeh: sampleWithResponses("مدائح كيهك", 6),
  };
}

function buildKism(): Record<string, Row[]> {
  return {
    annual: sampleWithResponses("قسمة سنوية", 4),
    nativity: sampleWithResponses("قسمة عيد الميلاد", 4),
    kyama: [RESPONSES.risen, RESPONSES.truly, ...sampleWithResponses("قسمة عيد القيامة", 3)],
  };
}

function buildDallal(bible: Bible): Record<string, Row[]> {
  // Holy Week readings that are plain Bible text.
  const passages: Record<string, [string, number, number, number]> = {
    mon: ["Matt", 21, 18, 22],
    tue: ["Matt", 24, 1, 14],
    wed: ["Matt", 26, 3, 16],
    thu: ["John", 13, 1, 17],
    fri: ["John", 19, 17, 30],
  };
  const book: Record<string, Row[]> = {};
  for (const [key, [osis, chapter, from, to]] of Object.entries(passages)) {
    const p = { osis, chapter, from, to };
    book[key] = [[passageCitation(bible, p), "", "", ""], ...passageRows(bible, p)];
  }
  return book;
}

function buildSanksar(): Record<string, SynaxariumEntry> {
  const book: Record<string, SynaxariumEntry> = {};
  const intro = `في مثل هذا اليوم (${SAMPLE})`;
  for (let m = 1; m <= 13; m++) {
    for (let d = 1; d <= (m === 13 ? 6 : 30); d++) {
      const day = `${arabicNumber(d)} ${COPTIC_MONTHS[m - 1]}`;
      book[`${m}/${d}`] = {
        t: intro,
        i: [
          [`1 - تذكار ${day}`, [`سيرة تجريبية ليوم ${day} (${SAMPLE})`, `بركة صلواتهم تكون معنا آمين (${SAMPLE})`]],
          [`2 - تذكار آخر ليوم ${day}`, []],
        ],
      };
    }
  }
  for (const [key, name] of [
    ["kyama", "عيد القيامة المجيد"],
    ["soud", "عيد الصعود"],
    ["helol", "عيد حلول الروح القدس"],
  ]) {
    book[key] = { t: intro, i: [[`1 - ${name}`, [`${name} (${SAMPLE})`]]] };
  }
  return book;
}

function buildLegacy(): Record<string, Array<[string, Row]>> {
  return {
    old_tasbeha: [
      ["الافتتاح", RESPONSES.glory],
      ["الافتتاح", RESPONSES.amen],
      ["المرد", RESPONSES.alleluia],
      ["الختام", RESPONSES.kyrie],
    ],
  };
}

// ---- The tree ---------------------------------------------------------------------

function katamarsName(path: string): string {
  const [kind, a, b] = path.split("/");
  if (kind === "ayam") return `${arabicNumber(Number(b))} ${COPTIC_MONTHS[Number(a) - 1]}`;
  if (kind === "a7ad") return `الأحد ${arabicNumber(Number(b))} من ${COPTIC_MONTHS[Number(a) - 1]}`;
  if (kind === "lent")
    return a === "60" ? "عيد البشارة" : a === "61" ? "عيد الصليب" : `اليوم ${arabicNumber(Number(a))}`;
  if (kind === "fifty") return `اليوم ${arabicNumber(Number(a))}`;
  return `اليوم ${arabicNumber(Number(a))}`;
}

function allOccasionsFolder(katamarsPaths: string[], sanksarKeys: string[]): LiturgyTreeNode {
  const byKind = (kind: string) => katamarsPaths.filter((p) => p.startsWith(`${kind}/`));
  const monthsFolder = (kind: string, title: string): LiturgyTreeNode => ({
    n: title,
    c: COPTIC_MONTHS.map((month, i) => ({
      n: month,
      c: byKind(kind)
        .filter((p) => p.split("/")[1] === String(i + 1))
        .map((p) => ({ n: katamarsName(p), kat: p })),
    })),
  });
  const flatFolder = (kind: string, title: string): LiturgyTreeNode => ({
    n: title,
    c: byKind(kind)
      .sort((a, b) => Number(a.split("/")[1]) - Number(b.split("/")[1]))
      .map((p) => ({ n: katamarsName(p), kat: p })),
  });
  const specialSx: Record<string, string> = { kyama: "عيد القيامة", soud: "عيد الصعود", helol: "عيد حلول الروح القدس" };
  return {
    n: "كل المناسبات",
    c: [
      {
        n: "القطمارس",
        c: [
          monthsFolder("ayam", "قطمارس الأيام"),
          monthsFolder("a7ad", "قطمارس الآحاد"),
          flatFolder("lent", "الصوم الكبير"),
          flatFolder("fifty", "الخماسين المقدسة"),
          flatFolder("younan", "صوم يونان"),
        ],
      },
      {
        n: "السنكسار",
        c: [
          ...COPTIC_MONTHS.map((month, i) => ({
            n: month,
            c: sanksarKeys
              .filter((k) => k.split("/")[0] === String(i + 1) && k.includes("/"))
              .map((k) => ({ n: `${arabicNumber(Number(k.split("/")[1]))} ${month}`, sx: k })),
          })),
          { n: "الأعياد المتنقلة", c: Object.entries(specialSx).map(([k, n]) => ({ n, sx: k })) },
        ],
      },
    ],
  };
}

export interface LibraryFiles {
  tree: LiturgyLibrary;
  books: Record<string, unknown>;
}

export function buildLibrary(bible: Bible, katamars: Record<string, unknown>): LibraryFiles {
  const keys = collectKeys();
  const seasons = Object.keys(SEASON_NAMES);
  const variants: Record<string, LiturgyVariant> = {};
  const baker: Record<string, string> = {};
  const psalmody: Record<string, string> = {};
  const occasions: LiturgyLibrary["occasions"] = {};
  for (const season of seasons) {
    variants[`baker/${season}`] = { n: `رفع بخور باكر ${SEASON_NAMES[season]}`, p: bakerParts(season) };
    variants[`psalmody/${season}`] = { n: `تسبحة ${SEASON_NAMES[season]}`, p: psalmodyParts(season) };
    variants[`basely/${season}`] = { n: `القداس الباسيلي ${SEASON_NAMES[season]}`, p: liturgyParts(season, "basely") };
    variants[`gergory/${season}`] = {
      n: `القداس الغريغوري ${SEASON_NAMES[season]}`,
      p: liturgyParts(season, "gergory"),
    };
  }
  variants["hamal/annual"] = {
    n: "تقديم الحمل السنوي",
    p: [
      ["تقديم الحمل", "k:hamal_annual"],
      ["الذكصولوجيات", "@doxo"],
    ],
  };
  variants["hamal/fast"] = {
    n: "تقديم الحمل في الأصوام",
    p: [
      ["تقديم الحمل", "k:hamal_fast"],
      ["الذكصولوجيات", "@doxo"],
    ],
  };
  for (const key of [...keys.baker].sort()) baker[key] = `baker/${seasonOf(key)}`;
  for (const key of [...keys.psalmody].sort()) psalmody[key] = `psalmody/${seasonOf(key)}`;
  for (const key of [...keys.days].sort()) {
    const season = seasonOf(key);
    occasions[key] = {
      basely: `basely/${season}`,
      hamal: ["lent", "jonah", "kiahk", "apostles", "stmary"].includes(season) ? "hamal/fast" : "hamal/annual",
      ...(GERGORY_DAYS.has(key) ? { gergory: `gergory/${season}` } : {}),
    };
  }

  const sanksar = buildSanksar();
  const katamarsPaths = Object.keys(katamars);
  const agpya = buildAgpya(bible);

  const tree: LiturgyTreeNode[] = [
    { n: "رفع بخور باكر", dated: "baker" },
    { n: "التسبحة", dated: "psalmody" },
    { n: "تقديم الحمل", dated: "hamal" },
    { n: "القداس الباسيلي", dated: "basely" },
    { n: "القداس الغريغوري", dated: "gergory" },
    { n: "قراءات اليوم", dated: "katamars" },
    { n: "سنكسار اليوم", dated: "sanksar" },
    {
      n: "القداس",
      c: [
        {
          n: "قراءات القداس",
          p: [
            ["البولس", "@r:921"],
            ["الكاثوليكون", "@r:925"],
            ["الابركسيس", "@r:931"],
            ["السنكسار", "@sx"],
            ["مزمور القداس", "@r:937"],
            ["انجيل القداس", "@r:940"],
            ["النبوات", "@r:222222"],
          ],
        },
        { n: "صلاة الشكر", p: [["صلاة الشكر", "k:thanksgiving"]] },
        { n: "الذكصولوجيات", p: [["الذكصولوجيات", "@doxo"]] },
        { n: "أرباع الناقوس", p: [["أرباع الناقوس", "@bells"]] },
        { n: "الأوشية", p: [["الأوشية", "@litany"]] },
        { n: "ردود الشعب", p: [["ردود الشعب", "k:responses"]] },
        {
          n: "القسمة",
          c: [
            { n: "قسمة سنوية", p: [["القسمة", "km:annual"]] },
            { n: "قسمة الميلاد", p: [["القسمة", "km:nativity"]] },
            { n: "قسمة القيامة", p: [["القسمة", "km:kyama"]] },
          ],
        },
      ],
    },
    {
      n: "الإبصلمودية",
      c: [
        { n: "الهوس الأول", p: [["الهوس الأول", "ps:hos1"]] },
        { n: "الهوس الثاني", p: [["الهوس الثاني", "ps:hos2"]] },
        { n: "الهوس الثالث", p: [["الهوس الثالث", "ps:hos3"]] },
        { n: "الهوس الرابع", p: [["الهوس الرابع", "ps:hos4"]] },
        { n: "التسبحة حسب المناسبة", c: seasons.map((s) => ({ n: `تسبحة ${SEASON_NAMES[s]}`, v: `psalmody/${s}` })) },
        { n: "رفع بخور باكر حسب المناسبة", c: seasons.map((s) => ({ n: `باكر ${SEASON_NAMES[s]}`, v: `baker/${s}` })) },
      ],
    },
    {
      n: "كيهك",
      c: [
        { n: "تسبحة كيهك", p: [["تسبحة كيهك", "q:tasbeha"]] },
        { n: "مدائح كيهك", p: [["مدائح كيهك", "q:madayeh"]] },
      ],
    },
    {
      n: "الأجبية",
      c: [
        ...AGPYA_HOURS.map((h) => ({ n: h.name, p: [[h.name, `@agpya:${h.key}`]] as LiturgyPartRef[] })),
        { n: "الأجبية كاملة", p: AGPYA_HOURS.map((h) => [h.name, `@agpya:${h.key}`] as LiturgyPartRef) },
      ],
    },
    {
      n: "البصخة المقدسة",
      c: [
        { n: "إنجيل الاثنين", p: [["إنجيل الاثنين", "dl:mon"]] },
        { n: "إنجيل الثلاثاء", p: [["إنجيل الثلاثاء", "dl:tue"]] },
        { n: "إنجيل الأربعاء", p: [["إنجيل الأربعاء", "dl:wed"]] },
        { n: "إنجيل خميس العهد", p: [["إنجيل خميس العهد", "dl:thu"]] },
        { n: "إنجيل الجمعة العظيمة", p: [["إنجيل الجمعة العظيمة", "dl:fri"]] },
      ],
    },
    { n: "ملفات قديمة", c: [{ n: "تسبحة قديمة", legacy: "old_tasbeha" }] },
    allOccasionsFolder(katamarsPaths, Object.keys(sanksar)),
  ];

  const library: LiturgyLibrary = {
    tree,
    baker,
    psalmody,
    occasions,
    variants,
    saints: SAINTS,
    litany: { zoro3: "k:litany_zoro3", ahweya: "k:litany_ahweya", meyah: "k:litany_meyah" },
  };
  return {
    tree: library,
    books: {
      kholagy: buildKholagy(),
      psalmody: buildPsalmody(bible, seasons),
      kiahk: buildKiahk(),
      agpya,
      kism: buildKism(),
      dallal: buildDallal(bible),
      katamars,
      sanksar,
      legacy: buildLegacy(),
    },
  };
}
