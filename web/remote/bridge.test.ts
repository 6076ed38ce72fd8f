// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { __deliverForTest } from "../host/bridge";
import { useAppStore } from "../content/store";
import { bibleBook, freshStore, song, verses } from "../content/store/store.fixture";
import { handleRemoteCommand, oneAtATime, pushRemoteInitialState, startLanRemoteBridge } from "./bridge";
import { REMOTE_COMMAND_FIELDS, REMOTE_COMMAND_NAMES, type RemoteCommandName } from "./commands";
import commandTable from "../../tests/fixtures/remoteCommands.json";
import pushTable from "../../tests/fixtures/remotePushes.json";
import type { BibleBook } from "../content/bible";
import type { ScreenMode, Song } from "../content/model";
import { fakeHost } from "./host.fixture";
import { REMOTE_LIBRARY_CHANGED } from "../host/remote";

const st = () => useAppStore.getState();
const flush = () => new Promise((r) => setTimeout(r, 0));

const DELTA0 =
  '{"type":"delta","songId":null,"slideIdx":0,"screenMode":"current","isLive":false,"contentMode":"song","bibleBook":"","bibleChapter":-1,"bibleVerseIdx":-1,"fontAuto":true}';

let host: ReturnType<typeof fakeHost>;
let stop: (() => void) | null = null;

beforeEach(() => {
  freshStore();
  host = fakeHost();
});
afterEach(() => {
  stop?.();
  stop = null;
  delete window.__ZLM__;
  vi.unstubAllGlobals();
});

const GN = "تكوين";
const genesis = (text = (n: number) => `آية ${n}`) => [bibleBook("gn", GN, 1, verses(GN, 1, [1, 2, 3], text))];

