// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Playlist } from "../content/model";
import { freshStore, song } from "../content/store/store.fixture";
import { CONTEXT_MENU_EVENT, type ContextMenuItem, type ContextMenuRequest } from "../ui/contextMenu";
import { PlaylistsPanel } from "./PlaylistsPanel";

let store: ReturnType<typeof freshStore>;
const bible = { id: "bible-svd-19-23", title: "المزمور 23", tags: [], slides: [{ id: "v1", content: "الرب راعيّ" }] };
const list = (id: string, name: string, items: Playlist["items"] = []): Playlist => ({
  id,
  name,
  items,
  cloud: false,
  updatedAt: 1,
});

beforeEach(() => {
  store = freshStore();
  store.setState({
    songs: [song("s1", ["أول"]), song("s2", ["ثان"])],
    playlists: [
      list("pl-a", "الأحد", [
        { id: "pi-1", songId: "s1", title: "ترنيمة 1" },
        { id: "pi-2", songId: bible.id, title: bible.title, song: bible },
      ]),
      list("pl-b", "الخميس"),
    ],
    activePlaylistId: "pl-a",
  });
});
afterEach(cleanup);

const chips = () => screen.getAllByTestId("playlist-chip");
const deleteOf = (chip: HTMLElement) => within(chip).getByTitle("حذف") as HTMLButtonElement;

describe("PlaylistsPanel", () => {
  it("deleting the active playlist after confirming activates the first remaining; the last one cannot be deleted", () => {
    render(<PlaylistsPanel />);
    expect(screen.getByTestId("playlist-footer").textContent).toBe("2 ترنيمة");
    fireEvent.click(deleteOf(chips()[0]));
    expect(screen.getByTestId("playlist-delete-confirm").textContent).toContain('هل تريد حذف "الأحد"؟');
    fireEvent.click(within(screen.getByTestId("playlist-delete-confirm")).getByText("حذف"));
    expect(store.getState().playlists.map((p) => p.id)).toEqual(["pl-b"]);
    expect(store.getState().activePlaylistId).toBe("pl-b");
    expect(deleteOf(chips()[0]).disabled).toBe(true);
    expect(screen.getByText("القائمة فارغة")).toBeTruthy();
    expect(screen.getByTestId("playlist-footer").textContent).toBe("0 ترنيمة");
  });

  it("a Bible item reopens its frozen passage although the library does not hold it", () => {
    render(<PlaylistsPanel />);
    fireEvent.click(screen.getByText("المزمور 23"));
    const s = store.getState();
    expect(s.selectedSongId).toBe(bible.id);
    expect(s.songs[0]).toMatchObject({ id: bible.id, slides: bible.slides });
    fireEvent.click(screen.getByText("المزمور 23"));
    expect(store.getState().songs.filter((x) => x.id === bible.id)).toHaveLength(1);
  });

  it("Enter on the item list opens the item and puts its first slide up", () => {
    render(<PlaylistsPanel />);
    const listEl = screen.getByTestId("playlist-items");
    fireEvent.keyDown(listEl, { key: "ArrowDown" });
    expect(store.getState().selectedSongId).toBe("s1");
    fireEvent.keyDown(listEl, { key: "ArrowDown" });
    fireEvent.keyDown(listEl, { key: "Enter" });
    expect(store.getState().selectedSongId).toBe(bible.id);
    expect(store.getState().selectedSlideIndex).toBe(0);
  });

  it("renames through the inline form; Escape keeps the name; a new playlist becomes active", () => {
    render(<PlaylistsPanel />);
    fireEvent.click(within(chips()[1]).getByTitle("تسمية"));
    const field = within(chips()[1]).getByRole("textbox") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "  الجمعة " } });
    fireEvent.submit(field.form!);
    expect(store.getState().playlists[1].name).toBe("الجمعة");
    fireEvent.click(within(chips()[1]).getByTitle("تسمية"));
    fireEvent.keyDown(within(chips()[1]).getByRole("textbox"), { key: "Escape" });
    expect(store.getState().playlists[1].name).toBe("الجمعة");

    fireEvent.click(screen.getByText("جديدة"));
    const input = screen.getByPlaceholderText("اسم القائمة...");
    fireEvent.change(input, { target: { value: "عيد" } });
    fireEvent.submit(input.closest("form")!);
    const s = store.getState();
    expect(s.playlists.map((p) => p.name)).toEqual(["الأحد", "الجمعة", "عيد"]);
    expect(s.activePlaylistId).toBe(s.playlists[2].id);
  });

  it("follows the store when the active playlist's items change elsewhere", () => {
    render(<PlaylistsPanel />);
    act(() => store.getState().removeFromPlaylist("pl-a", "pi-1"));
    expect(screen.queryByText("ترنيمة 1")).toBeNull();
    expect(screen.getByTestId("playlist-footer").textContent).toBe("1 ترنيمة");
  });
});

describe("PlaylistsPanel and the account", () => {
  it("a device playlist's chip carries the save-to-account badge; an account playlist's does not", () => {
    store.setState({ playlists: [list("pl-dev", "الجهاز"), { ...list("pl-acc", "الحساب"), cloud: true }] });
    render(<PlaylistsPanel />);
    const [device, account] = chips();
    expect(within(device).getByTestId("cloud-badge").getAttribute("title")).toBe(
      "محفوظة على هذا الجهاز فقط — سجّل الدخول لحفظها في حسابك",
    );
    expect(within(account).queryByTestId("cloud-badge")).toBeNull();
    // signed out, the badge asks for sign-in
    fireEvent.click(within(device).getByTestId("cloud-badge"));
    expect(store.getState().signInRequest).toBe("create");
  });

  it("a device playlist's menu offers to save it to the account; an account playlist's does not", async () => {
    store.setState({ playlists: [list("pl-dev", "الجهاز"), { ...list("pl-acc", "الحساب"), cloud: true }] });
    const menus: ContextMenuRequest[] = [];
    const keep = (e: Event) => menus.push((e as CustomEvent<ContextMenuRequest>).detail);
    window.addEventListener(CONTEXT_MENU_EVENT, keep);
    try {
      render(<PlaylistsPanel />);
      const [device, account] = chips();
      const labels = (m: ContextMenuRequest) => m.items.map((i) => (i === "separator" ? "-" : i.label));
      fireEvent.contextMenu(device);
      fireEvent.contextMenu(account);
      expect(labels(menus[0])).toContain("حفظ في الحساب");
      expect(labels(menus[1])).not.toContain("حفظ في الحساب");
      // signed out, choosing it asks for sign-in
      const save = menus[0].items.find((i) => i !== "separator" && i.label === "حفظ في الحساب");
      await act(async () => (save as ContextMenuItem).onSelect());
      expect(store.getState().signInRequest).toBe("create");
    } finally {
      window.removeEventListener(CONTEXT_MENU_EVENT, keep);
    }
  });
});
