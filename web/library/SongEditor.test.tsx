// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Song } from "../content/model";
import { freshStore, manualClock } from "../content/store/store.fixture";
import { DISCARD_QUESTION, moveSlide, removeSlideAt, SongEditor, splitPastedText } from "./SongEditor";

describe("splitting a pasted text", () => {
  it.each([
    ["a\nb\n\nc\n   \nd", ["a\nb", "c", "d"]],
    ["a\nb", ["a\nb"]],
    ["\n\n  a  \n\n\n\n b\t\n \t \n", ["a", "b"]],
    ["a\r\n\r\nb", ["a", "b"]],
    ["   \n\n ", []],
  ])("%j → %j", (text, blocks) => {
    expect(splitPastedText(text)).toEqual(blocks);
  });
});

describe("slide list limits", () => {
  it.each([
    [["a"], 0, ["a"]],
    [["a", "b", "c"], 1, ["a", "c"]],
    [["a", "b"], 5, ["a", "b"]],
  ])("remove %j at %i → %j", (list, i, want) => {
    expect(removeSlideAt(list, i)).toEqual(want);
  });
  it.each([
    [["a", "b", "c"], 0, -1, ["a", "b", "c"]],
    [["a", "b", "c"], 2, 3, ["a", "b", "c"]],
    [["a", "b", "c"], 1, 0, ["b", "a", "c"]],
    [["a", "b", "c"], 1, 2, ["a", "c", "b"]],
  ])("move %j from %i to %i → %j", (list, from, to, want) => {
    expect(moveSlide(list, from, to)).toEqual(want);
  });
});

const draft: Song = {
  id: "song-5",
  title: "ترنيمة جديدة",
  tags: ["ترانيم"],
  slides: [{ id: "sl-song-5-0", content: "" }],
  isCustom: true,
};

