// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { LiturgySlide, Song } from "../content/model";
import { liturgyRecordOf } from "../content/store";
import { freshStore, song, verses } from "../content/store/store.fixture";
import { liturgyPartHeadings } from "./SlidesColumn";
import { ContentColumn } from "./ContentColumn";
import { SlidesColumn } from "./SlidesColumn";

let store: ReturnType<typeof freshStore>;
beforeEach(() => {
  store = freshStore();
});
afterEach(cleanup);

const record = (id: number, part: number, title: string, cols: Partial<LiturgySlide> = {}): LiturgySlide => ({
  SlideID: id,
  Arabic: `عربي ${id}`,
  Coptic: "",
  CopticArabic: "",
  English: "",
  PartNumber: part,
  PartTitle: title,
  ...cols,
});

const badges = () => [...document.querySelectorAll("[data-language-badges] span")].map((b) => b.textContent);
const tiles = () => [...document.querySelectorAll("[data-vindex] button")] as HTMLElement[];
const badgeTexts = () => tiles().map((t) => t.querySelector("span")!.textContent);

describe("SlidesColumn header and body", () => {
  it("without a song reads 'الشرائح', has no chunk buttons, counts 0 and asks for a hymn", () => {
    render(<SlidesColumn />);
    expect(document.querySelector("[data-slides-title]")!.textContent).toBe("الشرائح");
    expect(document.querySelector("[data-chunk-buttons]")).toBeNull();
    expect(document.querySelector("[data-slide-count]")!.textContent).toBe("0");
    expect(screen.getByText("اختر ترنيمة")).toBeTruthy();
  });

  it("offers chunk sizes for songs only, and a size change rebuilds the list at the top", () => {
    const hymn = song("s1", ["أ\nب\nج\nد", "هـ\nو"]);
    store.getState().loadSongsData([hymn]);
    act(() => store.getState().selectSong("s1"));
    render(<SlidesColumn />);
    const sizes = [...document.querySelectorAll("[data-chunk-buttons] button")];
    expect(sizes.map((b) => [b.textContent, b.getAttribute("title")])).toEqual([
      ["—", "بدون تقسيم"],
      ["1", "1 سطر لكل شريحة"],
      ["2", "2 سطر لكل شريحة"],
      ["4", "4 سطر لكل شريحة"],
    ]);
    const body = document.querySelector("[data-slides-body]");
    fireEvent.click(sizes[2]);
    expect(store.getState().slideChunkSize).toBe(2);
    expect(document.querySelector("[data-slides-body]")).not.toBe(body);
    expect(document.querySelector("[data-slide-count]")!.textContent).toBe("3");
    fireEvent.click(tiles()[1]);
    expect(store.getState().liveSlide!.content).toBe("ج\nد");
    expect(store.getState().selectedVirtualIndex).toBe(1);

    act(() => store.getState().setBibleView("يوحنا", 3, verses("يوحنا", 3, [1, 2])));
    act(() => store.setState({ contentColumnMode: "song" }));
    expect(document.querySelector("[data-chunk-buttons]")).toBeNull();
  });

  it.each([
    ["number jump off", false, ["ق", "1", "ق", "2"]],
    ["number jump on", true, ["1", "2", "3", "4"]],
  ])("numbers chorus and verse slides with %s", (_name, on, want) => {
    const hymn: Song = {
      ...song("s2", ["ق1", "ع1", "ق2", "ع2"]),
      slides: ["chorus", "verse", "chorus", "verse"].map((t, i) => ({
        id: `x${i}`,
        content: `نص ${i}`,
        slideType: t as "verse" | "chorus",
      })),
    };
    store.getState().loadSongsData([hymn]);
    store.setState({ numberJump: { songs: on, bible: false, liturgy: false, media: false } });
    act(() => store.getState().selectSong("s2"));
    render(<SlidesColumn />);
    expect(badgeTexts()).toEqual(want);
  });

  it("numbers every piece of a Bible verse with the verse's number when number jump is on", () => {
    store.setState({ bibleWordChunk: 6, numberJump: { songs: false, bible: true, liturgy: false, media: false } });
    const text = Array.from({ length: 14 }, (_, i) => `ك${i}`).join(" ");
    act(() =>
      store.getState().generateBibleSong(
        "يوحنا",
        3,
        verses("يوحنا", 3, [7, 8], () => text),
      ),
    );
    render(<SlidesColumn />);
    expect(badgeTexts()).toEqual(["7", "7", "8", "8"]);
  });
});

