// @vitest-environment jsdom
// Deleting from the media library: the confirmation's buttons and keys act on the confirmation
// alone, never on the tile or folder it stands in.
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { MediaFile } from "../content/model";
import { freshStore } from "../content/store/store.fixture";
import { DeleteConfirmPopover } from "../ui/DeleteConfirmPopover";

const routes = vi.hoisted(() => ({
  renderPptxWithOfficeApp: vi.fn(),
  renderPptxBuiltinToFiles: vi.fn(),
  renderPptxToImages: vi.fn(),
  renderPdfFileToFiles: vi.fn(),
  renderPdfToImageList: vi.fn(),
}));
vi.mock("../media/slideRender", () => routes);

import { MediaLibraryPanel } from "./MediaLibraryPanel";
import { deck } from "./library.fixture";

let store: ReturnType<typeof freshStore>;
beforeEach(() => {
  store = freshStore();
  for (const fn of Object.values(routes)) fn.mockReset().mockResolvedValue(["/c/slide-1.png"]);
});
afterEach(cleanup);

const picture: MediaFile = {
  id: "file-pic",
  name: "صورة.png",
  type: "image",
  url: "/m/pic.png",
  pages: [{ id: "pg-pic", index: 0, label: "الصورة" }],
};

const confirmBox = () => screen.getByTestId("delete-confirm");
const button = (label: string) => within(confirmBox()).getByText(label);
const askToDelete = (tile: HTMLElement) => fireEvent.click(within(tile).getByTitle("حذف"));

describe("the delete confirmation", () => {
  it("no click, press or key of it reaches what holds it", () => {
    const seen: string[] = [];
    const note = (what: string) => () => seen.push(what);
    const onConfirm = vi.fn();
    const onClose = vi.fn();
    render(
      <div
        onClick={note("click")}
        onMouseDown={note("mousedown")}
        onPointerDown={note("pointerdown")}
        onPointerUp={note("pointerup")}
        onKeyDown={note("keydown")}
        onKeyUp={note("keyup")}
        onDoubleClick={note("dblclick")}
        onContextMenu={note("contextmenu")}
      >
        <DeleteConfirmPopover question="حذف؟" pos={{ top: 0, left: 0 }} onConfirm={onConfirm} onClose={onClose} />
      </div>,
    );
    for (const label of ["حذف", "إلغاء"]) {
      const b = button(label);
      fireEvent.pointerDown(b);
      fireEvent.mouseDown(b);
      fireEvent.pointerUp(b);
      // the key's own press of the button (its default action) must stay possible
      expect(fireEvent.keyDown(b, { key: "Enter" })).toBe(true);
      expect(fireEvent.keyDown(b, { key: " " })).toBe(true);
      fireEvent.keyUp(b, { key: " " });
      fireEvent.doubleClick(b);
      fireEvent.contextMenu(b);
      fireEvent.click(b);
    }
    expect(seen).toEqual([]);
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe("deleting media", () => {
  it("'إلغاء' and the keys on the buttons leave a tile that is not selected unselected", () => {
    store.setState({ mediaFiles: [picture] });
    render(<MediaLibraryPanel />);
    const tile = screen.getByTestId("media-tile");
    askToDelete(tile);
    fireEvent.keyDown(button("حذف"), { key: "Enter" });
    fireEvent.keyDown(button("إلغاء"), { key: " " });
    fireEvent.click(button("إلغاء"));
    const s = store.getState();
    expect(s.selectedMediaFileId).toBeNull();
    expect(s.contentHistory).toEqual([]);
    expect(s.mediaFiles).toHaveLength(1);
    expect(screen.queryByTestId("delete-confirm")).toBeNull();
  });

  it("'حذف' removes the file without selecting it or showing media in the column", () => {
    store.setState({ mediaFiles: [picture], contentColumnMode: "song" });
    render(<MediaLibraryPanel />);
    askToDelete(screen.getByTestId("media-tile"));
    fireEvent.click(button("حذف"));
    const s = store.getState();
    expect(s.mediaFiles).toEqual([]);
    expect(s.selectedMediaFileId).toBeNull();
    expect(s.contentHistory).toEqual([]);
    expect(s.contentColumnMode).toBe("song");
  });

  it("deleting the selected presentation clears the selection and its pages and renders nothing again", () => {
    store.setState({
      mediaFiles: [deck, picture],
      selectedMediaFileId: deck.id,
      slideImages: { [deck.id]: ["/c/slide-1.png", "/c/slide-2.png"] },
    });
    render(<MediaLibraryPanel />);
    askToDelete(screen.getAllByTestId("media-tile")[0]);
    fireEvent.click(button("حذف"));
    const s = store.getState();
    expect(s.mediaFiles.map((f) => f.id)).toEqual([picture.id]);
    expect(s.selectedMediaFileId).toBeNull();
    expect(s.slideImages).toEqual({});
    expect(s.renderingProgress).toBeNull();
    expect(Object.values(routes).every((fn) => fn.mock.calls.length === 0)).toBe(true);
  });

  it("a folder's confirmation neither opens nor closes the folder", () => {
    store.setState({ mediaFolders: [{ id: "folder-1", name: "ترانيم", isOpen: false }] });
    render(<MediaLibraryPanel />);
    const folder = document.querySelector("[data-media-folder=folder-1]") as HTMLElement;
    fireEvent.click(within(folder).getByTitle("حذف"));
    fireEvent.keyDown(button("إلغاء"), { key: "Enter" });
    fireEvent.click(button("إلغاء"));
    expect(store.getState().mediaFolders).toEqual([{ id: "folder-1", name: "ترانيم", isOpen: false }]);
    fireEvent.click(within(folder).getByTitle("حذف"));
    fireEvent.click(button("حذف"));
    expect(store.getState().mediaFolders).toEqual([]);
  });
});
