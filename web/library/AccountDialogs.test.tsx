// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Playlist } from "../content/model";
import { freshStore, song } from "../content/store/store.fixture";
import { AccountPlaylistsDialog, AccountSongsDialog } from "./AccountDialogs";

const store = freshStore();

beforeEach(() => {
  freshStore();
  store.getState().loadSongsData([song("s1", ["مزمور"])]);
  store.setState({
    songs: [
      song("song-old", ["سلام"], { isCustom: true, cloud: true, updatedAt: 10, title: "قديمة" }),
      song("song-new", ["نور الرب"], { isCustom: true, cloud: false, updatedAt: 20, title: "جديدة" }),
      song("liturgy-x", ["قداس"], { isCustom: true, title: "قداس" }),
      song("s1", ["مزمور"], { title: "ثابتة" }),
    ],
  });
});
afterEach(cleanup);

const rows = () => [...document.querySelectorAll("[data-song-id]")].map((e) => e.getAttribute("data-song-id"));
const countLine = () => screen.getByTestId("account-dialog-count").textContent;

describe("AccountSongsDialog", () => {
  it("lists the custom songs newest first, never liturgy ones, with the counts", () => {
    render(<AccountSongsDialog onClose={() => {}} />);
    expect(rows()).toEqual(["song-new", "song-old"]);
    expect(countLine()).toBe("2 ترنيمة · 1 في حسابك، 1 على هذا الجهاز");
  });

  it("searches titles and slide texts after normalising, and says when nothing matches", () => {
    render(<AccountSongsDialog onClose={() => {}} />);
    const search = screen.getByPlaceholderText("ابحث في ترانيمك…");
    fireEvent.change(search, { target: { value: " السلام " } });
    expect(rows()).toEqual([]);
    fireEvent.change(search, { target: { value: "سلام" } });
    expect(rows()).toEqual(["song-old"]);
    expect(countLine()).toBe("1 ترنيمة · 1 في حسابك، 0 على هذا الجهاز");
    fireEvent.change(search, { target: { value: "غير موجود" } });
    expect(screen.getByText("لا توجد نتائج")).toBeTruthy();
  });

  it("a row selects its song and closes; delete asks first", () => {
    const onClose = vi.fn();
    render(<AccountSongsDialog onClose={onClose} />);
    const row = document.querySelector('[data-song-id="song-old"]') as HTMLElement;
    fireEvent.click(within(row).getByTitle("حذف"));
    expect(within(row).getByText("حذف نهائياً؟")).toBeTruthy();
    fireEvent.click(within(row).getByTitle("تأكيد الحذف"));
    expect(store.getState().songs.some((s) => s.id === "song-old")).toBe(false);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(document.querySelector('[data-song-id="song-new"]')!);
    expect(store.getState().selectedSongId).toBe("song-new");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("with no custom songs it says so", () => {
    store.setState({ songs: [] });
    render(<AccountSongsDialog onClose={() => {}} />);
    expect(screen.getByText("لم تضف أي ترنيمة بعد")).toBeTruthy();
  });
});

describe("AccountPlaylistsDialog", () => {
  const list = (id: string, cloud: boolean, n: number): Playlist => ({
    id,
    name: `قائمة ${id}`,
    cloud,
    updatedAt: 1,
    items: Array.from({ length: n }, (_, i) => ({ id: `pi-${i}`, songId: `s${i}`, title: "" })),
  });

  it("lists only the account's playlists; renaming keeps a trimmed name, Escape cancels", () => {
    store.setState({ playlists: [list("pl-dev", false, 1), list("pl-a", true, 3)] });
    render(<AccountPlaylistsDialog onClose={() => {}} />);
    expect(countLine()).toBe("1 قائمة في حسابك · تظهر أيضاً في نسخة الويب");
    const row = document.querySelector('[data-playlist-id="pl-a"]') as HTMLElement;
    expect(row.textContent).toContain("3 ترنيمة");
    fireEvent.click(within(row).getByTitle("تعديل الاسم"));
    fireEvent.keyDown(within(row).getByLabelText("اسم القائمة"), { key: "Escape" });
    expect(store.getState().playlists[1].name).toBe("قائمة pl-a");
    fireEvent.click(within(row).getByTitle("تعديل الاسم"));
    fireEvent.change(within(row).getByLabelText("اسم القائمة"), { target: { value: "  الأحد  " } });
    fireEvent.click(within(row).getByTitle("حفظ"));
    expect(store.getState().playlists[1].name).toBe("الأحد");
  });

  it("a row opens the playlist in the playlists section and closes", () => {
    store.setState({ playlists: [list("pl-a", true, 0)], activeSection: "songs" });
    const onClose = vi.fn();
    render(<AccountPlaylistsDialog onClose={onClose} />);
    fireEvent.click(document.querySelector('[data-playlist-id="pl-a"]')!);
    expect(store.getState()).toMatchObject({ activePlaylistId: "pl-a", activeSection: "playlists" });
    expect(onClose).toHaveBeenCalled();
  });

  it("without account playlists it explains where they come from", () => {
    store.setState({ playlists: [list("pl-dev", false, 1)] });
    render(<AccountPlaylistsDialog onClose={() => {}} />);
    expect(screen.getByText("لا توجد قوائم في حسابك بعد.")).toBeTruthy();
    expect(countLine()).toBe("0 قائمة في حسابك · تظهر أيضاً في نسخة الويب");
  });
});