describe("state push", () => {
  it("follows the start, the loads, selections and preset changes with exact texts", async () => {
    st().setRemoteConnectedCount(1);
    stop = startLanRemoteBridge();
    expect(host.pushed()).toEqual([DELTA0]);

    st().loadSongsData([song("s1", ["أ", "ب"]), song("s2", ["ج"])]);
    const songsFull =
      '{"type":"initial","songs":[{"id":"s1","title":"title s1","artist":null,"slides":[{"id":"s1-v0-0","content":"أ"},{"id":"s1-v1-0","content":"ب"}]},{"id":"s2","title":"title s2","artist":null,"slides":[{"id":"s2-v0-0","content":"ج"}]}],"bibleBooks":[],"screenMode":"current","isLive":false,"activeSongId":"s1","activeSlideIndex":0,"fontAuto":true}';
    expect(host.pushed()[1]).toBe(songsFull);

    // the next full state goes once this one is in
    await flush();
    st().loadBibleData(genesis());
    const full = JSON.parse(host.pushed()[2]);
    expect(full.bibleBooks).toEqual([
      {
        id: "gn",
        name: GN,
        chapters: [
          {
            chapter: 1,
            verses: [
              { verse: 1, text: "آية 1" },
              { verse: 2, text: "آية 2" },
              { verse: 3, text: "آية 3" },
            ],
          },
        ],
      },
    ]);
    expect(host.pushed()).toHaveLength(3);

    // The song list arrived as a full state, which leaves the remembered position alone:
    // the next tracked change sends the whole position.
    st().selectSlideIndex(1);
    expect(host.pushed()[3]).toBe(
      '{"type":"delta","songId":"s1","slideIdx":1,"screenMode":"current","isLive":false,"contentMode":"song","bibleBook":"","bibleChapter":-1,"bibleVerseIdx":-1,"fontAuto":true}',
    );
    st().selectSlideIndex(1);
    // a corrected title keeps the count, and goes to the phones as a full state
    st().saveSong({ ...st().songs[1], title: "جديد" });
    await flush();
    const edited = host.pushed().filter((t) => t.startsWith(commandTable.fullStatePrefix));
    expect(edited.map((t) => JSON.parse(t).songs.map((x: { title: string }) => x.title))).toEqual([
      ["title s1", "title s2"],
      ["title s1", "title s2"],
      ["title s1", "جديد"],
    ]);
    const afterEdit = host.pushed().length;
    st().selectSong("s1");
    st().selectSlideIndex(1);
    expect(
      host
        .pushed()
        .slice(afterEdit)
        .map((t) => JSON.parse(t).slideIdx),
    ).toEqual([-1, 1]);

    // the active preset's screen mode and auto-fit
    st().setAllPresetsScreenMode("black");
    st().setPresetFontAutoScale("pr-main", false);
    expect(
      host
        .pushed()
        .slice(-2)
        .map((t) => [JSON.parse(t).screenMode, JSON.parse(t).fontAuto]),
    ).toEqual([
      ["black", true],
      ["black", false],
    ]);

    // a Bible chapter: Bible mode, book and chapter; a verse's position
    const n = host.pushed().length;
    st().setBibleView(GN, 1, st().bibleBooks[0].chapters[0].verses);
    st().selectSlideIndex(2);
    // the view and the chapter's song are two store changes: the last two deltas are the chapter's
    expect(
      host
        .pushed()
        .slice(n)
        .slice(-2)
        .map((t) => JSON.parse(t)),
    ).toEqual([
      expect.objectContaining({
        contentMode: "bible",
        bibleBook: GN,
        bibleChapter: 1,
        songId: `bible-${GN}-1`,
        slideIdx: -1,
        bibleVerseIdx: -1,
      }),
      expect.objectContaining({ contentMode: "bible", slideIdx: 2, bibleVerseIdx: 2 }),
    ]);
  });

  it("the phone count stores max(0, n) and sends nothing: a new phone asks for the state itself", async () => {
    stop = startLanRemoteBridge();
    await flush();
    host.clear();
    // each count of a phone reconnecting in a loop would have been a full state to every phone
    for (const n of [1, 2, 1, 2, 3]) __deliverForTest("remote-connected-count", n);
    expect(st().remoteConnectedCount).toBe(3);
    __deliverForTest("remote-connected-count", -3);
    expect(st().remoteConnectedCount).toBe(0);
    __deliverForTest("remote-cmd", { cmd: "request-state" });
    await flush();
    expect(host.pushed().map((t) => JSON.parse(t).type)).toEqual(["initial"]);
  });

  it("sends nothing while off, and a full state when switched on with phones connected", async () => {
    st().setRemoteEnabled(false);
    stop = startLanRemoteBridge();
    st().loadSongsData([song("s1", ["أ"])]);
    st().selectSlideIndex(0);
    st().setRemoteConnectedCount(1);
    expect(host.pushed()).toEqual([]);
    st().setRemoteEnabled(true);
    expect(host.pushed().map((t) => JSON.parse(t).type)).toEqual(["initial"]);
    // off and on again without phones: only the counts decide
    st().setRemoteConnectedCount(0);
    st().setRemoteEnabled(false);
    st().setRemoteEnabled(true);
    expect(host.pushed().map((t) => JSON.parse(t).type)).toEqual(["initial", "delta"]);
  });

  it("with no phone connected the loads build no full state; the phone that connects and asks gets one", async () => {
    stop = startLanRemoteBridge();
    st().loadSongsData([song("s1", ["أ"]), song("s2", ["ب"])]);
    st().loadBibleData(genesis());
    st().loadSongsData([song("s1", ["أ"])]);
    await flush();
    expect(host.pushed().map((t) => JSON.parse(t).type)).not.toContain("initial");
    // A phone that connects asks for its own.
    __deliverForTest("remote-connected-count", 1);
    __deliverForTest("remote-cmd", { cmd: "request-state" });
    await flush();
    const fulls = host.pushed().filter((t) => t.startsWith(commandTable.fullStatePrefix));
    expect(fulls.map((t) => [JSON.parse(t).songs.length, JSON.parse(t).bibleBooks.length])).toEqual([[1, 1]]);
  });

  it.each([
    ["phones still connected", 2, 1],
    ["no phone", 0, 0],
  ])(
    "a console page opened again asks the host for its phones (%s) and hands them its full state",
    async (_name, phones, fulls) => {
      host = fakeHost({ remote_connected_count: () => phones });
      st().loadSongsData([song("s1", ["أ", "ب"])]);
      stop = startLanRemoteBridge();
      await vi.waitFor(() => expect(host.calls.map((c) => c.cmd)).toContain("remote_connected_count"));
      // fenced by a later delta: whatever the answer caused is in before it
      await flush();
      st().selectSlideIndex(1);
      await vi.waitFor(() => expect(host.pushed().some((t) => JSON.parse(t).slideIdx === 1)).toBe(true));
      expect(st().remoteConnectedCount).toBe(phones);
      const initial = host.pushed().filter((t) => JSON.parse(t).type === "initial");
      expect(initial.map((t) => JSON.parse(t).songs.length)).toEqual(Array(fulls).fill(1));
    },
  );

  it("the full state begins as the host tells it from a delta, by the shared table's prefix", async () => {
    stop = startLanRemoteBridge();
    await flush();
    host.clear();
    __deliverForTest("remote-connected-count", 1);
    __deliverForTest("remote-cmd", { cmd: "request-state" });
    await flush();
    const [full] = host.pushed();
    expect(JSON.parse(full).type).toBe("initial");
    expect(full.startsWith(commandTable.fullStatePrefix)).toBe(true);
  });

  it("a Bible version with the same number of books is sent as a full state", async () => {
    st().setRemoteConnectedCount(1);
    stop = startLanRemoteBridge();
    st().loadBibleData(genesis());
    st().loadBibleData(genesis((n) => `verse ${n}`));
    await flush();
    const fulls = host.pushed().filter((t) => t.startsWith(commandTable.fullStatePrefix));
    expect(fulls.map((t) => JSON.parse(t).bibleBooks[0].chapters[0].verses[0].text)).toEqual(["آية 1", "verse 1"]);
  });

  it("with word chunks the delta names the verse's position, not the slide index", () => {
    stop = startLanRemoteBridge();
    st().setBibleWordChunk(4);
    const nine = "واحد اثنان ثلاثة أربعة خمسة ستة سبعة ثمانية تسعة";
    st().loadBibleData([
      bibleBook(
        "gn",
        GN,
        1,
        verses(GN, 1, [1, 2], (v) => (v === 1 ? nine : "قصير")),
      ),
    ]);
    st().setBibleView(GN, 1, st().bibleBooks[0].chapters[0].verses);
    // verse 1 has two slides (4 + 5 words: a short tail joins the chunk before), verse 2 the third
    expect(st().ephemeralSong?.slides.map((x) => x.id)).toEqual([
      `bslide-${GN}-1-1`,
      `bslide-${GN}-1-1-w1`,
      `bslide-${GN}-1-2`,
    ]);
    st().selectSlideIndex(1);
    st().selectSlideIndex(2);
    const last = host
      .pushed()
      .slice(-2)
      .map((t) => JSON.parse(t));
    expect(last.map((d) => [d.slideIdx, d.bibleVerseIdx])).toEqual([
      [1, 0],
      [2, 1],
    ]);
  });

  it("a failing push is swallowed and the next one goes out", async () => {
    st().setRemoteConnectedCount(1);
    let fail = true;
    host = fakeHost({
      remote_push_state: () => {
        if (fail) throw "closed";
        return null;
      },
    });
    stop = startLanRemoteBridge();
    await flush();
    fail = false;
    st().loadSongsData([song("s1", ["أ"])]);
    await flush();
    expect(host.pushed().map((t) => JSON.parse(t).type)).toEqual(["delta", "initial"]);
  });

  it("listeners are removed when the bridge stops", async () => {
    stop = startLanRemoteBridge();
    await flush();
    stop();
    stop = null;
    __deliverForTest("remote-connected-count", 4);
    __deliverForTest("remote-cmd", { cmd: "go-live" });
    expect(st().remoteConnectedCount).toBe(0);
    expect(st().isLive).toBe(false);
  });
});