describe("SongEditor", () => {
  let store: ReturnType<typeof freshStore>;
  beforeEach(() => {
    store = freshStore();
    manualClock(777);
  });
  afterEach(cleanup);

  it("renders nothing for an id neither stored nor given", () => {
    render(<SongEditor songId="nope" onClose={() => {}} />);
    expect(screen.queryByTestId("song-editor")).toBeNull();
  });

  it("heads with the title it follows; the only slide cannot be removed nor moved", () => {
    render(<SongEditor songId="song-5" initialDraft={draft} onClose={() => {}} />);
    expect(screen.getByRole("heading", { name: "إضافة ترنيمة" })).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText("اسم الترنيمة..."), { target: { value: "ترنيمة الفرح" } });
    expect(screen.getByRole("heading", { name: "تعديل الترنيمة" })).toBeTruthy();
    const remove = () => screen.getAllByLabelText("حذف الشريحة") as HTMLButtonElement[];
    expect(remove()[0].disabled).toBe(true);
    fireEvent.click(screen.getByText("إضافة شريحة جديدة"));
    expect(screen.getByText("2 شريحة")).toBeTruthy();
    const up = screen.getAllByLabelText("تحريك لأعلى") as HTMLButtonElement[];
    const down = screen.getAllByLabelText("تحريك لأسفل") as HTMLButtonElement[];
    expect([up[0].disabled, up[1].disabled, down[0].disabled, down[1].disabled]).toEqual([true, false, false, true]);
    expect(remove().map((b) => b.disabled)).toEqual([false, false]);
  });

  it("saves pasted blocks as slides with their ids; cancelling leaves the store alone", async () => {
    const onClose = vi.fn();
    const view = render(<SongEditor songId="song-5" initialDraft={draft} onClose={onClose} />);
    fireEvent.click(screen.getByText("لصق سريع"));
    fireEvent.change(await screen.findByPlaceholderText(/الكوبليه الأول/), { target: { value: "أ\nب\n\nج\n  \nد" } });
    // the foot still counts the current slides
    expect(screen.getByText("1 شريحة")).toBeTruthy();
    fireEvent.click(screen.getByText("إلغاء"));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(store.getState().songs).toEqual([]);
    fireEvent.click(screen.getByText("حفظ التغييرات"));
    const saved = store.getState().songs.find((s) => s.id === "song-5")!;
    expect(saved.slides).toEqual([
      { id: "sl-song-5-0-777", content: "أ\nب" },
      { id: "sl-song-5-1-777", content: "ج" },
      { id: "sl-song-5-2-777", content: "د" },
    ]);
    view.unmount();
  });

  it("each opening starts in the detailed mode with an empty paste text", async () => {
    const view = render(<SongEditor songId="song-5" initialDraft={draft} onClose={() => {}} />);
    fireEvent.click(screen.getByText("لصق سريع"));
    fireEvent.change(await screen.findByPlaceholderText(/الكوبليه الأول/), { target: { value: "نص" } });
    view.rerender(<SongEditor songId={null} initialDraft={draft} onClose={() => {}} />);
    view.rerender(<SongEditor songId="song-5" initialDraft={draft} onClose={() => {}} />);
    expect(await screen.findByText("إضافة شريحة جديدة")).toBeTruthy();
    fireEvent.click(screen.getByText("لصق سريع"));
    expect(((await screen.findByPlaceholderText(/الكوبليه الأول/)) as HTMLTextAreaElement).value).toBe("");
  });

  it.each([
    ["Escape", (el: HTMLElement) => fireEvent.keyDown(el, { key: "Escape" })],
    [
      "a press outside",
      () => {
        fireEvent.pointerDown(document.body);
        fireEvent.click(document.body);
      },
    ],
  ])("%s closes an unchanged draft at once and asks for a changed one", async (_how, dismiss) => {
    const onClose = vi.fn();
    render(<SongEditor songId="song-5" initialDraft={draft} onClose={onClose} />);
    const card = screen.getByTestId("song-editor");
    // the dialog starts watching outside presses on the next tick
    await act(() => new Promise((r) => setTimeout(r, 20)));
    await act(async () => void dismiss(card));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.queryByText(DISCARD_QUESTION)).toBeNull();

    fireEvent.change(screen.getAllByPlaceholderText("محتوى الشريحة...")[0], { target: { value: "سطر طويل" } });
    await act(async () => void dismiss(card));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.getByText(DISCARD_QUESTION)).toBeTruthy();
    fireEvent.click(screen.getByText("متابعة التعديل"));
    expect(screen.queryByText(DISCARD_QUESTION)).toBeNull();
    expect((screen.getAllByPlaceholderText("محتوى الشريحة...")[0] as HTMLTextAreaElement).value).toBe("سطر طويل");
    await act(async () => void dismiss(card));
    fireEvent.click(screen.getByText("تجاهل"));
    expect(onClose).toHaveBeenCalledTimes(2);
    // × and "إلغاء" never ask
    fireEvent.click(screen.getByLabelText("إغلاق"));
    expect(onClose).toHaveBeenCalledTimes(3);
  });

  it("a paste alone counts as a change", async () => {
    const onClose = vi.fn();
    render(<SongEditor songId="song-5" initialDraft={draft} onClose={onClose} />);
    fireEvent.click(screen.getByText("لصق سريع"));
    fireEvent.change(await screen.findByPlaceholderText(/الكوبليه الأول/), { target: { value: "نص طويل ملصوق" } });
    fireEvent.keyDown(screen.getByTestId("song-editor"), { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByText(DISCARD_QUESTION)).toBeTruthy();
  });

  it("shows the delete or revert button for custom songs and the built-in label otherwise", () => {
    store.setState({
      songs: [
        { id: "s1", title: "ثابتة", tags: ["ترانيم"], slides: [{ id: "a", content: "x" }] },
        {
          id: "s2",
          title: "معدلة",
          tags: ["ترانيم"],
          slides: [{ id: "a", content: "y" }],
          isCustom: true,
          editedBuiltin: true,
        },
      ],
    });
    const view = render(<SongEditor songId="s1" onClose={() => {}} />);
    expect(screen.getByText("ترنيمة ثابتة")).toBeTruthy();
    view.rerender(<SongEditor songId="s2" onClose={() => {}} />);
    expect(screen.getByText("استرجاع الأصلية")).toBeTruthy();
    view.rerender(<SongEditor songId="song-5" initialDraft={draft} onClose={() => {}} />);
    fireEvent.click(screen.getByText("حذف"));
    expect(store.getState().songs.map((s) => s.id)).toEqual(["s1", "s2"]);
  });
});
