// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const calls = vi.hoisted(() => ({
  search: null as null | Record<string, (...a: never[]) => unknown>,
}));
vi.mock("../library/PlaylistsPanel", () => ({ PlaylistsPanel: () => <div data-testid="place-playlists" /> }));
vi.mock("../library/MediaLibraryPanel", () => ({ MediaLibraryPanel: () => <div data-testid="place-media" /> }));
vi.mock("./settings/SettingsPanel", () => ({ SettingsPanel: () => <div data-testid="place-settings" /> }));
vi.mock("../library/SongsLibraryPanel", () => ({ SongsLibraryPanel: () => <div data-testid="place-songs" /> }));
vi.mock("../library/BiblePanel", () => ({ BiblePanel: () => <div data-testid="place-bible" /> }));
vi.mock("../library/ContentColumn", () => ({ ContentColumn: () => <div data-testid="place-content" /> }));
vi.mock("../output/remoteScreen/RemoteScreenDialog", () => ({
  RemoteScreenDialog: ({ onClose }: { onClose: () => void }) => (
    <button data-testid="remote-dialog" onClick={onClose} />
  ),
}));
vi.mock("../library/GlobalSearch", () => ({
  GlobalSearch: (props: Record<string, (...a: never[]) => unknown> & { query: string }) => {
    calls.search = props;
    return <div data-testid="global-search">{props.query}</div>;
  },
}));

import type { OutputPreset } from "../content/model";
import { useAppStore } from "../content/store";
import { bibleBook, freshStore, song, verses } from "../content/store/store.fixture";
import { markOffline, markOnline } from "../notice/online";
import { SimpleLayout } from "./SimpleLayout";
import { bibleSlideIndexOfVerse, chooseScreenTarget, handOffBibleVerse } from "./simpleActions";

const preset = (id: string, over: Partial<OutputPreset> = {}): OutputPreset =>
  ({
    id,
    name: id,
    screenTarget: "none",
    screenMode: "current",
    templateId: null,
    layerVisibility: {},
    isLive: false,
    ...over,
  }) as OutputPreset;
const st = () => useAppStore.getState();
const tab = (id: string) => document.querySelector(`[data-section=${id}]`) as HTMLElement;
const card = () => screen.queryByTestId("simple-card");
const flush = () => act(() => vi.advanceTimersByTimeAsync(400));

beforeEach(() => {
  vi.useFakeTimers();
  freshStore();
  calls.search = null;
  markOnline();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  markOnline();
});

describe("SimpleLayout", () => {
  it("makes the first preset active on mount", () => {
    useAppStore.setState({ outputPresets: [preset("a"), preset("b")], activePresetId: "b" });
    const { rerender } = render(<SimpleLayout />);
    rerender(<SimpleLayout />);
    expect(st().activePresetId).toBe("a");
  });

  it("tabs: open, close the open one, and from the slides view go back to the section", async () => {
    useAppStore.setState({ songs: [song("s1", ["a"])] });
    render(<SimpleLayout />);
    fireEvent.click(tab("songs"));
    await flush();
    expect(card()?.textContent).toContain("الترانيم");
    expect(screen.getByTestId("place-songs")).toBeTruthy();
    fireEvent.click(tab("songs"));
    await flush();
    expect(card()).toBeNull();
    fireEvent.click(tab("bible"));
    act(() => st().selectSong("s1"));
    await flush();
    expect(screen.getByTestId("place-content")).toBeTruthy();
    fireEvent.click(tab("bible"));
    await flush();
    expect(screen.getByTestId("place-bible")).toBeTruthy();
  });

  it("a playlist opened elsewhere opens the playlists card", async () => {
    render(<SimpleLayout />);
    act(() => st().setActiveSection("playlists"));
    await flush();
    expect(screen.getByTestId("place-playlists")).toBeTruthy();
  });

  it("the session tab shows the placeholder notice", async () => {
    render(<SimpleLayout />);
    fireEvent.click(tab("session"));
    await flush();
    expect(card()?.textContent).toContain("ميزة مشاركة الجلسة مع الأجهزة المتصلة قيد التطوير وستُتاح في إصدار قادم.");
  });

  it("without presets every control is disabled and the target reads بدون عرض", () => {
    useAppStore.setState({ outputPresets: [], activePresetId: "" });
    render(<SimpleLayout />);
    const buttons = screen.getByTestId("simple-controls").querySelectorAll("button");
    expect([...buttons].map((b) => b.disabled)).toEqual([true, true, true, true, true, true]);
    expect(screen.getByTestId("screen-target-label").textContent).toBe("بدون عرض");
    expect(chooseScreenTarget("current-screen")).toBe(false);
    expect(st().outputPresets).toEqual([]);
  });

  it("a click sets the active preset's screen mode, a double click every preset's", () => {
    useAppStore.setState({ outputPresets: [preset("a"), preset("b")], activePresetId: "a" });
    render(<SimpleLayout />);
    const black = document.querySelector("[data-screen-mode=black]") as HTMLElement;
    fireEvent.click(black);
    expect(st().outputPresets.map((p) => p.screenMode)).toEqual(["black", "current"]);
    fireEvent.doubleClick(document.querySelector("[data-screen-mode=default]")!);
    expect(st().outputPresets.map((p) => p.screenMode)).toEqual(["default", "default"]);
  });

  it("the search shows the global search and its song hand-off opens the slides", async () => {
    useAppStore.setState({ songs: [song("s1", ["a"])], searchQuery: "x" });
    render(<SimpleLayout />);
    fireEvent.change(screen.getByTestId("simple-search"), { target: { value: "سلام" } });
    expect(screen.getByTestId("global-search").textContent).toBe("سلام");
    act(() => void calls.search!.onSongSelect("s1" as never));
    await flush();
    expect([st().selectedSongId, st().searchQuery]).toEqual(["s1", ""]);
    expect(screen.queryByTestId("global-search")).toBeNull();
    expect(screen.getByTestId("place-content")).toBeTruthy();
  });

  it.each([
    ["a new slide with the target none stays off", "none", false, true, false],
    ["a new slide with a screen goes live", "current-screen", false, true, true],
    ["a live preset is not turned off", "current-screen", true, true, true],
    ["no new slide, no change", "current-screen", false, false, false],
  ])("%s", (_n, target, live, newSlide, wantLive) => {
    useAppStore.setState({
      outputPresets: [preset("a", { screenTarget: target, isLive: live })],
      activePresetId: "a",
      selectedSlideIndex: 0,
      liveSlide: { id: "old", content: "x" } as never,
    });
    render(<SimpleLayout />);
    if (newSlide) act(() => useAppStore.setState({ liveSlide: { id: "new", content: "y" } as never }));
    else act(() => useAppStore.setState({ selectedSlideIndex: 1 }));
    expect(st().outputPresets[0].isLive).toBe(wantLive);
  });
});