describe("the phones see the library as it is", () => {
  const isFull = (t: string) => t.startsWith(commandTable.fullStatePrefix);
  const kinds = () => host.pushed().map((t) => (t === REMOTE_LIBRARY_CHANGED ? "changed" : JSON.parse(t).type));
  const corrected = (id: string, title: string, content: string) => {
    const old = st().songs.find((x) => x.id === id)!;
    st().saveSong({ ...old, title, slides: [{ ...old.slides[0], content }, ...old.slides.slice(1)] });
  };

  it("a hymn corrected and saved with phones connected reaches them in a full state; the same songs anew send nothing", async () => {
    st().setRemoteConnectedCount(2);
    st().loadSongsData([song("s1", ["أ", "ب"]), song("s2", ["ج", "د"])]);
    stop = startLanRemoteBridge();
    await flush();
    host.clear();
    corrected("s2", "ترنيمة مصححة", "نص مصحح");
    await flush();
    const fulls = host.pushed().filter(isFull);
    expect(fulls.map((t) => JSON.parse(t).songs[1])).toEqual([
      {
        id: "s2",
        title: "ترنيمة مصححة",
        artist: null,
        slides: [
          { id: "s2-v0-0", content: "نص مصحح" },
          { id: "s2-v1-0", content: "د" },
        ],
      },
    ]);
    // a list made anew with what the phones already have (a sync writing the same songs back)
    host.clear();
    st().replaceAccountSongs(st().songs.map((x) => ({ ...x, slides: x.slides.map((sl) => ({ ...sl })) })));
    st().selectSlideIndex(1);
    await vi.waitFor(() => expect(host.pushed().some((t) => JSON.parse(t).slideIdx === 1)).toBe(true));
    expect(host.pushed().filter(isFull)).toEqual([]);
  });

  it("with no phone nothing is built: the host drops the state it keeps, and a phone it names is sent one", async () => {
    let phones = 0;
    host = fakeHost({ remote_push_state: (a) => (a.payload === REMOTE_LIBRARY_CHANGED ? phones : null) });
    stop = startLanRemoteBridge();
    st().loadSongsData([song("s1", ["أ"]), song("s2", ["ب"])]);
    await flush();
    corrected("s1", "مصححة", "نص أول");
    await flush();
    st().loadBibleData(genesis());
    await flush();
    expect(kinds()).toEqual(["delta", "changed", "changed", "changed"]);
    // A phone came in that this page has not heard of yet: it may have been answered from the
    // host's old copy, so it is sent the library as it is.
    phones = 1;
    corrected("s1", "مصححة مرة ثانية", "نص ثان");
    await vi.waitFor(() => expect(kinds()).toContain("initial"));
    const full = JSON.parse(host.pushed().filter(isFull)[0]);
    expect(full.songs[0]).toMatchObject({ title: "مصححة مرة ثانية", slides: [{ content: "نص ثان" }] });
    expect(full.bibleBooks).toHaveLength(1);
    expect(kinds().slice(4)).toEqual(["changed", "initial"]);
  });

  it("the word of a change waits for the full state on its way, which it would otherwise overtake", async () => {
    let release: () => void = () => {};
    host = fakeHost({
      remote_push_state: (a) =>
        a.payload === REMOTE_LIBRARY_CHANGED ? 0 : new Promise<null>((r) => (release = () => r(null))),
    });
    st().loadSongsData([song("s1", ["أ"])]);
    stop = startLanRemoteBridge();
    await flush();
    st().setRemoteConnectedCount(1);
    handleRemoteCommand({ cmd: "request-state" });
    // the phone leaves; a hymn is corrected
    st().setRemoteConnectedCount(0);
    corrected("s1", "مصححة", "نص");
    await flush();
    const words = () => kinds().filter((k) => k !== "delta");
    // the songs' load, with no phone counted yet, then the phone's ask, held on its way
    const before = words();
    release();
    expect(before).toEqual(["changed", "initial"]);
    await vi.waitFor(() => expect(words()).toEqual(["changed", "initial", "changed"]));
  });
});

