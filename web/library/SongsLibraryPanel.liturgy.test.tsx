// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { LiturgyDocument } from "../content/liturgy";
import { freshStore } from "../content/store/store.fixture";
import { hymns, threeLiturgyEntries } from "./library.fixture";

// Liturgy loads the test finishes by hand, in any order.
const pending: { path: string; resolve: (d: LiturgyDocument) => void }[] = [];
vi.mock("../content/liturgyEntry", async (orig) => ({
  ...(await orig<typeof import("../content/liturgyEntry")>()),
  loadLiturgyEntry: (entry: { path: string }) =>
    new Promise<LiturgyDocument>((resolve) => pending.push({ path: entry.path, resolve })),
}));
const { SongsLibraryPanel } = await import("./SongsLibraryPanel");

const doc = (title: string): LiturgyDocument => ({
  Title: title,
  TotalSlides: 1,
  Slides: [{ SlideID: 1, Arabic: title, Coptic: "", CopticArabic: "", English: "", PartNumber: 1, PartTitle: "" }],
});

let store: ReturnType<typeof freshStore>;
beforeEach(() => {
  pending.length = 0;
  store = freshStore();
  store.setState({ songs: hymns(5), songsLoaded: true, liturgySearchIndex: threeLiturgyEntries() });
});
afterEach(cleanup);

async function search(text: string) {
  fireEvent.change(screen.getByPlaceholderText(/ابحث في الترانيم/), { target: { value: text } });
  await waitFor(() => expect(document.querySelector("[data-result-index]")).not.toBeNull());
}
const clickRow = (i: number) => fireEvent.click(document.querySelector(`[data-result-index="${i}"] > button`)!);

describe("liturgy results in the songs panel", () => {
  it("opens the file once loaded", async () => {
    render(<SongsLibraryPanel />);
    await search("الباسيلي");
    clickRow(0);
    await act(async () => pending[0].resolve(doc("القداس الباسيلي")));
    expect(store.getState().selectedSongId).toBe("liturgy-lib:liturgy/basil");
  });

  it("a load that finishes after a later choice, or after another day was chosen, opens nothing", async () => {
    render(<SongsLibraryPanel />);
    await search("الباسيلي");
    clickRow(0);
    await search("النور 3");
    clickRow(0);
    expect(store.getState().selectedSongId).toBe("s3");
    await act(async () => pending[0].resolve(doc("القداس الباسيلي")));
    expect(store.getState().selectedSongId).toBe("s3");

    await search("الباسيلي");
    clickRow(0);
    act(() => store.getState().setLiturgyDate("2025-04-21"));
    await act(async () => pending[1].resolve(doc("القداس الباسيلي")));
    expect(store.getState().selectedSongId).toBe("s3");
  });

  it("of two liturgy loads the later choice wins, whichever finishes last", async () => {
    render(<SongsLibraryPanel />);
    await search("سلام");
    fireEvent.click(screen.getByText("ألحان وقداسات"));
    clickRow(0);
    clickRow(1);
    await act(async () => pending[1].resolve(doc("مرد السلام")));
    await act(async () => pending[0].resolve(doc("تسبحة نصف الليل")));
    expect(store.getState().selectedSongId).toBe("liturgy-lib:responses/peace");
  });
});