describe("choosing a screen target", () => {
  beforeEach(() => {
    useAppStore.setState({
      outputPresets: [
        preset("a"),
        preset("b", { screenTarget: "remote-screen" }),
        preset("c", { screenTarget: "remote-screen", isLive: true }),
      ],
      activePresetId: "a",
      connectedMonitors: [{ id: "monitor:0", label: "سامسونج", width: 1280, height: 720, x: 0, y: 0, scaleFactor: 1 }],
    });
  });
  const targets = () => st().outputPresets.map((p) => [p.screenTarget, p.canvasWidth, p.canvasHeight]);

  it.each([
    ["a connected monitor takes its size", "monitor:0", [["monitor:0", 1280, 720]]],
    ["an unknown monitor the design size", "monitor:7", [["monitor:7", 1920, 1080]]],
    ["a fixed target only itself", "external-window", [["external-window", undefined, undefined]]],
  ])("%s", (_n, target, want) => {
    expect(chooseScreenTarget(target)).toBe(false);
    expect(targets()[0]).toEqual(want[0]);
  });

  it("the remote screen online: taken from other presets that are not live, and the dialog opens", () => {
    expect(chooseScreenTarget("remote-screen")).toBe(true);
    expect(targets().map((t) => t[0])).toEqual(["remote-screen", "none", "remote-screen"]);
  });

  it("the remote screen offline is refused and nothing changes", () => {
    markOffline();
    expect(chooseScreenTarget("remote-screen")).toBe(false);
    expect(targets().map((t) => t[0])).toEqual(["none", "remote-screen", "remote-screen"]);
  });

  it("an unknown monitor shows شاشة غير متصلة; the menu lists fixed targets then monitors", () => {
    useAppStore.setState({ outputPresets: [preset("a", { screenTarget: "monitor:9" })], activePresetId: "a" });
    useAppStore.setState({ refreshConnectedMonitors: async () => {} });
    render(<SimpleLayout />);
    expect(screen.getByTestId("screen-target-label").textContent).toBe("شاشة غير متصلة");
    fireEvent.click(screen.getByTestId("screen-target-button"));
    const rows = [...screen.getByTestId("screen-target-menu").querySelectorAll("[data-target]")].map(
      (r) => r.textContent,
    );
    expect(rows).toEqual(["بدون عرض", "الشاشة الحالية", "نافذة عائمة", "شاشة عن بُعد", "سامسونج"]);
    fireEvent.mouseDown(document.body);
    expect(screen.queryByTestId("screen-target-menu")).toBeNull();
  });
});

describe("the Bible hand-off", () => {
  const long = "واحد اثنان ثلاثة أربعة خمسة ستة سبعة ثمانية تسعة عشرة";
  const chapter = verses("تكوين", 1, [1, 2, 3], (n) => (n === 1 ? long : `آية ${n} قصيرة`));

  it.each([
    [0, 2, 1],
    [4, 1, 0],
    [4, 2, 3],
    [4, 3, 4],
    [4, 9, -1],
  ])("chunk %i, verse %i → slide %i", (chunk, verse, want) => {
    expect(bibleSlideIndexOfVerse(chapter, verse, chunk)).toBe(want);
  });

  it("with chunk 4 and a long first verse the chosen verse's first piece is selected", async () => {
    useAppStore.setState({ bibleBooks: [bibleBook("gen", "تكوين", 1, chapter)], bibleWordChunk: 4 });
    expect(handOffBibleVerse("gen", "تكوين", 1, 2)).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(0));
    const selected = st().getSelectedSong()!.slides[st().selectedSlideIndex];
    expect(st().selectedSlideIndex).toBe(3);
    expect(selected.content).toContain("آية 2");
  });

  it("the first verse keeps slide 0; an unknown book or chapter changes nothing", async () => {
    useAppStore.setState({ bibleBooks: [bibleBook("gen", "تكوين", 1, chapter)], bibleWordChunk: 4 });
    const select = vi.spyOn(st(), "selectSlideIndex");
    expect(handOffBibleVerse("gen", "تكوين", 1, 1)).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(select).not.toHaveBeenCalled();
    expect(handOffBibleVerse("exo", "خروج", 1, 1)).toBe(false);
    expect(handOffBibleVerse("gen", "تكوين", 5, 1)).toBe(false);
  });
});
