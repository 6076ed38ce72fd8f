// Song records as today's program stores them, and the check that a reader kept what was valid
// in a damaged one. Shared by the property tests of the song files and the account's rows.
const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const str = (v: unknown) => typeof v === "string";
const opt = (v: unknown, test: (v: unknown) => boolean) => v === undefined || test(v);
const finite = (v: unknown) => typeof v === "number" && Number.isFinite(v);

/** Two songs with a field of every kind a song record carries. */
export function realSongs(): Record<string, unknown>[] {
  return [
    {
      id: "song-1700000000000",
      title: "ترنيمة جديدة",
      tags: ["ترانيم", "عيد"],
      slides: [
        { id: "sl-song-1700000000000-0", content: "سطر أول\nسطر ثان", slideType: "verse" },
        { id: "sl-song-1700000000000-1", content: "قرار", slideType: "chorus", background: "/m/a.jpg" },
      ],
      isCustom: true,
      updatedAt: 1_700_000_000_500,
    },
    {
      id: "s12",
      title: "الرب راعي",
      tags: ["ترانيم"],
      slides: [
        {
          id: "s12-v0-0",
          content: "لا يعوزني شيء",
          reference: "مز 23:1",
          liturgy: { SlideID: 1, Arabic: "لا يعوزني شيء", English: "I shall not want" },
        },
      ],
      isCustom: true,
      editedBuiltin: true,
      updatedAt: 1_700_000_000_000,
      instrumental: { remoteUrl: "https://example.org/a.mp3", durationSec: 180, downloadable: true },
    },
  ];
}

const LITURGY_NUMBERS = ["SlideID", "PartNumber"];
const validSlide = (v: unknown) =>
  isRecord(v) &&
  str(v.id) &&
  str(v.content) &&
  opt(v.slideType, (t) => t === "verse" || t === "chorus") &&
  opt(v.background, str) &&
  opt(v.reference, str) &&
  opt(
    v.liturgy,
    (l) => isRecord(l) && Object.entries(l).every(([k, x]) => (LITURGY_NUMBERS.includes(k) ? finite(x) : str(x))),
  );

const VALID: Record<string, (v: unknown) => boolean> = {
  title: str,
  tags: (v) => Array.isArray(v) && v.every(str),
  slides: (v) => Array.isArray(v) && v.every(validSlide),
  editedBuiltin: (v) => typeof v === "boolean",
  updatedAt: finite,
  instrumental: (v) =>
    isRecord(v) &&
    Object.entries(v).every(([k, x]) =>
      k === "durationSec" ? finite(x) : k === "downloadable" || k === "cachedOffline" ? typeof x === "boolean" : str(x),
    ),
};
// set by the reader for the file the song came from
const OVERWRITTEN = new Set(["isCustom", "cloud"]);

/**
 * What the loaded songs lost of the stored records: every record with an id must be there, with
 * each of its valid fields (and each field the program does not know) as stored.
 */
export function keptSongFields(stored: readonly unknown[], loaded: readonly Record<string, unknown>[]): string[] {
  const out: string[] = [];
  const json = (v: unknown) => JSON.stringify(v);
  for (const r of stored) {
    if (!isRecord(r) || !str(r.id) || r.id === "") continue;
    const song = loaded.find((s) => s.id === r.id);
    if (!song) {
      out.push(`${String(r.id)}: not loaded`);
      continue;
    }
    for (const [k, v] of Object.entries(r)) {
      if (OVERWRITTEN.has(k) || k === "id") continue;
      const valid = VALID[k];
      if ((valid === undefined || valid(v)) && json(song[k]) !== json(v)) out.push(`${r.id}.${k}`);
    }
  }
  return out;
}