describe("SlidesColumn with liturgy files", () => {
  const FILE = "lib:/كتاب";
  const records = [
    record(1, 1, "المقدمة", { English: "Intro" }),
    record(2, 1, "المقدمة"),
    record(3, 2, "الصلاة", { Coptic: "ⲁ" }),
    record(4, 2, "الصلاة"),
    record(5, 2, "الصلاة"),
    record(6, 3, ""),
  ];

  it("shows the file's languages and a heading with its count where each titled part begins", () => {
    act(() => store.getState().openLiturgyFile(FILE, "كتاب", records));
    render(<SlidesColumn />);
    expect(badges()).toEqual(["AR", "CP", "EN"]);
    expect(document.querySelector("[data-chunk-buttons]")).toBeNull();
    const headings = [...document.querySelectorAll("[data-part-heading]")].map((h) => h.textContent);
    expect(headings).toEqual(["المقدمة2", "الصلاة3"]);
    // Headings stand before the first slide of their part.
    const order = [...document.querySelectorAll("[data-part-heading], [data-vindex]")].map((e) =>
      e.hasAttribute("data-part-heading") ? "h" : e.getAttribute("data-vindex"),
    );
    expect(order).toEqual(["h", "0", "1", "h", "2", "3", "4", "5"]);
    fireEvent.click(screen.getByTitle("عرض شبكة"));
    expect(document.querySelectorAll("[data-part-heading]")).toHaveLength(0);
    expect(document.querySelectorAll("[data-mini-render]")).toHaveLength(6);
  });

  it.each([
    ["no titles", [record(1, 1, ""), record(2, 2, " ")], null],
    [
      "a title repeated in a later part",
      [record(1, 1, "أ"), record(2, 2, "أ"), record(3, 1, "أ")],
      [
        [0, "أ", 2],
        [1, "أ", 1],
        [2, "أ", 2],
      ],
    ],
  ])("part headings: %s", (_name, list, want) => {
    const map = liturgyPartHeadings(list);
    expect(map === null ? null : [...map].map(([i, h]) => [i, h.title, h.count])).toEqual(want);
  });

  it("gives a playlist copy opened after a file no badges and puts no record of the file on air", () => {
    act(() => store.getState().openLiturgyFile(FILE, "كتاب", records));
    const copy: Song = {
      id: "liturgy-playlist-lib:/آخر@2025-04-20",
      title: "نسخة",
      tags: ["الحان وقداسات"],
      slides: [{ id: "ls-9", content: "نسخة 1" }],
    };
    store.setState({ songs: [copy] });
    act(() => store.getState().selectSong(copy.id));
    render(<SlidesColumn />);
    expect(document.querySelector("[data-slides-title]")!.textContent).toBe("نسخة");
    expect(badges()).toEqual([]);
    fireEvent.click(tiles()[0]);
    let s = store.getState();
    expect(s.liveSlide).toEqual({ id: "ls-9-chunk", content: "نسخة 1" });
    expect(liturgyRecordOf(s, 0)).toBeUndefined();
    act(() => store.getState().selectSlideIndex(0));
    s = store.getState();
    expect(s.liveSlide!.liturgy).toBeUndefined();
    expect(s.selectedLiturgySlideIndex).toBe(-1);

    // The file itself still carries its records.
    act(() => store.getState().openLiturgyFile(FILE, "كتاب", records));
    act(() => store.getState().selectSlideIndex(0));
    s = store.getState();
    expect(s.liveSlide!.liturgy).toEqual(records[0]);
    expect(badges()).toEqual(["AR", "CP", "EN"]);
  });
});

describe("ContentColumn", () => {
  it("shows the active tool bar with its stop button, and the media pages and player for a selected file", () => {
    render(<ContentColumn />);
    expect(document.querySelector("[data-tool-bar]")).toBeNull();
    act(() => store.getState().setActiveToolOverlay("timer"));
    expect(screen.getByText("المؤقت نشط")).toBeTruthy();
    act(() => store.getState().setActiveToolOverlay("instruction"));
    expect(screen.getByText("التعليمات نشطة")).toBeTruthy();
    fireEvent.click(screen.getByTitle("إيقاف"));
    expect(store.getState().activeToolOverlay).toBeNull();

    act(() =>
      store.setState({
        mediaFiles: [{ id: "m1", name: "صورة", type: "image", url: "/x.png", pages: [] } as never],
        selectedMediaFileId: "m1",
        contentColumnMode: "media",
      }),
    );
    expect(screen.getByTestId("media-pages").textContent).toContain("صورة");
    expect(screen.getByTestId("media-player").textContent).toContain("صورة");
    act(() => store.setState({ selectedMediaFileId: "missing" }));
    expect(screen.queryByTestId("media-pages")).toBeNull();
    expect(screen.getByText("اختر ترنيمة")).toBeTruthy();
  });
});
