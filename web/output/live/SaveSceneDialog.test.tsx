// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { markOffline, markOnline } from "../../notice/online";
import { SNACK_EVENT } from "../../notice/snack";
import { freshStore } from "../../content/store/store.fixture";
import { SaveSceneDialog } from "./SaveSceneDialog";

const snacks: string[] = [];
const onSnack = (e: Event) => snacks.push((e as CustomEvent<{ text: string }>).detail.text);

beforeEach(() => {
  freshStore();
  snacks.length = 0;
  window.addEventListener(SNACK_EVENT, onSnack);
});
afterEach(() => {
  cleanup();
  markOnline();
  vi.useRealTimers();
  window.removeEventListener(SNACK_EVENT, onSnack);
});

const typeName = (text: string) =>
  fireEvent.change(screen.getByPlaceholderText("مثال: إعداد الأحد الصباحي"), { target: { value: text } });
const submit = async () => {
  await act(async () => {
    fireEvent.submit(screen.getByPlaceholderText("مثال: إعداد الأحد الصباحي").closest("form")!);
  });
};

describe("SaveSceneDialog", () => {
  it("offline: nothing is saved and the offline snack is shown", async () => {
    const insert = vi.fn(async () => true);
    render(<SaveSceneDialog onClose={() => {}} insert={insert} />);
    markOffline();
    typeName("الأحد");
    await submit();
    expect(insert).not.toHaveBeenCalled();
    expect(snacks).toEqual(["حفظ الإعداد في الحساب يحتاج اتصالاً بالإنترنت"]);
  });

  it("a blank name cannot be submitted", async () => {
    const insert = vi.fn(async () => true);
    render(<SaveSceneDialog onClose={() => {}} insert={insert} />);
    typeName("   ");
    expect(screen.getByRole("button", { name: "حفظ في الحساب" })).toHaveProperty("disabled", true);
    await submit();
    expect(insert).not.toHaveBeenCalled();
  });

  it("a false answer shows the error line, and a second press retries", async () => {
    const insert = vi.fn(async () => false);
    render(<SaveSceneDialog onClose={() => {}} insert={insert} />);
    typeName("  الأحد  ");
    await submit();
    expect(screen.getByRole("alert").textContent).toBe("حدث خطأ أثناء الحفظ، حاول مرة أخرى");
    await submit();
    expect(insert).toHaveBeenCalledTimes(2);
    const [name, body] = insert.mock.calls[0] as unknown as [string, Record<string, unknown>];
    expect(name).toBe("الأحد");
    expect(Object.keys(body).sort()).toEqual(["outputPresets", "playlists", "settings", "templates"]);
  });

  it("a true answer shows the success message and closes 1.2 s later", async () => {
    vi.useFakeTimers();
    const onClose = vi.fn();
    render(<SaveSceneDialog onClose={onClose} insert={async () => true} />);
    typeName("الأحد");
    await submit();
    expect(screen.getByText("تم حفظ الإعداد في حسابك")).toBeTruthy();
    act(() => vi.advanceTimersByTime(1199));
    expect(onClose).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