describe("phone commands", () => {
  beforeEach(() => {
    st().loadSongsData([song("s1", ["أ", "ب", "ج"]), song("s2", ["د", "ه"])]);
    st().loadBibleData(genesis());
    host.clear();
  });

  const presetOf = () => st().outputPresets.find((p) => p.id === "pr-main")!;

  it.each([
    // [command, activePreset, check]
    ["font-bump", true, () => expect(presetOf().fontDelta).toBe(4)],
    ["font-bump", false, () => expect(presetOf().fontDelta).toBeUndefined()],
    ["font-auto", true, () => expect(presetOf().fontAutoScale).toBe(false)],
    ["font-auto", false, () => expect(presetOf().fontAutoScale).toBeUndefined()],
  ] as const)("%s with an active preset %s", (cmd, active, check) => {
    if (!active) useAppStore.setState({ activePresetId: "" });
    handleRemoteCommand({ cmd, delta: "4", on: false });
    check();
  });

  it.each([
    [true, true],
    [false, false],
  ])("every command obeys only while the remote is on (%s)", (on, acts) => {
    st().setRemoteEnabled(on);
    const before = st();
    handleRemoteCommand({ cmd: "screen-mode", mode: "black" });
    handleRemoteCommand({ cmd: "select-slide", songId: "s2", originalIndex: 1 });
    handleRemoteCommand({ cmd: "go-live" });
    handleRemoteCommand({ cmd: "request-state" });
    if (acts) {
      expect(st().outputPresets.every((p) => p.screenMode === "black")).toBe(true);
      expect([st().selectedSongId, st().selectedSlideIndex, st().isLive]).toEqual(["s2", 1, true]);
      expect(host.pushed().some((t) => t.startsWith(commandTable.fullStatePrefix))).toBe(true);
    } else {
      expect(st().outputPresets).toBe(before.outputPresets);
      expect([st().selectedSongId, st().isLive]).toEqual([before.selectedSongId, false]);
      expect(host.pushed()).toEqual([]);
    }
  });

  it("takes the command from a wrapped payload", () => {
    handleRemoteCommand({ payload: { cmd: "select-song", songId: "s2" } });
    expect(st().selectedSongId).toBe("s2");
  });

  it("go-live while live and stop-live while not change nothing; the pair toggles", () => {
    handleRemoteCommand({ cmd: "stop-live" });
    expect(st().isLive).toBe(false);
    handleRemoteCommand({ cmd: "go-live" });
    const live = st().outputPresets;
    handleRemoteCommand({ cmd: "go-live" });
    expect([st().isLive, st().outputPresets]).toEqual([true, live]);
    handleRemoteCommand({ cmd: "stop-live" });
    expect(st().isLive).toBe(false);
  });

  it("select-slide switches song and column and clamps the index", () => {
    st().setBibleView(GN, 1, st().bibleBooks[0].chapters[0].verses);
    expect(st().contentColumnMode).toBe("bible");
    handleRemoteCommand({ cmd: "select-slide", songId: "s2", originalIndex: 9, content: "x" });
    expect([st().selectedSongId, st().contentColumnMode, st().selectedSlideIndex]).toEqual(["s2", "song", 1]);
  });

  it.each([
    ["select-song", { cmd: "select-song", songId: "gone" }],
    ["select-slide", { cmd: "select-slide", songId: "gone", originalIndex: 0 }],
    ["select-song empty", { cmd: "select-song", songId: "" }],
  ])("%s naming no song leaves the selection and an open chapter alone", (_name, cmd) => {
    st().setBibleView(GN, 1, st().bibleBooks[0].chapters[0].verses);
    const before = [st().selectedSongId, st().ephemeralSong, st().contentColumnMode];
    handleRemoteCommand(cmd);
    expect([st().selectedSongId, st().ephemeralSong, st().contentColumnMode]).toEqual(before);
  });

  it.each(["", "white", "<script>", null])("screen-mode %j is refused", (mode) => {
    const before = st().outputPresets;
    handleRemoteCommand({ cmd: "screen-mode", mode });
    expect(st().outputPresets).toBe(before);
  });

  it.each([
    ["by name", GN],
    ["by id", "gn"],
  ])("bible-chapter found %s opens the chapter under the book's name", (_how, bookName) => {
    handleRemoteCommand({ cmd: "bible-chapter", bookName, chapter: 1 });
    expect(st().bibleViewVerses).toMatchObject({ bookName: GN, chapter: 1 });
    expect(st().ephemeralSong?.title).toBe(`${GN} 1 : 1\u20133`);
    expect([st().selectedSongId, st().contentColumnMode, st().selectedSlideIndex]).toEqual([
      `bible-${GN}-1`,
      "song",
      0,
    ]);
    expect(st().liveSlide?.id).toBe(`bslide-${GN}-1-1`);
  });

  it("bible commands for a missing book or chapter change nothing", () => {
    const before = st().selectedSongId;
    handleRemoteCommand({ cmd: "bible-chapter", bookName: "خروج", chapter: 1 });
    handleRemoteCommand({ cmd: "bible-verse", bookName: GN, chapter: 7, verse: 1 });
    expect([st().selectedSongId, st().bibleViewVerses]).toEqual([before, null]);
  });

  it("bible-verse selects the verse; a missing verse still opens the chapter", () => {
    handleRemoteCommand({ cmd: "bible-verse", bookName: "gn", chapter: 1, verse: 3, text: "x" });
    expect(st().selectedSlideIndex).toBe(2);
    handleRemoteCommand({ cmd: "bible-verse", bookName: GN, chapter: 1, verse: 40 });
    expect([st().selectedSongId, st().selectedSlideIndex]).toEqual([`bible-${GN}-1`, 0]);
  });

  it("bible-verse with word chunks goes to the verse's first slide", () => {
    st().setBibleWordChunk(4);
    const nine = "واحد اثنان ثلاثة أربعة خمسة ستة سبعة ثمانية تسعة";
    st().loadBibleData([
      bibleBook(
        "gn",
        GN,
        1,
        verses(GN, 1, [1, 2], (v) => (v === 1 ? nine : "قصير")),
      ),
    ]);
    handleRemoteCommand({ cmd: "bible-verse", bookName: GN, chapter: 1, verse: 2 });
    expect(st().selectedSlideIndex).toBe(2);
    expect(st().ephemeralSong?.slides[2].id).toBe(`bslide-${GN}-1-2`);
    handleRemoteCommand({ cmd: "bible-verse", bookName: GN, chapter: 1, verse: 1 });
    expect(st().selectedSlideIndex).toBe(0);
  });

  it("unknown commands and payloads without an object do nothing", () => {
    const before = st();
    handleRemoteCommand({ cmd: "format-disk" });
    handleRemoteCommand("go-live");
    handleRemoteCommand(null);
    expect(st()).toBe(before);
  });
});

