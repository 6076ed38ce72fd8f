// @vitest-environment jsdom
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { startPhone } from "./phone";
import { PIN_CHECK_HEADER } from "./connection";
import pushTable from "../../../tests/fixtures/remotePushes.json";
import { normAr, TEXT, unifiedSearch, type BibleBook, type PhoneSocket, type SongSummary } from "./model";

const template = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "template.html"), "utf8");

type Status = number | "net";

function song(id: string, title: string, ...slides: string[]): SongSummary {
  return { id, title, artist: null, slides: slides.map((content, i) => ({ id: `${id}-${i}`, content })) };
}
const many = (n: number) => Array.from({ length: n }, (_, i) => song(`s${i}`, `ترنيمة ${i}`, `سطر ${i}`));
const BIBLE: BibleBook[] = [
  {
    id: "gen",
    name: "التكوين",
    chapters: [
      {
        chapter: 1,
        verses: [
          { verse: 1, text: "في البدء خلق الله" },
          { verse: 2, text: "وكانت الأرض خربة" },
          { verse: 3, text: "وقال الله ليكن نور" },
        ],
      },
      { chapter: 2, verses: [{ verse: 1, text: "فأكملت السماوات" }] },
    ],
  },
];

function setup(opts: { url?: string; storage?: Record<string, string>; check?: Status[] } = {}) {
  const doc = new DOMParser().parseFromString(template, "text/html");
  const u = new URL(opts.url ?? "http://10.0.0.5:7878/");
  const store = new Map(Object.entries(opts.storage ?? {}));
  const statuses = [...(opts.check ?? [204])];
  const fetched: string[] = [];
  const fetch = vi.fn(async (url: string, init?: RequestInit) => {
    fetched.push(url);
    expect(init?.cache).toBe("no-store");
    // the server counts only checks that carry the page's own header
    expect(init?.headers).toEqual({ [PIN_CHECK_HEADER]: "1" });
    const s = statuses.length > 1 ? statuses.shift()! : statuses[0];
    if (s === "net") throw new TypeError("Failed to fetch");
    return { status: s };
  });
  const sockets: FakeSocket[] = [];
  class FakeSocket implements PhoneSocket {
    readyState = 0;
    sent: unknown[] = [];
    onopen: PhoneSocket["onopen"] = null;
    onclose: PhoneSocket["onclose"] = null;
    onerror: PhoneSocket["onerror"] = null;
    onmessage: PhoneSocket["onmessage"] = null;
    constructor(public url: string) {
      sockets.push(this);
    }
    send(t: string) {
      this.sent.push(JSON.parse(t));
    }
    close() {
      this.readyState = 3;
      this.onclose?.({});
    }
    open() {
      this.readyState = 1;
      this.onopen?.({});
    }
    push(m: unknown) {
      this.onmessage?.({ data: typeof m === "string" ? m : JSON.stringify(m) });
    }
  }
  const replaceState = vi.fn();
  const app = startPhone({
    doc,
    location: { search: u.search, pathname: u.pathname, host: u.host },
    history: { replaceState },
    fetch,
    WebSocket: FakeSocket,
    storage: {
      getItem: (k) => store.get(k) ?? null,
      setItem: (k, v) => void store.set(k, v),
      removeItem: (k) => void store.delete(k),
    },
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (id) => clearTimeout(id as ReturnType<typeof setTimeout>),
  });
  const $ = (id: string) => doc.getElementById(id)!;
  const text = (id: string) => $(id).textContent ?? "";
  const rows = (pane: string) => Array.from($(pane).querySelectorAll<HTMLElement>(".row"));
  const sock = () => sockets[sockets.length - 1];
  const connected = async () => {
    await vi.advanceTimersByTimeAsync(0);
    sock().open();
  };
  const type = async (value: string) => {
    const q = $("q") as HTMLInputElement;
    q.value = value;
    q.dispatchEvent(new Event("input"));
    await vi.advanceTimersByTimeAsync(value.length <= 2 ? 0 : 200);
  };
  return { doc, app, store, fetched, sockets, sock, replaceState, $, text, rows, connected, type };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("connection and PIN gate", () => {
  it("starts with ?pin=: stores it, drops it from the address and connects without the gate", async () => {
    const p = setup({ url: "http://10.0.0.5:7878/?pin=0042" });
    expect(p.store.get("zlm_pin")).toBe("0042");
    expect(p.replaceState).toHaveBeenCalledWith(null, "", "/");
    await p.connected();
    expect(p.fetched).toEqual(["/check?pin=0042"]);
    expect(p.sock().url).toBe("ws://10.0.0.5:7878/ws?pin=0042");
    expect(p.$("gate").hidden).toBe(true);
    expect(p.text("connLabel")).toBe(TEXT.connected);
    expect(p.$("connDot").classList.contains("on")).toBe(true);
    expect(p.sock().sent).toEqual([{ cmd: "request-state" }]);
  });

  it("reloading the bare address connects with the stored PIN", async () => {
    const p = setup({ storage: { zlm_pin: "1234" } });
    await p.connected();
    expect(p.fetched).toEqual(["/check?pin=1234"]);
    expect(p.$("gate").hidden).toBe(true);
  });

  it("without a PIN shows the gate with no message", async () => {
    const p = setup();
    await vi.advanceTimersByTimeAsync(100);
    expect(p.$("gate").hidden).toBe(false);
    expect(p.text("pinErr")).toBe("");
    expect(p.fetched).toEqual([]);
  });

  it("a wrong PIN from the link shows the wrong-PIN message and forgets it", async () => {
    const p = setup({ url: "http://h:7878/?pin=9999", check: [401] });
    await vi.advanceTimersByTimeAsync(0);
    expect(p.$("gate").hidden).toBe(false);
    expect(p.text("pinErr")).toBe(TEXT.wrongPin);
    expect(p.store.has("zlm_pin")).toBe(false);
    expect(p.app.state().pin).toBe("");
  });

  it("a lockout keeps the PIN and stays idle until the user submits", async () => {
    const p = setup({ storage: { zlm_pin: "1234" }, check: [429] });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(p.text("pinErr")).toBe(TEXT.lockedOut);
    expect(p.store.get("zlm_pin")).toBe("1234");
    expect(p.fetched.length).toBe(1);
  });

  it("the gate accepts exactly four digits, and stores a typed PIN only once accepted", async () => {
    const p = setup({ check: [401, 204] });
    await vi.advanceTimersByTimeAsync(0);
    const input = p.$("pinInput") as HTMLInputElement;
    for (const bad of ["123", "12345", "abcd", "12a4", "١٢٣٤"]) {
      input.value = bad;
      p.$("pinGo").click();
      expect(p.text("pinErr")).toBe(TEXT.pinFormat);
    }
    expect(p.fetched).toEqual([]);
    input.value = " 5555 ";
    input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter" }));
    await vi.advanceTimersByTimeAsync(0);
    expect(p.fetched).toEqual(["/check?pin=5555"]);
    expect(p.text("pinErr")).toBe(TEXT.wrongPin);
    expect(p.store.has("zlm_pin")).toBe(false);
    input.value = "0042";
    p.$("pinGo").click();
    await vi.advanceTimersByTimeAsync(0);
    expect(p.store.get("zlm_pin")).toBe("0042");
    expect(p.sockets.length).toBe(1);
  });

  it("retries every 2 s while the host is unreachable, showing the cached list once connected", async () => {
    const songs = many(3);
    const p = setup({ storage: { zlm_pin: "1234", zlm_songs: JSON.stringify(songs) }, check: ["net", "net", 204] });
    await vi.advanceTimersByTimeAsync(0);
    expect(p.text("connLabel")).toBe(TEXT.disconnected);
    expect(p.rows("songsBody")).toHaveLength(0); // a cache, so no spinner either
    expect(p.$("songsBody").querySelector(".spin")).toBeNull();
    await vi.advanceTimersByTimeAsync(1999);
    expect(p.fetched.length).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(p.fetched.length).toBe(2);
    await vi.advanceTimersByTimeAsync(2000);
    expect(p.fetched.length).toBe(3);
    p.sock().open();
    expect(p.rows("songsBody").map((r) => r.querySelector(".title")!.textContent)).toEqual(songs.map((s) => s.title));
  });

  it("without a cache, shows the connecting spinner while disconnected", async () => {
    const p = setup({ storage: { zlm_pin: "1234" }, check: ["net"] });
    await vi.advanceTimersByTimeAsync(0);
    expect(p.text("songsBody")).toBe(TEXT.connecting);
    expect(p.text("bibleBody")).toBe(TEXT.loadingBible);
  });

  it("a closed socket checks again after 2 s and a changed PIN leads to the gate", async () => {
    const p = setup({ storage: { zlm_pin: "1234" }, check: [204, 401] });
    await p.connected();
    p.sock().close();
    expect(p.text("connLabel")).toBe(TEXT.disconnected);
    await vi.advanceTimersByTimeAsync(2000);
    expect(p.fetched.length).toBe(2);
    expect(p.$("gate").hidden).toBe(false);
    expect(p.text("pinErr")).toBe(TEXT.wrongPin);
  });

  it("ignores messages that are not JSON, of another type, or pin-changed", async () => {
    const p = setup({ storage: { zlm_pin: "1234" } });
    await p.connected();
    for (const m of ["nope", "[1]", '{"type":"pin-changed"}', '{"type":"other","isLive":true}']) p.sock().push(m);
    expect(p.app.state().isLive).toBe(false);
    expect(p.app.state().ready).toBe(false);
  });
});

describe("state from the console", () => {
  async function live(songs: SongSummary[], extra: Record<string, unknown> = {}) {
    const p = setup({ storage: { zlm_pin: "1234" } });
    await p.connected();
    p.sock().push({
      type: "initial",
      songs,
      bibleBooks: BIBLE,
      screenMode: "current",
      isLive: false,
      activeSongId: null,
      activeSlideIndex: -1,
      fontAuto: true,
      ...extra,
    });
    return p;
  }

  it("pages the song list 15 at a time, and a full state starts again from 15", async () => {
    const p = await live(many(40));
    const more = () => p.$("songsBody").querySelector<HTMLButtonElement>(".more");
    expect(p.rows("songsBody")).toHaveLength(15);
    expect(more()!.textContent).toBe("عرض المزيد (25 متبقي)");
    more()!.click();
    expect(p.rows("songsBody")).toHaveLength(30);
    expect(more()!.textContent).toBe("عرض المزيد (10 متبقي)");
    more()!.click();
    expect(p.rows("songsBody")).toHaveLength(40);
    expect(more()).toBeNull();
    p.sock().push({ type: "initial", songs: many(40) });
    expect(p.rows("songsBody")).toHaveLength(15);
    expect(JSON.parse(p.store.get("zlm_songs")!)).toHaveLength(40);
    expect(JSON.parse(p.store.get("zlm_bible")!)).toEqual(BIBLE);
  });

  it("renders titles from the state as text, never as markup", async () => {
    const evil = '<img src=x onerror="window.hacked=1">';
    const p = await live([song("s1", evil, `<b>${evil}</b>`)]);
    expect(p.doc.querySelector("img")).toBeNull();
    expect(p.rows("songsBody")[0].querySelector(".title")!.textContent).toBe(evil);
    await p.type("img");
    expect(p.doc.querySelector("img")).toBeNull();
    expect(p.$("resultsBody").querySelector("mark")!.textContent).toBe("img");
  });

  it("moves the row highlight with deltas, orange while not live and red when live", async () => {
    const p = await live(many(3));
    p.sock().push({
      type: "delta",
      songId: "s1",
      slideIdx: 0,
      screenMode: "black",
      isLive: false,
      contentMode: "song",
      bibleBook: "",
      bibleChapter: -1,
      bibleVerseIdx: -1,
      fontAuto: false,
    });
    const hl = () =>
      p
        .rows("songsBody")
        .filter((r) => r.classList.contains("hl"))
        .map((r) => r.dataset.id);
    expect(hl()).toEqual(["s1"]);
    expect(p.doc.body.classList.contains("is-live")).toBe(false);
    expect(p.doc.querySelector(".mode.active")!.getAttribute("data-mode")).toBe("black");
    expect(p.$("fontAuto").classList.contains("on")).toBe(false);
    p.sock().push({ type: "delta", songId: "s2", slideIdx: 1, isLive: true, contentMode: "song" });
    expect(hl()).toEqual(["s2"]);
    expect(p.doc.body.classList.contains("is-live")).toBe(true);
    expect(p.text("liveLabel")).toBe(TEXT.stop);
  });

  it("a delta for another song while showing slides redraws its slides and breadcrumb", async () => {
    const songs = [song("a", "أولى", "١\nسطر", "٢"), song("b", "ثانية", "x", "y", "z")];
    const p = await live(songs);
    p.rows("songsBody")[0].click();
    expect(p.sock().sent.at(-1)).toEqual({ cmd: "select-song", songId: "a" });
    expect(p.text("songsCrumb")).toContain("أولى");
    p.rows("songsBody")[1].click();
    expect(p.sock().sent.at(-1)).toEqual({ cmd: "select-slide", songId: "a", originalIndex: 1, content: "٢" });
    p.sock().push({ type: "delta", songId: "b", slideIdx: 2, contentMode: "song" });
    expect(p.text("songsCrumb")).toContain("ثانية");
    expect(p.rows("songsBody")).toHaveLength(3);
    expect(p.rows("songsBody")[2].classList.contains("hl")).toBe(true);
    p.sock().push({ type: "delta", songId: "b", slideIdx: 0, contentMode: "song" });
    expect(p.rows("songsBody").map((r) => r.classList.contains("hl"))).toEqual([true, false, false]);
    p.$("songsBack").click();
    expect(p.app.state().sv).toBe("list");
    expect(p.text("songsCrumb")).toBe("");
  });

  it("a Bible delta switches the phone to that chapter; another verse only moves the highlight", async () => {
    const p = await live(many(2));
    const bible = {
      type: "delta",
      songId: "bible-gen-1",
      slideIdx: 1,
      contentMode: "bible",
      bibleBook: "التكوين",
      bibleChapter: 1,
    };
    p.sock().push({ ...bible, bibleVerseIdx: 1 });
    expect(p.$("paneBible").hidden).toBe(false);
    expect(p.$("paneSongs").hidden).toBe(true);
    expect(p.$("tabBible").classList.contains("active")).toBe(true);
    expect(p.text("bibleCrumb")).toBe("الكتاب المقدس›التكوين›إصحاح 1");
    const hl = () =>
      p
        .rows("bibleBody")
        .filter((r) => r.classList.contains("hl"))
        .map((r) => r.dataset.verse);
    expect(hl()).toEqual(["2"]);
    p.sock().push({ ...bible, bibleVerseIdx: 2 });
    expect(hl()).toEqual(["3"]);
    p.sock().push({ ...bible, bibleVerseIdx: 7 });
    expect(hl()).toEqual([]);
    expect(p.app.state().aSong).toBeNull(); // song fields are not read in Bible mode
  });

  it("the Bible pane sends chapter and verse commands and walks back", async () => {
    const p = await live([]);
    p.$("tabBible").click();
    p.rows("bibleBody")[0].click();
    const cells = Array.from(p.$("bibleBody").querySelectorAll<HTMLElement>(".cell"));
    expect(cells.map((c) => c.textContent)).toEqual(["1", "2"]);
    cells[0].click();
    expect(p.sock().sent.at(-1)).toEqual({ cmd: "bible-chapter", bookName: "التكوين", chapter: 1 });
    p.rows("bibleBody")[2].click();
    expect(p.sock().sent.at(-1)).toEqual({
      cmd: "bible-verse",
      bookName: "التكوين",
      chapter: 1,
      verse: 3,
      text: "وقال الله ليكن نور",
    });
    p.$("bibleBack").click();
    expect(p.app.state().bv).toBe("chapters");
    p.$("bibleBack").click();
    expect(p.app.state().bv).toBe("books");
  });

  it("controls send their commands and show auto-fit at once", async () => {
    const p = await live([]);
    p.$("live").click();
    p.$("fontAuto").click();
    p.$("fontUp").click();
    p.$("fontDown").click();
    (p.doc.querySelector('.mode[data-mode="default"]') as HTMLElement).click();
    expect(p.sock().sent.slice(1)).toEqual([
      { cmd: "go-live" },
      { cmd: "font-auto", on: false },
      { cmd: "font-bump", delta: 4 },
      { cmd: "font-bump", delta: -4 },
      { cmd: "screen-mode", mode: "default" },
    ]);
    expect(p.doc.querySelector(".mode.active")!.getAttribute("data-mode")).toBe("default");
    p.$("fontAuto").click();
    expect(p.sock().sent.at(-1)).toEqual({ cmd: "font-auto", on: true });
    p.$("fontUp").click();
    expect(p.$("fontAuto").classList.contains("on")).toBe(false);
    expect(p.$("fontUp").classList.contains("pop")).toBe(true);
    p.sock().push({ type: "delta", isLive: true });
    p.$("live").click();
    expect(p.sock().sent.at(-1)).toEqual({ cmd: "stop-live" });
  });

  it("commands made while disconnected are dropped", async () => {
    const p = await live([]);
    p.sock().close();
    p.$("live").click();
    expect(p.sock().sent).toEqual([{ cmd: "request-state" }]);
  });
});

describe("search", () => {
  it("normalises Arabic letters, diacritics, line breaks and case", () => {
    const rows: [string, string][] = [
      ["أإآا", "اااا"],
      ["مدرسة", "مدرسه"],
      ["على", "علي"],
      ["سَلامٌ", "سلام"],
      ["a\nB\r\nc", "a b c"],
    ];
    for (const [input, want] of rows) expect(normAr(input)).toBe(want);
  });

  it("finds titles across hamza and teh marbuta, and lyric lines only literally", () => {
    const songs = [song("1", "أحبك يا رب", "سطر"), song("2", "نعمة", "x"), song("3", "ثالثة", "", "سَلامٌ لك\nفرح عظيم")];
    const ids = (q: string) =>
      unifiedSearch(songs, [], normAr(q), "all").map((r) => (r.kind === "song" ? r.song.id : "v"));
    expect(ids("احبك")).toEqual(["1"]);
    expect(ids("نعمه")).toEqual(["2"]);
    expect(ids("نعمة")).toEqual(["2"]);
    expect(ids("سلام")).toEqual([]); // the line has diacritics
    expect(ids("فرح")).toEqual(["3"]);
    const hit = unifiedSearch(songs, [], "فرح", "all")[0];
    expect(hit.kind === "song" && hit.sub).toBe("فرح عظيم");
  });

  it("caps results at 25, songs first, and gives one verse per chapter", () => {
    const songs = Array.from({ length: 30 }, (_, i) => song(`s${i}`, `الله ${i}`));
    const all = unifiedSearch(songs, BIBLE, "الله", "all");
    expect(all).toHaveLength(25);
    expect(all.every((r) => r.kind === "song")).toBe(true);
    const bible = unifiedSearch(songs, BIBLE, "الله", "bible");
    expect(bible).toHaveLength(1);
    expect(bible[0].kind === "verse" && bible[0].label).toBe("التكوين 1:1");
  });

  it("searches at once for one or two characters and 200 ms after the last key from three on", async () => {
    const p = setup({ storage: { zlm_pin: "1234", zlm_songs: JSON.stringify([song("s1", "نور", "سطر")]) } });
    await p.connected();
    const q = p.$("q") as HTMLInputElement;
    q.value = "نو";
    q.dispatchEvent(new Event("input"));
    await vi.advanceTimersByTimeAsync(0);
    expect(p.$("paneResults").hidden).toBe(false);
    expect(p.$("tabAll").hidden).toBe(false);
    expect(p.$("qclear").hidden).toBe(false);
    q.value = "نور";
    q.dispatchEvent(new Event("input"));
    await vi.advanceTimersByTimeAsync(199);
    expect(p.rows("resultsBody")).toHaveLength(1); // still the two-letter results
    q.value = "نورر";
    q.dispatchEvent(new Event("input"));
    await vi.advanceTimersByTimeAsync(199);
    expect(p.rows("resultsBody")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(p.text("resultsBody")).toBe(TEXT.noResults);
    p.$("qclear").click();
    expect(p.$("paneResults").hidden).toBe(true);
    expect(p.$("paneSongs").hidden).toBe(false);
    expect(p.$("tabAll").hidden).toBe(true);
  });

  it("a Bible result sends chapter then verse, and tabs filter while searching", async () => {
    const p = setup({
      storage: {
        zlm_pin: "1234",
        zlm_songs: JSON.stringify([song("s1", "الله محبة")]),
        zlm_bible: JSON.stringify(BIBLE),
      },
    });
    await p.connected();
    await p.type("الله");
    expect(p.rows("resultsBody")).toHaveLength(2);
    p.$("tabSongs").click();
    expect(p.app.state().searchFilter).toBe("songs");
    expect(p.rows("resultsBody")).toHaveLength(1);
    p.$("tabBible").click();
    p.rows("resultsBody")[0].click();
    expect(p.sock().sent.slice(-2)).toEqual([
      { cmd: "bible-chapter", bookName: "التكوين", chapter: 1 },
      { cmd: "bible-verse", bookName: "التكوين", chapter: 1, verse: 1, text: "في البدء خلق الله" },
    ]);
    await p.type("الل");
    expect(p.app.state().searchFilter).toBe("all"); // a new query resets the filter
  });
});

describe("the shared table of the pushes from the console", () => {
  type Shown = {
    titles?: string[];
    live: boolean;
    mode: string;
    fontAuto: boolean;
    pane: "songs" | "bible";
    marked: string[];
    slide?: number;
    crumb?: string;
  };
  type Sample = { name: string; full: boolean; push: string; phone: Shown };
  const samples = pushTable.samples as unknown as Sample[];
  // What a phone had before a delta: the library's full state as it arrives.
  const library = samples.find((x) => x.full && x.name.startsWith("the library as it arrives"))!;

  function shown(p: ReturnType<typeof setup>, want: Shown): Shown {
    const pane = p.$("paneBible").hidden ? "songs" : "bible";
    const marked = p
      .rows(pane === "songs" ? "songsBody" : "bibleBody")
      .filter((r) => r.classList.contains("hl"))
      .map((r) => (pane === "songs" ? r.dataset.id! : r.dataset.verse!));
    return {
      ...(want.titles ? { titles: p.rows("songsBody").map((r) => r.querySelector(".title")!.textContent!) } : {}),
      live: p.doc.body.classList.contains("is-live"),
      mode: p.doc.querySelector(".mode.active")?.getAttribute("data-mode") ?? "",
      fontAuto: p.$("fontAuto").classList.contains("on"),
      pane,
      marked,
      ...(want.crumb !== undefined ? { crumb: p.text("bibleCrumb") } : {}),
    };
  }

  it.each(samples)("$name", async ({ full, push, phone }) => {
    const p = setup({ storage: { zlm_pin: "1234" } });
    await p.connected();
    if (!full) p.sock().push(library.push);
    p.sock().push(push);
    const { slide, ...rest } = phone;
    expect(shown(p, phone)).toEqual(rest);
    if (slide === undefined) return;
    // The hymn's slides opened on the phone: the same push marks the slide on air.
    p.rows("songsBody")
      .find((r) => r.dataset.id === phone.marked[0])!
      .click();
    p.sock().push(push);
    const slides = p.rows("songsBody").filter((r) => r.classList.contains("slide"));
    expect(slides.filter((r) => r.classList.contains("hl")).map((r) => Number(r.dataset.idx))).toEqual([slide]);
  });
});
