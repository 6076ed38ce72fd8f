// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { CalendarDate } from "../content/calendar";
import { addDays, formatDateKey } from "../content/calendar";
import { katamarsPath, resolveLiturgicalDay } from "../content/liturgicalDay";
import type { LiturgyDocument, LiturgyIndexNode, LiturgyLibrary } from "../content/liturgy";
import type { LiturgySlide } from "../content/model";
import { freshStore, verses } from "../content/store/store.fixture";

// The composition is the panel's only I/O: each call waits until the test settles it.
interface Pending {
  path: string;
  day: string;
  resolve(doc: LiturgyDocument): void;
  reject(err: Error): void;
}
const composed: Pending[] = [];
vi.mock("../content/liturgy", async (importOriginal) => {
  const real = await importOriginal<typeof import("../content/liturgy")>();
  return {
    ...real,
    composeLiturgyEntry: (node: { path: string }, date: CalendarDate) =>
      new Promise<LiturgyDocument>((resolve, reject) =>
        composed.push({ path: node.path, day: formatDateKey(date), resolve, reject }),
      ),
  };
});

const { installLiturgyLibrary } = await import("../content/liturgy");
const { LiturgyTreePanel } = await import("./LiturgyTreePanel");

const CHOSEN: CalendarDate = { y: 2025, m: 4, d: 20 };
const todaysReading = katamarsPath(resolveLiturgicalDay(CHOSEN).katamars)!;

function library(): LiturgyLibrary {
  return {
    tree: [
      { n: "ملف", p: [["عنوان", "k:a"]] },
      {
        n: "القداسات",
        c: [
          { n: "قداس", p: [["عنوان", "k:b"]] },
          { n: "كتاب طويل", p: [["عنوان", "k:c"]] },
          { n: "فارغ المحتوى", c: [] },
        ],
      },
      { n: "كل المناسبات", c: [{ n: "مناسبة", p: [] }] },
      {
        n: "القطمارس",
        c: [
          { n: "قراءة اليوم", kat: todaysReading },
          { n: "قراءة أخرى", kat: "ayam/1/1" },
        ],
      },
      { n: "سنكسار مباشر", sx: "1/1" },
    ],
    baker: {},
    psalmody: {},
    occasions: {},
    variants: {},
    saints: [],
    litany: { zoro3: "", ahweya: "", meyah: "" },
  } as unknown as LiturgyLibrary;
}

const slides = (parts: number[], text = "نص"): LiturgySlide[] =>
  parts.map((p, i) => ({
    SlideID: i + 1,
    Arabic: `${text} ${i + 1}`,
    Coptic: "",
    CopticArabic: "",
    English: "",
    PartNumber: p,
    PartTitle: `قسم ${p}`,
  }));
const run = (n: number, part = 1) => Array.from({ length: n }, () => part);
const doc = (title: string, s: LiturgySlide[]): LiturgyDocument => ({ Title: title, TotalSlides: s.length, Slides: s });

const flush = () => act(() => new Promise<void>((r) => setTimeout(r, 0)));
const settle = async (p: Pending, d: LiturgyDocument) => {
  p.resolve(d);
  await flush();
};
const tile = (name: string) => screen.getByText(name).closest("button")!;
const names = () =>
  [...document.querySelectorAll("[data-liturgy-tree] [data-path]")].map(
    (b) => b.querySelector("span + span")!.textContent,
  );

// The loader keeps compositions per entry and day for the page's life: every test has days of its own.
let testNumber = 0;
let base: CalendarDate = CHOSEN;
const dayKey = (k: number) => formatDateKey(addDays(base, k));

let store: ReturnType<typeof freshStore>;
let nodes: LiturgyIndexNode[];
const pathOf = (name: string): string => {
  const find = (list: LiturgyIndexNode[]): LiturgyIndexNode | undefined =>
    list.map((n) => (n.name === name ? n : find(n.children ?? []))).find(Boolean);
  return find(nodes)!.path;
};