describe("full states one at a time", () => {
  it("asks while one is on its way are answered by one more, built when it goes", async () => {
    let release: () => void = () => {};
    host = fakeHost({
      remote_push_state: () => new Promise<null>((r) => (release = () => r(null))),
    });
    st().loadSongsData([song("s1", ["أ"])]);
    host.clear();
    void pushRemoteInitialState();
    for (let i = 0; i < 500; i++) handleRemoteCommand({ cmd: "request-state" });
    st().loadSongsData([song("s1", ["أ"]), song("s2", ["ب"])]);
    await flush();
    expect(host.pushed()).toHaveLength(1);
    release();
    await flush();
    const texts = host.pushed();
    expect(texts).toHaveLength(2);
    expect(JSON.parse(texts[1]).songs.map((x: { id: string }) => x.id)).toEqual(["s1", "s2"]);
    release();
    await flush();
    expect(host.pushed()).toHaveLength(2);
    // and the next ask goes at once
    handleRemoteCommand({ cmd: "request-state" });
    expect(host.pushed()).toHaveLength(3);
    release();
    await flush();
  });

  it("oneAtATime runs again once for any number of asks, and runs anew after a failure", async () => {
    const runs: number[] = [];
    let fail = true;
    const gates: (() => void)[] = [];
    const go = oneAtATime(async () => {
      runs.push(runs.length);
      await new Promise<void>((r) => gates.push(r));
      if (fail) throw new Error("no host");
    });
    const first = go();
    go();
    go();
    expect(runs).toEqual([0]);
    gates.shift()!();
    await expect(first).rejects.toThrow("no host");
    fail = false;
    go();
    expect(runs).toEqual([0, 1]);
    gates.shift()!();
    await flush();
    expect(runs).toEqual([0, 1]);
  });
});

