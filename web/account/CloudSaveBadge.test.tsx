// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { freshStore } from "../content/store/store.fixture";
import { CloudSaveBadge, SAVE_MESSAGE_MS } from "./CloudSaveBadge";

const upload = vi.hoisted(() => ({ fn: vi.fn<(kind: string, id: string) => Promise<string | null>>() }));
vi.mock("../services/sync/saveToAccount", () => ({
  saveToAccount: (_sync: unknown, kind: string, id: string) => upload.fn(kind, id),
}));

const store = freshStore();

beforeEach(() => {
  freshStore();
  upload.fn.mockReset();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const badge = () => screen.getByTestId("cloud-badge");

describe("CloudSaveBadge", () => {
  it.each([
    { cloud: true, signedIn: true, title: "محفوظة في الحساب", role: null },
    { cloud: false, signedIn: true, title: "محفوظة على هذا الجهاز فقط — اضغط للحفظ في حسابك", role: "button" },
    { cloud: false, signedIn: false, title: "محفوظة على هذا الجهاز فقط — سجّل الدخول لحفظها في حسابك", role: "button" },
  ])("cloud $cloud, signed in $signedIn: $title", ({ cloud, signedIn, title, role }) => {
    store.setState({ isSignedIn: signedIn });
    render(<CloudSaveBadge kind="song" id="song-1" cloud={cloud} />);
    expect(badge().getAttribute("title")).toBe(title);
    expect(badge().getAttribute("role")).toBe(role);
  });

  it("a click uploads once, keeps the row's own click away and shows the spinner meanwhile", async () => {
    let finish!: (v: string | null) => void;
    upload.fn.mockImplementation(() => new Promise((r) => (finish = r)));
    const row = vi.fn();
    render(
      <div onClick={row}>
        <CloudSaveBadge kind="playlist" id="pl-1" />
      </div>,
    );
    fireEvent.click(badge());
    fireEvent.click(badge());
    expect(upload.fn).toHaveBeenCalledTimes(1);
    expect(upload.fn).toHaveBeenCalledWith("playlist", "pl-1");
    expect(badge().getAttribute("aria-busy")).toBe("true");
    expect(badge().querySelector(".animate-spin")).not.toBeNull();
    expect(row).not.toHaveBeenCalled();
    await act(async () => finish(null));
    expect(badge().getAttribute("aria-busy")).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it.each(["Enter", " "])("the key %j acts like a click", async (key) => {
    upload.fn.mockResolvedValue(null);
    render(<CloudSaveBadge kind="song" id="song-2" />);
    fireEvent.keyDown(badge(), { key });
    expect(upload.fn).toHaveBeenCalledWith("song", "song-2");
    await act(async () => {});
  });

  it("a refusal's message shows under the mark for 4.5 s and its clicks stay there", async () => {
    vi.useFakeTimers();
    upload.fn.mockResolvedValue("وصلت للحد الأقصى في حسابك — احذف بعض العناصر أولاً");
    const row = vi.fn();
    render(
      <div onClick={row}>
        <CloudSaveBadge kind="song" id="song-3" />
      </div>,
    );
    fireEvent.click(badge());
    await act(async () => {});
    const alert = screen.getByRole("alert");
    expect(alert.textContent).toBe("وصلت للحد الأقصى في حسابك — احذف بعض العناصر أولاً");
    fireEvent.click(alert);
    expect(row).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(SAVE_MESSAGE_MS - 1));
    expect(screen.queryByRole("alert")).not.toBeNull();
    await act(async () => vi.advanceTimersByTime(1));
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