beforeEach(() => {
  composed.length = 0;
  store = freshStore();
  nodes = installLiturgyLibrary(library());
  base = addDays(CHOSEN, 10 * testNumber++);
  store.setState({ liturgyDate: dayKey(0) });
  store.getState().loadLiturgyIndex(nodes);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("LiturgyTreePanel levels", () => {
  it("shows the date-mode roots, all collections in 'all' with today's entry marked, and returns to the roots on a mode change", () => {
    render(<LiturgyTreePanel />);
    expect(names()).toEqual(["القداسات", "ملف"]);
    fireEvent.click(tile("القداسات"));
    expect(names()).toEqual(["فارغ المحتوى", "قداس", "كتاب طويل"]);
    expect(document.querySelector("[data-crumb='1']")!.textContent).toBe("القداسات");

    act(() => store.getState().setLiturgyCalMode("all"));
    expect(names()).toEqual(["القداسات", "كل المناسبات", "القطمارس", "ملف", "سنكسار مباشر"]);
    fireEvent.click(tile("القطمارس"));
    const subtitleOf = (name: string) => tile(name).querySelector(".text-amber-500")?.textContent ?? null;
    expect(subtitleOf("قراءة اليوم")).toBe("لليوم المختار");
    expect(subtitleOf("قراءة أخرى")).toBeNull();
    fireEvent.click(screen.getByText("ألحان وقداسات"));
    expect(names()[0]).toBe("القداسات");
  });

  it("says loading before the index and empty for an empty folder", () => {
    store.setState({ liturgyIndexLoaded: false, liturgyIndex: [] });
    render(<LiturgyTreePanel />);
    expect(screen.getByText("جارٍ التحميل...")).toBeTruthy();
    act(() => store.getState().loadLiturgyIndex(nodes));
    fireEvent.click(tile("القداسات"));
    fireEvent.click(tile("فارغ المحتوى"));
    expect(screen.getByText("فارغ")).toBeTruthy();
  });

  it("moves with the keys without opening, marks only folders as active, opens with Enter, goes back with Backspace", async () => {
    render(<LiturgyTreePanel />);
    const list = document.querySelector("[data-liturgy-tree]")!;
    fireEvent.keyDown(list, { key: "ArrowLeft" });
    expect(tile("القداسات").getAttribute("aria-pressed")).toBe("true");
    fireEvent.keyDown(list, { key: "ArrowLeft" });
    expect(tile("ملف").getAttribute("aria-pressed")).toBe("false");
    expect(tile("القداسات").getAttribute("aria-pressed")).toBe("false");
    expect(composed).toHaveLength(0);
    fireEvent.keyDown(list, { key: "Enter" });
    await flush();
    expect(composed.map((c) => c.path)).toEqual([pathOf("ملف")]);
    await settle(composed[0], doc("ملف", slides([1, 1])));
    expect(store.getState().selectedLiturgyPath).toBe(pathOf("ملف"));

    fireEvent.keyDown(list, { key: "Home" });
    fireEvent.keyDown(list, { key: "Enter" });
    expect(names()).toEqual(["فارغ المحتوى", "قداس", "كتاب طويل"]);
    fireEvent.keyDown(list, { key: "Backspace" });
    expect(names()).toEqual(["القداسات", "ملف"]);
  });
});

describe("LiturgyTreePanel file loads", () => {
  it("offers a 1,200-slide document as a folder of parts and opens one part", async () => {
    render(<LiturgyTreePanel />);
    fireEvent.click(tile("القداسات"));
    fireEvent.click(tile("كتاب طويل"));
    await flush();
    expect(document.querySelector("[data-tile-loading]")).not.toBeNull();
    await settle(composed[0], doc("الكتاب", slides([...run(400, 1), ...run(400, 2), ...run(400, 3)])));
    expect(names()).toEqual(["الجزء 1 — قسم 1", "الجزء 2 — قسم 2", "الجزء 3 — قسم 3"]);
    expect(document.querySelector("[data-crumb='2']")!.textContent).toBe("كتاب طويل");
    expect(store.getState().selectedLiturgyPath).toBeNull();

    fireEvent.click(tile("الجزء 2 — قسم 2"));
    await flush();
    const s = store.getState();
    expect(s.selectedLiturgyPath).toBe(`${pathOf("كتاب طويل")}#part1`);
    expect(s.selectedLiturgyTitle).toBe("الكتاب — الجزء 2");
    expect(s.selectedLiturgySlides).toHaveLength(400);
    expect(s.selectedLiturgySlides[0].SlideID).toBe(401);
    expect(s.getSelectedSong()!.slides).toHaveLength(400);
  });

  it("cuts a single 1,200-slide run into 500, 500 and 200", async () => {
    render(<LiturgyTreePanel />);
    fireEvent.click(tile("القداسات"));
    fireEvent.click(tile("كتاب طويل"));
    await flush();
    await settle(composed[0], doc("الكتاب", slides(run(1200))));
    expect(names()).toEqual(["الجزء 1 — قسم 1", "الجزء 2 — قسم 1", "الجزء 3 — قسم 1"]);
    for (const [i, n] of [
      [0, 500],
      [1, 500],
      [2, 200],
    ]) {
      fireEvent.click(tile(`الجزء ${i + 1} — قسم 1`));
      await flush();
      expect(store.getState().selectedLiturgySlides).toHaveLength(n);
    }
  });

  it("ignores a second file while the first loads, and logs a failure without opening", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    render(<LiturgyTreePanel />);
    fireEvent.click(tile("ملف"));
    fireEvent.click(tile("القداسات"));
    fireEvent.click(tile("قداس"));
    await flush();
    expect(composed.map((c) => c.path)).toEqual([pathOf("ملف")]);
    await settle(composed[0], doc("ملف", slides([1])));
    expect(store.getState().selectedLiturgyPath).toBe(pathOf("ملف"));

    fireEvent.click(tile("قداس"));
    await flush();
    composed[1].reject(new Error("broken"));
    await flush();
    expect(error).toHaveBeenCalledWith("Failed to load liturgy file:", expect.any(Error));
    expect(store.getState().selectedLiturgyPath).toBe(pathOf("ملف"));
    expect(document.querySelector("[data-tile-loading]")).toBeNull();
    // Not loading any more: the next click loads again.
    fireEvent.click(tile("قداس"));
    await flush();
    expect(composed).toHaveLength(3);
  });
});

describe("LiturgyTreePanel after a change of day", () => {
  async function openFile(name = "ملف", d = doc("ملف", slides([1, 1], "أول"))) {
    render(<LiturgyTreePanel />);
    if (name !== "ملف") fireEvent.click(tile("القداسات"));
    fireEvent.click(tile(name));
    await flush();
    await settle(composed[composed.length - 1], d);
  }
  const setDay = (key: string) => act(() => store.getState().setLiturgyDate(key));

  it("reopens the file with the new day's content and no slide selected", async () => {
    await openFile();
    act(() => store.getState().selectLiturgySlide(1));
    setDay(dayKey(1));
    await flush();
    expect(composed.at(-1)!.day).toBe(dayKey(1));
    await settle(composed.at(-1)!, doc("ملف", slides([1], "ثان")));
    const s = store.getState();
    expect(s.selectedLiturgySlides.map((r) => r.Arabic)).toEqual(["ثان 1"]);
    expect(s.selectedSlideIndex).toBe(-1);
    expect(s.selectedSongId).toBe(`liturgy-${pathOf("ملف")}`);
  });

  it.each([
    ["the later day first", [1, 0]],
    ["the earlier day first", [0, 1]],
  ])("keeps the last chosen day when two reloads finish out of order (%s)", async (_name, order) => {
    await openFile();
    setDay(dayKey(1));
    await flush();
    setDay(dayKey(2));
    await flush();
    const loads = composed.slice(-2);
    expect(loads.map((l) => l.day)).toEqual([dayKey(1), dayKey(2)]);
    for (const i of order) await settle(loads[i], doc("ملف", slides([1], loads[i].day)));
    expect(store.getState().selectedLiturgySlides.map((r) => r.Arabic)).toEqual([`${dayKey(2)} 1`]);
  });

  it("leaves a Bible chapter opened before or during the reload in place", async () => {
    await openFile();
    const chapter = verses("يوحنا", 3, [1, 2]);
    act(() => store.getState().setBibleView("يوحنا", 3, chapter));
    const before = composed.length;
    setDay(dayKey(1));
    await flush();
    expect(composed).toHaveLength(before);
    expect(store.getState().selectedSongId).toBe("bible-يوحنا-3");

    // Back on the file, the reload starts; a chapter opened meanwhile stays.
    act(() => store.getState().openLiturgyFile(pathOf("ملف"), "ملف", slides([1], "أول")));
    setDay(dayKey(2));
    await flush();
    act(() => store.getState().setBibleView("يوحنا", 3, chapter));
    await settle(composed.at(-1)!, doc("ملف", slides([1], "جديد")));
    const s = store.getState();
    expect(s.selectedSongId).toBe("bible-يوحنا-3");
    expect(s.contentColumnMode).toBe("bible");
    expect(s.selectedLiturgySlides.map((r) => r.Arabic)).toEqual(["أول 1"]);
  });

  it("reopens through the part split: a whole file that grew opens its first part, a lost part the first", async () => {
    await openFile("قداس", doc("قداس", slides([1, 1])));
    setDay(dayKey(1));
    await flush();
    await settle(composed.at(-1)!, doc("قداس", slides(run(1200))));
    let s = store.getState();
    expect(s.selectedLiturgyPath).toBe(`${pathOf("قداس")}#part0`);
    expect(s.selectedLiturgySlides).toHaveLength(500);

    // Now on a part beyond what the next day's document has.
    act(() => store.getState().openLiturgyFile(`${pathOf("قداس")}#part2`, "قداس — الجزء 3", slides(run(200))));
    setDay(dayKey(2));
    await flush();
    await settle(composed.at(-1)!, doc("قداس", slides(run(700))));
    s = store.getState();
    expect(s.selectedLiturgyPath).toBe(`${pathOf("قداس")}#part0`);
    expect(s.selectedLiturgyTitle).toBe("قداس — الجزء 1");
    expect(s.selectedLiturgySlides).toHaveLength(500);

    // A part of a document that no longer needs parts opens the whole document.
    setDay(dayKey(3));
    await flush();
    await settle(composed.at(-1)!, doc("قداس", slides(run(30))));
    s = store.getState();
    expect(s.selectedLiturgyPath).toBe(pathOf("قداس"));
    expect(s.selectedLiturgySlides).toHaveLength(30);
  });
});