describe("the shared table of the phones' commands", () => {
  type Sample = { sent: string; command: Record<string, unknown> };
  const samples = commandTable.samples as Sample[];
  const KIND: Record<string, (v: unknown) => boolean> = {
    text: (v) => typeof v === "string",
    integer: (v) => Number.isInteger(v),
    count: (v) => Number.isInteger(v) && (v as number) >= 0,
    flag: (v) => typeof v === "boolean",
  };

  it("names the console's word that its library changed as the host reads it", () => {
    expect(REMOTE_LIBRARY_CHANGED).toBe(commandTable.libraryChanged);
  });

  it("has samples of every command, each with exactly the command's fields", () => {
    expect(new Set(samples.map((x) => x.command.cmd))).toEqual(new Set(REMOTE_COMMAND_NAMES));
    for (const { sent, command } of samples) {
      const fields: Record<string, string> = REMOTE_COMMAND_FIELDS[command.cmd as RemoteCommandName];
      expect(Object.keys(command).sort(), sent).toEqual(["cmd", ...Object.keys(fields)].sort());
      for (const [k, kind] of Object.entries(fields)) expect(KIND[kind](command[k]), `${sent} ${k}`).toBe(true);
    }
  });

  // What each command does to a console with songs s1 (3 slides) and s2 (2), and Genesis 1 of three
  // verses, before it: each sample is handed over as the host hands it.
  const effect: Record<RemoteCommandName, (c: Record<string, unknown>, before: ReturnType<typeof st>) => void> = {
    "go-live": () => expect(st().isLive).toBe(true),
    "stop-live": () => expect(st().isLive).toBe(false),
    "font-bump": (c, before) => {
      const delta = (p: ReturnType<typeof st>) => p.outputPresets.find((x) => x.id === "pr-main")?.fontDelta ?? 0;
      expect(Math.sign(delta(st()) - delta(before))).toBe(Math.sign(c.delta as number));
    },
    "font-auto": (c) => expect(st().outputPresets.find((x) => x.id === "pr-main")?.fontAutoScale).toBe(c.on),
    "screen-mode": (c, before) => {
      if (["current", "default", "black"].includes(c.mode as string))
        expect(st().outputPresets.every((p) => p.screenMode === c.mode)).toBe(true);
      else expect(st().outputPresets).toBe(before.outputPresets);
    },
    "select-song": (c, before) =>
      expect(st().selectedSongId).toBe(["s1", "s2"].includes(c.songId as string) ? c.songId : before.selectedSongId),
    "select-slide": (c, before) => {
      const slides = { s1: 3, s2: 2 }[c.songId as string];
      if (!slides) return expect(st().selectedSongId).toBe(before.selectedSongId);
      expect([st().selectedSongId, st().selectedSlideIndex]).toEqual([
        c.songId,
        Math.min(c.originalIndex as number, slides - 1),
      ]);
    },
    "bible-chapter": (c) =>
      expect(st().bibleViewVerses?.chapter ?? null).toBe(c.bookName === GN && c.chapter === 1 ? 1 : null),
    "bible-verse": (c) => {
      const found = (c.bookName === GN || c.bookName === "gn") && c.chapter === 1;
      expect(st().bibleViewVerses?.chapter ?? null).toBe(found ? 1 : null);
      if (found)
        expect(st().selectedSlideIndex).toBe([1, 2, 3].includes(c.verse as number) ? (c.verse as number) - 1 : 0);
    },
    "request-state": () => expect(host.pushed().some((t) => t.startsWith(commandTable.fullStatePrefix))).toBe(true),
  };

  it.each(samples.map((x) => [x.sent, x.command] as const))("%s does what it says", (_sent, command) => {
    st().loadSongsData([song("s1", ["أ", "ب", "ج"]), song("s2", ["د", "ه"])]);
    st().loadBibleData(genesis());
    if (command.cmd === "stop-live") st().goLive();
    host.clear();
    const before = st();
    handleRemoteCommand(command);
    effect[command.cmd as RemoteCommandName](command, before);
  });
});

describe("the shared table of the pushes to the phones", () => {
  type Step = [string, ...unknown[]];
  type Sample = { name: string; full: boolean; console: Step[]; push: string };
  const samples = pushTable.samples as unknown as Sample[];
  const library = pushTable.library as unknown as { songs: Song[]; bibleBooks: BibleBook[] };
  // The console's steps, as the operator's clicks reach the store.
  const steps: Record<string, (...args: never[]) => void> = {
    selectSong: (id: string) => st().selectSong(id),
    selectSlideIndex: (i: number) => st().selectSlideIndex(i),
    goLive: () => st().goLive(),
    screenMode: (mode: ScreenMode) => st().setAllPresetsScreenMode(mode),
    fontAuto: (on: boolean) => st().setPresetFontAutoScale(st().activePresetId, on),
    wordChunk: (n: number) => st().setBibleWordChunk(n),
    openChapter: (book: string, chapter: number) =>
      st().setBibleView(
        book,
        chapter,
        st()
          .bibleBooks.find((b) => b.name === book)!
          .chapters.find((c) => c.chapter === chapter)!.verses,
      ),
  };
  const run = (list: Step[]) => {
    for (const [name, ...args] of list) (steps[name] as (...a: unknown[]) => void)(...args);
  };
  function arrived() {
    st().loadSongsData(structuredClone(library.songs));
    st().loadBibleData(
      library.bibleBooks.map((b) => ({
        ...b,
        chapters: b.chapters.map((c) => ({
          ...c,
          verses: c.verses.map((v) => ({ book: b.name, chapter: c.chapter, verse: v.verse, text: v.text })),
        })),
      })),
    );
    // a phone is there to be pushed to
    st().setRemoteConnectedCount(1);
  }

  it("has full states and deltas, each a text the phones can read", () => {
    expect(new Set(samples.map((x) => JSON.parse(x.push).type))).toEqual(new Set(["initial", "delta"]));
    for (const x of samples) expect(JSON.parse(x.push).type, x.name).toBe(x.full ? "initial" : "delta");
  });

  it.each(samples.filter((x) => x.full))("a full state: $name", async ({ console: list, push }) => {
    arrived();
    run(list);
    host.clear();
    await pushRemoteInitialState();
    expect(host.pushed()).toEqual([push]);
  });

  it.each(samples.filter((x) => !x.full))("a delta: $name", async ({ console: list, push }) => {
    arrived();
    stop = startLanRemoteBridge();
    await flush();
    host.clear();
    run(list);
    await flush();
    const pushed = host.pushed();
    expect(pushed.every((t) => JSON.parse(t).type === "delta")).toBe(true);
    expect(pushed.at(-1)).toBe(push);
  });
});
